#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/clock.h"
#include "common/strutils.h"
#include "context/business_day.h"
#include "tasks/component_settings.h"
#include "tasks/file_settling.h"
#include "tasks/mission.h"
#include "tasks/progress.h"
#include "tasks/run_history.h"
#include "tasks/task_log.h"
#include "tasks/task_status.h"
#include "tasks/wind_settings.h"

// The task window's behaviour, without a display: the task list and its rows, the start and stop
// of the scheduler, the one-second tick, the dispatch of a task by its code, and the task log.
// The Qt window (TfrmTransMission) shows this state and forwards its events here; the runner
// drives the same object from a plain loop.
namespace vesk {

class SchedulerLock;
class TTransMission;

// Seconds a watched file must stay unchanged before its task runs, unless VESK.ini says otherwise.
inline constexpr int kDefaultSettleSeconds = 5;
// How often, and after how many minutes, a watched file version whose run failed as a whole is
// run again, unless VESK.ini says otherwise.
inline constexpr int kDefaultRetryCount = 3;
inline constexpr int kDefaultRetryMinutes = 5;
// Minutes after which a running task is reported as overdue, unless VESK.ini says otherwise.
inline constexpr int kDefaultMaxRunMinutes = 120;

// A row of lvMissionList as the window shows it. The tick is the user's until a click, start or
// stop copies it into the task.
struct MissionRow {
    bool checked = false;
    std::string name;
    std::string state;
    std::string execType;
    std::string execTime;
    std::string path;
    // The task's status (tasks/task_status.h): 下次执行, 上次执行, 上次结果, and for a watched
    // task the file version last processed.
    std::string nextRun;
    std::string lastRun;
    std::string lastResult;
    std::string fileVersion;
};

// The operations that tasks run, by the operation of their kind (tasks/task_kinds.h). Each
// reports its own results and failures in the log. Until an operation is built into this
// program, its entry logs that it cannot run here.
struct MissionOperations {
    using Run = std::function<void(TTransMission&, TMission&)>;
    using RunWithPath = std::function<void(TTransMission&, TMission&, const std::string&)>;
    Run excelImport;  // file imports with a ".xls" path
    Run dbfImport;    // file imports with a ".dbf" path
    std::function<void(TTransMission&, TMission&, bool showProgress)> windSync;
    Run ncExport;
    RunWithPath indexWeights;  // with the expanded path
    // 任务设置 on a focused row: shows the settings dialog for the task and applies its fields on
    // OK. An error it raises is shown in an error box; the window then saves and reloads its
    // settings whatever the dialog's result.
    Run settingsDialog;
};

class TTransMission {
  public:
    // FormCreate: builds the task list from the host's dictionary and VESK.ini.
    explicit TTransMission(MissionOperations operations);
    ~TTransMission();

    // --- What the view shows -----------------------------------------------------------------
    const std::vector<MissionRow>& Rows() const { return rows_; }
    const MissionList& Missions() const { return missions_; }
    const std::vector<TMission*>& ScheduledMissions() const { return scheduled_; }
    // The first task with this code: tasks of dictionary items that share a code share its
    // section of VESK.ini, and this one holds the shared settings.
    TMission* MissionWithCode(const std::string& code);               // nullptr: none
    const StringList& MissionTypes() const { return missionTypes_; }  // cboMissionType
    TTaskLog& Log() { return log_; }
    bool ControlsEnabled() const { return controlsEnabled_; }  // lvMissionList, btnSet, btnStart
    bool TimerEnabled() const { return timerEnabled_; }        // tmrMissionClock
    const std::string& OffExchangeFundType() const { return offExchangeFundType_; }
    // The parts a Wind synchronisation runs, as read at creation or by the last reload.
    const WindSelection& WindSwitches() const { return windSwitches_; }
    // The index weight import's layout, read when the window is created.
    const ComponentSettings& Component() const { return component_; }
    // A program without a window (the runner) is asked to stop from outside, by a signal: the
    // running operation stops at its next record (through Progress()), and from then on a
    // start, tick or RunNow runs no further task. The window itself goes on with the start's
    // rows after 停止任务, as operators know it.
    void StopWhen(std::function<bool()> requested) { stopRequested_ = std::move(requested); }
    // Each task's status (one per code, in list order) as the rows show it: the next run as this
    // window schedules it, or as the scheduler of another program on the folder does.
    std::vector<TaskStatus> Statuses() const;
    // The run history of the last `days` days up to today, one row per task.
    TRunHistory History(int days) const;
    // Called whenever rows, enabled controls or the timer changed.
    void OnChanged(std::function<void()> listener) { onChanged_ = std::move(listener); }

