#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace vesk {

// Where the index weight import finds its data: section [Component] of VESK.ini. Rows and
// columns are 1-based; EndCount is written with the defaults but not read.
struct ComponentSettings {
    std::int32_t StartCount = 2;
    std::int32_t IndexCode = 2;  // also the loop's key column
    std::int32_t StockCode = 5;
    std::int32_t StockAmount = 11;
    std::int32_t TotalAmount = 9;
    std::int32_t CurrencyAmount = 17;
    std::int32_t NextOpenPrice = 14;
};

// When `iniPath` does not exist, creates it with [Component] holding the eight defaults
// (EndCount 102 included) and FFUNDTYPE=6 in [FEXCTYPE]; then reads the seven keys, each with
// its default.
ComponentSettings LoadComponentSettings(const std::string& iniPath);

// The index weight page of the task settings dialog ("中证指数配置", task code "A"), on VESK.ini.
// The page has defaults of its own for a missing key, with the two amount columns the other way
// round from the loader's (StockAmount 17, CurrencyAmount 11); a file saved from the page keeps
// them.
struct ComponentPageField {
    const char* control;  // the edit field's name
    const char* label;
    const char* key;
    int pageDefault;
};

inline constexpr std::array<ComponentPageField, 7> kComponentPageFields = {{
    {"edtStartCount", "开始行", "StartCount", 2},
    {"edtIndexCode", "指数代码列", "IndexCode", 2},
    {"edtStockCode", "股票代码列", "StockCode", 5},
    {"edtStockAmount", "数量权重列", "StockAmount", 17},
    {"edtTotalAmount", "总股本列", "TotalAmount", 9},
    {"edtCurrencyAmount", "流通股本列", "CurrencyAmount", 11},
    {"edtNextOpenPrice", "开盘参考价列", "NextOpenPrice", 14},
}};

using ComponentPageValues = std::array<int, kComponentPageFields.size()>;
using ComponentPageTexts = std::array<std::string, kComponentPageFields.size()>;

// The seven keys, each with the page's default when missing or not an integer.
ComponentPageValues ReadComponentPage();
// The page's fields take whole numbers from 1: columns up to the last column of a worksheet, the
// start row up to its last row.
inline constexpr int kMaxComponentColumn = 256;
inline constexpr int kMaxComponentStartRow = 65536;

// Writes every field as an integer, in one rewrite of VESK.ini. Raises Error, and writes nothing,
// when a field is not a whole number in its range (label + "应为1到" + top + "的整数") or the file
// could not be written.
void WriteComponentPage(const ComponentPageTexts& texts);

}  // namespace vesk
