/*
 * Tests SchedulerLock, which holds a lock on a vesk.lock file in a program folder for as long as
 * the object lives. A second lock on the same folder throws an Error naming the holder's process
 * id, and once the first is destroyed a new lock succeeds.
 */
#include "common/scheduler_lock.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

#include "common/error.h"
#include "common/text.h"
#include "support/temp_dir.h"

namespace vesk {
namespace {

// A lock is held per opened file, so a second lock of this process stands for a second scheduler.
TEST(SchedulerLockTest, ASecondLockOfOneFolderIsRefusedNamingTheHolderUntilTheFirstEnds) {
    test::TempDir dir;
    const std::string folder = dir.Path().string();
    // The optional lets the test end the first lock with reset() partway through.
    std::optional<SchedulerLock> first(std::in_place, folder);
    try {
        SchedulerLock second(folder);
        FAIL() << "a second lock was taken";
    } catch (const Error& error) {
        EXPECT_EQ(error.what(), "程序目录["_gbk + folder + "]已有调度程序在运行（进程号"_gbk +
                                    std::to_string(getpid()) + "），不能再启动一个"_gbk);
    }
    first.reset();
    EXPECT_NO_THROW(SchedulerLock again(folder));
}

TEST(SchedulerLockTest, AFolderThatCannotHoldTheLockFileIsNamed) {
    test::TempDir dir;
    const std::string missing = (dir.Path() / "gone").string();
    try {
        SchedulerLock lock(missing);
        FAIL() << "locked a missing folder";
    } catch (const Error& error) {
        const std::string text = error.what();
        // rfind at position 0 checks only the prefix, since the system's reason after the colon
        // varies.
        EXPECT_EQ(text.rfind("调度锁文件["_gbk + missing + "/vesk.lock]无法打开："_gbk, 0), 0u)
            << text;
    }
}

}  // namespace
}  // namespace vesk
