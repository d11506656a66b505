/*
 * Opens a workbook file and serves the cells of its first worksheet through TExcelConnection.
 * OpenExcelFile chooses a reader by the file's extension. For .xlsx, .xlsm and .csv it stores a
 * row-stream source directly. Any other file is walked by WalkWorkbook, which writes a checked
 * copy into a FreeXlCopy and returns the cells it read itself; FreeXL then opens that copy, and
 * WorkbookSheet selects its first worksheet. ReadCell and CellText ask the stored SheetSource, and
 * CloseExcel drops it.
 */
#include "xls/excel_workbook.h"

#include <freexl.h>

#include <filesystem>
#include <string_view>

#include "common/error.h"
#include "common/strutils.h"
#include "common/text.h"
#include "xls/biff_walk.h"
#include "xls/cell_text.h"
#include "xls/csv_sheet.h"
#include "xls/ole_files.h"
#include "xls/sheet_source.h"
#include "xls/xlsx_sheet.h"

namespace vesk {
namespace {

const std::string& OpenFailedText() {
    static const std::string text = Gbk("打开指定文件失败,请重试");
    return text;
}

std::string AttachFailedText(std::string_view reason) {
    return Gbk("连接指定文件失败") + std::string(reason);
}

std::string FreeXlMessage(int code) {
    return Gbk("第一个工作表无法选定（FreeXL错误") + std::to_string(code) + Gbk("）");
}

}  // namespace

// The open .xls workbook: FreeXL's handle on the checked copy, with its one worksheet selected,
// and the cells the walk read itself.
class WorkbookSheet : public SheetSource {
  public:
    // Takes ownership of the FreeXL handle; the destructor closes it, whatever happens afterwards.
    WorkbookSheet(std::unique_ptr<xls::FreeXlCopy> copy, xls::OwnCells own, const void* handle)
        : copy_(std::move(copy)), own_(std::move(own)), handle_(handle) {}
    // The destructor body runs before members are destroyed, so the handle is closed before
    // copy_'s destructor deletes the file FreeXL had open.
    ~WorkbookSheet() { freexl_close(handle_); }
    WorkbookSheet(const WorkbookSheet&) = delete;
    WorkbookSheet& operator=(const WorkbookSheet&) = delete;

