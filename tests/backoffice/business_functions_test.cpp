/*
 * Runs the back office's numbered business functions end to end and checks what they store or
 * refuse. Each test either builds request fields and sends them with the module's generic request
 * class, or calls the module's own request code and batch classes. The tables are then read back
 * with SQL to confirm what was stored, or that nothing was. The fixture points the host context's
 * comm client at the TCP connection to the test back office, so module code such as
 * RequestStockCode or PushFundPrice reaches it. Anything sent through the host's scripted client
 * fails instead. Refusals are checked by return code, error_no and the UTF-8 error_info text, or
 * by the message box or log line the module shows.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "backoffice/function_registry.h"
#include "common/text.h"
#include "context/reference_data.h"
#include "imports/price_push.h"
#include "middleware/function_requests.h"
#include "module/builtin_operations.h"
#include "support/backoffice_fixture.h"
#include "support/host_fixture.h"
#include "support/readouts.h"
#include "tasks/trans_mission.h"

// The stand-in's numbered functions, called by the module's own request code over TCP and checked
// by reading the tables back through 6900, as an outside sqlite3 user would see them.
namespace vesk {
namespace {

using backoffice::kRefusedData;
using backoffice::kRefusedFields;
using backoffice::kRefusedOperator;
using test::HostFixture;
using test::ScriptedClient;

using Lines = std::vector<std::string>;
using Fields = std::vector<std::pair<std::string, PacketValue>>;

// `fields` with `name` set to `value` (appended when it is not there).
Fields Set(Fields fields, const std::string& name, PacketValue value) {
    // Only the first field with exactly this name is replaced, and names are compared
    // case-sensitively. Because the list is taken by value, each case starts from its own copy.
    for (auto& field : fields) {
        if (field.first == name) {
            field.second = std::move(value);
            return fields;
        }
    }
    // A missing name is appended at the end, so the other fields keep their positions. For
    // example, Set(OperatorFields(), "l_menu_id", 794) yields five fields, and the back office
    // refuses the last one as extra.
    fields.emplace_back(name, std::move(value));
    return fields;
}

// Every field with this name is removed, and a name that is absent leaves the list unchanged.
// Dropping l_station_no produces the "missing field" refusal tested below.
Fields Drop(Fields fields, const std::string& name) {
    std::erase_if(fields, [&](const auto& field) { return field.first == name; });
    return fields;
}

// The leading fields of the single-record requests, for operator 1 of the demo data.
Fields OperatorFields() {
    // These credentials pass the operator check. The refusal cases change one of them with Set to
    // get "operator does not exist" or "wrong password".
    return {{"version", 1}, {"l_op_code", 1}, {"vc_op_password", "1"}, {"l_station_no", 9}};
}

// The extra fields go after the operator fields. The order matters because the back office checks
// each field's position as well as its name.
Fields With(Fields fields, const Fields& more) {
    fields.insert(fields.end(), more.begin(), more.end());
    return fields;
}

// The requests as the module fills them.
Fields FundPriceRequest(const std::string& code, std::int32_t date, double netValue) {
    // The name is converted to GBK here, because request values travel in GBK and are turned back
    // into UTF-8 only when read.
    return With(OperatorFields(), {{"l_date", date},
                                   {"vc_stock_code", code},
                                   {"vc_stock_name", Gbk("基金")},
                                   {"l_fund_company", 0},
                                   {"en_last_price", PacketFloat{netValue, 4}},
                                   {"c_stock_type", "4"},
                                   {"c_exchange_type", "4"}});
}

Fields IndexWeightRequest(std::int32_t action, char indexExchange, const std::string& index,
                          char exchange, const std::string& stock, double amount) {
    // The other amounts are derived from `amount`: the total is ten times it and the currency
    // amount is half of it. The next open price is fixed, which is why every stored index weight
    // reads back 12.5. An amount of 1234.56789 is stored as 1234.5679.
    return With(OperatorFields(), {{"l_menu_id", 794},
                                   {"l_action_in", action},
                                   {"c_index_exch_type", indexExchange},
                                   {"vc_index_code", index},
                                   {"c_exchange_type", exchange},
                                   {"vc_stock_code", stock},
                                   {"en_stock_amount", PacketFloat{amount, 4}},
                                   {"en_total_amount", PacketFloat{amount * 10, 4}},
                                   {"en_currency_amount", PacketFloat{amount / 2, 4}},
                                   {"en_next_open_price", PacketFloat{12.5, 4}}});
}

// What the import sends before the first weight.
Fields ClearIndexWeightsRequest() {
    // Action 3 carries empty index and stock codes. The index-weight test shows that it empties
    // the whole table.
    return IndexWeightRequest(3, '\'', "", '\'', "", 0);
}

Fields ThresholdRequest(std::int32_t group, std::int32_t key, const std::string& stockTypes,
                        double value) {
    // The action is always 0 and c_type is always "6". One stored row is kept per group, key and
    // stock-types string, so a second request with the same three values replaces the first.
    return With(OperatorFields(), {{"l_menu_id", 794},
                                   {"l_action_in", 0},
                                   {"l_assetgroup_id", group},
                                   {"en_control_value_down", PacketFloat{value, 4}},
                                   {"l_key", key},
                                   {"c_type", "6"},
                                   {"vc_stock_types", stockTypes}});
}

// `ids` is a comma list. The asset-group test shows that "13, 11," is accepted despite the space
// and trailing comma, while "1x" is refused.
Fields AssetGroupRequest(const std::string& ids) {
    return With(OperatorFields(),
                {{"l_menu_id", 0}, {"l_action_in", 0}, {"vc_assetgroup_id", ids}});
}

// A returnCode of 0 is success. A positive returnCode is a refusal, and only then are errorInfo
// and errorNo filled. The answer is kept in both cases.
struct Reply {
    int returnCode = 0;
    std::string errorInfo;  // UTF-8, on a refusal
    int errorNo = 0;
    std::unique_ptr<TUnpack> answer;
    // This needs a non-null answer. It joins the rows of section 0 the same way Select joins query
    // results.
    Lines Rows() { return test::JoinedRows(answer->GetSection(0)); }
};

class BusinessFunctionsTest : public ::testing::Test {
  protected:
    // The body runs after every member is constructed in declaration order, so client already
    // holds the connection opened after backOffice was seeded.
    BusinessFunctionsTest() { host.context.commClient = client.get(); }

    Lines Select(const std::string& utf8Sql) {
        // The SQL is sent as GBK. On failure a non-fatal failure is recorded and no rows are
        // returned, so the caller's comparison also fails unless it expected none.
        auto outcome = test::ExchangeSql(*client, Gbk(utf8Sql));
        EXPECT_EQ(outcome.returnCode, 0) << utf8Sql << " " << outcome.errorText;
        return outcome.returnCode == 0 ? test::JoinedRows(outcome.Rows()) : Lines{};
    }
    void Statement(const std::string& utf8Sql) {
        // A failing ASSERT here returns from Statement only, so the test goes on and usually fails
        // later when it reads the table back.
        auto outcome = test::ExchangeSql(*client, Gbk(utf8Sql), 6901);
        ASSERT_EQ(outcome.returnCode, 0) << utf8Sql;
    }

    // Sends `fields` (`rows` times the same values) with the module's generic request class.
    Reply Call(int function, const Fields& fields, int rows = 1) {
        // A fresh request class is used for every call, so no fields or answers from an earlier
        // call carry over.
        TFuncBase request;
        request.FunctionNo = function;
        auto& section = request.Request->GetSection(0);
        // The range, meaning the field count and the row count, is set before the names and
        // values. Values are then added row by row, and every row repeats the same values. With
        // rows = 2, a single-record function refuses because it expected one row.
        section.SetRange(static_cast<int>(fields.size()), rows);
        for (const auto& field : fields) {
            section.AddField(field.first);
        }
        for (int row = 0; row < rows; ++row) {
            for (const auto& field : fields) {
                section.AddValue(field.second);
            }
        }
        Reply reply;
        // A return code of -1 is never expected in these tests and is reported with the request's
        // own error text. Positive codes are refusals, and their error fields are read from
        // section 0 of the answer.
        request.Execute();
        reply.returnCode = request.ReturnCode;
        EXPECT_NE(reply.returnCode, -1) << request.ErrorText;
        if (reply.returnCode > 0) {
            auto& answer = request.Answer->GetSection(0);
            reply.errorInfo = Utf8(answer.FieldByName("error_info").GetAsString());
            reply.errorNo = answer.FieldByName("error_no").GetAsInteger();
        }
        // The answer is moved out whatever the code was, so callers can read result rows after a
        // success.
        reply.answer = std::move(request.Answer);
        return reply;
    }

    std::unique_ptr<TTransMission> Window() {
        // The ini file is written first so that it is already in the host directory when the
        // window is built.
        host.dir.Write("VESK.ini", "[FEXCTYPE]\nFFUNDTYPE=4\n");
        return std::make_unique<TTransMission>(BuiltInOperations());
    }
    static std::string LastLog(TTransMission& window) {
        // This assumes the window has logged at least one line. Type and text are joined by a
        // space, which gives expected lines such as "错误 ...[6]".
        const LogLine& line = window.Log().Lines().back();
        return Utf8(line.type + " " + line.text);
    }

    // Anything the module sends goes to the stand-in below, not to the script.
    HostFixture host{[](const ScriptedClient::Request&) {
        // Any request that goes through the scripted client fails as unreachable. This makes a
        // test fail visibly if module code bypasses the comm client wired up in the constructor.
        return ScriptedClient::Unreachable("not the back office");
    }};
    test::TestBackOffice backOffice;  // after the host: seeded for the host clock's day
    // The connection is opened while the members are initialised, which is after backOffice has
    // been constructed and seeded.
    std::unique_ptr<TcpCommClient> client = backOffice.Connect();
};

TEST_F(BusinessFunctionsTest, UnknownOperatorOrWrongPasswordIsRefusedAndNothingWritten) {
    // One index weight is stored first by a valid operator. The final count of 1 then shows that
    // the refused clear request left the table alone.
    ASSERT_EQ(Call(7131, IndexWeightRequest(1, '1', "000300", '1', "600000", 100)).returnCode, 0);
    struct Case {
        int function;
        Fields request;
        const char* errorInfo;
    };
    const Case cases[] = {
        {7814, Set(OperatorFields(), "l_op_code", 77), "操作员[77]不存在"},
        {7814, Set(OperatorFields(), "vc_op_password", "2"), "操作员密码错误"},
        {7814, Set(OperatorFields(), "vc_op_password", ""), "操作员密码错误"},
        {6166, Set(FundPriceRequest("OF000001", 20261211, 1.5), "vc_op_password", "11"),
         "操作员密码错误"},
        {6166, Set(FundPriceRequest("OF000001", 20261211, 1.5), "l_op_code", 2), "操作员[2]不存在"},
        // Clearing is the destructive one: a stranger must not empty the weights.
        {7131, Set(ClearIndexWeightsRequest(), "vc_op_password", "x"), "操作员密码错误"},
        {7130, Set(ThresholdRequest(11, 101, "0", 1), "vc_op_password", "x"), "操作员密码错误"},
        {5190, Set(AssetGroupRequest(""), "vc_op_password", "x"), "操作员密码错误"},
    };
    // For every refused case, both the return code and error_no must equal kRefusedOperator.
    for (const Case& c : cases) {
        const Reply reply = Call(c.function, c.request);
        EXPECT_EQ(reply.returnCode, kRefusedOperator) << c.function << " " << c.errorInfo;
        EXPECT_EQ(reply.errorNo, kRefusedOperator) << c.function;
        EXPECT_EQ(reply.errorInfo, c.errorInfo) << c.function;
    }

    // The stock-code request of the module with a password the back office does not know.
    std::strcpy(host.context.operatorPassword, "9");
    StockCodeValues security;
    security.vc_stock_code = "IB210215";
    security.c_exchange_type = "3";
    EXPECT_FALSE(RequestStockCode(20261212, security));
    ASSERT_EQ(host.ui.Boxes().size(), 1u);
    EXPECT_EQ(Utf8(host.ui.Boxes()[0].text), "操作员密码错误");

    // The stock-code count of 14 is the seeded rows alone, so the refused stock-code request added
    // nothing. The other tables stay at zero, apart from the one weight stored above.
    EXPECT_EQ(Select("select count(*) from derezuze2..entryreminders"), Lines{"0"});
    EXPECT_EQ(Select("select count(*) from derezuze2..fundprices"), Lines{"0"});
    EXPECT_EQ(Select("select count(*) from derezuze2..indexweights"), Lines{"1"});
    EXPECT_EQ(Select("select count(*) from derezuze2..riskthresholds"), Lines{"0"});
    EXPECT_EQ(Select("select count(*) from derezuze2..stockcodes"), Lines{"14"});
}

// The same code and exchange sent a second time replaces the stored row as a whole, not field by
// field.
TEST_F(BusinessFunctionsTest, StockCodeInsertsASecurityThenReplacesItWhole) {
    StockCodeValues bond;
    bond.vc_stock_code = "IB210215";
    bond.vc_stock_name = Gbk("21国开15");
    bond.c_exchange_type = "3";
    bond.vc_report_code = "210215";
    bond.c_stock_type = "7";
    bond.c_stop = "0";
    bond.en_last_price = 100.1234;
    bond.en_uplimited_ratio = 0.1;
    bond.en_repay_year = 2.75;
    bond.en_face_value = 100;
    bond.l_total_amount = 2000000;
    bond.vc_assistant_code = "210215";
    ASSERT_TRUE(RequestStockCode(20261212, bond));
    const std::string sql =
        "select vc_stock_name, c_stop, en_last_price, en_uplimited_ratio, en_repay_year, "
        "l_total_amount, vc_assistant_code, l_date from derezuze2..stockcodes "
        "where vc_stock_code = 'IB210215'";
    // The values read back exactly as sent, and l_date is the date passed to the request.
    EXPECT_EQ(Select(sql), Lines{"21国开15|0|100.1234|0.1|2.75|2000000|210215|20261212"});
    // The module finds it by report code.
    EXPECT_EQ(LookupStockCode("3", "210215"), "IB210215");

    bond.vc_stock_name = Gbk("21国开15停");
    bond.c_stop = "1";
    bond.en_last_price = 99.98765;
    bond.vc_assistant_code.clear();
    ASSERT_TRUE(RequestStockCode(20261214, bond));
    // The cleared assistant code reads back empty and l_date moves to the second request's date.
    // Fields that were not changed, such as the ratio and the total amount, stay as before.
    EXPECT_EQ(Select(sql), Lines{"21国开15停|1|99.98765|0.1|2.75|2000000||20261214"});

    StockCodeValues nameless = bond;
    // A code of a single space counts as empty. The count of 15 is the 14 seeded rows plus the
    // bond stored above.
    nameless.vc_stock_code = " ";
    EXPECT_FALSE(RequestStockCode(20261212, nameless));
    ASSERT_EQ(host.ui.Boxes().size(), 1u);
    EXPECT_EQ(Utf8(host.ui.Boxes()[0].text), "证券代码和市场不能为空");
    EXPECT_EQ(Select("select count(*) from derezuze2..stockcodes"), Lines{"15"});
}

TEST_F(BusinessFunctionsTest, ShareCapitalUpdatesAKnownSecurityOnly) {
    // Only the two share amounts change, and the seeded price and name of the security stay as
    // they were.
    EXPECT_TRUE(RequestShareCapital("OF110022", "4", 150000000, 120000000));
    EXPECT_EQ(Select("select l_total_amount, l_turnover_amount, en_last_price, vc_stock_name "
                     "from derezuze2..stockcodes where vc_stock_code = 'OF110022'"),
              Lines{"150000000|120000000|3.876|易方达消费行业"});

    // Unknown, and known only on another exchange.
    const std::pair<const char*, const char*> unknown[] = {{"OF999999", "4"}, {"OF110022", "3"}};
    for (const auto& [code, exchange] : unknown) {
        // The message boxes are cleared on each pass so that each refusal must show exactly one
        // box of its own.
        host.ui.Clear();
        EXPECT_FALSE(RequestShareCapital(code, exchange, 1, 1)) << code << exchange;
        ASSERT_EQ(host.ui.Boxes().size(), 1u);
        EXPECT_EQ(Utf8(host.ui.Boxes()[0].text), std::string("证券代码[") + code + "]不存在");
    }
    // No row took the amount 1, so neither refused request wrote anything.
    EXPECT_EQ(Select("select count(*) from derezuze2..stockcodes where l_total_amount = 1"),
              Lines{"0"});
}

// Pushes `records` (UTF-8 values) through `batch` as one page, the way the synchronisation does.
std::int32_t PushPage(TBatchFunc& batch, const std::vector<StringList>& records) {
    // The record is sized to the batch's column count. Each value is converted to GBK and every
    // record must be accepted before the single Execute that sends the whole page.
    TPushRecord record = TPushRecord::ForHost(batch.ColumnNames().size());
    for (const StringList& values : records) {
        StringList gbk;
        for (const std::string& value : values) {
            gbk.push_back(Gbk(value));
        }
        EXPECT_EQ(record.AddRecord(gbk).kind, TAddOutcome::Added);
    }
    batch.SetRecord(record);
    return batch.Execute();
}

// Each case sends three records, of which the one at index `bad` is faulty. The other two are
// stored. The batch still succeeds as a whole and answers one result per record, and only the bad
// record gets error text.
TEST_F(BusinessFunctionsTest, BatchStoresTheGoodRecordsAndAnswersEveryRecord) {
    struct Case {
        int function;
        std::vector<StringList> records;
        std::size_t bad;
        const char* badError;
        const char* sql;
        Lines stored;
    };
    const Case cases[] = {
        {3098,
         {{"IB210001", "21国开01", "0", "3", "210001", "7", "0", "100.5", "", "", ""},
          {"", "无代码", "0", "3", "", "7", "0", "1", "", "", ""},
          // 纜 is C0 7C in GBK: its second byte is the separator's.
          {"IB210002", "21纜债02", "0", "3", "210002", "2", "0", "99.25", "", "", "210002"}},
         1,
         "证券代码和市场不能为空",
         "select vc_stock_code, vc_stock_name, c_stock_type, en_last_price, vc_assistant_code "
         "from derezuze2..stockcodes where vc_stock_code like 'IB2100%' order by 1",
         {"IB210001|21国开01|7|100.5|", "IB210002|21纜债02|2|99.25|210002"}},
        {3198,
         {{"OM000010", "货币基金十", "0", "4", "000010", "5", "0", "1", "", "", "000010", "4"},
          {"OF000011", "基金十一", "0", "4", "000011", "4", "0", "abc", "", "", "", ""},
          {"OF000001", "华夏成长混合", "0", "4", "000001", "4", "0", "1.3", "", "", "000001", ""}},
         1,
         "字段[vc_en_last_price]的值[abc]不是数字",
         "select vc_stock_code, c_other_type, en_last_price from derezuze2..stockcodes "
         "where vc_stock_code in ('OM000010', 'OF000011', 'OF000001') order by 1",
         {"OF000001||1.3", "OM000010|4|1"}},
        {3100,
         {{"3", "IB200205", "20200301", "20300301", "20200301", "10", "0.0365", "365", "1", "0.5",
           "0.51", "1"},
          {"3", "IB180210", "20180706", "20280706", "20180706", "10", "0.0443", "365", "1", "2.2",
           "2.21", "1"},
          {"3", "IB210001", "2021-01-01", "20310101", "20210101", "10", "0.03", "365", "1", "0",
           "0", "1"}},
         2,
         "字段[vc_l_publish_date]的值[2021-01-01]不是整数",
         "select vc_stock_code, l_publish_date, en_interest, en_tomorrow_interest, vc_summary "
         "from derezuze2..bondproperty order by vc_stock_code",
         // A stored bond keeps the columns that the batch does not carry.
         {"IB180210|20180706|2.2|2.21|18国开10", "IB190006|20190523|1.0456|1.0546|19附息国债06",
          "IB200205|20200301|0.5|0.51|"}},
    };
    for (const Case& c : cases) {
        TFunc3098 securities;
        TFunc3100 bonds;
        TFunc3198 withOtherType;
        // 3098 and 3100 choose their own classes, and any other number falls through to TFunc3198.
        TBatchFunc& batch = c.function == 3098   ? static_cast<TBatchFunc&>(securities)
                            : c.function == 3100 ? static_cast<TBatchFunc&>(bonds)
                                                 : static_cast<TBatchFunc&>(withOtherType);
        // Execute returns 0 even though one record is refused, because refusals are reported per
        // record in Results.
        ASSERT_EQ(PushPage(batch, c.records), 0) << c.function << " " << batch.ErrorText;
        ASSERT_EQ(batch.Results.size(), c.records.size()) << c.function;
        for (std::size_t i = 0; i < batch.Results.size(); ++i) {
            EXPECT_EQ(Utf8(batch.Results[i].error_info), i == c.bad ? c.badError : "")
                << c.function << " record " << i;
        }
        // The module counts the stored records from the last row.
        EXPECT_EQ(batch.Results.back().l_record_count, 2) << c.function;
        EXPECT_EQ(Select(c.sql), c.stored) << c.function;
    }
    EXPECT_TRUE(host.ui.Boxes().empty());
}

// Two valid records are added and the record is then broken in one way per case. The back office
// cannot split such a page into its records, so it refuses the whole batch: no per-record results
// and no stored rows.
TEST_F(BusinessFunctionsTest, BatchIsRefusedWholeWhenItCannotBeSplitIntoItsRecords) {
    struct Case {
        const char* what;
        std::function<void(TPushRecord&)> spoil;
        int returnCode;
        const char* errorInfo;
    };
    const Case cases[] = {
        {"count above the records", [](TPushRecord& r) { r.l_record_count = 3; }, kRefusedFields,
         "批量字段[vc_vc_stock_code]的值个数与记录数[3]不符"},
        {"count below the records", [](TPushRecord& r) { r.l_record_count = 1; }, kRefusedFields,
         "批量字段[vc_vc_stock_code]的值个数与记录数[1]不符"},
        {"a column with a value more", [](TPushRecord& r) { r.columns[7] += "1.5|"; },
         kRefusedFields, "批量字段[vc_en_last_price]的值个数与记录数[2]不符"},
        {"a column cut short", [](TPushRecord& r) { r.columns[1].pop_back(); }, kRefusedFields,
         "批量字段[vc_vc_stock_name]的值个数与记录数[2]不符"},
        {"negative count", [](TPushRecord& r) { r.l_record_count = -1; }, kRefusedFields,
         "记录数[-1]不正确"},
        {"wrong password", [](TPushRecord& r) { r.vc_op_password = "9"; }, kRefusedOperator,
         "操作员密码错误"},
    };
    for (const Case& c : cases) {
        TFunc3098 batch;
        batch.ReportMode = kReportNone;
        TPushRecord record = TPushRecord::ForHost(batch.ColumnNames().size());
        ASSERT_EQ(
            record.AddRecord({"IB220001", "A", "0", "3", "220001", "7", "0", "100", "", "", ""})
                .kind,
            TAddOutcome::Added);
        ASSERT_EQ(
            record.AddRecord({"IB220002", "B", "0", "3", "220002", "7", "0", "101", "", "", ""})
                .kind,
            TAddOutcome::Added);
        // The record is broken after AddRecord has accepted both records, so the fault reaches the
        // back office rather than being caught while the page is built.
        c.spoil(record);
        batch.SetRecord(record);
        EXPECT_EQ(batch.Execute(), c.returnCode) << c.what;
        EXPECT_TRUE(batch.Results.empty()) << c.what;
        EXPECT_EQ(Utf8(batch.Answer->GetSection(0).FieldByName("error_info").GetAsString()),
                  c.errorInfo)
            << c.what;
    }
    // Not even the two well-formed records of any case were stored.
    EXPECT_EQ(Select("select count(*) from derezuze2..stockcodes where vc_stock_code like "
                     "'IB2200%'"),
              Lines{"0"});
}

// One row is kept per date and code. The third push replaces the 20261210 row, and 1.23456 is
// stored as 1.2346.
TEST_F(BusinessFunctionsTest, FundPricesKeepOneRowPerDateAndCode) {
    auto window = Window();
    const std::string name = Gbk("华夏成长混合");
    EXPECT_TRUE(PushFundPrice(*window, 20261210, "OF000001", "4", "4", 1.2, name));
    EXPECT_TRUE(PushFundPrice(*window, 20261211, "OF000001", "4", "4", 1.23456, name));
    EXPECT_TRUE(PushFundPrice(*window, 20261210, "OF000001", "4", "4", 1.21, name));  // replaces
    EXPECT_TRUE(PushFundPrice(*window, 20261211, "OM000009", "4", "5", 1, Gbk("货币A")));
    const std::string sql =
        "select l_date, vc_stock_code, c_stock_type, en_last_price from derezuze2..fundprices "
        "order by l_date, vc_stock_code";
    const Lines stored = {"20261210|OF000001|4|1.21", "20261211|OF000001|4|1.2346",
                          "20261211|OM000009|5|1"};
    EXPECT_EQ(Select(sql), stored);

    struct Refused {
        const char* code;
        const char* exchange;
        std::int32_t date;
        const char* log;
    };
    const Refused refused[] = {
        {"OF999999", "4", 20261211, "错误 证券代码[OF999999]不存在[6]"},
        {"OF000001", "3", 20261211, "错误 证券代码[OF000001]不存在[6]"},
        {"OF000001", "4", 20261301, "错误 日期[20261301]不正确[6]"},
        {"", "4", 20261211, "错误 证券代码和市场不能为空[6]"},
    };
    for (const Refused& r : refused) {
        EXPECT_FALSE(PushFundPrice(*window, r.date, r.code, r.exchange, "4", 9, name)) << r.log;
        EXPECT_EQ(LastLog(*window), r.log);
    }
    EXPECT_EQ(Select(sql), stored);
}

TEST_F(BusinessFunctionsTest, BondQuotesKeepOneRowPerCode) {
    auto window = Window();
    // One row is kept per code, so the second quote for IB180210 replaces the first. Its balance
    // of 12345678.9 reads back as 12345679 and its amount of 1000.456 as 1000.46. Columns that are
    // not sent read back as 0.
    EXPECT_TRUE(PushBondQuote(*window, "3", "IB180210", 101.2, 5000000, 50000));
    EXPECT_TRUE(PushBondQuote(*window, "3", "IB180210", 101.23456, 12345678.9, 1000.456));
    EXPECT_TRUE(PushBondQuote(*window, "3", "IB190006", 100.5, 0, 0));
    // A code of a single space is refused as empty, and the refusal is logged rather than stored.
    EXPECT_FALSE(PushBondQuote(*window, "3", " ", 1, 1, 1));
    EXPECT_EQ(LastLog(*window), "错误 证券代码和市场不能为空[6]");
    // The stored values are those the precision of each field shows.
    EXPECT_EQ(Select("select exchange_type, stock_code, last_price, business_balance, "
                     "business_amount, buy_price1, sale_amount5 from derezuze2..bondquotes "
                     "order by stock_code"),
              (Lines{"3|IB180210|101.2346|12345679|1000.46|0|0", "3|IB190006|100.5|0|0|0|0"}));
}

TEST_F(BusinessFunctionsTest, IndexWeightsAreClearedByAction3AndAddedByAction1) {
    const std::string sql =
        "select c_index_exch_type, vc_index_code, c_exchange_type, vc_stock_code, "
        "en_stock_amount, en_next_open_price from derezuze2..indexweights "
        "order by vc_index_code, vc_stock_code";
    // Only the return code of each add is kept.
    auto add = [&](char indexExchange, const char* index, char exchange, const char* stock,
                   double amount) {
        return Call(7131, IndexWeightRequest(1, indexExchange, index, exchange, stock, amount))
            .returnCode;
    };
    EXPECT_EQ(add('1', "000300", '1', "600000", 100), 0);
    // A second add of the same index and component replaces the first, so the amount becomes 150
    // and no second row appears.
    EXPECT_EQ(add('1', "000300", '1', "600000", 150), 0);  // the same component again replaces
    EXPECT_EQ(add('2', "399001", '2', "000001", 200), 0);
    EXPECT_EQ(Select(sql), (Lines{"1|000300|1|600000|150|12.5", "2|399001|2|000001|200|12.5"}));

    // The clear request empties every index's weights, not just one index.
    EXPECT_EQ(Call(7131, ClearIndexWeightsRequest()).returnCode, 0);
    EXPECT_EQ(Select(sql), Lines{});
    EXPECT_EQ(add('1', "000905", '1', "600519", 1234.56789), 0);
    const Lines stored = {"1|000905|1|600519|1234.5679|12.5"};
    EXPECT_EQ(Select(sql), stored);

    struct Refused {
        Fields request;
        const char* errorInfo;
    };
    // An action other than 1 or 3, a blank index code or an empty stock code is refused with
    // kRefusedData. The last select shows that the table is unchanged after these refusals.
    const Refused refused[] = {
        {Set(ClearIndexWeightsRequest(), "l_action_in", 2), "操作类型[2]不支持"},
        {IndexWeightRequest(1, '1', " ", '1', "600000", 1), "指数代码不能为空"},
        {IndexWeightRequest(1, '1', "000300", '1', "", 1), "证券代码和市场不能为空"},
    };
    for (const Refused& r : refused) {
        const Reply reply = Call(7131, r.request);
        EXPECT_EQ(reply.returnCode, kRefusedData) << r.errorInfo;
        EXPECT_EQ(reply.errorInfo, r.errorInfo);
    }
    EXPECT_EQ(Select(sql), stored);
}

TEST_F(BusinessFunctionsTest, ThresholdsKeepOneRowPerAssetGroupIndicatorAndStockTypes) {
    // "0,4" and "5" are kept as separate rows for the same group and indicator. The second request
    // replaces the first, and 1.123456 is stored as 1.1235.
    const Fields stored[] = {
        ThresholdRequest(11, 101, "0,4", 1.05),
        ThresholdRequest(11, 101, "0,4", 1.123456),  // replaces
        ThresholdRequest(11, 101, "5", 0.9),
        ThresholdRequest(11, 103, "0,4", 0.2),
        ThresholdRequest(12, 101, "0,4", 1),
    };
    for (const Fields& request : stored) {
        EXPECT_EQ(Call(7130, request).returnCode, 0);
    }
    // Group 99 is not one of the asset groups, so it is refused and stores no row.
    const Reply unknownGroup = Call(7130, ThresholdRequest(99, 101, "0,4", 1));
    EXPECT_EQ(unknownGroup.returnCode, kRefusedData);
    EXPECT_EQ(unknownGroup.errorInfo, "资产组[99]不存在");
    EXPECT_EQ(
        Select("select l_assetgroup_id, l_key, c_type, vc_stock_types, "
               "en_control_value_down from derezuze2..riskthresholds order by 1, 2, 4"),
        (Lines{"11|101|6|0,4|1.1235", "11|101|6|5|0.9", "11|103|6|0,4|0.2", "12|101|6|0,4|1"}));
}

TEST_F(BusinessFunctionsTest, EntryReminderRecordsOperatorStationAndTime) {
    auto window = Window();
    // The mission is looked up by the code "5" and must exist.
    TMission* reminder = window->MissionWithCode("5");
    ASSERT_NE(reminder, nullptr);
    // Each start inserts a new reminder row, so starting twice gives two rows. The station is
    // taken from the host context at the moment of the call, which is why the second row shows 12.
    window->StartEntryReminder(*reminder);
    EXPECT_EQ(LastLog(*window), "操作 " + Utf8(reminder->Name) + ",场外录入提醒启动成功");
    host.context.stationNo = 12;
    window->StartEntryReminder(*reminder);
    // The date and time of the clock the back office runs on (the host's manual clock here).
    EXPECT_EQ(Select("select l_op_code, l_station_no, l_date, l_time "
                     "from derezuze2..entryreminders order by l_reminder_id"),
              (Lines{"1|9|20261212|93000", "1|12|20261212|93000"}));
}

TEST_F(BusinessFunctionsTest, AssetGroupsAreReadFromTheTable) {
    StringList groups;
    // Each group comes back as id, the given separator, then name, in id order.
    FillAssetGroupList(groups, '|');
    EXPECT_EQ(groups, (StringList{Gbk("11|权益资产组"), Gbk("12|固定收益资产组"),
                                  Gbk("13|现金管理资产组")}));
    Statement("insert into derezuze2..assetgroups values (14, '新资产组', 1)");
    // The inserted group appears on the next fill, so the list is read from the table again and
    // not kept from before.
    FillAssetGroupList(groups, '|');
    ASSERT_EQ(groups.size(), 4u);
    EXPECT_EQ(groups.back(), Gbk("14|新资产组"));

    // The spaces and trailing comma in the list are accepted, and the groups come back in id
    // order, not list order.
    Reply some = Call(5190, AssetGroupRequest("13, 11,"));
    ASSERT_EQ(some.returnCode, 0);
    EXPECT_EQ(some.Rows(), (Lines{"11|权益资产组", "13|现金管理资产组"}));
    const Reply bad = Call(5190, AssetGroupRequest("1x"));
    EXPECT_EQ(bad.returnCode, kRefusedFields);
    EXPECT_EQ(bad.errorInfo, "字段[vc_assetgroup_id]的值[1x]不是编号列表");
}

TEST_F(BusinessFunctionsTest, InterfaceExportGivesTheRowsOfTheDaysAndProjectsAsked) {
    // Trades of projects 1 and 2 (departments 1 and 3) and a row of no project, over a weekend.
    Statement(
        "insert into derezuze2..ncexport51 (l_business_date, l_project_id, l_department_no, "
        "pk_selfstrade, bargain_sum) values (20200102, 1, 1, 'A1', 100), "
        "(20200102, 2, 3, 'A2', 200), (20200103, 1, 1, 'B1', 300), "
        "(20200103, null, null, 'B0', 0), (20200106, 1, 1, 'C1', 400)");
    struct Case {
        const char* projects;
        const char* departments;
        std::int32_t start;
        std::int32_t end;
        Lines rows;  // pk_selfstrade, bargain_sum
    };
    // The cases show that a project filter still returns the row with no project when its date
    // falls in range. A department filter of "3" excludes that row, and so does a date range that
    // skips it. An empty filter means every project or department.
    const Case cases[] = {
        {"1", "", 20200102, 20200103, {"A1|100", "B1|300", "B0|0"}},
        {"", "", 20200102, 20200106, {"A1|100", "A2|200", "B1|300", "B0|0", "C1|400"}},
        {"2", "", 20200101, 20200105, {"A2|200", "B0|0"}},
        {"1,2", "3", 20200102, 20200102, {"A2|200"}},
        {"3", "", 20200102, 20200102, {}},
        {"", "", 20200104, 20200105, {}},
    };
    // A new request object is built for each call, so no answer from an earlier Execute is read by
    // mistake.
    auto request = [&](char type, char subKind, std::int32_t op, const char* password) {
        auto export6293 = std::make_unique<TFunc6293>();
        export6293->c_interface_type = type;
        export6293->c_sub_kind = subKind;
        export6293->l_op_code = op;
        export6293->vc_op_password = password;  // the NC export sends none
        return export6293;
    };
    for (const Case& c : cases) {
        // Type '5' with sub-kind '1' is the only combination that succeeds here, sent as operator
        // 1 with an empty password.
        auto export6293 = request('5', '1', 1, "");
        export6293->vc_validproject = c.projects;
        export6293->vc_department_id = c.departments;
        export6293->l_start_date = c.start;
        export6293->l_end_date = c.end;
        ASSERT_EQ(export6293->Execute(), 0) << c.projects;
        auto& rows = export6293->Answer->GetSection(0);
        Lines got;
        for (rows.First(); !rows.Eof(); rows.Next()) {
            got.push_back(rows.FieldByName("pk_selfstrade").GetAsString() + "|" +
                          rows.FieldByName("bargain_sum").GetAsString());
        }
        EXPECT_EQ(got, c.rows) << c.projects << "/" << c.departments << " " << c.start << "-"
                               << c.end;
    }

    struct Refused {
        char type;
        char subKind;
        std::int32_t op;
        const char* password;
        int returnCode;
        const char* errorInfo;
    };
    // An unsupported type or sub-kind is refused as data. A bad operator or password is refused as
    // an operator fault, even though the successful calls send an empty password.
    const Refused refused[] = {
        {'4', '1', 1, "", kRefusedData, "接口类型[4]子类[1]不支持"},
        {'5', '4', 1, "", kRefusedData, "接口类型[5]子类[4]不支持"},
        {'5', '1', 77, "", kRefusedOperator, "操作员[77]不存在"},
        {'5', '1', 1, "x", kRefusedOperator, "操作员密码错误"},
    };
    for (const Refused& r : refused) {
        auto export6293 = request(r.type, r.subKind, r.op, r.password);
        EXPECT_EQ(export6293->Execute(), r.returnCode) << r.errorInfo;
        EXPECT_EQ(Utf8(export6293->Answer->GetSection(0).FieldByName("error_info").GetAsString()),
                  r.errorInfo);
    }
}

TEST_F(BusinessFunctionsTest, InfoQueryRunsTheModulesSql) {
    // The query text is passed through as the module sends it, isolation statements included. The
    // answer's columns take the aliases code and days, and isnull gives 0 for a stock with no
    // returnproperty row.
    Reply reply = Call(
        backoffice::kDefaultInfoQueryFunction,
        {{"sql_str",
          " set transaction isolation level read uncommitted  select top 2 code = vc_stock_code, "
          "days = isnull((select l_days from derezuze2..returnproperty where "
          "returnproperty.vc_stock_code = stockcodes.vc_stock_code), 0) "
          "from derezuze2..stockcodes(nolock) where c_exchange_type = '3' "
          "order by vc_stock_code desc  set transaction isolation level read committed "}});
    ASSERT_EQ(reply.returnCode, 0);
    EXPECT_EQ(reply.answer->GetSection(0).Fields(), (std::vector<std::string>{"code", "days"}));
    EXPECT_EQ(reply.Rows(), (Lines{"IBR007|7", "IB200205|0"}));

    // The field name must be exactly sql_str. Any other name is refused by the function itself,
    // not as a field mismatch.
    const Reply wrongField = Call(backoffice::kDefaultInfoQueryFunction,
                                  {{"SqlStr", "select 1 from derezuze2..stockcodes"}});
    EXPECT_EQ(wrongField.returnCode, backoffice::kRefusedByFunction);
    EXPECT_EQ(wrongField.errorInfo, "请求中没有字段[sql_str]");
}

TEST_F(BusinessFunctionsTest, RequestWhoseFieldsDoNotFitItsFunctionIsRefusedWhole) {
    // This name differs from l_op_code only in case, yet it is refused as a duplicate, so
    // duplicate names are found regardless of case.
    Fields duplicate = OperatorFields();
    duplicate.emplace_back("L_OP_CODE", 1);
    Fields swapped = OperatorFields();
    // This swaps the second and third fields, putting the password where l_op_code must be.
    std::swap(swapped[1], swapped[2]);
    struct Case {
        int function;
        Fields request;
        int rows;
        const char* errorInfo;
    };
    // Every case is refused with kRefusedFields. The cases cover a missing, extra, duplicate or
    // misplaced field, a wrong row count, a request built for another function, and values that
    // are not integers or numbers.
    const Case cases[] = {
        {7814, Drop(OperatorFields(), "l_station_no"), 1,
         "请求字段与功能[7814]不符：缺少字段[l_station_no]"},
        {7814, Set(OperatorFields(), "l_menu_id", 794), 1,
         "请求字段与功能[7814]不符：多余字段[l_menu_id]"},
        {7814, duplicate, 1, "请求字段与功能[7814]不符：字段[L_OP_CODE]重复"},
        // The real back office reads the values by position.
        {7814, swapped, 1,
         "请求字段与功能[7814]不符：第2个字段应为[l_op_code]，实为[vc_op_password]"},
        {7814, OperatorFields(), 2, "请求字段与功能[7814]不符：应有1行数据，实有2行"},
        // A request meant for another function.
        {7130, IndexWeightRequest(1, '1', "000300", '1', "600000", 1), 1,
         "请求字段与功能[7130]不符：缺少字段[l_assetgroup_id]"},
        {6166, Set(FundPriceRequest("OF000001", 20261211, 1), "l_date", "2026-12-11"), 1,
         "字段[l_date]的值[2026-12-11]不是整数"},
        {6166, Set(FundPriceRequest("OF000001", 20261211, 1), "en_last_price", "1,5"), 1,
         "字段[en_last_price]的值[1,5]不是数字"},
        {7131, Set(IndexWeightRequest(1, '1', "000300", '1', "600000", 1), "en_total_amount", "x"),
         1, "字段[en_total_amount]的值[x]不是数字"},
        {7130, Set(ThresholdRequest(11, 101, "0", 1), "l_key", "1o1"), 1,
         "字段[l_key]的值[1o1]不是整数"},
    };
    for (const Case& c : cases) {
        const Reply reply = Call(c.function, c.request, c.rows);
        EXPECT_EQ(reply.returnCode, kRefusedFields) << c.errorInfo;
        EXPECT_EQ(reply.errorInfo, c.errorInfo);
    }
    // None of the malformed requests stored a row in any of these tables.
    for (const char* table : {"entryreminders", "fundprices", "indexweights", "riskthresholds"}) {
        EXPECT_EQ(Select(std::string("select count(*) from derezuze2..") + table), Lines{"0"})
            << table;
    }
}

}  // namespace
}  // namespace vesk
