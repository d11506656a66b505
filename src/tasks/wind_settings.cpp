/*
 * Reads and writes the Wind settings in VESK_WIND_BANK.ini next to the executable. Each part's
 * switch is inverted on disk: "0" means the part runs. A missing key reads as "1", which means not
 * running. The page settings add the database name and fund type, and all three sections are
 * written in one checked call.
 */
#include "tasks/wind_settings.h"

#include "common/ini_file.h"
#include "common/strutils.h"
#include "context/host.h"

namespace vesk {
namespace {

constexpr const char* kSelection = "SELECTINFO";

bool Runs(const IniFile& ini, const char* key) {
    // Only the exact text "0" counts as running; " 0" or "no" both read as off.
    return ini.ReadString(kSelection, key, "1") == "0";
}

const char* SwitchText(bool runs) {
    // The inverse of Runs, so reading back what was written returns the same bools.
    return runs ? "0" : "1";
}

}  // namespace

std::string WindBankIniPath() {
    return GetExePath() + "VESK_WIND_BANK.ini";
}

WindSelection ReadWindSelection() {
    const IniFile ini(WindBankIniPath());
    return {Runs(ini, "WINDINFO"), Runs(ini, "BOND"), Runs(ini, "STOCK")};
}

void WriteWindSelection(const WindSelection& selection) {
    IniFile(WindBankIniPath())
        .WriteStrings(kSelection, {{"WINDINFO", SwitchText(selection.bankInfo)},
                                   {"BOND", SwitchText(selection.exchangeInfo)},
                                   {"STOCK", SwitchText(selection.shareCapital)}});
}

WindPageSettings ReadWindPageSettings() {
    const IniFile ini(WindBankIniPath());
    // ReadWindSelection opens the file again for the selection, while the other two values come
    // from this instance.
    return {ReadWindSelection(), ini.ReadString("FDBNAME", "FDBNAME", "derezuze2"),
            ini.ReadString("FEXCTYPE", "FFUNDTYPE", "6")};
}

// One WriteChecked call covers three sections, unlike WriteWindSelection, which writes only
// [SELECTINFO] with WriteStrings.
void WriteWindPageSettings(const WindPageSettings& settings) {
    const auto& selection = settings.selection;
    IniFile(WindBankIniPath())
        .WriteChecked({
            {"FEXCTYPE", {{"FFUNDTYPE", Trim(settings.fundType)}}},
            {"FDBNAME", {{"FDBNAME", Trim(settings.dbName)}}},
            {kSelection,
             {{"WINDINFO", SwitchText(selection.bankInfo)},
              {"BOND", SwitchText(selection.exchangeInfo)},
              {"STOCK", SwitchText(selection.shareCapital)}}},
        });
}

}  // namespace vesk
