/*
 * Checks the mission settings dialog TTransMissionSet and its helpers against a scripted back
 * office whose dictionary lists task types (key 100101) and execution types (key 100102) out of
 * code order. Each dialog is built from a TMission made by Mission(), changed through
 * ExecTypeChanged, SetTimeText and SetPath, judged by ExecTypeAcceptable and OkClicked, and
 * written back with ApplyTo. Every refusal lands as a message box in host.ui, which BoxTexts reads
 * back in order. ExecTimeOf is checked on its own as the parser of time texts into HHMMSS numbers.
 * The last test opens a TTransMission window and checks that it reloads and saves its settings
 * after the settings dialog, even when the dialog throws.
 */
#include "tasks/trans_mission_set.h"

#include <gtest/gtest.h>

#include "common/error.h"
#include "common/ini_file.h"
#include "common/text.h"
#include "support/host_fixture.h"
#include "tasks/trans_mission.h"

namespace vesk {
namespace {

using test::HostFixture;
using test::Rows;
using test::ScriptedClient;

// Task types deliberately out of order: the dialog's lists are sorted.
Rows Dictionary() {
    // Each row is key, code, caption, and the caption is the key's word followed by the code, so
    // Mission() can build the same "code|caption" names the dialog lists.
    Rows rows{{"l_key", "c_value", "vc_caption"}, {}};
    for (const char* code : {"9", "1", "7", "A", "4"}) {
        rows.rows.push_back({std::int32_t{100101}, std::string(code), "任务"_gbk + code});
    }
    for (const char* code : {"3", "0", "2", "1"}) {
        rows.rows.push_back({std::int32_t{100102}, std::string(code), "方式"_gbk + code});
    }
    return rows;
}

// Answers by SQL text, in this order: a query filtered on one of the two keys gets only that key's
// rows, a query naming the dictionary table gets all rows plus one "!" row per key, and anything
// else gets an empty success.
ScriptedClient::Answer BackOffice(const ScriptedClient::Request& request) {
    const std::string sql = request.Sql();
    Rows rows = Dictionary();
    for (const char* key : {"100101", "100102"}) {
        if (sql.find(std::string("where l_key = ") + key) != std::string::npos) {
            std::erase_if(rows.rows, [&](const auto& row) {
                // For "100101" the four execution types are erased and the five task types remain.
                return std::get<std::int32_t>(row[0]) != std::stoi(key);
            });
            return ScriptedClient::Success(rows);
        }
    }
    if (sql.find("derezuze2..dictionary") != std::string::npos) {
        rows.rows.push_back({std::int32_t{100101}, std::string("!"), "任务类型"_gbk});
        rows.rows.push_back({std::int32_t{100102}, std::string("!"), "执行方式"_gbk});
        return ScriptedClient::Success(rows);
    }
    return ScriptedClient::Success();
}

// time is HHMMSS as a number, so 93015 is shown as 09:30:15.
TMission Mission(const std::string& code, int execType, int time = 0, std::string path = {}) {
    TMission mission;
    mission.Name = code + "|" + "任务"_gbk + code;
    mission.ExecType = execType;
    mission.ExecTime = time;
    mission.Path = std::move(path);
    return mission;
}

struct TransMissionSetTest : ::testing::Test {
    HostFixture host{BackOffice};

    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> texts;
        for (const auto& box : host.ui.Boxes()) {
            texts.push_back(box.text);
        }
        return texts;
    }
};

TEST_F(TransMissionSetTest, OpensOnTheTaskWithItsFamilyPage) {
    struct Case {
        std::string code;
        int execType;
        std::string shownType;
        bool timeEnabled;
        bool pathVisible;
        FamilyPage page;
    };
    // Per task code: stored type, the type item the dialog selects, whether the time edit is
    // enabled, whether the path edit shows, and the page. Types 2 and 3 enable the time edit, and
    // only code 7 hides the path.
    const Case cases[] = {
        {"1", 0, "1", false, true, FamilyPage::None},  // no type yet: shown as 立即执行
        {"4", 2, "2", true, true, FamilyPage::OffExchange},
        {"7", 1, "1", false, false, FamilyPage::None},
        {"9", 3, "3", true, true, FamilyPage::NC},
        {"A", 1, "1", false, true, FamilyPage::ComponentIni},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const TTransMissionSet dialog(Mission(c.code, c.execType, 93015, "d:\\a.dbf"));
        ASSERT_GE(dialog.MissionIndex(), 0);
        // Field 0 split on '|' is the code before the first bar of the selected list item.
        EXPECT_EQ(GetField(dialog.MissionItems()[dialog.MissionIndex()], 0, '|'), c.code);
        ASSERT_GE(dialog.ExecTypeIndex(), 0);
        EXPECT_EQ(GetField(dialog.ExecTypeItems()[dialog.ExecTypeIndex()], 0, '|'), c.shownType);
        EXPECT_EQ(dialog.TimeEnabled(), c.timeEnabled);
        EXPECT_EQ(dialog.PathVisible(), c.pathVisible);
        EXPECT_EQ(dialog.Page(), c.page);
        EXPECT_EQ(dialog.TimeText(), "09:30:15");
        EXPECT_EQ(dialog.Path(), "d:\\a.dbf");
    }
    const TTransMissionSet dialog(Mission("1", 0));
    // "1" comes first and "A" last although the dictionary gave 9, 1, 7, A, 4, so the dialog sorts
    // its lists.
    EXPECT_EQ(dialog.MissionItems().front(), "1|"_gbk + "任务1"_gbk);
    EXPECT_EQ(dialog.MissionItems().back(), "A|"_gbk + "任务A"_gbk);
    EXPECT_EQ(dialog.ExecTypeItems().front(), "0|"_gbk + "方式0"_gbk);
    EXPECT_EQ(TaskKindOf("6").page, FamilyPage::WindIni);
    EXPECT_EQ(TaskKindOf("8").page, FamilyPage::JSZ);
    EXPECT_EQ(SettingsDialogWidth(true), 614);
    EXPECT_EQ(SettingsDialogWidth(false), 288);
}

TEST_F(TransMissionSetTest, TypeThreeIsRefusedOnChangeValidationAndOk) {
    TTransMissionSet dialog(Mission("4", 1));
    const auto indexOf = [&](const std::string& code) {
        // The lists are sorted, so an item's index is not its code; IndexOfField finds the item
        // whose code field matches.
        return IndexOfField(dialog.ExecTypeItems(), 0, '|', code);
    };
    dialog.ExecTypeChanged(indexOf("2"));
    EXPECT_TRUE(dialog.TimeEnabled());
    EXPECT_TRUE(host.ui.Boxes().empty());

    // Type 3 is refused for task 4: the change itself disables the time edit and shows the
    // refusal, and ExecTypeAcceptable and OkClicked each show it again.
    dialog.ExecTypeChanged(indexOf("3"));
    EXPECT_FALSE(dialog.TimeEnabled());
    EXPECT_FALSE(dialog.ExecTypeAcceptable());
    EXPECT_FALSE(dialog.OkClicked());
    const std::string refusal =
        "\" "_gbk + "任务4"_gbk + " \"不支持自动检查文件更新的执行方式！"_gbk;
    EXPECT_EQ(BoxTexts(), std::vector<std::string>(3, refusal));
    EXPECT_EQ(host.ui.Boxes().front().kind, MessageKind::Error);

    dialog.ExecTypeChanged(indexOf("1"));
    EXPECT_TRUE(dialog.OkClicked());
    // After type 1 is chosen OkClicked passes without adding a box.
    EXPECT_EQ(host.ui.Boxes().size(), 3u);
}

// ApplyTo writes the chosen type, a state that follows it (type 2 waiting, type 1 stopped), the
// parsed time ("9:05:00" becomes 90500) and the trimmed path.
TEST_F(TransMissionSetTest, OkWritesTypeStateTimeAndTrimmedPath) {
    TTransMissionSet dialog(Mission("1", 1));
    dialog.ExecTypeChanged(IndexOfField(dialog.ExecTypeItems(), 0, '|', "2"));
    dialog.SetTimeText("9:05:00");
    dialog.SetPath("  d:\\f.dbf  ");
    TMission mission = Mission("1", 1);
    dialog.ApplyTo(mission);
    EXPECT_EQ(mission.ExecType, 2);
    EXPECT_EQ(mission.State, kWaiting);
    EXPECT_EQ(mission.ExecTime, 90500);
    EXPECT_EQ(mission.Path, "d:\\f.dbf");

    dialog.ExecTypeChanged(IndexOfField(dialog.ExecTypeItems(), 0, '|', "1"));
    dialog.SetTimeText("25:00:00");  // not a time of day, in a disabled edit: kept
    dialog.ApplyTo(mission);
    EXPECT_EQ(mission.ExecType, 1);
    EXPECT_EQ(mission.State, kStopped);
    // The time stays 90500 because under type 1 the time text is not applied.
    EXPECT_EQ(mission.ExecTime, 90500);
}

// One- or two-digit hours with a tolerated leading space or '_', two-digit minutes and seconds,
// hours 0-23 and minutes and seconds 0-59 give hours*10000+minutes*100+seconds, so "9:30:00" gives
// 93000. Any other text gives an empty optional.
TEST(ExecTimeTest, OnlyARealTimeOfDayIsATime) {
    const struct {
        const char* text;
        std::optional<int> time;
    } cases[] = {
        {"09:30:00", 93000}, {"9:30:00", 93000}, {"9_:30:00", 93000},
        {" 9:30:00", 93000}, {"00:00:00", 0},    {"23:59:59", 235959},
        {"25:61:00", {}},    {"90:30:00", {}},   {"24:00:00", {}},
        {"12:60:00", {}},    {"12:00:60", {}},   {"9:30", {}},
        {"9:3:00", {}},      {"", {}},           {"__:__:__", {}},
        {"-1:00:00", {}},    {"1:00:00:00", {}}, {"123:00:00", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExecTimeOf(c.text), c.time) << c.text;
    }
}

// Under type 2 an invalid time makes OkClicked refuse with one box; a valid time is then accepted,
// and ApplyTo replaces the mission's 0 with 93000.
TEST_F(TransMissionSetTest, OkRefusesATimedTaskWhoseTimeIsNoTimeOfDay) {
    TTransMissionSet dialog(Mission("1", 2, 93000));
    dialog.SetTimeText("25:61:00");
    EXPECT_FALSE(dialog.OkClicked());
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"执行时间无效"_gbk});
    dialog.SetTimeText("9:30:00");
    EXPECT_TRUE(dialog.OkClicked());
    TMission mission = Mission("1", 2, 0);
    dialog.ApplyTo(mission);
    EXPECT_EQ(mission.ExecTime, 93000);
}

