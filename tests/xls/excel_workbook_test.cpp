#include "xls/excel_workbook.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "common/text.h"
#include "support/temp_dir.h"
#include "xls/biff_walk.h"
#include "xls/cell_text.h"
#include "xls/ole_files.h"

namespace vesk {
namespace {

using test::FileBytes;
using test::Fixture;

std::string OpenError(const std::string& path) {
    TExcelConnection excel;
    std::string error;
    if (OpenExcelFile(path, excel, error)) {
        return "opened";
    }
    EXPECT_FALSE(excel.IsOpen());
    EXPECT_EQ(CellText(excel, 1, 1), "");
    CloseExcel(excel);
    return Utf8(error);
}

// Why the record walk refuses the workbook at `path`, in UTF-8; empty when it does not.
std::string WalkError(const std::string& path) {
    try {
        xls::WorkbookStream stream(path);
        xls::FreeXlCopy copy;
        xls::WalkWorkbook(stream, copy);
    } catch (const Error& error) {
        return Utf8(error.what());
    }
    return "";
}

struct CellCase {
    int row;
    int column;
    const char* text;  // UTF-8
    bool outsideGbk;
};

TEST(ExcelWorkbookTest, ReadsTheFirstSheetsCellsAsTheirText) {
    TExcelConnection excel;
    std::string error = "untouched";
    ASSERT_TRUE(OpenExcelFile(Fixture("xls_cells.xls"), excel, error));
    EXPECT_EQ(error, "untouched");
    const CellCase cases[] = {
        {1, 1, "基金代码", false},
        {1, 2, "20261211", false},  // an 8-byte whole double
        {1, 3, "1.05", false},
        {1, 4, "1.927", false},
        {1, 5, "", false},            // a styled empty cell
        {1, 6, "2026-12-11", false},  // a date cell: its date text, which no integer parse accepts
        {1, 7, "7", false},
        {1, 8, "-0.5", false},
        // Formula cells: the result the workbook saved.
        {2, 1, "20261212", false},
        {2, 2, "暂停", false},  // a text result, from the STRING record after the formula
        {2, 3, "2.1", false},
        {2, 4, "TRUE", false},
        {2, 5, "2026-12-11", false},  // a date-formatted formula
        {2, 7, "0", false},           // a result of zero is not an empty cell
        {2, 8, "#NUM!", false},
        // Error and boolean constants read as Excel shows them, not as 1 and 0.
        {3, 1, "TRUE", false},
        {3, 2, "FALSE", false},
        {3, 3, "#N/A", false},
        {3, 4, "#DIV/0!", false},
        {3, 5, "#NUM!", false},
        // Formats in Chinese numerals are no dates; a date format in them is.
        {3, 6, "50680000", false},  // [DBNum2][$-804]General
        {3, 7, "1.2345", false},    // [DBNum1]
        {3, 8, "2026-12-11", false},
        // Characters GBK lacks: one "?" each, and the cell says so.
        {4, 1, "华夏?成长?", true},
        {4, 2, "基金?", true},  // in a formula's text result
        {4, 3, "华夏成长", false},
        {5, 1, "", false},  // beyond the used range
        {1, 300, "", false},
        {0, 1, "", false},
    };
    for (const auto& c : cases) {
        const TExcelCell cell = ReadCell(excel, c.row, c.column);
        EXPECT_EQ(Utf8(cell.text), c.text) << "row " << c.row << " column " << c.column;
        EXPECT_EQ(cell.outsideGbk, c.outsideGbk) << "row " << c.row << " column " << c.column;
        EXPECT_FALSE(cell.noSavedResult) << "row " << c.row << " column " << c.column;
        EXPECT_EQ(CellText(excel, c.row, c.column), cell.text);
    }
    CloseExcel(excel);
    EXPECT_FALSE(excel.IsOpen());
    EXPECT_EQ(CellText(excel, 1, 1), "");
    CloseExcel(excel);  // twice is harmless
}

TEST(ExcelWorkbookTest, AFormulaWithoutASavedResultIsAnErrorOfItsRow) {
    TExcelConnection excel;
    std::string error;
    ASSERT_TRUE(OpenExcelFile(Fixture("xls_cells.xls"), excel, error));
    const TExcelCell cell = ReadCell(excel, 2, 6);
    EXPECT_TRUE(cell.noSavedResult);
    EXPECT_EQ(cell.text, "");
    try {
        CellText(excel, 2, 6);
        ADD_FAILURE() << "no error";
    } catch (const TFormulaWithoutResult& noResult) {
        EXPECT_EQ(Utf8(noResult.what()), "F2公式没有保存的结果");
        EXPECT_EQ(noResult.Row(), 2);
        EXPECT_EQ(noResult.Column(), 6);
    }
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
        EXPECT_EQ(OpenError(path), "打开指定文件失败,请重试") << path;
    }
}

// A workbook written by python3-xlwt, whose workbook stream starts at the first sector (file
// offset 512), and a way to damage its records.
class XlwtWorkbook {
  public:
    explicit XlwtWorkbook(std::string bytes) : bytes_(std::move(bytes)) {}

