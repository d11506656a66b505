#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/error.h"

// The one rule for a number that an import reads, from a workbook cell or a DBF field alike: a
// decimal number (blanks around it allowed) whose value is finite as a double; an integer is such
// a number that is whole and within 32 bits. Text ("暂停", "3.5%", "1,000", a date text) and a
// value beyond a double ("1e400") are no number. Where the import's rules give an empty value a
// default, only an empty (or blank) value takes it; otherwise it is no number either.
namespace vesk {

// A value of one row or record that the import cannot take. It is that row's error: the import
// logs it with the row's number, counts the row as failed, and goes on with the next row.
class TRowError : public Error {
  public:
    using Error::Error;
};

std::optional<double> ImportedNumber(std::string_view text);
std::optional<std::int32_t> ImportedInteger(std::string_view text);

// The number in `text`; `whenEmpty` for an empty text when given. Anything else throws
// TRowError(caption + "[" + trimmed text + "]不是有效的数字").
double NumberOf(const std::string& caption, std::string_view text,
                std::optional<double> whenEmpty = std::nullopt);
// As NumberOf for an integer; the error ends in "]不是有效的整数".
std::int32_t IntegerOf(const std::string& caption, std::string_view text,
                       std::optional<std::int32_t> whenEmpty = std::nullopt);

}  // namespace vesk
