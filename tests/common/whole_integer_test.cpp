/*
 * Checks that WholeInteger accepts only an optional minus followed by digits within 32-bit int
 * range; spaces, plus signs, decimals, letters and 2147483648 all give nullopt.
 */
#include "common/whole_integer.h"

#include <gtest/gtest.h>

namespace vesk {
namespace {

TEST(WholeInteger, ReadsOnlyATextThatIsAnIntegerThroughout) {
    EXPECT_EQ(WholeInteger("20261101"), 20261101);
    EXPECT_EQ(WholeInteger("-7"), -7);
    EXPECT_EQ(WholeInteger("2147483647"), 2147483647);
    for (const char* text : {"", " 1", "1 ", "+1", "1.5", "12a", "abc", "-", "2147483648"}) {
        EXPECT_EQ(WholeInteger(text), std::nullopt) << "[" << text << "]";
    }
}

}  // namespace
}  // namespace vesk
