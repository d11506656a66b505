#pragma once

#include <string>
#include <string_view>
#include <vector>

// Free functions shared by the whole module for the separated texts in which it keeps list items,
// codes and configuration values ("code|caption"), and for the back office's integer dates
// (YYYYMMDD) and times (HHMMSS). Texts are GBK bytes; a "character" is a byte except in the
// functions marked double-byte aware. All are stateless.
namespace vesk {

using StringList = std::vector<std::string>;

// Blanks and control characters (bytes up to ' ') removed at both ends / at the start / at the end.
// Letter case of A-Z only: GBK and UTF-8 bytes pass untouched whatever the locale says.
std::string AsciiLower(std::string_view text);
std::string AsciiUpper(std::string_view text);
std::string Trim(std::string_view text);
// Equal but for the case of ASCII letters; other bytes (GBK among them) must match exactly, as
// INI names and DBF field names are compared.
bool SameTextAscii(std::string_view a, std::string_view b);
std::string TrimLeft(std::string_view text);
std::string TrimRight(std::string_view text);

// --- Texts and fields -----------------------------------------------------------------------

// Field `index` (0-based) of `text`; empty below 0 or beyond the last field.
std::string GetField(std::string_view text, int index, char separator);
// First line whose trimmed field `index` equals the trimmed value byte by byte; -1 if none.
int IndexOfField(const StringList& list, int index, char separator, std::string_view value);
// Sorts by field `index`: numerically when every field converts to a number once its commas are
// stripped, else byte-wise. Order '1' is descending. The quicksort is not stable.
void SortByField(StringList& list, int index, char separator, char order);
// Replaces `list` with the items of `text` that are terminated by '|'; text after the last '|'
// is dropped.
void SplitPipeItems(std::string_view text, StringList& list);
// Every occurrence of `find` replaced, left to right, without rescanning inserted text.
std::string ReplaceAll(std::string_view source, std::string_view find,
                       std::string_view replacement);
std::string StripCommas(std::string_view text);
// Cuts `text` to `width`, then puts `pad` (a blank when empty) in front, whole, while the result is
// shorter than `width`; a pad of several characters can overshoot.
std::string PadLeft(std::string_view text, std::string_view pad, int width);
std::string RightAlign(std::string_view text, std::string_view pad, int width);
std::string RepeatText(std::string_view text, int count);
std::string TextBeforeChar(std::string_view text, char c);
// At most 255 characters after the first occurrence of `c`.
std::string TextAfterChar(std::string_view text, char c);
// Double-byte aware: a trail byte of a GBK character never matches `c`.
std::string MbTextBeforeChar(std::string_view text, char c);
std::string MbTextAfterChar(std::string_view text, char c);
// Field `n` (1-based), double-byte aware; empty for n < 1.
std::string NthField(std::string_view text, char separator, int n);
// `text` as an SQL string literal. Embedded single quotes are doubled, so a value read from an
// interface file can never end the literal early.
std::string QuotedSql(std::string_view text);
unsigned char FirstCharCode(std::string_view text);
// A floating value as the shortest general decimal text that reads back as the same value
// ("0.5", "100", "1e-07").
std::string ShortestDecimal(double value);
// `text` as a number ('.' as the decimal separator); `fallback` when empty or not a number.
long double FloatOrDefault(std::string_view text, long double fallback);

// --- Dates and times ------------------------------------------------------------------------

int TodayAsInt();
int NowAsTimeInt();
// 20240105 -> "2024-01-05"; a negative value gets "-" in front.
std::string DateIntToStr(int date);
// 93015 -> "09:30:15"; a negative value gets "-" in front.
std::string TimeIntToStr(int time);
// "09:30:15" -> 93015, "9:30" -> 930; 0 for a text that is not a time.
int TimeStrToInt(std::string_view text);
// Replaces the upper-case tokens YYYY, YY, MM, DD, W (weekday 1 = Sunday) and M (month code
// 1..9, A, B, C) with the parts of `date`. Throws Error when `date` is not a calendar date.
std::string ExpandDateMask(std::string_view mask, int date);

// True when year/month/day form a date of the Gregorian calendar (years 1..9999).
bool IsValidDate(int year, int month, int day);

}  // namespace vesk
