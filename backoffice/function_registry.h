#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <vector>

#include "backoffice/database.h"
#include "common/error.h"
#include "middleware/packet.h"

// The numbered middleware functions of the back-office stand-in. Adding a function is one
// RegisterFunction call with a handler (see RegisterSqlFunctions in sql_functions.cpp).
namespace vesk::backoffice {

// Return codes and error_no values of the stand-in's own refusals.
inline constexpr int kRefusedByFunction = 1;  // a handler's Error, an SQL error
inline constexpr int kRefusedUnknownFunction = 2;
inline constexpr int kRefusedBadRequest = 3;  // the request packet could not be decoded
inline constexpr int kRefusedOperator = 4;    // unknown operator or wrong password
inline constexpr int kRefusedFields = 5;      // fields or values that do not fit the function
inline constexpr int kRefusedData = 6;        // a rule of the data: unknown code, bad action

// Thrown by a handler to refuse with its own return code (and error_no) rather than
// kRefusedByFunction.
class Refusal : public Error {
  public:
    Refusal(int code, const std::string& gbkErrorInfo) : Error(gbkErrorInfo), code_(code) {}
    int Code() const { return code_; }

  private:
    int code_;
};

struct RequestContext {
    std::uint16_t routing = 0;
    std::uint16_t function = 0;
    std::int32_t function32 = 0;
    std::int32_t flag = 0;
    Database& database;
};

// The answer a handler fills: a return code and section 0 (named columns, rows of values).
class Answer {
  public:
    int returnCode = 0;

    void SetColumns(std::vector<std::string> gbkNames);
    // Throws Error when the row does not have one value per column.
    void AddRow(std::vector<PacketValue> values);
    // Takes over rows of a query.
    void SetRows(SqlRows rows);
    // A refusal: return code `code` (> 0) and one row with error_no and error_info.
    void Refuse(int code, const std::string& gbkErrorInfo);

    const std::vector<std::string>& Columns() const { return columns_; }
    int RowCount() const { return rowCount_; }
    // The encoded answer packet (one section). Moves the values into the packet: the answer is
    // left without rows.
    std::string Encode();

  private:
    std::vector<std::string> columns_;
    std::vector<PacketValue> values_;
    int rowCount_ = 0;
};

// Handlers run on the connection's thread, several at once for several clients; they reach the
// data through context.database (whose operations lock). A handler that throws vesk::Error
// refuses the request with kRefusedByFunction and the error's text as error_info.
using FunctionHandler =
    std::function<void(const TUnpackSection& request, RequestContext& context, Answer& answer)>;

class FunctionRegistry {
  public:
    // Adds or replaces the handler of `number`. Safe while requests are being served.
    void RegisterFunction(int number, FunctionHandler handler);

    // Decodes the request and runs the handler of context.function32. Never throws: an unknown
    // function is refused with "功能号[N]不存在", an undecodable request with
    // "请求数据包格式错误：…", an exception of a handler with its text.
    Answer Dispatch(const char* request, std::size_t length, RequestContext& context) const;

  private:
    mutable std::shared_mutex mutex_;
    // Shared, so that a request takes its handler without copying what the handler holds.
    std::map<int, std::shared_ptr<const FunctionHandler>> handlers_;
};

// 6900 (query → rows) and 6901 (statement → success): field SqlStr of row 0.
void RegisterSqlFunctions(FunctionRegistry& registry);

// The information query: field sql_str, run like 6900, so that NAME..table reaches NAME.db.
inline constexpr int kDefaultInfoQueryFunction = 6910;
void RegisterInfoQueryFunction(FunctionRegistry& registry, int number);

// The numbered business functions (docs/backoffice.md, "Business functions"): 1202, 3098, 3100,
// 3198, 5190, 6118, 6121, 6166, 6293, 7130, 7131, 7814.
void RegisterBusinessFunctions(FunctionRegistry& registry);
// The batch pushes 3098, 3100 and 3198 (called by RegisterBusinessFunctions).
void RegisterBatchFunctions(FunctionRegistry& registry);

}  // namespace vesk::backoffice