    // --- Events the view forwards --------------------------------------------------------------
    void SetRowChecked(int row, bool checked);
    void SetFocusedRow(std::optional<int> row) { focusedRow_ = row; }
    void btnStartClick();
    void btnStopClick();
    void btnSetClick();
    void lvMissionListClick();
    void lvMissionListDblClick();
    void tmrMissionClockTimer();

    // --- Used by the operations and the runner --------------------------------------------------
    void AddLog(const std::string& text, int type) { log_.AddLog(text, type); }
    // Where the running operation reports its counts and learns whether to stop.
    TProgressReporter& Progress() { return progress_; }
    // The fund net-value import reads FFUNDTYPE again and keeps what it read.
    void SetOffExchangeFundType(std::string type) { offExchangeFundType_ = std::move(type); }
    // Rereads [Component] of VESK.ini, creating the file with its defaults when it is missing.
    void LoadComponentSettings();
    void RefreshMissionList();
    // Tasks that share a code take the first one's settings first, so the section gets those.
    // Raises Error with the reason when VESK.ini could not be written.
    void SaveSettingsChecked() {
        ShareSettingsOfEqualCodes();
        SaveMissionSettings(missions_);
    }
    // The same for the window's own saves (clicks, ticks): a refused write is logged as an error.
    void SaveSettings();
    // Reads the Wind selection switches again (after the settings dialog wrote them).
    void ReloadWindSwitches() { windSwitches_ = ReadWindSelection(); }
    // Runs the tasks of these codes now, as a start runs a task of execution type 1, with the
    // same refusals, whatever their stored execution type; VESK.ini is not changed.
    void RunNow(const std::vector<std::string>& codes);
    // Takes the program folder's scheduler lock unless this window holds it (a start that
    // schedules tasks takes it too; a stop gives it back). Throws Error naming the process that
    // holds it.
    void HoldSchedulerLock();
    // Sends the entry reminder (7814) and logs the outcome.
    void StartEntryReminder(TMission& mission);
    void RunFileImport(TMission& mission);
    // When the task's interface file (placeholders expanded for today) is another version than
    // the stored one (its time or size differ) and has settled, that version; nullopt when it is
    // the stored one, still changing or missing.
    std::optional<FileVersion> SettledNewFile(const TMission& mission, DateTime now);
    // How long a watched file must stay unchanged before it counts as a new version, as read at the
    // last start ([SCHEDULE] SettleSeconds of VESK.ini).
    int SettleSeconds() const { return settleSeconds_; }
    // An operation calls this when it ends with its failure line as a whole (the file could not
    // be read, the back office was lost or refused), not when it only rejected some records: a
    // watched file version is then run again later.
    void ReportRunFailed() { runFailed_ = true; }
    // Whether the running task has run longer than [SCHEDULE] MaxRunMinutes: then one error line
    // says so (the task goes on). The runner calls it whenever an operation lets messages
    // through; a run that never does is judged when it ends.
    void CheckRunTime();
    int MaxRunMinutes() const { return maxRunMinutes_; }

  private:
    enum class StartDecision { Refused, Schedule, RunNow };
    // The run of a timed task that a tick made last: for which day and which time of day.
    struct TimedRun {
        int day = 0;
        int execTime = 0;
    };

    StartDecision CheckRow(int row, bool forceImmediate);
    void Refuse(int row, const std::string& reason);
    void ShowState(TMission& mission, MissionState state);
    enum class RunOutcome { Succeeded, SomeFailed, Failed };
    // A watched file version being retried: how often it was, and from when it is due again.
    struct FileRetry {
        FileVersion version;
        int retries = 0;
        std::int64_t dueAt = 0;  // LocalSeconds
    };
    // A [SCHEDULE] number of VESK.ini, with the texts that explain a value out of range.
    struct ScheduleNumber {
        const char* key;
        int byDefault;
        int most;
        const char* unit;      // after the largest value: "的秒数"
        const char* fallback;  // after the default: "秒等待文件写完"
    };

