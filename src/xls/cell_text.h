#pragma once

#include <string>
#include <string_view>

// How cell values become the text the imports read, shared by the cells FreeXL gives and the
// formula results read from the workbook stream, so that a value reads the same either way.
namespace vesk::xls {

enum class DateKind { None, Date, DateTime, Time };

// Text in GBK, and whether characters that GBK does not have (𠀀, emoji) had to become "?", one
// for each such character.
struct GbkText {
    std::string text;
    bool outsideGbk = false;
};

// UTF-8 (FreeXL's text, the workbook's UTF-16 once decoded) to GBK. A byte sequence that is no
// UTF-8 counts as one character outside GBK per byte.
GbkText GbkOfUtf8(std::string_view utf8);

// A whole number as its digits (no decimal part, no exponent, also when it was stored as an
// 8-byte floating value); any other number as the shortest text that reads back exactly.
std::string NumberText(double value);

// An Excel serial day number as FreeXL writes date cells: "YYYY-MM-DD", "YYYY-MM-DD HH:MM:SS" or
// "HH:MM:SS". `date1904` chooses the workbook's date system.
std::string SerialDateText(double serial, bool date1904, DateKind kind);

// The kind of date a number format shows: built-in format numbers and format codes.
DateKind DateKindOfBuiltinFormat(int formatIndex);
DateKind DateKindOfFormatCode(const std::string& code);

}  // namespace vesk::xls
