#include "runner/runner.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "backoffice/database.h"
#include "common/ini_file.h"
#include "common/scheduler_lock.h"
#include "common/strutils.h"
#include "common/text.h"
#include "support/temp_dir.h"

// The runner as an operator uses it, against the embedded back office on a folder of its own:
// the log it prints and what the back office's tables hold afterwards.
namespace vesk {
namespace {

struct Outcome {
    int status = 0;
    std::string out;
    std::string err;
};

class RunnerTest : public ::testing::Test {
  protected:
    Outcome Run(std::vector<std::string> args) {
        args.insert(args.begin(), {"vesk", "--backoffice", Folder().string()});
        std::ostringstream out;
        std::ostringstream err;
        Outcome outcome;
        outcome.status = runner::Run(args, out, err);
        outcome.out = out.str();
        outcome.err = err.str();
        return outcome;
    }

    // The single value that `sql` answers (the line after the header).
    std::string Value(const std::string& sql) {
        const Outcome outcome = Run({"sql", sql});
        EXPECT_EQ(outcome.status, runner::kSuccess) << outcome.err;
        std::istringstream lines(outcome.out);
        std::string line;
        std::getline(lines, line);
        std::getline(lines, line);
        return line;
    }

    std::string Home() const { return (Folder() / "home").string(); }
    std::filesystem::path Folder() const { return data_.Path() / folderName_; }
    void SetFolderName(std::string name) { folderName_ = std::move(name); }
    // The demo, which must end without an error line.
    Outcome CleanDemo() {
        const Outcome demo = Run({"demo"});
        EXPECT_EQ(demo.status, runner::kSuccess) << demo.out;
        EXPECT_EQ(demo.out.find("\t错误\t"), std::string::npos) << demo.out;
        return demo;
    }

