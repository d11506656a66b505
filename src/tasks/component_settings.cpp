#include "tasks/component_settings.h"

#include <filesystem>

#include "common/ini_file.h"

namespace vesk {

ComponentSettings LoadComponentSettings(const std::string& iniPath) {
    const ComponentSettings defaults;
    std::error_code error;
    if (!std::filesystem::exists(iniPath, error)) {
        IniFile ini(iniPath);
        ini.WriteStrings("Component", {{"StartCount", std::to_string(defaults.StartCount)},
                                       {"EndCount", "102"},
                                       {"IndexCode", std::to_string(defaults.IndexCode)},
                                       {"StockCode", std::to_string(defaults.StockCode)},
                                       {"StockAmount", std::to_string(defaults.StockAmount)},
                                       {"TotalAmount", std::to_string(defaults.TotalAmount)},
                                       {"CurrencyAmount", std::to_string(defaults.CurrencyAmount)},
                                       {"NextOpenPrice", std::to_string(defaults.NextOpenPrice)}});
        ini.WriteString("FEXCTYPE", "FFUNDTYPE", "6");
    }
    const IniFile ini(iniPath);
    ComponentSettings settings;
    settings.StartCount = ini.ReadInteger("Component", "StartCount", defaults.StartCount);
    settings.IndexCode = ini.ReadInteger("Component", "IndexCode", defaults.IndexCode);
    settings.StockCode = ini.ReadInteger("Component", "StockCode", defaults.StockCode);
    settings.StockAmount = ini.ReadInteger("Component", "StockAmount", defaults.StockAmount);
    settings.TotalAmount = ini.ReadInteger("Component", "TotalAmount", defaults.TotalAmount);
    settings.CurrencyAmount =
        ini.ReadInteger("Component", "CurrencyAmount", defaults.CurrencyAmount);
    settings.NextOpenPrice = ini.ReadInteger("Component", "NextOpenPrice", defaults.NextOpenPrice);
    return settings;
}

}  // namespace vesk
