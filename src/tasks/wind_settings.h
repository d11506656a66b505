#pragma once

#include <string>

// VESK_WIND_BANK.ini, the settings of the Wind information synchronisation, as the task window and
// the settings dialog read and write them. The synchronisation itself (src/sync) reads the rest of
// the file section by section.
namespace vesk {

// VESK_WIND_BANK.ini in the host's program folder.
std::string WindBankIniPath();

// The three parts of a Wind synchronisation that a task of code "6" runs. The file holds "0" for
// a part that runs and anything else (default "1") for one that does not.
struct WindSelection {
    bool bankInfo = false;      // [SELECTINFO] WINDINFO: interbank and open-end fund information
    bool exchangeInfo = false;  // [SELECTINFO] BOND: exchange bond information
    bool shareCapital = false;  // [SELECTINFO] STOCK: share capital and fund shares
};

WindSelection ReadWindSelection();
// Writes "0" for each part that runs and "1" for the others.
void WriteWindSelection(const WindSelection& selection);

// The values of the settings page: the selection, the information database's name ([FDBNAME]
// FDBNAME, default "derezuze2") and the exchange type of open-end funds ([FEXCTYPE] FFUNDTYPE,
// default "6").
struct WindPageSettings {
    WindSelection selection;
    std::string dbName;
    std::string fundType;
};

WindPageSettings ReadWindPageSettings();
// Writes the fund type, the database name (both trimmed) and the selection in one rewrite of the
// file. Raises Error when the file could not be written; it is then unchanged, so the page can
// say so instead of "配置成功！".
void WriteWindPageSettings(const WindPageSettings& settings);

}  // namespace vesk
