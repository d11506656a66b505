/*
 * Builds and sends one T-SQL statement that inserts a bond's interest properties into
 * derezuze2..bondproperty only when no row with the same exchange type and stock code exists.
 * Texts go through QuotedSql and numbers through to_string or ShortestDecimal, in the column order
 * of the insert list.
 */
#include "imports/bond_property.h"

#include "common/strutils.h"
#include "context/system_info.h"
#include "middleware/sql_service.h"

namespace vesk {

std::string BondPropertyInsertSql(const BondProperty& bond, std::int32_t initDate) {
    const std::string exchange = QuotedSql(bond.exchangeType);
    const std::string code = QuotedSql(bond.stockCode);
    std::string values;
    // Each of these eleven values gets a trailing comma; the summary and initDate are appended
    // after the loop, giving the thirteen columns with no comma after the last.
    for (const std::string& value :
         {exchange, code, std::to_string(bond.publishDate), std::to_string(bond.endDate),
          std::to_string(bond.beginCalDate), ShortestDecimal(bond.existLimit),
          ShortestDecimal(bond.yearRate), std::to_string(bond.rateDays),
          ShortestDecimal(bond.payInterval), ShortestDecimal(bond.interest),
          QuotedSql(bond.autoCal)}) {
        values += "       " + value + ",";
    }
    values += "       " + QuotedSql(bond.summary) + " , " + std::to_string(initDate);
    return "if not exists (select 1 from derezuze2..bondproperty    Where c_exchange_type = " +
           exchange + "         and vc_stock_code = " + code +
           " )  begin Insert derezuze2..bondproperty(c_exchange_type, vc_stock_code, "
           "l_publish_date,        l_end_date, l_begincal_date, en_exist_limite, en_year_rate, "
           "l_rate_days,        en_pay_inteval, en_interest, c_autocal, vc_summary, l_reserve )   "
           "  Values( " +
           values + ") end ";
}

void InsertBondProperty(const BondProperty& bond) {
    // The host's initialisation date fills l_reserve.
    ExecuteSqlStatement(BondPropertyInsertSql(bond, GetInitDate()));
}

}  // namespace vesk
