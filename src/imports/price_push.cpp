/*
 * Builds and sends the fund-price and bond-quote requests. Each public function hands Push a
 * lambda that fills section 0 of a fresh TPack. Send routes the request through the host's comm
 * client and turns a positive return code into an Error, and Push turns any std::exception into
 * one log line and false.
 */
#include "imports/price_push.h"

#include "common/error.h"
#include "context/host.h"
#include "middleware/function_requests.h"
#include "middleware/packet.h"
#include "middleware/sql_service.h"
#include "tasks/trans_mission.h"

namespace vesk {
namespace {

// Sends a filled request and judges the answer; raises the failure's text.
void Send(int function, TPack& request) {
    // Only a positive return code is a refusal; zero or a negative code counts as success here.
    int returnCode = 0;
    auto answer =
        SendRequest(HostCommClient(), HostContext().routingNo, function, request, returnCode);
    if (returnCode > 0) {
        auto& rows = answer->GetSection(0);
        throw Error(rows.FieldByName("error_info").GetAsString() + "[" +
                    RefusalNumber(rows, returnCode) + "]");
    }
}

template <typename Build>
bool Push(TTransMission& window, int function, Build build) {
    try {
        TPack request(true);
        // Filling the section and sending share the one try, so a failure while adding fields or
        // values is logged the same way as a refusal.
        build(request.GetSection(0));
        Send(function, request);
        return true;
    } catch (const std::exception& error) {
        window.AddLog(error.what(), kLogError);
        return false;
    }
}

void AddFields(TPackSection& section, std::initializer_list<const char*> names) {
    // The field count is taken from the list itself, so a name added to a call needs no separate
    // count.
    section.SetRange(static_cast<int>(names.size()), 1);
    for (const char* name : names) {
        section.AddField(name);
    }
}

}  // namespace

bool PushFundPrice(TTransMission& window, std::int32_t date, const std::string& stockCode,
                   const std::string& exchangeType, const std::string& stockType, double netValue,
                   const std::string& stockName) {
    return Push(window, 6166, [&](TPackSection& section) {
        // Set by hand rather than through AddFields, because the field list also holds the fields
        // of AddOperatorFields.
        section.SetRange(11, 1);
        AddOperatorFields(section);
        for (const char* name : {"l_date", "vc_stock_code", "vc_stock_name", "l_fund_company",
                                 "en_last_price", "c_stock_type", "c_exchange_type"}) {
            section.AddField(name);
        }
        AddOperatorValues(section);
        section.AddValue(date);
        section.AddValue(stockCode);
        section.AddValue(stockName);
        // l_fund_company is always sent as 0.
        section.AddValue(std::int32_t{0});
        section.AddValue(netValue, 4);
        section.AddValue(stockType);
        section.AddValue(exchangeType);
    });
}

bool PushBondQuote(TTransMission& window, const std::string& exchangeType,
                   const std::string& stockCode, double lastPrice, double businessBalance,
                   double businessAmount) {
    return Push(window, 1202, [&](TPackSection& section) {
        AddFields(
            section,
            {"version",      "exchange_type", "stock_code",   "last_price",       "high_price",
             "low_price",    "open_price",    "close_price",  "business_balance", "business_amount",
             "buy_price1",   "buy_amount1",   "buy_price2",   "buy_amount2",      "buy_price3",
             "buy_amount3",  "buy_price4",    "buy_amount4",  "buy_price5",       "buy_amount5",
             "sale_price1",  "sale_amount1",  "sale_price2",  "sale_amount2",     "sale_price3",
             "sale_amount3", "sale_price4",   "sale_amount4", "sale_price5",      "sale_amount5"});
        // Values follow the 30 names: version 1, exchange, code, last price, four zeros for high,
        // low, open and close, the business balance and amount, then twenty zeros for the five buy
        // and five sell price-amount pairs (1+1+1+1+4+1+1+20 = 30).
        section.AddValue(std::int32_t{1});
        section.AddValue(exchangeType);
        section.AddValue(stockCode);
        section.AddValue(lastPrice, 4);
        for (int i = 0; i < 4; ++i) {
            section.AddValue(std::int32_t{0});
        }
        section.AddValue(businessBalance, 0);
        section.AddValue(businessAmount, 2);
        for (int i = 0; i < 20; ++i) {
            section.AddValue(std::int32_t{0});
        }
    });
}

}  // namespace vesk