    // The file offset of the header of the n-th record of `type`.
    std::size_t Record(std::uint16_t type, int nth = 0) const {
        for (std::size_t at = 512; at + 4 <= bytes_.size() && U16(at) != 0; at += 4 + U16(at + 2)) {
            if (U16(at) == type && nth-- == 0) {
                return at;
            }
        }
        throw std::runtime_error("no such record");
    }
    std::uint16_t U16(std::size_t at) const {
        return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes_.at(at)) |
                                          static_cast<unsigned char>(bytes_.at(at + 1)) << 8);
    }
    void Set16(std::size_t at, std::uint16_t value) {
        bytes_.at(at) = static_cast<char>(value);
        bytes_.at(at + 1) = static_cast<char>(value >> 8);
    }
    // Sets a 16-bit field of the data of the n-th record of `type`.
    void SetField(std::uint16_t type, int nth, std::size_t offset, std::uint16_t value) {
        Set16(Record(type, nth) + 4 + offset, value);
    }
    void SetLength(std::uint16_t type, int nth, std::uint16_t length) {
        Set16(Record(type, nth) + 2, length);
    }
    const std::string& Bytes() const { return bytes_; }

  private:
    std::string bytes_;
};

constexpr std::uint16_t kFormula = 0x0006, kCodePage = 0x0042, kBoundSheet = 0x0085,
                        kMulRk = 0x00BD, kXf = 0x00E0, kSst = 0x00FC, kLabelSst = 0x00FD,
                        kDimension = 0x0200, kBlank = 0x0201, kNumber = 0x0203, kBoolErr = 0x0205,
                        kString = 0x0207, kRow = 0x0208, kBof = 0x0809;

struct Damage {
    const char* what;
    std::function<void(XlwtWorkbook&)> apply;
    const char* refusal;  // part of the walk's reason
};

