/*
 * Maps the one-character type fields of the imports' sources to the back office's stock, fund and
 * other types through plain lookups with a fixed fallback, and fills the stock values shared by
 * every 6118 request.
 */
#include "imports/stock_kinds.h"

#include "context/reference_data.h"

namespace vesk {

std::string FirstChar(const std::string& text) {
    return text.substr(0, 1);
}

// An empty `c` is never one of the set, whatever the set holds.
bool IsOneOf(const std::string& c, std::string_view set) {
    return !c.empty() && set.find(c.front()) != std::string_view::npos;
}

std::string BondStockType(const std::string& type) {
    if (type == "3")
        return "C";
    if (type == "6")
        return "s";
    if (type == "D")
        return "(";
    if (type == "K" || type == "L")
        return "#";
    // "4", "5" and "S" are plain interbank bonds, as is any character the mapping does not know.
    return "D";
}

std::string FundStockType(const std::string& issueKind) {
    if (issueKind == "1")
        return "3";
    if (issueKind == "2")
        return "4";
    if (issueKind == "3")
        return "7";
    if (issueKind == "4")
        return "T";
    return "4";
}

std::string FundOtherType(const std::string& investKind) {
    if (investKind == "1")
        return "1";
    if (investKind == "2" || investKind == "3")
        return "2";
    if (investKind == "4" || investKind == "5")
        return "3";
    if (investKind == "6")
        return "5";
    if (investKind == "7")
        return "4";
    return "";
}

FundKind FundKindOf(const std::string& issueKind, const std::string& investKind) {
    FundKind kind{FundStockType(issueKind)};
    // Only an open-end fund ("4", which includes any unknown issue kind) of investment kind "7"
    // changes: issue "2" with investment "7" gives {"5", true}, while issue "1" with "7" stays
    // {"3", false}.
    if (kind.stockType == "4" && investKind == "7") {
        kind = {"5", true};
    }
    return kind;
}

std::string_view FundPrefixExchange(const std::string& offExchangeFundType) {
    // Any text other than kFundRegistrar, the empty text included, gives kOffExchangeFunds.
    return offExchangeFundType == kFundRegistrar ? kFundRegistrar : kOffExchangeFunds;
}

StockCodeValues CommonStockValues(const std::string& stockCode, const std::string& reportCode,
                                  const std::string& name) {
    StockCodeValues values;
    values.vc_stock_code = stockCode;
    values.vc_stock_name = name;
    values.vc_report_code = reportCode;
    // Assigned as a string, not a literal: GCC 12 reports a false -Wrestrict on the latter here.
    values.c_stop = std::string("1");
    values.vc_frozen_code = stockCode;
    values.vc_relative_code = stockCode;
    values.vc_assistant_code = stockCode;
    return values;
}

}  // namespace vesk