    void RunMission(TMission& mission, bool immediate);
    // Runs a task and logs what it lets escape; says whether it failed as a whole or in part.
    RunOutcome RunGuarded(TMission& mission, bool immediate);
    RunOutcome RunCatching(TMission& mission, bool immediate);
    // Runs a settled new version of a watched file and stores it as processed, unless its run
    // failed as a whole and is to be retried.
    void RunWatchedVersion(TMission& mission, const FileVersion& version, DateTime now);
    // Before each run: the back office may have moved to a new business day since the caches
    // were loaded. False (with an error line) when they could not be brought up to date.
    bool FollowBusinessDay(const TMission& mission);
    void RunUnavailable(TMission& mission, const char* what);
    void ReloadAfterSettingsDialog();
    // A start let through while a task ran, made once the run returned.
    void StartWaitingStart();
    // Logs once per run the timed tasks that fell due while a task runs; they run after it.
    void NoteTasksWaiting();
    // The day a timed task is due for at this tick, or nullopt when it is not due.
    std::optional<int> TimedRunDay(const TMission& mission, DateTime now) const;
    int ReadScheduleNumber(const ScheduleNumber& number);
    void ReadScheduleSettings();
    static bool IsStoredVersion(const TMission& mission, const FileVersion& seen);
    // A stamp ahead of the clock comes from another machine's clock; said once per version.
    void NoteStampAheadOfClock(const TMission& mission, const FileVersion& seen, DateTime now);
    // The task a row shows: the first task of the code its name begins with.
    TMission* TaskOfRow(const MissionRow& row);
    bool IsFirstOfItsCode(int row);
    // Copies the rows' ticks into the tasks; a row whose tick differs from its task's is the one
    // the user changed, and rows of one code all end with that tick.
    void CopyTicksIntoMissions();
    void ShareSettingsOfEqualCodes();
    void Changed();
    // HoldSchedulerLock for a start: false, with the refusal logged and nothing scheduled, when
    // another scheduler holds the folder.
    bool HoldsSchedulerLock();
    // Type-3 tasks whose file has not come by their DEADLINE today: one error line a day each.
    void ReportMissedDeadlines(DateTime now);
    bool StopRequested() const { return stopRequested_ && stopRequested_(); }
    // Status: what the file says, what this window schedules next, and writing it back.
    void LoadStatus();
    NextRun OwnNextRun(const TMission& mission, DateTime now) const;
    TaskStatus StatusOf(const TMission& mission, DateTime now) const;
    // Puts the status texts into the rows and writes what changed to the status file (with the
    // run of `ran`, a code, when given).
    void ShowStatus(const std::string* ran = nullptr);
    // Writes to the status file what changed since this window last wrote or read it.
    void StoreStatus(const std::string* ran);
    void RecordRun(const TMission& mission, DateTime started, const RunVerdict& verdict);

    MissionOperations operations_;
    MissionList missions_;
    StringList missionTypes_;
    std::vector<MissionRow> rows_;
    std::vector<TMission*> scheduled_;
    TTaskLog log_;
    bool controlsEnabled_ = true;
    bool timerEnabled_ = false;
    std::optional<int> focusedRow_;
    TBusinessDay businessDay_;
    std::optional<DateTime> previousTick_;  // where the clock stood when the last tick began
    int settleSeconds_ = kDefaultSettleSeconds;
    int retryCount_ = kDefaultRetryCount;
    int retryMinutes_ = kDefaultRetryMinutes;
    std::map<const TMission*, FileRetry> fileRetries_;
    bool runFailed_ = false;  // set by the running operation
    int maxRunMinutes_ = kDefaultMaxRunMinutes;
    // The task running now, since when (LocalSeconds), and whether its overrun was reported.
    const TMission* running_ = nullptr;
    std::int64_t runningSince_ = 0;
    bool overrunReported_ = false;
    // Per watched task: the last day a new file version ran, and the last day its missing
    // file was reported.
    std::map<const TMission*, int> versionDays_;
    std::map<const TMission*, int> deadlineReportDays_;
    std::map<const TMission*, FileSettleWatch> fileWatches_;
    std::map<const TMission*, TimedRun> timedRuns_;
    std::map<const TMission*, FileVersion> stampsAheadNoted_;
    // Counts starts and stops, so that a tick sees one made while a task of it ran.
    unsigned startsAndStops_ = 0;
    int runDepth_ = 0;           // tasks running now: 1 in a run, more only if one ran inside
    bool startWaiting_ = false;  // 执行任务 let through during a run
    std::set<const TMission*> waitingNoted_;
    std::string offExchangeFundType_;
    WindSelection windSwitches_;
    ComponentSettings component_;
    std::function<void()> onChanged_;
    std::function<bool()> stopRequested_;
    TProgressReporter progress_{[this] { return StopRequested(); }};
    std::unique_ptr<SchedulerLock> schedulerLock_;
    TStatusFile statusFile_;
    // By code: the status as the file had it, with this window's runs recorded since.
    std::map<std::string, TaskStatus> status_;
    // What this window wrote last (or found in the file), so an unchanged status is not written.
    std::vector<TaskStatus> statusWritten_;
    bool scheduleWritten_ = false;  // next runs in the file are this window's
    bool statusFailureShown_ = false;
};

// Reads a value that must be configured: when the section or the value is missing, shows
// "没有" + section + "的配置，请检查配置文件！" with the file name and gives the empty text.
std::string ReadRequiredSetting(const std::string& file, const std::string& section,
                                const std::string& key);

// AddLog(window, text, type) for the operations.
inline void AddLog(TTransMission& window, const std::string& text, int type) {
    window.AddLog(text, type);
}

}  // namespace vesk
