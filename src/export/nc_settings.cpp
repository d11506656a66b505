/*
 * Checks, reads and writes the [InterfaceFile5] settings of the NC export, either as typed values
 * for a run or as raw texts for the settings dialog. Keys are taken from kNcExportKeys by index,
 * and NcExportFiles ties each file key to its table sub kind, file kind and member of
 * NcExportSettings, so reading and writing the patterns walk one list. The checks throw Error with
 * a GBK message on the first fault.
 */
#include "export/nc_settings.h"

#include <algorithm>

#include "common/error.h"
#include "common/ini_file.h"
#include "common/strutils.h"
#include "common/text.h"

namespace vesk {

namespace {

// Files are counted from kNcFirstFileKey: FileKey(0) is "file1", FileKey(3) is "file6"; only 0 to
// 4 stay inside the keys.
const char* FileKey(std::size_t file) {
    return kNcExportKeys[kNcFirstFileKey + file];
}

}  // namespace

// The range test keeps numbers of other lengths out before splitting; 12345678 is passed on as
// year 1234, month 56, day 78.
bool IsNcDate(int date) {
    return date >= 10000101 && date <= 99991231 &&
           IsValidDate(date / 10000, date / 100 % 100, date % 100);
}

// The digit test runs before stoi, so stoi never sees a sign, blank or overflowing text;
// "1234567a" fails there.
bool IsNcDateText(const std::string& text) {
    return text.size() == 8 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
           IsNcDate(std::stoi(text));
}

void CheckNcDates(const std::string& startDate, const std::string& endDate) {
    if (!IsNcDateText(startDate) || !IsNcDateText(endDate)) {
        throw Error("用友NC数据导出的日期无效：StartDate="_gbk + startDate + "，EndDate="_gbk +
                    endDate);
    }
}

void CheckNcLists(const std::string& project, const std::string& department) {
    // Project is tested first; size() counts bytes, so 255 passes and 256 throws.
    for (const auto& [list, name] : {std::pair{&project, "项目编号"}, {&department, "营业部号"}}) {
        if (list->size() > kNcListLimit) {
            throw Error(Gbk(name) + "有"_gbk + std::to_string(list->size()) + "个字符，超过"_gbk +
                        std::to_string(kNcListLimit) + "个字符，请减少所选的项"_gbk);
        }
    }
}

// A missing date reads as "" here, unlike ReadNcExportTexts, so it fails IsNcDateText and the run
// is refused.
void CheckNcExportSettings(const IniFile& ini) {
    const auto read = [&](std::size_t key) {
        return ini.ReadString(kNcExportSection, kNcExportKeys[key], "");
    };
    CheckNcDates(read(kNcStartDateKey), read(kNcEndDateKey));
    CheckNcLists(read(kNcProjectKey), read(kNcDepartmentKey));
}

const std::vector<NcFileSpec>& NcExportFiles() {
    // Built once on first call; the sub kinds '1', '2', '3', '6', '7' match the key suffixes, and
    // this order is the order files are written.
    static const std::vector<NcFileSpec> files = {
        {FileKey(0), '1', NcFileKind::Text, &NcExportSettings::file1},
        {FileKey(1), '2', NcFileKind::Text, &NcExportSettings::file2},
        {FileKey(2), '3', NcFileKind::Text, &NcExportSettings::file3},
        {FileKey(3), '6', NcFileKind::Dbf, &NcExportSettings::file6},
        {FileKey(4), '7', NcFileKind::Dbf, &NcExportSettings::file7},
    };
    return files;
}

NcExportSettings ReadNcExportSettings(const IniFile& ini) {
    NcExportSettings settings;
    // A missing date reads as 0.
    settings.StartDate = ini.ReadInteger(kNcExportSection, kNcExportKeys[kNcStartDateKey], 0);
    settings.EndDate = ini.ReadInteger(kNcExportSection, kNcExportKeys[kNcEndDateKey], 0);
    settings.Project = ini.ReadString(kNcExportSection, kNcExportKeys[kNcProjectKey], "");
    settings.Department = ini.ReadString(kNcExportSection, kNcExportKeys[kNcDepartmentKey], "");
    for (const NcFileSpec& file : NcExportFiles()) {
        // Assigns through each spec's member pointer, so adding a file spec is enough for it to be
        // read and written.
        settings.*file.pattern = ini.ReadString(kNcExportSection, file.key, "");
    }
    return settings;
}

void WriteNcExportSettings(IniFile& ini, const NcExportSettings& settings) {
    // Dates go back through to_string, so a 0 date is written as "0".
    std::vector<std::pair<std::string, std::string>> values = {
        {kNcExportKeys[kNcStartDateKey], std::to_string(settings.StartDate)},
        {kNcExportKeys[kNcEndDateKey], std::to_string(settings.EndDate)},
        {kNcExportKeys[kNcProjectKey], settings.Project},
        {kNcExportKeys[kNcDepartmentKey], settings.Department},
    };
    for (const NcFileSpec& file : NcExportFiles()) {
        values.emplace_back(file.key, settings.*file.pattern);
    }
    ini.WriteStrings(kNcExportSection, values);
}

NcExportTexts ReadNcExportTexts(const IniFile& ini, int today) {
    // Converted once as the default for both date keys; other keys default to empty.
    const std::string todayText = std::to_string(today);
    NcExportTexts texts;
    for (std::size_t i = 0; i < kNcExportKeys.size(); ++i) {
        const bool date = i == kNcStartDateKey || i == kNcEndDateKey;
        texts[i] = ini.ReadString(kNcExportSection, kNcExportKeys[i], date ? todayText : "");
    }
    return texts;
}

void WriteNcExportTexts(IniFile& ini, const NcExportTexts& texts) {
    // All nine keys go in one section and one WriteChecked call, so either every key is written or
    // the call raises Error.
    IniFile::SectionValues section{kNcExportSection, {}};
    for (std::size_t i = 0; i < kNcExportKeys.size(); ++i) {
        section.values.emplace_back(kNcExportKeys[i], texts[i]);
    }
    ini.WriteChecked({section});
}

}  // namespace vesk
