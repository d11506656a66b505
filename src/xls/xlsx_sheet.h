#pragma once

#include <memory>
#include <string>

#include "xls/sheet_source.h"

namespace vesk::xls {

// An entry of the zip container that inflates beyond this is refused as a zip bomb: a sheet of
// a million rows of a dozen columns stays well below it.
constexpr long long kXlsxPartLimit = 1LL << 30;

// Opens the first worksheet (in workbook order) of the Office Open XML workbook at `path`
// (.xlsx, .xlsm). Throws Error when the file is no such workbook or is damaged: a zip that is
// cut short, a part that is missing, XML that is not well formed, a part inflating beyond
// kXlsxPartLimit. What is wrong in a well-formed sheet (rows out of order, a cell beyond the
// last column, a shared string index beyond the table, a number that is none) is an Error of
// the read that meets it, as any error of a row.
std::unique_ptr<SheetSource> OpenXlsxSheet(const std::string& path);

}  // namespace vesk::xls
