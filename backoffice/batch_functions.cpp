#include <fmt/format.h>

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

constexpr const char* kLeadingFields[] = {"version",        "l_action_in",  "l_op_code",
                                          "vc_op_password", "l_station_no", "l_branch_id"};

struct BatchFunction {
    int number;
    std::string table;
    std::vector<std::string> keys;
    std::vector<std::string> columns;  // batch columns: "vc_" + the table's column
    std::string sql;                   // the upsert of one record
};

const std::vector<std::string> kSecuritiesColumns = {
    "vc_vc_stock_code",    "vc_vc_stock_name",    "vc_l_publish_company_id",
    "vc_c_exchange_type",  "vc_vc_report_code",   "vc_c_stock_type",
    "vc_c_stop",           "vc_en_last_price",    "vc_vc_frozen_code",
    "vc_vc_relative_code", "vc_vc_assistant_code"};

std::string TableColumn(const std::string& batchColumn) {
    return batchColumn.substr(3);
}

std::string UpsertSql(const BatchFunction& function) {
    std::string names;
    std::string marks;
    std::string updates;
    for (std::size_t i = 0; i < function.columns.size(); ++i) {
        const std::string column = TableColumn(function.columns[i]);
        names += (i ? ", " : "") + column;
        marks += fmt::format("{}?{}", i ? ", " : "", i + 1);
        if (std::find(function.keys.begin(), function.keys.end(), column) == function.keys.end()) {
            updates +=
                fmt::format("{}{} = excluded.{}", updates.empty() ? "" : ", ", column, column);
        }
    }
    return fmt::format("INSERT INTO {} ({}) VALUES ({}) ON CONFLICT ({}, {}) DO UPDATE SET {}",
                       function.table, names, marks, function.keys[0], function.keys[1], updates);
}

// The values of record `index` for binding; throws Error with the record's error_info.
std::vector<SqlParam> RecordValues(const BatchFunction& function,
                                   const std::vector<std::vector<std::string>>& columns,
                                   std::size_t index) {
    std::vector<SqlParam> values;
    for (std::size_t c = 0; c < function.columns.size(); ++c) {
        const std::string column = TableColumn(function.columns[c]);
        const std::string& text = columns[c][index];
        switch (KindOf(column)) {
            case ValueKind::Integer:
            case ValueKind::Number: {
                // An empty number (a NULL of the information database) is stored as 0.
                if (Trim(text).empty()) {
                    values.emplace_back(std::int64_t{0});
                    break;
                }
                const bool whole = KindOf(column) == ValueKind::Integer;
                const auto integer = whole ? WholeNumber(text) : std::nullopt;
                const auto number = whole ? std::nullopt : DecimalNumber(text);
                if (!integer && !number) {
                    throw Error(Gbk(fmt::format("字段[{}]的值[", function.columns[c])) + text +
                                Gbk(whole ? "]不是整数" : "]不是数字"));
                }
                if (integer) {
                    values.emplace_back(*integer);
                } else {
                    values.emplace_back(*number);
                }
                break;
            }
            case ValueKind::Text:
                values.emplace_back(ToUtf8(text));
                break;
        }
    }
    for (const std::string& key : function.keys) {
        for (std::size_t c = 0; c < function.columns.size(); ++c) {
            if (TableColumn(function.columns[c]) == key && Trim(columns[c][index]).empty()) {
                throw Error("证券代码和市场不能为空"_gbk);
            }
        }
    }
    return values;
}

void HandleBatch(const BatchFunction& function, const TUnpackSection& request,
                 RequestContext& context, Answer& answer) {
    std::vector<const char*> fields(std::begin(kLeadingFields), std::end(kLeadingFields));
    for (const std::string& column : function.columns) {
        fields.push_back(column.c_str());
    }
    fields.push_back("l_record_count");
    const RequestRow row(request, function.number, fields);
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

void Register(FunctionRegistry& registry, BatchFunction function) {
    function.sql = UpsertSql(function);
    registry.RegisterFunction(
        function.number, [function = std::move(function)](const TUnpackSection& request,
                                                          RequestContext& context, Answer& answer) {
            HandleBatch(function, request, context, answer);
        });
}

}  // namespace

void RegisterBatchFunctions(FunctionRegistry& registry) {
    const std::vector<std::string> stockKeys = {"vc_stock_code", "c_exchange_type"};
    Register(registry, {3098, "derezuze2.stockcodes", stockKeys, kSecuritiesColumns, {}});
    std::vector<std::string> withOtherType = kSecuritiesColumns;
    withOtherType.push_back("vc_c_other_type");
    Register(registry, {3198, "derezuze2.stockcodes", stockKeys, withOtherType, {}});
    Register(registry,
             {3100,
              "derezuze2.bondproperty",
              {"c_exchange_type", "vc_stock_code"},
              {"vc_c_exchange_type", "vc_vc_stock_code", "vc_l_publish_date", "vc_l_end_date",
               "vc_l_begincal_date", "vc_en_exist_limite", "vc_en_year_rate", "vc_l_rate_days",
               "vc_en_pay_inteval", "vc_en_interest", "vc_en_tomorrow_interest", "vc_c_autocal"},
              {}});
}

}  // namespace vesk::backoffice
