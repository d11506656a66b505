#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

// The settings of the NC export: section [InterfaceFile5] of the host's DaRezur.INI. The export
// reads them at every run; the task settings dialog reads and writes them through this API so
// that keys and defaults live in one place.
namespace vesk {

class IniFile;

inline constexpr const char* kNcExportSection = "InterfaceFile5";

// The section's keys, in the order they are written and the settings dialog shows them.
inline constexpr std::array<const char*, 9> kNcExportKeys = {
    "StartDate", "EndDate", "Project", "Department", "file1", "file2", "file3", "file6", "file7"};
enum NcExportKeyIndex : std::size_t {
    kNcStartDateKey,
    kNcEndDateKey,
    kNcProjectKey,
    kNcDepartmentKey,
    kNcFirstFileKey,  // file1; the other files follow in key order
};

// Every key's text as stored, in kNcExportKeys order: what the settings dialog edits.
using NcExportTexts = std::array<std::string, kNcExportKeys.size()>;

// One run's settings. Dates are YYYYMMDD (0 when the stored text is not a number); a file
// pattern may hold the date masks of ExpandDateMask and is not written when empty.
struct NcExportSettings {
    int StartDate = 0;
    int EndDate = 0;
    std::string Project;     // sent as vc_validproject
    std::string Department;  // sent as vc_department_id
    std::string file1;       // table 51, text
    std::string file2;       // table 52, text
    std::string file3;       // table 53, text
    std::string file6;       // table 56, DBF
    std::string file7;       // table 57, DBF
};

enum class NcFileKind { Text, Dbf };

// One of the files an export day may write, in the order they are written.
struct NcFileSpec {
    const char* key;  // "file1"
    char subKind;     // '1': the table is "5" + subKind
    NcFileKind kind;
    std::string NcExportSettings::*pattern;
};
const std::vector<NcFileSpec>& NcExportFiles();

// The most characters the export request carries of the project or the department list: a
// longer list would be cut through a code, and another project's rows exported.
inline constexpr std::size_t kNcListLimit = 255;

// Whether `date` is a real calendar day written YYYYMMDD (eight digits).
bool IsNcDate(int date);
bool IsNcDateText(const std::string& text);
// Throws Error "用友NC数据导出的日期无效：StartDate=…，EndDate=…" unless both are real days.
void CheckNcDates(const std::string& startDate, const std::string& endDate);
// Throws Error naming the list that is longer than kNcListLimit.
void CheckNcLists(const std::string& project, const std::string& department);

// What an export may not run with: dates that are not real days as stored (a missing date is
// not one), and lists longer than kNcListLimit. Throws Error with the first fault.
void CheckNcExportSettings(const IniFile& ini);

// Missing keys read as 0 or empty.
NcExportSettings ReadNcExportSettings(const IniFile& ini);
// Writes every key of the section in one rewrite of the file.
void WriteNcExportSettings(IniFile& ini, const NcExportSettings& settings);

// The texts as they stand, for editing: a missing date reads as `today` (YYYYMMDD), any other
// missing key as empty.
NcExportTexts ReadNcExportTexts(const IniFile& ini, int today);
// Writes the texts as they stand, every key in one checked rewrite: raises Error when the file
// could not be written, and the file is then unchanged (IniFile::WriteChecked).
void WriteNcExportTexts(IniFile& ini, const NcExportTexts& texts);

}  // namespace vesk
