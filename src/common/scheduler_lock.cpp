#include "common/scheduler_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "common/error.h"
#include "common/fs_path.h"
#include "common/strutils.h"
#include "common/text.h"

namespace vesk {
namespace {

std::string SystemReason(int error) {
    return Gbk(std::error_code(error, std::generic_category()).message());
}

// The holder writes its process id into the file; a reader may find it empty for a moment.
std::string HolderOf(int descriptor) {
    char text[32] = {};
    const ssize_t length = pread(descriptor, text, sizeof text - 1, 0);
    const std::string holder =
        length > 0 ? Trim(std::string(text, static_cast<size_t>(length))) : "";
    return holder.empty() ? "?" : holder;
}

}  // namespace

SchedulerLock::SchedulerLock(const std::string& folder) {
    const std::string file = (std::filesystem::path(folder) / "vesk.lock").string();
    descriptor_ = open(FsPath(file).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (descriptor_ < 0) {
        throw Error("调度锁文件["_gbk + file + "]无法打开："_gbk + SystemReason(errno));
    }
    if (flock(descriptor_, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        const std::string holder = HolderOf(descriptor_);
        close(descriptor_);
        if (error == EWOULDBLOCK) {
            throw Error("程序目录["_gbk + folder + "]已有调度程序在运行（进程号"_gbk + holder +
                        "），不能再启动一个"_gbk);
        }
        throw Error("调度锁文件["_gbk + file + "]无法加锁："_gbk + SystemReason(error));
    }
    const std::string pid = std::to_string(getpid()) + "\n";
    if (ftruncate(descriptor_, 0) == 0) {
        // Read only by a second scheduler's refusal, which shows "?" when this write failed.
        [[maybe_unused]] const ssize_t written = pwrite(descriptor_, pid.data(), pid.size(), 0);
    }
}

SchedulerLock::~SchedulerLock() {
    close(descriptor_);  // drops the lock
}

}  // namespace vesk
