/*
 * Checks the task status pieces: RunVerdict, which reads log lines one at a time and settles on a
 * result and optional counts; the column texts built from a TaskStatus; local date arithmetic; and
 * TStatusFile, which several writers share. A status file write names the task whose run it
 * records, if any, and the scheduler process that owns the next runs. A read drops next runs whose
 * scheduler has ended or stopped.
 */
#include "tasks/task_status.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "common/text.h"
#include "support/temp_dir.h"

namespace vesk {
namespace {

// Builds a TaskStatus with only the code, name and exec type set.
TaskStatus Task(std::string code, std::string name, std::int32_t execType) {
    TaskStatus status;
    status.code = std::move(code);
    status.name = std::move(name);
    status.execType = execType;
    return status;
}

// A log line in UTF-8; it is converted to GBK before the verdict reads it.
struct Line {
    const char* type;
    const char* text;
};

TEST(RunVerdictTest, AStopLineOutweighsErrorsAndCountsLinesAreRead) {
    struct Case {
        const char* what;
        std::vector<Line> lines;
        RunResult result;
        std::optional<RunCounts> counts;
    };
    // RunCounts is succeeded then failed: the two synchronisation lines give 10 + 5 = 15 and 0 + 2
    // = 2, and the shortfall line adds no count but makes the run Failed.
    const Case cases[] = {
        {"an import",
         {{"操作", "4|开放式基金净值,数据导入中，请稍等......"},
          {"操作", "4|开放式基金净值,数据导入成功,成功条数=5,失败条数=0"}},
         RunResult::Succeeded,
         RunCounts{5, 0}},
        {"rejected rows are an error line",
         {{"错误", "4|开放式基金净值,证券代码[000001]不存在"},
          {"操作", "4|开放式基金净值,数据导入错误,成功条数=4,失败条数=1"}},
         RunResult::Failed,
         RunCounts{4, 1}},
        {"a stop line, though errors came before it",
         {{"错误", "4|开放式基金净值,证券代码[000001]不存在"},
          {"提示", "4|开放式基金净值,数据导入已停止，已处理3/10条"}},
         RunResult::Stopped,
         std::nullopt},
        {"the parts of a synchronisation add up; a shortfall line repeats them",
         {{"操作", "同步FUNDGBDR完成!总记录条数: 10 ; 成功条数: 10 ; 失败条数：0"},
          {"操作", "同步STOCKGBDR完成!总记录条数: 7 ; 成功条数: 5 ; 失败条数：2"},
          {"错误", "同步STOCKGBDR未全部成功：总记录条数 7，成功条数 5"}},
         RunResult::Failed,
         RunCounts{15, 2}},
        {"a success count alone",
         {{"操作", "同步完成，成功条数 8"}},
         RunResult::Succeeded,
         RunCounts{8, 0}},
        {"no counts line",
         {{"操作", "9|用友NC接口,用友NC数据导出已完成"}},
         RunResult::Succeeded,
         std::nullopt},
        {"任务执行停止 is the scheduler's, not a stopped run",
         {{"操作", "任务执行停止！"}},
         RunResult::Succeeded,
         std::nullopt},
    };
    for (const auto& c : cases) {
        RunVerdict verdict;
        for (const auto& line : c.lines) {
            verdict.Read(Gbk(line.type), Gbk(line.text));
        }
        EXPECT_EQ(verdict.Result(), c.result) << c.what;
        EXPECT_EQ(verdict.Counts(), c.counts) << c.what;
    }
}

TEST(RunVerdictTest, NotesAloneAreNoRunAndStoredLinesReadAsShown) {
    RunVerdict notes;
    notes.ReadStoredLine("09:30:00\t提示\t4|开放式基金净值,接口文件不存在，等待文件"_gbk);
    // A note line alone leaves the verdict not acted.
    EXPECT_FALSE(notes.Acted());

    RunVerdict stored;
    stored.ReadStoredLine(
        "09:30:00\t操作\t4|开放式基金净值,数据导入成功,成功条数=3,失败条数=0"_gbk);
    EXPECT_TRUE(stored.Acted());
    EXPECT_EQ(stored.Result(), RunResult::Succeeded);
    EXPECT_EQ(stored.Counts(), (RunCounts{3, 0}));
    // A later error line turns a success into Failed.
    stored.ReadStoredLine("09:31:00\t错误\t4|开放式基金净值,数据导入失败：连接中断"_gbk);
    EXPECT_EQ(stored.Result(), RunResult::Failed);
}

TEST(TaskStatusTextTest, ColumnsSayWhatTheSchedulerDoesAndHowTheLastRunWent) {
    EXPECT_EQ(NextRunText({}), "—"_gbk);
    EXPECT_EQ(NextRunText({NextRunKind::Due, {20261213, 93000}}), "2026-12-13 09:30:00"_gbk);
    EXPECT_EQ(NextRunText({NextRunKind::WaitingForFile, {}}), "等待新文件"_gbk);
    EXPECT_EQ(NextRunText({NextRunKind::Settling, {}}), "等待文件写完"_gbk);
    // A retry shows only hours and minutes: 94010 becomes 09:40.
    EXPECT_EQ(NextRunText({NextRunKind::Retry, {20261212, 94010}}), "重试于09:40"_gbk);

    TaskStatus status;
    status.execType = 3;
    // Before any run is recorded, each column shows a dash.
    EXPECT_EQ(LastRunText(status), "—"_gbk);
    EXPECT_EQ(LastResultText(status), "—"_gbk);
    EXPECT_EQ(ProcessedVersionText(status), "—"_gbk);
    RunVerdict verdict;
    verdict.Read("错误"_gbk, "4|开放式基金净值,数据导入错误,成功条数=4,失败条数=1"_gbk);
    status.RecordRun({20261212, 93000}, verdict);
    status.processedAt = FileStamp{20261212, 92950};
    EXPECT_EQ(LastRunText(status), "2026-12-12 09:30:00"_gbk);
    // The error type with counts 4 and 1 gives a failed run, shown as that type with both counts.
    EXPECT_EQ(LastResultText(status), "错误 (成功4/失败1)"_gbk);
    EXPECT_FALSE(status.lastSuccess);
    EXPECT_EQ(ProcessedVersionText(status), "2026-12-12 09:29:50"_gbk);  // stored without a size
    status.processedSize = 4096;
    EXPECT_EQ(ProcessedVersionText(status), "2026-12-12 09:29:50 4096字节"_gbk);
    status.execType = 2;
    // With execType 2 the processed-version column is empty, where 3 showed it.
    EXPECT_EQ(ProcessedVersionText(status), "");
}

TEST(TaskStatusTest, LocalSecondsAndDaysCountAcrossMonthsAndYears) {
    // 23:59:59 on Dec 31 plus 61 seconds is 00:01:00 on Jan 1, written as time 100; 2026 is not a
    // leap year, so the day before Mar 1 is Feb 28.
    EXPECT_EQ(DateTimeOfLocalSeconds(LocalSeconds({20261231, 235959}) + 61),
              (DateTime{20270101, 100}));
    EXPECT_EQ(AddDays(20260301, -1), 20260228);
    EXPECT_EQ(AddDays(20261212, 31), 20270112);
}

// A process id that no process has any longer.
int EndedProcess() {
    // The child exits at once and waitpid reaps it, so the returned id names no running process.
    const pid_t child = fork();
    if (child == 0) {
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return child;
}

TEST(StatusFileTest, EachWriterKeepsWhatTheOtherWroteAndNextRunsEndWithTheirScheduler) {
    test::TempDir dir;
    const auto folder = dir.Path() / "程序目录"_gbk;
    // The folder name is GBK text; the filesystem is given its UTF-8 form.
    std::filesystem::create_directory(Utf8(folder.string()));
    const TStatusFile file(StatusFilePath(folder.string()));

    TaskStatus timed = Task("2", "2|开放式基金基本信息"_gbk, 2);
    timed.next = {NextRunKind::Due, {20261213, 93000}};
    TaskStatus watched = Task("4", "4|开放式基金净值"_gbk, 3);
    watched.next = {NextRunKind::Retry, {20261212, 94000}};
    watched.processedAt = FileStamp{20261212, 91500};
    // 5 << 32 needs more than 32 bits, so the round trip shows the size is stored whole.
    watched.processedSize = std::uint64_t{5} << 32;                     // beyond 32 bits
    // Passing this process's id makes the next runs belong to a live scheduler.
    file.Write({timed, watched}, nullptr, static_cast<int>(getpid()));  // the scheduler's ticks

    // Another program on the folder records a run of task 4 and knows nothing of next runs.
    TaskStatus run = watched;
    run.next = {};
    RunVerdict verdict;
    verdict.Read("操作"_gbk, "4|开放式基金净值,数据导入成功,成功条数=7,失败条数=0"_gbk);
    run.RecordRun({20261212, 93100}, verdict);
    const std::string ran = "4";
    // This writer records only task 4's run and passes no process id, so it claims no next runs.
    file.Write({timed, run}, &ran, std::nullopt);

    EXPECT_TRUE(std::filesystem::exists(Utf8(folder.string()) + "/vesk_status.ini"));
    const auto read = file.Read();
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0], timed);
    TaskStatus expected = run;
    expected.next = watched.next;
    // Task 4 reads back with the second writer's run and the first writer's next run.
    EXPECT_EQ(read[1], expected);

    // The next runs of a scheduler that has ended say nothing about what comes.
    file.Write({timed, watched}, nullptr, EndedProcess());
    for (const auto& status : file.Read()) {
        EXPECT_EQ(status.next, NextRun{}) << status.code;
    }
    // A scheduler's stop takes its next runs back; the runs stay.
    file.Write({timed, watched}, nullptr, static_cast<int>(getpid()));
    // A write with 0 clears the next runs, while the counts from the earlier recorded run stay,
    // even though the statuses passed here carry none.
    file.Write({timed, watched}, nullptr, 0);
    EXPECT_EQ(file.Read()[1].next, NextRun{});
    EXPECT_EQ(file.Read()[1].counts, (RunCounts{7, 0}));
}

}  // namespace
}  // namespace vesk
