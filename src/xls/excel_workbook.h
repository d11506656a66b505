#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "common/error.h"

// Workbook access for the Excel imports: open a workbook file by path, read cells of its first
// worksheet as text by 1-based row and column, close it. The file's extension (any case) chooses
// the reader, and every reader gives a cell the same text:
// - .xls (and any other name): our own walk over the workbook's records checks the file first
//   and reads the cells FreeXL reads wrong (formula results, error and boolean constants,
//   dates); FreeXL reads the rest from a copy the walk wrote;
// - .xlsx, .xlsm: libgsf's zip and libxml2's streaming reader, one row in memory at a time;
// - .csv: libcsv, GBK or UTF-8, a line a row and a field a column; a number's text reads as the
//   same number would in a workbook ("1.050" is "1.05"), a code with leading zeros stays text.
// No Qt, no Excel: the three operations stand where the imports once drove Excel by automation,
// and keep its calling order and its failure texts.
namespace vesk {

class SheetSource;

// A cell as the imports read it.
struct TExcelCell {
    // The text a user saw: empty for an empty cell or one outside the sheet; a whole number as
    // its digits (20261211, also when stored as an 8-byte floating value); another number as the
    // shortest text that reads back as the same value ("1.05"); text as itself in GBK; a cell
    // with a date format as its date text ("2026-12-11"); an error or boolean, constant or
    // formula result, as Excel shows it ("#N/A", "TRUE"); a formula cell as the result the
    // workbook saved.
    std::string text;
    // The text had characters GBK lacks (𠀀, emoji); each is one "?" in `text`.
    bool outsideGbk = false;
    // A formula cell for which the workbook saved no result (as tools that do not calculate
    // write it); `text` is empty, which is not what the cell holds.
    bool noSavedResult = false;
    // A .csv field written as a calendar date "YYYY-MM-DD" (blanks around it allowed, as
    // around a number): that date as YYYYMMDD, for the imports' date columns; `text` stays as
    // written. 0 for any other field ("2026-1-5", "2026-02-30", "20261211") and for every
    // workbook cell, whose date cells keep their date text alone.
    std::int32_t csvDate = 0;
};

// What OpenExcelFile hands the caller: the open first worksheet, or nothing after a failure.
// The caller owns it; CloseExcel (or the destructor) frees what the open made, also after a
// failed open, so the clean-up runs the same way in every case.
class TExcelConnection {
  public:
    TExcelConnection();
    ~TExcelConnection();
    TExcelConnection(const TExcelConnection&) = delete;
    TExcelConnection& operator=(const TExcelConnection&) = delete;

    bool IsOpen() const { return sheet_ != nullptr; }

  private:
    friend bool OpenExcelFile(const std::string&, TExcelConnection&, std::string&);
    friend TExcelCell ReadCell(const TExcelConnection&, int, int);
    friend void CloseExcel(TExcelConnection&);
    std::unique_ptr<SheetSource> sheet_;
};

// Opens the workbook at `path` (bytes as configured) and selects its first worksheet. On failure
// returns false, leaves `excel` closed and sets `errorText`:
// - "打开指定文件失败,请重试": the file is missing or unreadable; for .xlsx: is no zip, or is
//   damaged (a zip cut short, a part missing, XML not well formed, a part inflating beyond a
//   limit, rows out of order); for .csv: has a quote left open or stray; for .xls: is no BIFF5
//   or BIFF8 workbook (text, an .xlsx under an .xls name, shorter than a sector), is encrypted,
//   is damaged (a record or string whose length does not fit, a cell outside its sheet, a stream
//   cut short), or has a first sheet whose used range is far larger than its data (one formatted
//   cell at IV65536 is no reason to hold 16 million cells);
// - "连接指定文件失败" + the reader's message: its first worksheet cannot be selected.
// On success `errorText` is left untouched.
bool OpenExcelFile(const std::string& path, TExcelConnection& excel, std::string& errorText);

// The cell at (row, column), both 1-based. An empty cell when `excel` is not open.
TExcelCell ReadCell(const TExcelConnection& excel, int row, int column);

// A formula cell without a saved result, met by CellText: an error of the row that reads it.
// The message is the cell's address and "公式没有保存的结果" ("B3公式没有保存的结果").
class TFormulaWithoutResult : public Error {
  public:
    TFormulaWithoutResult(int row, int column);
    int Row() const { return row_; }
    int Column() const { return column_; }

  private:
    int row_;
    int column_;
};

// The text of ReadCell. Throws TFormulaWithoutResult for a formula cell without a saved
// result, which has no text to give.
std::string CellText(const TExcelConnection& excel, int row, int column);

// A cell's address as Excel shows it: row 3, column 2 is "B3".
std::string CellAddress(int row, int column);

// Frees the workbook. Safe to call on a connection that failed to open or is already closed.
void CloseExcel(TExcelConnection& excel);

}  // namespace vesk
