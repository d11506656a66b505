// libFuzzer target for the whole read path of a workbook: the input is the file. OpenExcelFile
// (the record walk over the workbook stream, FreeXL on the copy the walk wrote), then ReadCell
// and CellText over the first rows and columns, then CloseExcel. Built and run by
// scripts/fuzz-xls, not by the default build; its seeds are the workbooks of tests/data.
//
// Besides crashes and sanitizer reports it looks for wrong results: an open that fails with
// another text than the reader's two, a failed open that leaves the workbook open, and
// CellText disagreeing with ReadCell.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/text.h"
#include "xls/excel_workbook.h"

namespace {

constexpr int kRows = 40;
constexpr int kColumns = 20;

const std::string& FilePath() {
    static const std::string path = [] {
        char name[] = "/tmp/vesk_xls_fuzz_XXXXXX";
        const int fd = ::mkstemp(name);
        if (fd < 0) {
            std::perror("mkstemp");
            std::abort();
        }
        ::close(fd);
        std::atexit([] { ::unlink(FilePath().c_str()); });
        return std::string(name);
    }();
    return path;
}

void WriteFile(const std::uint8_t* data, std::size_t size) {
    const int fd = ::open(FilePath().c_str(), O_WRONLY | O_TRUNC);
    if (fd < 0 || ::write(fd, data, size) != static_cast<ssize_t>(size)) {
        std::abort();
    }
    ::close(fd);
}

void Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

void ReadCells(const vesk::TExcelConnection& excel) {
    for (int row = 1; row <= kRows; ++row) {
        for (int column = 1; column <= kColumns; ++column) {
            const vesk::TExcelCell cell = vesk::ReadCell(excel, row, column);
            if (cell.outsideGbk) {
                Check(cell.text.find('?') != std::string::npos, "text changed without a \"?\"");
            }
            try {
                const std::string text = vesk::CellText(excel, row, column);
                Check(!cell.noSavedResult && text == cell.text, "CellText is not ReadCell's text");
            } catch (const vesk::TFormulaWithoutResult& noResult) {
                Check(cell.noSavedResult && cell.text.empty(), "a result that was saved");
                Check(noResult.Row() == row && noResult.Column() == column, "another cell");
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string openFailed = vesk::Gbk("打开指定文件失败,请重试");
    static const std::string attachFailed = vesk::Gbk("连接指定文件失败");
    WriteFile(data, size);
    vesk::TExcelConnection excel;
    std::string error;
    if (vesk::OpenExcelFile(FilePath(), excel, error)) {
        Check(excel.IsOpen(), "opened but not open");
        ReadCells(excel);
    } else {
        Check(!excel.IsOpen(), "failed but open");
        Check(error == openFailed || error.rfind(attachFailed, 0) == 0, "another open error");
        Check(vesk::ReadCell(excel, 1, 1).text.empty(), "a cell of a closed workbook");
    }
    vesk::CloseExcel(excel);
    Check(!excel.IsOpen(), "closed but open");
    return 0;
}
