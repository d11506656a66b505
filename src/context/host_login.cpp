#include "context/host_login.h"

#include <string>
#include <unordered_set>
#include <vector>

#include "context/host_caches.h"
#include "middleware/sql_service.h"

namespace vesk {

std::size_t LoadAllStockCodes(TCommClient& client, TStockCodes& cache) {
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

    std::unordered_set<std::string> known;
    for (const auto& record : cache.Records()) {
        known.insert(record.stockCode);
    }
    // Read everything first so that a failure half-way leaves the cache untouched.
    std::vector<TStockCode> loaded;
    for (rows.First(); !rows.Eof(); rows.Next()) {
        TStockCode record = StockCodeFromRow(rows);
        if (record.stockCode.empty() || !known.insert(record.stockCode).second) {
            continue;
        }
        loaded.push_back(std::move(record));
    }
    for (auto& record : loaded) {
        cache.Append(std::move(record));
    }
    return loaded.size();
}

}  // namespace vesk
