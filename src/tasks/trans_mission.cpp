#include "tasks/trans_mission.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "common/error.h"
#include "common/fs_path.h"
#include "common/ini_file.h"
#include "common/scheduler_lock.h"
#include "common/text.h"
#include "common/ui_services.h"
#include "common/whole_integer.h"
#include "context/business_day.h"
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
    return std::filesystem::is_regular_file(FsPath(path), error);
}

// The extension of a path: the text from its last "." on.
std::string ExtensionOf(const std::string& path) {
    const auto dot = path.rfind('.');
    return dot == std::string::npos ? std::string() : path.substr(dot);
}

// A folder where VESK.ini belongs reads as an empty file and takes no save: every task would
// seem unset, and nothing else would say why.
void ReportSettingsFileInTheWay(TTaskLog& log) {
    const std::string path = MissionIniPath();
    std::error_code error;
    if (std::filesystem::is_directory(FsPath(path), error)) {
        log.AddLog("配置文件["_gbk + path + "]是一个文件夹，任务设置无法读取和保存"_gbk, kLogError);
    }
}

bool IsKnownExecType(std::int32_t execType) {
    return execType >= kExecNone && execType <= kExecNewFile;
}

// Tells the operator which version of a watched file counts as processed although its run
// failed, so that they know which file to correct and save again.
std::string VersionText(const FileStamp& version) {
    return "文件版本 "_gbk + DateIntToStr(version.date) + " " + TimeIntToStr(version.time) + " ";
}

std::string StoredVersionNote(const FileStamp& version) {
    return VersionText(version) + "已记为处理过，改正文件并重新保存后才会再次执行"_gbk;
}

// Unattended, a message box is seen by nobody. While a task runs, every box that tells something
// (all but a question; an operation shows boxes only for failures) is also an error line of the
// task, so the run log and the exit status show it. The box is shown as before.
class BoxesAlsoLogged final : public UiServices {
  public:
    BoxesAlsoLogged(TTaskLog& log, std::string taskName)
        : log_(log), taskName_(std::move(taskName)), shown_(Ui()) {
        InstallUi(this);
    }
    ~BoxesAlsoLogged() override { InstallUi(&shown_); }
    BoxesAlsoLogged(const BoxesAlsoLogged&) = delete;
    BoxesAlsoLogged& operator=(const BoxesAlsoLogged&) = delete;

    MessageAnswer ShowMessage(MessageKind kind, const std::string& text) override {
        if (kind != MessageKind::Confirmation) {
            log_.AddLog(taskName_ + "," + text, kLogError);
        }
        return shown_.ShowMessage(kind, text);
    }
    void ProcessMessages() override { shown_.ProcessMessages(); }

  private:
    TTaskLog& log_;
    std::string taskName_;
    UiServices& shown_;
};

constexpr int kMaxSettleSeconds = 86400;
constexpr int kMaxRetryCount = 100;
constexpr int kMaxMinutes = 1440;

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

TTransMission::TTransMission(MissionOperations operations)
    : operations_(std::move(operations)), statusFile_(StatusFilePath(GetExePath())) {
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

TTransMission::~TTransMission() = default;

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
    if (!schedulerLock_) {
        LoadStatus();  // another program may have run a task, or be the scheduler
    }
    ShowStatus();
    Changed();
}

void TTransMission::LoadStatus() {
    try {
        statusWritten_ = statusFile_.Read();
    } catch (const std::exception& error) {
        statusWritten_.clear();
        AddLog(error.what(), kLogError);
    }
    status_.clear();
    for (const auto& status : statusWritten_) {
        status_[status.code] = status;
    }
}

