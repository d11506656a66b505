/*
 * Tests the task window TTransMission end to end. It builds one row per back-office task type from
 * that type's VESK.ini section TRANSMISSION<code>, runs ticked tasks through MissionOperations
 * callbacks on a start, and on timer ticks runs timed tasks (type 2) and tasks that watch an
 * interface file (type 3). BackOffice scripts the back office from two globals, which the
 * fixture's destructor resets. Open() records each run in ran, so a test sees which operation was
 * chosen. Tests move host.clock and file stamps between ticks and read the outcome from the task
 * log, the rows, the ini and the status file.
 */
#include "tasks/trans_mission.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <tuple>

#include "common/error.h"
#include "common/ini_file.h"
#include "common/scheduler_lock.h"
#include "common/text.h"
#include "context/host.h"
#include "support/host_fixture.h"
#include "support/readouts.h"
#include "tasks/progress.h"

namespace vesk {
namespace {

using test::HostFixture;
using test::Rows;
using test::ScriptedClient;
using test::SqlTable;

// Set by a test before it opens the window: the dictionary lists a second item of code "9".
bool gSharedCode = false;
// The back office's business date; 0: the back office cannot be reached.
std::int32_t gBusinessDate = 20261212;

// The four task types come in code order 1, 4, 5, 9, so window rows 0 to 3 are these codes;
// gSharedCode adds a fifth row that repeats code 9.
Rows TaskTypes() {
    Rows rows{{"l_key", "c_value", "vc_caption"},
              {{std::int32_t{100101}, std::string("1"), "银行间债券基本信息"_gbk},
               {std::int32_t{100101}, std::string("4"), "开放式基金净值"_gbk},
               {std::int32_t{100101}, std::string("5"), "场外录入提醒"_gbk},
               {std::int32_t{100101}, std::string("9"), "用友NC接口"_gbk}}};
    if (gSharedCode) {
        rows.rows.push_back({std::int32_t{100101}, std::string("9"), "用友NC凭证"_gbk});
    }
    return rows;
}

// Checked in order: with gBusinessDate 0 every request fails as unreachable. Otherwise the
// system-info query returns one row whose init date is gBusinessDate, function 7814 (sent by task
// 5's run) gets an empty success, the filtered task-type query gets TaskTypes, and the dictionary
// query gets them plus a "!" row.
ScriptedClient::Answer BackOffice(const ScriptedClient::Request& request) {
    if (gBusinessDate == 0) {
        return ScriptedClient::Unreachable("连接中断"_gbk);
    }
    if (request.Sql().find("derezuze2..systeminfo") != std::string::npos) {
        return ScriptedClient::Success(
            Rows{{"vc_company_name", "vc_company_caption", "l_lastinit_date", "l_init_date",
                  "vc_product_id", "c_liquidate_match", "c_square_match", "c_liquidate_flag"},
                 {{std::string(), std::string(), std::int32_t{20261211}, gBusinessDate,
                   std::string(), std::string(), std::string(), std::string()}}});
    }
    if (request.function == 7814) {
        return ScriptedClient::Success();
    }
    if (request.Sql().find("where l_key = 100101") != std::string::npos) {
        return ScriptedClient::Success(TaskTypes());
    }
    if (request.Sql().find("derezuze2..dictionary") != std::string::npos) {
        auto rows = TaskTypes();
        rows.rows.push_back({std::int32_t{100101}, std::string("!"), "任务类型"_gbk});
        return ScriptedClient::Success(rows);
    }
    return ScriptedClient::Success();
}

// Tests change both globals, and resetting them here gives the next test the shared business date
// and a reachable back office.
struct TransMissionTest : ::testing::Test {
    ~TransMissionTest() override {
        gSharedCode = false;
        gBusinessDate = 20261212;
    }

    HostFixture host{BackOffice};
    std::vector<std::string> ran;
    // Held by pointer so a test can rewrite the ini and open a new window, or build one with its
    // own operations.
    std::unique_ptr<TTransMission> window;

    void WriteIni(const std::string& text) { host.dir.Write("VESK.ini", text); }

    // Each operation appends the task code to ran, with "xls:" for excelImport and "dbf:" for
    // dbfImport, so ran shows which import a file task chose.
    void Open() {
        MissionOperations operations;
        operations.ncExport = [this](TTransMission&, TMission& m) { ran.push_back(m.Code()); };
        operations.excelImport = [this](TTransMission&, TMission& m) {
            ran.push_back("xls:" + m.Code());
        };
        operations.dbfImport = [this](TTransMission&, TMission& m) {
            ran.push_back("dbf:" + m.Code());
        };
        window = std::make_unique<TTransMission>(operations);
    }

