#include "export/nc_settings.h"

#include "common/ini_file.h"

namespace vesk {

namespace {

const char* FileKey(std::size_t file) {
    return kNcExportKeys[kNcFirstFileKey + file];
}

}  // namespace

const std::vector<NcFileSpec>& NcExportFiles() {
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
    settings.StartDate = ini.ReadInteger(kNcExportSection, kNcExportKeys[kNcStartDateKey], 0);
    settings.EndDate = ini.ReadInteger(kNcExportSection, kNcExportKeys[kNcEndDateKey], 0);
    settings.Project = ini.ReadString(kNcExportSection, kNcExportKeys[kNcProjectKey], "");
    settings.Department = ini.ReadString(kNcExportSection, kNcExportKeys[kNcDepartmentKey], "");
    for (const NcFileSpec& file : NcExportFiles()) {
        settings.*file.pattern = ini.ReadString(kNcExportSection, file.key, "");
    }
    return settings;
}

void WriteNcExportSettings(IniFile& ini, const NcExportSettings& settings) {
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
    const std::string todayText = std::to_string(today);
    NcExportTexts texts;
    for (std::size_t i = 0; i < kNcExportKeys.size(); ++i) {
        const bool date = i == kNcStartDateKey || i == kNcEndDateKey;
        texts[i] = ini.ReadString(kNcExportSection, kNcExportKeys[i], date ? todayText : "");
    }
    return texts;
}

void WriteNcExportTexts(IniFile& ini, const NcExportTexts& texts) {
    IniFile::SectionValues section{kNcExportSection, {}};
    for (std::size_t i = 0; i < kNcExportKeys.size(); ++i) {
        section.values.emplace_back(kNcExportKeys[i], texts[i]);
    }
    ini.WriteChecked({section});
}

}  // namespace vesk
