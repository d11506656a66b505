/*
 * Turns one packet value into the text an N field holds. Integers and floats are written out as
 * decimal text, a char becomes one character and a string is taken as it is. The text is trimmed
 * of blanks and parsed as a plain signed decimal with no exponent. It is rounded half away from
 * zero to the field's decimals, and the result's full length, sign and point included, is compared
 * with the field length. A blank value yields empty text and counts as fitting.
 */
#include "export/nc_numbers.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <string_view>

#include "middleware/float_text.h"

namespace vesk {
namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsBlank(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}

// A plain decimal number as written: an optional sign, digits, an optional point and digits.
struct Decimal {
    bool negative = false;
    std::string_view integer;
    std::string_view fraction;
};

// Example: "-12.5" gives negative, integer "12" and fraction "5". "5." and ".5" are accepted,
// while ".", "+" and "1e5" are rejected.
bool ParseDecimal(std::string_view text, Decimal& number) {
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        number.negative = text.front() == '-';
        text.remove_prefix(1);
    }
    const std::size_t point = text.find('.');
    number.integer = text.substr(0, point);
    number.fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    const auto digits = [](std::string_view part) {
        return std::all_of(part.begin(), part.end(), IsDigit);
    };
    return !(number.integer.empty() && number.fraction.empty()) && digits(number.integer) &&
           digits(number.fraction);
}

// The decimal digits of `number` to `decimals` places, rounded half away from zero: the
// magnitude is rounded, and the sign is put back in front. Written in place, as this runs for
// every number of a file: room for a sign and a carry, the integer digits, the point and the
// decimals.
void Round(const Decimal& number, int decimals, std::string& text) {
    const auto places = static_cast<std::size_t>(decimals);
    std::string_view integer = number.integer;
    // Leading zeros are dropped so they don't count against the width. Example: "007.1" becomes
    // "7.1" and "000" becomes "0".
    while (!integer.empty() && integer.front() == '0') {
        integer.remove_prefix(1);
    }
    if (integer.empty()) {
        integer = "0";
    }
    const std::size_t taken = std::min(places, number.fraction.size());
    // The layout is out[0] for a sign, out[1] for a carry digit, then the integer digits, the
    // point and exactly `places` decimals.
    text.resize(2 + integer.size() + 1 + places);
    char* const out = text.data();
    out[1] = '0';
    char* const point = std::copy(integer.begin(), integer.end(), out + 2);
    *point = '.';
    char* const decimalsEnd = std::copy_n(number.fraction.begin(), taken, point + 1);
    char* const end = std::fill_n(decimalsEnd, places - taken, '0');
    // Only the first dropped digit decides, and it acts on the magnitude, which gives half away
    // from zero. Example: "-9.995" with 2 decimals becomes "9.99", the carry makes it "10.00", and
    // the sign then gives "-10.00". The carry stops at out[1] at the latest, because that slot
    // holds '0' and not '9'.
    if (number.fraction.size() > places && number.fraction[places] >= '5') {
        char* digit = end;
        do {
            --digit;
            if (*digit == '.') {
                continue;
            }
            if (*digit != '9') {
                ++*digit;
                break;
            }
            *digit = '0';
        } while (true);
    }
    char* start = out[1] == '0' ? out + 2 : out + 1;
    // This check keeps a value that rounds to zero from getting a sign. Example: "-0.001" with 2
    // decimals gives "0.00" and not "-0.00".
    const bool zero = std::all_of(start, end, [](char c) { return c == '0' || c == '.'; });
    if (number.negative && !zero) {
        *--start = '-';
    }
    // With 0 places the point is dropped. Example: "3.7" becomes "4".
    char* const last = places > 0 ? end : point;
    // memmove is needed because the source and destination overlap within the same buffer.
    std::memmove(out, start, static_cast<std::size_t>(last - start));
    text.resize(static_cast<std::size_t>(last - start));
}

}  // namespace

NumberFit NcNumberField(const PacketValue& value, int length, int decimals, std::string& text) {
    std::array<char, kMaxPacketFloatChars> buffer;
    std::string_view written;
    if (const auto* integer = std::get_if<std::int32_t>(&value)) {
        written = {
            buffer.data(),
            static_cast<std::size_t>(
                std::to_chars(buffer.data(), buffer.data() + 16, *integer).ptr - buffer.data())};
    } else if (const auto* number = std::get_if<PacketFloat>(&value)) {
        written = {
            buffer.data(),
            static_cast<std::size_t>(
                WritePacketFloat(buffer.data(), number->value, number->precision) - buffer.data())};
    } else if (const auto* c = std::get_if<char>(&value)) {
        written = {c, 1};
    } else {
        written = *std::get_if<std::string>(&value);
    }
    while (!written.empty() && IsBlank(written.front())) {
        written.remove_prefix(1);
    }
    while (!written.empty() && IsBlank(written.back())) {
        written.remove_suffix(1);
    }
    if (written.empty()) {
        text.clear();
        return NumberFit::Fits;
    }
    Decimal number;
    if (!ParseDecimal(written, number)) {
        return NumberFit::NotANumber;
    }
    Round(number, decimals, text);
    // The length counts every character. Example: for N(8,3), "-123.456" fits, while "12345.6"
    // becomes "12345.600", which is 9 characters and too wide.
    return text.size() <= static_cast<std::size_t>(length) ? NumberFit::Fits : NumberFit::TooWide;
}

}  // namespace vesk