    std::vector<std::string> LogTexts() const { return test::LogLines(window->Log()); }
};

// Row 1 is code 4: CHECK=2 counts as ticked, the path is read trimmed, and TIME 93000 is shown as
// 09:30:00.
TEST_F(TransMissionTest, BuildsOneRowPerTaskTypeWithItsStoredSettings) {
    WriteIni(
        "[FEXCTYPE]\nFFUNDTYPE=L\n[TRANSMISSION4]\nCHECK=2\nEXCTYPE=2\nTIME=93000\n"
        "PATH=  /data/nav.xls  \n");
    Open();
    ASSERT_EQ(window->Rows().size(), 4u);
    const auto& row = window->Rows()[1];
    EXPECT_TRUE(row.checked);
    EXPECT_EQ(row.name, "4|" + "开放式基金净值"_gbk);
    EXPECT_EQ(row.state, "1 等待"_gbk);  // every type-2 task shows waiting
    EXPECT_EQ(row.execType, "2 定时执行"_gbk);
    EXPECT_EQ(row.execTime, "09:30:00");
    EXPECT_EQ(row.path, "/data/nav.xls");
    EXPECT_EQ(window->OffExchangeFundType(), "L");
    EXPECT_TRUE(host.ui.Boxes().empty());

    window->lvMissionListClick();  // saves: CHECK=2 comes back as 1, the path trimmed
    const IniFile ini(host.dir.File("VESK.ini"));
    EXPECT_EQ(ini.ReadString("TRANSMISSION4", "CHECK", ""), "1");
    EXPECT_EQ(ini.ReadString("TRANSMISSION4", "PATH", ""), "/data/nav.xls");
    // A click saves every row, so task 9, which has no section in the ini, gets one with EXCTYPE
    // 0.
    EXPECT_EQ(ini.ReadString("TRANSMISSION9", "EXCTYPE", ""), "0");
}

// Without a FEXCTYPE section the window shows exactly one box, naming the ini file after two "\r",
// and still builds all four rows.
TEST_F(TransMissionTest, AMissingFundTypeIsReportedOnceAndTheWindowOpensAnyway) {
    WriteIni("[TRANSMISSION1]\nCHECK=0\n");
    Open();
    ASSERT_EQ(host.ui.Boxes().size(), 1u);
    EXPECT_EQ(host.ui.Boxes()[0].text,
              "没有FEXCTYPE的配置，请检查配置文件！"_gbk + "\r\r" + host.dir.File("VESK.ini"));
    EXPECT_EQ(window->Rows().size(), 4u);
}

TEST_F(TransMissionTest, StartRefusesRunsAndSchedulesTicketTasks) {
    // Creates the file that task 1's YYYYMMDD mask resolves to under the fixture's business date,
    // so task 1 finds it and takes dbfImport.
    const std::string dbf = host.dir.Write("bond20261212.DBF", "x");
    WriteIni(
        "[FEXCTYPE]\nFFUNDTYPE=L\n"
        "[TRANSMISSION1]\nCHECK=1\nEXCTYPE=1\nPATH=" +
        host.dir.File("bondYYYYMMDD.DBF") +
        "\n"
        "[TRANSMISSION4]\nCHECK=1\nEXCTYPE=1\nPATH=" +
        host.dir.File("missing.xls") +
        "\n"
        "[TRANSMISSION5]\nCHECK=1\nEXCTYPE=0\n"
        "[TRANSMISSION9]\nCHECK=1\nEXCTYPE=1\n");
    Open();
    window->btnStartClick();
    // Tasks 1 and 9 run. Task 4 fails on its missing file and task 5 on its type 0, each as one
    // error line after the start line, and neither failure ends the start.
    EXPECT_EQ(ran, (std::vector<std::string>{"dbf:1", "9"}));
    EXPECT_EQ(LogTexts(), (std::vector<std::string>{
                              "操作 任务执行开始！"_gbk,
                              "错误 4|开放式基金净值,接口文件不存在"_gbk,
                              "错误 5|场外录入提醒,没有设置执行方式"_gbk,
                          }));
    // Rows 0 and 3 (codes 1 and 9) are complete and the failed file task 4 is stopped. No ticked
    // task is of type 2 or 3, so no timer runs.
    EXPECT_EQ(window->Rows()[0].state, "3 完成"_gbk);
    EXPECT_EQ(window->Rows()[1].state, "0 停止"_gbk);
    EXPECT_EQ(window->Rows()[3].state, "3 完成"_gbk);
    EXPECT_FALSE(window->TimerEnabled());
    EXPECT_TRUE(window->ControlsEnabled());
    (void)dbf;
}

// Task 1 needs an interface file path and is refused without one. Task 5 runs without a path and
// sends function 7814 with the four login fields.
TEST_F(TransMissionTest, AnEmptyPathIsRefusedOnlyForFileTasks) {
    WriteIni("[TRANSMISSION1]\nCHECK=1\nEXCTYPE=1\n[TRANSMISSION5]\nCHECK=1\nEXCTYPE=1\n");
    Open();
    window->btnStartClick();
    const auto log = LogTexts();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[1], "错误 1|银行间债券基本信息,没有设置接口文件路径"_gbk);
    EXPECT_EQ(log[2], "操作 5|场外录入提醒,场外录入提醒启动成功"_gbk);
    const auto& reminder = host.client.Requests().back();
    EXPECT_EQ(reminder.function, 7814);
    EXPECT_EQ(reminder.fields,
              (std::vector<std::string>{"version", "l_op_code", "vc_op_password", "l_station_no"}));
}

TEST_F(TransMissionTest, FileTypesAreChosenByExtension) {
    struct Case {
        const char* file;
        const char* outcome;
    };
    // Extensions match in any case: xls, xlsx, xlsm and csv go to excelImport and dbf to
    // dbfImport. Any other extension, xlsb included, logs an error naming the path and runs
    // nothing.
    const Case cases[] = {{"a.xls", "xls:1"},
                          {"a.XLS", "xls:1"},
                          {"a.Xls", "xls:1"},
                          {"a.xlsx", "xls:1"},
                          {"a.xlsm", "xls:1"},
                          {"a.XLSX", "xls:1"},
                          {"a.Csv", "xls:1"},
                          {"a.dBf", "dbf:1"},
                          {"a.txt", ""},
                          {"a.xlsb", ""},
                          // In December the month mask M is "C": the extension keeps its M.
                          {"a.XLSM", "xls:1"}};
    for (const auto& c : cases) {
        ran.clear();
        // Each case gets its own file, ini and window, and its file is removed at the end so the
        // next case finds only its own.
        const std::string path = host.dir.Write(c.file, "x");
        WriteIni("[TRANSMISSION1]\nCHECK=1\nEXCTYPE=1\nPATH=" + path + "\n");
        Open();
        window->btnStartClick();
        if (*c.outcome) {
            EXPECT_EQ(ran, std::vector<std::string>{c.outcome}) << c.file;
        } else {
            EXPECT_TRUE(ran.empty()) << c.file;
            EXPECT_EQ(LogTexts().back(), "错误 "_gbk + path + ",不能处理的文件类型"_gbk);
        }
        std::filesystem::remove(path);
    }
}

// InterfaceFilePath fills date masks from the given date: YYYY becomes the year, MM and DD the
// two-digit month and day, and a lone M the month's letter (C here). D alone stays as written. An
// extension that names a file kind is kept as written, and any other extension is masked like the
// rest of the path.
TEST(InterfaceFilePathTest, AnExtensionThatNamesAFileKindKeepsItsLetters) {
    struct Case {
        const char* path;
        const char* file;
    };
    const Case cases[] = {
        {"/in/navMMDD.XLSM", "/in/nav1212.XLSM"},
        {"/in/MX.XLSM", "/in/CX.XLSM"},
        {"/in/navYYYYMMDD.DBF", "/in/nav20261212.DBF"},
        {"/in/nav.MDD", "/in/nav.C12"},  // any other extension is part of the mask
        {"/in/M.D/nav", "/in/C.D/nav"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(InterfaceFilePath(c.path, 20261212), c.file) << c.path;
    }
}

// A type-2 task that is not ticked is not scheduled: the start logs only its own line and leaves
// the timer off.
TEST_F(TransMissionTest, StartWithoutTicksLeavesTheTimerOff) {
    WriteIni("[TRANSMISSION9]\nCHECK=0\nEXCTYPE=2\nTIME=93000\n");
    Open();
    window->btnStartClick();
    EXPECT_EQ(LogTexts(), std::vector<std::string>{"操作 任务执行开始！"_gbk});
    EXPECT_FALSE(window->TimerEnabled());
}

TEST_F(TransMissionTest, ATimedTaskRunsOnceADayWhenATickPassesItsTime) {
    struct Reading {
        int date;
        int time;
    };
    struct Case {
        const char* what;
        int execTime;
        std::vector<Reading> ticks;
        std::size_t runs;
    };
    const int day = 20261212;
    const int next = 20261213;
    // A timed task runs when a tick reaches its ExecTime since the previous tick, at most once per
    // date, and the first tick after the start looks only at its own second. After a run, readings
    // from an earlier date do not run it. A jump over midnight still runs the old day's missed
    // time, and one jump past two days' times runs once.
    const Case cases[] = {
        {"a tick in its second", 93000, {{day, 92959}, {day, 93000}, {day, 93001}}, 1},
        {"a late tick jumps over it", 93000, {{day, 92959}, {day, 93001}}, 1},
        {"the first tick counts only its own second", 93000, {{day, 93001}, {day, 93002}}, 0},
        {"the first tick in its second", 93000, {{day, 93000}}, 1},
        {"the clock set back over it",
         93000,
         {{day, 92959}, {day, 93001}, {day, 92958}, {day, 93000}, {day, 93005}},
         1},
        {"the clock set back to the day before",
         93000,
         {{day, 92959}, {day, 93001}, {day - 1, 92959}, {day - 1, 93001}},
         1},
        {"every day once", 93000, {{day, 92959}, {day, 93001}, {next, 92959}, {next, 93001}}, 2},
        {"midnight crossed after the old day's time",
         235959,
         {{day, 235958}, {next, 1}, {next, 235958}, {next, 235959}},
         2},
        {"midnight crossed before the new day's time", 0, {{day, 235959}, {next, 1}}, 1},
        {"both days passed in one jump run once", 93000, {{day, 80000}, {next, 100000}}, 1},
    };
    for (const auto& c : cases) {
        ran.clear();
        WriteIni("[TRANSMISSION9]\nCHECK=1\nEXCTYPE=2\nTIME=" + std::to_string(c.execTime) + "\n");
        Open();
        window->btnStartClick();
        // A ticked task of type 2 turns the timer on.
        ASSERT_TRUE(window->TimerEnabled());
        for (const auto& reading : c.ticks) {
            host.clock.Set(reading.date, reading.time);
            window->tmrMissionClockTimer();
        }
        EXPECT_EQ(ran.size(), c.runs) << c.what;
        // The timer stays on through every reading, whether the task ran or not.
        EXPECT_TRUE(window->TimerEnabled()) << c.what;
    }
}

// SettleSeconds=0 lets the watched file run at the first tick. Its import presses stop, which must
// also end the tick.
TEST_F(TransMissionTest, AStopDuringATickLeavesTheSchedulerStopped) {
    const std::string path = host.dir.Write("nav.dbf", "x");
    WriteIni("[SCHEDULE]\nSettleSeconds=0\n[TRANSMISSION4]\nCHECK=1\nEXCTYPE=3\nPATH=" + path +
             "\n[TRANSMISSION9]\nCHECK=1\nEXCTYPE=2\nTIME=93000\n");
    MissionOperations operations;
    operations.dbfImport = [this](TTransMission& w, TMission& m) {
        ran.push_back("dbf:" + m.Code());
        w.btnStopClick();  // the operator presses 停止任务 while the import lets messages through
    };
    operations.ncExport = [this](TTransMission&, TMission& m) { ran.push_back(m.Code()); };
    window = std::make_unique<TTransMission>(operations);
    window->btnStartClick();
    // Task 4 (type 3) and task 9 (type 2) are scheduled.
    ASSERT_EQ(window->ScheduledMissions().size(), 2u);
    window->tmrMissionClockTimer();
    EXPECT_EQ(ran, std::vector<std::string>{"dbf:4"});  // the timed task waits for a start
    EXPECT_FALSE(window->TimerEnabled());
    // Missions 1 and 3 are codes 4 and 9: the stop sets both to kStopped, and row 1 shows it.
    EXPECT_EQ(window->Missions()[1]->State, kStopped);
    EXPECT_EQ(window->Missions()[3]->State, kStopped);
    EXPECT_EQ(window->Rows()[1].state, "0 停止"_gbk);

    // A start made inside a tick keeps the timer its start switched on.
    operations.dbfImport = [](TTransMission& w, TMission&) { w.btnStartClick(); };
    window = std::make_unique<TTransMission>(operations);
    window->btnStartClick();
    window->tmrMissionClockTimer();
    // The start inside the import turned the timer on again, and the end of the tick must not turn
    // it off.
    EXPECT_TRUE(window->TimerEnabled());
}

TEST_F(TransMissionTest, AStartOrTickLetThroughDuringARunWaitsUntilItReturns) {
    const std::string path = host.dir.Write("nav.dbf", "x");
    WriteIni("[TRANSMISSION4]\nCHECK=1\nEXCTYPE=1\nPATH=" + path + "\n");
    MissionOperations operations;
    int depth = 0;
    int deepest = 0;
    std::vector<bool> controlsDuringRun;
    // depth and deepest measure nesting: a start that ran the import at once inside the running
    // one would make deepest 2.
    operations.dbfImport = [&](TTransMission& w, TMission& m) {
        deepest = std::max(deepest, ++depth);
        ran.push_back("dbf:" + m.Code());
        if (ran.size() == 1) {
            // What the operator does while the import lets messages through: 停止任务, then
            // 执行任务 (twice, had the button let it).
            w.btnStopClick();
            controlsDuringRun.push_back(w.ControlsEnabled());
            w.btnStartClick();
            w.btnStartClick();
            controlsDuringRun.push_back(w.ControlsEnabled());
        }
        --depth;
    };
    window = std::make_unique<TTransMission>(operations);
    window->btnStartClick();
    // The start pressed during the run ran its import only after the first import returned, and
    // the second press added no run, so there are two imports in all.
    EXPECT_EQ(deepest, 1);  // never one import inside another
    EXPECT_EQ(ran, (std::vector<std::string>{"dbf:4", "dbf:4"}));
    // The buttons stay disabled through the run, even after the stop pressed inside it, and are
    // enabled again at the end.
    EXPECT_EQ(controlsDuringRun, (std::vector<bool>{false, false}));
    EXPECT_TRUE(window->ControlsEnabled());
    const auto log = LogTexts();
    EXPECT_EQ(std::count(log.begin(), log.end(), "提示 执行任务，等待上一任务结束"_gbk), 1);
}

TEST_F(TransMissionTest, ATimedTaskDueDuringARunRunsAfterIt) {
    const std::string path = host.dir.Write("nav.dbf", "x");
    WriteIni("[TRANSMISSION4]\nCHECK=0\nEXCTYPE=1\nPATH=" + path +
             "\n[TRANSMISSION9]\nCHECK=1\nEXCTYPE=2\nTIME=93000\n");
    MissionOperations operations;
    // The first import moves the clock to task 9's time and ticks twice while it runs, and task 9
    // must not start inside it.
    operations.dbfImport = [&](TTransMission& w, TMission& m) {
        ran.push_back("dbf:" + m.Code());
        if (ran.size() == 1) {
            host.clock.SetTimeOfDay(93000);
            w.tmrMissionClockTimer();
            w.tmrMissionClockTimer();
            ran.push_back("import returns");
        }
    };
    operations.ncExport = [this](TTransMission&, TMission& m) { ran.push_back(m.Code()); };
    window = std::make_unique<TTransMission>(operations);
    host.clock.SetTimeOfDay(92959);
    window->btnStartClick();
    // This tick at 92959 gives task 9's time an earlier reading to be reached from, since a first
    // tick counts only its own second.
    window->tmrMissionClockTimer();  // before its time
    window->RunNow({"4"});           // unticked, so only now
    host.clock.SetTimeOfDay(93001);
    window->tmrMissionClockTimer();
    // Task 9 runs once, after the import returned, with one wait line for both ticks that found it
    // due.
    EXPECT_EQ(ran, (std::vector<std::string>{"dbf:4", "import returns", "9"}));
    const auto log = LogTexts();
    EXPECT_EQ(std::count(log.begin(), log.end(), "提示 9|用友NC接口,等待上一任务结束"_gbk), 1);
}

// Values such as 10, -1 and 4 are shown raw in the row. The start refuses them with an error
// naming the value, schedules nothing, and leaves the row stopped.
TEST_F(TransMissionTest, AnExecutionTypeWithoutMeaningIsShownAndRefused) {
    for (const char* value : {"10", "-1", "4"}) {
        WriteIni("[TRANSMISSION9]\nCHECK=1\nEXCTYPE=" + std::string(value) + "\n");
        Open();
        EXPECT_EQ(window->Rows()[3].execType, value);
        window->btnStartClick();
        EXPECT_TRUE(ran.empty()) << value;
        EXPECT_TRUE(window->ScheduledMissions().empty()) << value;
        EXPECT_FALSE(window->TimerEnabled()) << value;
        EXPECT_EQ(LogTexts(), (std::vector<std::string>{
                                  "操作 任务执行开始！"_gbk,
                                  "错误 9|用友NC接口,执行方式["_gbk + value + "]无效"_gbk}));
        EXPECT_EQ(window->Rows()[3].state, "0 停止"_gbk);
    }
}

TEST_F(TransMissionTest, AFailedFileRunNamesTheVersionThatCountsAsProcessed) {
    const std::string path = host.dir.Write("nav.dbf", "x");
    // Gives the file a known stamp. With RetryCount=0 a failed run is not retried.
    test::Touch(path, 20261212, 101500);
    WriteIni(
        "[SCHEDULE]\nSettleSeconds=0\nRetryCount=0\n[TRANSMISSION4]\nCHECK=1\nEXCTYPE=3\n"
        "PATH=" +
        path + "\n");
    MissionOperations operations;
    bool raise = true;
    operations.dbfImport = [&](TTransMission& w, TMission& m) {
        if (raise) {
            throw Error("字段缺失"_gbk);
        }
        AddLog(w, m.Name + ",数据导入失败：坏记录"_gbk, kLogError);  // reported by the import
    };
    window = std::make_unique<TTransMission>(operations);
    window->btnStartClick();
    window->tmrMissionClockTimer();
    // The thrown Error is logged as the task's failure. With no retries left, the version is
    // stored at once, with a hint naming its stamp.
    EXPECT_EQ(LogTexts().back(),
              "提示 4|开放式基金净值,文件版本 2026-12-12 10:15:00 "
              "已记为处理过，改正文件并重新保存后才会再次执行"_gbk);
    // The same version comes up on the next tick, so nothing runs and the single error line stays
    // alone. The stored ExcTime is the failed version's 101500.
    window->tmrMissionClockTimer();  // the stored version is not retried
    EXPECT_EQ(window->Log().ErrorCount(), 1);
    EXPECT_EQ(IniFile(host.dir.File("VESK.ini")).ReadInteger("TRANSMISSION4", "ExcTime", 0),
              101500);

    // A new version runs. The import only logs an error, without throwing or calling
    // ReportRunFailed, and the version is again stored as processed.
    raise = false;
    test::Touch(path, 20261212, 101600);
    window->tmrMissionClockTimer();
    EXPECT_EQ(LogTexts().back(),
              "提示 4|开放式基金净值,文件版本 2026-12-12 10:16:00 "
              "已记为处理过，改正文件并重新保存后才会再次执行"_gbk);
}

// The back office restarting while a file is imported: the same version runs again every
// RetryMinutes, RetryCount times, and is then given up until a new file comes; a new version
// starts with a full count, and an import that rejected only some records is not retried.
TEST_F(TransMissionTest, AVersionWhoseRunFailedIsRetriedAndThenGivenUp) {
    // With RetryMinutes=10 and RetryCount=2, the failed run at 93000 is retried at 94000 and again
    // at 95000, each ten minutes after the previous failure. After the second retry fails, the
    // version's 91500 is stored.
    const std::string path = host.dir.Write("nav.dbf", "x");
    test::Touch(path, 20261212, 91500);
    WriteIni(
        "[SCHEDULE]\nSettleSeconds=0\nRetryCount=2\nRetryMinutes=10\n[TRANSMISSION4]\n"
        "CHECK=1\nEXCTYPE=3\nPATH=" +
        path + "\n");
    MissionOperations operations;
    int runs = 0;
    bool wholeFailure = true;
    operations.dbfImport = [&](TTransMission& w, TMission& m) {
        ++runs;
        AddLog(w, m.Name + ",数据导入失败：连接中断"_gbk, kLogError);
        if (wholeFailure) {
            // ReportRunFailed marks the whole run as failed; without it the error line alone makes
            // only a partial failure.
            w.ReportRunFailed();
        }
    };
    window = std::make_unique<TTransMission>(operations);
    window->btnStartClick();
    const auto tickAt = [&](int time) {
        host.clock.SetTimeOfDay(time);
        window->tmrMissionClockTimer();
    };
    tickAt(93000);
    tickAt(93959);  // not yet due
    EXPECT_EQ(runs, 1);
    tickAt(94000);
    tickAt(94500);
    EXPECT_EQ(runs, 2);
    // While retries remain, the version is not stored.
    EXPECT_EQ(IniFile(host.dir.File("VESK.ini")).ReadInteger("TRANSMISSION4", "ExcTime", 0), 0);
    tickAt(95000);
    tickAt(120000);  // given up: the version now counts as processed
    EXPECT_EQ(runs, 3);
    const auto lines = LogTexts();
    // The four lines before the last: each retry's hint, followed by its import's error.
    const std::vector<std::string> tail(lines.end() - 5, lines.end() - 1);
    EXPECT_EQ(tail,
              (std::vector<std::string>{
                  "提示 4|开放式基金净值,文件版本 2026-12-12 09:15:00 执行失败，第1次重试"_gbk,
                  "错误 4|开放式基金净值,数据导入失败：连接中断"_gbk,
                  "提示 4|开放式基金净值,文件版本 2026-12-12 09:15:00 执行失败，第2次重试"_gbk,
                  "错误 4|开放式基金净值,数据导入失败：连接中断"_gbk}));
    EXPECT_EQ(LogTexts().back(),
              "错误 4|开放式基金净值,文件版本 2026-12-12 09:15:00 重试2次后仍失败，"
              "等待新的接口文件"_gbk);
    EXPECT_EQ(IniFile(host.dir.File("VESK.ini")).ReadInteger("TRANSMISSION4", "ExcTime", 0), 91500);

    // The 120500 version runs and fails at 121000, so its retry is due at 122000. The newer 121100
    // version replaces it and runs at the next tick, 121200, as run 5.
    test::Touch(path, 20261212, 120500);  // a new version fails and waits for its retry
    tickAt(121000);
    test::Touch(path, 20261212, 121100);  // newer still before the retry: runs at once
    tickAt(121200);
    EXPECT_EQ(runs, 5);
    wholeFailure = false;
    // 122200 is ten minutes after run 5, so its retry runs. It fails only partly, so version
    // 121100 is stored and 123200 runs nothing.
    tickAt(122200);  // a partial failure is stored at once
    tickAt(123200);
    EXPECT_EQ(runs, 6);
    EXPECT_EQ(IniFile(host.dir.File("VESK.ini")).ReadInteger("TRANSMISSION4", "ExcTime", 0),
              121100);
}

// Rows 3 and 4 both hold code 9, so they share one ini section, one tick and one run.
TEST_F(TransMissionTest, RowsOfOneCodeShareOneTickAndOneRun) {
    gSharedCode = true;
    WriteIni("[TRANSMISSION9]\nCHECK=0\nEXCTYPE=1\n");
    Open();
    ASSERT_EQ(window->Rows().size(), 5u);
    window->SetRowChecked(4, true);  // the second row of code 9
    // The click copies the tick of row 4 to both rows of code 9 and saves CHECK into their
    // section.
    window->lvMissionListClick();
    EXPECT_TRUE(window->Rows()[3].checked);
    EXPECT_TRUE(window->Rows()[4].checked);
    EXPECT_TRUE(IniFile(host.dir.File("VESK.ini")).ReadBool("TRANSMISSION9", "CHECK", false));
    window->btnStopClick();
    EXPECT_TRUE(window->Rows()[4].checked);
    EXPECT_TRUE(window->Rows()[3].checked);

    window->btnStartClick();
    // Code 9 runs once and both of its rows complete.
    EXPECT_EQ(ran, std::vector<std::string>{"9"});
    EXPECT_EQ(window->Rows()[3].state, "3 完成"_gbk);
    EXPECT_EQ(window->Rows()[4].state, "3 完成"_gbk);

    window->SetRowChecked(3, false);  // unticking the first row unticks both
    window->btnStopClick();
    EXPECT_FALSE(window->Rows()[4].checked);
    // Missions()[4] is the second code-9 task, and the stop unticks it too.
    EXPECT_FALSE(window->Missions()[4]->Checked);
}

// A version is its time and size: any other version runs, also a file copied in with an older
// time, and a stamp from a clock ahead of ours neither hides the next version nor passes unsaid.
TEST_F(TransMissionTest, AnotherFileVersionRunsItsTaskAndIsStored) {
    const std::string path = host.dir.Write("nav.dbf", "x");
    test::Touch(path, 20261212, 80000);
    WriteIni("[SCHEDULE]\nSettleSeconds=0\n[TRANSMISSION4]\nCHECK=1\nEXCTYPE=3\nPATH=" + path +
             "\nExcDate=20261212\nExcTime=80000\n");
    Open();
    window->btnStartClick();
    window->tmrMissionClockTimer();
    // The file's stamp equals the stored ExcDate and ExcTime, so the first tick runs nothing.
    EXPECT_TRUE(ran.empty());  // same version as processed

    test::Touch(path, 20261212, 101500);
    window->tmrMissionClockTimer();
    EXPECT_EQ(ran, std::vector<std::string>{"dbf:4"});
    const IniFile ini(host.dir.File("VESK.ini"));
    EXPECT_EQ(ini.ReadInteger("TRANSMISSION4", "ExcDate", 0), 20261212);
    EXPECT_EQ(ini.ReadInteger("TRANSMISSION4", "ExcTime", 0), 101500);

    test::Touch(path, 20261211, 170000);  // an older file copied in, keeping its time
    window->tmrMissionClockTimer();
    // An older stamp still differs from the stored one, so it runs, and the one-byte size is
    // stored as "1".
    EXPECT_EQ(ran.size(), 2u);
    EXPECT_EQ(IniFile(host.dir.File("VESK.ini")).ReadString("TRANSMISSION4", "ExcSize", ""), "1");

    host.dir.Write("nav.dbf", "xy");  // same time, other size
    test::Touch(path, 20261211, 170000);
    window->tmrMissionClockTimer();
    // Same stamp with two bytes: the size alone makes a new version.
    EXPECT_EQ(ran.size(), 3u);

    test::Touch(path, 20261212, 120000);  // ahead of the clock at 09:30
    window->tmrMissionClockTimer();
    window->tmrMissionClockTimer();
    // A stamp later than the clock runs on the first tick but not on the second, and its hint line
    // is written once.
    EXPECT_EQ(ran.size(), 4u);
    const std::string ahead =
        "提示 4|开放式基金净值,接口文件的修改时间 2026-12-12 12:00:00 "
        "晚于本机时钟，仍按新版本处理"_gbk;
    const auto lines = LogTexts();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), ahead), 1);

    test::Touch(path, 20261212, 93000);  // the next genuine version, earlier than the stored stamp
    window->tmrMissionClockTimer();
    // A stamp earlier than the stored 120000 is still a version not seen before, so it runs.
    EXPECT_EQ(ran.size(), 5u);

    std::filesystem::remove(path);  // a vanished file is not new; the scheduler keeps going
    window->tmrMissionClockTimer();
    // A missing file neither runs the task nor stops the timer.
    EXPECT_EQ(ran.size(), 5u);
    EXPECT_TRUE(window->TimerEnabled());
}

