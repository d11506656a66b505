#include "export/nc_page.h"

#include <gtest/gtest.h>

#include "common/ini_file.h"
#include "common/text.h"
#include "context/host.h"
#include "export/nc_settings.h"
#include "support/host_fixture.h"

namespace vesk {
namespace {

TEST(NcPageTest, DatesDefaultToTodayAndTheNineTextsAreStoredAsTheyStand) {
    test::HostFixture host{
        [](const test::ScriptedClient::Request&) { return test::ScriptedClient::Success(); }};
    auto texts = ReadNcPage();
    EXPECT_EQ(texts[kNcStartDate], "20261212");
    EXPECT_EQ(texts[kNcEndDate], "20261212");
    EXPECT_EQ(texts[kNcProject], "");
    EXPECT_EQ(texts[kNcFirstFile + 4], "");

    texts = {"20261201", "20261231", "1,3", "2", "d:\\nc\\zqdm_YYYYMMDD.txt", "", "", "x", "y"};
    WriteNcPage(texts);
    const IniFile ini(GetExePath() + "DaRezur.INI");
    EXPECT_EQ(ini.ReadString("InterfaceFile5", "Project", ""), "1,3");
    EXPECT_EQ(ini.ReadString("InterfaceFile5", "file1", ""), "d:\\nc\\zqdm_YYYYMMDD.txt");
    EXPECT_EQ(ini.ReadString("InterfaceFile5", "file6", ""), "x");
    EXPECT_EQ(ini.ReadString("InterfaceFile5", "file7", ""), "y");
    EXPECT_EQ(ReadNcPage(), texts);
    // What the page stored is what the export runs with.
    const NcExportSettings settings = ReadNcExportSettings(ini);
    EXPECT_EQ(settings.StartDate, 20261201);
    EXPECT_EQ(settings.EndDate, 20261231);
    EXPECT_EQ(settings.Department, "2");
    EXPECT_EQ(settings.file1, texts[kNcFirstFile]);
    EXPECT_EQ(settings.file7, "y");
}

}  // namespace
}  // namespace vesk
