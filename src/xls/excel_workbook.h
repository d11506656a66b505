#pragma once

#include <memory>
#include <string>

// Workbook access for the Excel imports: open a workbook file by path, read cells of its first
// worksheet as text by 1-based row and column, close it. Cells come through FreeXL; the results
// that formula cells saved (which FreeXL reads as empty) come from the workbook stream itself.
// No Qt, no Excel: the three operations stand where the imports once drove Excel by automation,
// and keep its calling order and its failure texts.
namespace vesk {

class WorkbookSheet;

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
    friend std::string CellText(const TExcelConnection&, int, int);
    friend void CloseExcel(TExcelConnection&);
    std::unique_ptr<WorkbookSheet> sheet_;
};

// Opens the workbook at `path` (bytes as configured) and selects its first worksheet. On failure
// returns false, leaves `excel` closed and sets `errorText`:
// - "打开指定文件失败,请重试": the file is missing or unreadable, is no BIFF workbook (text, an
//   .xlsx under an .xls name, shorter than a sector) or is encrypted;
// - "连接指定文件失败" + the reader's message: the workbook has no worksheet that can be selected,
//   or its workbook stream cannot be read for the saved formula results.
// On success `errorText` is left untouched.
bool OpenExcelFile(const std::string& path, TExcelConnection& excel, std::string& errorText);

// The cell at (row, column), both 1-based, as the text a user saw: empty for an empty cell or one
// outside the sheet; a whole number as its digits (20261211, also when stored as an 8-byte
// floating value); another number as the shortest text that reads back as the same value
// ("1.05"); text as itself in GBK; a date-formatted cell as its date text ("2026-12-11"); a
// formula cell as the result the workbook saved. Empty when `excel` is not open.
std::string CellText(const TExcelConnection& excel, int row, int column);

// Frees the workbook. Safe to call on a connection that failed to open or is already closed.
void CloseExcel(TExcelConnection& excel);

}  // namespace vesk