// A file copied in over several seconds: each tick that finds it grown starts the wait again,
// and the task runs once, on the first tick after it stayed the same for SettleSeconds.
TEST_F(TransMissionTest, AGrowingFileIsImportedOnceAfterItSettled) {
    const std::string path = host.dir.File("nav.dbf");
    WriteIni("[FEXCTYPE]\nFFUNDTYPE=L\n[TRANSMISSION4]\nCHECK=1\nEXCTYPE=3\nPATH=" + path + "\n");
    Open();
    host.dir.Write("nav.dbf", "x");
    window->btnStartClick();
    // The last write is at 93002, so with the default wait of five seconds the first tick at which
    // the file has stayed the same is 93007.
    ASSERT_EQ(window->SettleSeconds(), kDefaultSettleSeconds);
    std::string bytes;
    for (int time = 93000; time <= 93008; ++time) {
        host.clock.SetTimeOfDay(time);
        if (time <= 93002) {  // still being written during the first three ticks
            bytes += "record";
            host.dir.Write("nav.dbf", bytes);
            test::Touch(path, 20261212, time);
        }
        window->tmrMissionClockTimer();
        EXPECT_EQ(ran.size(), time >= 93007 ? 1u : 0u) << time;
    }
    const IniFile ini(host.dir.File("VESK.ini"));
    EXPECT_EQ(ini.ReadInteger("TRANSMISSION4", "ExcDate", 0), 20261212);
    // The stored version is the settled file's stamp, that of its last write.
    EXPECT_EQ(ini.ReadInteger("TRANSMISSION4", "ExcTime", 0), 93002);  // the settled version
}

