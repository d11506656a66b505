// libFuzzer target for the whole read path of a workbook: the input is the file. OpenExcelFile
// (for .xls the record walk over the workbook stream, FreeXL on the copy the walk wrote; the
// .xlsx or .csv reader when the build gives the input that extension), then ReadCell and
// CellText over the first rows and columns, then CloseExcel. Built and run by scripts/fuzz-xls,
// not by the default build; its seeds are the workbooks of tests/data.
//
// Besides crashes and sanitizer reports it looks for wrong results: an open that fails with
// another text than the reader's two, a failed open that leaves the workbook open, and
// CellText disagreeing with ReadCell.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_input_file.h"

#include "common/text.h"
#include "xls/excel_workbook.h"

namespace {

constexpr int kRows = 40;
constexpr int kColumns = 20;

void ReadCells(const vesk::TExcelConnection& excel) {
    for (int row = 1; row <= kRows; ++row) {
        for (int column = 1; column <= kColumns; ++column) {
            const vesk::TExcelCell cell = vesk::ReadCell(excel, row, column);
            if (cell.outsideGbk) {
                fuzz::Check(cell.text.find('?') != std::string::npos,
                            "text changed without a \"?\"");
            }
            try {
                const std::string text = vesk::CellText(excel, row, column);
                fuzz::Check(!cell.noSavedResult && text == cell.text,
                            "CellText is not ReadCell's text");
            } catch (const vesk::TFormulaWithoutResult& noResult) {
                fuzz::Check(cell.noSavedResult && cell.text.empty(), "a result that was saved");
                fuzz::Check(noResult.Row() == row && noResult.Column() == column, "another cell");
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string openFailed = vesk::Gbk("打开指定文件失败,请重试");
    static const std::string attachFailed = vesk::Gbk("连接指定文件失败");
    fuzz::WriteInput(data, size);
    vesk::TExcelConnection excel;
    std::string error;
    if (vesk::OpenExcelFile(fuzz::InputPath(), excel, error)) {
        fuzz::Check(excel.IsOpen(), "opened but not open");
        try {
            ReadCells(excel);
        } catch (const vesk::Error&) {
            // A row the stream readers find damaged (rows out of order, a shared string beyond
            // the table) is an error of the read that meets it, as documented.
        }
    } else {
        fuzz::Check(!excel.IsOpen(), "failed but open");
        fuzz::Check(error == openFailed || error.rfind(attachFailed, 0) == 0, "another open error");
        fuzz::Check(vesk::ReadCell(excel, 1, 1).text.empty(), "a cell of a closed workbook");
    }
    vesk::CloseExcel(excel);
    fuzz::Check(!excel.IsOpen(), "closed but open");
    return 0;
}