  private:
    test::TempDir data_;
    std::string folderName_ = "backoffice";
    // The runner points VESK_HOME at the folder it is given; keep it from leaking into other tests.
    test::ScopedHome home_{data_.Path()};
};

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST_F(RunnerTest, TheDemoImportsEveryInterfaceFileIntoTheBackOffice) {
    const Outcome demo = Run({"demo"});
    EXPECT_EQ(demo.status, runner::kSuccess) << demo.out << demo.err;
    EXPECT_FALSE(Contains(demo.out, "\t错误\t")) << demo.out;
    for (const char* line :
         {"1|银行间债券基本信息,数据导入成功,成功条数=2",
          "2|开放式基金基本信息,数据导入完成,成功条数=2,失败条数=0",  // from the .csv file
          "3|银行间债券行情,数据导入成功,成功条数=2", "4|开放式基金净值,数据导入成功,成功条数=3",
          "5|场外录入提醒,场外录入提醒启动成功", "8|金手指净值,数据处理完成,更新条数=3",
          "\t操作\t用友NC数据导出已完成"}) {
        EXPECT_TRUE(Contains(demo.out, line)) << line << "\n" << demo.out;
    }

    // Net values dated today go to the business date and the one before it.
    EXPECT_EQ(Value("select count(*) from derezuze2..fundprices"), "6");
    EXPECT_EQ(Value("select count(distinct l_date) from derezuze2..fundprices"), "2");
    EXPECT_EQ(Value("select count(*) from derezuze2..bondquotes where exchange_type = '3'"), "2");
    EXPECT_EQ(Value("select count(*) from derezuze2..entryreminders where l_op_code = 1"), "1");
    // Task A imports the demo's index weights workbook.
    EXPECT_TRUE(Contains(demo.out, "\t操作\t中证指数导入完成")) << demo.out;
    EXPECT_EQ(Value("select count(*) from derezuze2..indexweights where c_index_exch_type = '2'"),
              "2");
    // The bonds of the file were registered as securities, with their properties.
    EXPECT_EQ(Value("select count(*) from derezuze2..bondproperty b, derezuze2..stockcodes s "
                    "where b.vc_stock_code = s.vc_stock_code "
                    "and s.vc_stock_code in ('IB210215', 'IB220003')"),
              "2");
    // The JSZ net values became the thresholds of their asset groups' bands, percentages in
    // hundredths.
    EXPECT_EQ(Value("select count(*) from derezuze2..riskthresholds where c_type = '6'"), "4");
    EXPECT_EQ(Value("select en_control_value_down from derezuze2..riskthresholds "
                    "where l_assetgroup_id = 11 and l_key = 103 and vc_stock_types = '0'"),
              "0.05");

    // The NC export wrote five files for each of the back office's three export days: lines of
    // the text files (a header and two trades, a repo, an income) and records of the DBF files
    // (two prices).
    std::map<std::string, int> counts;
    int files = 0;
    for (const auto& file : std::filesystem::directory_iterator(Folder() / "files" / "nc")) {
        std::ifstream in(file.path(), std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), {}};
        const std::string name = file.path().filename().string();
        const bool dbf = file.path().extension() == ".dbf";
        counts[name.substr(0, name.find('_'))] +=
            dbf ? static_cast<unsigned char>(bytes.at(4))
                : static_cast<int>(std::count(bytes.begin(), bytes.end(), '\n'));
        ++files;
    }
    EXPECT_EQ(files, 15);
    EXPECT_EQ(counts, (std::map<std::string, int>{
                          {"income", 6}, {"price6", 6}, {"price7", 6}, {"repo", 6}, {"trade", 9}}));
}

TEST_F(RunnerTest, TheDemoWorksInAFolderWhoseNameHoldsDateMaskLetters) {
    SetFolderName("MyData WDDMMYY");
    const Outcome demo = CleanDemo();
    EXPECT_TRUE(Contains(demo.out, "\t操作\t用友NC数据导出已完成")) << demo.out;
    EXPECT_FALSE(Contains(demo.out, "用友NC接口,任务执行失败")) << demo.out;
    int files = 0;
    for ([[maybe_unused]] const auto& file :
         std::filesystem::directory_iterator(Folder() / "files" / "nc")) {
        ++files;
    }
    EXPECT_EQ(files, 15);
}

// Chinese folder names as a shell made them (UTF-8): the imports read from them, the export
// writes into them and the run log lies in them, with no folder named in GBK bytes beside.
TEST_F(RunnerTest, TheDemoWorksInAFolderWithAChineseName) {
    SetFolderName("数据 导出");
    const Outcome demo = CleanDemo();
    EXPECT_TRUE(Contains(demo.out, "4|开放式基金净值,数据导入成功,成功条数=3")) << demo.out;
    EXPECT_TRUE(std::filesystem::is_directory(Folder() / "files" / "nc")) << Folder();
    EXPECT_FALSE(std::filesystem::is_empty(Folder() / "home" / "log"));
    for (const auto& entry : std::filesystem::directory_iterator(Folder().parent_path())) {
        EXPECT_FALSE(entry.path().filename().string().starts_with(Gbk("数据")))
            << "a folder named in GBK bytes";
    }

    // An absolute path as the settings dialog stores it: GBK in VESK.ini.
    const std::string fundNav = Gbk((Folder() / "files" / "fundnavYYYYMMDD.dbf").string());
    IniFile(Gbk((Folder() / "home" / "VESK.ini").string()))
        .WriteChecked({{"TRANSMISSION4", {{"PATH", fundNav}}}});
    const Outcome run = Run({"--home", Home(), "run", "4"});
    EXPECT_EQ(run.status, runner::kSuccess) << run.out;
    EXPECT_TRUE(Contains(run.out, "4|开放式基金净值,数据导入成功,成功条数=3")) << run.out;

    // A watched file in that folder, by a program folder of a Chinese name too.
    const std::filesystem::path watcher = Folder() / "监视";
    std::filesystem::create_directory(watcher);
    IniFile(Gbk((watcher / "VESK.ini").string()))
        .WriteChecked({{"FEXCTYPE", {{"FFUNDTYPE", "4"}}},
                       {"SCHEDULE", {{"SettleSeconds", "0"}}},
                       {"TRANSMISSION4", {{"CHECK", "1"}, {"EXCTYPE", "3"}, {"PATH", fundNav}}}});
    const Outcome watch =
        Run({"--home", watcher.string(), "start", "--clock", "09:30:00", "09:30:01"});
    EXPECT_EQ(watch.status, runner::kSuccess) << watch.out << watch.err;
    EXPECT_TRUE(Contains(watch.out, "4|开放式基金净值,数据导入成功,成功条数=3")) << watch.out;
    EXPECT_TRUE(std::filesystem::is_directory(watcher / "log"));
}

TEST_F(RunnerTest, AWrongPasswordIsRefusedAndChangesNothing) {
    ASSERT_EQ(Run({"demo"}).status, runner::kSuccess);
    const std::string prices = Value("select count(*) from derezuze2..fundprices");

    const Outcome run = Run({"--home", Home(), "--password", "bad", "run", "5", "4"});
    EXPECT_EQ(run.status, runner::kErrorsLogged);
    EXPECT_TRUE(
        Contains(run.out, "\t错误\t5|场外录入提醒,数据导入失败：执行7814错[4操作员密码错误"))
        << run.out;
    EXPECT_TRUE(Contains(run.out, "\t错误\t操作员密码错误[4]")) << run.out;
    EXPECT_FALSE(Contains(run.out, "启动成功")) << run.out;

    EXPECT_EQ(Value("select count(*) from derezuze2..entryreminders"), "1");
    EXPECT_EQ(Value("select count(*) from derezuze2..fundprices"), prices);
}

// The password kept out of the process list: from a file (its first line) or the environment.
TEST_F(RunnerTest, ThePasswordComesFromAFileOrTheEnvironment) {
    ASSERT_EQ(Run({"demo"}).status, runner::kSuccess);
    test::TempDir secrets;
    const std::string right = secrets.Write("right", "1\r\n");
    const std::string wrong = secrets.Write("wrong", "bad\n");
    const auto reminder = [&](std::vector<std::string> options) {
        options.insert(options.begin(), {"--home", Home()});
        options.insert(options.end(), {"run", "5"});
        return Run(options).status;
    };
    EXPECT_EQ(reminder({"--password-file", right}), runner::kSuccess);
    EXPECT_EQ(reminder({"--password-file", wrong}), runner::kErrorsLogged);
    EXPECT_EQ(reminder({"--password-file", secrets.File("none")}), runner::kStartupFailure);
    setenv("VESK_PASSWORD", "bad", 1);
    EXPECT_EQ(reminder({}), runner::kErrorsLogged);
    EXPECT_EQ(reminder({"--password-file", right}), runner::kSuccess);  // the file wins
    unsetenv("VESK_PASSWORD");
}

TEST_F(RunnerTest, RunningTheReminderAloneRecordsWhoStartedIt) {
    ASSERT_EQ(Run({"demo"}).status, runner::kSuccess);
    ASSERT_EQ(Run({"sql", "--statement",
                   "insert into derezuze2..operators (l_op_code, vc_op_password) values (2, '2')"})
                  .status,
              runner::kSuccess);
    const Outcome run = Run(
        {"--home", Home(), "--operator", "2", "--password", "2", "--station", "17", "run", "5"});
    EXPECT_EQ(run.status, runner::kSuccess) << run.out << run.err;
    EXPECT_TRUE(Contains(run.out, "\t操作\t5|场外录入提醒,场外录入提醒启动成功")) << run.out;
    EXPECT_EQ(Value("select l_station_no from derezuze2..entryreminders where l_op_code = 2"),
              "17");
}

// What a terminal would show on standard error. As soon as an operation's count line is first
// written, it plays the operator's SIGTERM.
class TerminalStream : public std::stringbuf {
  public:
    explicit TerminalStream(bool stopAtCount) : stopAtCount_(stopAtCount) {}

