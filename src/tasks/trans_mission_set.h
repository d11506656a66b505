#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/strutils.h"
#include "tasks/mission.h"
#include "tasks/task_kinds.h"

// The task settings dialog "任务设置" without a display: the task page (execution type, time and
// path of one task) and the rules of the dialog around it (which family page it shows, its size,
// the refusal of execution type 3). The Qt dialog TfrmTransMissionSet shows this state; the family
// pages keep their settings in the rooms that read them.
namespace vesk {

// Sizes the dialog takes: 614 wide while the JSZ page is shown, 288 otherwise; 312 high with the
// 用友NC page, or more when the font needs it for every field to show.
constexpr int kSettingsWidth = 288;
constexpr int kSettingsJszWidth = 614;
constexpr int kSettingsNcHeight = 312;
int SettingsDialogWidth(bool jszPageShown);

// The filters every "..." button of the dialog offers.
constexpr const char* kSettingsFileFilters =
    "DBF文件|*.dbf|EXCEL文件|*.xls;*.xlsx;*.xlsm|CSV文件|*.csv";

// The time of day HHMMSS of an execution time "H:MM:SS" or "HH:MM:SS" (blanks of the edit's mask
// ignored); nullopt for a text that is no real time of day, such as "25:61:00" or "90:30:00".
std::optional<int> ExecTimeOf(std::string_view text);

class TTransMissionSet {
  public:
    // Opens the dialog on `mission`: fills the two lists from dictionary keys 100101 and 100102
    // (sorted), selects the task's code, its execution type ("1" for a task that has none) and
    // shows its time and path.
    explicit TTransMissionSet(const TMission& mission);

    // --- What the view shows -----------------------------------------------------------------
    const StringList& MissionItems() const { return missionItems_; }    // cboMission, disabled
    const StringList& ExecTypeItems() const { return execTypeItems_; }  // cboExcType
    int MissionIndex() const { return missionIndex_; }                  // -1: none
    int ExecTypeIndex() const { return execTypeIndex_; }                // -1: none
    const std::string& Code() const { return code_; }
    bool PathVisible() const { return pathVisible_; }          // lblPath, edtPath, btnPath
    bool TimeEnabled() const { return timeEnabled_; }          // medtExcTime
    const std::string& TimeText() const { return timeText_; }  // "HH:MM:SS"
    const std::string& Path() const { return path_; }
    FamilyPage Page() const { return page_; }

    // --- Events the view forwards --------------------------------------------------------------
    // cboExcTypeChange: the time is enabled for type 2 only; type 3 is refused with an error box.
    void ExecTypeChanged(int index);
    // cboExcTypeValidate: false (after the error box) for type 3.
    bool ExecTypeAcceptable() const;
    void SetTimeText(std::string text) { timeText_ = std::move(text); }
    void SetPath(std::string path) { path_ = std::move(path); }
    // btnOKClick: true when the dialog may close with OK; type 3 shows the error box and stays,
    // and so does an enabled time that is no time of day ("执行时间无效").
    bool OkClicked() const;

    // After OK: writes execution type, state, time and path into `mission`. Raises Error, and
    // leaves `mission` as it was, when the execution type is not a number.
    void ApplyTo(TMission& mission) const;

  private:
    std::string SelectedExecTypeCode() const;
    void ShowTypeThreeRefusal() const;

    StringList missionItems_;
    StringList execTypeItems_;
    int missionIndex_ = -1;
    int execTypeIndex_ = -1;
    std::string code_;
    bool pathVisible_ = true;
    bool timeEnabled_ = true;
    std::string timeText_;
    std::string path_;
    FamilyPage page_ = FamilyPage::None;
};

// The fund type of the off-exchange open-end fund tasks "2" and "4", VESK.ini [FEXCTYPE]
// FFUNDTYPE ("6" when missing), as the cut-down Wind page "场外开放式基金配置" edits it. The write
// trims the code and raises Error when VESK.ini could not be written.
std::string ReadOffExchangeFundType();
void WriteOffExchangeFundType(const std::string& code);

// A family page's 保存: runs `write`, which stores the page's values and raises Error when the
// file could not be written. Shows "配置成功！" when it returned, else the error's text; the
// page keeps its values either way. True when written.
bool SaveSettingsPage(const std::function<void()>& write);

}  // namespace vesk
