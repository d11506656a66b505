#include "tasks/run_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <system_error>

#include "common/error.h"
#include "common/fs_path.h"
#include "common/text.h"

namespace vesk {
namespace {

std::string DateText(int date) {
    char text[16];
    std::snprintf(text, sizeof text, "%08d", date);
    return text;
}

// Task codes come from the back office's dictionary; anything beyond letters and digits is
// spelt out so that a code can never name a path outside the log folder.
std::string FileNamePart(const std::string& code) {
    std::string part;
    for (const unsigned char c : code) {
        const bool plain =
            (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
        if (plain) {
            part.push_back(static_cast<char>(c));
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            part += hex;
        }
    }
    return part;
}

std::string SystemReason(int error) {
    return Gbk(std::error_code(error, std::generic_category()).message());
}

[[noreturn]] void ThrowUnwritable(const std::filesystem::path& file, const std::string& reason) {
    throw Error("运行日志["_gbk + file.string() + "]写入失败："_gbk + reason);
}

// Append mode puts every write at the end, so two programs logging the same day (the host's
// window and a runner) interleave whole lines.
int OpenForAppending(const std::filesystem::path& file) {
    return open(FsPath(file.string()).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
}

// Writes the whole line or nothing: a short write (a full disk, a file-size limit) is cut back
// to where the line began, so that the next line does not continue a torn one.
bool WriteWholeLine(int descriptor, const std::string& text) {
    const off_t lineStart = lseek(descriptor, 0, SEEK_END);
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t count = write(descriptor, text.data() + written, text.size() - written);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            const int error = count < 0 ? errno : ENOSPC;
            if (written > 0 && lineStart >= 0) {
                [[maybe_unused]] const int cut = ftruncate(descriptor, lineStart);
            }
            errno = error;
            return false;
        }
        written += static_cast<std::size_t>(count);
    }
    return true;
}

void AppendTo(const std::filesystem::path& file, const std::string& text) {
    int descriptor = OpenForAppending(file);
    if (descriptor < 0 && errno == ENOENT) {  // the first line of the folder
        std::error_code error;
        std::filesystem::create_directories(FsPath(file.parent_path().string()), error);
        if (error) {
            ThrowUnwritable(file, Gbk(error.message()));
        }
        descriptor = OpenForAppending(file);
    }
    if (descriptor < 0) {
        ThrowUnwritable(file, SystemReason(errno));
    }
    const bool written = WriteWholeLine(descriptor, text);
    const int error = errno;
    close(descriptor);
    if (!written) {
        ThrowUnwritable(file, SystemReason(error));
    }
}

}  // namespace

std::string RunLogLine(const LogLine& line) {
    std::string text = line.time + '\t' + line.type + '\t';
    for (const char c : line.text) {
        text.push_back(c == '\r' || c == '\n' ? ' ' : c);
    }
    return text;
}

bool IsRunLogErrorLine(const std::string& line) {
    const auto typeStart = line.find('\t');
    const std::string errorType = LogTypeText(kLogError) + '\t';
    return typeStart != std::string::npos &&
           line.compare(typeStart + 1, errorType.size(), errorType) == 0;
}

std::filesystem::path TRunLogFile::DayFile(int date) const {
    return folder_ / (DateText(date) + ".log");
}

std::filesystem::path TRunLogFile::TaskFile(int date, const std::string& taskCode) const {
    return folder_ / "tasks" / (DateText(date) + "_" + FileNamePart(taskCode) + ".log");
}

void TRunLogFile::Append(int date, const LogLine& line, const std::string& taskCode) const {
    const std::string text = RunLogLine(line) + "\r\n";
    AppendTo(DayFile(date), text);
    if (!taskCode.empty()) {
        AppendTo(TaskFile(date, taskCode), text);
    }
}

std::optional<std::vector<std::string>> ReadRunLog(const std::filesystem::path& file) {
    std::error_code error;
    const std::filesystem::path native(FsPath(file.string()));
    if (!std::filesystem::exists(native, error)) {
        return std::nullopt;
    }
    std::ifstream in(native, std::ios::binary);
    if (!in) {
        throw Error("运行日志["_gbk + file.string() + "]无法读取"_gbk);
    }
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

}  // namespace vesk
