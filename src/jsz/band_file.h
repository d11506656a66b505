#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "common/ini_file.h"
#include "common/strutils.h"

// The JSZ net-value bands, kept in JSZNorvaneInterface.ini in the program folder: one section per
// asset group (its id in decimal) with
//   key=K1,K2                 the section's band keys, K = indicator + "_" + stock types
//   K_level=1|1.05|1.2        net values, ascending
//   K_levelvalue=5|3|1        band values, same count and order
//   K_levelcount=3            the number of bands
// The settings page and the band editor hand bands over as entries (BandEntry), one per band key.
// Stock-types texts never hold ",", "-", "_" or "|".
namespace vesk {

inline constexpr const char* kBandFileName = "JSZNorvaneInterface.ini";

// JSZNorvaneInterface.ini in the program folder.
IniFile BandFile();

// One band key of an asset group with its bands, as the page lists it and the editor hands it
// over. It travels as this structure, never as one joined text, so that values holding "-"
// (negative bounds, exponents) come back as they went.
struct BandEntry {
    std::string assetGroup;
    std::string indicator;
    std::string stockTypes;
    std::string levels;       // net values joined by "|"
    std::string levelValues;  // band values joined by "|"

    bool operator==(const BandEntry&) const = default;
};

// indicator + "_" + stock types.
std::string BandKey(std::string_view indicator, std::string_view stockTypes);

// Band lines net value + "|" + band value in ascending order of net value (as numbers, texts that
// are not numbers counting as 0); bands of equal net value keep their order.
StringList AscendingBands(StringList bands);
bool InAscendingOrder(const StringList& bands);
// Field `field` (0: net value, 1: band value) of every band line, joined by "|".
std::string JoinedBandField(const StringList& bands, int field);

// The entries of the asset groups in `assetGroups` (lines id + "|" + name), group by group in
// list order and within a group in the order of its "key" list. Sections of other asset groups
// are not read; a section whose "key" is empty gives no entry.
std::vector<BandEntry> ReadBandEntries(const IniFile& file, const StringList& assetGroups);

// Rebuilds the file from `entries`: erases the section of every asset group in `assetGroups`,
// then writes each entry's key list item and its three values, the bands in ascending net value
// (lists already ascending are written as they are). Sections of asset groups outside the list
// are kept and extended. Throws Error when the file cannot be written.
void WriteBandEntries(IniFile& file, const StringList& assetGroups,
                      const std::vector<BandEntry>& entries);

// The band file as read once, for a run that looks up many asset groups: the disk is not read
// again, whatever changes it later.
class BandBook {
  public:
    explicit BandBook(const IniFile& file);

    // The "key" entry of the asset group's section; empty when the section or entry is missing.
    std::string Keys(std::string_view assetGroup) const;

    struct Bands {
        StringList lines;  // net value + "|" + band value, in file order
        // "levelcount" and the item counts of "level" and "levelvalue" are not all equal.
        bool countsDisagree = false;
    };
    // The bands of band key `bandKey`: "levelcount" of them (none when it is missing), taking the
    // items of "level" and "levelvalue" by position, but never more than both lists hold.
    Bands BandsOf(std::string_view assetGroup, std::string_view bandKey) const;

  private:
    std::string Value(std::string_view section, const std::string& key) const;

    // Lower-cased section name -> lower-cased key -> value: names compare without case.
    std::map<std::string, std::map<std::string, std::string>> sections_;
};

// The band value that covers `netValue`. `bands` are lines net value + "|" + band value in
// ascending order of net value; a band covers from its own net value (inclusive) up to the next
// band's (exclusive), and below the first band the value is 0. Texts that are not numbers count
// as 0.
double BandValueFor(const StringList& bands, double netValue);

}  // namespace vesk
