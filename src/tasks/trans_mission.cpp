#include "tasks/trans_mission.h"

#include <filesystem>

#include "common/error.h"
#include "common/ini_file.h"
#include "common/text.h"
#include "common/ui_services.h"
#include "common/whole_integer.h"
#include "context/host.h"
#include "context/host_caches.h"
#include "middleware/function_requests.h"
#include "tasks/task_kinds.h"

namespace vesk {
namespace {

bool StartsWith(const std::string& text, char c) {
    return !text.empty() && text.front() == c;
}

bool IsExistingFile(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

// The extension of a path: the text from its last "." on.
std::string ExtensionOf(const std::string& path) {
    const auto dot = path.rfind('.');
    return dot == std::string::npos ? std::string() : path.substr(dot);
}

bool IsKnownExecType(std::int32_t execType) {
    return execType >= kExecNone && execType <= kExecNewFile;
}

// Tells the operator which version of a watched file counts as processed although its run
// failed, so that they know which file to correct and save again.
std::string StoredVersionNote(const FileStamp& version) {
    return "文件版本 "_gbk + DateIntToStr(version.date) + " " + TimeIntToStr(version.time) +
           " 已记为处理过，改正文件并重新保存后才会再次执行"_gbk;
}

constexpr int kMaxSettleSeconds = 86400;

}  // namespace

std::string ReadRequiredSetting(const std::string& file, const std::string& section,
                                const std::string& key) {
    const std::string value = IniFile(file).ReadString(section, key, "");
    if (value.empty()) {
        Ui().ShowMessage(MessageKind::Information,
                         "没有"_gbk + section + "的配置，请检查配置文件！"_gbk + "\r\r" + file);
    }
    return value;
}

TTransMission::TTransMission(MissionOperations operations) : operations_(std::move(operations)) {
    log_.KeepOnDisk(std::filesystem::path(GetExePath()) / "log");
    auto* dictionary = HostContext().dictionary;
    if (!dictionary) {
        throw Error("主程序没有提供数据字典"_gbk);
    }
    // First, so that a new VESK.ini already holds the fund type read below.
    LoadComponentSettings();
    missions_ = BuildMissionList(*dictionary, missionTypes_);
    LoadMissionSettings(missions_);
    ReloadWindSwitches();
    RefreshMissionList();
    offExchangeFundType_ = ReadRequiredSetting(MissionIniPath(), "FEXCTYPE", "FFUNDTYPE");
}

void TTransMission::LoadComponentSettings() {
    component_ = vesk::LoadComponentSettings(MissionIniPath());
}

void TTransMission::Changed() {
    if (onChanged_) {
        onChanged_();
    }
}

void TTransMission::ShareSettingsOfEqualCodes() {
    for (auto& mission : missions_) {
        const TMission* first = MissionWithCode(mission->Code());
        if (first != mission.get()) {
            mission->Checked = first->Checked;
            mission->State = first->State;
            mission->ExecType = first->ExecType;
            mission->ExecTime = first->ExecTime;
            mission->Path = first->Path;
            mission->ExcDate = first->ExcDate;
            mission->ExcTime = first->ExcTime;
        }
    }
}

void TTransMission::RefreshMissionList() {
    ShareSettingsOfEqualCodes();
    rows_.clear();
    for (const auto& mission : missions_) {
        MissionRow row;
        row.checked = mission->Checked;
        row.name = mission->Name;
        row.state = mission->ExecType == kExecTimed ? MissionStateName(kWaiting)
                                                    : MissionStateName(mission->State);
        row.execType = ExecTypeName(mission->ExecType);
        row.execTime = TimeIntToStr(mission->ExecTime);
        row.path = mission->Path;
        rows_.push_back(std::move(row));
    }
    Changed();
}

void TTransMission::SetRowChecked(int row, bool checked) {
    if (row >= 0 && row < static_cast<int>(rows_.size())) {
        rows_[static_cast<size_t>(row)].checked = checked;
    }
}

TMission* TTransMission::MissionWithCode(const std::string& code) {
    for (auto& mission : missions_) {
        if (mission->Code() == code) {
            return mission.get();
        }
    }
    return nullptr;
}

TMission* TTransMission::TaskOfRow(const MissionRow& row) {
    return MissionWithCode(TextBeforeChar(row.name + "|", '|'));
}

bool TTransMission::IsFirstOfItsCode(int row) {
    const auto& mission = missions_[static_cast<size_t>(row)];
    return MissionWithCode(mission->Code()) == mission.get();
}

void TTransMission::ShowState(TMission& mission, MissionState state) {
    mission.State = state;
    for (size_t row = 0; row < rows_.size(); ++row) {
        if (missions_[row]->Code() == mission.Code()) {
            missions_[row]->State = state;
            rows_[row].state = MissionStateName(state);
        }
    }
}

void TTransMission::Refuse(int row, const std::string& reason) {
    auto& mission = *missions_[static_cast<size_t>(row)];
    const TTaskLog::TaskScope scope(log_, mission.Code());
    AddLog(mission.Name + reason, kLogError);
    ShowState(mission, kStopped);
    Changed();
}

TTransMission::StartDecision TTransMission::CheckRow(int row, bool forceImmediate) {
    const auto& shown = rows_[static_cast<size_t>(row)];
    const bool needsFile = TaskKindOf(missions_[static_cast<size_t>(row)]->Code()).needsFile;
    if (shown.path.empty() && needsFile) {
        Refuse(row, ",没有设置接口文件路径"_gbk);
        return StartDecision::Refused;
    }
    if (StartsWith(shown.execType, '0')) {
        Refuse(row, ",没有设置执行方式"_gbk);
        return StartDecision::Refused;
    }
    // A value edited into VESK.ini by hand has no meaning; its row shows the number.
    const std::int32_t execType = missions_[static_cast<size_t>(row)]->ExecType;
    if (!IsKnownExecType(execType)) {
        Refuse(row, ",执行方式["_gbk + std::to_string(execType) + "]无效"_gbk);
        return StartDecision::Refused;
    }
    if (needsFile && !IsExistingFile(ExpandDateMask(shown.path, TodayAsInt()))) {
        Refuse(row, ",接口文件不存在"_gbk);
        return StartDecision::Refused;
    }
    if (!forceImmediate && !StartsWith(shown.execType, '1')) {
        return StartDecision::Schedule;
    }
    return StartDecision::RunNow;
}

void TTransMission::btnStartClick() {
    AddLog("任务执行开始！"_gbk, kLogAction);
    ++startsAndStops_;
    previousTick_.reset();
    fileWatches_.clear();
    ReadSettleSeconds();
    controlsEnabled_ = false;
    RefreshMissionList();
    scheduled_.clear();
    for (int row = 0; row < static_cast<int>(rows_.size()); ++row) {
        // A row that shares its code with an earlier one shares its task: it runs once.
        if (!rows_[static_cast<size_t>(row)].checked || !IsFirstOfItsCode(row)) {
            continue;
        }
        auto& mission = *missions_[static_cast<size_t>(row)];
        switch (CheckRow(row, false)) {
            case StartDecision::Refused:
                break;
            case StartDecision::Schedule:
                scheduled_.push_back(&mission);
                break;
            case StartDecision::RunNow:
                RunGuarded(mission, true);
                ShowState(mission, kDone);
                break;
        }
    }
    if (!scheduled_.empty()) {
        timerEnabled_ = true;
    }
    controlsEnabled_ = true;
    Changed();
}

void TTransMission::RunNow(const std::vector<std::string>& codes) {
    RefreshMissionList();
    for (const auto& code : codes) {
        bool found = false;
        for (int row = 0; row < static_cast<int>(rows_.size()); ++row) {
            auto& mission = *missions_[static_cast<size_t>(row)];
            if (mission.Code() != code) {
                continue;
            }
            found = true;
            if (CheckRow(row, true) == StartDecision::RunNow) {
                RunGuarded(mission, true);
                ShowState(mission, kDone);
            }
            break;  // later rows of the code share this task
        }
        if (!found) {
            const TTaskLog::TaskScope scope(log_, code);
            AddLog("任务代码["_gbk + code + "]不存在"_gbk, kLogError);
        }
    }
    Changed();
}

void TTransMission::CopyTicksIntoMissions() {
    std::map<TMission*, bool> changed;
    for (const auto& row : rows_) {
        TMission* mission = TaskOfRow(row);
        if (mission && row.checked != mission->Checked) {
            changed[mission] = row.checked;
        }
    }
    for (const auto& [mission, checked] : changed) {
        mission->Checked = checked;
    }
    for (auto& row : rows_) {
        if (const TMission* mission = TaskOfRow(row)) {
            row.checked = mission->Checked;
        }
    }
}

void TTransMission::btnStopClick() {
    CopyTicksIntoMissions();
    for (const auto& row : rows_) {
        if (auto* mission = TaskOfRow(row); mission && row.checked) {
            mission->State = kStopped;
        }
    }
    ++startsAndStops_;
    RefreshMissionList();
    timerEnabled_ = false;
    controlsEnabled_ = true;
    AddLog("任务执行停止！"_gbk, kLogAction);
    Changed();
}

void TTransMission::lvMissionListClick() {
    CopyTicksIntoMissions();
    for (const auto& row : rows_) {
        if (auto* mission = TaskOfRow(row);
            mission && row.checked && StartsWith(row.execType, '2')) {
            mission->State = kWaiting;
        }
    }
    ShareSettingsOfEqualCodes();
    SaveSettings();
    Changed();  // rows of a shared code now show the one tick
}

void TTransMission::btnSetClick() {
    if (!focusedRow_ || *focusedRow_ < 0 || *focusedRow_ >= static_cast<int>(missions_.size())) {
        AddLog("请选择一项任务"_gbk, kLogNote);
        return;
    }
    // Tasks that share a code share their VESK.ini section; the dialog edits the first of them.
    auto& mission = *MissionWithCode(missions_[static_cast<size_t>(*focusedRow_)]->Code());
    if (!operations_.settingsDialog) {
        RunUnavailable(mission, "任务设置");
        return;
    }
    try {
        operations_.settingsDialog(*this, mission);
    } catch (const std::exception& error) {
        Ui().ShowMessage(MessageKind::Error, error.what());
    }
    ReloadAfterSettingsDialog();
}

void TTransMission::ReloadAfterSettingsDialog() {
    SaveSettings();
    RefreshMissionList();
    LoadComponentSettings();
    ReloadWindSwitches();
    offExchangeFundType_ = ReadRequiredSetting(MissionIniPath(), "FEXCTYPE", "FFUNDTYPE");
}

void TTransMission::lvMissionListDblClick() {
    if (focusedRow_) {
        btnSetClick();
    }
}

void TTransMission::ReadSettleSeconds() {
    const std::string text =
        Trim(IniFile(MissionIniPath()).ReadString("SCHEDULE", "SettleSeconds", ""));
    settleSeconds_ = kDefaultSettleSeconds;
    if (text.empty()) {
        return;
    }
    const auto seconds = WholeInteger(text);
    if (!seconds || *seconds < 0 || *seconds > kMaxSettleSeconds) {
        AddLog("[SCHEDULE]SettleSeconds["_gbk + text + "]无效，应为0到"_gbk +
                   std::to_string(kMaxSettleSeconds) + "的秒数，按"_gbk +
                   std::to_string(kDefaultSettleSeconds) + "秒等待文件写完"_gbk,
               kLogError);
        return;
    }
    settleSeconds_ = static_cast<int>(*seconds);
}

std::optional<FileStamp> TTransMission::SettledNewerFile(const TMission& mission, DateTime now) {
    const std::string path = ExpandDateMask(mission.Path, now.date);
    const auto seen = FileVersionOf(path);
    if (!seen || seen->modified <= FileStamp{mission.ExcDate, mission.ExcTime}) {
        fileWatches_.erase(&mission);  // a missing file is not newer; the scheduler keeps watching
        return std::nullopt;
    }
    if (!fileWatches_[&mission].Settled(path, *seen, now, settleSeconds_)) {
        return std::nullopt;  // still being written: looked at again on the next tick
    }
    fileWatches_.erase(&mission);
    return seen->modified;
}

std::optional<int> TTransMission::TimedRunDay(const TMission& mission, DateTime now) const {
    const auto ran = timedRuns_.find(&mission);
    // At most once a day: a day at or before the one last run for is done, so a clock set back
    // over the task's time does not run it again.
    const auto open = [&](int day) {
        return ran == timedRuns_.end() || ran->second.execTime != mission.ExecTime ||
               day > ran->second.day;
    };
    if (!previousTick_) {
        // The first tick after a start stands for its own second only.
        return mission.ExecTime == now.time && open(now.date) ? std::optional(now.date)
                                                              : std::nullopt;
    }
    const DateTime previous = *previousTick_;
    // Due when the task's time lies after the previous tick and at or before this one, so that
    // a late tick (a long task, a busy machine) loses nothing.
    if (now.date == previous.date) {
        const bool passed = previous.time < mission.ExecTime && mission.ExecTime <= now.time;
        return passed && open(now.date) ? std::optional(now.date) : std::nullopt;
    }
    if (now.date > previous.date) {  // crossed midnight: the rest of the old day, then the new
        if (mission.ExecTime <= now.time && open(now.date)) {
            return now.date;
        }
        if (mission.ExecTime > previous.time && open(previous.date)) {
            return previous.date;
        }
    }
    return std::nullopt;  // the clock went back to an earlier day
}

void TTransMission::tmrMissionClockTimer() {
    timerEnabled_ = false;
    Changed();
    const unsigned startsAndStops = startsAndStops_;
    const DateTime now = CurrentClock().Now();
    const auto dueDays = [&] {
        std::map<const TMission*, int> days;
        for (const TMission* mission : scheduled_) {
            if (mission->ExecType == kExecTimed) {
                if (const auto day = TimedRunDay(*mission, now)) {
                    days[mission] = *day;
                }
            }
        }
        return days;
    }();
    previousTick_ = now;
    // A start made while an operation lets messages through rebuilds the scheduled list; this
    // tick walks the list as it was when it began.
    const std::vector<TMission*> due = scheduled_;
    for (TMission* mission : due) {
        if (startsAndStops_ != startsAndStops) {
            break;  // stopped (or started anew) while a task of this tick ran
        }
        if (mission->ExecType == kExecTimed) {
            const auto day = dueDays.find(mission);
            if (day == dueDays.end()) {
                continue;
            }
            timedRuns_[mission] = TimedRun{day->second, mission->ExecTime};
            RunGuarded(*mission, false);
        } else if (mission->ExecType == kExecNewFile) {
            const auto newFile = SettledNewerFile(*mission, now);
            if (!newFile) {
                continue;
            }
            RunGuarded(*mission, false, &*newFile);
            // Stored even when the run failed: a broken file must not run every second.
            mission->ExcDate = newFile->date;
            mission->ExcTime = newFile->time;
            SaveSettings();
        } else {
            continue;
        }
        RefreshMissionList();
    }
    if (startsAndStops_ == startsAndStops) {
        timerEnabled_ = true;
    }
    Changed();
}

void TTransMission::RunGuarded(TMission& mission, bool immediate, const FileStamp* version) {
    // An operation reports its own failures; anything it lets escape is logged here so that the
    // remaining tasks of the start or tick still run and the controls come back.
    const TTaskLog::TaskScope scope(log_, mission.Code());
    const int errorsBefore = log_.ErrorCount();
    try {
        RunMission(mission, immediate);
    } catch (const std::exception& error) {
        std::string line = mission.Name + ",任务执行失败："_gbk + error.what();
        if (version) {
            line += "；"_gbk + StoredVersionNote(*version);
        }
        AddLog(line, kLogError);
        return;
    }
    if (version && log_.ErrorCount() > errorsBefore) {
        AddLog(mission.Name + ","_gbk + StoredVersionNote(*version), kLogNote);
    }
}

void TTransMission::RunUnavailable(TMission& mission, const char* what) {
    AddLog(mission.Name + ","_gbk + Gbk(what) + "：此版本尚不能执行该操作"_gbk, kLogError);
}

void TTransMission::RunMission(TMission& mission, bool immediate) {
    switch (TaskKindOf(mission.Code()).operation) {
        case TaskOperation::EntryReminder:
            StartEntryReminder(mission);
            break;
        case TaskOperation::WindSync:
            operations_.windSync ? operations_.windSync(*this, mission, immediate)
                                 : RunUnavailable(mission, "Wind资讯数据同步");
            break;
        case TaskOperation::NcExport:
            operations_.ncExport ? operations_.ncExport(*this, mission)
                                 : RunUnavailable(mission, "用友NC接口导出");
            break;
        case TaskOperation::IndexWeights: {
            const std::string path = ExpandDateMask(mission.Path, TodayAsInt());
            operations_.indexWeights ? operations_.indexWeights(*this, mission, path)
                                     : RunUnavailable(mission, "中证指数权重导入");
            break;
        }
        case TaskOperation::FileImport:
            RunFileImport(mission);
            break;
    }
}

void TTransMission::RunFileImport(TMission& mission) {
    const std::string extension = ExtensionOf(mission.Path);
    if (extension == ".xls" || extension == ".XLS") {
        operations_.excelImport ? operations_.excelImport(*this, mission)
                                : RunUnavailable(mission, "Excel文件导入");
    } else if (AsciiLower(ExpandDateMask(extension, TodayAsInt())) == ".dbf") {
        operations_.dbfImport ? operations_.dbfImport(*this, mission)
                              : RunUnavailable(mission, "DBF文件导入");
    } else {
        AddLog(mission.Path + ",不能处理的文件类型"_gbk, kLogError);
    }
}

void TTransMission::StartEntryReminder(TMission& mission) {
    try {
        TFuncBase request;
        request.FunctionNo = 7814;
        auto& section = request.Request->GetSection(0);
        section.SetRange(4, 1);
        AddOperatorFields(section);
        AddOperatorValues(section);
        if (!request.Execute()) {
            throw Error(request.ErrorText);
        }
        AddLog(mission.Name + ",场外录入提醒启动成功"_gbk, kLogAction);
    } catch (const std::exception& error) {
        AddLog(mission.Name + ",数据导入失败："_gbk + error.what(), kLogError);
    }
}

}  // namespace vesk
