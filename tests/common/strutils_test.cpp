/*
 * Tests string helpers that work on GBK byte strings: splitting, searching and sorting separated
 * records, padding and replacing, number and time parsing, and date-mask expansion against an
 * installed clock. The Mb- forms, NthField and ExpandDateMask step over a GBK lead byte together
 * with its trail byte, while the plain Text- forms compare single bytes, so a trail byte equal to
 * a separator or a mask letter fools only the latter.
 */
#include "common/strutils.h"

#include <gtest/gtest.h>

#include "common/clock.h"
#include "common/error.h"
#include "common/text.h"

namespace vesk {
namespace {

// One GetField call: the text, a zero-based field index and the field expected back.
struct FieldCase {
    const char* text;
    int index;
    const char* expected;
};

// An index below zero or past the last field gives "", and a trailing separator ends in an empty
// field, so "a|b|" has "" at index 2.
TEST(GetFieldTest, SplitsAtSeparatorBoundaries) {
    const FieldCase cases[] = {
        {"a|b|", 2, ""}, {"a||c", 1, ""}, {"a||c", 2, "c"}, {"abc", 0, "abc"},     {"abc", 1, ""},
        {"a|b", -1, ""}, {"|a", 0, ""},   {"|a", 1, "a"},   {"1|基金", 1, "基金"}, {"", 0, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetField(c.text, c.index, '|'), c.expected) << c.text << " #" << c.index;
    }
}

// Field 1 is trimmed before an exact, case-sensitive comparison, so "  b  " matches first at index
// 1, ahead of "3|b"; an empty list gives -1.
TEST(IndexOfFieldTest, ComparesTrimmedFields) {
    const StringList list = {"1|a", "2|  b  ", "3|b"};
    EXPECT_EQ(IndexOfField(list, 1, '|', "b"), 1);
    EXPECT_EQ(IndexOfField(list, 1, '|', " b "), 1);
    EXPECT_EQ(IndexOfField(list, 1, '|', "B"), -1);
    EXPECT_EQ(IndexOfField({}, 0, '|', "a"), -1);
}

// The last argument picks the order, '0' ascending and '1' descending. With commas stripped the
// keys are 10, 9 and 1000, all numbers, so 9 < 10 < 1000.
TEST(SortByFieldTest, SortsNumericallyWhenEveryFieldIsANumberOnceCommasAreStripped) {
    StringList list = {"x|10", "y|9", "z|1,000"};
    SortByField(list, 1, '|', '0');
    EXPECT_EQ(list, (StringList{"y|9", "x|10", "z|1,000"}));
    SortByField(list, 1, '|', '1');
    EXPECT_EQ(list, (StringList{"z|1,000", "x|10", "y|9"}));
}

// "abc" is not a number, so every key compares as bytes: "1,000" sorts before "10" because ','
// comes before '0'.
TEST(SortByFieldTest, OneTextFieldTurnsTheWholeSortIntoAByteWiseSort) {
    StringList list = {"10", "9", "1,000", "abc"};
    SortByField(list, 0, '|', '0');
    EXPECT_EQ(list, (StringList{"1,000", "10", "9", "abc"}));
}

TEST(SortByFieldTest, IsTheDescribedQuicksortAndNotStable) {
    // Equal keys end where the partitioning leaves them: the pivot exchange swaps the two "1"s.
    StringList list = {"1|first", "1|second", "0|third"};
    SortByField(list, 0, '|', '0');
    EXPECT_EQ(list, (StringList{"0|third", "1|second", "1|first"}));
    StringList empty;
    SortByField(empty, 0, '|', '1');
    EXPECT_TRUE(empty.empty());
}

// The list is emptied first, and only pieces followed by a "|" are kept: "c" after the last "|" is
// dropped, and "abc" gives nothing.
TEST(SplitPipeItemsTest, KeepsOnlyTerminatedItems) {
    StringList list = {"old"};
    SplitPipeItems("a|b|c", list);
    EXPECT_EQ(list, (StringList{"a", "b"}));
    SplitPipeItems("abc", list);
    EXPECT_TRUE(list.empty());
    SplitPipeItems("|x||", list);
    EXPECT_EQ(list, (StringList{"", "x", ""}));
}

TEST(TextHelpersTest, BehaveAsTheirRulesSay) {
    EXPECT_EQ(ReplaceAll("aaa", "aa", "a"), "aa");  // inserted text is not scanned again
    EXPECT_EQ(ReplaceAll("abc", "", "x"), "abc");
    EXPECT_EQ(ReplaceAll("a.b.c", ".", "::"), "a::b::c");
    EXPECT_EQ(StripCommas("1,234.50"), "1234.50");
    // A text longer than the width is cut to its first 8 bytes; a shorter one gets whole copies of
    // the pad in front.
    EXPECT_EQ(PadLeft("123456789", "0", 8), "12345678");
    EXPECT_EQ(PadLeft("7", "0", 3), "007");
    EXPECT_EQ(PadLeft("7", "ab", 4), "abab7");  // a long pad overshoots
    EXPECT_EQ(PadLeft("7", "", 3), "  7");
    EXPECT_EQ(RightAlign(" 12", "*", 5), "*** 12");
    EXPECT_EQ(RepeatText("ab", 3), "ababab");
    EXPECT_EQ(RepeatText("ab", -1), "");
    EXPECT_EQ(TextBeforeChar("a-b-c", '-'), "a");
    EXPECT_EQ(TextBeforeChar("abc", '-'), "");
    EXPECT_EQ(TextAfterChar("a-b-c", '-'), "b-c");
    // TextAfterChar caps its result at 255 bytes, while MbTextAfterChar returns all 300.
    EXPECT_EQ(TextAfterChar("x-" + std::string(300, 'y'), '-'), std::string(255, 'y'));
    EXPECT_EQ(MbTextAfterChar("x-" + std::string(300, 'y'), '-'), std::string(300, 'y'));
    EXPECT_EQ(QuotedSql("600000"), "'600000'");
    // Each single quote inside is doubled and the value is wrapped in single quotes.
    EXPECT_EQ(QuotedSql("O'Neil"), "'O''Neil'");
    EXPECT_EQ(FirstCharCode("A|x"), 'A');
    EXPECT_EQ(FirstCharCode(""), 0);
    EXPECT_EQ(Trim(" \t ab c \r\n"), "ab c");
}

TEST(DoubleByteAwareTest, ATrailByteEqualToTheSeparatorNeverMatches) {
    // 縷 is 0xBF 0x7C in GBK: its trail byte is "|".
    const std::string character = "縷"_gbk;
    ASSERT_EQ(character, std::string("\xBF\x7C"));
    const std::string text = character + "|" + "债券"_gbk + "|x";
    EXPECT_EQ(MbTextBeforeChar(text, '|'), character);
    EXPECT_EQ(MbTextAfterChar(text, '|'), "债券"_gbk + "|x");
    // NthField counts from 1, unlike GetField, so index 0 or one past the last field gives "".
    EXPECT_EQ(NthField(text, '|', 1), character);
    EXPECT_EQ(NthField(text, '|', 2), "债券"_gbk);
    EXPECT_EQ(NthField(text, '|', 3), "x");
    EXPECT_EQ(NthField(text, '|', 4), "");
    EXPECT_EQ(NthField(text, '|', 0), "");
    EXPECT_EQ(TextBeforeChar(text, '|'), "\xBF");  // the byte-wise search is fooled
}

// Only a whole number, once the outer spaces are trimmed, is taken: an empty text, letters, a
// comma or "inf" all give the default.
TEST(FloatOrDefaultTest, GivesTheDefaultForAnythingButANumber) {
    EXPECT_EQ(FloatOrDefault("", 7.5L), 7.5L);
    EXPECT_EQ(FloatOrDefault("abc", 7.5L), 7.5L);
    EXPECT_EQ(FloatOrDefault("1,234", 7.5L), 7.5L);
    EXPECT_EQ(FloatOrDefault(" 1.25 ", 0), 1.25L);
    EXPECT_EQ(FloatOrDefault("-3", 0), -3.0L);
    EXPECT_EQ(FloatOrDefault("inf", 1), 1.0L);
}

// A date int is YYYYMMDD and a time int HHMMSS; a negative value keeps its sign in front of the
// formatted digits.
TEST(DateTimeTextTest, FormatsAndParsesIntegers) {
    EXPECT_EQ(DateIntToStr(20240105), "2024-01-05");
    EXPECT_EQ(DateIntToStr(0), "0000-00-00");
    EXPECT_EQ(DateIntToStr(-20240105), "-2024-01-05");
    EXPECT_EQ(TimeIntToStr(93015), "09:30:15");
    EXPECT_EQ(TimeIntToStr(0), "00:00:00");
    EXPECT_EQ(TimeIntToStr(-93015), "-09:30:15");
    EXPECT_EQ(TimeStrToInt("09:30:15"), 93015);
    EXPECT_EQ(TimeStrToInt("9:30"), 930);
    EXPECT_EQ(TimeStrToInt("not a time"), 0);
    EXPECT_EQ(TimeStrToInt("25:00"), 0);
    EXPECT_EQ(TimeStrToInt(""), 0);
}

// Each colon-separated part is folded in as value*100 + part, so "9:30" gives 930 and "7" gives 7.
// A sign, an empty part, another separator, a fourth part, a first part above 23 or a later one
// above 59 gives 0.
TEST(DateTimeTextTest, OnlyAWholeTimeConvertsAndEverythingElseGivesZero) {
    struct Case {
        const char* text;
        int time;
    };
    const Case cases[] = {
        {"23:59:59", 235959}, {" 9:05 ", 905}, {"7", 7},       {"-1", 0},
        {"-5:30", 0},         {"+5", 0},       {"9|30", 0},    {"9::30", 0},
        {"9:30:", 0},         {":30", 0},      {"1:2:3:4", 0}, {"9:60", 0},
        {"123:0", 0},         {"9.30", 0},     {"9:3a", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TimeStrToInt(c.text), c.time) << c.text;
    }
}

// The ScopedClock installs the ManualClock for its scope, so both calls return its fixed date and
// time.
TEST(ClockTest, TodayAndNowComeFromTheInstalledClock) {
    ManualClock clock(20261212, 93000);
    ScopedClock installed(clock);
    EXPECT_EQ(TodayAsInt(), 20261212);
    EXPECT_EQ(NowAsTimeInt(), 93000);
}

struct MaskCase {
    const char* mask;
    int date;
    const char* expected;
};

// A lone M gives the month as one character (3, then A for October, B for November); W gives the
// weekday with Sunday as 1 and Saturday as 7. Lower-case letters are no tokens.
TEST(ExpandDateMaskTest, ReplacesTokensInOrder) {
    const MaskCase cases[] = {
        {"YYYYMMDD", 20260105, "20260105"},
        {"YYMMDD", 20261231, "261231"},
        {"XM", 20261005, "XA"},
        {"M", 20261105, "B"},
        {"M", 20260305, "3"},
        {"MENT", 20261005, "MENT"},
        {"PAYMENT", 20261005, "PAYMENT"},
        {"MX_MENT", 20261005, "AX_AENT"},  // an earlier M makes MENT's M a token too
        {"W", 20261212, "7"},              // a Saturday
        {"W", 20261213, "1"},              // a Sunday
        {"yyyymmdd", 20260105, "yyyymmdd"},
        {"/data/fund_YYYYMMDD.dbf", 20260105, "/data/fund_20260105.dbf"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExpandDateMask(c.mask, c.date), c.expected) << c.mask << " " << c.date;
    }
}

TEST(ExpandDateMaskTest, TheTrailByteOfAChineseCharacterIsNoToken) {
    // 學 is 0x8C 0x57 ("W"), 滿 0x9D 0x4D ("M"), 圖 0x88 0x44 ("D").
    EXPECT_EQ(ExpandDateMask("/學生/圖D/navYYYYMMDD.dbf"_gbk, 20261212),
              "/學生/圖D/nav20261212.dbf"_gbk);
    // After a double-byte character, MENT is still left literal.
    EXPECT_EQ(ExpandDateMask("滿MENT"_gbk, 20261005), "滿MENT"_gbk);
    EXPECT_EQ(ExpandDateMask("滿M"_gbk, 20261005), "滿A"_gbk);
}

// Month 13, 30 February, day 0, zero and a negative date all throw, while 29 February of a leap
// year passes.
TEST(ExpandDateMaskTest, RaisesForANonDate) {
    for (int date : {0, 20261301, 20260230, -20260101, 20261200}) {
        EXPECT_THROW(ExpandDateMask("YYYY", date), Error) << date;
    }
    EXPECT_NO_THROW(ExpandDateMask("YYYY", 20240229));
}

}  // namespace
}  // namespace vesk
