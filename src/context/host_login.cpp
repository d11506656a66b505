/*
 * Fetches every security row of the back office in one SQL exchange on channel 0 and adds the rows
 * to the stock-code cache, returning how many the cache accepted.
 */
#include "context/host_login.h"

#include <string>
#include <vector>

#include "context/host_caches.h"
#include "middleware/sql_service.h"

namespace vesk {

std::size_t LoadAllStockCodes(TCommClient& client, TStockCodes& cache) {
    // The isolation level is lowered only for this select and set back at the end of the same
    // batch; hgdays falls back to 0 for a security with no returnproperty row.
    static const std::string kSql =
        " set transaction isolation level read uncommitted  select s.vc_stock_code, "
        "s.vc_report_code, s.c_exchange_type, s.vc_stock_name, s.c_stock_type, "
        "s.en_uplimited_price, s.en_downlimited_price, s.en_last_price, s.l_turnover_amount, "
        "s.l_total_amount, hgdays = isnull( ( select r.l_days from derezuze2..returnproperty r "
        "where r.vc_stock_code = s.vc_stock_code ), 0 ), s.vc_frozen_code   from "
        "derezuze2..stockcodes s   order by s.c_stock_type, s.c_exchange_type, s.vc_stock_code "
        " set transaction isolation level read committed ";
    auto answer = ExchangeSql(client, 0, kSql);
    auto& rows = answer->GetSection(0);

    // Read everything first so that a failure half-way leaves the cache untouched.
    std::vector<TStockCode> loaded;
    for (rows.First(); !rows.Eof(); rows.Next()) {
        TStockCode record = StockCodeFromRow(rows);
        if (!record.stockCode.empty()) {
            loaded.push_back(std::move(record));
        }
    }
    std::size_t appended = 0;
    for (auto& record : loaded) {
        // A false Append adds nothing, so 3 loaded rows with 1 already cached return 2.
        appended += cache.Append(std::move(record)) ? 1 : 0;
    }
    return appended;
}

}  // namespace vesk
