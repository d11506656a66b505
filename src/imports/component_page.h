#pragma once

#include <array>
#include <string>

// The index weight page of the task settings dialog ("中证指数配置", task code "A"): the column
// layout of the 中证指数 workbook in VESK.ini [Component]. The page has defaults of its own for
// a missing key, with the two amount columns the other way round from the import's loader
// (StockAmount 17, CurrencyAmount 11); a file the operator saves from the page keeps them.
namespace vesk {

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
// Writes every field as an integer: its trimmed text, or the field's default when that is not an
// integer. Raises Error when VESK.ini could not be written; the file is then unchanged.
void WriteComponentPage(const ComponentPageTexts& texts);

}  // namespace vesk
