/*
 * Tests IniFile, which reads and writes a sectioned key=value file by its path, matching section
 * and key names without case and returning the caller's default for anything absent. State lives
 * in the file: a reader built before any write still sees every write made through another object
 * on the same path. A plain write edits only the line of its key, or adds one, and keeps the
 * file's line endings and byte-order mark. Plain writes, deletes and erases swallow a refusal by
 * the system, while WriteChecked applies several sections in one rewrite and throws an Error when
 * it is refused.
 */
#include "common/ini_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/error.h"
#include "common/text.h"
#include "support/temp_dir.h"

namespace vesk {
namespace {

// With no file on disk every read gives the caller's default, and the last check shows that
// reading never creates the file.
TEST(IniFileTest, MissingFileReadsAsDefaults) {
    test::TempDir dir;
    IniFile ini(dir.File("none.ini"));
    EXPECT_EQ(ini.ReadString("S", "K", "dflt"), "dflt");
    EXPECT_EQ(ini.ReadInteger("S", "K", 7), 7);
    EXPECT_TRUE(ini.ReadBool("S", "K", true));
    EXPECT_FALSE(ini.SectionExists("S"));
    EXPECT_TRUE(ini.ReadSection("S").empty());
    EXPECT_FALSE(std::filesystem::exists(dir.File("none.ini")));
}

// The value keeps its raw GBK bytes, including the inner "|", and loses only its outer spaces,
// while "transmissionA" and "TRANSMISSIONa" name one section.
TEST(IniFileTest, NamesCompareWithoutCaseAndValuesAreTrimmedBytes) {
    test::TempDir dir;
    const std::string gbkValue = "  基金|净值 "_gbk;
    const auto path =
        dir.Write("a.ini", "[TRANSMISSIONa]\r\nPath =  " + gbkValue + "\r\nCHECK=2\r\nTIME=9x\r\n");
    IniFile ini(path);
    EXPECT_EQ(ini.ReadString("transmissionA", "PATH", ""), "基金|净值"_gbk);
    // "2" counts as true, so ReadBool takes more than a literal 1.
    EXPECT_TRUE(ini.ReadBool("TRANSMISSIONA", "check", false));
    EXPECT_EQ(ini.ReadInteger("TRANSMISSIONA", "CHECK", 0), 2);
    // "9x" is not a whole integer, so the default comes back rather than its leading 9.
    EXPECT_EQ(ini.ReadInteger("TRANSMISSIONA", "TIME", -1), -1);  // not an integer
    EXPECT_TRUE(ini.SectionExists("transmissiona"));
}

TEST(IniFileTest, WritesCreateTheFileAndSectionAndAreSeenByOtherObjects) {
    test::TempDir dir;
    IniFile writer(dir.File("VESK.ini"));
    IniFile reader(dir.File("VESK.ini"));
    writer.WriteString("TRANSMISSION9", "PATH", "/x/MENT.txt");
    writer.WriteInteger("TRANSMISSION9", "TIME", 93000);
    writer.WriteBool("TRANSMISSION9", "CHECK", true);
    // Because names match without case, this replaces the PATH value instead of adding a fourth
    // key, which is why ReadSection lists three names.
    writer.WriteString("transmission9", "path", "/y.dbf");  // same key, other case
    EXPECT_EQ(reader.ReadString("TRANSMISSION9", "PATH", ""), "/y.dbf");
    EXPECT_EQ(reader.ReadInteger("TRANSMISSION9", "TIME", 0), 93000);
    EXPECT_EQ(reader.ReadSection("TRANSMISSION9"),
              (std::vector<std::string>{"PATH", "TIME", "CHECK"}));
    // Either spelling of the stored key passes, so the case the rewrite keeps is left open.
    EXPECT_EQ(dir.Read("VESK.ini").find("path=/y.dbf") != std::string::npos ||
                  dir.Read("VESK.ini").find("PATH=/y.dbf") != std::string::npos,
              true);
}

// A value wholly in double or single quotes loses them and keeps inner spaces, and of two keys or
// two headers differing only in case the first wins: K reads "first", not "second" or "other
// section".
TEST(IniFileTest, ReadsAsTheProfileFunctionsRead) {
    test::TempDir dir;
    IniFile ini(dir.Write("a.ini",
                          "; note\r\n[S]\r\nQ=\"  quoted  \"\r\nK=first\r\nk=second\r\n"
                          "Half=\"open\r\nS1='single'\r\n[s]\r\nK=other section\r\n"));
    EXPECT_EQ(ini.ReadString("S", "Q", ""), "  quoted  ");
    EXPECT_EQ(ini.ReadString("S", "K", ""), "first");
    // An opening quote without its closing one is kept as part of the value.
    EXPECT_EQ(ini.ReadString("S", "Half", ""), "\"open");
    EXPECT_EQ(ini.ReadString("S", "S1", ""), "single");
    // Each key is listed once, in file order, under the spelling it first had.
    EXPECT_EQ(ini.ReadSection("S"), (std::vector<std::string>{"Q", "K", "Half", "S1"}));
    EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"S"}));
}

