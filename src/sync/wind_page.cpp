/*
 * Loads and saves the values of the Wind settings page in INI files. Reading always takes the
 * database name and the three switches from the Wind bank file, and takes the fund type from the
 * mission INI only in the off-exchange variant. Writing in that variant touches only the fund type
 * in the mission INI, and otherwise writes every value to the Wind bank file in one call.
 */
#include "sync/wind_page.h"

#include "common/ini_file.h"
#include "common/strutils.h"
#include "context/host.h"
#include "tasks/mission.h"

namespace vesk {
namespace {

std::string Switch(bool ticked) {
    return ticked ? "0" : "1";
}

}  // namespace

std::string WindIniPath() {
    // The file name is appended with no separator of its own, so the path relies on GetExePath
    // ending in one.
    return GetExePath() + "VESK_WIND_BANK.ini";
}

WindPageValues ReadWindPage(bool offExchangeVariant) {
    const IniFile wind(WindIniPath());
    WindPageValues values;
    // A separate IniFile is opened because the fund type may come from another file; with the
    // variant off it reads the same file as wind.
    values.fundType = IniFile(offExchangeVariant ? MissionIniPath() : WindIniPath())
                          .ReadString("FEXCTYPE", "FFUNDTYPE", "6");
    values.dbName = wind.ReadString("FDBNAME", "FDBNAME", "derezuze2");
    values.windInfo = wind.ReadString("SELECTINFO", "WINDINFO", "1") == "0";
    values.bond = wind.ReadString("SELECTINFO", "BOND", "1") == "0";
    values.stock = wind.ReadString("SELECTINFO", "STOCK", "1") == "0";
    return values;
}

void WriteWindPage(const WindPageValues& values, bool offExchangeVariant) {
    if (offExchangeVariant) {
        IniFile(MissionIniPath())
            .WriteChecked({{"FEXCTYPE", {{"FFUNDTYPE", Trim(values.fundType)}}}});
        return;
    }
    IniFile(WindIniPath())
        .WriteChecked({
            {"FEXCTYPE", {{"FFUNDTYPE", Trim(values.fundType)}}},
            {"FDBNAME", {{"FDBNAME", Trim(values.dbName)}}},
            {"SELECTINFO",
             {{"WINDINFO", Switch(values.windInfo)},
              {"BOND", Switch(values.bond)},
              {"STOCK", Switch(values.stock)}}},
        });
}

}  // namespace vesk
