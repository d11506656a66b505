/*
 * Reads and writes the [Component] section that tells the index weight import which rows and
 * columns hold its data. LoadComponentSettings serves the import: it creates a missing file with
 * defaults, then reads each key. ReadComponentPage and WriteComponentPage serve the settings page,
 * walking kComponentPageFields in order so that array slot i matches field i.
 */
#include "tasks/component_settings.h"

#include <charconv>
#include <filesystem>

#include "common/error.h"
#include "common/fs_path.h"
#include "common/ini_file.h"
#include "common/strutils.h"
#include "common/text.h"
#include "tasks/mission.h"

namespace vesk {

ComponentSettings LoadComponentSettings(const std::string& iniPath) {
    const ComponentSettings defaults;
    std::error_code error;
    // With an error_code, a failed check returns false instead of throwing, so it counts as a
    // missing file and the defaults are written.
    if (!std::filesystem::exists(FsPath(iniPath), error)) {
        IniFile ini(iniPath);
        // EndCount has no struct field, so it is written as a literal and never read back.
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
    // Each key falls back to the struct default, so a file lacking a key gives the same value as a
    // new file.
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

namespace {

constexpr const char* kSection = "Component";

// Parses the whole trimmed text as a decimal int, allowing one leading plus; " 12 " gives 12,
// while "", "12a" or "99999999999" give fallback.
int IntegerOr(const std::string& text, int fallback) {
    const std::string trimmed = Trim(text);
    const char* first = trimmed.data();
    const char* last = first + trimmed.size();
    if (first != last && *first == '+') {
        ++first;
    }
    int value = 0;
    const auto [end, ec] = std::from_chars(first, last, value);
    return (first == last || ec != std::errc() || end != last) ? fallback : value;
}

}  // namespace

ComponentPageValues ReadComponentPage() {
    const IniFile ini(MissionIniPath());
    ComponentPageValues values{};
    for (size_t i = 0; i < kComponentPageFields.size(); ++i) {
        const auto& field = kComponentPageFields[i];
        values[i] = ini.ReadInteger(kSection, field.key, field.pageDefault);
    }
    return values;
}

void WriteComponentPage(const ComponentPageTexts& texts) {
    IniFile::SectionValues section{kSection, {}};
    // Slot 0 is the start row and gets the row limit; the others are columns, so StartCount 70000
    // or a column of 300 fails.
    for (size_t i = 0; i < kComponentPageFields.size(); ++i) {
        const auto& field = kComponentPageFields[i];
        // A default in place of what was typed would be read from the wrong column unnoticed.
        const int top = i == 0 ? kMaxComponentStartRow : kMaxComponentColumn;
        // Fallback 0 is out of range, so unparsable text fails the check below instead of saving a
        // default.
        const int value = IntegerOr(texts[i], 0);
        if (value < 1 || value > top) {
            throw Error(Gbk(field.label) + "应为1到"_gbk + std::to_string(top) + "的整数"_gbk);
        }
        section.values.emplace_back(field.key, std::to_string(value));
    }
    // This runs only after every field has passed, so a bad field leaves the file as it was.
    IniFile(MissionIniPath()).WriteChecked({section});
}

}  // namespace vesk
