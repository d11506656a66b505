#pragma once

#include <string>
#include <utility>
#include <vector>

#include "xls/excel_workbook.h"

// What stands behind an open TExcelConnection: the first worksheet of a workbook, whatever file
// kind it came from.
namespace vesk {

class SheetSource {
  public:
    virtual ~SheetSource() = default;
    // The cell at (row, column), both 1-based; an empty cell outside the sheet.
    virtual TExcelCell Cell(int row, int column) = 0;
};

namespace xls {

// The cells of one row, in the order the file holds them.
struct SheetRow {
    int number = 0;
    std::vector<std::pair<int, TExcelCell>> cells;  // column, cell
};

// A sheet read as a stream of rows (.xlsx, .csv), so that memory follows one row and not the
// whole sheet. The imports read rows in increasing order, a few columns of each, so the stream
// moves forward with them and starts again only when a reader goes back to an earlier row.
class RowStreamSheet : public SheetSource {
  public:
    TExcelCell Cell(int row, int column) final;

  protected:
    // Reads the next row that the file holds into `row`; false at the end of the sheet. Throws
    // Error when the file is damaged there.
    virtual bool NextRow(SheetRow& row) = 0;
    // Goes back to the first row.
    virtual void Rewind() = 0;
    // Reads every row once, so that damage anywhere in the sheet shows when the file opens
    // rather than halfway through an import, and rewinds.
    void CheckAllRows();

  private:
    void StartOver();

    SheetRow current_;
    int passed_ = 0;  // the number of the row before current_: rows between are empty
    bool started_ = false;
    bool ended_ = false;
};

}  // namespace xls
}  // namespace vesk
