#pragma once

#include <cstdint>
#include <string>

namespace vesk {

// The interest properties of a bond, registered in derezuze2..bondproperty unless the bond is
// there already (an existing row is never changed).
struct BondProperty {
    std::string exchangeType;
    std::string stockCode;
    double interest = 0;     // en_interest
    double payInterval = 0;  // en_pay_inteval
    double yearRate = 0;     // en_year_rate
    double existLimit = 0;   // en_exist_limite
    std::int32_t rateDays = 0;
    std::int32_t beginCalDate = 0;
    std::int32_t endDate = 0;
    std::int32_t publishDate = 0;
    std::string summary;
    std::string autoCal;
};

// The statement that inserts the bond's row when it is missing; l_reserve gets `initDate`. Text
// values are quoted with embedded quotes doubled.
std::string BondPropertyInsertSql(const BondProperty& bond, std::int32_t initDate);

// Sends that statement (function 6901) with the host's initialisation date. Raises Error with the
// middleware's text or the back office's error_info when it is not accepted.
void InsertBondProperty(const BondProperty& bond);

}  // namespace vesk
