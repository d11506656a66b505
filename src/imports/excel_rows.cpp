/*
 * Reads the cells of a workbook one row at a time for the imports. Begin fixes the row and clears
 * its notes. Every value read through Text, Trimmed, Number, Integer or Date goes through Cell,
 * which throws on a formula without a saved result and notes each column whose text lost
 * characters GBK lacks. HasKey and KeyedRows read cells directly, so the row loop's key checks
 * neither throw nor leave notes.
 */
#include "imports/excel_rows.h"

#include <algorithm>

#include "common/strutils.h"
#include "common/text.h"
#include "imports/imported_number.h"

namespace vesk {
namespace {

// The column's letters as Excel shows them ("B", "AA").
std::string ColumnLetters(std::int32_t column) {
    std::string address = CellAddress(1, column);
    // Row 1 is used so that exactly one digit follows the letters: column 27 gives "AA1", then
    // "AA".
    address.pop_back();  // the row number "1"
    return address;
}

}  // namespace

void ExcelRowReader::Begin(std::int32_t row) {
    row_ = row;
    outsideGbk_.clear();
}

bool ExcelRowReader::HasKey(std::int32_t row, std::int32_t column) const {
    const TExcelCell cell = ReadCell(excel_, row, column);
    return !cell.noSavedResult && !Trim(cell.text).empty();
}

std::int64_t ExcelRowReader::KeyedRows(std::int32_t first, std::int32_t last,
                                       std::int32_t column) const {
    std::int64_t rows = 0;
    // Stops at the first row without a key: with keys in rows 2, 3 and 5 and first 2, the count is
    // 2.
    for (std::int32_t row = first; row <= last && HasKey(row, column); ++row) {
        ++rows;
    }
    return rows;
}

TExcelCell ExcelRowReader::Cell(std::int32_t column) {
    TExcelCell cell = ReadCell(excel_, row_, column);
    if (cell.noSavedResult) {
        throw TFormulaWithoutResult(row_, column);
    }
    // Each column is noted once per row, in the order it was first read, however often it is read
    // again.
    if (cell.outsideGbk &&
        std::find(outsideGbk_.begin(), outsideGbk_.end(), column) == outsideGbk_.end()) {
        outsideGbk_.push_back(column);
    }
    return cell;
}

std::string ExcelRowReader::Text(std::int32_t column) {
    return Cell(column).text;
}

std::string ExcelRowReader::Trimmed(std::int32_t column) {
    return Trim(Text(column));
}

double ExcelRowReader::Number(const char* caption, std::int32_t column,
                              std::optional<double> whenEmpty) {
    return NumberOf(Gbk(caption), Text(column), whenEmpty);
}

std::int32_t ExcelRowReader::Integer(const char* caption, std::int32_t column,
                                     std::optional<std::int32_t> whenEmpty) {
    return IntegerOf(Gbk(caption), Text(column), whenEmpty);
}

std::int32_t ExcelRowReader::Date(const char* caption, std::int32_t column,
                                  std::optional<std::int32_t> whenEmpty) {
    const TExcelCell cell = Cell(column);
    // A non-zero csvDate is taken as is; otherwise the text goes through IntegerOf with the
    // caller's default.
    return cell.csvDate != 0 ? cell.csvDate : IntegerOf(Gbk(caption), cell.text, whenEmpty);
}

std::string ExcelRowReader::OutsideGbkNote() const {
    if (outsideGbk_.empty()) {
        return {};
    }
    std::string columns;
    for (const std::int32_t column : outsideGbk_) {
        columns += (columns.empty() ? "" : Gbk("、")) + ColumnLetters(column) + Gbk("列");
    }
    return Gbk("第") + std::to_string(row_) + Gbk("行") + columns + Gbk("含有GBK以外的字符");
}

}  // namespace vesk
