#pragma once

#include <functional>
#include <string>
#include <vector>

namespace vesk {

enum LogType : int { kLogNote = 0, kLogError = 1, kLogAction = 2 };

struct LogLine {
    std::string time;  // "HH:MM:SS"
    std::string type;  // "提示", "错误", "操作", or empty for another type value
    std::string text;
};

// The task log: one line per event, never trimmed or cleared while its window exists.
class TTaskLog {
  public:
    void AddLog(const std::string& text, int type);
    const std::vector<LogLine>& Lines() const { return lines_; }
    bool HasErrors() const { return errors_ > 0; }
    int ErrorCount() const { return errors_; }
    // Called with every new line (the view appends a row; the runner prints it).
    void OnLine(std::function<void(const LogLine&)> listener) { listener_ = std::move(listener); }

  private:
    std::vector<LogLine> lines_;
    int errors_ = 0;
    std::function<void(const LogLine&)> listener_;
};

std::string LogTypeText(int type);

}  // namespace vesk
