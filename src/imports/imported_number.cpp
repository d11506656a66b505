/*
 * Turns imported text into numbers by one rule. ImportedNumber accepts text that FloatOrDefault
 * reads as a finite double, and ImportedInteger also requires a whole value within the 32-bit
 * range. NumberOf and IntegerOf trim the text and return the caller's default for blank text when
 * one is given. Otherwise they raise TRowError naming the caption and the trimmed text.
 */
#include "imports/imported_number.h"

#include <cmath>
#include <limits>

#include "common/strutils.h"
#include "common/text.h"

namespace vesk {

std::optional<double> ImportedNumber(std::string_view text) {
    // Parsed wide, then judged as the double that travels on: "1e400" is finite as a long
    // double, yet would be sent as infinity.
    const auto value =
        static_cast<double>(FloatOrDefault(text, std::numeric_limits<long double>::quiet_NaN()));
    if (!std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::int32_t> ImportedInteger(std::string_view text) {
    const auto value = ImportedNumber(text);
    // "7.0" gives 7, while "7.5" and "2147483648" give none.
    if (!value || std::trunc(*value) != *value ||
        *value < std::numeric_limits<std::int32_t>::min() ||
        *value > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(*value);
}

namespace {

template <typename Value, typename Parse>
Value ValueOf(const std::string& caption, std::string_view text, std::optional<Value> whenEmpty,
              Parse parse, const char* refusal) {
    const std::string trimmed = Trim(text);
    // Blank text with no default goes on to parse like any other text.
    if (trimmed.empty() && whenEmpty) {
        return *whenEmpty;
    }
    if (const auto value = parse(trimmed)) {
        return *value;
    }
    throw TRowError(caption + "[" + trimmed + Gbk(refusal));
}

}  // namespace

double NumberOf(const std::string& caption, std::string_view text,
                std::optional<double> whenEmpty) {
    return ValueOf(caption, text, whenEmpty, ImportedNumber, "]不是有效的数字");
}

std::int32_t IntegerOf(const std::string& caption, std::string_view text,
                       std::optional<std::int32_t> whenEmpty) {
    return ValueOf(caption, text, whenEmpty, ImportedInteger, "]不是有效的整数");
}

}  // namespace vesk
