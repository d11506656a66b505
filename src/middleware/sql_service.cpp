#include "middleware/sql_service.h"

#include "common/error.h"
#include "common/host_caches.h"
#include "common/strutils.h"
#include "entry/entry.h"
#include "middleware/comm_client.h"

namespace vesk {

std::unique_ptr<TUnpack> SendRequest(TCommClient& client, std::uint16_t routing, int function,
                                     TPack& request, int& returnCode) {
    const std::string& bytes = request.EncodedBytes();
    client.Put(routing, static_cast<std::uint16_t>(function), bytes.data(),
               static_cast<int>(bytes.size()), 5);
    returnCode = client.Get(kSqlWaitSeconds);
    if (returnCode == -1) {
        throw Error(client.ErrorText());
    }
    auto answer = std::make_unique<TUnpack>(true);
    answer->Open(client.AnswerBuffer(), client.AnswerLength());
    return answer;
}

std::unique_ptr<TUnpack> ExchangeRequest(TCommClient& client, std::uint16_t routing, int function,
                                         TPack& request) {
    int returnCode = 0;
    auto answer = SendRequest(client, routing, function, request, returnCode);
    if (returnCode >= 1) {
        throw Error(answer->GetSection(0).FieldByName("error_info").GetAsString());
    }
    return answer;
}

std::unique_ptr<TUnpack> ExchangeSql(TCommClient& client, std::uint16_t routing,
                                     const std::string& sql, int function) {
    TPack request(true);
    auto& section = request.GetSection(0);
    section.SetRange(1, 1);
    section.AddField("SqlStr");
    section.AddValue(sql);
    return ExchangeRequest(client, routing, function, request);
}

std::unique_ptr<TUnpack> QuerySql(const std::string& sql) {
    return ExchangeSql(HostCommClient(), HostContext().branchNo, sql);
}

std::unique_ptr<TUnpack> QueryReferenceSql(const std::string& sql) {
    return ExchangeSql(HostCommClient(), 0, sql);
}

void ExecuteSqlStatement(const std::string& sql) {
    ExchangeSql(HostCommClient(), HostContext().branchNo, sql, kSqlStatementFunction);
}

std::string StrToSQLStr(std::string_view text) {
    return QuotedSql(text);
}

std::string RowText(const TUnpackSection& rows, const std::string& field) {
    return Trim(rows.FieldByName(field).GetAsString());
}

std::string RowChar(const TUnpackSection& rows, const std::string& field) {
    return RowText(rows, field).substr(0, 1);
}

std::int32_t RowInt(const TUnpackSection& rows, const std::string& field) {
    return rows.FieldByName(field).GetAsInteger();
}

double RowFloat(const TUnpackSection& rows, const std::string& field) {
    return rows.FieldByName(field).GetAsFloat();
}

bool LoadStockCode(TStockCodes& cache, std::string_view code) {
    // The code comes from interface files; it is quoted with its quotes doubled so that it can
    // never end the literal early.
    const std::string quoted = QuotedSql(Trim(code));
    const std::string sql =
        " set transaction isolation level read uncommitted  set rowcount 1  select vc_stock_code, "
        "vc_report_code, c_exchange_type, vc_stock_name,         c_stock_type, "
        "en_uplimited_price, en_downlimited_price, en_last_price,         l_turnover_amount, "
        "l_total_amount,  hgdays = isnull( ( select l_days from derezuze2..returnproperty where  "
        "                          vc_stock_code = " +
        quoted +
        " ), 0 ), vc_frozen_code   from derezuze2..stockcodes   where vc_stock_code = " + quoted +
        " order by c_stock_type, c_exchange_type, vc_stock_code desc  set rowcount 0  set "
        "transaction isolation level read committed ";
    auto answer = QueryReferenceSql(sql);
    auto& rows = answer->GetSection(0);
    if (rows.RowCount() < 1) {
        return false;
    }
    rows.First();
    TStockCode record = StockCodeFromRow(rows);
    if (cache.Find(record.stockCode)) {
        return false;
    }
    cache.Append(std::move(record));
    return true;
}

TStockCode StockCodeFromRow(const TUnpackSection& rows) {
    TStockCode record;
    record.stockCode = RowText(rows, "vc_stock_code");
    record.reportCode = RowText(rows, "vc_report_code");
    record.exchangeType = RowChar(rows, "c_exchange_type");
    record.stockName = RowText(rows, "vc_stock_name").substr(0, 48);
    record.stockType = RowChar(rows, "c_stock_type");
    record.upLimitedPrice = RowFloat(rows, "en_uplimited_price");
    record.downLimitedPrice = RowFloat(rows, "en_downlimited_price");
    record.lastPrice = RowFloat(rows, "en_last_price");
    record.turnoverAmount = RowFloat(rows, "l_turnover_amount");
    record.totalAmount = RowFloat(rows, "l_total_amount");
    record.hgDays = RowInt(rows, "hgdays");
    record.frozenCode = RowText(rows, "vc_frozen_code");
    return record;
}

}  // namespace vesk