// With no execution type selected, ApplyTo throws before writing anything, so even the path set on
// the dialog does not reach the mission.
TEST_F(TransMissionSetTest, AnExecutionTypeWithoutNumberLeavesTheTaskAsItWas) {
    TTransMissionSet dialog(Mission("1", 1));
    dialog.ExecTypeChanged(-1);
    dialog.SetPath("other");
    TMission mission = Mission("1", 2, 93000, "kept");
    mission.State = kWaiting;
    EXPECT_THROW(dialog.ApplyTo(mission), Error);
    EXPECT_EQ(mission.ExecType, 2);
    EXPECT_EQ(mission.State, kWaiting);
    EXPECT_EQ(mission.ExecTime, 93000);
    EXPECT_EQ(mission.Path, "kept");
}

// When the writer returns, SaveSettingsPage shows the success box and answers true; when the
// writer throws Error, it shows that text as an error box and answers false.
TEST_F(TransMissionSetTest, SavePageSaysConfiguredOnlyWhenWritten) {
    EXPECT_TRUE(SaveSettingsPage([] {}));
    EXPECT_FALSE(SaveSettingsPage([] { throw Error("写入配置文件失败：x"_gbk); }));
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"配置成功！"_gbk, "写入配置文件失败：x"_gbk}));
    EXPECT_EQ(host.ui.Boxes().back().kind, MessageKind::Error);
}

