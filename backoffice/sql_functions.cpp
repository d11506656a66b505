/*
 * Registers SQL-running functions: each reads SQL text from a request field and runs it with
 * Database::RunBatch. 6900 and the information query return the resulting rows in the answer; 6901
 * only runs the batch.
 */
#include "backoffice/function_registry.h"
#include "common/error.h"
#include "common/text.h"

// Functions 6900 and 6901 and the information query: the module's SQL, run by
// Database::RunBatch.
namespace vesk::backoffice {
namespace {

// The field defaults to "SqlStr"; the information query reads "sql_str" instead.
std::string SqlText(const TUnpackSection& request, const char* field = "SqlStr") {
    if (!request.HasField(field)) {
        // The error text names the missing field and is GBK-encoded.
        throw Error("请求中没有字段["_gbk + field + "]");
    }
    return request.FieldByName(field).GetAsString();
}

}  // namespace

void RegisterSqlFunctions(FunctionRegistry& registry) {
    registry.RegisterFunction(
        6900, [](const TUnpackSection& request, RequestContext& context, Answer& answer) {
            answer.SetRows(context.database.RunBatch(SqlText(request)));
        });
    // Same batch as 6900, but the answer is left untouched, so any rows are dropped.
    registry.RegisterFunction(6901, [](const TUnpackSection& request, RequestContext& context,
                                       Answer&) { context.database.RunBatch(SqlText(request)); });
}

void RegisterInfoQueryFunction(FunctionRegistry& registry, int number) {
    registry.RegisterFunction(
        number, [](const TUnpackSection& request, RequestContext& context, Answer& answer) {
            answer.SetRows(context.database.RunBatch(SqlText(request, "sql_str")));
        });
}

}  // namespace vesk::backoffice
