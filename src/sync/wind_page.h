#pragma once

#include <string>

// The Wind page of the task settings dialog ("wind资讯配置", task code "6"), and its cut-down
// variant "场外开放式基金配置" for the open-end fund tasks "2" and "4", which edits only the fund
// type that the fund imports read from VESK.ini.
namespace vesk {

struct WindPageValues {
    // [SELECTINFO] WINDINFO, BOND, STOCK: a part runs when its key is "0", so a ticked box
    // stores "0" and an unticked one "1"; only "0" reads as ticked.
    bool windInfo = false;
    bool bond = false;
    bool stock = false;
    std::string dbName;  // [FDBNAME] FDBNAME, default "derezuze2"
    std::string fundType;  // [FEXCTYPE] FFUNDTYPE: "4" 开放式基金 or "6" 开基直销, default "6"
};

// VESK_WIND_BANK.ini in the host's program folder.
std::string WindIniPath();

// The variant reads the fund type from VESK.ini, the full page from VESK_WIND_BANK.ini; the
// other values always come from VESK_WIND_BANK.ini.
WindPageValues ReadWindPage(bool offExchangeVariant);
// The variant writes only VESK.ini [FEXCTYPE] FFUNDTYPE; the full page writes the fund type, the
// database name and the three switches to VESK_WIND_BANK.ini. Texts are trimmed. Raises Error
// when the file could not be written; it is then unchanged.
void WriteWindPage(const WindPageValues& values, bool offExchangeVariant);

}  // namespace vesk
