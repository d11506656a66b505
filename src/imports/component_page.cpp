/*
 * Reads and writes the seven column settings of the [Component] section in the file at
 * MissionIniPath, each with its page default from kComponentPageFields. Reading takes integers;
 * writing parses each text and writes the whole section in one checked rewrite.
 */
#include "imports/component_page.h"

#include <charconv>

#include "common/ini_file.h"
#include "common/strutils.h"
#include "tasks/mission.h"

namespace vesk {
namespace {

constexpr const char* kSection = "Component";

// Allows a leading '+', which from_chars rejects, and needs the whole trimmed text to parse: " +12
// " gives 12; "12a", "", "+" or an out-of-range number give `fallback`.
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
    for (size_t i = 0; i < kComponentPageFields.size(); ++i) {
        const auto& field = kComponentPageFields[i];
        section.values.emplace_back(field.key,
                                    std::to_string(IntegerOr(texts[i], field.pageDefault)));
    }
    // One WriteChecked call for all seven keys leaves the file unchanged when writing fails.
    IniFile(MissionIniPath()).WriteChecked({section});
}

}  // namespace vesk
