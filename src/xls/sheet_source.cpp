/*
 * Serves cell reads at any position from a forward-only row stream. Cell keeps the last row read
 * and advances with NextRow, restarting through Rewind only for a row that lies behind.
 */
#include "xls/sheet_source.h"

namespace vesk::xls {

void RowStreamSheet::StartOver() {
    Rewind();
    current_.number = 0;
    current_.cells.clear();
    passed_ = 0;
    started_ = true;
    ended_ = false;
}

TExcelCell RowStreamSheet::Cell(int row, int column) {
    if (row < 1 || column < 1) {
        return {};
    }
    // With the current row 5 and passed_ 3, asking for row 4 needs no restart and reads as empty;
    // row 3 restarts.
    if (!started_ || row <= passed_) {
        StartOver();
    }
    while (!ended_ && current_.number < row) {
        const int before = current_.number;
        if (NextRow(current_)) {
            passed_ = before;
        } else {
            ended_ = true;
            passed_ = before;
            current_.number = 0;
            current_.cells.clear();
        }
    }
    // The row is absent from the file, or the stream ended before reaching it.
    if (current_.number != row) {
        return {};
    }
    for (const auto& [cellColumn, cell] : current_.cells) {
        if (cellColumn == column) {
            return cell;
        }
    }
    return {};
}

void RowStreamSheet::CheckAllRows() {
    SheetRow row;
    Rewind();
    while (NextRow(row)) {
    }
    StartOver();
}

}  // namespace vesk::xls
