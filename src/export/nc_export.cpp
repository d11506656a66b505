#include "export/nc_export.h"

#include <chrono>
#include <filesystem>

#include "common/error.h"
#include "common/fs_path.h"
#include "common/strutils.h"
#include "common/text.h"
#include "context/host.h"
#include "export/nc_files.h"
#include "export/nc_settings.h"
#include "middleware/function_requests.h"
#include "tasks/mission.h"
#include "tasks/progress.h"
#include "tasks/trans_mission.h"

namespace vesk {
namespace {

std::chrono::sys_days DayOf(int date) {
    using namespace std::chrono;
    return sys_days{year{date / 10000} / month{static_cast<unsigned>(date / 100 % 100)} /
                    day{static_cast<unsigned>(date % 100)}};
}

int DateOf(std::chrono::sys_days day) {
    const std::chrono::year_month_day date{day};
    return static_cast<int>(date.year()) * 10000 +
           static_cast<int>(static_cast<unsigned>(date.month())) * 100 +
           static_cast<int>(static_cast<unsigned>(date.day()));
}

// Creates the folder of `path` when it is missing; one level, as the folder above it is expected
// to exist.
void EnsureFolder(const std::string& path) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(FsPath(path)).parent_path();
    std::error_code error;
    if (folder.empty() || fs::is_directory(folder, error)) {
        return;
    }
    if (!fs::create_directory(folder, error) && !fs::is_directory(folder, error)) {
        throw Error("创建目录失败："_gbk + GbkPath(folder.string()));
    }
}

// The start of a line about one file of the export.
std::string FileLine(const TMission& mission, const char* what, int day, char subKind) {
    return mission.Name + ",用友NC数据导出"_gbk + Gbk(what) + "，日期="_gbk + std::to_string(day) +
           "，表=5"_gbk + subKind + "："_gbk;
}

// The back office's reason for a refusal, or its return code when the answer gives none.
std::string RefusalText(TFunc6293& request, std::int32_t returnCode) {
    if (request.Answer && request.Answer->SectionCount() > 0) {
        auto& rows = request.Answer->GetSection(0);
        if (rows.RowCount() > 0 && rows.HasField("error_info")) {
            rows.First();
            return Trim(rows.FieldByName("error_info").GetAsString());
        }
    }
    return "返回码="_gbk + std::to_string(returnCode);
}

// Requests the rows of one file for one day and writes the file. A refusal, and values the file
// cannot hold, are logged and leave that file alone; every other failure is thrown.
void ExportFile(TTransMission& window, const TMission& mission, const NcExportSettings& settings,
                const NcFileSpec& file, int day, const std::string& path) {
    EnsureFolder(path);
    TFunc6293 request;
    request.c_interface_type = '5';
    request.c_sub_kind = file.subKind;
    request.l_start_date = day;
    request.l_end_date = day;
    request.vc_validproject = settings.Project;
    request.vc_department_id = settings.Department;
    request.l_op_code = HostContext().operatorCode;
    request.l_action_in = 0;
    request.l_sum_flag = 0;
    const std::int32_t returnCode = request.Execute();
    if (returnCode > 0) {
        // An empty file would pass for a day without business; better none and a reason.
        AddLog(window,
               FileLine(mission, "失败", day, file.subKind) + RefusalText(request, returnCode),
               kLogError);
        return;
    }
    auto& rows = request.Answer->GetSection(0);
    try {
        if (file.kind == NcFileKind::Text) {
            WriteNcTextFile(path, file.subKind, day, rows);
            return;
        }
        for (const NcCutField& cut : WriteNcDbfFile(path, file.subKind, rows)) {
            AddLog(window,
                   FileLine(mission, "", day, file.subKind) + "字段["_gbk + cut.name + "]有"_gbk +
                       std::to_string(cut.values) + "个值超出宽度，已截断"_gbk,
                   kLogNote);
        }
    } catch (const NcFieldValueError& error) {
        // Only this file is wrong; the other files and days can still be written.
        AddLog(window, FileLine(mission, "失败", day, file.subKind) + error.what(), kLogError);
    }
}

}  // namespace

std::vector<int> NcExportDays(int startDate, int endDate) {
    // Checked before the order: an empty or mistyped end date must not pass for an empty range.
    if (!IsNcDate(startDate) || !IsNcDate(endDate)) {
        CheckNcDates(std::to_string(startDate), std::to_string(endDate));
    }
    std::vector<int> days;
    if (startDate > endDate) {
        return days;
    }
    const std::chrono::sys_days last = DayOf(endDate);
    for (std::chrono::sys_days day = DayOf(startDate); day <= last; day += std::chrono::days{1}) {
        const std::chrono::weekday weekday{day};
        if (weekday != std::chrono::Saturday && weekday != std::chrono::Sunday) {
            days.push_back(DateOf(day));
        }
    }
    return days;
}

void ExportNcFiles(TTransMission& window, TMission& mission) {
    AddLog(window, "用友NC数据导出中，请稍等......"_gbk, kLogAction);
    const std::string caption = "用友NC数据导出"_gbk;
    ProgressWindowScope progressWindow("开始导出用友NC数据..."_gbk, caption);
    // Refused before any request: a date that is no day would write nothing and pass for
    // success, a list too long would be cut through a code.
    CheckNcExportSettings(OrganIni());
    const NcExportSettings settings = ReadNcExportSettings(OrganIni());
    std::vector<const NcFileSpec*> files;
    for (const NcFileSpec& file : NcExportFiles()) {
        if (!(settings.*file.pattern).empty()) {
            files.push_back(&file);
        }
    }
    const std::vector<int> days = NcExportDays(settings.StartDate, settings.EndDate);
    TProgressReporter& progress = window.Progress();
    const ProgressCounting counting(progress, mission.Name + ",用友NC数据导出"_gbk,
                                    static_cast<std::int64_t>(days.size() * files.size()));
    std::int64_t written = 0;
    for (const int day : days) {
        for (const NcFileSpec* file : files) {
            const std::string path = InterfaceFilePath(settings.*file->pattern, day);
            ShowProgress("正在导出"_gbk + path, std::string());
            if (!progress.Count(written)) {
                // Each file is written whole or not at all, so the files of this day from here
                // on, and of the days after, are simply not there.
                AddLog(window,
                       mission.Name + ",用友NC数据导出"_gbk + progress.StoppedText() +
                           "，停止于日期="_gbk + std::to_string(day),
                       kLogNote);
                return;
            }
            ExportFile(window, mission, settings, *file, day, path);
            ++written;
        }
    }
    progressWindow.Finish("用友NC数据导出完成！"_gbk);
    AddLog(window, "用友NC数据导出已完成"_gbk, kLogAction);
}

}  // namespace vesk
