/*
 * Tests FormatPacketFloat and WritePacketFloat, which write a double in fixed notation with a
 * given number of decimals, or as short as it reads back when given kShortestPrecision.
 * ReferenceFloatText builds the expected text with std::to_chars, dropping the sign of a text that
 * is all zeros. The random test compares the shortest mode with it over a large mix of values.
 */
#include "middleware/float_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <random>
#include <vector>

namespace vesk {
namespace {

TEST(FloatTextTest, ShowsItsPrecision) {
    struct Case {
        double value;
        std::uint8_t precision;
        const char* text;
    };
    // 1.7 at precision 0 rounds to "2", and -0.001 at precision 2 gives "0.00", not "-0.00".
    const Case cases[] = {
        {3.14159, 2, "3.14"},
        {3.14159, 4, "3.1416"},
        {2.0, 2, "2.00"},
        {1.7, 0, "2"},
        {-0.001, 2, "0.00"},
        {-1.25, 4, "-1.2500"},
        {100.58, kShortestPrecision, "100.58"},
        {5.0, kShortestPrecision, "5"},
        {0.0443, kShortestPrecision, "0.0443"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatPacketFloat(c.value, c.precision), c.text)
            << c.value << " with precision " << int(c.precision);
    }
}

// The text the general conversion gives, with the one rule of its own: no "-0.00".
std::string ReferenceFloatText(double value, std::uint8_t precision) {
    // The buffer must hold the longest text any tested value and precision give, including the
    // largest finite double at fixed precision.
    char buffer[kMaxPacketFloatChars];
    const auto result =
        precision == kShortestPrecision
            ? std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed)
            : std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed,
                            precision);
    std::string text(buffer, result.ptr);
    // Example: "-0.00" has only zeros and a point after its sign, so it becomes "0.00"; "-0.01"
    // keeps its sign.
    if (text.starts_with("-") && text.find_first_not_of("0.", 1) == std::string::npos) {
        text.erase(0, 1);
    }
    return text;
}

// Shortest texts are mostly found without the general conversion; they must never differ from
// it. The values: money and prices (whole numbers of cents and ticks, divided and multiplied),
// sums that pick up binary noise, their neighbouring doubles, and random bit patterns.
TEST(FloatTextTest, ShortestIsTheGeneralConversionsForEveryKindOfValue) {
    // A fixed seed makes every run test the same values.
    std::mt19937_64 random(20261211);
    std::vector<double> values = {0.0,  -0.0, 0x1p50, -0x1p50, 0x1p50 - 0.25, 0x1p49 + 0.5, 1e15,
                                  1e16, 0.5,  2.5,    1e-15,   5e-324,        0.1 + 0.2,    1e21};
    for (int i = 0; i < 200000; ++i) {
        // The scale is 10 to a power from 0 to 8. With a whole number below 1e14, 12345 / 100
        // gives 123.45, a typical amount.
        const double scale = std::pow(10.0, static_cast<int>(random() % 9));
        const auto whole = static_cast<std::int64_t>(random() % 100000000000000);
        const double money = static_cast<double>(whole) / scale;
        // Adding multiples of 0.37 leaves values whose binary form is just off a short decimal.
        const double noisy = 1000.0 + i * 0.37;
        const double product = static_cast<double>(whole % 1000000) * (1.0 / scale);
        for (const double value : {money, noisy, product, std::bit_cast<double>(random())}) {
            values.push_back(value);
            // Each value also adds its neighbour toward zero and its negated neighbour away from
            // zero, covering doubles one step from a round decimal and negative numbers.
            values.push_back(std::nextafter(value, 0.0));
            values.push_back(-std::nextafter(value, 1e300));
        }
    }
    int differences = 0;
    for (const double value : values) {
        // Random bit patterns can be infinite or NaN, so those are skipped. Checking stops after
        // ten differences to keep the report short.
        if (std::isfinite(value) && differences < 10) {
            const std::string text = FormatPacketFloat(value, kShortestPrecision);
            if (text != ReferenceFloatText(value, kShortestPrecision)) {
                ++differences;
                ADD_FAILURE() << std::hexfloat << value << ": " << text << " instead of "
                              << ReferenceFloatText(value, kShortestPrecision);
            }
        }
    }
    char buffer[kMaxPacketFloatChars];
    // The extremes: the most negative finite double, the smallest subnormal, a value that rounds
    // to zero at precision 2, and a tiny normal value. Each is checked at every precision kind
    // through WritePacketFloat's returned end pointer.
    for (const double value : {-0x1.fffffffffffffp1023, 5e-324, -0.0049, 1e-300}) {
        for (const std::uint8_t precision :
             {std::uint8_t{0}, std::uint8_t{2}, kMaxFixedPrecision, kShortestPrecision}) {
            EXPECT_EQ(std::string(buffer, WritePacketFloat(buffer, value, precision)),
                      ReferenceFloatText(value, precision))
                << value << " with precision " << int(precision);
        }
    }
}

}  // namespace
}  // namespace vesk
