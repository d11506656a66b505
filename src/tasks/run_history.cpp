/*
 * Builds the history grid by reading each task's per-day file in log/tasks through TRunLogFile and
 * ReadRunLog, and judging its lines with RunVerdict. The constructor reads every file for every
 * task and day once, and keeps only the resulting DayResult cells; LinesOf reads the file again on
 * each call. TasksWithHistory chooses the rows. It takes the known tasks first, dropping duplicate
 * codes, then adds codes found in task file names whose day falls in the range, decoding the %XX
 * escapes that FileNamePart writes.
 */
#include "tasks/run_history.h"

#include <algorithm>
#include <cstdlib>
#include <set>

#include "common/fs_path.h"
#include "tasks/run_log.h"

namespace vesk {
namespace {

// Only uppercase hex digits are accepted, matching the %02X form that FileNamePart writes.
int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// The task code a task file's name part spells (TRunLogFile writes other bytes as %XX).
std::string CodeOfNamePart(const std::string& part) {
    std::string code;
    for (std::size_t i = 0; i < part.size(); ++i) {
        // The check `i + 2 < size` makes sure both digits exist, so "%2F" becomes '/' but a
        // trailing "%" or "%2" is copied unchanged.
        if (part[i] == '%' && i + 2 < part.size() && HexValue(part[i + 1]) >= 0 &&
            HexValue(part[i + 2]) >= 0) {
            code.push_back(static_cast<char>(HexValue(part[i + 1]) * 16 + HexValue(part[i + 2])));
            i += 2;
        } else {
            code.push_back(part[i]);
        }
    }
    return code;
}

}  // namespace

// Lines are fed in stored order. A day with no acting line, which includes a missing file, counts
// as NoRun.
DayResult DayResultOf(const std::vector<std::string>& storedLines) {
    RunVerdict verdict;
    for (const auto& line : storedLines) {
        verdict.ReadStoredLine(line);
    }
    if (!verdict.Acted()) {
        return DayResult::NoRun;
    }
    switch (verdict.Result()) {
        case RunResult::Succeeded:
            return DayResult::Succeeded;
        case RunResult::Failed:
            return DayResult::Failed;
        case RunResult::Stopped:
            return DayResult::Stopped;
    }
    // Reached only when Result returns a value outside the three listed cases.
    return DayResult::NoRun;
}

TRunHistory::TRunHistory(std::filesystem::path logFolder, std::vector<HistoryTask> tasks,
                         int lastDay, int days)
    : logFolder_(std::move(logFolder)), tasks_(std::move(tasks)) {
    // The days run oldest first: with `days` 3, the columns are lastDay minus two days, lastDay
    // minus one day, and lastDay. A `days` value of zero or less gives no columns.
    for (int back = days - 1; back >= 0; --back) {
        days_.push_back(AddDays(lastDay, -back));
    }
    for (std::size_t task = 0; task < tasks_.size(); ++task) {
        // Rows follow tasks_ and columns follow days_, so Cell(task, day) indexes both in the same
        // order.
        std::vector<DayResult>& row = cells_.emplace_back();
        for (std::size_t day = 0; day < days_.size(); ++day) {
            row.push_back(DayResultOf(LinesOf(task, day)));
        }
    }
}

std::vector<std::string> TRunHistory::LinesOf(std::size_t task, std::size_t day) const {
    // A missing file reads as no lines; a file that exists but cannot be opened throws.
    const TRunLogFile files(logFolder_);
    return ReadRunLog(files.TaskFile(days_[day], tasks_[task].code))
        .value_or(std::vector<std::string>{});
}

std::vector<HistoryTask> TasksWithHistory(const std::vector<TaskStatus>& known,
                                          const std::filesystem::path& logFolder, int firstDay,
                                          int lastDay) {
    std::vector<HistoryTask> tasks;
    std::set<std::string> codes;
    for (const auto& status : known) {
        // When a code appears twice, only its first entry and name are kept.
        if (codes.insert(status.code).second) {
            tasks.push_back({status.code, status.name.empty() ? status.code : status.name});
        }
    }
    std::set<std::string> others;
    // With the error_code overload, a missing or unreadable tasks folder gives an empty iteration
    // instead of throwing.
    std::error_code error;
    for (const auto& entry :
         std::filesystem::directory_iterator(FsPath((logFolder / "tasks").string()), error)) {
        const std::string name = GbkPath(entry.path().filename().string());
        // "YYYYMMDD_CODE.log"
        if (name.size() <= 13 || name[8] != '_' || name.substr(name.size() - 4) != ".log") {
            continue;
        }
        // The first eight characters are read as the day with atoi, and the code is the text
        // between "_" and ".log".
        const int day = std::atoi(name.substr(0, 8).c_str());
        const std::string code = CodeOfNamePart(name.substr(9, name.size() - 13));
        if (day >= firstDay && day <= lastDay && !codes.count(code)) {
            others.insert(code);
        }
    }
    // Extra codes come after the known tasks, in std::set order, which is byte order of the
    // decoded code.
    for (const auto& code : others) {
        tasks.push_back({code, code});
    }
    return tasks;
}

}  // namespace vesk
