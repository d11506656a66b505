#include "xls/excel_workbook.h"

#include <gtest/gtest.h>

#include <fstream>

#include "common/text.h"
#include "support/temp_dir.h"
#include "xls/cell_text.h"

namespace vesk {
namespace {

std::string Fixture(const char* name) {
    return std::string(VESK_TEST_DATA_DIR) + "/" + name;
}

std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct CellCase {
    int row;
    int column;
    const char* text;  // UTF-8
};

TEST(ExcelWorkbookTest, ReadsTheFirstSheetsCellsAsTheirText) {
    TExcelConnection excel;
    std::string error = "untouched";
    ASSERT_TRUE(OpenExcelFile(Fixture("xls_cells.xls"), excel, error));
    EXPECT_EQ(error, "untouched");
    const CellCase cases[] = {
        {1, 1, "基金代码"},   {1, 2, "20261211"},  // an 8-byte whole double
        {1, 3, "1.05"},       {1, 4, "1.927"},
        {1, 5, ""},            // a styled empty cell
        {1, 6, "2026-12-11"},  // a date cell: its date text, which no integer parse accepts
        {1, 7, "7"},          {1, 8, "-0.5"},
        {2, 1, "20261212"},  // formula cells: the result the workbook saved
        {2, 2, "暂停"},      // a text result, from the STRING record after the formula
        {2, 3, "2.1"},        {2, 4, "TRUE"},
        {2, 5, "2026-12-11"},  // a date-formatted formula
        {2, 6, ""},            // a formula whose result is an empty text
        {2, 7, "0"},           // a result of zero is not an empty cell
        {3, 1, ""},            // beyond the used range
        {1, 300, ""},         {0, 1, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf8(CellText(excel, c.row, c.column)), c.text)
            << "row " << c.row << " column " << c.column;
    }
    CloseExcel(excel);
    EXPECT_FALSE(excel.IsOpen());
    EXPECT_EQ(CellText(excel, 1, 1), "");
    CloseExcel(excel);  // twice is harmless
}

TEST(ExcelWorkbookTest, FilesThatAreNoReadableWorkbookFailToOpen) {
    test::TempDir dir;
    const std::string cells = FileBytes(Fixture("xls_cells.xls"));
    const std::string files[] = {
        dir.File("missing.xls"),
        dir.Write("prices.xls", "JJDM,JJJZ\r\n000001,1.05\r\n"),  // a CSV renamed
        dir.Write("book.xls", std::string("PK\3\4\24\0\6\0", 8) + std::string(600, 'x')),
        dir.Write("short.xls", cells.substr(0, 300)),  // under a sector
        dir.Write("cut.xls", cells.substr(0, cells.size() / 2)),
        dir.Write("empty.xls", ""),
        Fixture("xls_encrypted.xls"),
    };
    for (const auto& path : files) {
        TExcelConnection excel;
        std::string error;
        EXPECT_FALSE(OpenExcelFile(path, excel, error)) << path;
        EXPECT_EQ(Utf8(error), "打开指定文件失败,请重试") << path;
        EXPECT_FALSE(excel.IsOpen());
        EXPECT_EQ(CellText(excel, 1, 1), "");
        CloseExcel(excel);
    }
}

TEST(ExcelWorkbookTest, AWorkbookWithoutSheetsFailsToOpen) {
    // The sheet directory's records renamed: FreeXL answers "OK" without a handle.
    test::TempDir dir;
    std::string bytes = FileBytes(Fixture("xls_cells.xls"));
    for (std::size_t at = 0; (at = bytes.find(std::string("\x85\0", 2), at)) != std::string::npos;
         ++at) {
        if (at + 4 < bytes.size() && bytes[at + 2] > 8 && bytes[at + 2] < 40 &&
            bytes[at + 3] == 0) {
            bytes[at] = '\x86';
        }
    }
    TExcelConnection excel;
    std::string error;
    EXPECT_FALSE(OpenExcelFile(dir.Write("nosheet.xls", bytes), excel, error));
    EXPECT_EQ(Utf8(error), "打开指定文件失败,请重试");
}

TEST(ExcelCellTextTest, NumbersAndSerialDates) {
    EXPECT_EQ(xls::NumberText(20261211.0), "20261211");
    EXPECT_EQ(xls::NumberText(-0.0), "0");
    EXPECT_EQ(xls::NumberText(1e15), "1e+15");
    EXPECT_EQ(xls::NumberText(0.1 + 0.2), "0.30000000000000004");
    EXPECT_EQ(xls::NumberText(1.23456), "1.23456");
    // Serial 60 is Excel's 1900-02-29; the days on either side are real.
    EXPECT_EQ(xls::SerialDateText(59, false, xls::DateKind::Date), "1900-02-28");
    EXPECT_EQ(xls::SerialDateText(61, false, xls::DateKind::Date), "1900-03-01");
    EXPECT_EQ(xls::SerialDateText(46367.5, false, xls::DateKind::DateTime), "2026-12-11 12:00:00");
    EXPECT_EQ(xls::SerialDateText(0, true, xls::DateKind::Date), "1904-01-01");
    EXPECT_EQ(xls::SerialDateText(0.75, false, xls::DateKind::Time), "18:00:00");
    EXPECT_EQ(xls::DateKindOfFormatCode("yyyy\"年\"m\"月\"d\"日\""), xls::DateKind::Date);
    EXPECT_EQ(xls::DateKindOfFormatCode("h:mm"), xls::DateKind::Time);
    EXPECT_EQ(xls::DateKindOfFormatCode("[Red]0.00;\"day\""), xls::DateKind::None);
    EXPECT_EQ(xls::DateKindOfFormatCode("#,##0.00_);[Red](#,##0.00)"), xls::DateKind::None);
}

}  // namespace
}  // namespace vesk
