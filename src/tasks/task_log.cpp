#include "tasks/task_log.h"

#include "common/clock.h"
#include "common/error.h"
#include "common/strutils.h"
#include "common/text.h"
#include "tasks/run_log.h"

namespace vesk {

std::string LogTypeText(int type) {
    switch (type) {
        case kLogNote:
            return "提示"_gbk;
        case kLogError:
            return "错误"_gbk;
        case kLogAction:
            return "操作"_gbk;
        default:
            return {};
    }
}

TTaskLog::TTaskLog() = default;
TTaskLog::~TTaskLog() = default;

void TTaskLog::KeepOnDisk(std::filesystem::path folder) {
    file_ = std::make_unique<TRunLogFile>(std::move(folder));
}

void TTaskLog::AddLog(const std::string& text, int type) {
    const DateTime now = CurrentClock().Now();
    LogLine line{TimeIntToStr(now.time), LogTypeText(type), text};
    // On disk before it is shown: what the operator saw is never missing from the file.
    const auto failure = WriteToDisk(now.date, line);
    const std::string time = line.time;
    Append(std::move(line), type);
    if (failure) {
        Append({time, LogTypeText(kLogError), *failure}, kLogError);
    }
}

std::optional<std::string> TTaskLog::WriteToDisk(int date, const LogLine& line) {
    if (!file_) {
        return std::nullopt;
    }
    try {
        file_->Append(date, line, taskCode_);
    } catch (const Error& error) {
        // Later lines are still tried (the folder may come back), but reported only once.
        if (!fileFailureShown_) {
            fileFailureShown_ = true;
            return error.what();
        }
    }
    return std::nullopt;
}

void TTaskLog::Append(LogLine line, int type) {
    // Dropped a tenth at a time, so that a full log does not move every line for each new one.
    if (lines_.size() >= kKeptLines + kKeptLines / 10) {
        lines_.erase(lines_.begin(), lines_.begin() + static_cast<std::ptrdiff_t>(kKeptLines / 10));
    }
    lines_.push_back(std::move(line));
    if (type == kLogError) {
        ++errors_;
    }
    if (watch_) {
        watch_->See(lines_.back());
    }
    if (listener_) {
        listener_(lines_.back());
    }
}

void TTaskLog::LineWatch::See(const LogLine& line) const {
    watcher_(line);
    if (previous_) {
        previous_->See(line);
    }
}

}  // namespace vesk
