/*
 * Checks TTaskLog on disk and TRunLogFile naming. Once KeepOnDisk is given a folder, each added
 * line is appended to that day's date.log as time, type and text joined by tabs and ended by CRLF,
 * and inside a TaskScope it also goes to tasks/date_code.log. The window keeps its own list of
 * lines, which gains an error line when the disk refuses a write. The fixture fixes the clock at
 * 20261212 09:30:15.
 */
#include "tasks/run_log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "common/clock.h"
#include "common/text.h"
#include "support/file_size_limit.h"
#include "support/temp_dir.h"
#include "tasks/task_log.h"

namespace vesk {
namespace {

struct RunLogTest : ::testing::Test {
    test::TempDir dir;
    ManualClock clock{20261212, 93015};
    ScopedClock installed{clock};
    TTaskLog log;

    std::filesystem::path Folder() const { return dir.Path() / "log"; }
    std::string Read(const std::string& name) const { return dir.Read("log/" + name); }
};

TEST_F(RunLogTest, EachLineIsOnDiskAsTheWindowShowsItAndATasksLinesAlsoInItsOwnFile) {
    log.KeepOnDisk(Folder());
    log.AddLog("任务执行开始！"_gbk, kLogAction);
    {
        const TTaskLog::TaskScope task(log, "4");
        clock.SetTimeOfDay(93016);
        // The CRLF inside the text becomes two spaces, so the entry stays one line on disk.
        log.AddLog("4|开放式基金净值,数据导入失败：第一行\r\n第二行"_gbk, kLogError);
    }
    log.AddLog("任务执行停止！"_gbk, kLogAction);

    const std::string day = Read("20261212.log");
    EXPECT_EQ(day,
              "09:30:15\t操作\t任务执行开始！\r\n"
              "09:30:16\t错误\t4|开放式基金净值,数据导入失败：第一行  第二行\r\n"
              "09:30:16\t操作\t任务执行停止！\r\n"_gbk);
    const auto lines = ReadRunLog(Folder() / "20261212.log");
    ASSERT_TRUE(lines);
    ASSERT_EQ(lines->size(), log.Lines().size());
    for (std::size_t i = 0; i < lines->size(); ++i) {
        // ReadRunLog parses the day file back into the same lines the window holds.
        EXPECT_EQ((*lines)[i], RunLogLine(log.Lines()[i]));
    }
    EXPECT_EQ(Read("tasks/20261212_4.log"),
              "09:30:16\t错误\t4|开放式基金净值,数据导入失败：第一行  第二行\r\n"_gbk);
    // A day without a file gives no result at all, not an empty list.
    EXPECT_FALSE(ReadRunLog(Folder() / "20261213.log"));
}

// A full disk in the middle of a line: the part written is cut back, so the next line starts
// on a line of its own.
TEST_F(RunLogTest, AWriteCutShortLeavesNoTornLine) {
    log.KeepOnDisk(Folder());
    log.AddLog("a", kLogNote);
    const auto size = std::filesystem::file_size(Folder() / "20261212.log");
    {
        // Eight bytes past the current size cannot hold the 64-character line, so its write is cut
        // short.
        test::FileSizeLimit limit(size + 8);
        log.AddLog(std::string(64, 'x'), kLogNote);
    }
    log.AddLog("b", kLogNote);
    EXPECT_EQ(Read("20261212.log"), "09:30:15\t提示\ta\r\n09:30:15\t提示\tb\r\n"_gbk);
    // The window has a, the cut line, the error line about it and b; the disk keeps only a and b.
    ASSERT_EQ(log.Lines().size(), 4u);  // the window has every line and says why one is missing
    EXPECT_EQ(log.Lines()[2].type, "错误"_gbk);
}

TEST(TaskLogTest, AWindowLeftOpenKeepsTheLatestLinesOnly) {
    TTaskLog log;
    // The checks allow the window to keep anywhere from kKeptLines up to a tenth more; texts 0 to
    // most are added, and the first kept text being most + 1 - size shows the kept lines are the
    // latest ones, in order.
    const std::size_t most = TTaskLog::kKeptLines + TTaskLog::kKeptLines / 10;
    for (std::size_t i = 0; i <= most; ++i) {
        log.AddLog(std::to_string(i), kLogNote);
    }
    EXPECT_LE(log.Lines().size(), most);
    EXPECT_GE(log.Lines().size(), TTaskLog::kKeptLines);
    EXPECT_EQ(log.Lines().back().text, std::to_string(most));
    EXPECT_EQ(log.Lines().front().text, std::to_string(most + 1 - log.Lines().size()));
}

TEST_F(RunLogTest, MidnightStartsTheNextDaysFile) {
    log.KeepOnDisk(Folder());
    clock.Set(20261212, 235959);
    log.AddLog("a", kLogNote);
    // Each line goes to the file of its own date, so this line opens 20261213.log.
    clock.Set(20261213, 1);
    log.AddLog("b", kLogNote);
    EXPECT_EQ(Read("20261212.log"), "23:59:59\t提示\ta\r\n"_gbk);
    EXPECT_EQ(Read("20261213.log"), "00:00:01\t提示\tb\r\n"_gbk);
}

TEST_F(RunLogTest, AnUnwritableLogCostsOneErrorLineAndLosesNothingInTheWindow) {
    const auto readOnlyFolder = [&] {
        std::filesystem::create_directory(Folder());
        std::filesystem::permissions(
            Folder(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    };
    const auto fileInItsPlace = [&] { dir.Write("log", "not a folder"); };
    // Each case spoils Folder() so that the day folder beneath it cannot be created or written.
    for (const auto& [name, spoil] : {std::pair<const char*, std::function<void()>>{
                                          "a file in the folder's place", fileInItsPlace},
                                      {"a read-only folder", readOnlyFolder}}) {
        if (std::string(name) == "a read-only folder" && geteuid() == 0) {
            continue;  // permissions do not stop root
        }
        spoil();
        TTaskLog spoiled;
        spoiled.KeepOnDisk(Folder() / "day");
        spoiled.AddLog("a", kLogNote);
        spoiled.AddLog("b", kLogAction);
        spoiled.AddLog("c", kLogNote);
        // Only the first failed write adds an error line, right after a; b and c reach the window
        // with no further error.
        ASSERT_EQ(spoiled.Lines().size(), 4u) << name;
        EXPECT_EQ(spoiled.Lines()[0].text, "a");
        EXPECT_EQ(spoiled.Lines()[1].type, "错误"_gbk);
        EXPECT_NE(spoiled.Lines()[1].text.find("运行日志["_gbk), std::string::npos) << name;
        EXPECT_EQ(spoiled.ErrorCount(), 1);
        EXPECT_EQ(spoiled.Lines()[3].text, "c");
        // Permissions are restored so remove_all can clear the folder and the next case starts
        // from nothing.
        std::filesystem::permissions(Folder(), std::filesystem::perms::owner_all);
        std::filesystem::remove_all(Folder());
    }
}

TEST(RunLogFileTest, ATaskCodeNamesNoPathOutsideTheLogFolder) {
    const TRunLogFile files("/var/vesk/log");
    EXPECT_EQ(files.TaskFile(20261212, "A").string(), "/var/vesk/log/tasks/20261212_A.log");
    EXPECT_EQ(files.TaskFile(20261212, "../x").string(),
              "/var/vesk/log/tasks/20261212_%2E%2E%2Fx.log");
}

}  // namespace
}  // namespace vesk