TEST_F(TransMissionTest, AFileThatSettledBeforeTheStartRunsOnTheFirstTick) {
    // The file is older than the settle wait at the first tick, so it runs without waiting.
    const std::string path = host.dir.Write("nav.dbf", "x");
    test::Touch(path, 20261212, 92955);  // five seconds before the fixture's clock
    WriteIni("[FEXCTYPE]\nFFUNDTYPE=L\n[TRANSMISSION4]\nCHECK=1\nEXCTYPE=3\nPATH=" + path + "\n");
    Open();
    window->btnStartClick();
    window->tmrMissionClockTimer();
    EXPECT_EQ(ran, std::vector<std::string>{"dbf:4"});
}

TEST_F(TransMissionTest, ASettleTimeThatIsNoNumberOfSecondsIsReportedAndTheDefaultHolds) {
    for (const char* value : {"abc", "-1", "86401", "5s"}) {
        WriteIni("[FEXCTYPE]\nFFUNDTYPE=L\n[SCHEDULE]\nSettleSeconds=" + std::string(value) + "\n");
        Open();
        window->btnStartClick();
        EXPECT_EQ(window->SettleSeconds(), kDefaultSettleSeconds) << value;
        EXPECT_EQ(LogTexts().at(1), "错误 [SCHEDULE]SettleSeconds["_gbk + value +
                                        "]无效，应为0到86400的秒数，按5秒等待文件写完"_gbk);
    }
    // Spaces around the number are accepted.
    WriteIni("[FEXCTYPE]\nFFUNDTYPE=L\n[SCHEDULE]\nSettleSeconds= 30 \n");
    Open();
    window->btnStartClick();
    EXPECT_EQ(window->SettleSeconds(), 30);
    EXPECT_FALSE(window->Log().HasErrors());
}

