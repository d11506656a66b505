/*
 * Checks the table class against the exact bytes of the file it writes and reads: expected
 * headers, descriptors and records are built here on their own and compared with Bytes(). Tests
 * make a table with CreateDBF or the fixture's CreateTable, open it through Opened, act on it,
 * then compare bytes or field values; failures come back as their message text through ErrorOf.
 * Several tests open two handles on one file, or rewrite the file under an open handle with
 * dir_.Write, to check what a handle sees of changes made elsewhere and what it leaves locked.
 */
#include "dbf/qx_dbf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>

#include "dbf/dbf_test_support.h"
#include "dbf/shared_file.h"

namespace vesk::test {
namespace {

std::string Zeros(std::size_t count) {
    return std::string(count, '\0');
}

// One field descriptor as the format lays it out, written independently of the class.
std::string Descriptor(const std::string& name, char type, int position, int length, int decimals) {
    // 32 bytes: the name padded to 11, the type, the field's one-byte offset in the record, three
    // zero bytes, length, decimals and 14 zero bytes; a name longer than 11 would make the padding
    // count wrap, so callers pass short names.
    return name + Zeros(11 - name.size()) + type + char(position) + Zeros(3) + char(length) +
           char(decimals) + Zeros(14);
}

// A 32-byte header: version 3, date bytes (year modulo 100, month, day), the record count as a
// 32-bit little-endian number with only its low byte set, header length 0xA1 = 161 = 32 * 4 + 33,
// record length 0x1A = 26 = 1 + 8 + 8 + 8 + 1, then 20 zero bytes.
std::string QuoteHeader(const char* date, char count) {
    return std::string("\x03", 1) + std::string(date, 3) + count + Zeros(3) + "\xA1" + Zeros(1) +
           "\x1A" + Zeros(1) + Zeros(20);
}

// Offsets start at 1 because byte 0 of each record is the deletion flag; 0x0D ends the descriptor
// list, so header plus descriptors come to 161 bytes.
const std::string kQuoteDescriptors =
    Descriptor("vc_stoc1", 'C', 1, 8, 0) + Descriptor("ldate2", 'C', 9, 8, 0) +
    Descriptor("en_open3", 'N', 17, 8, 3) + Descriptor("c_exch8", 'C', 25, 1, 0) + "\x0D";

using DbfLayoutTest = DbfFileTest;

TEST_F(DbfLayoutTest, CreateWritesAnEmptyTableWithTheYearModulo100) {
    ASSERT_TRUE(CreateDBF(path_, QuoteFields()));
    EXPECT_EQ(Bytes(), QuoteHeader("\x09\x03\x07", 0) + kQuoteDescriptors);
}

// The clock is moved after creation; the header below still carries the creation date, so Append
// and Post leave the date bytes alone.
TEST_F(DbfLayoutTest, AppendWritesRecordsBeforeOneEndMarkAndKeepsTheHeaderDate) {
    CreateTable(QuoteFields());
    clock_.Set(20240615, 100000);
    auto table = Opened();
    for (const char* code : {"600000", "中文"}) {
        table->Append();
        table->FieldByName("vc_stoc1").SetAsString(Gbk(code));
        table->FieldByName("ldate2").SetAsString("20240614");
        table->FieldByName("en_open3").SetAsString("12.5");
        table->FieldByName("c_exch8").SetAsString("1");
        table->Post();
    }
    EXPECT_EQ(table->RecNo(), 2);
    // Each record is a blank flag, the code left-aligned in 8, the date, 12.5 right-aligned in 8
    // and the exchange byte; the GBK code takes 4 of its 8 bytes. One 0x1A follows the last record
    // only.
    EXPECT_EQ(Bytes(), QuoteHeader("\x09\x03\x07", 2) + kQuoteDescriptors +
                           " 600000  20240614    12.51" + " " + Gbk("中文") +
                           "    20240614    12.51\x1A");
}

TEST_F(DbfLayoutTest, ZapDatesTheHeaderTodayAndCutsTheFileToIt) {
    CreateTable(QuoteFields(), {{"600000", "20240614", "1", "1"}, {"600001", "", "", ""}});
    clock_.Set(20241231, 100000);
    auto table = Opened();
    table->Zap();
    // 0x18, 0x0C, 0x1F are 24, 12, 31 from the clock set above, and the file ends at the
    // descriptors' 0x0D with no 0x1A.
    EXPECT_EQ(Bytes(), QuoteHeader("\x18\x0C\x1F", 0) + kQuoteDescriptors);
    EXPECT_TRUE(table->Bof());
    EXPECT_TRUE(table->Eof());
    EXPECT_EQ(table->RecNo(), 0);
    EXPECT_EQ(table->RecordCount(), 0u);

    table->Append();
    table->Fields(0).SetAsString("X");
    table->Post();
    // 26 bytes: flag, X and 7 spaces, then 17 blanks for the other three fields, so an empty
    // numeric field is written as spaces.
    EXPECT_EQ(Bytes().substr(161), " X" + std::string(24, ' ') + "\x1A");
}

TEST_F(DbfLayoutTest, CreateCutsLongNamesAndTreatsOddNumbersAsZero) {
    ASSERT_TRUE(CreateDBF(path_, {"ABCDEFGHIJKLM|C|5|0", "LEN|N|abc|2", "BIG|N|300|x|extra"}));
    const std::string bytes = Bytes();
    // LEN's length "abc" and BIG's 300, which does not fit a byte, both become 0, so BIG still
    // starts at offset 6; the fifth part of BIG's definition is ignored.
    EXPECT_EQ(bytes.substr(32, 96), Descriptor("ABCDEFGHIJK", 'C', 1, 5, 0) +
                                        Descriptor("LEN", 'N', 6, 0, 2) +
                                        Descriptor("BIG", 'N', 6, 0, 0));
    // Header length 0x81 = 129 = 32 * 3 + 33 and record length 6 = flag + 5 + 0 + 0.
    EXPECT_EQ(bytes.substr(8, 4), std::string("\x81\x00\x06\x00", 4));
}

TEST_F(DbfLayoutTest, CreateReplacesAnExistingFileAndReportsWhatItCannotDo) {
    dir_.Write("table.dbf", "old contents");
    ASSERT_TRUE(CreateDBF(path_, QuoteFields()));
    EXPECT_EQ(Bytes().size(), 161u);

    EXPECT_FALSE(CreateDBF(dir_.File("missing/table.dbf"), QuoteFields()));
    // An empty field list fails before anything is created on disk.
    EXPECT_FALSE(CreateDBF(dir_.File("none.dbf"), {}));
    EXPECT_FALSE(std::filesystem::exists(dir_.File("none.dbf")));

    const std::string folder = dir_.File("folder.dbf");
    std::filesystem::create_directory(folder);
    // A directory at the path cannot be deleted, so creation raises instead of returning false.
    EXPECT_EQ(ErrorOf([&] { CreateDBF(folder, QuoteFields()); }),
              "预创建的DBF文件已存在，并在删除时失败，请检查。文件名:" + folder);
}

using DbfFieldTest = DbfFileTest;

TEST_F(DbfFieldTest, SetAsStringAlignsByTypeAndCutsToTheLength) {
    struct Case {
        const char* definition;
        std::string value;
        std::string stored;
        std::string read;
    };
    const std::string thirty = "abcdefghijklmnopqrstuvwxyz0123";
    // N and F are right-aligned, C and D left-aligned; AsString drops trailing blanks but keeps
    // leading ones, as " ab" and "    1234" show.
    const std::vector<Case> cases = {
        {"NUM|N|8|0", "1234", "    1234", "    1234"},
        {"TEXT|C|20|0", thirty, thirty.substr(0, 20), thirty.substr(0, 20)},
        {"FLT|F|6|2", "1.5", "   1.5", "   1.5"},
        {"CUTN|N|4|0", "123456", "1234", "1234"},
        {"LEFT|C|6|0", " ab", " ab   ", " ab"},
        {"GBK|C|6|0", Gbk("中文"), Gbk("中文") + "  ", Gbk("中文")},
        // The cut keeps whole characters: no half of 字 at the end.
        {"GBKCUT|C|5|0", Gbk("中文字"), Gbk("中文") + " ", Gbk("中文")},
        {"GBKNUM|N|4|0", Gbk("a中文"), Gbk(" a中"), Gbk(" a中")},
        {"DATE|D|8|0", "2024", "2024    ", "2024"},
    };
    StringList definitions;
    StringList values;
    std::string expected = " ";
    for (const auto& c : cases) {
        definitions.push_back(c.definition);
        values.push_back(c.value);
        expected += c.stored;
    }
    CreateTable(definitions, {values});

    // Data starts after 32 bytes per field plus the 33 of header start and terminator; expected
    // began with the blank deletion flag.
    EXPECT_EQ(Bytes().substr(32 * cases.size() + 33), expected + "\x1A");
    auto table = Opened();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(table->Fields(static_cast<int>(i)).AsString(), cases[i].read)
            << cases[i].definition;
    }
}

TEST_F(DbfFieldTest, ReadsNumbersFromTheText) {
    struct Case {
        const char* text;
        int integer;
        double number;  // NaN: AsFloat raises
    };
    const double kError = std::nan("");
    // AsInteger yields 0 for anything not a plain integer, including 4.5 and a value past the int
    // range, while AsFloat raises on empty text, trailing letters, overflow and inf or nan.
    const std::vector<Case> cases = {
        {"", 0, kError},      {"  42", 42, 42},
        {"-7", -7, -7},       {"+5", 5, 5},
        {"4.5", 0, 4.5},      {"abc", 0, kError},
        {"12abc", 0, kError}, {"99999999999", 0, 99999999999.0},
        {"1e400", 0, kError}, {"-1e400", 0, kError},
        {"inf", 0, kError},   {"nan", 0, kError},
    };
    CreateTable({"VAL|C|12|0", "BLANKN|N|8|0"});
    auto table = Opened();
    table->Append();
    TField& field = table->FieldByName("VAL");
    EXPECT_EQ(table->FieldByName("BLANKN").AsInteger(), 0);
    for (const auto& c : cases) {
        field.SetAsString(c.text);
        EXPECT_EQ(field.AsInteger(), c.integer) << c.text;
        if (std::isnan(c.number)) {
            EXPECT_EQ(ErrorOf([&] { field.AsFloat(); }),
                      std::string("字段VAL的值[") + c.text + "]不是有效的数字");
        } else {
            EXPECT_DOUBLE_EQ(field.AsFloat(), c.number) << c.text;
        }
    }
}

TEST_F(DbfFieldTest, FindsFieldsByNameWithoutRegardToCaseButNotBeyond11Characters) {
    CreateTable({"ABCDEFGHIJKLM|C|5|0", "vc_stoc1|C|8|0"});
    auto table = Opened();
    EXPECT_EQ(table->Fields(0).Name(), "ABCDEFGHIJK");
    EXPECT_EQ(&table->FieldByName("abcdefghijk"), &table->Fields(0));
    EXPECT_EQ(&table->FieldByName("VC_STOC1"), &table->Fields(1));
    // Stored names are cut to 11 characters, so the full 13-character name no longer matches.
    EXPECT_EQ(ErrorOf([&] { table->FieldByName("ABCDEFGHIJKLM"); }),
              path_ + "找不到字段ABCDEFGHIJKLM");
    EXPECT_EQ(ErrorOf([&] { table->Fields(2); }), path_ + "的字段序号超出范围(2)");
}

// Opening a damaged file: each case takes a valid table of two records and damages it.
TEST_F(DbfFileTest, OpeningRejectsDamagedFilesAndStaysClosed) {
    struct Case {
        const char* fault;
        std::function<std::string(std::string)> damage;
        std::string error;
    };
    // Overwrites a 16-bit little-endian header value: offset 8 holds the header length, offset 10
    // the record length.
    const auto withShort = [](std::size_t offset, std::uint16_t value) {
        return [=](std::string bytes) {
            bytes[offset] = char(value & 0xFF);
            bytes[offset + 1] = char(value >> 8);
            return bytes;
        };
    };
    // 63 leaves 30 bytes after the fixed 33, not a whole descriptor; the cut file ends 5 bytes
    // into the third descriptor; 20 is shorter than the 26 the fields need; and a header that
    // counts two records with none behind it fails in Open's first read of record 1.
    const std::vector<Case> cases = {
        {"empty file", [](std::string) { return std::string(); }, "不是有效的DBF文件"},
        {"header cut at 31 bytes", [](std::string b) { return b.substr(0, 31); },
         "不是有效的DBF文件"},
        {"header length 63", withShort(8, 63), "的字段个数无效"},
        {"header length for 255 fields", withShort(8, 32 * 255 + 33), "的字段个数无效"},
        {"descriptors cut", [](std::string b) { return b.substr(0, 32 + 32 * 3 + 5); },
         "的字段个数错误"},
        {"record length shorter than the fields", withShort(10, 20), "不是有效的DBF文件"},
        {"records missing", [](std::string b) { return b.substr(0, 161); }, "记录号超出范围(1)"},
    };
    CreateTable(QuoteFields(), {{"A", "1", "1", "1"}, {"B", "2", "2", "2"}});
    const std::string valid = Bytes();
    for (const auto& c : cases) {
        dir_.Write("table.dbf", c.damage(valid));
        TQxDBFx table;
        table.SetFileName(path_);
        EXPECT_EQ(ErrorOf([&] { table.Open(); }), path_ + c.error) << c.fault;
        // Every failed Open leaves the table closed.
        EXPECT_FALSE(table.Active()) << c.fault;
    }
    TQxDBFx missing;
    missing.SetFileName(dir_.File("missing.dbf"));
    EXPECT_EQ(ErrorOf([&] { missing.Open(); }), dir_.File("missing.dbf") + "打开失败");
}

TEST_F(DbfFileTest, ClosedAndOpenTablesRefuseWhatNeedsTheOtherState) {
    CreateTable(QuoteFields());
    TQxDBFx table;
    table.SetFileName(path_);
    const std::vector<std::function<void()>> needOpen = {
        [&] { table.RecordCount(); }, [&] { table.Fields(0); }, [&] { table.FieldByName("x"); },
        [&] { table.Go(1); },         [&] { table.Next(); },    [&] { table.Append(); },
        [&] { table.Edit(); },        [&] { table.Post(); },    [&] { table.Zap(); },
    };
    for (std::size_t i = 0; i < needOpen.size(); ++i) {
        EXPECT_EQ(ErrorOf(needOpen[i]), "文件尚未打开") << "operation " << i;
    }
    table.Open();
    EXPECT_EQ(ErrorOf([&] { table.SetFileName("other.dbf"); }), "文件已经打开");
    EXPECT_EQ(ErrorOf([&] { table.SetReadOnly(true); }), "文件已经打开");
    table.Close();
    // Close resets the position to 0 with both Bof and Eof set.
    EXPECT_EQ(table.RecNo(), 0);
    EXPECT_TRUE(table.Bof() && table.Eof());
}

using DbfNavigationTest = DbfFileTest;

TEST_F(DbfNavigationTest, EmptyTableIsAtBothEnds) {
    CreateTable(QuoteFields());
    auto table = Opened();
    EXPECT_TRUE(table->Bof() && table->Eof());
    table->Go(0);
    EXPECT_TRUE(table->Bof() && table->Eof());
    table->Next();
    EXPECT_TRUE(table->Bof() && table->Eof());
    // Next still moves the position on an empty table, to 1, without leaving either end.
    EXPECT_EQ(table->RecNo(), 1);
}

TEST_F(DbfNavigationTest, WalksTheRecordsAndStopsOnePastTheLast) {
    CreateTable(QuoteFields(), {{"A"}, {"B"}, {"C"}});
    auto table = Opened();
    TField& code = table->Fields(0);
    EXPECT_EQ(table->RecNo(), 1);
    EXPECT_FALSE(table->Bof() || table->Eof());
    std::string seen;
    while (!table->Eof()) {
        seen += code.AsString();
        table->Next();
    }
    EXPECT_EQ(seen, "ABC");
    EXPECT_EQ(table->RecNo(), 4);
    EXPECT_FALSE(table->Bof());
    // One past the last record the fields read empty.
    EXPECT_EQ(code.AsString(), "");

    // A negative number lands on the first record and sets Bof.
    table->Go(-3);
    EXPECT_EQ(code.AsString(), "A");
    EXPECT_TRUE(table->Bof());
    EXPECT_FALSE(table->Eof());
    table->Go(3);
    EXPECT_EQ(code.AsString(), "C");
}

TEST_F(DbfNavigationTest, AShortReadKeepsThePreviousRecordAndNoLock) {
    CreateTable(QuoteFields(), {{"A"}, {"B"}, {"C"}});
    // 161 + 2 * 26 keeps two whole records and 10 bytes of the third.
    dir_.Write("table.dbf", Bytes().substr(0, 161 + 2 * 26 + 10));  // the third record cut
    auto table = Opened();
    table->Go(2);
    EXPECT_EQ(ErrorOf([&] { table->Go(3); }), path_ + "记录号超出范围(3)");
    EXPECT_EQ(table->RecNo(), 2);
    EXPECT_EQ(table->Fields(0).AsString(), "B");
    EXPECT_FALSE(table->Eof());

    auto other =
        SharedFile::Open(path_, SharedFile::Access::ReadWrite, SharedFile::Sharing::Shared);
    // Another handle can lock the first 4 GiB, so the failed read left no record lock behind.
    EXPECT_TRUE(other->TryLock(0, 0x100000000ull));
}

// Another program appends while the table is open: the reader sees the new records without
// reopening, whether it stood on the last record or at the end of an empty table.
TEST_F(DbfNavigationTest, RecordsAppendedByAnotherProgramBecomeReachable) {
    CreateTable(QuoteFields());
    auto reader = Opened(/*readOnly=*/true);
    auto writer = Opened();
    const auto append = [&](const char* code) {
        writer->Append();
        writer->Fields(0).SetAsString(code);
        writer->Post();
    };
    append("A");
    reader->Next();
    EXPECT_FALSE(reader->Eof());
    EXPECT_EQ(reader->Fields(0).AsString(), "A");

    append("B");
    reader->Next();
    EXPECT_EQ(reader->Fields(0).AsString(), "B");
    EXPECT_EQ(reader->RecordCount(), 2u);

    reader->Next();
    EXPECT_TRUE(reader->Eof());
    append("C");
    // Go rereads the file, so a record written after the reader hit Eof is reached without
    // reopening.
    reader->Go(3);
    EXPECT_FALSE(reader->Eof());
    EXPECT_EQ(reader->Fields(0).AsString(), "C");
}

// Without read locks the table reads records ahead in blocks; walking across several blocks,
// going back, standing on a record rewritten by another program and meeting a cut last record
// must give what reading record by record gives.
TEST_F(DbfNavigationTest, ReadingWithoutLocksMatchesTheFileAcrossBlocks) {
    constexpr int kRecords = 6000;  // several blocks of quote records
    std::vector<StringList> rows;
    for (int i = 1; i <= kRecords; ++i) {
        rows.push_back({std::to_string(i)});
    }
    CreateTable(QuoteFields(), rows);
    auto table = Opened(/*readOnly=*/true);
    table->SetNoReadLock(true);
    TField& code = table->Fields(0);
    int expected = 1;
    for (; !table->Eof(); table->Next()) {
        ASSERT_EQ(code.AsInteger(), expected) << "at record " << table->RecNo();
        ++expected;
    }
    EXPECT_EQ(expected, kRecords + 1);

    table->Go(2);
    auto writer = Opened();
    writer->Go(2);
    writer->Edit();
    writer->Fields(0).SetAsString("two");
    writer->Post();
    // Going to record 2 again returns the rewritten value rather than the copy read ahead in the
    // block.
    table->Go(2);
    EXPECT_EQ(code.AsString(), "two");
    // A jump forward then one record back crosses into an earlier block.
    table->Go(5000);
    table->Go(4999);
    EXPECT_EQ(code.AsInteger(), 4999);

    // The last record keeps 25 of its 26 bytes.
    dir_.Write("table.dbf", Bytes().substr(0, 161 + (kRecords - 1) * 26 + 25));
    table = Opened(/*readOnly=*/true);
    table->SetNoReadLock(true);
    table->Go(kRecords - 100);
    while (table->RecNo() < kRecords - 1) {
        table->Next();
    }
    EXPECT_EQ(ErrorOf([&] { table->Next(); }), path_ + "记录号超出范围(6000)");
    EXPECT_EQ(table->RecNo(), kRecords - 1);
    EXPECT_EQ(table->Fields(0).AsInteger(), kRecords - 1);
}

TEST_F(DbfNavigationTest, TwoAppendersNeverWriteTheSameRecord) {
    CreateTable(QuoteFields());
    auto first = Opened();
    auto second = Opened();
    for (const char* code : {"A", "B", "C", "D"}) {
        // A and C (odd codes) go to the first handle, B and D to the second, so each append must
        // land after the other handle's record.
        auto& table = code[0] % 2 ? first : second;
        table->Append();
        table->Fields(0).SetAsString(code);
        table->Post();
    }
    auto reader = Opened(true);
    std::string seen;
    for (; !reader->Eof(); reader->Next()) {
        seen += reader->Fields(0).AsString();
    }
    EXPECT_EQ(seen, "ABCD");
    EXPECT_EQ(first->RecNo(), 3);
    EXPECT_EQ(second->RecNo(), 4);
}

using DbfEditTest = DbfFileTest;

TEST_F(DbfEditTest, PostRewritesTheCurrentRecordInPlace) {
    CreateTable(QuoteFields(), {{"A", "1"}, {"B", "2"}, {"C", "3"}});
    const std::string before = Bytes();
    auto table = Opened();
    table->Go(2);
    table->Edit();
    EXPECT_EQ(table->State(), DbfState::Edit);
    table->Fields(0).SetAsString("Z");
    table->Post();
    EXPECT_EQ(table->State(), DbfState::Browse);

    std::string expected = before;
    // 161 + 26 skips the header and record 1, and + 1 skips the flag, reaching the first byte of
    // the code; Z replaces B and the padding is unchanged.
    expected[161 + 26 + 1] = 'Z';
    EXPECT_EQ(Bytes(), expected);
}

TEST_F(DbfEditTest, PostRefusesWritesThatWouldMissTheRecord) {
    CreateTable(QuoteFields(), {{"A"}});
    const std::string before = Bytes();
    auto table = Opened();
    // Position 2 is past the only record, so Post has no record to write to.
    table->Next();  // past the end
    table->Edit();
    table->Fields(0).SetAsString("Z");
    EXPECT_EQ(ErrorOf([&] { table->Post(); }), path_ + "记录号超出范围(2)");
    EXPECT_EQ(table->State(), DbfState::Browse);

    table->Zap();  // no record is current afterwards
    table->Edit();
    // After Zap the position is 0, which Post also refuses.
    EXPECT_EQ(ErrorOf([&] { table->Post(); }), path_ + "记录号超出范围(0)");

    dir_.Write("table.dbf", before);
    auto readOnly = Opened(/*readOnly=*/true);
    readOnly->Append();
    // A read-only handle may start an append but fails to write it, leaving the file as it was.
    EXPECT_EQ(ErrorOf([&] { readOnly->Post(); }), path_ + "写入失败");
    EXPECT_EQ(Bytes(), before);
}

TEST_F(DbfEditTest, ClosingDropsAPendingAppend) {
    CreateTable(QuoteFields(), {{"A"}});
    const std::string before = Bytes();
    {
        auto table = Opened();
        table->Append();
        table->Fields(0).SetAsString("B");
    }
    // The table is destroyed without Post, and nothing reaches the file.
    EXPECT_EQ(Bytes(), before);
}

TEST_F(DbfFileTest, ExclusiveOpeningKeepsOthersOut) {
    CreateTable(QuoteFields());
    TQxDBFx owner;
    owner.SetFileName(path_);
    owner.SetExclusive(true);
    owner.Open();
    TQxDBFx other;
    other.SetFileName(path_);
    EXPECT_EQ(ErrorOf([&] { other.Open(); }), path_ + "打开失败");
    owner.Close();
    // Once the owner closes, a shared opening succeeds, and that opening in turn keeps a new
    // exclusive one out.
    other.Open();
    owner.SetExclusive(true);
    EXPECT_EQ(ErrorOf([&] { owner.Open(); }), path_ + "打开失败");
}

}  // namespace
}  // namespace vesk::test
