#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

// The first worksheet's formula results, read from the workbook stream of the OLE2 container:
// FreeXL reads a formula cell as empty, while the imports need what the workbook saved for it
// (what Excel showed when the file was saved).
namespace vesk::xls {

// Cell key: 0-based row in the high half, 0-based column in the low half.
constexpr std::uint64_t CellKey(std::uint32_t row, std::uint32_t column) {
    return (static_cast<std::uint64_t>(row) << 32) | column;
}

struct FormulaResults {
    // The saved result of every formula cell of the first worksheet, as cell text (GBK).
    std::unordered_map<std::uint64_t, std::string> texts;
};

// Reads the saved results of the first worksheet's formula cells (FORMULA records, and the
// STRING record after a text result), formatted as the cells FreeXL reads: numbers as
// NumberText, date-formatted numbers as date text. Throws Error with a message naming what could
// not be read when the file is no OLE2 container or its workbook stream is damaged.
FormulaResults ReadFormulaResults(const std::string& path);

}  // namespace vesk::xls
