#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tasks/task_status.h"

// "Did the fund net values import every day this month?" answered from the run log alone: one
// row per task, one column per day, each cell how the task's lines of that day went. A day
// without the task's file is a day it did not run.
namespace vesk {

// A month of days: what operators look back over, and what fits a terminal's width.
inline constexpr int kDefaultHistoryDays = 31;

enum class DayResult { NoRun, Succeeded, Failed, Stopped };

// The verdict of a task's lines of a day (RunVerdict's rule): a day of notes alone is no run.
DayResult DayResultOf(const std::vector<std::string>& storedLines);

struct HistoryTask {
    std::string code;
    std::string name;  // code + "|" + caption
};

class TRunHistory {
  public:
    // The `days` days up to and including `lastDay`, oldest first, of these tasks, read from the
    // run log folder (log/ of the program folder). Throws Error when a file that exists cannot
    // be read.
    TRunHistory(std::filesystem::path logFolder, std::vector<HistoryTask> tasks, int lastDay,
                int days);

    const std::vector<int>& Days() const { return days_; }  // YYYYMMDD
    const std::vector<HistoryTask>& Tasks() const { return tasks_; }
    DayResult Cell(std::size_t task, std::size_t day) const { return cells_[task][day]; }
    // The task's lines of that day as stored (GBK); empty when it has none.
    std::vector<std::string> LinesOf(std::size_t task, std::size_t day) const;

  private:
    std::filesystem::path logFolder_;
    std::vector<int> days_;
    std::vector<HistoryTask> tasks_;
    std::vector<std::vector<DayResult>> cells_;
};

// The tasks of the status file, followed by any other task whose lines the run log holds for
// these days (named by its code alone), so that a task no window listed still shows.
std::vector<HistoryTask> TasksWithHistory(const std::vector<TaskStatus>& known,
                                          const std::filesystem::path& logFolder, int firstDay,
                                          int lastDay);

}  // namespace vesk
