#include "middleware/float_text.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <iterator>
#include <string_view>

// Money and prices are written many times per row by the NC text writer and by every packet
// that shows a floating value, so the common short forms take a path without the general
// conversion; std::to_chars remains the reference for every other value.
namespace vesk {
namespace {

// 10^0 ... 10^16: whole numbers below kFastLimit have at most 16 digits.
constexpr auto kWholePowersOfTen = [] {
    std::array<std::uint64_t, 17> powers{};
    std::uint64_t power = 1;
    for (std::uint64_t& entry : powers) {
        entry = power;
        power *= 10;
    }
    return powers;
}();
constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
// Below this every double is at most 2^-3 away from the product that scaled it, and whole
// numbers are exact and round by adding and taking away kRoundingBias.
constexpr double kFastLimit = 0x1p50;
constexpr double kRoundingBias = 0x1p52;

// "00", "01", ... "99": two digits per step when writing numbers.
constexpr auto kDigitPairs = [] {
    std::array<char, 200> pairs{};
    for (std::size_t i = 0; i < 100; ++i) {
        pairs[2 * i] = static_cast<char>('0' + i / 10);
        pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}();

// The last `count` decimal digits of `value`, zeros in front as needed, written to end at `end`.
void WriteDigitsBefore(char* end, std::uint64_t value, int count) {
    for (; count >= 2; count -= 2) {
        const std::size_t pair = static_cast<std::size_t>(value % 100) * 2;
        value /= 100;
        end -= 2;
        end[0] = kDigitPairs[pair];
        end[1] = kDigitPairs[pair + 1];
    }
    if (count == 1) {
        end[-1] = static_cast<char>('0' + value % 10);
    }
}

int DigitCount(std::uint64_t value) {
    int digits = 1;
    while (digits < static_cast<int>(kWholePowersOfTen.size()) &&
           value >= kWholePowersOfTen[static_cast<std::size_t>(digits)]) {
        ++digits;
    }
    return digits;
}

// For a value of binary exponent e (below 2^(e+1)), the most decimals k <= 15 for which
// value * 10^k surely stays below kFastLimit: 2^(e+1) * 10^k <= kFastLimit. Values below 2^-4
// all take 15; kFastLimit is 2^50, so no value reaching it gets here.
constexpr int kExponentBias = 1023;
constexpr int kLowestExponent = -4;
constexpr int kHighestExponent = 49;
constexpr auto kDecimalsBelowFastLimit = [] {
    std::array<int, kHighestExponent - kLowestExponent + 1> decimals{};
    for (int exponent = kLowestExponent; exponent <= kHighestExponent; ++exponent) {
        double top = 1;  // 2^(exponent + 1)
        for (int i = 0; i < exponent + 1; ++i) {
            top *= 2;
        }
        for (int i = 0; i > exponent + 1; --i) {
            top /= 2;
        }
        int k = static_cast<int>(std::size(kPowersOfTen)) - 1;
        while (k > 0 && top * kPowersOfTen[k] > kFastLimit) {
            --k;
        }
        decimals[static_cast<std::size_t>(exponent - kLowestExponent)] = k;
    }
    return decimals;
}();

// `whole` / 10^decimals in fixed notation, at least one digit before the point, where that
// decimal reads back as `magnitude` and has no trailing zeros. Its length is known before a digit
// is written, so the digits go straight to their places. With decimals the decimal is not whole,
// so no whole number lies between it and `magnitude` (it would be a double nearer to the decimal),
// and the whole part is that of `magnitude`: no division needed.
char* WriteScaled(char* out, std::uint64_t whole, int decimals, double magnitude) {
    if (decimals == 0) {
        const int digits = DigitCount(whole);
        WriteDigitsBefore(out + digits, whole, digits);
        return out + digits;
    }
    const auto integral = static_cast<std::uint64_t>(magnitude);
    const std::uint64_t fraction =
        whole - integral * kWholePowersOfTen[static_cast<std::size_t>(decimals)];
    const int digits = DigitCount(integral);
    WriteDigitsBefore(out + digits, integral, digits);
    out[digits] = '.';
    char* const end = out + digits + 1 + decimals;
    WriteDigitsBefore(end, fraction, decimals);
    return end;
}

// `whole` with up to `decimals` trailing zeros taken off, in steps of Step zeros (8, 4, 2 and 1
// take off any count up to 15); `decimals` is lowered by as many. The step is a constant so the
// test needs no division instruction.
template <int Step>
void StripTrailingZeros(std::uint64_t& whole, int& decimals) {
    constexpr std::uint64_t kUnit = kWholePowersOfTen[Step];
    if (decimals >= Step && whole % kUnit == 0) {
        whole /= kUnit;
        decimals -= Step;
    }
}

// The shortest fixed form of `value` found without the general conversion, for the values money
// and prices usually are. It scales the value by the largest 10^k (k <= 15) that keeps it below
// kFastLimit, where 10^-k is still more than four times the double's spacing around the value:
// at most one whole number n then has n / 10^k reading back as the value, and if there is one it
// is the nearest to value * 10^k. The division by 10^k rounds exactly as reading the text back
// does, so it tells whether n is that number. The shortest form is then n / 10^k without n's
// trailing zeros: a shorter decimal would be another such n. Returns nullptr when no such n
// exists (the value needs more digits than that, or is too large); the general conversion then
// writes it.
char* WriteShortestFixedFast(char* out, double value) {
    const double magnitude = std::fabs(value);
    if (!(magnitude < kFastLimit)) {
        return nullptr;
    }
    // The binary exponent tells the scale up to one step; one product decides that step.
    const auto exponent = static_cast<int>(std::bit_cast<std::uint64_t>(magnitude) >> 52);
    int decimals = kDecimalsBelowFastLimit[static_cast<std::size_t>(
        std::clamp(exponent - kExponentBias, kLowestExponent, kHighestExponent) - kLowestExponent)];
    if (decimals + 1 < static_cast<int>(std::size(kPowersOfTen)) &&
        magnitude * kPowersOfTen[decimals + 1] < kFastLimit) {
        ++decimals;
    }
    const double scale = kPowersOfTen[decimals];
    const double nearest = (magnitude * scale + kRoundingBias) - kRoundingBias;
    if (nearest / scale != magnitude) {
        return nullptr;
    }
    auto whole = static_cast<std::uint64_t>(nearest);
    if (whole == 0) {  // only 0 reads back as 0; "-0" is written "0"
        *out = '0';
        return out + 1;
    }
    StripTrailingZeros<8>(whole, decimals);
    StripTrailingZeros<4>(whole, decimals);
    StripTrailingZeros<2>(whole, decimals);
    StripTrailingZeros<1>(whole, decimals);
    if (value < 0) {
        *out++ = '-';
    }
    return WriteScaled(out, whole, decimals, magnitude);
}

}  // namespace

char* WritePacketFloat(char* out, double value, std::uint8_t precision) {
    if (!std::isfinite(value)) {
        const std::string_view text = std::isnan(value) ? "nan" : (value < 0 ? "-inf" : "inf");
        return std::copy(text.begin(), text.end(), out);
    }
    char* const start = out;
    if (precision == kShortestPrecision) {
        if (char* end = WriteShortestFixedFast(out, value)) {
            return end;
        }
        out = std::to_chars(out, out + kMaxPacketFloatChars, value, std::chars_format::fixed).ptr;
    } else {
        out = std::to_chars(out, out + kMaxPacketFloatChars, value, std::chars_format::fixed,
                            std::min<int>(precision, kMaxFixedPrecision))
                  .ptr;
    }
    const std::string_view text(start, static_cast<std::size_t>(out - start));
    if (text == "-0" ||
        (text.starts_with("-0.") && text.find_first_not_of('0', 3) == std::string_view::npos)) {
        std::copy(start + 1, out, start);  // no "-0.00" for a value that rounds to zero
        --out;
    }
    return out;
}

std::string FormatPacketFloat(double value, std::uint8_t precision) {
    char buffer[kMaxPacketFloatChars];
    return std::string(buffer, WritePacketFloat(buffer, value, precision));
}

}  // namespace vesk
