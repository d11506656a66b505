#pragma once

#include <memory>
#include <string>

#include "xls/sheet_source.h"

namespace vesk::xls {

// Opens the comma-separated file at `path` as a sheet: line n is row n, field m column m
// (RFC 4180 quoting; a line break inside quotes stays in the field). The text is UTF-8 when the
// file starts with a byte-order mark, or is valid UTF-8 throughout and no valid GBK; GBK
// otherwise. A field that is a plain decimal number reads as a workbook shows that number
// ("1.050" is "1.05", "20261211" stays); one with a leading zero ("000001") stays as written.
// A field written as a calendar date "YYYY-MM-DD" keeps its text and has its date in csvDate.
// Throws Error when the file cannot be read or a quote is left open or stray.
std::unique_ptr<SheetSource> OpenCsvSheet(const std::string& path);

// The text a field holding `text` reads as.
std::string CsvFieldText(const std::string& text);

}  // namespace vesk::xls
