#include "runner/runner.h"
#include "module/builtin_operations.h"

#include <CLI/CLI.hpp>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <thread>

#include "common/clock.h"
#include "common/error.h"
#include "common/strutils.h"
#include "common/text.h"
#include "common/ui_services.h"
#include "context/host.h"
#include "context/host_login.h"
#include "host/host_setup.h"
#include "middleware/sql_service.h"
#include "module/entry.h"
#include "runner/demo_files.h"
#include "runner/service_notifier.h"
#include "runner/status_output.h"
#include "tasks/run_history.h"
#include "tasks/run_log.h"
#include "tasks/task_status.h"
#include "tasks/trans_mission.h"

namespace vesk::runner {
namespace {

std::atomic<bool> gStopRequested{false};

constexpr int kMostHistoryDays = 366;

struct Command {
    std::string name;
    std::vector<std::string> codes;         // run
    std::string sqlText;                    // sql
    bool statement = false;                 // sql --statement
    bool prepareOnly = false;               // demo --prepare
    std::vector<std::string> clock;         // start --clock
    std::string logDate;                    // log --date
    std::string logTask;                    // log --task
    bool json = false;                      // status --json
    bool prometheus = false;                // status --prometheus
    int historyDays = kDefaultHistoryDays;  // history --days
};

// A calendar date written YYYYMMDD, or nullopt.
std::optional<int> ParseDate(const std::string& text) {
    if (text.size() != 8 || text.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    const int date = std::stoi(text);
    return IsValidDate(date / 10000, date / 100 % 100, date % 100) ? std::optional(date)
                                                                   : std::nullopt;
}

// A reading of `start --clock`: "HH:MM:SS" today or "YYYYMMDD-HH:MM:SS". Throws when a text is
// no reading.
std::vector<DateTime> ParseClockReadings(const std::vector<std::string>& texts) {
    std::vector<DateTime> readings;
    for (const auto& text : texts) {
        const auto dash = text.find('-');
        const std::string date = dash == std::string::npos ? "" : text.substr(0, dash);
        const std::string time = dash == std::string::npos ? text : text.substr(dash + 1);
        DateTime reading{TodayAsInt(), TimeStrToInt(time)};
        bool valid = time.size() == 8 && (reading.time != 0 || time == "00:00:00");
        if (dash != std::string::npos) {
            const auto day = ParseDate(date);
            valid = valid && day.has_value();
            reading.date = day.value_or(0);
        }
        if (!valid) {
            throw std::invalid_argument(text + ": not HH:MM:SS or YYYYMMDD-HH:MM:SS");
        }
        readings.push_back(reading);
    }
    return readings;
}

// Milliseconds between two beats of a running operation (run time checked, watchdog fed).
constexpr std::uint32_t kBeatTicks = 1000;

const char* KindText(MessageKind kind) {
    switch (kind) {
        case MessageKind::Information:
            return "提示";
        case MessageKind::Error:
            return "错误";
        case MessageKind::Confirmation:
            return "确认";
    }
    return "";
}

// The running operation's count on one line of a terminal, rewritten in place: only for a
// person watching, so never into the log lines of standard output or the run log. A message box
// written meanwhile clears the line first.
class TerminalProgressLine final : public ProgressListener {
  public:
    explicit TerminalProgressLine(std::ostream& err) : err_(err) {}

    void ShowCount(const std::string& what, const ProgressCount& count) override {
        err_ << '\r' << Utf8(what) << ' ' << count.done << '/' << count.total << kClearToEnd
             << std::flush;
        shown_ = true;
    }
    void Finished() override { Clear(); }
    void Clear() {
        if (shown_) {
            err_ << '\r' << kClearToEnd << std::flush;
            shown_ = false;
        }
    }

  private:
    static constexpr const char* kClearToEnd = "\x1b[K";
    std::ostream& err_;
    bool shown_ = false;
};

// The task window without a display: opened through Entry, so the runner refuses exactly when
// the host's menu would.
class HeadlessTaskWindow {
  public:
    // With a `progressLine`, the counts show there; a log line clears it first, since standard
    // output is often the same terminal.
    HeadlessTaskWindow(host::HostSession& session, std::ostream& out,
                       TerminalProgressLine* progressLine)
        : out_(out) {
        Entry(&session.ContextFor(kTaskWindowMenuId), [this, progressLine] {
            window_ = std::make_unique<TTransMission>(BuiltInOperations());
            window_->StopWhen([] { return gStopRequested.load(); });
            window_->Progress().Listen(progressLine);
            const auto print = [this, progressLine](const LogLine& line) {
                if (progressLine) {
                    progressLine->Clear();
                }
                out_ << Utf8(line.time) << '\t' << Utf8(line.type) << '\t' << Utf8(line.text)
                     << std::endl;
            };
            // What the window logged while it was made (a status file it could not write) has
            // counted for the exit status already: it is shown too.
            for (const LogLine& line : window_->Log().Lines()) {
                print(line);
            }
            window_->Log().OnLine(print);
            return std::intptr_t{1};
        });
    }

    bool Opened() const { return window_ != nullptr; }
    TTransMission& Window() { return *window_; }
    // A stop counts for `run`, whose work is then not done; `start` runs until it is stopped.
    int Status(bool stopEndsWork) const {
        if (window_->Log().HasErrors()) {
            return kErrorsLogged;
        }
        return stopEndsWork && gStopRequested ? kStopped : kSuccess;
    }

  private:
    std::ostream& out_;
    std::unique_ptr<TTransMission> window_;
};

void PrintRows(TTransMission& window, std::ostream& out) {
    for (const auto& row : window.Rows()) {
        out << (row.checked ? "[x] " : "[ ] ") << Utf8(row.name) << '\t' << Utf8(row.state) << '\t'
            << Utf8(row.execType) << '\t' << Utf8(row.execTime) << '\t' << Utf8(row.path) << '\t'
            << Utf8(row.nextRun) << '\t' << Utf8(row.lastRun) << '\t' << Utf8(row.lastResult)
            << '\t' << Utf8(row.fileVersion) << '\n';
    }
}

// Ticks like the window's timer: a full second after the previous tick ended, until stopped.
void KeepTicking(TTransMission& window, ServiceNotifier& service) {
    using namespace std::chrono_literals;
    while (!gStopRequested) {
        for (int i = 0; i < 10 && !gStopRequested; ++i) {
            std::this_thread::sleep_for(100ms);
        }
        if (!gStopRequested && window.TimerEnabled()) {
            window.tmrMissionClockTimer();
        }
        service.Alive();
    }
    service.Stopping();
    window.btnStopClick();
}

// For trials of the scheduler: the clock shows each reading in turn and one tick falls on each,
// without waiting; then the tasks stop. The first reading is also the time of the start.
void TickThroughReadings(TTransMission& window, const std::vector<DateTime>& readings,
                         ServiceNotifier& service) {
    ManualClock clock(readings.front().date, readings.front().time);
    ScopedClock installed(clock);
    window.btnStartClick();
    for (const auto& reading : readings) {
        clock.Set(reading.date, reading.time);
        if (window.TimerEnabled()) {
            window.tmrMissionClockTimer();
        }
        service.Alive();
    }
    service.Stopping();
    window.btnStopClick();
}

int RunSql(host::HostSession& session, const Command& command, std::ostream& out,
           std::ostream& err) {
    try {
        auto answer = ExchangeSql(session.Client(), 0, Gbk(command.sqlText),
                                  command.statement ? kSqlStatementFunction : kSqlQueryFunction);
        if (command.statement) {
            return kSuccess;
        }
        auto& rows = answer->GetSection(0);
        const auto& fields = rows.Fields();
        for (std::size_t i = 0; i < fields.size(); ++i) {
            out << (i ? "\t" : "") << Utf8(fields[i]);
        }
        out << '\n';
        for (rows.First(); !rows.Eof(); rows.Next()) {
            for (std::size_t i = 0; i < fields.size(); ++i) {
                out << (i ? "\t" : "") << Utf8(rows.FieldByName(fields[i]).GetAsString());
            }
            out << '\n';
        }
        return kSuccess;
    } catch (const std::exception& error) {
        err << Utf8(error.what()) << std::endl;
        return kErrorsLogged;
    }
}

int RunTasks(host::HostSession& session, const Command& command, HeadlessUi& ui, std::ostream& out,
             std::ostream& err, TerminalProgressLine* progressLine) {
    HeadlessTaskWindow task(session, out, progressLine);
    if (!task.Opened()) {
        return kStartupFailure;
    }
    auto& window = task.Window();
    ServiceNotifier service;
    // A long operation lets messages through between its records: the run is timed and the
    // service manager kept informed meanwhile, as the ticks do between runs; once a second is
    // enough for both, and spares a clock reading and a message to systemd per record.
    std::optional<std::uint32_t> lastBeat;
    ui.OnProcessMessages([&] {
        const std::uint32_t now = TickCount();
        if (lastBeat && ElapsedTicks(*lastBeat, now) < kBeatTicks) {
            return;
        }
        lastBeat = now;
        window.CheckRunTime();
        if (command.name == "start") {
            service.Alive();
        }
    });
    const std::unique_ptr<HeadlessUi, void (*)(HeadlessUi*)> unhook(
        &ui, [](HeadlessUi* hooked) { hooked->OnProcessMessages(nullptr); });
    if (command.name == "list") {
        PrintRows(window, out);
        return kSuccess;
    }
    if (command.name == "start") {
        try {
            window.HoldSchedulerLock();
        } catch (const std::exception& error) {
            err << Utf8(error.what()) << std::endl;
            return kStartupFailure;
        }
    }
    if (command.name == "run") {
        std::vector<std::string> codes;
        for (const auto& code : command.codes) {
            codes.push_back(Gbk(code));
        }
        window.RunNow(codes);
    } else if (command.name == "start" && !command.clock.empty()) {
        TickThroughReadings(window, ParseClockReadings(command.clock), service);
    } else {  // start, demo
        window.btnStartClick();
        if (command.name == "start") {
            KeepTicking(window, service);  // returns at once when stopped during the start's runs
        }
    }
    return task.Status(command.name == "run");
}

// Prints a day's run log, or one task's lines of it, as the window showed them. The status says
// whether the lines printed hold an error, as after a run.
int PrintRunLog(const Command& command, std::ostream& out, std::ostream& err) {
    const int date = command.logDate.empty() ? TodayAsInt() : *ParseDate(command.logDate);
    const TRunLogFile files(std::filesystem::path(GetExePath()) / "log");
    const std::string task = Gbk(command.logTask);
    const auto file = task.empty() ? files.DayFile(date) : files.TaskFile(date, task);
    try {
        const auto lines = ReadRunLog(file);
        if (!lines) {
            const bool dayLogged = !task.empty() && ReadRunLog(files.DayFile(date));
            out << (dayLogged ? "no line of task " + command.logTask + " in the run log of "
                              : std::string("no run log of "))
                << DateIntToStr(date) << " (" << Utf8(file.string()) << ")" << std::endl;
            return kSuccess;
        }
        bool errors = false;
        for (const auto& line : *lines) {
            errors = errors || IsRunLogErrorLine(line);
            out << Utf8(line) << '\n';
        }
        out.flush();
        return errors ? kErrorsLogged : kSuccess;
    } catch (const std::exception& error) {
        err << Utf8(error.what()) << std::endl;
        return kStartupFailure;
    }
}

// The status file as the task window and the scheduler left it; needs no back office, so a
// monitoring system can read it while the back office is down.
int PrintStatus(const Command& command, std::ostream& out, std::ostream& err) {
    try {
        const auto tasks = TStatusFile(StatusFilePath(GetExePath())).Read();
        if (command.prometheus) {
            PrintStatusPrometheus(tasks, out);
        } else if (command.json) {
            PrintStatusJson(tasks, out);
        } else {
            PrintStatusText(tasks, out);
        }
        return kSuccess;
    } catch (const std::exception& error) {
        err << Utf8(error.what()) << std::endl;
        return kStartupFailure;
    }
}

// The run history of the tasks the status file knows, from the run log; needs no back office.
int PrintRunHistory(const Command& command, std::ostream& out, std::ostream& err) {
    try {
        const std::filesystem::path logFolder = std::filesystem::path(GetExePath()) / "log";
        const int today = TodayAsInt();
        const int firstDay = AddDays(today, 1 - command.historyDays);
        auto tasks = TasksWithHistory(TStatusFile(StatusFilePath(GetExePath())).Read(), logFolder,
                                      firstDay, today);
        PrintHistory(TRunHistory(logFolder, std::move(tasks), today, command.historyDays), out);
        return kSuccess;
    } catch (const std::exception& error) {
        err << Utf8(error.what()) << std::endl;
        return kStartupFailure;
    }
}

// The back office's previous business date, which the demo's JSZ net values must carry.
int PreviousBusinessDate(const host::HostOptions& options) {
    host::HostSession session(options);
    auto answer =
        ExchangeSql(session.Client(), 0, " select l_lastinit_date from derezuze2..systeminfo ");
    auto& rows = answer->GetSection(0);
    if (rows.RowCount() < 1) {
        throw Error(Gbk("后台没有系统信息"));
    }
    rows.First();
    return RowInt(rows, "l_lastinit_date");
}

}  // namespace

void RequestStop() {
    gStopRequested = true;
}

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
        bool errIsTerminal) {
    CLI::App app{"vesk - conversion tasks of the back office, without a display"};
    app.name("vesk");
    host::HostOptions options;
    std::string middleware;
    host::AddSessionOptions(app, options, middleware, "--backoffice");
    Command command;
    app.require_subcommand(1);
    app.add_subcommand("list", "print the task rows")->callback([&] { command.name = "list"; });
    auto* run = app.add_subcommand("run", "run these tasks now, whatever their execution type");
    run->add_option("CODE", command.codes, "task codes")->required();
    run->callback([&] { command.name = "run"; });
    auto* start =
        app.add_subcommand("start", "start the ticked tasks and tick until SIGINT or SIGTERM");
    start
        ->add_option("--clock", command.clock,
                     "for trials: tick once at each of these clock readings (HH:MM:SS today or "
                     "YYYYMMDD-HH:MM:SS), without waiting, then stop")
        ->check(CLI::Validator(
            [](const std::string& text) {
                try {
                    ParseClockReadings({text});
                    return std::string();
                } catch (const std::exception& error) {
                    return std::string(error.what());
                }
            },
            "READING"));
    start->callback([&] { command.name = "start"; });
    auto* sql = app.add_subcommand("sql", "send SQL and print the answer rows");
    sql->add_flag("--statement", command.statement, "send a statement (6901), not a query");
    sql->add_option("TEXT", command.sqlText, "the SQL text")->required();
    sql->callback([&] { command.name = "sql"; });
    auto* demo = app.add_subcommand(
        "demo", "write the demo's tasks and interface files for today and run them");
    demo->add_flag("--prepare", command.prepareOnly,
                   "only write them and print the program folder, for vesk-host --home");
    demo->callback([&] { command.name = "demo"; });
    auto* log = app.add_subcommand("log", "print a day's run log as the task window showed it");
    log->add_option("--date", command.logDate, "the day, YYYYMMDD (today by default)")
        ->check(CLI::Validator(
            [](const std::string& text) {
                return ParseDate(text) ? std::string() : text + ": not a date YYYYMMDD";
            },
            "YYYYMMDD"));
    log->add_option("--task", command.logTask, "only the lines of the task with this code");
    log->callback([&] { command.name = "log"; });
    auto* status = app.add_subcommand(
        "status", "print each task's next run, last run and result, from the status file");
    auto* json = status->add_flag("--json", command.json, "as JSON, one object per task");
    status->add_flag("--prometheus", command.prometheus, "in Prometheus text format")
        ->excludes(json);
    status->callback([&] { command.name = "status"; });
    auto* history = app.add_subcommand(
        "history", "print one row per task and one column per day of the run log");
    history->add_option("--days", command.historyDays, "days up to today (31 by default)")
        ->check(CLI::Range(1, kMostHistoryDays));
    history->callback([&] { command.name = "history"; });

    try {
        host::ParseArguments(app, args);
        options = host::CompleteSessionOptions(options, middleware);
    } catch (const CLI::ParseError& error) {
        const int status = app.exit(error, out, err);
        return status == 0 ? kSuccess : kStartupFailure;
    } catch (const std::exception& error) {
        err << Utf8(error.what()) << std::endl;
        return kStartupFailure;
    }

    ScopedHeadlessUi ui;
    TerminalProgressLine progressLine(err);
    ui.EchoTo([&err, &progressLine](const HeadlessUi::Box& box) {
        progressLine.Clear();
        err << '[' << KindText(box.kind) << "] " << Utf8(ReplaceAll(box.text, "\r", "\n"))
            << std::endl;
    });
    gStopRequested = false;
    try {
        if (command.name == "demo") {
            const auto folder =
                options.dataFolder.empty() ? host::DefaultDemoFolder() : options.dataFolder;
            options.home = WriteDemoFiles(folder, TodayAsInt());
            WriteJszDemoFiles(folder, TodayAsInt(), PreviousBusinessDate(options));
            if (command.prepareOnly) {
                out << options.home.string() << std::endl;
                return kSuccess;
            }
        }
        if (!options.home.empty()) {
            setenv("VESK_HOME", options.home.string().c_str(), 1);
        }
        if (command.name == "log") {
            return PrintRunLog(command, out, err);  // needs no back office
        }
        if (command.name == "status") {
            return PrintStatus(command, out, err);
        }
        if (command.name == "history") {
            return PrintRunHistory(command, out, err);
        }
        host::HostSession session(options);
        if (command.name == "sql") {
            return RunSql(session, command, out, err);
        }
        session.LoadLoginData();
        return RunTasks(session, command, ui, out, err, errIsTerminal ? &progressLine : nullptr);
    } catch (const std::exception& error) {
        err << Utf8(error.what()) << std::endl;
        return kStartupFailure;
    }
}

}  // namespace vesk::runner
