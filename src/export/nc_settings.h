#pragma once

#include <string>
#include <vector>

// The settings of the NC export: section [InterfaceFile5] of the host's DaRezur.INI. The export
// reads them at every run; the task settings dialog reads and writes them through this API so
// that keys and defaults live in one place.
namespace vesk {

class IniFile;

inline constexpr const char* kNcExportSection = "InterfaceFile5";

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

// Missing keys read as 0 or empty.
NcExportSettings ReadNcExportSettings(const IniFile& ini);
// Writes every key of the section in one rewrite of the file.
void WriteNcExportSettings(IniFile& ini, const NcExportSettings& settings);

}  // namespace vesk