  protected:
    std::streamsize xsputn(const char* text, std::streamsize count) override {
        if (stopAtCount_ && std::string_view(text, static_cast<std::size_t>(count)).find('\r') !=
                                std::string_view::npos) {
            runner::RequestStop();
        }
        return std::stringbuf::xsputn(text, count);
    }
    int_type overflow(int_type c) override {
        if (stopAtCount_ && c == '\r') {
            runner::RequestStop();
        }
        return std::stringbuf::overflow(c);
    }

  private:
    bool stopAtCount_;
};

TEST_F(RunnerTest, ASignalStopsTheRunningImportAtItsNextRecordAndNoFurtherTask) {
    ASSERT_EQ(Run({"demo"}).status, runner::kSuccess);
    TerminalStream terminal(true);
    std::ostream err(&terminal);
    std::ostringstream out;
    const int status =
        runner::Run({"vesk", "--backoffice", Folder().string(), "--home", Home(), "run", "4", "2"},
                    out, err, true);
    EXPECT_EQ(status, runner::kStopped) << out.str() << terminal.str();
    EXPECT_TRUE(Contains(out.str(), "\t操作\t4|开放式基金净值,数据导入已停止，已处理0/3条"))
        << out.str();
    EXPECT_FALSE(Contains(out.str(), "\t错误\t")) << out.str();
    EXPECT_FALSE(Contains(out.str(), "2|")) << out.str();  // the next task did not run
    EXPECT_FALSE(Contains(out.str(), "数据导入 0/3")) << "the count line never goes to the log";
}

// The count line of a terminal is rewritten in place and cleared when the operation ends; when
// standard error is no terminal, nothing of it is written.
TEST_F(RunnerTest, TheCountLineIsWrittenOnlyToATerminalAndClearedAtTheEnd) {
    ASSERT_EQ(Run({"demo"}).status, runner::kSuccess);
    for (const bool terminal : {true, false}) {
        SCOPED_TRACE(terminal ? "a terminal" : "no terminal");
        TerminalStream stream(false);
        std::ostream err(&stream);
        std::ostringstream out;
        const int status =
            runner::Run({"vesk", "--backoffice", Folder().string(), "--home", Home(), "run", "4"},
                        out, err, terminal);
        EXPECT_EQ(status, runner::kSuccess) << out.str() << stream.str();
        const std::string shown = stream.str();
        EXPECT_EQ(Contains(shown, "\r4|开放式基金净值,数据导入 0/3\x1b[K"), terminal) << shown;
        EXPECT_EQ(shown.empty(), !terminal) << shown;
        if (terminal) {
            EXPECT_TRUE(shown.ends_with("\r\x1b[K")) << shown;
        }
        EXPECT_FALSE(Contains(out.str(), "\r")) << out.str();
    }
}

TEST_F(RunnerTest, ListingInAnEmptyProgramFolderWritesTheIndexWeightDefaults) {
    test::TempDir home;
    const Outcome list = Run({"--home", home.Path().string(), "list"});
    EXPECT_EQ(list.status, runner::kSuccess) << list.err;
    const IniFile ini(home.File("VESK.ini"));
    EXPECT_EQ(
        ini.ReadSection("Component"),
        (std::vector<std::string>{"StartCount", "EndCount", "IndexCode", "StockCode", "StockAmount",
                                  "TotalAmount", "CurrencyAmount", "NextOpenPrice"}));
    EXPECT_EQ(ini.ReadString("Component", "CurrencyAmount", ""), "17");
    EXPECT_EQ(ini.ReadString("FEXCTYPE", "FFUNDTYPE", ""), "6");
    EXPECT_TRUE(list.err.empty()) << list.err;  // FFUNDTYPE is there: no box
}

TEST_F(RunnerTest, ATimedTaskRunsOnceUnderAClockThatJumpsOverItsTimeAndIsSetBack) {
    test::TempDir home;
    home.Write("VESK.ini",
               "[FEXCTYPE]\r\nFFUNDTYPE=6\r\n[TRANSMISSION5]\r\nCHECK=1\r\nEXCTYPE=2\r\n"
               "TIME=93000\r\n");
    const Outcome start = Run({"--home", home.Path().string(), "start", "--clock", "09:29:58",
                               "09:30:01", "09:29:59", "09:30:00", "09:30:00", "09:30:05"});
    EXPECT_EQ(start.status, runner::kSuccess) << start.out << start.err;
    EXPECT_TRUE(Contains(start.out, "09:30:01\t操作\t5|场外录入提醒,场外录入提醒启动成功"))
        << start.out;
    EXPECT_EQ(start.out.find("启动成功"), start.out.rfind("启动成功")) << start.out;
    EXPECT_EQ(Value("select count(*) from derezuze2..entryreminders"), "1");

    EXPECT_EQ(Run({"start", "--clock", "9:30"}).status, runner::kStartupFailure);
}

TEST_F(RunnerTest, ASecondSchedulerOnOneProgramFolderIsRefusedWhileASingleRunIsNot) {
    test::TempDir home;
    home.Write("VESK.ini", "[FEXCTYPE]\r\nFFUNDTYPE=6\r\n[TRANSMISSION5]\r\nEXCTYPE=1\r\n");
    const SchedulerLock first(home.Path().string());
    const Outcome start = Run({"--home", home.Path().string(), "start", "--clock", "09:30:00"});
    EXPECT_EQ(start.status, runner::kStartupFailure) << start.out;
    EXPECT_TRUE(Contains(start.err, "已有调度程序在运行（进程号" + std::to_string(getpid()) + "）"))
        << start.err;
    const Outcome run = Run({"--home", home.Path().string(), "run", "5"});
    EXPECT_EQ(run.status, runner::kSuccess) << run.out << run.err;
}

// A status file that cannot be written costs the run one error line, printed like every other,
// also when the window found it while it was being made.
TEST_F(RunnerTest, AStatusFileThatCannotBeWrittenIsAnErrorLineOfTheRun) {
    test::TempDir home;
    home.Write("VESK.ini", "[FEXCTYPE]\r\nFFUNDTYPE=6\r\n[TRANSMISSION5]\r\nEXCTYPE=1\r\n");
    std::filesystem::create_directory(home.Path() / "vesk_status.ini");
    const Outcome run = Run({"--home", home.Path().string(), "run", "5"});
    EXPECT_EQ(run.status, runner::kErrorsLogged) << run.out << run.err;
    EXPECT_TRUE(Contains(run.out, "\t错误\t运行状态未能保存")) << run.out;
    EXPECT_TRUE(Contains(run.out, "场外录入提醒启动成功")) << run.out;
}

// What systemd's notify socket receives from a scheduler: ready after the first tick, the
// watchdog fed on every tick, and the stop.
TEST_F(RunnerTest, UnderSystemdTheSchedulerReportsReadyAndFeedsTheWatchdogOnEveryTick) {
    test::TempDir home;
    home.Write("VESK.ini", "[FEXCTYPE]\r\nFFUNDTYPE=6\r\n");
    const std::string socketPath = home.File("notify");
    const int socketFd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    socketPath.copy(address.sun_path, socketPath.size());
    ASSERT_EQ(bind(socketFd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    setenv("NOTIFY_SOCKET", socketPath.c_str(), 1);
    const Outcome start =
        Run({"--home", home.Path().string(), "start", "--clock", "09:30:00", "09:30:01"});
    unsetenv("NOTIFY_SOCKET");
    EXPECT_EQ(start.status, runner::kSuccess) << start.err;
    std::vector<std::string> messages;
    char buffer[256];
    for (ssize_t length; (length = recv(socketFd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;) {
        messages.emplace_back(buffer, static_cast<std::size_t>(length));
    }
    close(socketFd);
    EXPECT_EQ(messages,
              (std::vector<std::string>{"READY=1\nWATCHDOG=1", "WATCHDOG=1", "STOPPING=1"}));
}

TEST_F(RunnerTest, TheRunLogShowsADayOrOneTasksLinesAsTheRunPrintedThem) {
    test::TempDir home;
    home.Write("VESK.ini",
               "[FEXCTYPE]\r\nFFUNDTYPE=6\r\n[TRANSMISSION5]\r\nCHECK=0\r\nEXCTYPE=1\r\n");
    const std::string at = home.Path().string();
    const Outcome run = Run({"--home", at, "run", "5", "X"});
    ASSERT_EQ(run.status, runner::kErrorsLogged) << run.out << run.err;
    ASSERT_TRUE(Contains(run.out, "任务代码[X]不存在")) << run.out;

    const Outcome today = Run({"--home", at, "log"});
    EXPECT_EQ(today.status, runner::kErrorsLogged);  // the day holds an error line
    EXPECT_EQ(today.out, run.out);
    EXPECT_EQ(Run({"--home", at, "log", "--date", std::to_string(TodayAsInt())}).out, run.out);

    const Outcome task = Run({"--home", at, "log", "--task", "5"});
    EXPECT_EQ(task.status, runner::kSuccess);
    EXPECT_TRUE(Contains(task.out, "\t操作\t5|场外录入提醒,场外录入提醒启动成功\n")) << task.out;
    EXPECT_EQ(std::count(task.out.begin(), task.out.end(), '\n'), 1) << task.out;

    const Outcome other = Run({"--home", at, "log", "--task", "9"});
    EXPECT_EQ(other.status, runner::kSuccess);
    EXPECT_TRUE(Contains(other.out, "no line of task 9 in the run log of ")) << other.out;
    const Outcome empty = Run({"--home", at, "log", "--date", "20200101"});
    EXPECT_EQ(empty.status, runner::kSuccess);
    EXPECT_TRUE(Contains(empty.out, "no run log of 2020-01-01")) << empty.out;
    EXPECT_EQ(Run({"--home", at, "log", "--date", "20261301"}).status, runner::kStartupFailure);
}

// After runs, `list` shows each task's status, and `history` and `status` read it back without a
// back office.
TEST_F(RunnerTest, ListStatusAndHistoryShowHowTheRunsWent) {
    test::TempDir home;
    home.Write("VESK.ini",
               "[FEXCTYPE]\r\nFFUNDTYPE=6\r\n[TRANSMISSION5]\r\nCHECK=0\r\nEXCTYPE=1\r\n"
               "[TRANSMISSION9]\r\nCHECK=0\r\nEXCTYPE=2\r\nTIME=100000\r\n");
    const std::string at = home.Path().string();
    ASSERT_EQ(Run({"--home", at, "run", "5"}).status, runner::kSuccess);

    const Outcome list = Run({"--home", at, "list"});
    const std::string today = DateIntToStr(TodayAsInt());
    std::istringstream rows(list.out);
    std::map<std::string, std::string> statusOf;  // by code: the columns after the path
    for (std::string row; std::getline(rows, row);) {
        std::vector<std::string> columns;
        for (std::size_t start = 0;;) {
            const auto tab = row.find('\t', start);
            columns.push_back(row.substr(start, tab - start));
            if (tab == std::string::npos) {
                break;
            }
            start = tab + 1;
        }
        ASSERT_EQ(columns.size(), 9u) << row;
        statusOf[columns[0].substr(4, 1)] =
            columns[5] + "|" + columns[6].substr(0, 10) + "|" + columns[7] + "|" + columns[8];
    }
    EXPECT_EQ(statusOf["5"], "—|" + today + "|成功|");
    EXPECT_EQ(statusOf["9"], "—|—|—|");  // timed, but no scheduler runs it

    // Without a back office: a folder that is none would fail any command that needs one.
    const std::vector<std::string> elsewhere{"--middleware", "127.0.0.1:1", "--home", at};
    const auto without = [&](std::vector<std::string> args) {
        args.insert(args.begin(), elsewhere.begin(), elsewhere.end());
        args.insert(args.begin(), "vesk");
        std::ostringstream out;
        std::ostringstream err;
        const int status = runner::Run(args, out, err);
        EXPECT_EQ(status, runner::kSuccess) << err.str();
        return out.str();
    };
    const std::string history = without({"history", "--days", "3"});
    EXPECT_TRUE(Contains(history, "  ·  ·  ✓  5|场外录入提醒\n")) << history;
    EXPECT_TRUE(Contains(history, "  ·  ·  ·  9|用友NC接口\n")) << history;
    const std::string status = without({"status"});
    EXPECT_TRUE(Contains(status, "5|场外录入提醒\t—\t" + today)) << status;
}

TEST_F(RunnerTest, AFolderFromAnOlderBuildGainsTheTablesItLacks) {
    ASSERT_EQ(Run({"list"}).status, runner::kSuccess);  // creates and seeds the folder
    backoffice::Database(Folder(), false).Exec("DROP TABLE derezuze2.entryreminders");
    EXPECT_EQ(Value("select count(*) from derezuze2..entryreminders"), "0");
    EXPECT_EQ(Value("select count(*) from derezuze2..operators"), "1");  // the rows stay
}

}  // namespace
}  // namespace vesk
