#include "common/ini_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/error.h"
#include "common/text.h"
#include "support/temp_dir.h"

namespace vesk {
namespace {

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

TEST(IniFileTest, NamesCompareWithoutCaseAndValuesAreTrimmedBytes) {
    test::TempDir dir;
    const std::string gbkValue = "  基金|净值 "_gbk;
    const auto path =
        dir.Write("a.ini", "[TRANSMISSIONa]\r\nPath =  " + gbkValue + "\r\nCHECK=2\r\nTIME=9x\r\n");
    IniFile ini(path);
    EXPECT_EQ(ini.ReadString("transmissionA", "PATH", ""), "基金|净值"_gbk);
    EXPECT_TRUE(ini.ReadBool("TRANSMISSIONA", "check", false));
    EXPECT_EQ(ini.ReadInteger("TRANSMISSIONA", "CHECK", 0), 2);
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
    writer.WriteString("transmission9", "path", "/y.dbf");  // same key, other case
    EXPECT_EQ(reader.ReadString("TRANSMISSION9", "PATH", ""), "/y.dbf");
    EXPECT_EQ(reader.ReadInteger("TRANSMISSION9", "TIME", 0), 93000);
    EXPECT_EQ(reader.ReadSection("TRANSMISSION9"),
              (std::vector<std::string>{"PATH", "TIME", "CHECK"}));
    EXPECT_EQ(dir.Read("VESK.ini").find("path=/y.dbf") != std::string::npos ||
                  dir.Read("VESK.ini").find("PATH=/y.dbf") != std::string::npos,
              true);
}

TEST(IniFileTest, EraseSectionLeavesTheOthers) {
    test::TempDir dir;
    IniFile ini(dir.Write("a.ini", "[A]\nk=1\n[B]\nk=2\n"));
    ini.EraseSection("a");
    EXPECT_FALSE(ini.SectionExists("A"));
    EXPECT_EQ(ini.ReadInteger("B", "k", 0), 2);
    EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"B"}));
}

TEST(IniFileTest, AWriteTheSystemRefusesIsLostSilently) {
    test::TempDir dir;
    IniFile ini(dir.File("no-such-folder/a.ini"));
    EXPECT_NO_THROW(ini.WriteString("S", "K", "v"));
    EXPECT_EQ(ini.ReadString("S", "K", "dflt"), "dflt");
}

TEST(IniFileTest, ACheckedWriteStoresSeveralSectionsAndRaisesWhatTheSystemRefused) {
    test::TempDir dir;
    const auto path = dir.Write("a.ini", "[A]\r\nK=old\r\n");
    IniFile ini(path);
    ini.WriteChecked({{"A", {{"K", "new"}, {"L", "1"}}}, {"B", {{"M", "2"}}}});
    EXPECT_EQ(ini.ReadString("A", "K", ""), "new");
    EXPECT_EQ(ini.ReadString("A", "L", ""), "1");
    EXPECT_EQ(ini.ReadString("B", "M", ""), "2");

    // The temporary name taken by a folder: the file can be read but not replaced.
    std::filesystem::create_directory(path + ".tmp");
    try {
        ini.WriteChecked({{"A", {{"K", "lost"}}}, {"C", {{"N", "3"}}}});
        FAIL() << "the refused write was reported as done";
    } catch (const Error& error) {
        EXPECT_EQ(std::string(error.what()).rfind("写入配置文件失败："_gbk + path, 0), 0u)
            << error.what();
    }
    EXPECT_EQ(ini.ReadString("A", "K", ""), "new");
    EXPECT_FALSE(ini.SectionExists("C"));
}

}  // namespace
}  // namespace vesk
