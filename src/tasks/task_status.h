#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/clock.h"

// Where each task stands: when it runs next, when it last ran and how that ended. Operators ask
// "did the net values come in today?" of the window, of `vesk list` and of a monitoring system;
// the answers are kept in a small file of the program folder (vesk_status.ini) so that they
// outlive the window and can be read by a program that is not the scheduler.
namespace vesk {

enum class RunResult { Succeeded, Failed, Stopped };

// The numbers of a run's counts lines ("成功条数=n,失败条数=m").
struct RunCounts {
    std::int64_t succeeded = 0;
    std::int64_t failed = 0;
    friend bool operator==(const RunCounts&, const RunCounts&) = default;
};

// How a run (or a day) went, read from the log lines written during it: a line that says
// "已停止" makes it stopped, else any 错误 line makes it failed, else it succeeded. The counts
// are the sum of the lines that carry both 成功条数 and 失败条数 (an import, each part of a
// synchronisation); without such a line, the last one with 成功条数 alone.
class RunVerdict {
  public:
    // `type` is the line's type text (LogTypeText), `text` its message; both GBK.
    void Read(const std::string& type, const std::string& text);
    // A stored run log line, "HH:MM:SS<TAB>type<TAB>text".
    void ReadStoredLine(const std::string& line);

    RunResult Result() const;
    std::optional<RunCounts> Counts() const;
    // Whether anything was done, failed or stopped: notes alone (a watched file still missing)
    // are no run.
    bool Acted() const { return acted_ || stopped_; }

  private:
    bool stopped_ = false;
    bool failed_ = false;
    bool acted_ = false;
    std::optional<RunCounts> summed_;
    std::optional<std::int64_t> lastSucceededOnly_;
};

// What the scheduler does next with a task.
enum class NextRunKind {
    None,            // not scheduled, or run only when started (type 1)
    Due,             // a timed task: at `at`
    WaitingForFile,  // a watched task: no new version yet
    Settling,        // a watched task: a new version is still being written
    Retry,           // a watched task: its failed version runs again at `at`
};

struct NextRun {
    NextRunKind kind = NextRunKind::None;
    DateTime at;
    // Whether `at` means anything: a timed run or a retry.
    bool HasTime() const { return kind == NextRunKind::Due || kind == NextRunKind::Retry; }
    friend bool operator==(const NextRun&, const NextRun&) = default;
};

// One task's status, as shown in the window's columns and printed by `vesk status`.
struct TaskStatus {
    std::string code;
    std::string name;  // code + "|" + caption
    std::int32_t execType = 0;
    NextRun next;
    std::optional<DateTime> lastRun;  // when the last run began
    RunResult lastResult = RunResult::Succeeded;
    std::optional<RunCounts> counts;      // of the last run
    std::optional<DateTime> lastSuccess;  // when the last successful run began
    // A watched task's file version last processed: its time, and its size when it was stored
    // with one.
    std::optional<FileStamp> processedAt;
    std::optional<std::uint64_t> processedSize;

    // A run that began at `started` and went as `verdict` says.
    void RecordRun(DateTime started, const RunVerdict& verdict);
    friend bool operator==(const TaskStatus&, const TaskStatus&) = default;
};

// The column texts (GBK). A value that is not there shows "—".
std::string NextRunText(const NextRun& next);  // "2026-12-12 09:30:00", "等待新文件", "重试于09:35"
std::string LastRunText(const TaskStatus& status);           // "2026-12-12 09:30:00"
std::string LastResultText(const TaskStatus& status);        // "错误 (成功5/失败1)"
std::string ProcessedVersionText(const TaskStatus& status);  // "2026-12-12 09:29:50 1024字节"
std::string RunResultText(RunResult result);                 // "成功", "错误", "已停止"
// Names for programs that read the status: "success", "error", "stopped"; "none", "due", "waiting",
// "settling", "retry".
const char* RunResultName(RunResult result);
const char* NextRunKindName(NextRunKind kind);

// The date `count` days after `date` (before, when negative).
int AddDays(int date, int count);
// The moment `seconds` (LocalSeconds) stands for.
DateTime DateTimeOfLocalSeconds(std::int64_t seconds);
// Seconds since the Unix epoch of a local date and time, as monitoring systems count time.
std::int64_t UnixSeconds(DateTime local);

// The status file: one section per task. The file is shared by every program on the folder:
// each writes only what it knows (a window its tasks' runs, the scheduler the next runs), key by
// key, in one safe rewrite of the file, so a runner's run and the scheduler's ticks do not undo
// each other. Next runs count only while the scheduler that wrote them still runs.
class TStatusFile {
  public:
    explicit TStatusFile(std::string path) : path_(std::move(path)) {}

    const std::string& Path() const { return path_; }

    // Every task of the file, in file order. A missing file has none.
    std::vector<TaskStatus> Read() const;

    // Writes the tasks' names, execution types and processed versions, the run of `ran` when
    // given (a task's code), and, when `scheduler` is given, every task's next run as that
    // process's (0: no scheduler; the next runs are cleared). Throws Error naming the file.
    void Write(const std::vector<TaskStatus>& tasks, const std::string* ran,
               std::optional<int> scheduler) const;

  private:
    std::string path_;
};

// The status file of a program folder.
std::string StatusFilePath(const std::string& programFolder);

}  // namespace vesk
