#include <fmt/format.h>

#include <string>
#include <vector>

#include "backoffice/function_registry.h"
#include "backoffice/request_row.h"
#include "backoffice/schema.h"
#include "common/clock.h"
#include "common/strutils.h"
#include "common/text.h"

// The numbered business functions of the stand-in: each checks its fields and the operator,
// then reads or writes its tables inside one transaction (docs/backoffice.md).
namespace vesk::backoffice {
namespace {

// --- Request fields, as the module sends them -----------------------------------------------

constexpr const char* kStockCodeFields[] = {"version",
                                            "l_op_code",
                                            "vc_op_password",
                                            "l_station_no",
                                            "l_date",
                                            "vc_stock_code",
                                            "vc_stock_name",
                                            "l_publish_company_id",
                                            "c_exchange_type",
                                            "vc_report_code",
                                            "c_stock_type",
                                            "c_stop",
                                            "en_uplimited_ratio",
                                            "en_downlimited_ratio",
                                            "en_uplimited_price",
                                            "en_downlimited_price",
                                            "l_uplimited_amount",
                                            "l_downlimited_amount",
                                            "en_last_price",
                                            "vc_frozen_code",
                                            "vc_relative_code",
                                            "l_total_amount",
                                            "l_turnover_amount",
                                            "en_repay_year",
                                            "c_stock_group",
                                            "en_instant_price",
                                            "en_stock_assetratio",
                                            "en_net_value",
                                            "en_income",
                                            "vc_assistant_code",
                                            "en_face_value",
                                            "c_other_type"};

constexpr const char* kShareCapitalFields[] = {
    "version",       "l_op_code",       "vc_op_password", "l_station_no",
    "vc_stock_code", "c_exchange_type", "l_total_amount", "l_turnover_amount",
    "en_repay_year", "l_action_in",     "en_net_value",   "vc_stock_name"};

// Only the columns listed in FundPrice are stored; l_fund_company is read but kept nowhere.
constexpr const char* kFundPriceFields[] = {"version",       "l_op_code",      "vc_op_password",
                                            "l_station_no",  "l_date",         "vc_stock_code",
                                            "vc_stock_name", "l_fund_company", "en_last_price",
                                            "c_stock_type",  "c_exchange_type"};

// No operator fields: BondQuote never calls CheckOperator, and every field after version is a
// stored column.
constexpr const char* kBondQuoteFields[] = {
    "version",      "exchange_type", "stock_code",   "last_price",       "high_price",
    "low_price",    "open_price",    "close_price",  "business_balance", "business_amount",
    "buy_price1",   "buy_amount1",   "buy_price2",   "buy_amount2",      "buy_price3",
    "buy_amount3",  "buy_price4",    "buy_amount4",  "buy_price5",       "buy_amount5",
    "sale_price1",  "sale_amount1",  "sale_price2",  "sale_amount2",     "sale_price3",
    "sale_amount3", "sale_price4",   "sale_amount4", "sale_price5",      "sale_amount5"};

constexpr const char* kIndexWeightFields[] = {"version",
                                              "l_op_code",
                                              "vc_op_password",
                                              "l_station_no",
                                              "l_menu_id",
                                              "l_action_in",
                                              "c_index_exch_type",
                                              "vc_index_code",
                                              "c_exchange_type",
                                              "vc_stock_code",
                                              "en_stock_amount",
                                              "en_total_amount",
                                              "en_currency_amount",
                                              "en_next_open_price"};

// The stored columns are a reordered subset; the operator and menu fields are only checked or
// ignored.
constexpr const char* kThresholdFields[] = {
    "version",   "l_op_code",   "vc_op_password",  "l_station_no",
    "l_menu_id", "l_action_in", "l_assetgroup_id", "en_control_value_down",
    "l_key",     "c_type",      "vc_stock_types"};

constexpr const char* kReminderFields[] = {"version", "l_op_code", "vc_op_password",
                                           "l_station_no"};

// vc_assetgroup_id is a comma-separated list parsed by IdList, not a single id.
constexpr const char* kAssetGroupFields[] = {"version",         "l_op_code", "vc_op_password",
                                             "l_station_no",    "l_menu_id", "l_action_in",
                                             "vc_assetgroup_id"};

constexpr const char* kExportFields[] = {
    "version",     "l_op_code",        "vc_op_password", "l_station_no", "l_menu_id",
    "l_action_in", "vc_validproject",  "l_start_date",   "l_end_date",   "c_interface_type",
    "c_sub_kind",  "vc_department_id", "l_sum_flag"};

// --- Helpers ----------------------------------------------------------------------------------

std::vector<SqlParam> ValuesOf(const RequestRow& row, const std::vector<std::string>& columns) {
    // Values come out in the order of `columns`. Each handler passes the same vector here and to
    // UpsertSql, which keeps values aligned with the statement's columns.
    std::vector<SqlParam> values;
    values.reserve(columns.size());
    for (const std::string& column : columns) {
        values.push_back(row.Value(column));
    }
    return values;
}

// Texts are written in UTF-8 here and converted to GBK for the answer.
[[noreturn]] void RefuseData(const std::string& utf8Text) {
    throw Refusal(kRefusedData, Gbk(utf8Text));
}

void RequireCode(const std::string& stockCode, const std::string& exchangeType) {
    // A code made only of blanks counts as empty.
    if (Trim(stockCode).empty() || Trim(exchangeType).empty()) {
        RefuseData("证券代码和市场不能为空");
    }
}

// The date is an eight-digit yyyymmdd integer. The range test rejects other lengths before the
// split; for example 12345678 splits into year 1234, month 56, day 78, which IsValidDate then
// judges.
void RequireDate(std::int64_t date) {
    if (date < 10000101 || date > 99991231 ||
        !IsValidDate(static_cast<int>(date / 10000), static_cast<int>(date / 100 % 100),
                     static_cast<int>(date % 100))) {
        RefuseData(fmt::format("日期[{}]不正确", date));
    }
}

bool StockCodeExists(Database& database, const std::string& stockCode,
                     const std::string& exchangeType) {
    // Any matching row is enough; rowCount is compared with zero only.
    return database
               .Query(
                   "SELECT 1 FROM derezuze2.stockcodes WHERE vc_stock_code = ?1 AND "
                   "c_exchange_type = ?2",
                   {SqlParam{stockCode}, SqlParam{exchangeType}}, false)
               .rowCount != 0;
}

// A list of ids as the module sends projects and departments: "1,2,3", blanks and empty items
// ignored; refused when an item is not a number. Returns ",1,2,3," for an instr() match, or the
// empty text for "all".
std::string IdList(const RequestRow& row, const char* field) {
    const std::string text = row.Text(field);
    std::string list;
    std::size_t start = 0;
    // The loop runs with start equal to size, so the last item after a final comma is visited too
    // (and skipped as empty). An empty text gives one empty item and so returns the empty text.
    while (start <= text.size()) {
        std::size_t end = text.find(',', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string item = Trim(text.substr(start, end - start));
        if (!item.empty()) {
            const auto id = WholeNumber(item);
            if (!id) {
                throw Refusal(kRefusedFields, Gbk(fmt::format("字段[{}]的值[", field)) +
                                                  row.Raw(field) + "]不是编号列表"_gbk);
            }
            // The parsed number is written back rather than the raw item, so blanks around it are
            // gone.
            list += fmt::format("{},", *id);
        }
        start = end + 1;
    }
    // The surrounding commas let instr match whole ids only. For example, "1, 2,,3" becomes
    // ",1,2,3,": ",2," matches, while ",12," finds nothing in it.
    return list.empty() ? std::string() : "," + list;
}

// --- Handlers ---------------------------------------------------------------------------------

// 6118: a security, stored whole (inserted, or every column replaced).
void StockCode(const TUnpackSection& request, RequestContext& context, Answer&) {
    // The first four fields (version, operator code, password, station) are not stored; every
    // field after them is a stockcodes column, in this order.
    const RequestRow row(request, 6118, kStockCodeFields);
    // Function-local statics are built once on first use and shared by later calls.
    static const std::vector<std::string> columns(std::begin(kStockCodeFields) + 4,
                                                  std::end(kStockCodeFields));
    static const std::string sql =
        UpsertSql("derezuze2.stockcodes", columns, {"vc_stock_code", "c_exchange_type"});
    // The operator check runs inside the same transaction as the write that follows.
    RequestTransaction transaction(context.database);
    CheckOperator(row, context.database);
    RequireCode(row.Text("vc_stock_code"), row.Text("c_exchange_type"));
    context.database.Execute(sql, ValuesOf(row, columns));
    transaction.Commit();
}

// 6121: the share capital of a known security.
void ShareCapital(const TUnpackSection& request, RequestContext& context, Answer&) {
    const RequestRow row(request, 6121, kShareCapitalFields);
    RequestTransaction transaction(context.database);
    CheckOperator(row, context.database);
    const std::string code = row.Text("vc_stock_code");
    const std::string exchange = row.Text("c_exchange_type");
    RequireCode(code, exchange);
    // Only the two amounts are stored. The other fields are parsed but unused, and zero updated
    // rows means the security is unknown, so nothing is inserted.
    const int changed = context.database.Execute(
        "UPDATE derezuze2.stockcodes SET l_total_amount = ?1, l_turnover_amount = ?2 "
        "WHERE vc_stock_code = ?3 AND c_exchange_type = ?4",
        {row.Integer("l_total_amount"), row.Integer("l_turnover_amount"), code, exchange});
    if (changed == 0) {
        RefuseData(fmt::format("证券代码[{}]不存在", code));
    }
    transaction.Commit();
}

// 6166: a fund's net value of a day, for a security the back office knows.
void FundPrice(const TUnpackSection& request, RequestContext& context, Answer&) {
    const RequestRow row(request, 6166, kFundPriceFields);
    static const std::vector<std::string> columns = {"l_date",          "vc_stock_code",
                                                     "c_exchange_type", "c_stock_type",
                                                     "vc_stock_name",   "en_last_price"};
    // The key is the date and code; the exchange type is stored but is not part of it.
    static const std::string sql =
        UpsertSql("derezuze2.fundprices", columns, {"l_date", "vc_stock_code"});
    RequestTransaction transaction(context.database);
    CheckOperator(row, context.database);
    const std::string code = row.Text("vc_stock_code");
    const std::string exchange = row.Text("c_exchange_type");
    RequireCode(code, exchange);
    RequireDate(row.Integer("l_date"));
    // The value is discarded; the field is only read like the stored ones.
    row.Integer("l_fund_company");
    // The existence check and the upsert run in one transaction.
    if (!StockCodeExists(context.database, code, exchange)) {
        RefuseData(fmt::format("证券代码[{}]不存在", code));
    }
    context.database.Execute(sql, ValuesOf(row, columns));
    transaction.Commit();
}

// 1202: the latest quote of a bond. The quote feed carries no operator.
void BondQuote(const TUnpackSection& request, RequestContext& context, Answer&) {
    const RequestRow row(request, 1202, kBondQuoteFields);
    static const std::vector<std::string> columns(std::begin(kBondQuoteFields) + 1,
                                                  std::end(kBondQuoteFields));
    static const std::string sql =
        UpsertSql("derezuze2.bondquotes", columns, {"exchange_type", "stock_code"});
    // Even without an operator check, the upsert runs in its own transaction and is committed as
    // one.
    RequestTransaction transaction(context.database);
    row.Integer("version");
    RequireCode(row.Text("stock_code"), row.Text("exchange_type"));
    context.database.Execute(sql, ValuesOf(row, columns));
    transaction.Commit();
}

// 7131: action 3 clears the index weights, action 1 adds (or replaces) one.
void IndexWeight(const TUnpackSection& request, RequestContext& context, Answer&) {
    const RequestRow row(request, 7131, kIndexWeightFields);
    static const std::vector<std::string> columns = {
        "c_index_exch_type", "vc_index_code",   "c_exchange_type",    "vc_stock_code",
        "en_stock_amount",   "en_total_amount", "en_currency_amount", "en_next_open_price"};
    static const std::string sql =
        UpsertSql("derezuze2.indexweights", columns,
                  {"c_index_exch_type", "vc_index_code", "c_exchange_type", "vc_stock_code"});
    RequestTransaction transaction(context.database);
    CheckOperator(row, context.database);
    const std::int64_t action = row.Integer("l_action_in");
    if (action == 3) {
        // Action 3 deletes every row of the table, whatever index the request names.
        context.database.Execute("DELETE FROM derezuze2.indexweights", {});
    } else if (action == 1) {
        if (Trim(row.Text("vc_index_code")).empty()) {
            RefuseData("指数代码不能为空");
        }
        RequireCode(row.Text("vc_stock_code"), row.Text("c_exchange_type"));
        // Keyed on all four codes, so a repeated pair of index and security replaces its earlier
        // weight.
        context.database.Execute(sql, ValuesOf(row, columns));
    } else {
        // Any other action, for example 2, is refused and nothing is committed.
        RefuseData(fmt::format("操作类型[{}]不支持", action));
    }
    transaction.Commit();
}

// 7130: the lower control value of a risk indicator of an asset group, per stock types.
void RiskThreshold(const TUnpackSection& request, RequestContext& context, Answer&) {
    const RequestRow row(request, 7130, kThresholdFields);
    static const std::vector<std::string> columns = {"l_assetgroup_id", "l_key", "c_type",
                                                     "vc_stock_types", "en_control_value_down"};
    // c_type is not part of the key, so a new type for the same group, key and stock types
    // replaces the old row.
    static const std::string sql = UpsertSql("derezuze2.riskthresholds", columns,
                                             {"l_assetgroup_id", "l_key", "vc_stock_types"});
    RequestTransaction transaction(context.database);
    CheckOperator(row, context.database);
    const std::int64_t group = row.Integer("l_assetgroup_id");
    // The asset group must already exist; the threshold is refused otherwise.
    if (context.database
            .Query("SELECT 1 FROM derezuze2.assetgroups WHERE l_assetgroup_id = ?1",
                   {SqlParam{group}}, false)
            .rowCount == 0) {
        RefuseData(fmt::format("资产组[{}]不存在", group));
    }
    context.database.Execute(sql, ValuesOf(row, columns));
    transaction.Commit();
}

// 7814: the start of the off-exchange entry reminder, recorded with who and when.
void EntryReminder(const TUnpackSection& request, RequestContext& context, Answer&) {
    const RequestRow row(request, 7814, kReminderFields);
    RequestTransaction transaction(context.database);
    CheckOperator(row, context.database);
    // The date and time come from the process clock, not from the request.
    const Clock& clock = CurrentClock();
    // A plain INSERT: each call adds a row, even a repeated one.
    context.database.Execute(
        "INSERT INTO derezuze2.entryreminders (l_op_code, l_station_no, l_date, l_time) "
        "VALUES (?1, ?2, ?3, ?4)",
        {row.Integer("l_op_code"), row.Integer("l_station_no"), std::int64_t{clock.Today()},
         std::int64_t{clock.TimeOfDay()}});
    transaction.Commit();
}

// 5190: the asset groups, all of them or those listed in vc_assetgroup_id.
void AssetGroups(const TUnpackSection& request, RequestContext& context, Answer& answer) {
    const RequestRow row(request, 5190, kAssetGroupFields);
    // A read-only handler holds the lock until it returns, which covers both the operator check
    // and the query.
    auto lock = context.database.Lock();
    CheckOperator(row, context.database);
    const std::string ids = IdList(row, "vc_assetgroup_id");
    // An empty id list makes ?1 = '' true and returns every group; otherwise only ids found as
    // ",id," in the list are returned.
    answer.SetRows(context.database.Query(
        "SELECT l_assetgroup_id, vc_assetgroup_name FROM derezuze2.assetgroups "
        "WHERE ?1 = '' OR instr(?1, ',' || l_assetgroup_id || ',') > 0 ORDER BY l_assetgroup_id",
        {SqlParam{ids}}, true));
}

// 6293: the rows of an interface-export table for business dates in [start, end], of the
// projects and departments asked for (rows that belong to none, such as prices, always).
void InterfaceExport(const TUnpackSection& request, RequestContext& context, Answer& answer) {
    const RequestRow row(request, 6293, kExportFields);
    auto lock = context.database.Lock();
    // The module's export names the operator but sends no password.
    CheckOperator(row, context.database, true);
    const std::string type = row.Text("c_interface_type");
    const std::string subKind = row.Text("c_sub_kind");
    // Only a one-character sub-kind can name a table; an empty name falls into the refusal below.
    const std::string table = subKind.size() == 1 ? ExportTableName(subKind[0]) : std::string();
    // Only interface type "5" is served.
    if (type != "5" || table.empty()) {
        RefuseData(fmt::format("接口类型[{}]子类[{}]不支持", type, subKind));
    }
    std::string columns;
    // Builds a quoted, comma-separated list; for example columns a and b give "a", "b" with each
    // name in double quotes.
    for (const std::string& column : ExportColumns(subKind[0])) {
        columns += fmt::format("{}\"{}\"", columns.empty() ? "" : ", ", column);
    }
    // The dates are not validated; a start after the end gives no rows under BETWEEN.
    const std::int64_t start = row.Integer("l_start_date");
    const std::int64_t end = row.Integer("l_end_date");
    // The table name formatted into the SQL comes from ExportTableName, not from request text.
    // Rows with a NULL project or department pass either filter, and rowid orders rows within one
    // business date.
    answer.SetRows(context.database.Query(
        fmt::format("SELECT {} FROM {} WHERE l_business_date BETWEEN ?1 AND ?2 "
                    "AND (?3 = '' OR l_project_id IS NULL OR "
                    "instr(?3, ',' || l_project_id || ',') > 0) "
                    "AND (?4 = '' OR l_department_no IS NULL OR "
                    "instr(?4, ',' || l_department_no || ',') > 0) "
                    "ORDER BY l_business_date, rowid",
                    columns, table),
        {start, end, IdList(row, "vc_validproject"), IdList(row, "vc_department_id")}, true));
}

}  // namespace

void RegisterBusinessFunctions(FunctionRegistry& registry) {
    registry.RegisterFunction(1202, BondQuote);
    registry.RegisterFunction(5190, AssetGroups);
    registry.RegisterFunction(6118, StockCode);
    registry.RegisterFunction(6121, ShareCapital);
    registry.RegisterFunction(6166, FundPrice);
    registry.RegisterFunction(6293, InterfaceExport);
    registry.RegisterFunction(7130, RiskThreshold);
    registry.RegisterFunction(7131, IndexWeight);
    registry.RegisterFunction(7814, EntryReminder);
    // Adds the batch functions 3098, 3100 and 3198 to the same registry.
    RegisterBatchFunctions(registry);
}

}  // namespace vesk::backoffice