// Saved by an editor that puts a UTF-8 byte-order mark first: the first section is found, and a
// write changes its key there instead of adding a second, empty section.
TEST(IniFileTest, AByteOrderMarkIsSkippedOnReadingAndKeptOnWriting) {
    test::TempDir dir;
    IniFile ini(dir.Write("a.ini", "\xEF\xBB\xBF[SCHEDULE]\r\nSettleSeconds=9\r\n"));
    EXPECT_EQ(ini.ReadInteger("SCHEDULE", "SettleSeconds", 0), 9);
    EXPECT_EQ(ini.ReadSections(), std::vector<std::string>{"SCHEDULE"});
    ini.WriteString("SCHEDULE", "SettleSeconds", "3");
    // Only the value changed: the mark, the header and the CRLF endings are written back as read.
    EXPECT_EQ(dir.Read("a.ini"), "\xEF\xBB\xBF[SCHEDULE]\r\nSettleSeconds=3\r\n");
}

// Each case writes S/K=9 into the given file and expects the whole file byte for byte. For "k = 1
// " the first matching line becomes "k=9", keeping the key's spelling and dropping the spaces.
TEST(IniFileTest, AWriteChangesOnlyTheLineOfItsKey) {
    struct Case {
        const char* what;
        const char* before;
        const char* after;
    };
    const Case cases[] = {
        {"the first of two equal keys, other lines kept", "; c\r\n[S]\r\nk = 1 \r\n; x\r\nK=2\r\n",
         "; c\r\n[S]\r\nk=9\r\n; x\r\nK=2\r\n"},
        {"a new key after the section's last line, blank lines kept",
         "[S]\r\nA=1\r\n\r\n[T]\r\nB=2\r\n", "[S]\r\nA=1\r\nK=9\r\n\r\n[T]\r\nB=2\r\n"},
        {"a new section at the end, no blank line", "[T]\r\nB=2\r\n",
         "[T]\r\nB=2\r\n[S]\r\nK=9\r\n"},
        {"LF lines stay LF", "[T]\nB=2\n", "[T]\nB=2\n[S]\nK=9\n"},
        {"a last line without an end", "[S]\r\nA=1", "[S]\r\nA=1\r\nK=9\r\n"},
        {"a new file is CRLF", "", "[S]\r\nK=9\r\n"},
    };
    for (const auto& c : cases) {
        // A fresh folder per case, so no case reads a file left by another.
        test::TempDir dir;
        IniFile ini(dir.Write("a.ini", c.before));
        ini.WriteString("S", "K", "9");
        EXPECT_EQ(dir.Read("a.ini"), c.after) << c.what;
        // Reading back shows the new line sits where the parser looks, for instance before the
        // blank line and the [T] header in the second case.
        EXPECT_EQ(ini.ReadString("S", "K", ""), "9") << c.what;
    }
}