NextRun TTransMission::OwnNextRun(const TMission& mission, DateTime now) const {
    if (!schedulerLock_ ||
        std::find(scheduled_.begin(), scheduled_.end(), &mission) == scheduled_.end()) {
        return {};
    }
    if (mission.ExecType == kExecTimed) {
        // What the next ticks will find due (TimedRunDay): the task's time today unless it has
        // run today or a tick has passed it already (a tick late after a long run still runs
        // it), or, before the first tick, unless it is over; else tomorrow's.
        const auto ran = timedRuns_.find(&mission);
        const bool ranFor = ran != timedRuns_.end() && ran->second.execTime == mission.ExecTime;
        const bool passed = previousTick_ ? previousTick_->date == now.date &&
                                                mission.ExecTime <= previousTick_->time
                                          : mission.ExecTime < now.time;
        int date =
            passed || (ranFor && ran->second.day >= now.date) ? AddDays(now.date, 1) : now.date;
        if (ranFor && ran->second.day >= date) {
            date = AddDays(ran->second.day, 1);  // the clock was set back
        }
        return {NextRunKind::Due, {date, mission.ExecTime}};
    }
    if (mission.ExecType == kExecNewFile) {
        if (const auto retry = fileRetries_.find(&mission); retry != fileRetries_.end()) {
            return {NextRunKind::Retry, DateTimeOfLocalSeconds(retry->second.dueAt)};
        }
        return {fileWatches_.count(&mission) ? NextRunKind::Settling : NextRunKind::WaitingForFile,
                {}};
    }
    return {};
}

TaskStatus TTransMission::StatusOf(const TMission& mission, DateTime now) const {
    TaskStatus status;
    if (const auto stored = status_.find(mission.Code()); stored != status_.end()) {
        status = stored->second;
    }
    status.code = mission.Code();
    status.name = mission.Name;
    status.execType = mission.ExecType;
    if (schedulerLock_) {
        status.next = OwnNextRun(mission, now);
    }
    status.processedAt.reset();
    status.processedSize.reset();
    if (mission.ExecType == kExecNewFile && mission.ExcDate != 0) {
        status.processedAt = FileStamp{mission.ExcDate, mission.ExcTime};
        status.processedSize = mission.ExcSize;
    }
    return status;
}

std::vector<TaskStatus> TTransMission::Statuses() const {
    const DateTime now = CurrentClock().Now();
    std::vector<TaskStatus> statuses;
    for (const auto& mission : missions_) {
        const std::string code = mission->Code();
        if (std::none_of(statuses.begin(), statuses.end(),
                         [&code](const TaskStatus& status) { return status.code == code; })) {
            statuses.push_back(StatusOf(*mission, now));
        }
    }
    return statuses;
}

TRunHistory TTransMission::History(int days) const {
    std::vector<HistoryTask> tasks;
    for (const auto& status : Statuses()) {
        tasks.push_back({status.code, status.name});
    }
    return TRunHistory(std::filesystem::path(GetExePath()) / "log", std::move(tasks), TodayAsInt(),
                       days);
}

void TTransMission::ShowStatus(const std::string* ran) {
    StoreStatus(ran);
    const DateTime now = CurrentClock().Now();
    for (std::size_t row = 0; row < rows_.size() && row < missions_.size(); ++row) {
        // Rows of one code show the first task's status.
        const TMission* mission = MissionWithCode(missions_[row]->Code());
        const TaskStatus status = StatusOf(*mission, now);
        rows_[row].nextRun = NextRunText(status.next);
        rows_[row].lastRun = LastRunText(status);
        rows_[row].lastResult = LastResultText(status);
        rows_[row].fileVersion = ProcessedVersionText(status);
    }
}

void TTransMission::StoreStatus(const std::string* ran) {
    const std::vector<TaskStatus> statuses = Statuses();
    // The scheduler writes its next runs; once it stops, it takes them back.
    std::optional<int> scheduler;
    if (schedulerLock_) {
        scheduler = static_cast<int>(getpid());
    } else if (scheduleWritten_) {
        scheduler = 0;
    }
    const auto same = [&scheduler](const TaskStatus& a, const TaskStatus& b) {
        return a.code == b.code && a.name == b.name && a.execType == b.execType &&
               a.processedAt == b.processedAt && a.processedSize == b.processedSize &&
               (!scheduler || a.next == b.next);
    };
    const bool unchanged = !ran && (!scheduler || (*scheduler != 0 && scheduleWritten_)) &&
                           std::equal(statuses.begin(), statuses.end(), statusWritten_.begin(),
                                      statusWritten_.end(), same);
    if (unchanged) {
        return;
    }
    try {
        statusFile_.Write(statuses, ran, scheduler);
    } catch (const std::exception& error) {
        if (!statusFailureShown_) {
            statusFailureShown_ = true;
            AddLog(error.what(), kLogError);
        }
        return;
    }
    statusWritten_ = statuses;
    if (scheduler) {
        scheduleWritten_ = *scheduler != 0;
        for (const auto& status : statuses) {
            status_[status.code].next = *scheduler != 0 ? status.next : NextRun{};
        }
    }
}