// The dialog here changes the mission and writes three ini values, then throws. The double click
// must still show the error, reload what the window takes from the ini files, and save the
// mission.
TEST_F(TransMissionSetTest, TheWindowSavesAndReloadsAfterTheDialogWhateverItsResult) {
    host.dir.Write("VESK.ini", "[FEXCTYPE]\r\nFFUNDTYPE=4\r\n[TRANSMISSION1]\r\nEXCTYPE=1\r\n");
    MissionOperations operations;
    operations.settingsDialog = [&](TTransMission&, TMission& mission) {
        mission.ExecType = 2;
        IniFile(MissionIniPath()).WriteString("FEXCTYPE", "FFUNDTYPE", "6");
        IniFile(MissionIniPath()).WriteString("Component", "StockCode", "7");
        IniFile(WindBankIniPath()).WriteString("SELECTINFO", "BOND", "0");
        throw Error("对话框出错"_gbk);
    };
    TTransMission window(operations);
    EXPECT_EQ(window.OffExchangeFundType(), "4");
    EXPECT_EQ(window.Component().StockCode, 5);
    EXPECT_FALSE(window.WindSwitches().exchangeInfo);
    const int row = 1;  // dictionary order: 9, 1, 7, A, 4
    ASSERT_EQ(window.Missions()[row]->Code(), "1");
    window.SetFocusedRow(row);
    window.lvMissionListDblClick();

    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"对话框出错"_gbk});
    // Each value the dialog wrote before throwing is now seen by the window.
    EXPECT_EQ(window.Component().StockCode, 7);
    EXPECT_TRUE(window.WindSwitches().exchangeInfo);
    EXPECT_EQ(window.OffExchangeFundType(), "6");
    // The new ExecType 2 is saved into the task's section and shown in its row.
    EXPECT_EQ(IniFile(MissionIniPath()).ReadInteger("TRANSMISSION1", "EXCTYPE", 0), 2);
    EXPECT_EQ(window.Rows()[row].execType, ExecTypeName(2));
}

}  // namespace
}  // namespace vesk