    // Must run before Cell reads FreeXL cells: until then rows_ and columns_ stay 0, and only the
    // walk's own cells are found. Each failure throws, and OpenExcelFile turns it into the
    // attach-failed text.
    void SelectFirstSheet() {
        unsigned int sheets = 0;
        if (freexl_get_info(handle_, FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK ||
            sheets == 0) {
            throw Error(Gbk("工作簿中没有工作表"));
        }
        if (const int rc = freexl_select_active_worksheet(handle_, 0); rc != FREEXL_OK) {
            throw Error(FreeXlMessage(rc));
        }
        if (const int rc = freexl_worksheet_dimensions(handle_, &rows_, &columns_);
            rc != FREEXL_OK) {
            throw Error(FreeXlMessage(rc));
        }
    }

    TExcelCell Cell(int row, int column) override {
        if (row < 1 || column < 1) {
            return {};
        }
        const auto r = static_cast<unsigned>(row - 1);
        const auto c = static_cast<unsigned>(column - 1);
        // The walk's cells are looked up before the bounds check, so they replace FreeXL's reading
        // and are found even outside FreeXL's dimensions.
        if (const auto own = own_.find(xls::CellKey(r, c)); own != own_.end()) {
            return {own->second.text, own->second.outsideGbk, own->second.noSavedResult};
        }
        // The dimensions are counts, so 0-based r is inside only when r < rows_.
        if (r >= rows_ || c >= columns_) {
            return {};
        }
        FreeXL_CellValue value{};
        if (freexl_get_cell_value(handle_, r, static_cast<unsigned short>(c), &value) !=
            FREEXL_OK) {
            throw Error(Gbk("读取单元格失败：") + CellAddress(row, column));
        }
        switch (value.type) {
            case FREEXL_CELL_INT:
                return {std::to_string(value.value.int_value)};
            case FREEXL_CELL_DOUBLE:
                return {xls::NumberText(value.value.double_value)};
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT: {
                const xls::GbkText text =
                    xls::GbkOfUtf8(value.value.text_value ? value.value.text_value : "");
                return {text.text, text.outsideGbk};
            }
            // Any other FreeXL type reads as an empty cell here.
            default:
                return {};
        }
    }

  private:
    std::unique_ptr<xls::FreeXlCopy> copy_;  // removed after FreeXL closed it
    xls::OwnCells own_;
    const void* handle_;
    unsigned int rows_ = 0;
    unsigned short columns_ = 0;
};

TExcelConnection::TExcelConnection() = default;
TExcelConnection::~TExcelConnection() = default;

namespace {

// Any other name is read as .xls, as it always was.
enum class FileKind { Xls, Xlsx, Csv };

// The extension is compared in lower case: "Data.XLSM" gives ".xlsm" and the Xlsx kind, and a name
// without an extension gives Xls.
FileKind KindOf(const std::string& path) {
    const std::string extension = AsciiLower(std::filesystem::path(path).extension().string());
    if (extension == ".xlsx" || extension == ".xlsm") {
        return FileKind::Xlsx;
    }
    return extension == ".csv" ? FileKind::Csv : FileKind::Xls;
}

}  // namespace

bool OpenExcelFile(const std::string& path, TExcelConnection& excel, std::string& errorText) {
    // Resetting first leaves `excel` closed after any failure below.
    excel.sheet_.reset();
    const FileKind kind = KindOf(path);
    if (kind == FileKind::Xlsx || kind == FileKind::Csv) {
        try {
            excel.sheet_ =
                kind == FileKind::Xlsx ? xls::OpenXlsxSheet(path) : xls::OpenCsvSheet(path);
        } catch (const Error&) {
            errorText = OpenFailedText();
            return false;
        }
        return true;
    }
    // Declared outside the try so the copy and the walk's cells outlive the stream, which is
    // released when the try block ends.
    std::unique_ptr<xls::FreeXlCopy> copy;
    xls::OwnCells own;
    try {
        xls::WorkbookStream stream(path);
        copy = std::make_unique<xls::FreeXlCopy>();
        own = xls::WalkWorkbook(stream, *copy);
        // Finish writes the copy's header, table and directory; FreeXL can only open the copy
        // after this.
        copy->Finish();
    } catch (const Error&) {
        errorText = OpenFailedText();
        return false;
    }
    const void* handle = nullptr;
    // On each failing return from here, `copy` is destroyed and the temporary file is removed.
    const int rc = freexl_open(copy->Path().c_str(), &handle);
    if (rc != FREEXL_OK || handle == nullptr) {
        if (handle) {
            freexl_close(handle);  // FreeXL leaves a handle to free after some failures
        }
        errorText = OpenFailedText();
        return false;
    }
    // From here the sheet owns the handle, so a failed selection closes it when `sheet` goes out
    // of scope.
    auto sheet = std::make_unique<WorkbookSheet>(std::move(copy), std::move(own), handle);
    try {
        sheet->SelectFirstSheet();
    } catch (const Error& error) {
        errorText = AttachFailedText(error.what());
        return false;
    }
    excel.sheet_ = std::move(sheet);
    return true;
}

TExcelCell ReadCell(const TExcelConnection& excel, int row, int column) {
    return excel.sheet_ ? excel.sheet_->Cell(row, column) : TExcelCell{};
}

TFormulaWithoutResult::TFormulaWithoutResult(int row, int column)
    : Error(CellAddress(row, column) + Gbk("公式没有保存的结果")), row_(row), column_(column) {}

std::string CellText(const TExcelConnection& excel, int row, int column) {
    TExcelCell cell = ReadCell(excel, row, column);
    // Checked before the text is taken, because such a cell's text is empty and says nothing of
    // its content.
    if (cell.noSavedResult) {
        throw TFormulaWithoutResult(row, column);
    }
    return std::move(cell.text);
}

std::string CellAddress(int row, int column) {
    std::string letters;
    // Columns use letters A to Z with no zero digit. For 28, (28-1)%26 gives 'B', then (28-1)/26 =
    // 1 gives 'A', so the result is "AB". A column below 1 gives no letters.
    for (int rest = column; rest > 0; rest = (rest - 1) / 26) {
        letters.insert(letters.begin(), static_cast<char>('A' + (rest - 1) % 26));
    }
    return letters + std::to_string(row);
}

void CloseExcel(TExcelConnection& excel) {
    excel.sheet_.reset();
}

}  // namespace vesk
