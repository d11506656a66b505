#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "xls/excel_workbook.h"

// One row of a workbook at a time, as the Excel imports and the index weights read it: cell
// texts, numbers by the imports' one number rule (imports/imported_number.h), and a note of the
// cells whose text had characters GBK lacks, so that the operator learns a name was changed.
namespace vesk {

class ExcelRowReader {
  public:
    explicit ExcelRowReader(const TExcelConnection& excel) : excel_(excel) {}

    // Makes `row` the row read, forgetting what was noted for the row before.
    void Begin(std::int32_t row);
    std::int32_t Row() const { return row_; }

    // Whether the cell at (row, column) holds a key that goes on the row loop: a text that is not
    // blank. A formula without a saved result holds none: the file cannot tell it from a formula
    // whose result is empty text, as =IF(A1="","",A1) filled down below the data leaves.
    bool HasKey(std::int32_t row, std::int32_t column) const;
    // The rows from `first` to `last` that a row loop walks: those up to the first without a key.
    std::int64_t KeyedRows(std::int32_t first, std::int32_t last, std::int32_t column) const;

    // The cell's text. A formula without a saved result throws TFormulaWithoutResult, an error
    // of the row like a value that is no number.
    std::string Text(std::int32_t column);
    std::string Trimmed(std::int32_t column);
    // NumberOf and IntegerOf of the cell's text; `caption` (UTF-8) names the value in the error.
    double Number(const char* caption, std::int32_t column,
                  std::optional<double> whenEmpty = std::nullopt);
    std::int32_t Integer(const char* caption, std::int32_t column,
                         std::optional<std::int32_t> whenEmpty = std::nullopt);
    // A date as YYYYMMDD, for every column a template reads as a date: a .csv field written
    // "2026-12-11" is that date; any other cell reads as Integer reads it, so "20261211" is the
    // same date and a workbook's date cell stays an error of its row.
    std::int32_t Date(const char* caption, std::int32_t column,
                      std::optional<std::int32_t> whenEmpty = std::nullopt);

    // "第3行B列、D列含有GBK以外的字符" (GBK) when cells the row read had characters GBK lacks;
    // empty when none had.
    std::string OutsideGbkNote() const;

  private:
    // The cell at `column` of the row, noted when its text lost characters GBK lacks.
    TExcelCell Cell(std::int32_t column);

    const TExcelConnection& excel_;
    std::int32_t row_ = 0;
    std::vector<std::int32_t> outsideGbk_;  // columns, in the order first read
};

}  // namespace vesk
