/*
 * Moves task status between the INI status file and TaskStatus values, and turns a run's log lines
 * into a verdict. TStatusFile::Read first looks for the SCHEDULER section's Pid and checks whether
 * that process still runs, then builds one TaskStatus per TASK section; stored next runs are read
 * only when that process is alive. TStatusFile::Write always writes each task's description keys,
 * adds the run keys only for the task named by `ran`, and adds next-run keys only when a scheduler
 * value is given. RunVerdict is fed one line at a time through Read or ReadStoredLine, and
 * TaskStatus::RecordRun then copies its Result and Counts. The remaining functions format column
 * texts and convert between packed YYYYMMDD/HHMMSS integers and seconds.
 */
#include "tasks/task_status.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <filesystem>

#include "common/error.h"
#include "common/ini_file.h"
#include "common/strutils.h"
#include "common/text.h"
#include "common/whole_integer.h"
#include "tasks/task_log.h"

namespace vesk {
namespace {

// Section names are compared without regard to ASCII case; a task's section is the prefix followed
// by its code, so "TASKabc" holds code "abc".
constexpr const char* kSchedulerSection = "SCHEDULER";
constexpr const char* kTaskSectionPrefix = "TASK";

// Where `needle` starts in `text`, looking only at the starts of GBK characters, so that the
// trail byte of one character and the lead byte of the next never make a match.
std::size_t FindGbk(const std::string& text, const std::string& needle) {
    for (std::size_t at = 0; at < text.size();) {
        if (text.compare(at, needle.size(), needle) == 0) {
            return at;
        }
        // Steps one whole character at a time: a lead byte followed by another byte moves 2, and a
        // lead byte that is the last byte moves 1.
        at += IsGbkLeadByte(static_cast<unsigned char>(text[at])) && at + 1 < text.size() ? 2 : 1;
    }
    return std::string::npos;
}

// The number after a label such as "成功条数" in its various spellings: "=5", ": 5", "：5", " 5".
std::optional<std::int64_t> NumberAfter(const std::string& text, const std::string& label) {
    const auto at = FindGbk(text, label);
    if (at == std::string::npos) {
        return std::nullopt;
    }
    // In GBK the full-width colon is two bytes, so it is matched as a string rather than as one
    // char.
    const std::string fullWidthColon = "："_gbk;
    std::size_t position = at + label.size();
    // Skips any run of separators, so "成功条数 = 5" and "成功条数：5" both leave `position` on the "5".
    while (position < text.size()) {
        if (text[position] == ' ' || text[position] == '=' || text[position] == ':') {
            ++position;
        } else if (text.compare(position, fullWidthColon.size(), fullWidthColon) == 0) {
            position += fullWidthColon.size();
        } else {
            break;
        }
    }
    // Only the digits up to the first non-digit are parsed: in "成功条数=5,失败条数=1" the "," ends the
    // number, which gives 5.
    const std::size_t digits = text.find_first_not_of("0123456789", position);
    return WholeInteger64(std::string_view(text).substr(
        position, digits == std::string::npos ? std::string::npos : digits - position));
}

// Packs a date as YYYYMMDD, for example 2026-12-12 becomes 20261212.
int DateOfDay(std::chrono::sys_days day) {
    const std::chrono::year_month_day parts{day};
    return int(parts.year()) * 10000 + int(unsigned(parts.month())) * 100 +
           int(unsigned(parts.day()));
}

std::string MomentText(DateTime moment) {
    return DateIntToStr(moment.date) + " " + TimeIntToStr(moment.time);
}

const std::string& Dash() {
    // A function-local static, so it is built once, on first use.
    static const std::string dash = "—"_gbk;
    return dash;
}

// Stored as "YYYYMMDD HHMMSS".
std::string StoredMoment(const std::optional<DateTime>& moment) {
    // Fields are not zero-padded: date 20261212 with time 93000 is stored as "20261212 93000".
    // ReadMoment splits at the first blank and parses each part as an integer, which reads this
    // form back.
    return moment ? std::to_string(moment->date) + " " + std::to_string(moment->time) : "";
}

std::optional<DateTime> ReadMoment(const std::string& text) {
    const auto blank = text.find(' ');
    // Text without a blank, or with a part that is not an integer, gives no moment; callers then
    // keep their default.
    if (blank == std::string::npos) {
        return std::nullopt;
    }
    const auto date = WholeInteger64(std::string_view(text).substr(0, blank));
    const auto time = WholeInteger64(std::string_view(text).substr(blank + 1));
    if (!date || !time) {
        return std::nullopt;
    }
    return DateTime{static_cast<int>(*date), static_cast<int>(*time)};
}

struct Named {
    NextRunKind kind;
    const char* name;
};
// NextRunKindName and ReadTask both use this table, so a name that is written always parses back
// to the same kind.
constexpr Named kNextNames[] = {{NextRunKind::None, "none"},
                                {NextRunKind::Due, "due"},
                                {NextRunKind::WaitingForFile, "waiting"},
                                {NextRunKind::Settling, "settling"},
                                {NextRunKind::Retry, "retry"}};

}  // namespace

const char* RunResultName(RunResult result) {
    switch (result) {
        case RunResult::Succeeded:
            return "success";
        case RunResult::Failed:
            return "error";
        case RunResult::Stopped:
            return "stopped";
    }
    // Reached only for a value outside the enumerators; it yields an empty name.
    return "";
}

const char* NextRunKindName(NextRunKind kind) {
    for (const auto& named : kNextNames) {
        if (named.kind == kind) {
            return named.name;
        }
    }
    return "";
}

namespace {

std::optional<RunResult> ResultNamed(const std::string& name) {
    for (const RunResult result : {RunResult::Succeeded, RunResult::Failed, RunResult::Stopped}) {
        // The comparison is exact and case-sensitive. An unknown name gives nullopt, which
        // ReadTask turns into Failed.
        if (name == RunResultName(result)) {
            return result;
        }
    }
    return std::nullopt;
}

// Whether the process that wrote the next runs still runs; they are stale otherwise.
bool ProcessRuns(int pid) {
    // kill with signal 0 sends nothing and only tests whether the process exists; EPERM means it
    // exists under another user. errno is read only after kill has failed. A pid of 0 or less,
    // such as a blank Pid, counts as no scheduler.
    return pid > 0 && (pid == getpid() || kill(pid, 0) == 0 || errno == EPERM);
}

TaskStatus ReadTask(const IniFile::SectionValues& section, bool nextRunsCount) {
    TaskStatus status;
    status.code = section.section.substr(std::string(kTaskSectionPrefix).size());
    std::optional<std::int64_t> rowsOk;
    std::optional<std::int64_t> rowsFailed;
    std::optional<std::int64_t> fileDate;
    std::optional<std::int64_t> fileTime;
    std::optional<std::int64_t> fileSize;
    for (const auto& [key, value] : section.values) {
        // Keys are matched without regard to ASCII case, and a later duplicate key overwrites an
        // earlier one.
        const auto is = [&key](const char* name) { return SameTextAscii(key, name); };
        if (is("Name")) {
            status.name = value;
        } else if (is("ExecType")) {
            status.execType = static_cast<std::int32_t>(WholeInteger64(value).value_or(0));
        } else if (is("Next") && nextRunsCount) {
            for (const auto& named : kNextNames) {
                if (value == named.name) {
                    // A Next value that matches no name leaves the kind at None.
                    status.next.kind = named.kind;
                }
            }
        } else if (is("NextAt") && nextRunsCount) {
            // A NextAt that cannot be parsed becomes a default DateTime rather than leaving the
            // earlier value.
            status.next.at = ReadMoment(value).value_or(DateTime{});
        } else if (is("LastRun")) {
            status.lastRun = ReadMoment(value);
        } else if (is("LastResult")) {
            status.lastResult = ResultNamed(value).value_or(RunResult::Failed);
        } else if (is("LastSuccess")) {
            status.lastSuccess = ReadMoment(value);
        } else if (is("RowsOk")) {
            rowsOk = WholeInteger64(value);
        } else if (is("RowsFailed")) {
            rowsFailed = WholeInteger64(value);
        } else if (is("FileDate")) {
            fileDate = WholeInteger64(value);
        } else if (is("FileTime")) {
            fileTime = WholeInteger64(value);
        } else if (is("FileSize")) {
            fileSize = WholeInteger64(value);
        }
    }
    // Counts are taken only as a pair; RowsOk alone is ignored. Both keys are written together and
    // are empty when there are no counts.
    if (rowsOk && rowsFailed) {
        status.counts = RunCounts{*rowsOk, *rowsFailed};
    }
    if (fileDate && fileTime) {
        status.processedAt = FileStamp{static_cast<int>(*fileDate), static_cast<int>(*fileTime)};
        // A size is kept only together with a date and a time, which matches DescriptionValues
        // writing FileSize only when there is a processed version.
        if (fileSize) {
            status.processedSize = static_cast<std::uint64_t>(*fileSize);
        }
    }
    return status;
}

using Values = std::vector<std::pair<std::string, std::string>>;

// Written for every task on every Write, so names, execution types and processed versions are
// refreshed each time; absent values are written as empty strings.
Values DescriptionValues(const TaskStatus& status) {
    Values values{{"Name", status.name}, {"ExecType", std::to_string(status.execType)}};
    const auto& at = status.processedAt;
    const auto& size = status.processedSize;
    values.emplace_back("FileDate", at ? std::to_string(at->date) : "");
    values.emplace_back("FileTime", at ? std::to_string(at->time) : "");
    values.emplace_back("FileSize", at && size ? std::to_string(*size) : "");
    return values;
}

Values RunValues(const TaskStatus& status) {
    return {{"LastRun", StoredMoment(status.lastRun)},
            {"LastResult", status.lastRun ? RunResultName(status.lastResult) : ""},
            {"LastSuccess", StoredMoment(status.lastSuccess)},
            {"RowsOk", status.counts ? std::to_string(status.counts->succeeded) : ""},
            {"RowsFailed", status.counts ? std::to_string(status.counts->failed) : ""}};
}

Values NextValues(const NextRun& next, bool scheduled) {
    // With no scheduler (pid 0) both keys are written empty, which clears the next runs that were
    // stored before.
    const std::string kind = scheduled ? NextRunKindName(next.kind) : "";
    const bool timed = scheduled && next.HasTime();
    return {{"Next", kind}, {"NextAt", timed ? StoredMoment(next.at) : ""}};
}

}  // namespace

void RunVerdict::Read(const std::string& type, const std::string& text) {
    // This check looks at lines of every type. Flags are only ever set and never reset, so a
    // verdict builds up over the whole run.
    if (FindGbk(text, "已停止"_gbk) != std::string::npos) {
        stopped_ = true;
    }
    if (type == LogTypeText(kLogError)) {
        failed_ = true;
    }
    // Note lines never set acted_, so a run that produced only notes does not count as acted.
    acted_ = acted_ || type == LogTypeText(kLogError) || type == LogTypeText(kLogAction);
    const auto succeeded = NumberAfter(text, "成功条数"_gbk);
    if (!succeeded) {
        return;
    }
    // Two lines "成功条数=5,失败条数=1" and "成功条数=3,失败条数=0" sum to {8, 1}. A line with only 成功条数=7
    // replaces the previous single value instead of adding to it.
    if (const auto failed = NumberAfter(text, "失败条数"_gbk)) {
        const RunCounts sum = summed_.value_or(RunCounts{});
        summed_ = RunCounts{sum.succeeded + *succeeded, sum.failed + *failed};
    } else {
        lastSucceededOnly_ = succeeded;
    }
}

void RunVerdict::ReadStoredLine(const std::string& line) {
    // "09:30:00\t错误\tmsg" gives type "错误" and text "msg". A line with fewer than two tabs is
    // ignored, and the text keeps any further tabs.
    const auto typeStart = line.find('\t');
    if (typeStart == std::string::npos) {
        return;
    }
    const auto textStart = line.find('\t', typeStart + 1);
    if (textStart == std::string::npos) {
        return;
    }
    Read(line.substr(typeStart + 1, textStart - typeStart - 1), line.substr(textStart + 1));
}

RunResult RunVerdict::Result() const {
    // A stop outranks errors: a run that logged both is recorded as stopped.
    if (stopped_) {
        return RunResult::Stopped;
    }
    return failed_ ? RunResult::Failed : RunResult::Succeeded;
}

std::optional<RunCounts> RunVerdict::Counts() const {
    // Summed pairs take precedence, and the single-value count is used only when no pair was seen;
    // it is reported with 0 failed.
    if (summed_) {
        return summed_;
    }
    if (lastSucceededOnly_) {
        return RunCounts{*lastSucceededOnly_, 0};
    }
    return std::nullopt;
}

void TaskStatus::RecordRun(DateTime started, const RunVerdict& verdict) {
    lastRun = started;
    lastResult = verdict.Result();
    counts = verdict.Counts();
    // When the run did not succeed, lastSuccess keeps its earlier value.
    if (lastResult == RunResult::Succeeded) {
        lastSuccess = started;
    }
}

std::string RunResultText(RunResult result) {
    switch (result) {
        case RunResult::Succeeded:
            return "成功"_gbk;
        case RunResult::Failed:
            return "错误"_gbk;
        case RunResult::Stopped:
            return "已停止"_gbk;
    }
    return {};
}

std::string NextRunText(const NextRun& next) {
    switch (next.kind) {
        case NextRunKind::None:
            return Dash();
        case NextRunKind::Due:
            return MomentText(next.at);
        case NextRunKind::WaitingForFile:
            return "等待新文件"_gbk;
        case NextRunKind::Settling:
            return "等待文件写完"_gbk;
        case NextRunKind::Retry:
            // Keeps only "HH:MM" of the time, for example "09:35:00" becomes "09:35".
            return "重试于"_gbk + TimeIntToStr(next.at.time).substr(0, 5);
    }
    return Dash();
}

std::string LastRunText(const TaskStatus& status) {
    return status.lastRun ? MomentText(*status.lastRun) : Dash();
}

std::string LastResultText(const TaskStatus& status) {
    if (!status.lastRun) {
        return Dash();
    }
    std::string text = RunResultText(status.lastResult);
    if (status.counts) {
        text += " ("_gbk + "成功"_gbk + std::to_string(status.counts->succeeded) + "/" +
                "失败"_gbk + std::to_string(status.counts->failed) + ")";
    }
    return text;
}

std::string ProcessedVersionText(const TaskStatus& status) {
    // Only execType 3 has a version column; every other type shows empty text, not the dash.
    if (status.execType != 3) {
        return {};
    }
    if (!status.processedAt) {
        return Dash();
    }
    const std::string size =
        status.processedSize ? " " + std::to_string(*status.processedSize) + "字节"_gbk : "";
    return MomentText(*status.processedAt) + size;
}

int AddDays(int date, int count) {
    using namespace std::chrono;
    // Splits the packed date into year, month and day.
    const year_month_day day{year{date / 10000}, month(unsigned(date / 100 % 100)),
                             std::chrono::day(unsigned(date % 100))};
    // The arithmetic runs on sys_days, so month and year boundaries roll over: AddDays(20261231,
    // 1) gives 20270101.
    return DateOfDay(sys_days(day) + days{count});
}

DateTime DateTimeOfLocalSeconds(std::int64_t seconds) {
    using namespace std::chrono;
    // Rounds the day down for negative seconds: -1 gives day -1 and ofDay 86399, that is
    // 1969-12-31 23:59:59. Likewise 90061 gives day 1 and ofDay 3661, that is 19700102 at 10101.
    const std::int64_t days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
    const std::int64_t ofDay = seconds - days * 86400;
    return {DateOfDay(sys_days{std::chrono::days{days}}),
            static_cast<int>(ofDay / 3600 * 10000 + ofDay / 60 % 60 * 100 + ofDay % 60)};
}

std::int64_t UnixSeconds(DateTime local) {
    std::tm parts{};
    parts.tm_year = local.date / 10000 - 1900;
    parts.tm_mon = local.date / 100 % 100 - 1;
    parts.tm_mday = local.date % 100;
    parts.tm_hour = local.time / 10000;
    parts.tm_min = local.time / 100 % 100;
    parts.tm_sec = local.time % 100;
    // With tm_isdst set to -1, mktime itself decides whether daylight saving applies to this local
    // moment.
    parts.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&parts));
}

