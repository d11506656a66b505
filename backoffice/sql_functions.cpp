#include "backoffice/function_registry.h"
#include "common/error.h"
#include "common/text.h"

// Functions 6900 and 6901: the module's SQL, run by Database::RunBatch.
namespace vesk::backoffice {
namespace {

std::string SqlText(const TUnpackSection& request) {
    if (!request.HasField("SqlStr")) {
        throw Error("请求中没有字段[SqlStr]"_gbk);
    }
    return request.FieldByName("SqlStr").GetAsString();
}

}  // namespace

void RegisterSqlFunctions(FunctionRegistry& registry) {
    registry.RegisterFunction(
        6900, [](const TUnpackSection& request, RequestContext& context, Answer& answer) {
            answer.SetRows(context.database.RunBatch(SqlText(request)));
        });
    registry.RegisterFunction(6901, [](const TUnpackSection& request, RequestContext& context,
                                       Answer&) { context.database.RunBatch(SqlText(request)); });
}

}  // namespace vesk::backoffice
