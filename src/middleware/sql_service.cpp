/*
 * Sends SQL and other filled requests over the host's middleware client and reads typed fields
 * from the current row of each answer. SendRequest is the one place that puts, waits and opens an
 * answer. ExchangeRequest adds the refusal check, ExchangeSql builds the one-field request, and
 * the session helpers take the client and the routing from CurrentSession.
 */
#include "middleware/sql_service.h"

#include "common/error.h"
#include "common/strutils.h"
#include "middleware/comm_client.h"
#include "middleware/session.h"

namespace vesk {

std::unique_ptr<TUnpack> SendRequest(TCommClient& client, std::uint16_t routing, int function,
                                     TPack& request, int& returnCode) {
    // EncodedBytes is called once, so the pointer and the length given to Put come from the same
    // encoding.
    const std::string& bytes = request.EncodedBytes();
    client.Put(routing, static_cast<std::uint16_t>(function), bytes.data(),
               static_cast<int>(bytes.size()), 5);
    returnCode = client.Get(kSqlWaitSeconds);
    // Only -1 means no answer; every other code, refusals included, has its answer opened and
    // handed back.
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
    // Codes of 1 and above are refusals. The text is error_info from the first row of section 0,
    // and when that field is missing, FieldByName throws its own Error instead.
    if (returnCode >= 1) {
        throw Error(answer->GetSection(0).FieldByName("error_info").GetAsString());
    }
    return answer;
}

std::unique_ptr<TUnpack> ExchangeSql(TCommClient& client, std::uint16_t routing,
                                     const std::string& sql, int function) {
    TPack request(true);
    auto& section = request.GetSection(0);
    // One field and one row, so exactly one value must follow.
    section.SetRange(1, 1);
    section.AddField("SqlStr");
    section.AddValue(sql);
    return ExchangeRequest(client, routing, function, request);
}

std::unique_ptr<TUnpack> QuerySql(const std::string& sql) {
    return ExchangeSql(SessionClient(), CurrentSession().branchNo, sql);
}

std::unique_ptr<TUnpack> QueryReferenceSql(const std::string& sql) {
    return ExchangeSql(SessionClient(), 0, sql);
}

void ExecuteSqlStatement(const std::string& sql) {
    // The answer is dropped, but a refusal still throws.
    ExchangeSql(SessionClient(), CurrentSession().branchNo, sql, kSqlStatementFunction);
}

std::string StrToSQLStr(std::string_view text) {
    return QuotedSql(text);
}

std::string RowText(const TUnpackSection& rows, const std::string& field) {
    return Trim(rows.FieldByName(field).GetAsString());
}

std::string RowChar(const TUnpackSection& rows, const std::string& field) {
    // Empty when the trimmed text is empty.
    return RowText(rows, field).substr(0, 1);
}

// Not trimmed here, because GetAsInteger already ignores surrounding blanks.
std::int32_t RowInt(const TUnpackSection& rows, const std::string& field) {
    return rows.FieldByName(field).GetAsInteger();
}

double RowFloat(const TUnpackSection& rows, const std::string& field) {
    return rows.FieldByName(field).GetAsFloat();
}

}  // namespace vesk