void TTransMission::RecordRun(const TMission& mission, DateTime started,
                              const RunVerdict& verdict) {
    const std::string code = mission.Code();
    TaskStatus& status = status_[code];
    status.code = code;
    status.RecordRun(started, verdict);
    ShowStatus(&code);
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
    if (needsFile && !IsExistingFile(InterfaceFilePath(shown.path, TodayAsInt()))) {
        // A watched file of a date mask is usually written later in the day: watch for it.
        if (!forceImmediate && execType == kExecNewFile) {
            auto& mission = *missions_[static_cast<size_t>(row)];
            const TTaskLog::TaskScope scope(log_, mission.Code());
            AddLog(mission.Name + ",接口文件不存在，等待文件"_gbk, kLogNote);
            return StartDecision::Schedule;
        }
        Refuse(row, ",接口文件不存在"_gbk);
        return StartDecision::Refused;
    }
    if (!forceImmediate && !StartsWith(shown.execType, '1')) {
        return StartDecision::Schedule;
    }
    return StartDecision::RunNow;
}

void TTransMission::btnStartClick() {
    if (runDepth_ > 0) {
        // Let through while a task runs: the start waits until it returns, never runs inside it.
        if (!startWaiting_) {
            AddLog("执行任务，等待上一任务结束"_gbk, kLogNote);
        }
        startWaiting_ = true;
        return;
    }
    AddLog("任务执行开始！"_gbk, kLogAction);
    ReportSettingsFileInTheWay(log_);
    ++startsAndStops_;
    previousTick_.reset();
    fileWatches_.clear();
    fileRetries_.clear();
    ReadScheduleSettings();
    controlsEnabled_ = false;
    RefreshMissionList();
    scheduled_.clear();
    for (int row = 0; row < static_cast<int>(rows_.size()) && !StopRequested(); ++row) {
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
                // A file stamped today and already processed came in today.
                if (mission.ExcDate == TodayAsInt()) {
                    versionDays_[&mission] = mission.ExcDate;
                }
                break;
            case StartDecision::RunNow:
                RunGuarded(mission, true);
                ShowState(mission, kDone);
                break;
        }
    }
    if (!scheduled_.empty() && HoldsSchedulerLock()) {
        timerEnabled_ = true;
    }
    controlsEnabled_ = true;
    ShowStatus();
    Changed();
    StartWaitingStart();
}

void TTransMission::StartWaitingStart() {
    if (startWaiting_ && runDepth_ == 0) {
        startWaiting_ = false;
        btnStartClick();
    }
}

