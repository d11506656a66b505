/*
 * Checks TRunHistory and TasksWithHistory on per-task log files named date_code.log under
 * log/tasks. A history spans a number of days ending on a given date and gives each task and day a
 * DayResult judged from that file's lines, along with the lines themselves. TasksWithHistory adds
 * the tasks that have files within the date range but are missing from the list it is given.
 */
#include "tasks/run_history.h"

#include <gtest/gtest.h>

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

// A run log folder as the task window leaves it: a few days of two tasks' files.
struct RunHistoryTest : ::testing::Test {
    test::TempDir dir;

    void TaskDay(int date, const std::string& code, const std::string& utf8Lines) const {
        std::filesystem::create_directories(dir.Path() / "log" / "tasks");
        // Lines are written in GBK, as the log holds them.
        dir.Write("log/tasks/" + std::to_string(date) + "_" + code + ".log", Gbk(utf8Lines));
    }
    std::filesystem::path LogFolder() const { return dir.Path() / "log"; }
};

TEST_F(RunHistoryTest, EachDayOfEachTaskShowsHowItsLinesWent) {
    TaskDay(20261209, "4",
            "09:30:00\t操作\t4|开放式基金净值,数据导入成功,成功条数=3,失败条数=0\r\n");
    TaskDay(20261210, "4",
            "09:30:00\t错误\t4|开放式基金净值,证券代码[1]不存在\r\n"
            "09:30:00\t操作\t4|开放式基金净值,数据导入错误,成功条数=2,失败条数=1\r\n");
    TaskDay(20261211, "4",
            "09:30:00\t错误\t4|开放式基金净值,证券代码[1]不存在\r\n"
            "09:30:01\t提示\t4|开放式基金净值,数据导入已停止，已处理1/3条\r\n");
    TaskDay(20261212, "4", "07:00:00\t提示\t4|开放式基金净值,接口文件不存在，等待文件\r\n");
    TaskDay(20261212, "9", "15:00:00\t操作\t9|用友NC接口,用友NC数据导出已完成\r\n");

    const TRunHistory history(
        LogFolder(), {{"4", "4|开放式基金净值"_gbk}, {"9", "9|用友NC接口"_gbk}}, 20261212, 5);
    // Five days ending on 20261212 start at 20261208, which has no file and so shows NoRun.
    EXPECT_EQ(history.Days(), (std::vector<int>{20261208, 20261209, 20261210, 20261211, 20261212}));
    using enum DayResult;
    const std::vector<std::vector<DayResult>> expected{
        {NoRun, Succeeded, Failed, Stopped, NoRun},  // a day of notes alone ran nothing
        {NoRun, NoRun, NoRun, NoRun, Succeeded},
    };
    for (std::size_t task = 0; task < expected.size(); ++task) {
        for (std::size_t day = 0; day < history.Days().size(); ++day) {
            EXPECT_EQ(history.Cell(task, day), expected[task][day])
                << history.Tasks()[task].code << " " << history.Days()[day];
        }
    }
    // Day index 2 is 20261210; its lines come back without their CRLF endings.
    EXPECT_EQ(history.LinesOf(0, 2),
              (std::vector<std::string>{
                  "09:30:00\t错误\t4|开放式基金净值,证券代码[1]不存在"_gbk,
                  "09:30:00\t操作\t4|开放式基金净值,数据导入错误,成功条数=2,失败条数=1"_gbk}));
    EXPECT_TRUE(history.LinesOf(1, 0).empty());
}

TEST_F(RunHistoryTest, ATaskNoWindowListedStillShowsByItsCode) {
    TaskDay(20261212, "4",
            "09:30:00\t操作\t4|开放式基金净值,数据导入成功,成功条数=3,失败条数=0\r\n");
    TaskDay(20261212, "%21", "09:30:00\t错误\t任务代码[!]不存在\r\n");  // code "!" spelt out
    TaskDay(20261101, "B", "09:30:00\t操作\tB|旧任务,完成\r\n");        // before the days asked
    TaskStatus known = Task("4", "4|开放式基金净值"_gbk, 3);
    // The file named %21 is read as task code "!", while the 20261101 file falls before 20261201
    // and adds nothing; listed tasks come first.
    const auto tasks = TasksWithHistory({known}, LogFolder(), 20261201, 20261212);
    ASSERT_EQ(tasks.size(), 2u);
    EXPECT_EQ(tasks[0].name, "4|开放式基金净值"_gbk);
    EXPECT_EQ(tasks[1].code, "!");
    const TRunHistory history(LogFolder(), tasks, 20261212, 12);
    // Twelve days ending on 20261212 put that date at index 11, where task "!" has only an error
    // line.
    EXPECT_EQ(history.Cell(1, 11), DayResult::Failed);
}

}  // namespace
}  // namespace vesk
