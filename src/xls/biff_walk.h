#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "xls/ole_files.h"

// Our own walk over the BIFF records of a workbook stream. FreeXL reads a damaged workbook out of
// bounds, sizes its cell table by what the sheet declares rather than by its data, reads error
// and boolean constants as 1 and 0, formula cells as empty, and guesses dates from the letters of
// a number format. So the walk checks every record FreeXL is to read, answers the cells FreeXL
// reads wrong itself, and writes the copy FreeXL reads: the same records, with those FreeXL has
// no use for hidden under a record type it skips, and a DIMENSION that holds just the cells it
// stores.
namespace vesk::xls {

// Cell key: 0-based row in the high half, 0-based column in the low half.
constexpr std::uint64_t CellKey(std::uint32_t row, std::uint32_t column) {
    return (static_cast<std::uint64_t>(row) << 32) | column;
}

// A cell the walk read itself: a formula cell (its saved result), an error or boolean constant,
// a date-formatted number.
struct OwnCell {
    std::string text;  // GBK, as the user saw it
    bool outsideGbk = false;
    bool noSavedResult = false;  // a formula whose workbook saved no result
};

using OwnCells = std::unordered_map<std::uint64_t, OwnCell>;

// Walks the workbook globals and the first worksheet of `stream` (the first sheet of the sheet
// directory, which is FreeXL's sheet 0), writing the copy for FreeXL to `copy` (not finished).
// Throws Error naming the first fault: a record whose length does not fit its kind, a string
// longer than its record, a cell outside the sheet's DIMENSION or beyond column IV, a shared
// string index beyond the table, an encrypted workbook, a stream that ends inside a record or a
// sheet, or a sheet whose cells, laid out as FreeXL lays them out, would take far more memory
// than its data.
OwnCells WalkWorkbook(WorkbookStream& stream, FreeXlCopy& copy);

}  // namespace vesk::xls
