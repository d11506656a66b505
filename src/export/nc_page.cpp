#include "export/nc_page.h"

#include "common/ini_file.h"
#include "common/strutils.h"
#include "context/host.h"

namespace vesk {

NcPageTexts ReadNcPage() {
    return ReadNcExportTexts(OrganIni(), TodayAsInt());
}

void WriteNcPage(const NcPageTexts& texts) {
    WriteNcExportTexts(OrganIni(), texts);
}

}  // namespace vesk
