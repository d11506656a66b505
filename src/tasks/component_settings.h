#pragma once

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

}  // namespace vesk
