#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "context/reference_data.h"
#include "middleware/function_requests.h"

// The back office's stock and fund kinds as both the DBF and the Excel imports derive them from
// the one-character type fields of their sources, the code prefixes they put before a report code,
// and the 6118 values every such import shares. One home so the two imports can never map the
// same source character to different kinds.
namespace vesk {

// The type character of a source field: its first byte, empty when the field is.
std::string FirstChar(const std::string& text);
// True when `c` is a type character and one of those in `set`.
bool IsOneOf(const std::string& c, std::string_view set);

// The stock type of an interbank bond from its type character; "D" for any other character.
std::string BondStockType(const std::string& type);
// The stock type of an open-end fund from its issue kind character; "4" for any other character.
std::string FundStockType(const std::string& issueKind);
// The other type of a fund from its investment kind character; empty for any other character.
std::string FundOtherType(const std::string& investKind);

// A fund's stock type (FundStockType of its issue kind) and whether it is a money-market fund: an
// open-end fund ("4") of investment kind "7" is one, of stock type "5". Funds of the types "3",
// "7" and "T" are open-end funds as well and take the open-end prefix.
struct FundKind {
    std::string stockType;
    bool moneyMarket = false;
};
FundKind FundKindOf(const std::string& issueKind, const std::string& investKind);

// The exchange whose fund prefixes the imports give a fund of the off-exchange fund type
// (VESK.ini [FEXCTYPE] FFUNDTYPE): the fund registrar for "6", off exchange for anything else.
std::string_view FundPrefixExchange(const std::string& offExchangeFundType);

// The values every 6118 request of the imports shares: the stock code stands in as frozen,
// relative and assistant code, and a new code starts stopped.
StockCodeValues CommonStockValues(const std::string& stockCode, const std::string& reportCode,
                                  const std::string& name);

}  // namespace vesk
