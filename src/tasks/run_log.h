#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tasks/task_log.h"

// The task log on disk. Operators are asked every morning whether yesterday's files were imported
// and what the import said, long after the task window closed; these files answer that. Each day
// has its own file, log/YYYYMMDD.log in the program folder, and a task's lines of the day are also
// kept in log/tasks/YYYYMMDD_CODE.log so that one task's history can be read without the others.
// Lines are as the window shows them: "HH:MM:SS<TAB>type<TAB>text", GBK, CRLF.
namespace vesk {

class TRunLogFile {
  public:
    explicit TRunLogFile(std::filesystem::path folder) : folder_(std::move(folder)) {}

    // Appends the line to the day's file, and to the task's file when `taskCode` is not empty.
    // Each file is closed again before this returns, so a crash loses no line already shown.
    // Throws Error naming the file that could not be written.
    void Append(int date, const LogLine& line, const std::string& taskCode) const;

    std::filesystem::path DayFile(int date) const;
    std::filesystem::path TaskFile(int date, const std::string& taskCode) const;

  private:
    std::filesystem::path folder_;
};

// The file form of a line, without its line end; a text of several lines becomes one.
std::string RunLogLine(const LogLine& line);

// Whether a stored line is an error line.
bool IsRunLogErrorLine(const std::string& line);

// The lines of a run log file as stored (GBK), or nullopt when the file does not exist. Throws
// Error when it exists but cannot be read.
std::optional<std::vector<std::string>> ReadRunLog(const std::filesystem::path& file);

}  // namespace vesk
