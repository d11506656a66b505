// The task log with its day file on disk, against the same log kept in the window only and
// against a bare append of the same line to a file opened and closed for it.
#include <cstdio>
#include <filesystem>
#include <string>

#include "bench_rounds.h"
#include "common/text.h"
#include "tasks/run_log.h"
#include "tasks/task_log.h"

int main() {
    using namespace vesk;
    const auto folder = std::filesystem::temp_directory_path() / "vesk_run_log_bench";
    // Starts from an empty folder so that files left by an earlier run are not appended to.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string text = "4|开放式基金净值,数据导入失败：第12345行,基金代码[000001]不存在"_gbk;

    TTaskLog windowOnly;
    TTaskLog onDisk;
    // Both disk-backed logs point at the same log folder.
    onDisk.KeepOnDisk(folder / "log");
    TTaskLog taskOnDisk;
    taskOnDisk.KeepOnDisk(folder / "log");
    // Held for the whole run, so every timed line of taskOnDisk is written under task "4"; the
    // other two logs have no task.
    const TTaskLog::TaskScope task(taskOnDisk, "4");
    // The floor writes a line shaped like a log line, with a time, a level and the text ending in
    // CRLF, all in GBK like the text.
    const std::string bare = "09:30:15\t错误\t"_gbk + text + "\r\n";
    const std::string bareFile = (folder / "bare.log").string();

    const auto figures = bench::Measure(
        {[&] { windowOnly.AddLog(text, kLogError); }, [&] { onDisk.AddLog(text, kLogError); },
         [&] { taskOnDisk.AddLog(text, kLogError); },
         [&] {
             // Each call opens, appends, flushes and closes, which is the per-line cost the
             // printed floor stands for.
             std::FILE* out = std::fopen(bareFile.c_str(), "ab");
             std::fwrite(bare.data(), 1, bare.size(), out);
             std::fflush(out);
             std::fclose(out);
         }},
        2.5);
    std::printf("task log lines per second (best of %d rounds)\n", bench::kRounds);
    std::printf("  window only:                        %10.0f\n", figures[0].perSecond);
    std::printf("  with the day file:                  %10.0f\n", figures[1].perSecond);
    std::printf("  with the day and the task's file:   %10.0f\n", figures[2].perSecond);
    std::printf("  floor, bare open-append-close:      %10.0f\n", figures[3].perSecond);
    // The day file's rate as a share of the floor: 40,000 lines per second against 80,000 prints
    // 50%.
    std::printf("  day file against the floor:         %9.0f%%\n",
                100.0 * figures[1].perSecond / figures[3].perSecond);
    std::filesystem::remove_all(folder);
    return 0;
}
