#include "common/fs_path.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/ini_file.h"
#include "common/text.h"
#include "support/temp_dir.h"

namespace vesk {
namespace {

TEST(FsPathTest, GbkNamesBecomeTheFileSystemsAndBack) {
    struct Case {
        std::string module;  // as the module holds it
        std::string disk;    // as the file system names it
    };
    const Case cases[] = {
        {Gbk("/srv/导出/净值20261213.dbf"), "/srv/导出/净值20261213.dbf"},
        {"/srv/plain/file.dbf", "/srv/plain/file.dbf"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FsPath(c.module), c.disk);
        EXPECT_EQ(GbkPath(c.disk), c.module);
    }
    // Bytes that are not GBK (or have no GBK form) are passed on, never turned into "?".
    const std::string notGbk = "/srv/\x81\x20x";
    EXPECT_EQ(FsPath(notGbk), notGbk);
    EXPECT_EQ(GbkPath("/srv/\xF0\x9F\x98\x80"), "/srv/\xF0\x9F\x98\x80");
}

TEST(FsPathTest, AnIniFileInAChineseFolderIsTheFolderAShellSees) {
    test::TempDir dir;
    std::filesystem::create_directory(dir.Path() / "配置");
    const std::string path = Gbk((dir.Path() / "配置" / "VESK.ini").string());
    IniFile(path).WriteChecked({{"TRANSMISSION4", {{"PATH", Gbk("净值.dbf")}}}});
    EXPECT_TRUE(std::filesystem::is_regular_file(dir.Path() / "配置" / "VESK.ini"));
    EXPECT_EQ(IniFile(path).ReadString("TRANSMISSION4", "PATH", ""), Gbk("净值.dbf"));
    EXPECT_EQ(dir.Names().size(), 1u);  // no second folder named in GBK bytes
}

}  // namespace
}  // namespace vesk
