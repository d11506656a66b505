#pragma once

#include <string>
#include <string_view>

#include "common/ini_file.h"
#include "common/strutils.h"

// The JSZ net-value bands, kept in JSZNorvaneInterface.ini in the program folder: one section per
// asset group (its id in decimal) with
//   key=K1,K2                 the section's band keys, K = indicator + "_" + stock types
//   K_level=1|1.05|1.2        net values, ascending
//   K_levelvalue=5|3|1        band values, same count and order
//   K_levelcount=3            the number of bands
// The settings page and the band editor hand bands over as entries, one text per band key:
//   asset group + "-" + indicator + "-" + stock types + "-" + net values + "-" + band values
// with the two lists joined by "|". Stock-types texts never hold ",", "-", "_" or "|".
namespace vesk {

inline constexpr const char* kBandFileName = "JSZNorvaneInterface.ini";

// JSZNorvaneInterface.ini in the program folder.
IniFile BandFile();

struct BandEntry {
    std::string assetGroup;
    std::string indicator;
    std::string stockTypes;
    std::string levels;       // net values joined by "|"
    std::string levelValues;  // band values joined by "|"
};

std::string BandEntryText(const BandEntry& entry);
// The five "-"-separated fields of an entry text (missing ones empty).
BandEntry ParseBandEntry(std::string_view text);
// indicator + "_" + stock types.
std::string BandKey(std::string_view indicator, std::string_view stockTypes);

// The entries of the asset groups in `assetGroups` (lines id + "|" + name), group by group in
// list order and within a group in the order of its "key" list. Sections of other asset groups
// are not read; a section whose "key" is empty gives no entry.
StringList ReadBandEntries(const IniFile& file, const StringList& assetGroups);

// Rebuilds the file from `entries`: erases the section of every asset group in `assetGroups`,
// then writes each entry's key list item and its three values. Sections of asset groups outside
// the list are kept and extended. Throws Error when the file cannot be written.
void WriteBandEntries(IniFile& file, const StringList& assetGroups, const StringList& entries);

// The "key" entry of the asset group's section; empty when the file, section or entry is missing.
std::string ReadBandKeys(const IniFile& file, std::string_view assetGroup);

// The bands of band key `bandKey` of the asset group, as lines net value + "|" + band value:
// "levelcount" lines (none when it is missing), taking the items of "level" and "levelvalue" by
// position; items beyond the count are ignored, missing ones are empty.
StringList ReadBands(const IniFile& file, std::string_view assetGroup, std::string_view bandKey);

// The band value that covers `netValue`. `bands` are lines net value + "|" + band value in
// ascending order of net value; a band covers from its own net value (inclusive) up to the next
// band's (exclusive), and below the first band the value is 0. Texts that are not numbers count
// as 0.
double BandValueFor(const StringList& bands, double netValue);

}  // namespace vesk