// Left running across days: every run first rereads the business date, and a new one loads the
// caches again, once; when that fails the run does not start.
TEST_F(TransMissionTest, ANewBusinessDateReloadsTheCachesBeforeTheRun) {
    WriteIni("[FEXCTYPE]\nFFUNDTYPE=L\n[TRANSMISSION9]\nCHECK=1\nEXCTYPE=1\n");
    Open();
    // Counts the stock-code loads among the SQL sent so far.
    const auto stockLoads = [&] {
        int loads = 0;
        for (const auto& sql : host.client.SqlSent()) {
            loads += sql.find("derezuze2..stockcodes") != std::string::npos ? 1 : 0;
        }
        return loads;
    };
    window->RunNow({"9"});  // the first run learns the date the caches hold
    window->RunNow({"9"});
    // No reload happens while the date stays the same.
    EXPECT_EQ(stockLoads(), 0);

    gBusinessDate = 20261214;
    window->RunNow({"9"});
    window->RunNow({"9"});
    // Two runs on the new date reload once, and the host's system info takes the new date.
    EXPECT_EQ(stockLoads(), 1);
    EXPECT_EQ(host.systemInfo.initDate, 20261214);
    EXPECT_EQ(ran.size(), 4u);

    gBusinessDate = 0;
    // With the back office unreachable the run is skipped with an error. RunNow writes no start
    // line, so the log holds just these two lines.
    window->RunNow({"9"});
    EXPECT_EQ(ran.size(), 4u);
    EXPECT_EQ(LogTexts(), (std::vector<std::string>{
                              "提示 业务日期变更为20261214，已重新加载基础数据"_gbk,
                              "错误 9|用友NC接口,重新加载基础数据失败，任务未执行：连接中断"_gbk}));
}

// Started at 07:00 for a file of the day that comes later, and left running past midnight.
TEST_F(TransMissionTest, ADateMaskedFileThatAppearsLaterIsWatchedAcrossDays) {
    const std::string mask = host.dir.File("navYYYYMMDD.dbf");
    WriteIni(
        "[FEXCTYPE]\nFFUNDTYPE=L\n[SCHEDULE]\nSettleSeconds=0\n[TRANSMISSION4]\nCHECK=1\n"
        "EXCTYPE=3\nPATH=" +
        mask + "\n[TRANSMISSION1]\nCHECK=1\nEXCTYPE=1\nPATH=" + mask + "\n");
    Open();
    // At 07:00 task 1 (type 1) fails at once on its missing file, while task 4 (type 3) waits for
    // its file.
    host.clock.Set(20261212, 70000);
    window->btnStartClick();
    EXPECT_EQ(LogTexts(),
              (std::vector<std::string>{"操作 任务执行开始！"_gbk,
                                        "错误 1|银行间债券基本信息,接口文件不存在"_gbk,
                                        "提示 4|开放式基金净值,接口文件不存在，等待文件"_gbk}));
    ASSERT_TRUE(window->TimerEnabled());
    window->tmrMissionClockTimer();
    EXPECT_TRUE(ran.empty());

    // Writes the day's file stamped at time and ticks one second later; with SettleSeconds=0 it
    // runs at that tick.
    const auto arrive = [&](int date, int time) {
        const std::string path = host.dir.Write("nav" + std::to_string(date) + ".dbf", "x");
        test::Touch(path, date, time);
        host.clock.Set(date, time + 1);
        window->tmrMissionClockTimer();
    };
    arrive(20261212, 170000);
    EXPECT_EQ(ran, std::vector<std::string>{"dbf:4"});
    // The back office's date has not changed, yet the mask now looks for the clock's new day,
    // whose file is not there yet, so nothing runs.
    host.clock.Set(20261213, 1);  // the new day's file is not there yet
    window->tmrMissionClockTimer();
    arrive(20261213, 80000);
    EXPECT_EQ(ran, (std::vector<std::string>{"dbf:4", "dbf:4"}));
    // The one error is task 1's at the start: a watched file that has not come yet is no error.
    EXPECT_EQ(window->Log().ErrorCount(), 1);
}

