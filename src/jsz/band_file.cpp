#include "jsz/band_file.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "common/error.h"
#include "common/program_dir.h"
#include "common/text.h"

namespace vesk {
namespace {

constexpr const char* kKeyList = "key";

bool ListsItem(std::string_view keyList, std::string_view key) {
    std::size_t start = 0;
    while (start <= keyList.size()) {
        const std::size_t end = std::min(keyList.find(',', start), keyList.size());
        if (keyList.substr(start, end - start) == key) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

// The number of bands a band-value text holds: its "|" count once it ends with one.
int BandCount(std::string values) {
    if (values.empty() || values.back() != '|') {
        values.push_back('|');
    }
    return static_cast<int>(std::count(values.begin(), values.end(), '|'));
}

// A value of a section as the writer builds it; empty when not set yet.
std::string ValueOf(const IniFile::SectionValues& section, const std::string& key) {
    for (const auto& [name, value] : section.values) {
        if (name == key) {
            return value;
        }
    }
    return {};
}

// Sets the value, keeping the order in which keys were first set.
void SetValueOf(IniFile::SectionValues& section, const std::string& key, std::string value) {
    for (auto& [name, old] : section.values) {
        if (name == key) {
            old = std::move(value);
            return;
        }
    }
    section.values.emplace_back(key, std::move(value));
}

}  // namespace

IniFile BandFile() {
    return IniFile(ProgramDir() + kBandFileName);
}

std::string BandEntryText(const BandEntry& entry) {
    return entry.assetGroup + "-" + entry.indicator + "-" + entry.stockTypes + "-" + entry.levels +
           "-" + entry.levelValues;
}

BandEntry ParseBandEntry(std::string_view text) {
    return {GetField(text, 0, '-'), GetField(text, 1, '-'), GetField(text, 2, '-'),
            GetField(text, 3, '-'), GetField(text, 4, '-')};
}

std::string BandKey(std::string_view indicator, std::string_view stockTypes) {
    return std::string(indicator) + "_" + std::string(stockTypes);
}

StringList ReadBandEntries(const IniFile& file, const StringList& assetGroups) {
    StringList entries;
    for (const auto& group : assetGroups) {
        const std::string section = Trim(GetField(group, 0, '|'));
        if (section.empty() || !file.SectionExists(section)) {
            continue;
        }
        std::string keys = file.ReadString(section, kKeyList, "");
        if (keys.empty()) {
            continue;
        }
        if (keys.back() != ',') {
            keys.push_back(',');
        }
        for (std::size_t start = 0, end; (end = keys.find(',', start)) != std::string::npos;
             start = end + 1) {
            const std::string key = keys.substr(start, end - start);
            if (key.empty()) {
                continue;
            }
            entries.push_back(
                BandEntryText({section, Trim(GetField(key, 0, '_')), Trim(GetField(key, 1, '_')),
                               file.ReadString(section, key + "_level", ""),
                               file.ReadString(section, key + "_levelvalue", "")}));
        }
    }
    return entries;
}

void WriteBandEntries(IniFile& file, const StringList& assetGroups, const StringList& entries) {
    // Every section is built in memory and the file rewritten once, all or nothing: a refused
    // write must not leave an asset group's bands erased.
    std::vector<IniFile::SectionValues> sections;
    const auto sectionOf = [&](const std::string& name) -> IniFile::SectionValues& {
        auto found = std::find_if(sections.begin(), sections.end(),
                                  [&](const auto& values) { return values.section == name; });
        if (found == sections.end()) {
            // A section outside the list is kept and extended.
            sections.push_back({name, {{kKeyList, file.ReadString(name, kKeyList, "")}}, false});
            found = std::prev(sections.end());
        }
        return *found;
    };
    for (const auto& group : assetGroups) {
        const std::string section = Trim(GetField(group, 0, '|'));
        if (!section.empty() && std::none_of(sections.begin(), sections.end(),
                                             [&](const auto& s) { return s.section == section; })) {
            sections.push_back({section, {}, true});
        }
    }
    for (const auto& text : entries) {
        const BandEntry entry = ParseBandEntry(text);
        if (entry.assetGroup.empty()) {
            continue;
        }
        auto& section = sectionOf(entry.assetGroup);
        const std::string key = BandKey(entry.indicator, entry.stockTypes);
        const std::string keys = ValueOf(section, kKeyList);
        if (keys.empty()) {
            SetValueOf(section, kKeyList, key);
        } else if (!ListsItem(keys, key)) {
            SetValueOf(section, kKeyList, keys + "," + key);
        }
        SetValueOf(section, key + "_level", entry.levels);
        SetValueOf(section, key + "_levelvalue", entry.levelValues);
        SetValueOf(section, key + "_levelcount", std::to_string(BandCount(entry.levelValues)));
    }
    file.WriteChecked(sections);
}

std::string ReadBandKeys(const IniFile& file, std::string_view assetGroup) {
    return file.ReadString(assetGroup, kKeyList, "");
}

StringList ReadBands(const IniFile& file, std::string_view assetGroup, std::string_view bandKey) {
    const std::string key(bandKey);
    const std::string levels = file.ReadString(assetGroup, key + "_level", "");
    const std::string values = file.ReadString(assetGroup, key + "_levelvalue", "");
    const int count = file.ReadInteger(assetGroup, key + "_levelcount", 0);
    StringList bands;
    for (int i = 0; i < count; ++i) {
        bands.push_back(GetField(levels, i, '|') + "|" + GetField(values, i, '|'));
    }
    return bands;
}

double BandValueFor(const StringList& bands, double netValue) {
    // Converted to double before comparing, so that a net value read from the file as "1.2"
    // equals the 1.2 of the DBF file.
    auto number = [&bands](std::size_t band, int field) {
        return static_cast<double>(FloatOrDefault(GetField(bands[band], field, '|'), 0));
    };
    if (bands.empty()) {
        return 0;
    }
    if (bands.size() == 1) {
        return number(0, 0) > netValue ? 0 : number(0, 1);
    }
    const std::size_t last = bands.size() - 1;
    if (netValue >= number(last, 0)) {
        return number(last, 1);
    }
    for (std::size_t band = 0; band <= last; ++band) {
        if (number(band, 0) > netValue) {
            return band == 0 ? 0 : number(band - 1, 1);
        }
    }
    return 0;
}

}  // namespace vesk
