#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vesk {

enum LogType : int { kLogNote = 0, kLogError = 1, kLogAction = 2 };

struct LogLine {
    std::string time;  // "HH:MM:SS"
    std::string type;  // "提示", "错误", "操作", or empty for another type value
    std::string text;
};

class TRunLogFile;

// The task log: one line per event. A scheduler left running for weeks would grow it without
// end, so it keeps the latest lines only (the day's run log file keeps all of them).
class TTaskLog {
  public:
    // Lines kept in memory; once there are a tenth more, the oldest go.
    static constexpr std::size_t kKeptLines = 10000;

    TTaskLog();
    ~TTaskLog();

    void AddLog(const std::string& text, int type);
    // The latest lines, at most kKeptLines and a tenth.
    const std::vector<LogLine>& Lines() const { return lines_; }
    bool HasErrors() const { return errors_ > 0; }
    int ErrorCount() const { return errors_; }
    // Called with every new line (the view appends a row; the runner prints it).
    void OnLine(std::function<void(const LogLine&)> listener) { listener_ = std::move(listener); }

    // From now on every line is also appended to the day's run log file in `folder` before it is
    // shown. A file that cannot be written costs one error line, the first time only; the lines
    // stay in the window and no task stops for it.
    void KeepOnDisk(std::filesystem::path folder);

    // While it lives, lines belong to the task of `code` (for that task's run log file).
    class TaskScope {
      public:
        TaskScope(TTaskLog& log, std::string code)
            : log_(log), previous_(std::exchange(log.taskCode_, std::move(code))) {}
        ~TaskScope() { log_.taskCode_ = std::move(previous_); }
        TaskScope(const TaskScope&) = delete;
        TaskScope& operator=(const TaskScope&) = delete;

      private:
        TTaskLog& log_;
        std::string previous_;
    };

    // While it lives, every new line is also handed to `watcher` (and to the watch it
    // interrupted): the task window reads how a run went from the lines written during it.
    class LineWatch {
      public:
        LineWatch(TTaskLog& log, std::function<void(const LogLine&)> watcher)
            : log_(log), watcher_(std::move(watcher)), previous_(std::exchange(log.watch_, this)) {}
        ~LineWatch() { log_.watch_ = previous_; }
        LineWatch(const LineWatch&) = delete;
        LineWatch& operator=(const LineWatch&) = delete;

      private:
        friend class TTaskLog;
        void See(const LogLine& line) const;

        TTaskLog& log_;
        std::function<void(const LogLine&)> watcher_;
        LineWatch* previous_;
    };

  private:
    void Append(LogLine line, int type);
    // The text of the error line to show when the file could not be written, if it is the first.
    std::optional<std::string> WriteToDisk(int date, const LogLine& line);

    std::vector<LogLine> lines_;
    int errors_ = 0;
    std::function<void(const LogLine&)> listener_;
    std::unique_ptr<TRunLogFile> file_;
    bool fileFailureShown_ = false;
    std::string taskCode_;
    LineWatch* watch_ = nullptr;
};

std::string LogTypeText(int type);

}  // namespace vesk