TEST(ExcelWorkbookTest, DamagedWorkbooksAreRefusedBeforeFreeXlReadsThem) {
    const Damage damages[] = {
        {"a ROW record 0x80 bytes long instead of 0x10",
         [](auto& w) { w.SetLength(kRow, 0, 0x80); }, "记录长度与其类型不符"},
        {"a LABELSST record 1 byte long instead of 10",
         [](auto& w) { w.SetLength(kLabelSst, 0, 1); }, "记录长度与其类型不符"},
        {"a NUMBER record a byte short", [](auto& w) { w.SetLength(kNumber, 0, 13); },
         "记录长度与其类型不符"},
        {"an XF record a byte short", [](auto& w) { w.SetLength(kXf, 0, 19); },
         "记录长度与其类型不符"},
        {"a record longer than BIFF allows", [](auto& w) { w.SetLength(kCodePage, 0, 0x2030); },
         "超过8224字节"},
        {"a record header zeroed", [](auto& w) { w.Set16(w.Record(kBlank), 0); }, "记录类型为0"},
        {"an SST counting a string more than it holds", [](auto& w) { w.SetField(kSst, 0, 4, 5); },
         "共享字符串表不完整"},
        {"an SST string longer than its record", [](auto& w) { w.SetField(kSst, 0, 8, 0x0100); },
         "共享字符串"},
        {"an SST string of no characters", [](auto& w) { w.SetField(kSst, 0, 8, 0); },
         "共享字符串长度为0"},
        {"an SST string announcing phonetic data beyond its record",
         [](auto& w) { w.Set16(w.Record(kSst) + 4 + 10, 0x0505); }, "附加数据"},
        {"a LABELSST index beyond the SST", [](auto& w) { w.SetField(kLabelSst, 0, 6, 4); },
         "共享字符串序号超出共享字符串表"},
        {"a cell beyond column IV", [](auto& w) { w.SetField(kNumber, 0, 2, 256); }, "列号超出IV"},
        {"a cell below the sheet's DIMENSION", [](auto& w) { w.SetField(kNumber, 0, 0, 4); },
         "DIMENSION之外"},
        {"a MULRK whose last column does not match its length",
         [](auto& w) { w.SetField(kMulRk, 0, 16, 9); }, "列范围"},
        {"a FORMULA whose expression runs past its record",
         [](auto& w) { w.SetField(kFormula, 0, 20, 0xFF); }, "记录长度与其内容不符"},
        {"a STRING longer than its record", [](auto& w) { w.SetField(kString, 0, 0, 50); },
         "公式的文字结果不完整"},
        {"an error constant of an unknown code",
         [](auto& w) { w.SetField(kBoolErr, 2, 6, 0x0155); }, "错误值未知"},
        {"an unknown BIFF version", [](auto& w) { w.SetField(kBof, 0, 0, 0x0700); },
         "不支持的BIFF版本"},
        {"the first sheet's offset inside a record",
         [](auto& w) { w.SetField(kBoundSheet, 0, 0, w.U16(w.Record(kBoundSheet) + 4) + 1); },
         "不在记录的开头"},
        {"no sheet directory",
         [](auto& w) {
             w.Set16(w.Record(kBoundSheet, 1), 0x0086);
             w.Set16(w.Record(kBoundSheet, 0), 0x0086);
         },
         "没有工作表"},
    };
    test::TempDir dir;
    const std::string cells = FileBytes(Fixture("xls_cells.xls"));
    for (const auto& damage : damages) {
        XlwtWorkbook workbook(cells);
        damage.apply(workbook);
        const std::string path = dir.Write("damaged.xls", workbook.Bytes());
        EXPECT_EQ(OpenError(path), "打开指定文件失败,请重试") << damage.what;
        EXPECT_NE(WalkError(path).find(damage.refusal), std::string::npos)
            << damage.what << ": " << WalkError(path);
    }
    EXPECT_EQ(WalkError(Fixture("xls_encrypted.xls")).find("加密") != std::string::npos, true);
}

TEST(ExcelWorkbookTest, TheFirstSheetOfTheDirectoryIsReadWhereverItsRecordsLie) {
    // The directory's first entry points at the records of the second sheet: FreeXL passes over
    // the sheet before it, whose cells it must not take for the first sheet's.
    XlwtWorkbook workbook(FileBytes(Fixture("xls_cells.xls")));
    const std::size_t first = workbook.Record(kBoundSheet, 0) + 4;
    const std::size_t second = workbook.Record(kBoundSheet, 1) + 4;
    workbook.Set16(first, workbook.U16(second));
    workbook.Set16(first + 2, workbook.U16(second + 2));
    test::TempDir dir;
    TExcelConnection excel;
    std::string error;
    ASSERT_TRUE(OpenExcelFile(dir.Write("second.xls", workbook.Bytes()), excel, error));
    EXPECT_EQ(CellText(excel, 1, 1), "trap");
    EXPECT_EQ(CellText(excel, 1, 2), "99");
    EXPECT_EQ(CellText(excel, 2, 1), "");
    EXPECT_EQ(CellText(excel, 3, 1), "");
}

// The peak memory of this process grows by less than `limitMb` while it opens `path` and reads
// its first cell; exits 0 if so.
[[noreturn]] void ExitIfOpeningGrowsUnder(const std::string& path, long limitMb) {
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    TExcelConnection excel;
    std::string error;
    const bool opened = OpenExcelFile(path, excel, error);
    const std::string text = CellText(excel, 1, 1);
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    std::exit(opened && !text.empty() && after.ru_maxrss - before.ru_maxrss < limitMb * 1024 ? 0
                                                                                             : 1);
}