TEST_F(TransMissionTest, AStopAskedForFromOutsideEndsAfterTheRunningTask) {
    const std::string dbf = host.dir.Write("nav.dbf", "x");
    WriteIni("[FEXCTYPE]\nFFUNDTYPE=L\n[TRANSMISSION4]\nCHECK=1\nEXCTYPE=1\nPATH=" + dbf +
             "\n[TRANSMISSION9]\nCHECK=1\nEXCTYPE=1\n");
    bool stop = false;
    MissionOperations operations;
    operations.dbfImport = [&](TTransMission&, TMission& m) {
        ran.push_back(m.Code());
        stop = true;
    };
    operations.ncExport = [&](TTransMission&, TMission& m) { ran.push_back(m.Code()); };
    window = std::make_unique<TTransMission>(operations);
    // The predicate is asked between tasks. The import sets it, so task 9, which follows task 4,
    // is not run.
    window->StopWhen([&] { return stop; });
    window->btnStartClick();
    EXPECT_EQ(ran, std::vector<std::string>{"4"});
    window->RunNow({"9"});
    // While the predicate holds, RunNow runs nothing.
    EXPECT_EQ(ran, std::vector<std::string>{"4"});
    stop = false;
    window->RunNow({"4", "9"});
    // With it cleared task 4 runs, sets it again, and task 9 is skipped.
    EXPECT_EQ(ran, (std::vector<std::string>{"4", "4"}));
}

// A signal that stops a watched file's run part way leaves the version unprocessed, so that the
// next scheduler runs it; a run the operator stopped in the progress window counts as processed.
TEST_F(TransMissionTest, AVersionStoppedByASignalIsNotStoredAsProcessed) {
    const std::string path = host.dir.Write("nav.dbf", "x");
    test::Touch(path, 20261212, 101500);
    WriteIni("[SCHEDULE]\nSettleSeconds=0\n[TRANSMISSION4]\nCHECK=1\nEXCTYPE=3\nPATH=" + path +
             "\nExcDate=20261212\nExcTime=80000\n");
    // The two ways to stop: a signal through StopWhen, and the progress window's stop answered Ok.
    for (const bool signalled : {true, false}) {
        SCOPED_TRACE(signalled ? "signal" : "停止");
        bool stop = false;
        MissionOperations operations;
        operations.dbfImport = [&](TTransMission& window, TMission&) {
            if (signalled) {
                stop = true;
            } else {
                ShowProgress("", "");
                host.ui.QueueAnswer(MessageAnswer::Ok);
                CurrentProgress()->hbbStopClick();
            }
            EXPECT_FALSE(window.Progress().Count(0));
            CloseProgress();
        };
        window = std::make_unique<TTransMission>(operations);
        window->StopWhen([&] { return stop; });
        window->btnStartClick();
        window->tmrMissionClockTimer();
        // After the signal the stored ExcTime stays 80000, so the version is left to run again;
        // after the progress stop, 101500 is stored.
        EXPECT_EQ(IniFile(host.dir.File("VESK.ini")).ReadInteger("TRANSMISSION4", "ExcTime", 0),
                  signalled ? 80000 : 101500);
        // Stops the scheduler because the next case's window is built while this one still exists,
        // and a start is refused while another scheduler holds the folder.
        window->btnStopClick();
    }
}

// Another scheduler on the program folder: this start runs its type-1 tasks but schedules
// nothing; after that one stops, the next start schedules.
TEST_F(TransMissionTest, AStartThatWouldScheduleOnAFolderAnotherSchedulerHoldsIsRefused) {
    WriteIni("[FEXCTYPE]\nFFUNDTYPE=L\n[TRANSMISSION9]\nCHECK=1\nEXCTYPE=2\nTIME=100000\n");
    Open();
    // Holds the folder's scheduler lock, as another scheduler would.
    auto other = std::make_unique<SchedulerLock>(GetExePath());
    window->btnStartClick();
    EXPECT_FALSE(window->TimerEnabled());
    // The refused start schedules nothing and leaves the timer off. Its last log line is an error
    // beginning with the folder prefix.
    EXPECT_TRUE(window->ScheduledMissions().empty());
    // rfind from position 0 is a starts-with check; Utf8 makes the failure message readable.
    EXPECT_EQ(LogTexts().back().rfind("错误 程序目录["_gbk, 0), 0u) << Utf8(LogTexts().back());
    other.reset();
    window->btnStartClick();
    // With the lock released the start schedules and now holds the lock itself, so a second lock
    // on the folder throws Error.
    EXPECT_TRUE(window->TimerEnabled());
    EXPECT_THROW(SchedulerLock{GetExePath()}, Error);
}

// A run that hangs is not stopped, but said once; each run has its own count.
TEST_F(TransMissionTest, ARunLongerThanMaxRunMinutesGivesOneErrorLine) {
    WriteIni(
        "[FEXCTYPE]\nFFUNDTYPE=L\n[SCHEDULE]\nMaxRunMinutes=120\n[TRANSMISSION9]\nCHECK=1\n"
        "EXCTYPE=1\n");
    MissionOperations operations;
    int minutes = 0;
    bool letMessagesThrough = true;
    // For example, 150 minutes give 570+150=720 minutes in all, and 720/60*10000 + 720%60*100 =
    // 120000.
    const auto minutesAfterStart = [](int elapsed) {  // as HHMMSS, from 09:30
        const int total = 9 * 60 + 30 + elapsed;
        return total / 60 * 10000 + total % 60 * 100;
    };
    operations.ncExport = [&](TTransMission& w, TMission&) {
        for (int step = 1; step <= 3; ++step) {
            // The clock moves through a third, two thirds and all of the run's minutes: 50, 100
            // and 150 for a run of 150.
            host.clock.Set(20261212, minutesAfterStart(minutes * step / 3));
            if (letMessagesThrough) {
                w.CheckRunTime();
            }
        }
    };
    window = std::make_unique<TTransMission>(operations);
    const std::string overrun = "错误 9|用友NC接口,已运行超过120分钟"_gbk;
    const auto overruns = [&] {
        const auto lines = LogTexts();
        return std::count(lines.begin(), lines.end(), overrun);
    };
    // Exactly 120 minutes is not over the limit.
    minutes = 120;  // 09:30 to 11:30: not longer
    window->btnStartClick();
    EXPECT_EQ(overruns(), 0);
    // Each start resets the clock to 09:30, so each run counts from its own start.
    host.clock.Set(20261212, 93000);
    minutes = 150;
    window->btnStartClick();
    EXPECT_EQ(overruns(), 1);
    host.clock.Set(20261212, 93000);
    // Without CheckRunTime the overrun is found when the run ends, and it still gives one line.
    letMessagesThrough = false;  // judged when it ends
    window->btnStartClick();
    EXPECT_EQ(overruns(), 2);
}

TEST_F(TransMissionTest, AFileThatHasNotComeByItsDeadlineIsReportedOnceADay) {
    const std::string mask = host.dir.File("navYYYYMMDD.dbf");
    WriteIni(
        "[FEXCTYPE]\nFFUNDTYPE=L\n[SCHEDULE]\nSettleSeconds=0\n[TRANSMISSION4]\nCHECK=1\n"
        "EXCTYPE=3\nDEADLINE=100000\nPATH=" +
        mask + "\n");
    Open();
    window->btnStartClick();
    // With DEADLINE=100000, a day on which no new file has come by 10:00:00 gets one error line
    // for the task, and no more than one.
    const std::string missed = "错误 4|开放式基金净值,截至10:00:00未收到新的接口文件"_gbk;
    const auto reports = [&] {
        const auto lines = LogTexts();
        return std::count(lines.begin(), lines.end(), missed);
    };
    // 95959 is before the deadline, exactly 100000 reports, and later that day nothing more is
    // added. The next day reports again only once its own deadline has passed.
    for (const auto& [date, time, expected] :
         std::vector<std::tuple<int, int, long>>{{20261212, 95959, 0},
                                                 {20261212, 100000, 1},
                                                 {20261212, 170000, 1},
                                                 {20261213, 90000, 1},
                                                 {20261213, 100001, 2}}) {
        host.clock.Set(date, time);
        window->tmrMissionClockTimer();
        EXPECT_EQ(reports(), expected) << date << " " << time;
    }
    // On the third day the file comes at 09:30 and runs, so passing the deadline adds no report.
    test::Touch(host.dir.Write("nav20261214.dbf", "x"), 20261214, 93000);
    host.clock.Set(20261214, 93001);
    window->tmrMissionClockTimer();
    host.clock.Set(20261214, 110000);
    window->tmrMissionClockTimer();
    EXPECT_EQ(ran, std::vector<std::string>{"dbf:4"});
    EXPECT_EQ(reports(), 2);
}

