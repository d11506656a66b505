/*
 * Checks that OpenExcelFile reads .xls, .xlsx and .csv files into the same cell texts through
 * ReadCell and CellText, and that damaged files fail either at open or when the row holding the
 * damage is read. Files are written into a TempDir or taken from the fixtures folder. ExpectCells
 * opens a file once and checks a list of cells in the order given, so a case list can go back to
 * rows it has already read. OpenResult reduces an open to "opened" or its error text.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

#include "common/text.h"
#include "support/temp_dir.h"
#include "xls/csv_sheet.h"
#include "xls/excel_workbook.h"

namespace vesk {
namespace {

using test::FileBytes;
using test::Fixture;

// "opened", or the open's error text in UTF-8.
std::string OpenResult(const std::string& path) {
    TExcelConnection excel;
    std::string error;
    const bool opened = OpenExcelFile(path, excel, error);
    // The returned flag and IsOpen must agree for failed opens as well as successful ones.
    EXPECT_EQ(opened, excel.IsOpen()) << path;
    // Close is called whatever the open returned, so a failed open is closed too.
    CloseExcel(excel);
    return opened ? "opened" : Utf8(error);
}

// Members after text have defaults, so a brace list can give just row, column and text.
struct CellCase {
    int row;
    int column;
    const char* text;  // UTF-8
    bool outsideGbk = false;
    // The date a CSV cell parses to, as a YYYYMMDD integer (20261211 for "2026-12-11"), or 0 when
    // it is no date; compared only when a case gives it.
    std::optional<std::int32_t> csvDate = std::nullopt;  // checked when given
};

// An ASSERT failure here returns from this helper only; the calling test goes on to its next
// statement.
void ExpectCells(const std::string& path, std::initializer_list<CellCase> cases) {
    TExcelConnection excel;
    std::string error;
    ASSERT_TRUE(OpenExcelFile(path, excel, error)) << path << ": " << Utf8(error);
    for (const auto& c : cases) {
        const TExcelCell cell = ReadCell(excel, c.row, c.column);
        EXPECT_EQ(Utf8(cell.text), c.text) << path << " " << CellAddress(c.row, c.column);
        EXPECT_EQ(cell.outsideGbk, c.outsideGbk) << path << " " << CellAddress(c.row, c.column);
        EXPECT_FALSE(cell.noSavedResult) << path << " " << CellAddress(c.row, c.column);
        if (c.csvDate) {
            EXPECT_EQ(cell.csvDate, *c.csvDate) << path << " " << CellAddress(c.row, c.column);
        }
    }
    CloseExcel(excel);
}

// One sheet saved as .xls, .xlsx and .csv by tests/data/make_sheet_fixtures.py.
class SameSheetTest : public testing::TestWithParam<const char*> {};

// Runs once for each file named at the suite's instantiation below. Going back to A1 checks that a
// reader is not forward-only, and row 0 must read as empty rather than fail.
TEST_P(SameSheetTest, EveryReaderGivesTheSameTexts) {
    ExpectCells(Fixture(GetParam()), {
                                         {1, 1, "基金代码"},
                                         {1, 2, "000001"},  // a code stays text
                                         {1, 3, "20261211"},
                                         {1, 4, "1.05"},
                                         {1, 5, "-0.5"},
                                         {1, 6, "7"},
                                         {2, 1, "2026-12-11"},  // a date cell
                                         {2, 2, "TRUE"},
                                         {2, 3, "FALSE"},
                                         {2, 4, "#N/A"},
                                         {2, 5, ""},
                                         {2, 6, "end"},
                                         {3, 1, "a,b"},
                                         {3, 2, "say \"hi\""},
                                         {3, 3, "line 1\nline 2"},
                                         {3, 4, " padded "},
                                         {3, 5, "1234567.891"},
                                         {3, 6, "0.000123"},
                                         {4, 1, ""},  // an empty row keeps its number
                                         {5, 1, "华夏成长"},
                                         {5, 2, "2026-12-11"},
                                         {5, 3, "3.9012"},
                                         {5, 4, "1e+15"},
                                         {5, 5, "123456789012"},
                                         {5, 6, "x"},
                                         {5, 7, ""},
                                         {6, 1, ""},
                                         {1, 1, "基金代码"},  // back to the start
                                         {0, 1, ""},
                                     });
}

// Each value becomes one run of EveryReaderGivesTheSameTexts, with the file name as GetParam().
INSTANTIATE_TEST_SUITE_P(Formats, SameSheetTest,
                         testing::Values("sheet_cells.xls", "sheet_cells.xlsx", "sheet_cells.csv"));

TEST(XlsxSheetTest, ReadsTheFirstSheetInWorkbookOrder) {
    ExpectCells(Fixture("xlsx_cells.xlsx"),
                {
                    {1, 1, "基金代码"},  // a shared string
                    // Formulas: the result the workbook saved.
                    {1, 2, "20261212"},
                    {1, 3, "暂停"},
                    {1, 4, "TRUE"},
                    {1, 5, "2026-12-11"},
                    {1, 7, "0"},
                    {1, 8, "#NUM!"},
                    {2, 1, "华夏成长 "},  // runs joined, the phonetic guide left out
                    {2, 2, "内联"},
                    {2, 3, "华夏?成长?", true},
                    {2, 4, "2026-12-11"},           // a date format in Chinese numerals
                    {2, 5, "50680000"},             // [DBNum2] General is no date
                    {2, 6, "2026-12-11 12:00:00"},  // built-in format 22
                    {2, 7, ""},                     // a formatted blank
                    // Cells without a reference follow the one before.
                    {3, 1, "1"},
                    {3, 2, "2.5"},
                    {3, 5, "3"},
                    // A merged range A5:B6 reads at its top-left cell only.
                    {5, 1, "合并"},
                    {5, 2, ""},
                    {6, 1, ""},
                    {7, 1, ""},  // a row the sheet leaves out
                    {8, 1, "8"},
                    {9, 1, ""},
                    {2, 2, "内联"},  // an earlier row again
                });
    // A workbook named for the 1904 date system must still show the same calendar date as the
    // other fixtures.
    ExpectCells(Fixture("xlsx_1904.xlsx"), {{1, 1, "2026-12-11"}});
}

TEST(XlsxSheetTest, AFormulaWithoutASavedResultIsAnErrorOfItsRow) {
    TExcelConnection excel;
    std::string error;
    ASSERT_TRUE(OpenExcelFile(Fixture("xlsx_cells.xlsx"), excel, error));
    // ReadCell only flags the missing result, while CellText throws for it; G1 beside it, whose
    // saved result is zero, still reads as "0".
    EXPECT_TRUE(ReadCell(excel, 1, 6).noSavedResult);
    EXPECT_THROW(CellText(excel, 1, 6), TFormulaWithoutResult);
    EXPECT_EQ(CellText(excel, 1, 7), "0");
}

TEST(XlsxSheetTest, DamagedWorkbooksFailToOpen) {
    test::TempDir dir;
    const std::string good = FileBytes(Fixture("xlsx_cells.xlsx"));
    // A valid .xls renamed to .XLSX is expected to fail, so the file's bytes alone do not choose
    // the reader.
    const std::string files[] = {
        dir.File("missing.xlsx"),
        dir.Write("cut.xlsx", good.substr(0, good.size() / 2)),
        dir.Write("short.xlsx", good.substr(0, 30)),
        dir.Write("empty.xlsx", ""),
        dir.Write("text.xlsx", "JJDM,JJJZ\r\n000001,1.05\r\n"),
        dir.Write("old.XLSX", FileBytes(Fixture("xls_cells.xls"))),
        Fixture("xlsx_damaged_xml.xlsx"),   // a tag left open
        Fixture("xlsx_damaged_part.xlsx"),  // the sheet's part missing
        Fixture("xlsx_damaged_bomb.xlsx"),  // an entry inflating to 4 GB
    };
    for (const auto& path : files) {
        EXPECT_EQ(OpenResult(path), "打开指定文件失败,请重试") << path;
    }
    // The same good bytes under a mixed-case .XlSm name open, so the extension is matched without
    // regard to case.
    EXPECT_EQ(OpenResult(dir.Write("good.XlSm", good)), "opened");
}

TEST(XlsxSheetTest, CellsThatMakeNoSenseAreAnErrorOfTheRowThatReadsThem) {
    // Each fixture opens cleanly; its damage only shows up when CellText reaches the row that
    // holds it.
    for (const char* file : {
             "xlsx_damaged_rows.xlsx",    // row 2 before row 1
             "xlsx_damaged_string.xlsx",  // a shared string beyond the table
             "xlsx_damaged_cell.xlsx",    // column XFE, beyond the last
             "xlsx_damaged_number.xlsx",  // "1.2.3"
         }) {
        TExcelConnection excel;
        std::string error;
        ASSERT_TRUE(OpenExcelFile(Fixture(file), excel, error)) << file;
        try {
            // Rows 1 to 3 are read because the damage lies in different rows in different
            // fixtures, and the first bad row must throw.
            for (int row = 1; row <= 3; ++row) {
                CellText(excel, row, 1);
            }
            ADD_FAILURE() << file << ": no error";
        } catch (const Error& damaged) {
            // rfind with position 0 can only match at the start, so this checks that the message
            // begins with the damaged-workbook prefix.
            EXPECT_EQ(Utf8(damaged.what()).rfind("工作簿已损坏：", 0), 0u) << damaged.what();
        }
    }
}

TEST(CsvSheetTest, EncodingRowsAndQuotes) {
    test::TempDir dir;
    struct Case {
        const char* what;
        std::string bytes;
        std::initializer_list<CellCase> cells;
    };
    // Turns the UTF-8 literal into GBK bytes, so the first case feeds the CSV reader real GBK,
    // which Utf8 turns back for the comparison.
    const std::string gbkName = Gbk("华夏成长");
    const Case cases[] = {
        {"GBK", "000001," + gbkName + "\r\n", {{1, 2, "华夏成长"}}},
        {"UTF-8 with a byte-order mark",
         "\xEF\xBB\xBF"
         "000001,华夏成长\n",
         {{1, 1, "000001"}, {1, 2, "华夏成长"}}},
        {"UTF-8 that is no GBK: a lead byte before a comma",
         "易方达,基金\xF0\x9F\x98\x80\n",
         {{1, 1, "易方达"}, {1, 2, "基金?", true}}},
        {"blank lines are rows, CR LF and LF alike",
         "a\r\n\r\nc\n\nd",
         {{1, 1, "a"}, {2, 1, ""}, {3, 1, "c"}, {5, 1, "d"}, {6, 1, ""}}},
        {"quotes",
         "\"x\"\"y\",\"1\r\n2\",\"\",3\r\nnext",
         {{1, 1, "x\"y"}, {1, 2, "1\r\n2"}, {1, 3, ""}, {1, 4, "3"}, {2, 1, "next"}}},
        {"numbers",
         "1.050,000001,-0,1e5,0.10,-12.5,1.,.5\n",
         {{1, 1, "1.05"},
          {1, 2, "000001"},
          {1, 3, "0"},
          {1, 4, "1e5"},
          {1, 5, "0.1"},
          {1, 6, "-12.5"},
          {1, 7, "1."},
          {1, 8, ".5"}}},
        {"dates: a calendar date written YYYY-MM-DD has its date, and every text stays",
         "2026-12-11,2024-02-29,2026-02-30,2100-02-29,2026-1-5,20261211,\" 2026-12-11\t\","
         "2026- 12-11,2026-12-11 12:00:00,2026/12/11,0000-01-01,2026-13-01,-026-12-11,2026-12-\n",
         {{1, 1, "2026-12-11", false, 20261211},
          {1, 2, "2024-02-29", false, 20240229},
          {1, 3, "2026-02-30", false, 0},
          {1, 4, "2100-02-29", false, 0},
          {1, 5, "2026-1-5", false, 0},
          {1, 6, "20261211", false, 0},  // read as a number, where a date is read
          {1, 7, " 2026-12-11\t", false, 20261211},
          {1, 8, "2026- 12-11", false, 0},
          {1, 9, "2026-12-11 12:00:00", false, 0},
          {1, 10, "2026/12/11", false, 0},
          {1, 11, "0000-01-01", false, 0},
          {1, 12, "2026-13-01", false, 0},
          {1, 13, "-026-12-11", false, 0},
          {1, 14, "2026-12-", false, 0}}},
    };
    // One counter numbers the files of every loop below, so no file written here reuses another's
    // name.
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The trace names the failing case, since ExpectCells reports only the path and the cell
        // address.
        ExpectCells(dir.Write("case" + std::to_string(++n) + ".csv", c.bytes), c.cells);
    }
    // Three quoting faults: a quote never closed, a quote inside an unquoted field, and text after
    // a closing quote. The .CSV upper-case extension is still read as CSV.
    for (const char* damaged : {"\"open quote,1\n2,3\n", "a\"b,1\n", "\"x\"y,1\n"}) {
        EXPECT_EQ(OpenResult(dir.Write("damaged" + std::to_string(++n) + ".CSV", damaged)),
                  "打开指定文件失败,请重试")
            << damaged;
    }
    // UTF-16 (Excel's "Unicode text" renamed), little- and big-endian.
    using namespace std::string_literals;
    // The s suffix keeps the embedded zero bytes, which a plain char pointer would cut off at the
    // first one. Both the FF FE and FE FF byte-order marks must be refused rather than read as
    // text.
    for (const std::string& utf16 : {"\xFF\xFE\x61\0,\0b\0\n\0"s, "\xFE\xFF\0a\0,\0b\0\n"s}) {
        EXPECT_EQ(OpenResult(dir.Write("utf16-" + std::to_string(++n) + ".csv", utf16)),
                  "打开指定文件失败,请重试");
    }
    // A missing file gives the same error as a damaged one.
    EXPECT_EQ(OpenResult(dir.File("missing.csv")), "打开指定文件失败,请重试");
}

}  // namespace
}  // namespace vesk