TEST(ExcelWorkbookTest, MemoryFollowsTheCellsNotTheSizeTheSheetDeclares) {
    // One value at A1 and a formatted empty cell at IV65536: FreeXL would hold 65536 x 256
    // cells of 16 bytes for it.
    const std::string farBlank = Fixture("xls_far_blank.xls");
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ExitIfOpeningGrowsUnder(farBlank, 64), testing::ExitedWithCode(0), "");
    TExcelConnection excel;
    std::string error;
    ASSERT_TRUE(OpenExcelFile(farBlank, excel, error));
    EXPECT_EQ(Utf8(CellText(excel, 1, 1)), "基金代码");
    EXPECT_EQ(CellText(excel, 65536, 256), "");

    // Values at A1 and IV65536: the used range is that large, and far larger than its data.
    XlwtWorkbook workbook(FileBytes(Fixture("xls_cells.xls")));
    const std::size_t dimension = workbook.Record(kDimension) + 4;
    workbook.Set16(dimension + 4, 0);  // rwMac 65536 (32 bits)
    workbook.Set16(dimension + 6, 1);
    workbook.Set16(dimension + 10, 256);  // colMac
    workbook.SetField(kNumber, 0, 0, 65535);
    workbook.SetField(kNumber, 0, 2, 255);
    test::TempDir dir;
    const std::string farValue = dir.Write("far.xls", workbook.Bytes());
    EXPECT_EQ(OpenError(farValue), "打开指定文件失败,请重试");
    EXPECT_NE(WalkError(farValue).find("范围远大于其数据"), std::string::npos);
}

// Every workbook of tests/data opens and reads (but the encrypted one): they are the seeds of
// the workbook fuzzer (scripts/fuzz-xls), which is only as good as they are valid.
TEST(ExcelWorkbookTest, EveryTestWorkbookOpens) {
    int workbooks = 0;
    for (const auto& entry : std::filesystem::directory_iterator(VESK_TEST_DATA_DIR)) {
        if (entry.path().extension() != ".xls" || entry.path().filename() == "xls_encrypted.xls") {
            continue;
        }
        ++workbooks;
        TExcelConnection excel;
        std::string error;
        ASSERT_TRUE(OpenExcelFile(entry.path().string(), excel, error)) << entry.path();
        int texts = 0;
        for (int row = 1; row <= 20; ++row) {
            for (int column = 1; column <= 20; ++column) {
                texts += ReadCell(excel, row, column).text.empty() ? 0 : 1;
            }
        }
        EXPECT_GT(texts, 0) << entry.path();
    }
    EXPECT_GE(workbooks, 8);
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
    EXPECT_EQ(xls::DateKindOfFormatCode("[DBNum2][$-804]General"), xls::DateKind::None);
}

TEST(ExcelCellTextTest, TextOutsideGbkBecomesOneQuestionMarkACharacter) {
    const struct {
        const char* utf8;
        const char* gbkAsUtf8;
        bool outsideGbk;
    } cases[] = {
        {"华夏成长", "华夏成长", false},
        {"", "", false},
        {"华夏\U00020000成长\U0001F600", "华夏?成长?", true},
        {"a\xFF"
         "b",
         "a?b", true},  // not UTF-8
        {"\xE4\xB8"
         "A",
         "?A", true},  // a character cut short
        {"\xE4\xB8", "?", true},
    };
    for (const auto& c : cases) {
        const xls::GbkText text = xls::GbkOfUtf8(c.utf8);
        EXPECT_EQ(Utf8(text.text), c.gbkAsUtf8) << c.utf8;
        EXPECT_EQ(text.outsideGbk, c.outsideGbk) << c.utf8;
    }
}

TEST(ExcelCellTextTest, CellAddresses) {
    EXPECT_EQ(CellAddress(1, 1), "A1");
    EXPECT_EQ(CellAddress(3, 2), "B3");
    EXPECT_EQ(CellAddress(1, 26), "Z1");
    EXPECT_EQ(CellAddress(1, 27), "AA1");
    EXPECT_EQ(CellAddress(65536, 256), "IV65536");
}

}  // namespace
}  // namespace vesk
