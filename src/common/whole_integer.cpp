/*
 * Parses a text as a decimal integer that must fill it entirely, through std::from_chars, with one
 * template serving both the 32- and 64-bit results.
 */
#include "common/whole_integer.h"

#include <charconv>

namespace vesk {

namespace {

template <typename Integer>
std::optional<Integer> Whole(std::string_view text) {
    Integer value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // " 7" and "7kg" fail because parsing stops short of the end; "99999999999" fails the 32-bit
    // form as out of range.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::optional<std::int32_t> WholeInteger(std::string_view text) {
    return Whole<std::int32_t>(text);
}

std::optional<std::int64_t> WholeInteger64(std::string_view text) {
    return Whole<std::int64_t>(text);
}

}  // namespace vesk
