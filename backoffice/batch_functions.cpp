#include <fmt/format.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "backoffice/function_registry.h"
#include "backoffice/request_row.h"
#include "common/strutils.h"
#include "common/text.h"

// The batch pushes 3098 (securities), 3100 (bond properties) and 3198 (securities with other
// type). One request row carries a page of records: every column text holds one value per record,
// each followed by "|". Each record is stored on its own, so that one bad record does not lose the
// others; the answer has one row per record with its error_info.
namespace vesk::backoffice {
namespace {

constexpr const char* kLeadingFields[] = {"version",      "l_op_code",   "vc_op_password",
                                          "l_station_no", "l_action_in", "l_branch_id"};

// A batch function and what its requests are checked and stored with, worked out once.
struct BatchFunction {
    BatchFunction(int number, const std::string& table, const std::vector<std::string>& keys,
                  std::vector<std::string> batchColumns)
        : number(number), columns(std::move(batchColumns)) {
        fields.assign(std::begin(kLeadingFields), std::end(kLeadingFields));
        for (const std::string& column : columns) {
            tableColumns.push_back(column.substr(3));  // "vc_" + the table's column
            kinds.push_back(KindOf(tableColumns.back()));
            fields.push_back(column.c_str());
        }
        fields.push_back("l_record_count");
        for (const std::string& key : keys) {
            const auto at = std::find(tableColumns.begin(), tableColumns.end(), key);
            if (at != tableColumns.end()) {
                keyColumns.push_back(static_cast<std::size_t>(at - tableColumns.begin()));
            }
        }
        sql = UpsertSql(table, tableColumns, keys);
    }
    BatchFunction(const BatchFunction&) = delete;  // fields point into columns

    int number;
    std::vector<std::string> columns;       // as the request names them
    std::vector<std::string> tableColumns;  // the same without "vc_"
    std::vector<ValueKind> kinds;           // of the table columns
    std::vector<std::size_t> keyColumns;    // positions of the table's key columns
    std::vector<const char*> fields;        // every field of the request
    std::string sql;                        // the upsert of one record
};

const std::vector<std::string> kSecuritiesColumns = {
    "vc_vc_stock_code",    "vc_vc_stock_name",    "vc_l_publish_company_id",
    "vc_c_exchange_type",  "vc_vc_report_code",   "vc_c_stock_type",
    "vc_c_stop",           "vc_en_last_price",    "vc_vc_frozen_code",
    "vc_vc_relative_code", "vc_vc_assistant_code"};

// A number of a record; an empty one (a NULL of the information database) is stored as 0.
SqlParam NumberValue(const BatchFunction& function, std::size_t column, const std::string& text) {
    if (Trim(text).empty()) {
        return std::int64_t{0};
    }
    if (function.kinds[column] == ValueKind::Integer) {
        if (const auto integer = WholeNumber(text)) {
            return *integer;
        }
    } else if (const auto number = DecimalNumber(text)) {
        return *number;
    }
    throw Error(Gbk(fmt::format("字段[{}]的值[", function.columns[column])) + text +
                Gbk(function.kinds[column] == ValueKind::Integer ? "]不是整数" : "]不是数字"));
}

// The values of record `index` for binding; throws Error with the record's error_info.
std::vector<SqlParam> RecordValues(const BatchFunction& function,
                                   const std::vector<std::vector<std::string>>& columns,
                                   std::size_t index) {
    std::vector<SqlParam> values;
    values.reserve(function.columns.size());
    for (std::size_t c = 0; c < function.columns.size(); ++c) {
        const std::string& text = columns[c][index];
        values.push_back(function.kinds[c] == ValueKind::Text ? SqlParam{Utf8(text)}
                                                              : NumberValue(function, c, text));
    }
    for (const std::size_t key : function.keyColumns) {
        if (Trim(columns[key][index]).empty()) {
            throw Error("证券代码和市场不能为空"_gbk);
        }
    }
    return values;
}

void HandleBatch(const BatchFunction& function, const TUnpackSection& request,
                 RequestContext& context, Answer& answer) {
    const RequestRow row(request, function.number, function.fields);
    row.Integer("version");
    row.Integer("l_action_in");
    row.Integer("l_branch_id");
    row.Integer("l_station_no");
    const std::int64_t count = row.Integer("l_record_count");
    if (count < 0) {
        throw Refusal(kRefusedFields, Gbk(fmt::format("记录数[{}]不正确", count)));
    }
    std::vector<std::vector<std::string>> columns;
    for (const std::string& column : function.columns) {
        auto values = SplitBatchColumn(row.Raw(column), count);
        if (!values) {
            // A column cut short (at its length limit) or out of step with the others: which
            // value belongs to which record cannot be known, so nothing is stored.
            throw Refusal(kRefusedFields,
                          Gbk(fmt::format("批量字段[{}]的值个数与记录数[{}]不符", column, count)));
        }
        columns.push_back(std::move(*values));
    }

    RequestTransaction transaction(context.database);
    CheckOperator(row, context.database);
    answer.SetColumns({"l_record_count", "error_info"});
    std::int32_t stored = 0;
    for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i) {
        std::string errorInfo;
        try {
            // One statement per record: a record that fails changes nothing.
            context.database.Execute(function.sql, RecordValues(function, columns, i));
            ++stored;
        } catch (const Error& error) {
            errorInfo = error.what();
        }
        // l_record_count counts the records stored so far, so the last row holds the batch's
        // total, which is where the module reads it.
        answer.AddRow({stored, errorInfo.substr(0, 255)});
    }
    transaction.Commit();
}

void Register(FunctionRegistry& registry, std::shared_ptr<const BatchFunction> function) {
    const int number = function->number;
    registry.RegisterFunction(
        number, [function = std::move(function)](const TUnpackSection& request,
                                                 RequestContext& context, Answer& answer) {
            HandleBatch(*function, request, context, answer);
        });
}

}  // namespace

void RegisterBatchFunctions(FunctionRegistry& registry) {
    const std::vector<std::string> stockKeys = {"vc_stock_code", "c_exchange_type"};
    Register(registry, std::make_shared<const BatchFunction>(3098, "derezuze2.stockcodes",
                                                             stockKeys, kSecuritiesColumns));
    std::vector<std::string> withOtherType = kSecuritiesColumns;
    withOtherType.push_back("vc_c_other_type");
    Register(registry, std::make_shared<const BatchFunction>(3198, "derezuze2.stockcodes",
                                                             stockKeys, withOtherType));
    Register(registry, std::make_shared<const BatchFunction>(
                           3100, "derezuze2.bondproperty",
                           std::vector<std::string>{"c_exchange_type", "vc_stock_code"},
                           std::vector<std::string>{
                               "vc_c_exchange_type", "vc_vc_stock_code", "vc_l_publish_date",
                               "vc_l_end_date", "vc_l_begincal_date", "vc_en_exist_limite",
                               "vc_en_year_rate", "vc_l_rate_days", "vc_en_pay_inteval",
                               "vc_en_interest", "vc_en_tomorrow_interest", "vc_c_autocal"}));
}

}  // namespace vesk::backoffice
