/*
 * Checks the Wind page of the settings against INI files in a fresh program folder. With the
 * off-exchange flag false, ReadWindPage and WriteWindPage use the Wind bank INI. With it true, the
 * fund type goes through the mission INI and the Wind bank file is left byte for byte as it was.
 */
#include "sync/wind_page.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/ini_file.h"
#include "support/temp_dir.h"
#include "tasks/mission.h"

namespace vesk {
namespace {

struct WindPageTest : ::testing::Test {
    test::TempDir dir;
    // Declared after dir so that it is destroyed first: VESK_HOME is restored before the folder is
    // removed.
    test::ScopedHome home{dir.Path()};
};

TEST_F(WindPageTest, OnlyZeroTicksABoxAndMissingValuesTakeTheDefaults) {
    // Only WINDINFO is 0, so only it is ticked. BOND=2 reads as unticked, like the missing STOCK,
    // and the absent database and fund-type keys give the defaults checked below.
    dir.Write("VESK_WIND_BANK.ini", "[SELECTINFO]\r\nWINDINFO=0\r\nBOND=2\r\n");
    const auto values = ReadWindPage(false);
    EXPECT_TRUE(values.windInfo);
    EXPECT_FALSE(values.bond);
    EXPECT_FALSE(values.stock);
    EXPECT_EQ(values.dbName, "derezuze2");
    EXPECT_EQ(values.fundType, "6");
}

TEST_F(WindPageTest, UntickedBoxesWriteOneAndReadBackUnticked) {
    dir.Write("VESK_WIND_BANK.ini",
              "[SELECTINFO]\r\nWINDINFO=0\r\nBOND=0\r\nSTOCK=0\r\n[PBankZxInfo]\r\nCount=1\r\n");
    // The padded name and fund type must come back trimmed, every unticked box is written as 1,
    // and the PBankZxInfo section already in the file must survive the write.
    WriteWindPage({false, false, false, " windb ", " 4 "}, false);
    const IniFile wind(WindIniPath());
    for (const char* key : {"WINDINFO", "BOND", "STOCK"}) {
        EXPECT_EQ(wind.ReadString("SELECTINFO", key, ""), "1") << key;
    }
    EXPECT_EQ(wind.ReadString("FDBNAME", "FDBNAME", ""), "windb");
    EXPECT_EQ(wind.ReadString("FEXCTYPE", "FFUNDTYPE", ""), "4");
    EXPECT_EQ(wind.ReadString("PBankZxInfo", "Count", ""), "1");
    const auto values = ReadWindPage(false);
    EXPECT_FALSE(values.windInfo || values.bond || values.stock);
    // Without the off-exchange flag, nothing creates the mission INI.
    EXPECT_FALSE(std::filesystem::exists(MissionIniPath()));
}

TEST_F(WindPageTest, TheOffExchangeVariantKeepsToTheFundTypeOfVeskIni) {
    dir.Write("VESK.ini", "[FEXCTYPE]\r\nFFUNDTYPE=4\r\n");
    dir.Write("VESK_WIND_BANK.ini", "[FEXCTYPE]\r\nFFUNDTYPE=6\r\n");
    EXPECT_EQ(ReadWindPage(true).fundType, "4");
    EXPECT_EQ(ReadWindPage(false).fundType, "6");
    // Kept so the write with the flag true can be shown to leave the Wind bank file untouched.
    const std::string windBefore = dir.Read("VESK_WIND_BANK.ini");
    WriteWindPage({true, true, true, "other", "6"}, true);
    EXPECT_EQ(IniFile(MissionIniPath()).ReadString("FEXCTYPE", "FFUNDTYPE", ""), "6");
    // The mission INI gets only the FEXCTYPE section and no other.
    EXPECT_EQ(IniFile(MissionIniPath()).ReadSections(), std::vector<std::string>{"FEXCTYPE"});
    EXPECT_EQ(dir.Read("VESK_WIND_BANK.ini"), windBefore);
}

}  // namespace
}  // namespace vesk
