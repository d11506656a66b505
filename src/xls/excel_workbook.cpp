#include "xls/excel_workbook.h"

#include <freexl.h>

#include <string_view>

#include "common/error.h"
#include "common/text.h"
#include "xls/biff_stream.h"
#include "xls/cell_text.h"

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

// The open workbook: FreeXL's handle with its first worksheet selected, and the results the
// formula cells of that worksheet saved.
class WorkbookSheet {
  public:
    explicit WorkbookSheet(const void* handle) : handle_(handle) {}
    ~WorkbookSheet() { freexl_close(handle_); }
    WorkbookSheet(const WorkbookSheet&) = delete;
    WorkbookSheet& operator=(const WorkbookSheet&) = delete;

    // Selects the first worksheet: FreeXL leaves the last one active after opening.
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

    void ReadFormulas(const std::string& path) { formulas_ = xls::ReadFormulaResults(path); }

    std::string Text(int row, int column) const {
        if (row < 1 || column < 1 || static_cast<unsigned>(row) > rows_ ||
            static_cast<unsigned>(column) > columns_) {
            return {};
        }
        const auto r = static_cast<unsigned>(row - 1);
        const auto c = static_cast<unsigned short>(column - 1);
        FreeXL_CellValue value{};
        if (freexl_get_cell_value(handle_, r, c, &value) != FREEXL_OK) {
            throw Error(Gbk("读取单元格失败：第") + std::to_string(row) + Gbk("行第") +
                        std::to_string(column) + Gbk("列"));
        }
        switch (value.type) {
            case FREEXL_CELL_INT:
                return std::to_string(value.value.int_value);
            case FREEXL_CELL_DOUBLE:
                return xls::NumberText(value.value.double_value);
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME:
            case FREEXL_CELL_TIME:
                return value.value.text_value ? Gbk(value.value.text_value) : std::string();
            default: {
                // FreeXL reads formula cells as empty; their saved result stands in.
                const auto formula = formulas_.texts.find(xls::CellKey(r, c));
                return formula != formulas_.texts.end() ? formula->second : std::string();
            }
        }
    }

  private:
    const void* handle_;
    unsigned int rows_ = 0;
    unsigned short columns_ = 0;
    xls::FormulaResults formulas_;
};

TExcelConnection::TExcelConnection() = default;
TExcelConnection::~TExcelConnection() = default;

bool OpenExcelFile(const std::string& path, TExcelConnection& excel, std::string& errorText) {
    excel.sheet_.reset();
    const void* handle = nullptr;
    const int rc = freexl_open(path.c_str(), &handle);
    if (rc != FREEXL_OK || handle == nullptr) {
        if (handle) {
            freexl_close(handle);  // FreeXL leaves a handle to free after some failures
        }
        errorText = OpenFailedText();
        return false;
    }
    auto sheet = std::make_unique<WorkbookSheet>(handle);
    unsigned int password = 0;
    if (freexl_get_info(handle, FREEXL_BIFF_PASSWORD, &password) != FREEXL_OK ||
        password == FREEXL_BIFF_OBFUSCATED) {
        errorText = OpenFailedText();  // encrypted: its cells cannot be read without the key
        return false;
    }
    try {
        sheet->SelectFirstSheet();
        sheet->ReadFormulas(path);
    } catch (const Error& error) {
        errorText = AttachFailedText(error.what());
        return false;
    }
    excel.sheet_ = std::move(sheet);
    return true;
}

std::string CellText(const TExcelConnection& excel, int row, int column) {
    return excel.sheet_ ? excel.sheet_->Text(row, column) : std::string();
}

void CloseExcel(TExcelConnection& excel) {
    excel.sheet_.reset();
}

}  // namespace vesk
