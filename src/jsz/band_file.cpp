/*
 * Reads and writes the net-value band file and looks band values up. ReadBandEntries and
 * WriteBandEntries convert between the file's per-asset-group sections and BandEntry lists; on the
 * way out they sort each entry's bands by net value and rewrite the file in one WriteChecked call.
 * BandBook holds a whole read of the file in case-insensitive maps for repeated lookups.
 * BandValueFor picks the band that covers a net value from lines such as those AscendingBands or
 * BandBook::BandsOf give. Throughout, a text that is not a number counts as 0.
 */
#include "jsz/band_file.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "common/error.h"
#include "common/program_dir.h"
#include "common/text.h"
#include "common/whole_integer.h"

namespace vesk {
namespace {

constexpr const char* kKeyList = "key";

// Compares whole items, so key "A_1" is found in "A_1,A_10" but "A_" is not.
bool ListsItem(std::string_view keyList, std::string_view key) {
    std::size_t start = 0;
    // The `<=` lets the last item, after the final comma or in a list with no comma, be compared
    // before the loop ends.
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
    // "5|3|1" and "5|3|1|" both give 3; an empty text gives 1.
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

// The items of a "|"-joined list; a "|" at its end closes the last item and opens none.
StringList ListItems(std::string_view text) {
    StringList items;
    if (text.empty()) {
        return items;
    }
    std::size_t start = 0;
    // "1|1.05|" gives 1 and 1.05; "a||b" keeps the empty middle item.
    for (std::size_t bar; (bar = text.find('|', start)) != std::string_view::npos;
         start = bar + 1) {
        items.emplace_back(text.substr(start, bar - start));
    }
    if (start < text.size()) {
        items.emplace_back(text.substr(start));
    }
    return items;
}

// The non-empty items of a "key" list.
StringList KeyItems(std::string_view keys) {
    StringList items;
    // Empty items are skipped: "A,,B," gives A and B.
    for (std::size_t start = 0; start < keys.size();) {
        const std::size_t end = std::min(keys.find(',', start), keys.size());
        if (end > start) {
            items.emplace_back(keys.substr(start, end - start));
        }
        start = end + 1;
    }
    return items;
}

long double NetValueOf(const std::string& band) {
    return FloatOrDefault(GetField(band, 0, '|'), 0);
}

// The entry with its bands in ascending net value. Lists already in that order, or whose item
// counts differ (there is no pairing to keep), stay the texts they were.
BandEntry InAscendingNetValue(BandEntry entry) {
    // Pairs the i-th net value with the i-th band value so that a sort moves them together: levels
    // "1.2|1" with values "1|5" become levels "1|1.2" and values "5|1".
    const StringList levels = ListItems(entry.levels);
    const StringList values = ListItems(entry.levelValues);
    if (levels.size() != values.size()) {
        return entry;
    }
    StringList bands;
    for (std::size_t i = 0; i < levels.size(); ++i) {
        bands.push_back(levels[i] + "|" + values[i]);
    }
    if (!InAscendingOrder(bands)) {
        bands = AscendingBands(std::move(bands));
        entry.levels = JoinedBandField(bands, 0);
        entry.levelValues = JoinedBandField(bands, 1);
    }
    return entry;
}

}  // namespace

IniFile BandFile() {
    return IniFile(ProgramDir() + kBandFileName);
}

std::string BandKey(std::string_view indicator, std::string_view stockTypes) {
    return std::string(indicator) + "_" + std::string(stockTypes);
}

StringList AscendingBands(StringList bands) {
    std::stable_sort(bands.begin(), bands.end(),
                     [](const auto& a, const auto& b) { return NetValueOf(a) < NetValueOf(b); });
    return bands;
}

std::string JoinedBandField(const StringList& bands, int field) {
    std::string text;
    for (std::size_t i = 0; i < bands.size(); ++i) {
        text += (i == 0 ? "" : "|") + GetField(bands[i], field, '|');
    }
    return text;
}

bool InAscendingOrder(const StringList& bands) {
    return std::is_sorted(bands.begin(), bands.end(), [](const auto& a, const auto& b) {
        return NetValueOf(a) < NetValueOf(b);
    });
}

std::vector<BandEntry> ReadBandEntries(const IniFile& file, const StringList& assetGroups) {
    std::vector<BandEntry> entries;
    for (const auto& group : assetGroups) {
        // Only the id before the first "|" of a group line names its section; blank ids and groups
        // with no section in the file are passed over.
        const std::string section = Trim(GetField(group, 0, '|'));
        if (section.empty() || !file.SectionExists(section)) {
            continue;
        }
        for (const auto& key : KeyItems(file.ReadString(section, kKeyList, ""))) {
            // The key splits on "_": the first field is the indicator, the second the stock types.
            entries.push_back({section, Trim(GetField(key, 0, '_')), Trim(GetField(key, 1, '_')),
                               file.ReadString(section, key + "_level", ""),
                               file.ReadString(section, key + "_levelvalue", "")});
        }
    }
    return entries;
}

void WriteBandEntries(IniFile& file, const StringList& assetGroups,
                      const std::vector<BandEntry>& entries) {
    // Every section is built in memory and the file rewritten once, all or nothing: a refused
    // write must not leave an asset group's bands erased.
    std::vector<IniFile::SectionValues> sections;
    // Returns the pending section of that name, adding one seeded with the file's current key list
    // when it is not among them yet.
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
    // Every listed group gets a section that starts with no values, so its old keys and bands are
    // not carried into the rewrite even when no entry names it.
    for (const auto& group : assetGroups) {
        const std::string section = Trim(GetField(group, 0, '|'));
        if (!section.empty() && std::none_of(sections.begin(), sections.end(),
                                             [&](const auto& s) { return s.section == section; })) {
            sections.push_back({section, {}, true});
        }
    }
    for (const auto& listed : entries) {
        if (listed.assetGroup.empty()) {
            continue;
        }
        // Sorting happens per entry before writing, so an entry whose two lists differ in item
        // count is written as given.
        const BandEntry entry = InAscendingNetValue(listed);
        auto& section = sectionOf(entry.assetGroup);
        const std::string key = BandKey(entry.indicator, entry.stockTypes);
        const std::string keys = ValueOf(section, kKeyList);
        // The key goes into the key list once: as the whole list when the list is empty, otherwise
        // appended after a comma only when ListsItem does not find it.
        if (keys.empty()) {
            SetValueOf(section, kKeyList, key);
        } else if (!ListsItem(keys, key)) {
            SetValueOf(section, kKeyList, keys + "," + key);
        }
        SetValueOf(section, key + "_level", entry.levels);
        SetValueOf(section, key + "_levelvalue", entry.levelValues);
        // The count comes from the band values, not the net values: "5|3|1" writes 3.
        SetValueOf(section, key + "_levelcount", std::to_string(BandCount(entry.levelValues)));
    }
    file.WriteChecked(sections);
}

BandBook::BandBook(const IniFile& file) {
    for (const auto& section : file.ReadAll()) {
        // Names are lower-cased on the way in; a later section that differs only in case merges
        // into the first, and a key that differs only in case keeps the first value, since emplace
        // does not overwrite.
        auto& values = sections_[AsciiLower(section.section)];
        for (const auto& [key, value] : section.values) {
            values.emplace(AsciiLower(key), value);
        }
    }
}

std::string BandBook::Value(std::string_view section, const std::string& key) const {
    const auto found = sections_.find(AsciiLower(section));
    if (found == sections_.end()) {
        return {};
    }
    const auto value = found->second.find(AsciiLower(key));
    return value == found->second.end() ? std::string() : value->second;
}

std::string BandBook::Keys(std::string_view assetGroup) const {
    return Value(assetGroup, kKeyList);
}

BandBook::Bands BandBook::BandsOf(std::string_view assetGroup, std::string_view bandKey) const {
    const std::string key(bandKey);
    const StringList levels = ListItems(Value(assetGroup, key + "_level"));
    const StringList values = ListItems(Value(assetGroup, key + "_levelvalue"));
    // A count that WholeInteger gives no value for, or a negative one, becomes 0.
    const std::size_t count = static_cast<std::size_t>(
        std::max(0, WholeInteger(Value(assetGroup, key + "_levelcount")).value_or(0)));
    Bands bands;
    // A levelcount of 3 with level "1|1.05" and levelvalue "5|3|1" gives two lines and
    // countsDisagree true.
    bands.countsDisagree = count != levels.size() || count != values.size();
    for (std::size_t i = 0; i < std::min({count, levels.size(), values.size()}); ++i) {
        bands.lines.push_back(levels[i] + "|" + values[i]);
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
        // A single band "1|5" gives 0 below 1 and 5 from 1 on.
        return number(0, 0) > netValue ? 0 : number(0, 1);
    }
    // From the last band's net value upward the last value holds; otherwise the first band above
    // netValue decides. With lines "1|5", "1.05|3" and "1.2|1", 1.1 gives 3, 0.9 gives 0, and 1.2
    // or more gives 1.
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