void TTransMission::RunNow(const std::vector<std::string>& codes) {
    RefreshMissionList();
    for (const auto& code : codes) {
        if (StopRequested()) {
            break;
        }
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
    StartWaitingStart();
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

void TTransMission::HoldSchedulerLock() {
    if (!schedulerLock_) {
        schedulerLock_ = std::make_unique<SchedulerLock>(GetExePath());
    }
}

bool TTransMission::HoldsSchedulerLock() {
    try {
        HoldSchedulerLock();
        return true;
    } catch (const std::exception& error) {
        AddLog(error.what(), kLogError);
        scheduled_.clear();
        return false;
    }
}

void TTransMission::btnStopClick() {
    schedulerLock_.reset();
    CopyTicksIntoMissions();
    for (const auto& row : rows_) {
        if (auto* mission = TaskOfRow(row); mission && row.checked) {
            mission->State = kStopped;
        }
    }
    ++startsAndStops_;
    startWaiting_ = false;
    RefreshMissionList();
    timerEnabled_ = false;
    controlsEnabled_ = runDepth_ == 0;  // 执行任务 waits for the running task to return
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

void TTransMission::SaveSettings() {
    try {
        SaveSettingsChecked();
    } catch (const std::exception& error) {
        AddLog(error.what(), kLogError);
    }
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

int TTransMission::ReadScheduleNumber(const ScheduleNumber& number) {
    const std::string text = Trim(IniFile(MissionIniPath()).ReadString("SCHEDULE", number.key, ""));
    if (text.empty()) {
        return number.byDefault;
    }
    const auto value = WholeInteger(text);
    if (!value || *value < 0 || *value > number.most) {
        AddLog("[SCHEDULE]"_gbk + number.key + "[" + text + "]无效，应为0到"_gbk +
                   std::to_string(number.most) + Gbk(number.unit) + "，按"_gbk +
                   std::to_string(number.byDefault) + Gbk(number.fallback),
               kLogError);
        return number.byDefault;
    }
    return static_cast<int>(*value);
}

void TTransMission::ReadScheduleSettings() {
    settleSeconds_ = ReadScheduleNumber(
        {"SettleSeconds", kDefaultSettleSeconds, kMaxSettleSeconds, "的秒数", "秒等待文件写完"});
    retryCount_ =
        ReadScheduleNumber({"RetryCount", kDefaultRetryCount, kMaxRetryCount, "次", "次重试"});
    retryMinutes_ = ReadScheduleNumber(
        {"RetryMinutes", kDefaultRetryMinutes, kMaxMinutes, "的分钟数", "分钟后重试"});
    maxRunMinutes_ = ReadScheduleNumber(
        {"MaxRunMinutes", kDefaultMaxRunMinutes, kMaxMinutes, "的分钟数", "分钟报告运行超时"});
}

std::optional<FileVersion> TTransMission::SettledNewFile(const TMission& mission, DateTime now) {
    const std::string path = InterfaceFilePath(mission.Path, now.date);
    const auto seen = FileVersionOf(path);
    if (!seen || IsStoredVersion(mission, *seen)) {
        fileWatches_.erase(&mission);  // a missing file is not new; the scheduler keeps watching
        return std::nullopt;
    }
    if (const auto retry = fileRetries_.find(&mission); retry != fileRetries_.end()) {
        if (retry->second.version == *seen) {  // settled when it failed
            return LocalSeconds(now) >= retry->second.dueAt ? seen : std::nullopt;
        }
        fileRetries_.erase(retry);  // a new version starts with a full count
    }
    NoteStampAheadOfClock(mission, *seen, now);
    if (!fileWatches_[&mission].Settled(path, *seen, now, settleSeconds_)) {
        return std::nullopt;  // still being written: looked at again on the next tick
    }
    fileWatches_.erase(&mission);
    return seen;
}

bool TTransMission::IsStoredVersion(const TMission& mission, const FileVersion& seen) {
    // A version stored without its size is recognised by its time alone.
    return seen.modified == FileStamp{mission.ExcDate, mission.ExcTime} &&
           (!mission.ExcSize || *mission.ExcSize == seen.size);
}

void TTransMission::NoteStampAheadOfClock(const TMission& mission, const FileVersion& seen,
                                          DateTime now) {
    if (seen.modified <= now) {
        return;
    }
    const auto noted = stampsAheadNoted_.find(&mission);
    if (noted != stampsAheadNoted_.end() && noted->second == seen) {
        return;
    }
    stampsAheadNoted_[&mission] = seen;
    const TTaskLog::TaskScope scope(log_, mission.Code());
    AddLog(mission.Name + ",接口文件的修改时间 "_gbk + DateIntToStr(seen.modified.date) + " " +
               TimeIntToStr(seen.modified.time) + " 晚于本机时钟，仍按新版本处理"_gbk,
           kLogNote);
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
    if (runDepth_ > 0) {
        NoteTasksWaiting();
        return;
    }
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
    ReportMissedDeadlines(now);
    // A start made while an operation lets messages through rebuilds the scheduled list; this
    // tick walks the list as it was when it began.
    const std::vector<TMission*> due = scheduled_;
    for (TMission* mission : due) {
        if (startsAndStops_ != startsAndStops || StopRequested()) {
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
            const auto newFile = SettledNewFile(*mission, now);
            if (!newFile) {
                continue;
            }
            RunWatchedVersion(*mission, *newFile, now);
        } else {
            continue;
        }
        RefreshMissionList();
    }
    if (startsAndStops_ == startsAndStops) {
        timerEnabled_ = true;
    }
    ShowStatus();  // a file settling, a retry pending, the next day's time
    Changed();
    StartWaitingStart();
}

void TTransMission::NoteTasksWaiting() {
    // The previous tick stays where it was, so the first tick after the run finds these due.
    const DateTime now = CurrentClock().Now();
    for (const TMission* mission : scheduled_) {
        if (mission->ExecType == kExecTimed && TimedRunDay(*mission, now) &&
            waitingNoted_.insert(mission).second) {
            AddLog(mission->Name + ",等待上一任务结束"_gbk, kLogNote);
        }
    }
}

void TTransMission::RunWatchedVersion(TMission& mission, const FileVersion& version, DateTime now) {
    const TTaskLog::TaskScope scope(log_, mission.Code());
    const auto pending = fileRetries_.find(&mission);
    const int retry = pending == fileRetries_.end() ? 0 : pending->second.retries + 1;
    if (retry > 0) {
        AddLog(mission.Name + ","_gbk + VersionText(version.modified) + "执行失败，第"_gbk +
                   std::to_string(retry) + "次重试"_gbk,
               kLogNote);
    }
    versionDays_[&mission] = now.date;
    const RunOutcome outcome = RunGuarded(mission, false);
    if (StopRequested()) {
        // The scheduler is ending (a signal to the runner) and stopped this run part way: the
        // version stays new, so the next scheduler imports the rest rather than skip it.
        return;
    }
    // A whole run that failed (a back office restarting, a file still locked) may well succeed
    // later on the same file; rows the import rejected would only be rejected again.
    if (outcome == RunOutcome::Failed && retry < retryCount_) {
        fileRetries_[&mission] =
            FileRetry{version, retry, LocalSeconds(now) + std::int64_t{retryMinutes_} * 60};
        return;
    }
    fileRetries_.erase(&mission);
    if (outcome == RunOutcome::Failed && retryCount_ > 0) {
        AddLog(mission.Name + ","_gbk + VersionText(version.modified) + "重试"_gbk +
                   std::to_string(retryCount_) + "次后仍失败，等待新的接口文件"_gbk,
               kLogError);
    } else if (outcome != RunOutcome::Succeeded) {
        AddLog(mission.Name + ","_gbk + StoredVersionNote(version.modified), kLogNote);
    }
    // Stored even when the run failed: a broken file must not run every second.
    mission.ExcDate = version.modified.date;
    mission.ExcTime = version.modified.time;
    mission.ExcSize = version.size;
    SaveSettings();
}

TTransMission::RunOutcome TTransMission::RunGuarded(TMission& mission, bool immediate) {
    const TTaskLog::TaskScope scope(log_, mission.Code());
    const DateTime started = CurrentClock().Now();
    RunVerdict verdict;
    const auto run = [&] {
        const TTaskLog::LineWatch watch(
            log_, [&verdict](const LogLine& line) { verdict.Read(line.type, line.text); });
        if (!FollowBusinessDay(mission)) {
            return RunOutcome::Failed;
        }
        running_ = &mission;
        runningSince_ = LocalSeconds(started);
        overrunReported_ = false;
        const RunOutcome outcome = RunCatching(mission, immediate);
        CheckRunTime();
        running_ = nullptr;
        return outcome;
    };
    const RunOutcome outcome = run();
    RecordRun(mission, started, verdict);
    return outcome;
}

TTransMission::RunOutcome TTransMission::RunCatching(TMission& mission, bool immediate) {
    // An operation reports its own failures; anything it lets escape is logged here so that the
    // remaining tasks of the start or tick still run and the controls come back.
    // While it runs, 执行任务 stays disabled and starts and ticks let through wait.
    struct Running {
        TTransMission& window;
        bool controlsBefore;
        explicit Running(TTransMission& w) : window(w), controlsBefore(w.controlsEnabled_) {
            ++window.runDepth_;
            window.controlsEnabled_ = false;
            window.Changed();
        }
        ~Running() {
            if (--window.runDepth_ == 0) {
                window.controlsEnabled_ = controlsBefore;
                window.waitingNoted_.clear();
                window.Changed();
            }
        }
        Running(const Running&) = delete;
        Running& operator=(const Running&) = delete;
    } running(*this);
    const int errorsBefore = log_.ErrorCount();
    runFailed_ = false;
    const BoxesAlsoLogged boxes(log_, mission.Name);
    try {
        RunMission(mission, immediate);
    } catch (const std::exception& error) {
        AddLog(mission.Name + ",任务执行失败："_gbk + error.what(), kLogError);
        return RunOutcome::Failed;
    }
    if (std::exchange(runFailed_, false)) {
        return RunOutcome::Failed;
    }
    return log_.ErrorCount() > errorsBefore ? RunOutcome::SomeFailed : RunOutcome::Succeeded;
}

void TTransMission::CheckRunTime() {
    if (!running_ || overrunReported_ || maxRunMinutes_ == 0) {
        return;
    }
    const std::int64_t seconds = LocalSeconds(CurrentClock().Now()) - runningSince_;
    if (seconds <= std::int64_t{maxRunMinutes_} * 60) {
        return;
    }
    overrunReported_ = true;
    const TTaskLog::TaskScope scope(log_, running_->Code());
    AddLog(running_->Name + ",已运行超过"_gbk + std::to_string(maxRunMinutes_) + "分钟"_gbk,
           kLogError);
}

void TTransMission::ReportMissedDeadlines(DateTime now) {
    for (const TMission* mission : scheduled_) {
        if (mission->ExecType != kExecNewFile || !mission->Deadline ||
            now.time < *mission->Deadline) {
            continue;
        }
        const auto ran = versionDays_.find(mission);
        const auto reported = deadlineReportDays_.find(mission);
        if ((ran != versionDays_.end() && ran->second == now.date) ||
            (reported != deadlineReportDays_.end() && reported->second == now.date)) {
            continue;
        }
        deadlineReportDays_[mission] = now.date;
        const TTaskLog::TaskScope scope(log_, mission->Code());
        AddLog(mission->Name + ",截至"_gbk + TimeIntToStr(*mission->Deadline) +
                   "未收到新的接口文件"_gbk,
               kLogError);
    }
}

bool TTransMission::FollowBusinessDay(const TMission& mission) {
    try {
        if (const auto changed = businessDay_.Follow()) {
            AddLog("业务日期变更为"_gbk + std::to_string(*changed) + "，已重新加载基础数据"_gbk,
                   kLogNote);
        }
        return true;
    } catch (const std::exception& error) {
        AddLog(mission.Name + ",重新加载基础数据失败，任务未执行："_gbk + error.what(), kLogError);
        return false;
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
            const std::string path = InterfaceFilePath(mission.Path, TodayAsInt());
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
    // The extension of the file the import opens, so that the reader it picks agrees.
    const std::string extension =
        AsciiLower(ExtensionOf(InterfaceFilePath(mission.Path, TodayAsInt())));
    if (extension == ".xls" || extension == ".xlsx" || extension == ".xlsm" ||
        extension == ".csv") {
        operations_.excelImport ? operations_.excelImport(*this, mission)
                                : RunUnavailable(mission, "Excel文件导入");
    } else if (extension == ".dbf") {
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
