/*
 * Checks how the Wind selection switches are stored in the bank ini file under the host fixture's
 * directory, and how the mission window holds them. Each part is on only when its key reads "0".
 * Writing inverts this: a part that is on is stored as "0". The window takes its switches when it
 * is built and again after the settings dialog, not on every read.
 */
#include "tasks/wind_settings.h"

#include <gtest/gtest.h>

#include "common/ini_file.h"
#include "common/text.h"
#include "support/host_fixture.h"
#include "tasks/trans_mission.h"

namespace vesk {
namespace {

using test::HostFixture;
using test::Rows;
using test::ScriptedClient;

// Dictionary queries get one row with key 100101 and value "6". An extra "!" row is added only
// when the query has no "where l_key" filter. Any other SQL gets an empty success.
ScriptedClient::Answer WindTaskOnly(const ScriptedClient::Request& request) {
    if (request.Sql().find("derezuze2..dictionary") != std::string::npos) {
        Rows rows{{"l_key", "c_value", "vc_caption"},
                  {{std::int32_t{100101}, std::string("6"), "万得信息同步"_gbk}}};
        if (request.Sql().find("where l_key") == std::string::npos) {
            rows.rows.push_back({std::int32_t{100101}, std::string("!"), "任务类型"_gbk});
        }
        return ScriptedClient::Success(rows);
    }
    return ScriptedClient::Success();
}

struct WindSettingsTest : ::testing::Test {
    HostFixture host{WindTaskOnly};
};

TEST_F(WindSettingsTest, OnlyZeroSwitchesAPartOn) {
    const WindSelection none = ReadWindSelection();  // no file: every key reads "1"
    EXPECT_FALSE(none.bankInfo || none.exchangeInfo || none.shareCapital);

    // WINDINFO=0 turns bankInfo on. BOND=2 and the empty STOCK both stay off, since only "0"
    // counts.
    host.dir.Write("VESK_WIND_BANK.ini", "[SELECTINFO]\r\nWINDINFO=0\r\nBOND=2\r\nSTOCK=\r\n");
    const WindSelection read = ReadWindSelection();
    EXPECT_TRUE(read.bankInfo);
    EXPECT_FALSE(read.exchangeInfo);
    EXPECT_FALSE(read.shareCapital);

    // The true exchangeInfo and shareCapital parts are stored as "0". The padded db name and fund
    // type come back trimmed.
    WriteWindPageSettings({{false, true, true}, " wind ", " 4 "});
    const IniFile ini(WindBankIniPath());
    EXPECT_EQ(ini.ReadString("SELECTINFO", "WINDINFO", ""), "1");
    EXPECT_EQ(ini.ReadString("SELECTINFO", "BOND", ""), "0");
    EXPECT_EQ(ini.ReadString("SELECTINFO", "STOCK", ""), "0");
    const WindPageSettings page = ReadWindPageSettings();
    EXPECT_EQ(page.dbName, "wind");
    EXPECT_EQ(page.fundType, "4");
    EXPECT_TRUE(page.selection.exchangeInfo && page.selection.shareCapital);
}

TEST_F(WindSettingsTest, TheWindowReadsTheSwitchesAtCreationAndAfterTheDialog) {
    // The window built below captures this selection. The dialog callback then writes a different
    // one.
    WriteWindSelection({true, false, false});
    MissionOperations operations;
    operations.settingsDialog = [](TTransMission&, TMission&) {
        WriteWindSelection({false, false, true});
    };
    TTransMission window(operations);
    EXPECT_TRUE(window.WindSwitches().bankInfo);
    WriteWindSelection({false, true, false});
    EXPECT_FALSE(window.WindSwitches().exchangeInfo);  // held, not read on every run

    // btnSetClick works on the focused row. Afterwards the switches are the dialog's {false,
    // false, true}, not the selection written just before.
    window.SetFocusedRow(0);
    window.btnSetClick();
    EXPECT_FALSE(window.WindSwitches().bankInfo);
    EXPECT_TRUE(window.WindSwitches().shareCapital);
}

}  // namespace
}  // namespace vesk
