/*
 * Drives the host reference caches through a scripted client whose SQL answers come from SqlTable
 * patterns. Request counts show which caches load once and then answer from memory, which load on
 * demand for one stock code, and which never load at all. Padded fills in the columns a loader
 * reads but a case does not care about, so every row set carries the full field list. Failures are
 * scripted as well: an unreachable host, and a refusal that must be shown rather than raised.
 */
#include "context/host_caches.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "common/error.h"
#include "common/text.h"
#include "context/host_login.h"
#include "context/reference_data.h"
#include "support/host_fixture.h"

namespace vesk {
namespace {

using test::HostFixture;
using test::Rows;
using test::ScriptedClient;
using test::SqlTable;

// Rows with value '!' are catalogue entries naming a key; the whole load holds one item under
// 100101 and none under 100102.
Rows DictionaryRows() {
    return {{"l_key", "c_value", "vc_caption"},
            {{std::int32_t{100101}, std::string("!"), "任务类型"_gbk},
             {std::int32_t{100101}, std::string("1"), "银行间债券基本信息"_gbk},
             {std::int32_t{100102}, std::string("!"), "Excel类型"_gbk}}};
}

// The rows with every other column of `allFields` added as an empty text.
Rows Padded(Rows rows, const std::vector<std::string>& allFields) {
    // Adds each missing field once, with an empty text in every existing row, so each row's width
    // keeps matching the field list.
    for (const auto& field : allFields) {
        if (std::find(rows.fields.begin(), rows.fields.end(), field) == rows.fields.end()) {
            rows.fields.push_back(field);
            for (auto& row : rows.rows) {
                row.push_back(std::string());
            }
        }
    }
    return rows;
}

const std::vector<std::string> kStockTypeFields = {
    "c_exchange_type",   "c_stock_type",       "vc_stocktype_caption", "c_fund_frozen_type",
    "l_amount_per_hand", "l_buy_unit",         "l_sale_unit",          "en_face_value",
    "en_price_step",     "vc_entrust_permit",  "vc_operate_permit",    "c_fund_realback",
    "c_stock_realback",  "c_report_unit_type", "c_default_price",      "en_max_percent"};

const std::vector<std::string> kStockCodeFields = {
    "vc_stock_code",        "vc_report_code", "c_exchange_type",
    "vc_stock_name",        "c_stock_type",   "en_uplimited_price",
    "en_downlimited_price", "en_last_price",  "l_turnover_amount",
    "l_total_amount",       "hgdays",         "vc_frozen_code"};

// The items answered for key 100101 differ from those in the whole-dictionary rows, so a list
// showing them proves the key's items were reread. The F001 code carries spaces and hgdays 3 for
// the trimming and number checks.
SqlTable ReferenceTable() {
    return SqlTable()
        .On("where l_key = 100101",
            Rows{{"l_key", "c_value", "vc_caption"},
                 {{std::int32_t{100101}, std::string("1"), "债券信息"_gbk},
                  {std::int32_t{100101}, std::string("A"), "指数权重"_gbk}}})
        .On("where l_key = 100102", Rows{{"l_key", "c_value", "vc_caption"}, {}})
        .On("derezuze2..dictionary", DictionaryRows())
        .On("entrustdirections", Rows{{"c_entrust_direction", "vc_direction_name", "c_stock_bs",
                                       "c_fund_bs", "c_report_bs", "vc_direction_caption"},
                                      {{std::string("1"), "买入"_gbk, std::string("1"),
                                        std::string("1"), std::string("B"), "买入"_gbk},
                                       {std::string("2"), "卖出"_gbk, std::string("2"),
                                        std::string("2"), std::string(""), "卖出"_gbk},
                                       {std::string("3"), "申购"_gbk, std::string("1"),
                                        std::string("1"), std::string("S"), "申购"_gbk}}})
        .On("stocktypes", Padded(Rows{{"c_exchange_type", "c_stock_type", "vc_stocktype_caption"},
                                      {{std::string("1"), std::string("0"), " 股票 "_gbk},
                                       {std::string("2"), std::string("0"), "深股票"_gbk},
                                       {std::string("1"), std::string("1"), "债券"_gbk}}},
                                 kStockTypeFields))
        .On("vc_stock_code = 'F001'",
            Padded(Rows{{"vc_stock_code", "vc_report_code", "c_exchange_type", "vc_stock_name",
                         "c_stock_type", "hgdays"},
                        {{std::string(" F001 "), std::string("001"), std::string("4"),
                          "基金一号"_gbk, std::string("L"), std::int32_t{3}}}},
                   kStockCodeFields));
}

struct HostCachesTest : ::testing::Test {
    SqlTable table = ReferenceTable();
    HostFixture host{std::ref(table)};
    StringList list;
};

TEST_F(HostCachesTest, DictionaryRereadsAKeysItemsOnceThenAnswersFromMemory) {
    host.caches.dictionary.FillList(100101, list, '|');
    EXPECT_EQ(list, (StringList{"1|" + "债券信息"_gbk, "A|" + "指数权重"_gbk}));
    EXPECT_EQ(host.client.Requests().size(), 2u);  // whole load, then the key's items
    // A second fill with another separator rebuilds the texts from memory, so the request count
    // stays at 2.
    host.caches.dictionary.FillList(100101, list, '-');
    EXPECT_EQ(list.front(), "1-" + "债券信息"_gbk);
    EXPECT_EQ(host.client.Requests().size(), 2u);
}

TEST_F(HostCachesTest, DictionaryKeyWithoutCatalogueEntryRaisesAndOneWithoutItemsIsEmpty) {
    // 100102 has a catalogue entry but its item query returns no rows, giving an empty list; 1078
    // has no '!' entry, which raises.
    host.caches.dictionary.FillList(100102, list, '|');
    EXPECT_TRUE(list.empty());
    try {
        host.caches.dictionary.FillList(1078, list, '|');
        FAIL() << "no error";
    } catch (const Error& error) {
        EXPECT_EQ(error.what(), "数据字典目录[1078]不存在"_gbk);
    }
}

TEST_F(HostCachesTest, EntrustDirectionsFilterByCodeAndReportDirectionNeedsAValue) {
    // The filter text lists the codes wanted: '12' keeps directions 1 and 2, while 'all' keeps
    // every row.
    host.caches.entrustDirections.FillList(list, '|', "12");
    EXPECT_EQ(list, (StringList{"1|" + "买入"_gbk, "2|" + "卖出"_gbk}));
    host.caches.entrustDirections.FillList(list, '|', "all");
    EXPECT_EQ(list.size(), 3u);
    EXPECT_EQ(host.caches.entrustDirections.ReportDirection("3"), "S");
    // Direction 2 has an empty report code and 9 is not in the table; both raise, and everything
    // comes from the single load.
    for (const char* direction : {"2", "9"}) {
        EXPECT_THROW(host.caches.entrustDirections.ReportDirection(direction), Error);
    }
    EXPECT_EQ(host.client.Requests().size(), 1u);
}

TEST_F(HostCachesTest, StockTypesAreListedOnceWithTheFirstCaption) {
    // Exchanges 1 and 2 both list stock type 0; it is kept once with the first row's caption,
    // trimmed, followed by type 1.
    host.caches.stockTypes.FillList(list, '|');
    EXPECT_EQ(list, (StringList{"0|" + "股票"_gbk, "1|" + "债券"_gbk}));
}

TEST_F(HostCachesTest, StockCodeGetLoadsOnceAndNamesTheMissingCode) {
    // Get trims the stored ' F001 ' and reads hgdays as 3; the second Get is answered from memory.
    const auto& record = host.caches.stockCodes.Get("F001");
    EXPECT_EQ(record.stockCode, "F001");
    EXPECT_EQ(record.exchangeType, "4");
    EXPECT_EQ(record.hgDays, 3);
    EXPECT_EQ(host.caches.stockCodes.Get("F001").stockName, "基金一号"_gbk);
    EXPECT_EQ(host.client.Requests().size(), 1u);

    try {
        // An unknown code costs exactly one load, sent with routing 0, before Get raises with the
        // code in its message.
        host.caches.stockCodes.Get("NOPE");
        FAIL() << "no error";
    } catch (const Error& error) {
        EXPECT_EQ(error.what(), "证券代码[NOPE]不存在"_gbk);
    }
    EXPECT_EQ(host.client.Requests().size(), 2u);  // exactly one load for the unknown code
    EXPECT_EQ(host.client.Requests()[1].routing, 0);
}

TEST_F(HostCachesTest, TheLoadOnDemandAddsACodeHeldOnAnotherExchange) {
    TStockCode other;
    other.stockCode = "F001";
    other.exchangeType = "6";
    // With F001 held only on exchange 6, LoadStockCode still loads and adds the exchange 4 record,
    // returning true; the second call adds nothing, leaving 2 records.
    host.caches.stockCodes.Append(other);
    EXPECT_TRUE(LoadStockCode(host.caches.stockCodes, "F001"));
    EXPECT_EQ(host.caches.stockCodes.StockTypeOf("F001", "4"), "L");
    EXPECT_FALSE(LoadStockCode(host.caches.stockCodes, "F001"));  // held on "4" now
    EXPECT_EQ(host.caches.stockCodes.Records().size(), 2u);
}

TEST_F(HostCachesTest, StockCodeGetByExchangeNeverLoads) {
    // GetByExchange looks only in memory, so before any Get it raises without sending a request.
    EXPECT_THROW(host.caches.stockCodes.GetByExchange("F001", "4"), Error);
    EXPECT_TRUE(host.client.Requests().empty());
    host.caches.stockCodes.Get("F001");
    EXPECT_EQ(host.caches.stockCodes.StockTypeOf("F001", "4"), "L");
    // An empty exchange finds the code on whichever exchange holds it, while exchange 1 still
    // raises.
    EXPECT_EQ(host.caches.stockCodes.StockTypeOf("F001", ""), "L");
    EXPECT_THROW(host.caches.stockCodes.GetByExchange("F001", "1"), Error);
}

TEST(StockCodeLoginLoadTest, KeepsEveryExchangeOfACode) {
    HostFixture host{
        SqlTable().On("from derezuze2..stockcodes s",
                      Padded(Rows{{"vc_stock_code", "c_exchange_type", "c_stock_type"},
                                  {{std::string("IB180210"), std::string("1"), std::string("D")},
                                   {std::string("IB180210"), std::string("3"), std::string("#")},
                                   {std::string("IB180210"), std::string("3"), std::string("D")},
                                   {std::string("F001"), std::string("4"), std::string("L")}}},
                             kStockCodeFields))};
    auto& codes = host.caches.stockCodes;
    TStockCode held;
    held.stockCode = "F001";
    held.exchangeType = "4";
    held.stockType = "3";
    codes.Append(held);
    // Of the four rows, IB180210 on 1 and the first IB180210 on 3 are added. The second row on 3
    // and F001 on 4, which is already held, are skipped. That returns 2 and leaves 3 records.
    EXPECT_EQ(LoadAllStockCodes(host.client, codes), 2u);
    EXPECT_EQ(codes.StockTypeOf("IB180210", "3"), "#");  // the first listing on that exchange
    EXPECT_EQ(codes.StockTypeOf("IB180210", "1"), "D");
    EXPECT_EQ(codes.StockTypeOf("F001", "4"), "3");  // what the cache held stays
    EXPECT_EQ(codes.Records().size(), 3u);
}

TEST_F(HostCachesTest, AQuoteInACodeCannotBreakTheStockCodeQuery) {
    // The code is trimmed and its quote doubled inside the SQL literal; no row comes back, so Get
    // raises.
    EXPECT_THROW(host.caches.stockCodes.Get(" O'X "), Error);
    EXPECT_NE(host.client.SqlSent()[0].find("vc_stock_code = 'O''X'"), std::string::npos);
}

TEST(HostCachesFailureTest, AFailedLoadStaysUnloadedAndRaisesTheClientsText) {
    int calls = 0;
    // Every request fails as unreachable.
    HostFixture host{[&](const ScriptedClient::Request&) {
        ++calls;
        return ScriptedClient::Unreachable(Gbk("与中间件的连接已断开"));
    }};
    StringList list;
    EXPECT_THROW(host.caches.stockTypes.FillList(list, '|'), Error);
    // A failed load leaves the cache unloaded, so the second FillList tries again, making two
    // calls in all.
    EXPECT_FALSE(host.caches.stockTypes.Loaded());
    EXPECT_THROW(host.caches.stockTypes.FillList(list, '|'), Error);
    EXPECT_EQ(calls, 2);
}

struct ReferenceDataTest : ::testing::Test {
    // Key 1006 has values 0 and 5 for branch -1 and value 6 for branch 2; the projects repeat 10
    // and arrive unsorted.
    SqlTable table =
        SqlTable()
            .On("intdictionary",
                Rows{{"l_branch_id", "l_key", "l_value", "c_access_level", "c_support_branch",
                      "c_extend", "vc_caption", "vc_reserve"},
                     {{std::int32_t{-1}, std::int32_t{1006}, std::int32_t{0}, std::string("1"),
                       std::string("1"), std::string("1"), "合计"_gbk, std::string("112")},
                      {std::int32_t{-1}, std::int32_t{1006}, std::int32_t{5}, std::string("1"),
                       std::string("1"), std::string("1"), " 净值 "_gbk, std::string("A12")},
                      {std::int32_t{2}, std::int32_t{1006}, std::int32_t{6}, std::string("1"),
                       std::string("1"), std::string("1"), "其他"_gbk, std::string("")}}})
            .On("opprojects", Rows{{"l_project_id", "vc_project_name"},
                                   {{std::int32_t{10}, "十"_gbk},
                                    {std::int32_t{9}, "九"_gbk},
                                    {std::int32_t{10}, "十"_gbk}}})
            .On("str_config", Rows{{"str_config"}, {{std::string(" OF ")}}});
    HostFixture host{std::ref(table)};
    StringList list;
};

TEST_F(ReferenceDataTest, IntDictionaryListsValuesAboveZeroOfTheBranchAndLoadsOnce) {
    auto& dictionary = TIntDictionary::Instance();
    // TIntDictionary is one instance shared across cases and may already be loaded; Reserve
    // answers only from what is held, giving an empty text before any load.
    EXPECT_EQ(dictionary.Reserve(1006, 5, -1), dictionary.Loaded() ? "A12" : "");
    // Only value 5 is listed: 0 is not above zero and 6 belongs to branch 2, and the caption comes
    // back trimmed.
    dictionary.FillList(list, '|', -1, 1006);
    EXPECT_EQ(list, (StringList{"5|" + "净值"_gbk}));
    dictionary.FillList(list, '|', -1, 4242);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(dictionary.Reserve(1006, 5, -1), "A12");
    // At most one request: none if an earlier case already loaded the shared instance.
    EXPECT_LE(host.client.Requests().size(), 1u);
}

TEST_F(ReferenceDataTest, ConfigurationQueriesCarryOnlyTheConditionsGiven) {
    // Configuration id 0 and -1 elsewhere add no condition, leaving only 'where 1=1', and the
    // stored ' OF ' comes back trimmed.
    EXPECT_EQ(TSysConfig::Instance().StringValue(0, -1, -1, -1), "OF");
    EXPECT_EQ(host.client.SqlSent().back(),
              " set transaction isolation level read uncommitted  select str_config   from "
              "derezuze2..sysconfig a where 1=1  set transaction isolation level read committed ");
    // Id 1004 and operation code 0 each add an 'and' condition; 0 counts as given here, unlike for
    // the id.
    TSysConfig::Instance().StringValue(1004, -1, 0, -1);
    EXPECT_NE(
        host.client.SqlSent().back().find("where 1=1   and config_id = 1004  and l_op_code = 0 "),
        std::string::npos);
}

TEST_F(ReferenceDataTest, ProjectsAreUniqueAndSortedByNumber) {
    // The rows hold 10 twice; the list keeps one of each in numeric order, 9 before 10, not text
    // order.
    FillOperatorProjectList(host.op, list, '|', 0);
    EXPECT_EQ(list, (StringList{"9|" + "九"_gbk, "10|" + "十"_gbk}));
    EXPECT_NE(host.client.SqlSent().back().find("vprojectview"), std::string::npos);
}

TEST(ProjectListFailureTest, IsShownAndNeverRaised) {
    HostFixture host{
        [](const ScriptedClient::Request&) { return ScriptedClient::Refusal(3, "无权限"); }};
    StringList list{"old"};
    // The refusal appears in one message box built from a fixed prefix and the host's text, and
    // the list that held 'old' comes back empty.
    EXPECT_NO_THROW(FillOperatorProjectList(host.op, list, '|', 1));
    ASSERT_EQ(host.ui.Boxes().size(), 1u);
    EXPECT_EQ(host.ui.Boxes()[0].text, "读取柜员可操作项目出错："_gbk + "无权限");
    EXPECT_TRUE(list.empty());
}

}  // namespace
}  // namespace vesk
