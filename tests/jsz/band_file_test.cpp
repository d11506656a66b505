/*
 * Tests band lists, which are "netvalue|value" strings, together with their storage in the band
 * INI file. The pure helpers sort bands by net value and pick the band value that applies to a net
 * value. WriteBandEntries stores each entry in the section named by its group id. Each section
 * holds a comma-joined "key" list of "code_type" keys, plus _level, _levelvalue and _levelcount
 * keys for each. ReadBandEntries reads back only the listed groups. BandBook takes a snapshot of
 * the file when it is built and answers lookups from that snapshot.
 */
#include "jsz/band_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/error.h"
#include "support/temp_dir.h"

namespace vesk {
namespace {

// Already ascending, with band values 5, 3 and 1.
const StringList kBands = {"1|5", "1.05|3", "1.2|1"};

TEST(BandOrderTest, BandsSortByNetValueAsNumbersKeepingEqualOnesInOrder) {
    // Mixes signs, exponent notation and the equal values 1.2 and 1.20, to show a numeric and
    // stable sort.
    const StringList bands = {"3|a", "-1e-2|b", "1.2|c", "-10|d", "1.20|e"};
    EXPECT_FALSE(InAscendingOrder(bands));
    const StringList sorted = AscendingBands(bands);
    // Sorted as numbers, so "-10" comes before "-1e-2", and 1.2 stays ahead of 1.20 as in the
    // input.
    EXPECT_EQ(sorted, (StringList{"-10|d", "-1e-2|b", "1.2|c", "1.20|e", "3|a"}));
    EXPECT_TRUE(InAscendingOrder(sorted));
    // Field 0 joins the net values with "|" and keeps their original text.
    EXPECT_EQ(JoinedBandField(sorted, 0), "-10|-1e-2|1.2|1.20|3");
}

TEST(BandValueTest, ABandCoversFromItsNetValueToTheNextOne) {
    struct Case {
        StringList bands;
        double netValue;
        double expected;
    };
    // For 1.1 under kBands, 1.05 ≤ 1.1 < 1.2 gives 3. Below the first band, or with no bands, the
    // result is 0. Past the last band, that band's value (1) applies.
    const Case cases[] = {
        {kBands, 0.99, 0},
        {kBands, 1, 5},
        {kBands, 1.1, 3},
        {kBands, 1.2, 1},
        {kBands, 3, 1},
        {{"1|5"}, 0.5, 0},
        {{"1|5"}, 1, 5},
        {{}, 1, 0},
        // A band read with empty fields (levelcount above the items) counts as net value 0.
        {{"|", "1|2"}, 0.5, 0},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(BandValueFor(c.bands, c.netValue), c.expected)
            << "net value " << c.netValue << ", " << c.bands.size() << " bands";
    }
}

struct BandFileTest : ::testing::Test {
    test::TempDir dir;
    // The IniFile only names the file in the temporary folder. Nothing exists on disk until a test
    // writes it.
    IniFile file{dir.File(kBandFileName)};
    // Groups are "id|name". Only the id names a section, as in sections "7" and "8".
    const StringList groups = {"7|权益", "8|固收"};
};

TEST_F(BandFileTest, EntriesWrittenAreReadBackAndLaidOutKeyByKey) {
    // The fields are group, code, type, levels and values. Code and type form the key "101_12".
    const std::vector<BandEntry> entries = {{"7", "101", "12", "1|1.05|1.2", "5|3|1"},
                                            {"8", "103", "4", "0.9", "10"},
                                            {"7", "102", "12", "1", "2"}};
    WriteBandEntries(file, groups, entries);
    // Keys are comma-joined in entry order within their group, even when another group's entry
    // sits between them.
    EXPECT_EQ(file.ReadString("7", "key", ""), "101_12,102_12");
    EXPECT_EQ(file.ReadString("7", "101_12_level", ""), "1|1.05|1.2");
    EXPECT_EQ(file.ReadString("7", "101_12_levelvalue", ""), "5|3|1");
    // The levelcount is the number of bands, here three.
    EXPECT_EQ(file.ReadInteger("7", "101_12_levelcount", 0), 3);
    EXPECT_EQ(file.ReadInteger("8", "103_4_levelcount", 0), 1);
    // Read back group by group, as the settings page lists them.
    EXPECT_EQ(ReadBandEntries(file, groups),
              (std::vector<BandEntry>{entries[0], entries[2], entries[1]}));
    // BandsOf pairs the i-th level with the i-th value.
    EXPECT_EQ(BandBook(file).BandsOf("7", "101_12").lines, (StringList{"1|5", "1.05|3", "1.2|1"}));
}

TEST_F(BandFileTest, BandsAreWrittenInAscendingNetValueWhateverTheirOrder) {
    // The levels are unsorted and the second entry's values are not numbers. The values move with
    // their levels (3→1, 1.2→3, 1.1→5) and are kept as text.
    WriteBandEntries(
        file, groups,
        {{"7", "101", "12", "3|1.2|1.1", "1|3|5"}, {"8", "1", "2", "-1e-2|-10", "a|b"}});
    EXPECT_EQ(file.ReadString("7", "101_12_level", ""), "1.1|1.2|3");
    EXPECT_EQ(file.ReadString("7", "101_12_levelvalue", ""), "5|3|1");
    EXPECT_EQ(file.ReadString("8", "1_2_level", ""), "-10|-1e-2");
    EXPECT_EQ(file.ReadString("8", "1_2_levelvalue", ""), "b|a");
}

TEST_F(BandFileTest, AKeyThatIsTheTailOfAnotherIsAnItemOfItsOwn) {
    // "1_12" is the tail of "101_12", so a plain substring search of the key list would match it
    // wrongly. The repeated 101_12 keeps its first place in the list.
    WriteBandEntries(
        file, groups,
        {{"7", "101", "12", "1", "5"}, {"7", "1", "12", "1", "6"}, {"7", "101", "12", "2", "7"}});
    EXPECT_EQ(file.ReadString("7", "key", ""), "101_12,1_12");
    EXPECT_EQ(file.ReadString("7", "101_12_levelvalue", ""), "7");  // the later entry wins
    EXPECT_EQ(ReadBandEntries(file, {"7|权益"}),
              (std::vector<BandEntry>{{"7", "101", "12", "2", "7"}, {"7", "1", "12", "1", "6"}}));
}

TEST_F(BandFileTest, RewritingReplacesListedGroupsAndKeepsOthers) {
    // The file holds two [7] sections and a group 9 that is not in the groups list.
    dir.Write(kBandFileName,
              "[7]\nkey=999_1\n999_1_level=1\n[9]\nkey=101_1\n101_1_level=1\n"
              "101_1_levelvalue=2\n101_1_levelcount=1\n[7]\nkey=998_1\n");
    WriteBandEntries(file, groups, {{"8", "101", "1", "1", "5"}, {"9", "102", "1", "1", "3"}});
    // Its last entry is gone, so is its section, the hidden second one of that name too.
    EXPECT_FALSE(file.SectionExists("7"));
    // Group 9 keeps its 101_1 band and has 102_1 appended.
    EXPECT_EQ(file.ReadString("9", "key", ""), "101_1,102_1");
    EXPECT_EQ(file.ReadString("9", "101_1_levelvalue", ""), "2");
    // Group 9 is not the operator's: the page neither shows nor erases it.
    EXPECT_EQ(ReadBandEntries(file, groups), (std::vector<BandEntry>{{"8", "101", "1", "1", "5"}}));
}

TEST_F(BandFileTest, MissingOrEmptyEntriesReadAsNothing) {
    // Group 7 has an empty key list, and group 8's trailing comma adds no extra key.
    dir.Write(kBandFileName, "[7]\nkey=\n[8]\nkey=101_1,\n101_1_level=1|2\n101_1_levelvalue=3|4\n");
    EXPECT_EQ(ReadBandEntries(file, groups),
              (std::vector<BandEntry>{{"8", "101", "1", "1|2", "3|4"}}));
    const BandBook book(file);
    EXPECT_EQ(book.Keys("7"), "");
    EXPECT_EQ(book.Keys("5"), "");
    EXPECT_TRUE(book.BandsOf("8", "101_1").lines.empty());  // no levelcount, no bands
    // A missing file reads as empty and does not throw.
    IniFile missing(dir.File("none.ini"));
    EXPECT_TRUE(ReadBandEntries(missing, groups).empty());
    EXPECT_TRUE(BandBook(missing).BandsOf("8", "101_1").lines.empty());
}

TEST_F(BandFileTest, TheCountIsCappedAtTheItemsBothListsHold) {
    // 1_2 claims 5 bands but has 2 items. 3_4 ends its lists with "|". 5_6 has 1 level, 2 values
    // and a huge count, so it is capped to 1 band.
    dir.Write(kBandFileName,
              "[7]\nkey=1_2,3_4,5_6\n1_2_level=1|2\n1_2_levelvalue=5|6\n1_2_levelcount=5\n"
              "3_4_level=1|2|\n3_4_levelvalue=5|6|\n3_4_levelcount=2\n"
              "5_6_level=1\n5_6_levelvalue=5|6\n5_6_levelcount=2000000000\n");
    const BandBook book(file);
    const auto capped = book.BandsOf("7", "1_2");
    EXPECT_EQ(capped.lines, (StringList{"1|5", "2|6"}));
    // Set because the stored count of 5 differs from the 2 items actually present.
    EXPECT_TRUE(capped.countsDisagree);
    const auto agreeing = book.BandsOf("7", "3_4");  // a closing "|" opens no item
    EXPECT_EQ(agreeing.lines, (StringList{"1|5", "2|6"}));
    EXPECT_FALSE(agreeing.countsDisagree);
    EXPECT_EQ(book.BandsOf("7", "5_6").lines, (StringList{"1|5"}));
}

TEST_F(BandFileTest, TheBookIsTheFileAsItWasWhenRead) {
    // The names are written in capitals, and a second 1_2_level follows later.
    dir.Write(kBandFileName,
              "[7]\nKEY=1_2\n1_2_LEVEL=1\n1_2_levelvalue=5\n1_2_levelcount=1\n"
              "1_2_level=9\n");
    const BandBook book(file);
    // The file is removed after the book is built. The book still answers, so it read everything
    // at construction.
    std::filesystem::remove(dir.File(kBandFileName));
    // Names compare without case, and of two equal keys the first counts, as in the file reads.
    EXPECT_EQ(book.Keys("7"), "1_2");
    EXPECT_EQ(book.BandsOf("7", "1_2").lines, (StringList{"1|5"}));
}

TEST_F(BandFileTest, AFileThatCannotBeWrittenIsAnError) {
    // A folder at the file's path makes the write fail.
    std::filesystem::create_directory(dir.File(kBandFileName));  // a folder where the file goes
    EXPECT_THROW(WriteBandEntries(file, groups, {{"7", "101", "12", "1", "5"}}), Error);
}

TEST_F(BandFileTest, ARefusedRewriteKeepsEveryGroupsBands) {
    const std::vector<BandEntry> entries = {{"7", "101", "12", "1", "5"},
                                            {"8", "102", "1", "1", "3"}};
    WriteBandEntries(file, groups, entries);
    const std::string before = dir.Read(kBandFileName);
    // A read-only file can be read but not replaced.
    std::filesystem::permissions(dir.File(kBandFileName), std::filesystem::perms::owner_read);
    EXPECT_THROW(WriteBandEntries(file, groups, {{"7", "103", "12", "1", "9"}}), Error);
    EXPECT_EQ(dir.Read(kBandFileName), before);
    EXPECT_EQ(ReadBandEntries(file, groups), entries);
}

}  // namespace
}  // namespace vesk
