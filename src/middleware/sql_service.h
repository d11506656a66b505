#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "middleware/packet.h"

// SQL through the middleware: function 6900 runs a query and answers its rows in section 0;
// function 6901 runs a statement. The module has no database connection of its own.
namespace vesk {

class TCommClient;

constexpr int kSqlQueryFunction = 6900;
constexpr int kSqlStatementFunction = 6901;
constexpr int kSqlWaitSeconds = 20;

// Sends a filled request with the short Put and `routing`, waits 20 seconds and returns the
// opened answer, refusal or not (`returnCode` tells). Throws Error with the client's text when
// nothing came back.
std::unique_ptr<TUnpack> SendRequest(TCommClient& client, std::uint16_t routing, int function,
                                     TPack& request, int& returnCode);

// The direct exchange of a filled request: SendRequest, with a refusal raised. Throws Error with
// the client's text when nothing came back, or with the answer's error_info when the back office
// refused.
std::unique_ptr<TUnpack> ExchangeRequest(TCommClient& client, std::uint16_t routing, int function,
                                         TPack& request);

// The direct SQL exchange: sends `sql` as the one field SqlStr, waits 20 seconds, and returns the
// opened answer. Throws Error with the client's text when nothing came back, or with the answer's
// error_info when the back office refused. Packets are freed whatever happens.
std::unique_ptr<TUnpack> ExchangeSql(TCommClient& client, std::uint16_t routing,
                                     const std::string& sql, int function = kSqlQueryFunction);

// ExchangeSql on the host's client, routed with the host's branch number.
std::unique_ptr<TUnpack> QuerySql(const std::string& sql);
// ExchangeSql on the host's client with routing word 0, as the reference caches send it.
std::unique_ptr<TUnpack> QueryReferenceSql(const std::string& sql);
// A statement (6901) on the host's client, routed with the host's branch number.
void ExecuteSqlStatement(const std::string& sql);

// `text` as a complete SQL string literal, embedded quotes doubled.
std::string StrToSQLStr(std::string_view text);

// Texts read from answers are trimmed of blanks; these read the current row of `rows`.
std::string RowText(const TUnpackSection& rows, const std::string& field);
std::string RowChar(const TUnpackSection& rows, const std::string& field);  // first character
std::int32_t RowInt(const TUnpackSection& rows, const std::string& field);
double RowFloat(const TUnpackSection& rows, const std::string& field);

}  // namespace vesk
