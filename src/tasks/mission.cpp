/*
 * Builds the task list from the dictionary's task-type items, then reads and writes each task's
 * settings in VESK.ini under a section named "TRANSMISSION" plus the task's code. BuildMissionList
 * creates tasks with only their Name set, so LoadMissionSettings must run after it to fill the
 * remaining fields, and SaveMissionSettings writes every task's section in a single WriteChecked
 * call. Settings text is parsed tolerantly: a stored size or time of day that does not parse
 * becomes empty rather than failing the load. The remaining functions give display names for
 * states and execution types and turn a task's path into the file it names on a given date.
 */
#include "tasks/mission.h"

#include "common/ini_file.h"
#include "common/program_dir.h"
#include "common/strutils.h"
#include "common/text.h"
#include "common/whole_integer.h"
#include "context/host.h"
#include "context/host_caches.h"

namespace vesk {
namespace {

// Dictionary key whose items list the task types, each written as code, "|" and caption.
constexpr std::int32_t kTaskTypeKey = 100101;

// Anything WholeInteger64 does not accept gives nullopt, and so does a negative number such as -1,
// so the size then counts as unknown.
std::optional<std::uint64_t> FileSizeOf(const std::string& text) {
    const auto size = WholeInteger64(text);
    if (!size || *size < 0) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(*size);
}

// A time of day written HHMMSS (leading zeros may be left out); nullopt for anything else.
std::optional<std::int32_t> TimeOfDayOf(const std::string& text) {
    // The value is checked digit pair by digit pair: 73000 splits into 7, 30 and 00 and passes;
    // 236000 fails on minutes 60; 240000 and 1234567 fail on the hour check.
    const auto value = WholeInteger(text);
    if (!value || *value < 0 || *value / 10000 > 23 || *value / 100 % 100 > 59 ||
        *value % 100 > 59) {
        return std::nullopt;
    }
    return *value;
}

// For example, code "4" gives the section "TRANSMISSION4".
std::string SectionOf(const TMission& mission) {
    return "TRANSMISSION" + mission.Code();
}

}  // namespace

std::string TMission::Code() const {
    // The "|" appended first means a Name with no "|" yields the whole Name, while "4|caption"
    // yields "4".
    return TextBeforeChar(Name + "|", '|');
}

std::string MissionStateName(std::int32_t state) {
    switch (state) {
        case kStopped:
            return "0 停止"_gbk;
        case kWaiting:
            return "1 等待"_gbk;
        case kRunning:
            return "2 执行"_gbk;
        case kDone:
            return "3 完成"_gbk;
        default:
            return std::to_string(state);
    }
}

std::string ExecTypeName(std::int32_t execType) {
    switch (execType) {
        case kExecNone:
            return "0 无"_gbk;
        case kExecNow:
            return "1 立即执行"_gbk;
        case kExecTimed:
            return "2 定时执行"_gbk;
        case kExecNewFile:
            return "3 自动检查新文件"_gbk;
        default:
            return std::to_string(execType);
    }
}

std::string MissionIniPath() {
    return GetExePath() + "VESK.ini";
}

// FillList fills `typeItems` from the dictionary key, and each item becomes one task in the same
// order; nothing is read from VESK.ini here.
MissionList BuildMissionList(TDictionary& dictionary, StringList& typeItems) {
    dictionary.FillList(kTaskTypeKey, typeItems, '|');
    MissionList missions;
    for (const auto& item : typeItems) {
        auto mission = std::make_unique<TMission>();
        mission->Name = item;
        missions.push_back(std::move(mission));
    }
    return missions;
}

// A key that is absent falls back to its default: unchecked, execution type 0, time 0, empty path
// and no stored file version.
void LoadMissionSettings(MissionList& missions) {
    const IniFile ini(MissionIniPath());
    for (auto& mission : missions) {
        const std::string section = SectionOf(*mission);
        mission->Checked = ini.ReadBool(section, "CHECK", false);
        mission->ExecType = ini.ReadInteger(section, "EXCTYPE", 0);
        mission->ExecTime = ini.ReadInteger(section, "TIME", 0);
        mission->Path = Trim(ini.ReadString(section, "PATH", ""));
        mission->ExcDate = ini.ReadInteger(section, "ExcDate", 0);
        mission->ExcTime = ini.ReadInteger(section, "ExcTime", 0);
        // The file-size key is optional, so versions saved without a size load with ExcSize empty.
        mission->ExcSize = FileSizeOf(Trim(ini.ReadString(section, "ExcSize", "")));
        // The deadline is trimmed and then validated as HHMMSS; a malformed value means the task
        // has no deadline.
        mission->Deadline = TimeOfDayOf(Trim(ini.ReadString(section, "DEADLINE", "")));
    }
}

// All sections are gathered first and then written in one call, so a refused write leaves none of
// the tasks half-saved.
void SaveMissionSettings(const MissionList& missions) {
    std::vector<IniFile::SectionValues> sections;
    for (const auto& mission : missions) {
        IniFile::SectionValues section{SectionOf(*mission),
                                       {{"CHECK", mission->Checked ? "1" : "0"},
                                        {"EXCTYPE", std::to_string(mission->ExecType)},
                                        {"TIME", std::to_string(mission->ExecTime)},
                                        {"PATH", Trim(mission->Path)},
                                        {"ExcDate", std::to_string(mission->ExcDate)},
                                        {"ExcTime", std::to_string(mission->ExcTime)}}};
        // The size key is written only when there is a size, so the next load again finds it
        // empty.
        if (mission->ExcSize) {
            section.values.emplace_back("ExcSize", std::to_string(*mission->ExcSize));
        }
        sections.push_back(std::move(section));
    }
    IniFile(MissionIniPath()).WriteChecked(sections);
}

namespace {

// The extensions of the files the tasks read. Such an extension is part of the file's kind, not a
// date: the M of ".XLSM" would otherwise be the month code, ".XLSC" in December.
bool NamesAFileKind(const std::string& extension) {
    // Lowercasing first makes ".XLSM" and ".xlsm" both match.
    const std::string lower = AsciiLower(extension);
    for (const char* kind : {".xls", ".xlsx", ".xlsm", ".csv", ".dbf"}) {
        if (lower == kind) {
            return true;
        }
    }
    return false;
}

}  // namespace

// rfind finds the last dot. When the text after it is one of the known file kinds, only the part
// before the dot goes through ExpandDateMask and the extension is appended unchanged. Otherwise
// the whole path is expanded, including any extension and any dot inside a folder name.
std::string InterfaceFilePath(const std::string& path, int date) {
    const auto dot = path.rfind('.');
    if (dot != std::string::npos && NamesAFileKind(path.substr(dot))) {
        return InProgramFolder(ExpandDateMask(path.substr(0, dot), date) + path.substr(dot));
    }
    return InProgramFolder(ExpandDateMask(path, date));
}

}  // namespace vesk
