#include "export/nc_page.h"

#include "common/ini_file.h"
#include "common/strutils.h"
#include "context/host.h"

namespace vesk {
namespace {

constexpr const char* kSection = "InterfaceFile5";

}  // namespace

NcPageTexts ReadNcPage() {
    const std::string today = std::to_string(TodayAsInt());
    NcPageTexts texts;
    for (size_t i = 0; i < kNcPageFields.size(); ++i) {
        const bool date = i == kNcStartDate || i == kNcEndDate;
        texts[i] = OrganIni().ReadString(kSection, kNcPageFields[i].key, date ? today : "");
    }
    return texts;
}

void WriteNcPage(const NcPageTexts& texts) {
    IniFile::SectionValues section{kSection, {}};
    for (size_t i = 0; i < kNcPageFields.size(); ++i) {
        section.values.emplace_back(kNcPageFields[i].key, texts[i]);
    }
    OrganIni().WriteChecked({section});
}

}  // namespace vesk