std::vector<TaskStatus> TStatusFile::Read() const {
    const IniFile file(path_);
    const auto sections = file.ReadAll();
    bool nextRunsCount = false;
    // A first pass reads Pid, so nextRunsCount is known before any task is read, wherever the
    // SCHEDULER section appears in the file.
    for (const auto& section : sections) {
        if (SameTextAscii(section.section, kSchedulerSection)) {
            for (const auto& [key, value] : section.values) {
                if (SameTextAscii(key, "Pid")) {
                    nextRunsCount =
                        ProcessRuns(static_cast<int>(WholeInteger64(value).value_or(0)));
                }
            }
        }
    }
    std::vector<TaskStatus> tasks;
    const std::string prefix = kTaskSectionPrefix;
    for (const auto& section : sections) {
        // Requires the name to be longer than the prefix, so a bare "TASK" section with an empty
        // code is skipped.
        if (section.section.size() > prefix.size() &&
            SameTextAscii(section.section.substr(0, prefix.size()), prefix)) {
            tasks.push_back(ReadTask(section, nextRunsCount));
        }
    }
    return tasks;
}

void TStatusFile::Write(const std::vector<TaskStatus>& tasks, const std::string* ran,
                        std::optional<int> scheduler) const {
    std::vector<IniFile::SectionValues> sections;
    // Without a scheduler value, neither the SCHEDULER section nor any Next keys are written. A
    // value of 0 writes an empty Pid, which Read then treats as no live scheduler.
    if (scheduler) {
        sections.push_back(
            {kSchedulerSection, {{"Pid", *scheduler ? std::to_string(*scheduler) : ""}}});
    }
    for (const auto& task : tasks) {
        IniFile::SectionValues section{kTaskSectionPrefix + task.code, DescriptionValues(task)};
        // Run keys go only to the task whose code equals `ran`, so other tasks' last runs are not
        // written.
        if (ran && *ran == task.code) {
            const Values run = RunValues(task);
            section.values.insert(section.values.end(), run.begin(), run.end());
        }
        if (scheduler) {
            const Values next = NextValues(task.next, *scheduler != 0);
            section.values.insert(section.values.end(), next.begin(), next.end());
        }
        sections.push_back(std::move(section));
    }
    try {
        IniFile(path_).WriteChecked(sections);
    } catch (const std::exception& error) {
        throw Error("运行状态未能保存："_gbk + error.what());
    }
}

std::string StatusFilePath(const std::string& programFolder) {
    // A fixed file name inside the given program folder.
    return (std::filesystem::path(programFolder) / "vesk_status.ini").string();
}

}  // namespace vesk
