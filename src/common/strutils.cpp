/*
 * Implements the text, field, sort and date helpers declared in strutils.h. Private helpers feed
 * the public ones: ParseDecimal decides numeric keys for SortByField and FloatOrDefault. QuickSort
 * reorders a key vector and the lines in step. MbFind and ForEachCharacterStart walk GBK text by
 * character, so a trail byte never matches an ASCII separator or token. Integer dates and times
 * are split by arithmetic and checked with std::chrono before a mask is expanded.
 */
#include "common/strutils.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <optional>

#include "common/clock.h"
#include "common/error.h"
#include "common/text.h"

namespace vesk {
namespace {

bool IsBlank(char c) {
    // The cast matters: as a signed char a GBK byte would be negative and count as blank.
    return static_cast<unsigned char>(c) <= ' ';
}

// A decimal number with optional sign, fraction and exponent, blanks allowed around it. Infinity
// and NaN spellings are not numbers here.
std::optional<long double> ParseDecimal(std::string_view text) {
    std::string trimmed = Trim(text);
    std::string_view digits = trimmed;
    bool negative = false;
    // std::from_chars refuses a leading '+', so the sign is taken off here and put back on the
    // result.
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    // Requiring a digit or '.' first rejects "inf", "nan" and a second sign, all of which
    // from_chars would otherwise read or trip on.
    if (digits.empty() ||
        !(std::isdigit(static_cast<unsigned char>(digits.front())) || digits.front() == '.')) {
        return std::nullopt;
    }
    long double value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value,
                                     std::chars_format::general);
    // Only the whole trimmed text counts: "12abc" or an out-of-range exponent gives no number.
    if (ec != std::errc() || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

// Partitions the inclusive range low..high around its middle key and swaps each key together with
// its line, so a line keeps its key; both vectors must be the same size and the range non-empty.
// Example keys {3,1,2}: the pivot is 1, giving {1,3,2}, and the right part 1..2 becomes {1,2,3}.
template <typename Key>
void QuickSort(std::vector<Key>& keys, StringList& lines, int low, int high) {
    int i = low;
    int j = high;
    // Copied, because the swaps below move the element it came from.
    const Key pivot = keys[static_cast<size_t>((low + high) / 2)];
    do {
        while (keys[static_cast<size_t>(i)] < pivot) {
            ++i;
        }
        while (keys[static_cast<size_t>(j)] > pivot) {
            --j;
        }
        // Swapping equal keys too stops both scans from running past the range on runs of
        // duplicates.
        if (i <= j) {
            std::swap(keys[static_cast<size_t>(i)], keys[static_cast<size_t>(j)]);
            std::swap(lines[static_cast<size_t>(i)], lines[static_cast<size_t>(j)]);
            ++i;
            --j;
        }
    } while (i <= j);
    if (j > low) {
        QuickSort(keys, lines, low, j);
    }
    if (i < high) {
        QuickSort(keys, lines, i, high);
    }
}

// Position of the first `c` that is not the trail byte of a GBK double-byte character.
std::string_view::size_type MbFind(std::string_view text, char c) {
    for (std::string_view::size_type i = 0; i < text.size(); ++i) {
        // A lead byte takes its following byte along, because a GBK trail byte can equal an ASCII
        // separator. A lead byte at the very end is compared on its own.
        if (IsGbkLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size()) {
            ++i;
            continue;
        }
        if (text[i] == c) {
            return i;
        }
    }
    return std::string_view::npos;
}

std::string TwoDigits(int value) {
    return PadLeft(std::to_string(value), "0", 2);
}

// Digits of `value` padded with zeros to `width`, separator inserted before the given 1-based
// character positions (each position counted on the text as it stands after earlier inserts).
std::string FormatPadded(int value, int width, const std::string& separator, int firstAt,
                         int secondAt) {
    // Negated in long long, so INT_MIN has a magnitude.
    long long magnitude = value < 0 ? -static_cast<long long>(value) : value;
    std::string text = PadLeft(std::to_string(magnitude), "0", width);
    auto insertBefore = [&](int position) {
        // Positions are 1-based and clamped to the end. DateIntToStr(20240105): "20240105", then a
        // dash at 4 gives "2024-0105", and one at 7 gives "2024-01-05".
        auto at = std::min(text.size(), static_cast<size_t>(position - 1));
        text.insert(at, separator);
    };
    insertBefore(firstAt);
    insertBefore(secondAt);
    return value < 0 ? "-" + text : text;
}

char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

char UpperAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

std::string AsciiLower(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), LowerAscii);
    return lower;
}

std::string AsciiUpper(std::string_view text) {
    std::string upper(text);
    std::transform(upper.begin(), upper.end(), upper.begin(), UpperAscii);
    return upper;
}

// The four-iterator std::equal returns false when the lengths differ.
bool SameTextAscii(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

std::string Trim(std::string_view text) {
    return TrimRight(TrimLeft(text));
}

std::string TrimLeft(std::string_view text) {
    auto first = std::find_if_not(text.begin(), text.end(), IsBlank);
    return std::string(first, text.end());
}

std::string TrimRight(std::string_view text) {
    auto last = std::find_if_not(text.rbegin(), text.rend(), IsBlank);
    // base() points just past the last non-blank byte; an all-blank text gives an empty string.
    return std::string(text.begin(), last.base());
}

// A separator is put in front so that field 0 falls to the same loop. Each pass drops everything
// up to and including the next separator. For "a|b|c" at index 1, "|a|b|c" becomes "a|b|c", then
// "b|c", giving "b". A missing field and an empty one both give "".
std::string GetField(std::string_view text, int index, char separator) {
    if (index < 0) {
        return {};
    }
    std::string rest = separator + std::string(text);
    std::string_view view = rest;
    for (int dropped = 0; dropped <= index; ++dropped) {
        auto at = view.find(separator);
        if (at == std::string_view::npos) {
            return {};
        }
        view.remove_prefix(at + 1);
    }
    return std::string(view.substr(0, view.find(separator)));
}

int IndexOfField(const StringList& list, int index, char separator, std::string_view value) {
    const std::string wanted = Trim(value);
    for (size_t i = 0; i < list.size(); ++i) {
        if (Trim(GetField(list[i], index, separator)) == wanted) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void SortByField(StringList& list, int index, char separator, char order) {
    if (list.empty()) {
        return;
    }
    std::vector<long double> numbers;
    std::vector<std::string> texts;
    bool numeric = true;
    for (const auto& line : list) {
        std::string field = GetField(line, index, separator);
        // After the first field that is not a number, no more numbers are collected; texts are
        // always kept, so the byte-wise sort has a key for every line.
        if (numeric) {
            if (auto number = ParseDecimal(StripCommas(field))) {
                numbers.push_back(*number);
            } else {
                numeric = false;
            }
        }
        texts.push_back(std::move(field));
    }
    // Never negative: an empty list returned above, and QuickSort needs at least one element.
    const int high = static_cast<int>(list.size()) - 1;
    if (numeric) {
        QuickSort(numbers, list, 0, high);
    } else {
        QuickSort(texts, list, 0, high);
    }
    // Descending is the ascending result reversed; any other order value sorts ascending.
    if (order == '1') {
        std::reverse(list.begin(), list.end());
    }
}

// "a|b|c" gives {"a","b"}, and "a||" gives {"a",""}; a text without '|' leaves the list empty.
void SplitPipeItems(std::string_view text, StringList& list) {
    list.clear();
    for (auto at = text.find('|'); at != std::string_view::npos; at = text.find('|')) {
        list.emplace_back(text.substr(0, at));
        text.remove_prefix(at + 1);
    }
}

std::string ReplaceAll(std::string_view source, std::string_view find,
                       std::string_view replacement) {
    // Without this, find would match the empty text at the same place forever.
    if (find.empty()) {
        return std::string(source);
    }
    std::string result;
    for (auto at = source.find(find); at != std::string_view::npos; at = source.find(find)) {
        result.append(source.substr(0, at)).append(replacement);
        // The search resumes after the match, so "aaa" with find "aa" is replaced once and the
        // replacement is never rescanned.
        source.remove_prefix(at + find.size());
    }
    return result.append(source);
}

std::string StripCommas(std::string_view text) {
    return ReplaceAll(text, ",", "");
}

std::string PadLeft(std::string_view text, std::string_view pad, int width) {
    const std::string_view filler = pad.empty() ? std::string_view(" ") : pad;
    // A negative width counts as 0, so the text is cut to nothing.
    const auto limit = static_cast<size_t>(std::max(width, 0));
    std::string result(text.substr(0, std::min(text.size(), limit)));
    // With pad "ab" and width 4, "7" becomes "ab7" and then "abab7".
    while (result.size() < limit) {
        result.insert(0, filler);
    }
    return result;
}

std::string RightAlign(std::string_view text, std::string_view pad, int width) {
    // The count comes from the trimmed length, but the text is appended as given; a count of zero
    // or less adds nothing. RightAlign("12", "0", 5) gives "00012".
    return RepeatText(pad, width - static_cast<int>(Trim(text).size())) + std::string(text);
}

std::string RepeatText(std::string_view text, int count) {
    std::string result;
    for (int i = 0; i < count; ++i) {
        result.append(text);
    }
    return result;
}

std::string TextBeforeChar(std::string_view text, char c) {
    auto at = text.find(c);
    return at == std::string_view::npos ? std::string() : std::string(text.substr(0, at));
}

std::string TextAfterChar(std::string_view text, char c) {
    auto at = text.find(c);
    // When `c` is the last byte, substr at the size yields "" rather than throwing.
    return at == std::string_view::npos ? std::string() : std::string(text.substr(at + 1, 255));
}

std::string MbTextBeforeChar(std::string_view text, char c) {
    auto at = MbFind(text, c);
    return at == std::string_view::npos ? std::string() : std::string(text.substr(0, at));
}

std::string MbTextAfterChar(std::string_view text, char c) {
    auto at = MbFind(text, c);
    return at == std::string_view::npos ? std::string() : std::string(text.substr(at + 1));
}

// The separator appended at the end lets the last field end like the others. For "a,b" with n 2,
// "a,b," becomes "b," and the result is "b"; n beyond the fields gives "".
std::string NthField(std::string_view text, char separator, int n) {
    if (n < 1) {
        return {};
    }
    std::string rest = std::string(text) + separator;
    for (int i = 1; i < n; ++i) {
        rest = MbTextAfterChar(rest, separator);
    }
    return MbTextBeforeChar(rest, separator);
}

std::string QuotedSql(std::string_view text) {
    // Appended piece by piece: GCC 12's -Wrestrict misfires on a chain of operator+ here at -O3.
    std::string quoted;
    quoted.reserve(text.size() + 2);
    quoted.push_back('\'');
    for (const char c : text) {
        quoted.push_back(c);
        if (c == '\'') {
            quoted.push_back('\'');
        }
    }
    quoted.push_back('\'');
    return quoted;
}

unsigned char FirstCharCode(std::string_view text) {
    return text.empty() ? 0 : static_cast<unsigned char>(text.front());
}

std::string ShortestDecimal(double value) {
    char buffer[64];
    // Without a format argument, to_chars writes the shortest text that reads back exactly; "0" is
    // used only if the buffer is refused.
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return ec == std::errc() ? std::string(buffer, end) : std::string("0");
}

long double FloatOrDefault(std::string_view text, long double fallback) {
    // ParseDecimal trims, so a text of blanks alone also yields the fallback.
    if (text.empty()) {
        return fallback;
    }
    return ParseDecimal(text).value_or(fallback);
}

int TodayAsInt() {
    return CurrentClock().Today();
}

int NowAsTimeInt() {
    return CurrentClock().TimeOfDay();
}

std::string DateIntToStr(int date) {
    return FormatPadded(date, 8, "-", 5, 8);
}

std::string TimeIntToStr(int time) {
    return FormatPadded(time, 6, ":", 3, 6);
}

int TimeStrToInt(std::string_view text) {
    // A valid time is H, H:M or H:M:S, each part one or two digits within the 24-hour clock;
    // anything else (signs, other separators, empty parts) is no time and gives 0.
    const std::string trimmed = Trim(text);
    const int limits[] = {23, 59, 59};
    int result = 0;
    std::size_t parts = 0;
    std::size_t begin = 0;
    // "09:05:30" accumulates 9, then 905, then 90530: each part shifts the result left by as many
    // digits as it is written with.
    while (true) {
        const std::size_t colon = trimmed.find(':', begin);
        const std::string_view part = std::string_view(trimmed).substr(
            begin, colon == std::string::npos ? std::string::npos : colon - begin);
        // parts == 3 means a fourth part, as in "1:2:3:4". An empty part covers "", "9:" and "::".
        if (parts == 3 || part.empty() || part.size() > 2) {
            return 0;
        }
        int value = 0;
        for (const char c : part) {
            if (c < '0' || c > '9') {
                return 0;
            }
            value = value * 10 + (c - '0');
        }
        // parts is below 3 here, so the index stays inside `limits`.
        if (value > limits[parts]) {
            return 0;
        }
        // The digits as written, colons removed: "9:30" is 930, "09:05" is 905.
        for (std::size_t i = 0; i < part.size(); ++i) {
            result *= 10;
        }
        result += value;
        ++parts;
        if (colon == std::string::npos) {
            return result;
        }
        begin = colon + 1;
    }
}

bool IsValidDate(int year, int month, int day) {
    using namespace std::chrono;
    // The year range keeps the value within what std::chrono::year holds, and ok() checks the
    // month and the day within it, leap years included: 20240229 passes, 20230229 does not.
    if (year < 1 || year > 9999) {
        return false;
    }
    return year_month_day{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                          std::chrono::day{static_cast<unsigned>(day)}}
               .ok() &&
           month >= 1 && day >= 1;
}

namespace {

// Calls `visit(at)` for every byte of `text` that begins a character, that is for every byte
// but the trail bytes of GBK double-byte characters.
template <typename Visit>
void ForEachCharacterStart(std::string_view text, Visit visit) {
    // A lead byte that is the last byte is still visited, alone.
    for (std::size_t at = 0; at < text.size(); ++at) {
        visit(at);
        if (IsGbkLeadByte(static_cast<unsigned char>(text[at])) && at + 1 < text.size()) {
            ++at;
        }
    }
}

// ReplaceAll for a mask token: a GBK trail byte that happens to be the token's letter (the
// 0x4D "M" of 滿, the 0x57 "W" of 學) is part of its character and stays.
std::string ReplaceToken(std::string_view text, std::string_view token,
                         std::string_view replacement) {
    std::string result;
    std::size_t copied = 0;
    std::size_t skipTo = 0;
    ForEachCharacterStart(text, [&](std::size_t at) {
        // skipTo keeps matches from overlapping. In "MMM" with token "MM", the match at 0 sets
        // skipTo to 2, position 1 is ignored, and the lone "M" at 2 stays.
        if (at >= skipTo && text.substr(at, token.size()) == token) {
            result.append(text.substr(copied, at - copied)).append(replacement);
            copied = skipTo = at + token.size();
        }
    });
    return result.append(text.substr(copied));
}

// Where the first character "M" stands; npos when none does.
std::size_t FirstMonthLetter(std::string_view text) {
    std::size_t first = std::string_view::npos;
    ForEachCharacterStart(text, [&](std::size_t at) {
        if (first == std::string_view::npos && text[at] == 'M') {
            first = at;
        }
    });
    return first;
}

}  // namespace

std::string ExpandDateMask(std::string_view mask, int date) {
    // 20240105 gives year 2024 and day 5; month is 202401 - 202400 = 1.
    const int year = date / 10000;
    const int day = date % 100;
    const int month = date / 100 - year * 100;
    if (!IsValidDate(year, month, day)) {
        throw Error("无效的日期："_gbk + std::to_string(date));
    }
    using namespace std::chrono;
    // c_encoding counts Sunday as 0, so W runs from 1 (Sunday) to 7 (Saturday).
    const weekday weekDay{sys_days{std::chrono::year{year} / month / day}};
    const std::string fourDigitYear = PadLeft(std::to_string(year), "0", 4);
    // Month is 1..12 after the check above, so the index stays inside the table; 10 becomes 'A'.
    const char monthCode = "0123456789ABC"[month];

    // The order matters: YYYY before YY, and MM before M, so a longer token is not eaten as
    // shorter ones. Every replacement is digits or a month code, which the later tokens do not
    // match, except that a code letter never contains M, W, Y or D.
    std::string text = ReplaceToken(mask, "YYYY", fourDigitYear);
    text = ReplaceToken(text, "YY", fourDigitYear.substr(2));
    text = ReplaceToken(text, "MM", TwoDigits(month));
    text = ReplaceToken(text, "DD", TwoDigits(day));
    text = ReplaceToken(text, "W", std::to_string(weekDay.c_encoding() + 1));
    // "MENT" is a word in interface file names, not a month code: leave it alone when it holds
    // the first "M" of the text.
    const auto firstM = FirstMonthLetter(text);
    // Only the first M decides. When it begins "MENT", no M in the text is replaced; otherwise
    // every character M is.
    if (firstM == std::string::npos || text.substr(firstM, 4) != "MENT") {
        text = ReplaceToken(text, "M", std::string(1, monthCode));
    }
    return text;
}

}  // namespace vesk