TEST_F(TransMissionTest, AFolderInPlaceOfTheSettingsFileIsAnErrorAtStart) {
    Open();
    std::filesystem::remove(host.dir.File("VESK.ini"));
    // Replaces the settings file with a folder of the same name after the window has opened.
    std::filesystem::create_directory(host.dir.File("VESK.ini"));
    window->btnStartClick();
    EXPECT_EQ(LogTexts().at(1), "错误 配置文件["_gbk + host.dir.File("VESK.ini") +
                                    "]是一个文件夹，任务设置无法读取和保存"_gbk);
}

// Nobody sees a box on a server: what a run shows in one is also an error line of the task.
TEST_F(TransMissionTest, ABoxShownDuringARunIsAlsoAnErrorLine) {
    WriteIni("[FEXCTYPE]\nFFUNDTYPE=L\n[TRANSMISSION9]\nCHECK=1\nEXCTYPE=1\n");
    MissionOperations operations;
    operations.ncExport = [](TTransMission&, TMission&) {
        Ui().ShowMessage(MessageKind::Information, "没有Wind的配置"_gbk);
        Ui().ShowMessage(MessageKind::Confirmation, "确定要停止吗"_gbk);
        Ui().ShowMessage(MessageKind::Error, "拒绝[5]"_gbk);
    };
    window = std::make_unique<TTransMission>(operations);
    window->btnStartClick();
    // Information and error boxes shown during a run also become error lines prefixed with the
    // task name, but the confirmation box does not. All three boxes are still shown.
    EXPECT_EQ(LogTexts(), (std::vector<std::string>{"操作 任务执行开始！"_gbk,
                                                    "错误 9|用友NC接口,没有Wind的配置"_gbk,
                                                    "错误 9|用友NC接口,拒绝[5]"_gbk}));
    EXPECT_EQ(host.ui.Boxes().size(), 3u);
    Ui().ShowMessage(MessageKind::Error, "之后"_gbk);  // outside a run: the box only
    // The box after the run adds no error line, so the count stays 2.
    EXPECT_EQ(window->Log().ErrorCount(), 2);
}

TEST_F(TransMissionTest, StopAndClickCopyTicksIntoTasks) {
    WriteIni("[TRANSMISSION9]\nCHECK=1\nEXCTYPE=2\nTIME=93000\n");
    Open();
    window->btnStartClick();
    // Row 0 is ticked after the start, and the click copies that tick into Missions()[0].
    window->SetRowChecked(0, true);
    window->lvMissionListClick();
    EXPECT_TRUE(window->Missions()[0]->Checked);
    EXPECT_EQ(window->Missions()[3]->State, kWaiting);  // ticked type-2 task
    window->btnStopClick();
    EXPECT_FALSE(window->TimerEnabled());
    EXPECT_EQ(window->Missions()[3]->State, kStopped);
    EXPECT_EQ(LogTexts().back(), "操作 任务执行停止！"_gbk);
    EXPECT_EQ(window->ScheduledMissions().size(), 1u);  // cleared only by the next start
}

TEST_F(TransMissionTest, AWindowSaveThatIsRefusedIsLogged) {
    WriteIni("[TRANSMISSION9]\nCHECK=0\n");
    Open();
    // The ini is made read-only, so the click's save fails.
    std::filesystem::permissions(host.dir.File("VESK.ini"), std::filesystem::perms::owner_read);
    window->SetRowChecked(3, true);
    window->lvMissionListClick();
    // The log line names the file and the system's reason, and the ini keeps CHECK=0.
    EXPECT_EQ(LogTexts().back(),
              "错误 写入配置文件失败："_gbk + host.dir.File("VESK.ini") + " (Permission denied)");
    EXPECT_EQ(IniFile(host.dir.File("VESK.ini")).ReadString("TRANSMISSION9", "CHECK", ""), "0");
}

TEST_F(TransMissionTest, SettingsNeedAFocusedRow) {
    Open();
    window->btnSetClick();
    EXPECT_EQ(LogTexts().back(), "提示 请选择一项任务"_gbk);
}

TEST_F(TransMissionTest, AnOperationThatRaisesIsLoggedAndTheStartGoesOn) {
    WriteIni("[TRANSMISSION9]\nCHECK=1\nEXCTYPE=1\n[TRANSMISSION5]\nCHECK=1\nEXCTYPE=1\n");
    MissionOperations operations;
    operations.ncExport = [](TTransMission&, TMission&) { throw Error(Gbk("配置错误")); };
    window = std::make_unique<TTransMission>(operations);
    // Rows run in order 1, 4, 5, 9, so task 5's line comes before task 9's. The Error thrown by
    // ncExport becomes task 9's failure line, and the controls come back enabled.
    window->btnStartClick();
    const auto log = LogTexts();
    EXPECT_EQ(log.back(), "错误 9|用友NC接口,任务执行失败：配置错误"_gbk);
    EXPECT_EQ(log[1], "操作 5|场外录入提醒,场外录入提醒启动成功"_gbk);
    EXPECT_TRUE(window->ControlsEnabled());
}

TEST_F(TransMissionTest, RunNowRunsWhateverTheStoredTypeAndLeavesTheIniAlone) {
    WriteIni("[TRANSMISSION9]\nCHECK=0\nEXCTYPE=2\nTIME=10\n[TRANSMISSION5]\nEXCTYPE=0\n");
    Open();
    const std::string before = host.dir.Read("VESK.ini");
    // RunNow runs each listed code whatever its tick and stored type: type 2 with TIME=10 does not
    // hold task 9 back. Type 0 is refused, an unknown code is logged, and the ini stays the same
    // byte for byte.
    window->RunNow({"9", "5", "Z"});
    EXPECT_EQ(ran, std::vector<std::string>{"9"});
    const auto log = LogTexts();
    EXPECT_EQ(log[0], "错误 5|场外录入提醒,没有设置执行方式"_gbk);
    EXPECT_EQ(log[1], "错误 任务代码[Z]不存在"_gbk);
    EXPECT_EQ(host.dir.Read("VESK.ini"), before);
}

TEST(ProgressTest, StopAnsweredOkThenCancel) {
    test::TempDir dir;
    ScopedHeadlessUi ui;
    // Closes any progress window left over from another test.
    CloseProgress();
    EXPECT_TRUE(ShowProgress("a", "Wind"));
    EXPECT_EQ(CurrentProgress()->State().caption, "Wind");
    ui.QueueAnswer(MessageAnswer::Ok);
    CurrentProgress()->hbbStopClick();
    // After a stop confirmed with Ok, ShowProgress answers false and keeps its last text and
    // caption.
    EXPECT_FALSE(ShowProgress("b", ""));
    EXPECT_EQ(CurrentProgress()->State().panelText, "a");   // kept its last text
    EXPECT_EQ(CurrentProgress()->State().caption, "Wind");  // empty caption keeps the old one
    ui.QueueAnswer(MessageAnswer::Cancel);
    CurrentProgress()->hbbStopClick();
    // A stop answered with Cancel lets the progress go on.
    EXPECT_TRUE(ShowProgress("c", ""));
    ASSERT_EQ(ui.Boxes().size(), 2u);
    EXPECT_EQ(ui.Boxes()[0].text, Gbk("确定要停止吗"));
    CloseProgress();
    EXPECT_EQ(CurrentProgress(), nullptr);
}

TEST(TaskLogTest, UnknownTypesWriteAnEmptyTypeText) {
    ManualClock clock(20261212, 93015);
    ScopedClock installed(clock);
    TTaskLog log;
    // Type 5 is no known log type, so its type text is empty; the time comes from the installed
    // clock as HH:MM:SS.
    log.AddLog("x", 5);
    log.AddLog("y", kLogError);
    EXPECT_EQ(log.Lines()[0].type, "");
    EXPECT_EQ(log.Lines()[0].time, "09:30:15");
    EXPECT_EQ(log.Lines()[1].type, Gbk("错误"));
    EXPECT_TRUE(log.HasErrors());
}

