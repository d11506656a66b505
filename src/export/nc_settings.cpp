#include "export/nc_settings.h"

#include "common/ini_file.h"

namespace vesk {

const std::vector<NcFileSpec>& NcExportFiles() {
    static const std::vector<NcFileSpec> files = {
        {"file1", '1', NcFileKind::Text, &NcExportSettings::file1},
        {"file2", '2', NcFileKind::Text, &NcExportSettings::file2},
        {"file3", '3', NcFileKind::Text, &NcExportSettings::file3},
        {"file6", '6', NcFileKind::Dbf, &NcExportSettings::file6},
        {"file7", '7', NcFileKind::Dbf, &NcExportSettings::file7},
    };
    return files;
}

NcExportSettings ReadNcExportSettings(const IniFile& ini) {
    NcExportSettings settings;
    settings.StartDate = ini.ReadInteger(kNcExportSection, "StartDate", 0);
    settings.EndDate = ini.ReadInteger(kNcExportSection, "EndDate", 0);
    settings.Project = ini.ReadString(kNcExportSection, "Project", "");
    settings.Department = ini.ReadString(kNcExportSection, "Department", "");
    for (const NcFileSpec& file : NcExportFiles()) {
        settings.*file.pattern = ini.ReadString(kNcExportSection, file.key, "");
    }
    return settings;
}

void WriteNcExportSettings(IniFile& ini, const NcExportSettings& settings) {
    std::vector<std::pair<std::string, std::string>> values = {
        {"StartDate", std::to_string(settings.StartDate)},
        {"EndDate", std::to_string(settings.EndDate)},
        {"Project", settings.Project},
        {"Department", settings.Department},
    };
    for (const NcFileSpec& file : NcExportFiles()) {
        values.emplace_back(file.key, settings.*file.pattern);
    }
    ini.WriteStrings(kNcExportSection, values);
}

}  // namespace vesk
