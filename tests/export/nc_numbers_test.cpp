/*
 * Checks NcNumberField, which turns a packet value into the text of a number field of a given
 * width and number of decimals and reports whether it fits, is too wide or is not a number. Each
 * case gives the value, width, decimals, expected verdict and, for a fit, the exact text. Rounding
 * is half away from zero on the decimal form, so the double 2.675 gives 2.68 and -2.0005 gives
 * -2.001.
 */
#include "export/nc_numbers.h"

#include <gtest/gtest.h>

#include <limits>

#include "middleware/float_text.h"

namespace vesk {
namespace {

struct NumberCase {
    PacketValue value;
    int length;
    int decimals;
    NumberFit fit;
    std::string text;  // when it fits
};

PacketValue Text(const char* text) {
    return std::string(text);
}

TEST(NcNumberFieldTest, RoundsHalfAwayFromZeroOnTheDecimalFormAndRefusesWhatDoesNotFit) {
    // The width counts the sign and the point: -123.000 is 8 characters and fits a width of 8,
    // while -1234.000 is 9 and does not, and 9999.9995 rounds up to 10000.000 and so is too wide.
    const NumberCase cases[] = {
        {PacketFloat{1234.5678, kShortestPrecision}, 8, 3, NumberFit::Fits, "1234.568"},
        {Text("2.0005"), 8, 3, NumberFit::Fits, "2.001"},
        {Text("-2.0005"), 8, 3, NumberFit::Fits, "-2.001"},
        {Text("0.9995"), 8, 3, NumberFit::Fits, "1.000"},
        {Text("-0.0004"), 8, 3, NumberFit::Fits, "0.000"},
        {PacketFloat{2.675, kShortestPrecision}, 8, 2, NumberFit::Fits, "2.68"},
        {std::int32_t{12}, 8, 3, NumberFit::Fits, "12.000"},
        {std::int32_t{-123}, 8, 3, NumberFit::Fits, "-123.000"},
        {std::int32_t{-1234}, 8, 3, NumberFit::TooWide, ""},
        {Text(" 7 "), 8, 3, NumberFit::Fits, "7.000"},
        {Text("1."), 8, 3, NumberFit::Fits, "1.000"},
        {Text(".5"), 8, 3, NumberFit::Fits, "0.500"},
        {Text("+0012.5"), 4, 0, NumberFit::Fits, "13"},
        {Text("-12.5"), 4, 0, NumberFit::Fits, "-13"},
        {Text(""), 8, 3, NumberFit::Fits, ""},
        {Text("9999.9995"), 8, 3, NumberFit::TooWide, ""},
        {PacketFloat{123456789.0, kShortestPrecision}, 8, 3, NumberFit::TooWide, ""},
        {Text("1,234.5"), 8, 3, NumberFit::NotANumber, ""},
        {Text("1e3"), 8, 3, NumberFit::NotANumber, ""},
        {Text("-"), 8, 3, NumberFit::NotANumber, ""},
        {Text("."), 8, 3, NumberFit::NotANumber, ""},
        {Text("12a"), 8, 3, NumberFit::NotANumber, ""},
        {PacketFloat{std::numeric_limits<double>::infinity(), kShortestPrecision}, 8, 3,
         NumberFit::NotANumber, ""},
    };
    for (const auto& c : cases) {
        // Starts non-empty so that the case of empty text proves the result is overwritten with an
        // empty string rather than left as it was.
        std::string text = "left over";
        const NumberFit fit = NcNumberField(c.value, c.length, c.decimals, text);
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases) << ": " << text);
        EXPECT_EQ(fit, c.fit);
        if (c.fit == NumberFit::Fits) {
            EXPECT_EQ(text, c.text);
        }
    }
}

}  // namespace
}  // namespace vesk