// The status columns through a scheduler's morning: a task run at the start, a timed one, and a
// watched file that is rewritten, settles, fails as a whole and waits for its retry.
TEST_F(TransMissionTest, StatusColumnsFollowEachKindOfTaskThroughTheScheduler) {
    const std::string info = host.dir.Write("info.xls", "x");
    const std::string nav = host.dir.Write("nav.dbf", "x");
    test::Touch(nav, 20261212, 91500);
    WriteIni(
        "[FEXCTYPE]\nFFUNDTYPE=L\n[SCHEDULE]\nSettleSeconds=5\nRetryMinutes=10\n"
        "[TRANSMISSION1]\nCHECK=1\nEXCTYPE=1\nPATH=" +
        info +
        "\n[TRANSMISSION4]\nCHECK=1\nEXCTYPE=3\nExcDate=20261212\nExcTime=91500\nExcSize=1\n"
        "PATH=" +
        nav + "\n[TRANSMISSION9]\nCHECK=1\nEXCTYPE=2\nTIME=93005\n");
    MissionOperations operations;
    operations.excelImport = [](TTransMission& w, TMission& m) {
        AddLog(w, m.Name + ",证券代码[X1]不存在"_gbk, kLogError);
        AddLog(w, m.Name + ",数据导入完成,成功条数=5,失败条数=1"_gbk, kLogAction);
    };
    operations.dbfImport = [](TTransMission& w, TMission& m) {
        AddLog(w, m.Name + ",数据导入失败：连接中断"_gbk, kLogError);
        w.ReportRunFailed();
    };
    operations.ncExport = [](TTransMission& w, TMission& m) {
        AddLog(w, m.Name + ",用友NC数据导出已完成"_gbk, kLogAction);
    };
    window = std::make_unique<TTransMission>(operations);
    const auto tickAt = [&](int time) {
        host.clock.SetTimeOfDay(time);
        window->tmrMissionClockTimer();
    };
    // Reads one MissionRow string member of every row through a pointer to member and converts it
    // to UTF-8, so the expectations are plain literals.
    const auto column = [&](std::string MissionRow::*field) {
        std::vector<std::string> texts;
        for (const auto& row : window->Rows()) {
            texts.push_back(Utf8(row.*field));
        }
        return texts;
    };
    using Texts = std::vector<std::string>;  // rows 1, 4, 5, 9
    // Nothing has run or been scheduled yet. Only task 4 shows a version: the stored stamp and
    // size from its section.
    EXPECT_EQ(column(&MissionRow::nextRun), (Texts{"—", "—", "—", "—"}));
    EXPECT_EQ(column(&MissionRow::lastRun), (Texts{"—", "—", "—", "—"}));
    EXPECT_EQ(column(&MissionRow::fileVersion), (Texts{"", "2026-12-12 09:15:00 1字节", "", ""}));

    struct Step {
        const char* what;
        std::function<void()> act;
        Texts next;
        Texts lastResult;
    };
    // In the first step task 1 runs at the start. Its result joins the error mark with the counts
    // from the import's own line. Task 4 waits for a new file, and task 9 is next due at 09:30:05.
    const Step steps[] = {
        {"the start runs task 1 and schedules 4 and 9",
         [&] { window->btnStartClick(); },
         {"—", "等待新文件", "—", "2026-12-12 09:30:05"},
         {"错误 (成功5/失败1)", "—", "—", "—"}},
        {"a new version of the watched file is being written",
         [&] {
             // A new version is written at 93001 and seen at 93002, and it must stay the same for
             // SettleSeconds=5 before it counts.
             host.dir.Write("nav.dbf", "xy");
             test::Touch(nav, 20261212, 93001);
             tickAt(93002);
         },
         {"—", "等待文件写完", "—", "2026-12-12 09:30:05"},
         {"错误 (成功5/失败1)", "—", "—", "—"}},
        {"a long run lets the clock pass the timed task's second: the next tick still runs it",
         [&] {
             // Only the clock moves and the list is redrawn. No tick runs, so no column changes.
             host.clock.SetTimeOfDay(93007);
             window->RefreshMissionList();
         },
         {"—", "等待文件写完", "—", "2026-12-12 09:30:05"},
         {"错误 (成功5/失败1)", "—", "—", "—"}},
        {"the timed task runs and is due again tomorrow; the settled version fails as a whole",
         [&] { tickAt(93007); },
         {"—", "重试于09:40", "—", "2026-12-13 09:30:05"},
         {"错误 (成功5/失败1)", "错误", "—", "成功"}},
        {"a stop ends every next run",
         [&] { window->btnStopClick(); },
         {"—", "—", "—", "—"},
         {"错误 (成功5/失败1)", "错误", "—", "成功"}},
    };
    // In the fourth step the tick at 93007 reaches task 9's 93005 since the tick at 93002. The
    // file, unchanged since 93001, has settled, but its run fails as a whole, so the retry shows
    // ten minutes later.
    for (const auto& step : steps) {
        step.act();
        EXPECT_EQ(column(&MissionRow::nextRun), step.next) << step.what;
        EXPECT_EQ(column(&MissionRow::lastResult), step.lastResult) << step.what;
    }
    // Task 1 last ran at the start, 09:30:00, and tasks 4 and 9 at the tick at 09:30:07.
    EXPECT_EQ(column(&MissionRow::lastRun),
              (Texts{"2026-12-12 09:30:00", "2026-12-12 09:30:07", "—", "2026-12-12 09:30:07"}));
    EXPECT_EQ(column(&MissionRow::fileVersion)[1], "2026-12-12 09:15:00 1字节");  // not processed
}

// What the columns show is kept in the program folder: a window opened later, or another program
// on the folder while a scheduler runs (the runner's `list`), shows the same.
TEST_F(TransMissionTest, TheStatusOutlivesTheWindowAndReachesAnotherOnTheFolder) {
    WriteIni(
        "[FEXCTYPE]\nFFUNDTYPE=L\n[TRANSMISSION9]\nCHECK=1\nEXCTYPE=2\nTIME=100000\n"
        "[TRANSMISSION5]\nEXCTYPE=1\n");
    Open();
    // Gives task 5 a run at 09:30 before the start schedules task 9 for 10:00:00.
    window->RunNow({"5"});
    window->btnStartClick();

    // A later time, so the second window's run can be told apart from the first.
    host.clock.SetTimeOfDay(93100);
    // A second window on the same folder, with no operations, shows the status the first one
    // wrote.
    TTransMission other{MissionOperations{}};
    EXPECT_EQ(other.Rows()[3].nextRun, "2026-12-12 10:00:00"_gbk);  // the scheduler's
    EXPECT_EQ(other.Rows()[2].lastRun, "2026-12-12 09:30:00"_gbk);
    EXPECT_EQ(other.Rows()[2].lastResult, "成功"_gbk);
    other.RunNow({"5"});  // records its run without undoing the scheduler's next runs
    // Read straight from the status file: the second window's run left task 9 still due at
    // 10:00:00.
    const auto onDisk = TStatusFile(StatusFilePath(host.dir.Path().string())).Read();
    const auto timed = std::find_if(onDisk.begin(), onDisk.end(),
                                    [](const TaskStatus& status) { return status.code == "9"; });
    ASSERT_NE(timed, onDisk.end());
    EXPECT_EQ(timed->next, (NextRun{NextRunKind::Due, {20261212, 100000}}));

    window->btnStopClick();
    window.reset();
    // After the stop and a new window, the last run survives but the next run is cleared.
    Open();  // as after a restart
    EXPECT_EQ(window->Rows()[2].lastRun, "2026-12-12 09:31:00"_gbk);
    EXPECT_EQ(window->Rows()[2].lastResult, "成功"_gbk);
    EXPECT_EQ(window->Rows()[3].nextRun, "—"_gbk);  // no scheduler runs
}

}  // namespace
}  // namespace vesk
