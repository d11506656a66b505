#include "tasks/trans_mission.h"

#include <filesystem>

#include "common/error.h"
#include "common/ini_file.h"
#include "common/text.h"
#include "common/ui_services.h"
#include "context/host.h"
#include "context/host_caches.h"
#include "middleware/function_requests.h"

namespace vesk {
namespace {

bool NeedsNoFile(const std::string& code) {
    return code == "5" || code == "6" || code == "9";
}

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

std::string Lower(std::string text) {
    for (auto& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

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

void TTransMission::RefreshMissionList() {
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

void TTransMission::Refuse(int row, const std::string& reason) {
    auto& mission = *missions_[static_cast<size_t>(row)];
    AddLog(mission.Name + reason, kLogError);
    mission.State = kStopped;
    rows_[static_cast<size_t>(row)].state = MissionStateName(kStopped);
    Changed();
}

TTransMission::StartDecision TTransMission::CheckRow(int row, bool forceImmediate) {
    const auto& shown = rows_[static_cast<size_t>(row)];
    const std::string code = missions_[static_cast<size_t>(row)]->Code();
    if (shown.path.empty() && !NeedsNoFile(code)) {
        Refuse(row, ",没有设置接口文件路径"_gbk);
        return StartDecision::Refused;
    }
    if (StartsWith(shown.execType, '0')) {
        Refuse(row, ",没有设置执行方式"_gbk);
        return StartDecision::Refused;
    }
    if (!NeedsNoFile(code) && !IsExistingFile(ExpandDateMask(shown.path, TodayAsInt()))) {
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
    controlsEnabled_ = false;
    RefreshMissionList();
    scheduled_.clear();
    for (int row = 0; row < static_cast<int>(rows_.size()); ++row) {
        if (!rows_[static_cast<size_t>(row)].checked) {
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
                mission.State = kDone;
                rows_[static_cast<size_t>(row)].state = MissionStateName(kDone);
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
                mission.State = kDone;
                rows_[static_cast<size_t>(row)].state = MissionStateName(kDone);
            }
        }
        if (!found) {
            AddLog("任务代码["_gbk + code + "]不存在"_gbk, kLogError);
        }
    }
    Changed();
}

void TTransMission::btnStopClick() {
    for (const auto& row : rows_) {
        if (auto* mission = MissionWithCode(TextBeforeChar(row.name + "|", '|'))) {
            mission->Checked = row.checked;
            if (row.checked) {
                mission->State = kStopped;
            }
        }
    }
    RefreshMissionList();
    timerEnabled_ = false;
    controlsEnabled_ = true;
    AddLog("任务执行停止！"_gbk, kLogAction);
    Changed();
}

void TTransMission::lvMissionListClick() {
    for (const auto& row : rows_) {
        if (auto* mission = MissionWithCode(TextBeforeChar(row.name + "|", '|'))) {
            mission->Checked = row.checked;
            if (row.checked && StartsWith(row.execType, '2')) {
                mission->State = kWaiting;
            }
        }
    }
    SaveSettings();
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

std::optional<FileStamp> TTransMission::IsInterfaceFileNewer(const TMission& mission) const {
    const auto stamp = FileModifiedStamp(ExpandDateMask(mission.Path, TodayAsInt()));
    if (!stamp) {
        return std::nullopt;  // a missing file is not newer; the scheduler keeps watching
    }
    const bool newer = stamp->date > mission.ExcDate ||
                       (stamp->date == mission.ExcDate && stamp->time > mission.ExcTime);
    return newer ? stamp : std::nullopt;
}

void TTransMission::tmrMissionClockTimer() {
    timerEnabled_ = false;
    Changed();
    // A start made while an operation lets messages through rebuilds the scheduled list; this
    // tick walks the list as it was when it began.
    const std::vector<TMission*> due = scheduled_;
    for (TMission* mission : due) {
        std::optional<FileStamp> newFile;
        bool isDue = false;
        if (mission->ExecType == kExecTimed) {
            isDue = mission->ExecTime == NowAsTimeInt();
        } else if (mission->ExecType == kExecNewFile) {
            newFile = IsInterfaceFileNewer(*mission);
            isDue = newFile.has_value();
        }
        if (!isDue) {
            continue;
        }
        RunGuarded(*mission, false);
        if (mission->ExecType == kExecNewFile) {
            mission->ExcDate = newFile->date;
            mission->ExcTime = newFile->time;
            SaveSettings();
        }
        RefreshMissionList();
    }
    timerEnabled_ = true;
    Changed();
}

void TTransMission::RunGuarded(TMission& mission, bool immediate) {
    // An operation reports its own failures; anything it lets escape is logged here so that the
    // remaining tasks of the start or tick still run and the controls come back.
    try {
        RunMission(mission, immediate);
    } catch (const std::exception& error) {
        AddLog(mission.Name + ",任务执行失败："_gbk + error.what(), kLogError);
    }
}

void TTransMission::RunUnavailable(TMission& mission, const char* what) {
    AddLog(mission.Name + ","_gbk + Gbk(what) + "：此版本尚不能执行该操作"_gbk, kLogError);
}

void TTransMission::RunMission(TMission& mission, bool immediate) {
    const std::string code = mission.Code();
    if (code == "5") {
        StartEntryReminder(mission);
    } else if (code == "6") {
        operations_.windSync ? operations_.windSync(*this, mission, immediate)
                             : RunUnavailable(mission, "Wind资讯数据同步");
    } else if (code == "9") {
        operations_.ncExport ? operations_.ncExport(*this, mission)
                             : RunUnavailable(mission, "用友NC接口导出");
    } else if (code == "A") {
        const std::string path = ExpandDateMask(mission.Path, TodayAsInt());
        operations_.indexWeights ? operations_.indexWeights(*this, mission, path)
                                 : RunUnavailable(mission, "中证指数权重导入");
    } else {
        RunFileImport(mission);
    }
}

void TTransMission::RunFileImport(TMission& mission) {
    const std::string extension = ExtensionOf(mission.Path);
    if (extension == ".xls" || extension == ".XLS") {
        operations_.excelImport ? operations_.excelImport(*this, mission)
                                : RunUnavailable(mission, "Excel文件导入");
    } else if (Lower(ExpandDateMask(extension, TodayAsInt())) == ".dbf") {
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
