#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/strutils.h"

// The conversion tasks: one per item of the back office's task-type list (dictionary key 100101),
// with how and when each runs stored in VESK.ini, one section "TRANSMISSION" + code per task.
namespace vesk {

class TDictionary;

enum MissionState : std::int32_t { kStopped = 0, kWaiting = 1, kRunning = 2, kDone = 3 };
enum ExecType : std::int32_t { kExecNone = 0, kExecNow = 1, kExecTimed = 2, kExecNewFile = 3 };

struct TMission {
    bool Checked = false;
    std::string Name;  // code + "|" + caption; never changes
    std::int32_t State = kStopped;
    std::int32_t ExecType = kExecNone;
    std::int32_t ExecTime = 0;  // HHMMSS, for execution type 2
    std::string Path;           // trimmed; may hold date placeholders
    std::int32_t ExcDate = 0;   // file version last processed by execution type 3
    std::int32_t ExcTime = 0;
    // Its size: a file copied in with an older time is another version too. Empty when the
    // version was stored without one.
    std::optional<std::uint64_t> ExcSize;
    // HHMMSS by which a watched file is expected each day (key DEADLINE); empty: none.
    std::optional<std::int32_t> Deadline;

    // The task's code: the text of Name before the first "|".
    std::string Code() const;
};

using MissionList = std::vector<std::unique_ptr<TMission>>;

// "0 停止" … "3 完成"; an unknown state gives its number.
std::string MissionStateName(std::int32_t state);
// "0 无" … "3 自动检查新文件"; a value outside 0..3 gives its number.
std::string ExecTypeName(std::int32_t execType);

// One task per item of dictionary key 100101, in dictionary order; `typeItems` receives the items.
MissionList BuildMissionList(TDictionary& dictionary, StringList& typeItems);
void LoadMissionSettings(MissionList& missions);
// One rewrite of VESK.ini; raises Error "写入配置文件失败：" + file + the reason when it is
// refused, and the file keeps its previous content.
void SaveMissionSettings(const MissionList& missions);

// VESK.ini in the host's program folder.
std::string MissionIniPath();

// The file a task's path (or an export's file pattern) names on `date`: its date masks expanded,
// and a relative path taken from the program folder, so that a path can name files beside the
// settings without carrying a folder whose letters the masks would replace. An extension that
// names a file kind the tasks read (.xls, .xlsx, .xlsm, .csv, .dbf, any case) stays as written.
std::string InterfaceFilePath(const std::string& path, int date);

}  // namespace vesk
