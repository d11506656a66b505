/*
 * Backs the task settings dialog without any widgets. The constructor fills two sorted dictionary
 * lists and selects the mission's code and execution type. The view's events then change the
 * selected type, time text and path, and OkClicked decides whether the dialog may close. ApplyTo
 * finally copies the choice back into the TMission. Free functions also read and write the
 * off-exchange fund type in the mission ini file and wrap a family page's save with its success or
 * error message.
 */
#include "tasks/trans_mission_set.h"

#include <algorithm>

#include "common/error.h"
#include "common/ini_file.h"
#include "common/text.h"
#include "common/ui_services.h"
#include "context/host.h"
#include "context/host_caches.h"

namespace vesk {
namespace {

// The first key fills the mission list and the second fills the execution type list; both go to
// the host dictionary's FillList.
constexpr std::int32_t kTaskTypeKey = 100101;
constexpr std::int32_t kExecTypeKey = 100102;

// Items are '|'-separated with the code first. Sorting whole strings orders them by code text, so
// "10" comes before "2". It throws Error when the host has no dictionary, which aborts the
// constructor.
StringList SortedDictionaryItems(std::int32_t key) {
    auto* dictionary = HostContext().dictionary;
    if (!dictionary) {
        throw Error("主程序没有提供数据字典"_gbk);
    }
    StringList items;
    dictionary->FillList(key, items, '|');
    std::sort(items.begin(), items.end());
    return items;
}

int IndexOfCode(const StringList& items, const std::string& code) {
    return IndexOfField(items, 0, '|', code);
}

bool AllDigits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::optional<int> ExecTimeOf(std::string_view text) {
    // Spaces and underscores are dropped wherever they appear, so "_9:05:30" reads as "9:05:30".
    std::string bare;
    for (const char c : text) {
        if (c != ' ' && c != '_') {  // the edit's blanks
            bare.push_back(c);
        }
    }
    const std::size_t first = bare.find(':');
    // With no first colon, second stays npos and the text is rejected. A third colon is rejected
    // on the next line.
    const std::size_t second = first == std::string::npos ? first : bare.find(':', first + 1);
    if (second == std::string::npos || bare.find(':', second + 1) != std::string::npos) {
        return std::nullopt;
    }
    const std::string hours = bare.substr(0, first);
    const std::string minutes = bare.substr(first + 1, second - first - 1);
    const std::string seconds = bare.substr(second + 1);
    // Hours take one or two digits and minutes and seconds exactly two, so "12:5:00" fails.
    if (hours.empty() || hours.size() > 2 || minutes.size() != 2 || seconds.size() != 2 ||
        !AllDigits(hours) || !AllDigits(minutes) || !AllDigits(seconds)) {
        return std::nullopt;
    }
    const int h = std::stoi(hours);
    const int m = std::stoi(minutes);
    const int sec = std::stoi(seconds);
    if (h > 23 || m > 59 || sec > 59) {
        return std::nullopt;
    }
    // Packs the parts as HHMMSS: "9:05:30" gives 90530 and "23:59:59" gives 235959.
    return h * 10000 + m * 100 + sec;
}

int SettingsDialogWidth(bool jszPageShown) {
    return jszPageShown ? kSettingsJszWidth : kSettingsWidth;
}

TTransMissionSet::TTransMissionSet(const TMission& mission)
    : missionItems_(SortedDictionaryItems(kTaskTypeKey)),
      execTypeItems_(SortedDictionaryItems(kExecTypeKey)),
      code_(mission.Code()) {
    const TaskKind& kind = TaskKindOf(code_);
    pathVisible_ = kind.pathShown;
    missionIndex_ = IndexOfCode(missionItems_, code_);
    const std::string execCode =
        mission.ExecType == kExecNone ? std::string("1") : std::to_string(mission.ExecType);
    execTypeIndex_ = IndexOfCode(execTypeItems_, execCode);
    // On opening, the time is enabled for every code except "1", including the empty code of an
    // unselected type. ExecTypeChanged enables it only for codes starting with '2'.
    timeEnabled_ = SelectedExecTypeCode() != "1";
    timeText_ = TimeIntToStr(mission.ExecTime);
    path_ = mission.Path;
    page_ = kind.page;
}

std::string TTransMissionSet::SelectedExecTypeCode() const {
    if (execTypeIndex_ < 0 || execTypeIndex_ >= static_cast<int>(execTypeItems_.size())) {
        return {};
    }
    return GetField(execTypeItems_[static_cast<size_t>(execTypeIndex_)], 0, '|');
}

void TTransMissionSet::ShowTypeThreeRefusal() const {
    // Field 1 of the selected mission item, or empty when no mission item matched the code.
    const std::string caption =
        missionIndex_ >= 0 ? GetField(missionItems_[static_cast<size_t>(missionIndex_)], 1, '|')
                           : std::string();
    Ui().ShowMessage(MessageKind::Error,
                     "\" " + caption + " \"" + "不支持自动检查文件更新的执行方式！"_gbk);
}

void TTransMissionSet::ExecTypeChanged(int index) {
    execTypeIndex_ = index;
    const std::string code = SelectedExecTypeCode();
    timeEnabled_ = !code.empty() && code.front() == '2';
    // The index stays on "3" even after the warning. ExecTypeAcceptable and OkClicked refuse it
    // again later.
    if (code == "3") {
        ShowTypeThreeRefusal();
    }
}

bool TTransMissionSet::ExecTypeAcceptable() const {
    if (SelectedExecTypeCode() == "3") {
        ShowTypeThreeRefusal();
        return false;
    }
    return true;
}

bool TTransMissionSet::OkClicked() const {
    if (!ExecTypeAcceptable()) {
        return false;
    }
    // A timed task with a time that is no time of day would run at midnight.
    if (timeEnabled_ && !ExecTimeOf(timeText_)) {
        Ui().ShowMessage(MessageKind::Error, "执行时间无效"_gbk);
        return false;
    }
    return true;
}

void TTransMissionSet::ApplyTo(TMission& mission) const {
    const std::string code = SelectedExecTypeCode();
    // This is checked before any field is assigned, so a throw leaves the mission as it was.
    if (code.empty() || code.front() < '0' || code.front() > '9') {
        throw Error("执行方式["_gbk + code + "]不是有效的执行方式，任务设置未保存"_gbk);
    }
    // Only the first character counts, so code "12" stores 1.
    mission.ExecType = code.front() - '0';
    // Only exactly "2" puts the mission in the waiting state; every other type stops it.
    mission.State = code == "2" ? kWaiting : kStopped;
    // A disabled time is not the operator's to fix: what it cannot be read as stays as it was.
    mission.ExecTime = ExecTimeOf(timeText_).value_or(mission.ExecTime);
    mission.Path = Trim(path_);
}

std::string ReadOffExchangeFundType() {
    return IniFile(MissionIniPath()).ReadString("FEXCTYPE", "FFUNDTYPE", "6");
}

void WriteOffExchangeFundType(const std::string& code) {
    IniFile(MissionIniPath()).WriteChecked({{"FEXCTYPE", {{"FFUNDTYPE", Trim(code)}}}});
}

bool SaveSettingsPage(const std::function<void()>& write) {
    // Any std::exception from write becomes an error box instead of propagating to the caller.
    try {
        write();
    } catch (const std::exception& error) {
        Ui().ShowMessage(MessageKind::Error, error.what());
        return false;
    }
    Ui().ShowMessage(MessageKind::Information, "配置成功！"_gbk);
    return true;
}

}  // namespace vesk