// The lower-case name still finds [A], and [B] with its key survives.
TEST(IniFileTest, EraseSectionLeavesTheOthers) {
    test::TempDir dir;
    IniFile ini(dir.Write("a.ini", "[A]\nk=1\n[B]\nk=2\n"));
    ini.EraseSection("a");
    EXPECT_FALSE(ini.SectionExists("A"));
    EXPECT_EQ(ini.ReadInteger("B", "k", 0), 2);
    EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"B"}));
}

// A missing folder, a folder in the file's place and a read-only file all refuse the write, and
// none of them throws.
TEST(IniFileTest, AWriteTheSystemRefusesIsLostSilently) {
    test::TempDir dir;
    IniFile ini(dir.File("no-such-folder/a.ini"));
    EXPECT_NO_THROW(ini.WriteString("S", "K", "v"));
    EXPECT_EQ(ini.ReadString("S", "K", "dflt"), "dflt");

    std::filesystem::create_directory(dir.File("folder.ini"));  // a folder where the file goes
    IniFile folder(dir.File("folder.ini"));
    EXPECT_NO_THROW(folder.WriteString("S", "K", "v"));
    EXPECT_EQ(folder.ReadString("S", "K", "dflt"), "dflt");

    IniFile readOnly(dir.Write("read-only.ini", "[S]\r\nK=kept\r\n"));
    // Owner read alone removes write permission, so every change below is refused.
    std::filesystem::permissions(readOnly.FileName(), std::filesystem::perms::owner_read);
    EXPECT_NO_THROW(readOnly.WriteString("S", "K", "v"));
    EXPECT_NO_THROW(readOnly.DeleteKey("S", "K"));
    EXPECT_NO_THROW(readOnly.EraseSection("S"));
    // The refused write, delete and erase leave the file's bytes exactly as written.
    EXPECT_EQ(dir.Read("read-only.ini"), "[S]\r\nK=kept\r\n");
}

// Each entry names a section, its key/value pairs and, as a third field, whether the section is
// replaced rather than merged.
TEST(IniFileTest, ACheckedWriteStoresSeveralSectionsAndRaisesWhatTheSystemRefused) {
    test::TempDir dir;
    const auto path = dir.Write("a.ini", "[A]\r\nK=old\r\n");
    IniFile ini(path);
    ini.WriteChecked({{"A", {{"K", "new"}, {"L", "1"}}}, {"B", {{"M", "2"}}}});
    EXPECT_EQ(ini.ReadString("A", "K", ""), "new");
    EXPECT_EQ(ini.ReadString("A", "L", ""), "1");
    EXPECT_EQ(ini.ReadString("B", "M", ""), "2");

    // A replaced section loses its old keys in the same rewrite; one without values goes.
    ini.WriteChecked({{"A", {{"L", "2"}}, true}, {"B", {}, true}});
    // K from the first write went with the replacement, leaving only L.
    EXPECT_EQ(ini.ReadSection("A"), std::vector<std::string>{"L"});
    EXPECT_FALSE(ini.SectionExists("B"));
    // A is restored to K=new so the refused write below can be checked against a known value.
    ini.WriteChecked({{"A", {{"K", "new"}, {"L", "1"}}}});

    // A read-only file can be read but not replaced.
    std::filesystem::permissions(path, std::filesystem::perms::owner_read);
    // The whole batch is refused together: A keeps K=new and section C never appears.
    try {
        ini.WriteChecked({{"A", {{"K", "lost"}}}, {"C", {{"N", "3"}}}});
        FAIL() << "the refused write was reported as done";
    } catch (const Error& error) {
        // The message is the fixed prefix, then the path, then the system's reason in parentheses.
        EXPECT_EQ(error.what(), "写入配置文件失败："_gbk + path + " (Permission denied)");
    }
    EXPECT_EQ(ini.ReadString("A", "K", ""), "new");
    EXPECT_FALSE(ini.SectionExists("C"));
}

}  // namespace
}  // namespace vesk
