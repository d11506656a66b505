/*
 * Tests ImportDbfFile against a scripted back office. Each test writes a dBase table with
 * test::WriteDbfTable, points a task of the TTransMission window at it through Task, and runs the
 * import. It then checks the window's log lines and the requests the client recorded, filtered by
 * function number through Sent. FakeBackOffice answers by function and by the request's text, so
 * one fund or bond code can be made to refuse, go unanswered or be missing. SetUp builds the
 * window over the fixture's dates, VESK.ini and three cached funds, so it must run before Task.
 * The last test checks BondPropertyInsertSql on its own.
 */
#include "imports/dbf_import.h"
#include "module/builtin_operations.h"

#include <gtest/gtest.h>

#include <tuple>

#include "common/text.h"
#include "imports/bond_property.h"
#include "imports/price_push.h"
#include "support/dbf_writer.h"
#include "support/host_fixture.h"
#include "support/readouts.h"
#include "tasks/trans_mission.h"

namespace vesk {
namespace {

using test::HostFixture;
using test::Rows;
using test::ScriptedClient;

// Six task types under dictionary key 100101, codes 1, 2, 3, 4, 7 and 8, all with the same
// caption. Task looks a mission up by one of these codes, and the log lines begin with
// "code|caption", as in "4|任务".
Rows TaskTypes() {
    Rows rows{{"l_key", "c_value", "vc_caption"}, {}};
    for (const char* code : {"1", "2", "3", "4", "7", "8"}) {
        rows.rows.push_back({std::int32_t{100101}, std::string(code), "任务"_gbk});
    }
    return rows;
}

// A back office that knows the prefixes, one fund "OF000001" on exchange "4", and refuses the
// net value of one fund.
struct FakeBackOffice {
    // Rules are tried in order, so the per-code refusals and losses come before the catch-all
    // success for every function other than 6900. Among 6900 queries, the first SQL fragment found
    // decides the answer.
    ScriptedClient::Answer operator()(const ScriptedClient::Request& request) const {
        const std::string sql = request.Sql();
        auto has = [&sql](const char* text) { return sql.find(text) != std::string::npos; };
        if (request.function == 6166 && request.Text("vc_stock_code") == "OF000002") {
            return ScriptedClient::Refusal(3, "代码不存在"_gbk, 17);
        }
        if (request.function == 6166 && request.Text("vc_stock_code") == "OF000003") {
            // This answer has no error_no column, only an error_info row. The number logged after
            // the message is therefore the return code 8, as the refused-push case expects.
            return ScriptedClient::Answer{8, Rows{{"error_info"}, {{"已停牌"_gbk}}}, {}};
        }
        if ((request.function == 6118 && request.Text("vc_report_code") == "000008") ||
            (request.function == 1202 && request.Text("stock_code") == "IB000008") ||
            (request.function == 6901 && has("IB000008"))) {  // lost: nothing of it answers
            return ScriptedClient::Unreachable("与中间件的连接已断开"_gbk);
        }
        if ((request.function == 6118 && request.Text("vc_report_code") == "000009") ||
            (request.function == 1202 && request.Text("stock_code") == "IB000009")) {
            // Both the bond-quote and the bond-registration path are refused for code 000009 with
            // number 5. The quote import logs "拒绝[5]", while the 6118 refusal appears as a message
            // box instead of a log line.
            return ScriptedClient::Refusal(2, "拒绝"_gbk, 5);
        }
        if (request.function != 6900) {
            return ScriptedClient::Success();
        }
        // A dictionary query that lacks a "where l_key" filter also gets a seventh row with code
        // "!". Only a filtered query yields exactly the six task types.
        if (has("derezuze2..dictionary")) {
            auto rows = TaskTypes();
            if (!has("where l_key")) {
                rows.rows.push_back({std::int32_t{100101}, std::string("!"), "任务类型"_gbk});
            }
            return ScriptedClient::Success(rows);
        }
        // The config rows give the code prefixes: IB for bonds (1008), and OF, OM, XF and XM for
        // 1004, 1005, 1010 and 1011. The tests see them as the IB, OF and OM codes in the
        // requests.
        if (has("config_id = 1008")) {
            return ScriptedClient::Success(Rows{{"str_config"}, {{std::string("IB")}}});
        }
        for (const auto& [id, prefix] :
             {std::pair{"config_id = 1004", "OF"}, std::pair{"config_id = 1005", "OM"},
              std::pair{"config_id = 1010", "XF"}, std::pair{"config_id = 1011", "XM"}}) {
            if (has(id)) {
                return ScriptedClient::Success(Rows{{"str_config"}, {{std::string(prefix)}}});
            }
        }
        // Only exchange "6" is listed. In the tests below, net-value and bond records with another
        // market are the ones that fail.
        if (has("exchangesinfo")) {
            return ScriptedClient::Success(
                Rows{{"c_exchange_type", "vc_exchange_name", "vc_exchange_caption", "vc_property",
                      "c_stop", "c_square_times", "c_stockholder_register", "l_am_open_time",
                      "l_am_close_time", "l_pm_open_time", "l_pm_close_time", "l_account_len"},
                     {{std::string("6"), std::string(""), std::string(""), std::string("1"),
                       std::string(""), std::string(""), std::string(""), 0, 0, 0, 0, 0}}});
        }
        if (has("vc_report_code = '")) {  // the lookup by exchange and report code
            // The report code is the text between the last "= '" and the next quote. For "...
            // vc_report_code = '000001'" it is 000001, so the report code must be the statement's
            // last quoted value.
            const auto at = sql.rfind("= '") + 3;
            const std::string report = sql.substr(at, sql.find('\'', at) - at);
            if (report == "999999") {
                // An empty result: the fund does not exist, and the import fails naming the
                // prefixed code, e.g. OF999999.
                return ScriptedClient::Success(Rows{{"vc_stock_code"}, {}});
            }
            if (report == "888888") {
                return ScriptedClient::Unreachable("与中间件的连接已断开"_gbk);
            }
            // The code comes back padded with spaces, " OF000001 ". The test at the first push
            // expects it trimmed.
            return ScriptedClient::Success(Rows{{"vc_stock_code"}, {{" OF" + report + " "}}});
        }
        return ScriptedClient::Success();
    }
};

// The rows below give values in this order. SCJZ is the field named by the number errors and JYRQ
// the field named by the integer errors.
const StringList kNetValueFields = {"JYSC|C|1|0", "JJDM|C|6|0", "JYRQ|N|8|0", "JJJC|C|20|0",
                                    "SCJZ|N|10|4"};
const StringList kBondQuoteFields = {"JYSC|C|1|0", "ZXJ|N|10|4", "CJJE|N|16|2", "CJSL|N|16|2",
                                     "ZQDM|C|10|0"};
const StringList kBondInfoFields = {"ZQLX|C|1|0", "JYSC|C|1|0",  "ZQDM|C|10|0", "ZQJC|C|20|0",
                                    "FXRH|N|6|0", "ZQME|N|10|2", "SSRQ|N|8|0",  "JSRQ|N|8|0",
                                    "QXRQ|N|8|0", "JXTS|N|4|0",  "ZQQX|N|6|2",  "ZNLL|N|8|4",
                                    "PXJG|N|4|0"};

// Each test gets a fresh fixture and window, so request lists and logs start empty, except where
// one test runs several imports.
struct DbfImportTest : ::testing::Test {
    HostFixture host{FakeBackOffice{}};
    std::unique_ptr<TTransMission> window;

    void SetUp() override {
        host.systemInfo.loaded = true;
        // Business date 20261212 and previous date 20261211. A net value dated on the business
        // date is pushed to both, and a path written as navYYYYMMDD.dbf opens nav20261212.dbf.
        host.systemInfo.initDate = 20261212;
        host.systemInfo.lastInitDate = 20261211;
        // The fund exchange type 4 read from VESK.ini is the c_exchange_type of every fund push
        // and registration below.
        host.dir.Write("VESK.ini", "[FEXCTYPE]\nFFUNDTYPE=4\n");
        // The three funds the cache knows on exchange 4 with stock type L. OF000002 and OF000003
        // are the ones FakeBackOffice refuses at push time.
        for (const char* code : {"OF000001", "OF000002", "OF000003"}) {
            TStockCode fund;
            fund.stockCode = code;
            fund.exchangeType = "4";
            fund.stockType = "L";
            host.caches.stockCodes.Append(fund);
        }
        window = std::make_unique<TTransMission>(BuiltInOperations());
    }

    TMission& Task(const char* code, const std::string& path) {
        // Dereferences the lookup directly, so only task codes present in TaskTypes may be passed.
        TMission& task = *window->MissionWithCode(code);
        task.Path = path;
        return task;
    }

    std::vector<std::string> Log() const { return test::LogLines(window->Log()); }

    // Keeps the order in which the client recorded the requests, so index 0 is the first request
    // of that function.
    std::vector<const ScriptedClient::Request*> Sent(int function) const {
        std::vector<const ScriptedClient::Request*> sent;
        for (const auto& request : host.client.Requests()) {
            if (request.function == function) {
                sent.push_back(&request);
            }
        }
        return sent;
    }
};

TEST_F(DbfImportTest, CountsRejectedRecordsAndReportsBothCounts) {
    std::vector<StringList> rows;
    for (int i = 0; i < 10; ++i) {
        // Records 4 and 8 carry market "1", which is not listed. That gives 8 pushes, 2 failures,
        // and two market-error lines, of which log[1] is the first.
        const bool wrongMarket = i == 3 || i == 7;
        rows.push_back({wrongMarket ? "1" : "6", "000001", "20261101", "基金一号"_gbk, "1.2345"});
    }
    const std::string path = host.dir.File("nav20261212.dbf");
    test::WriteDbfTable(path, kNetValueFields, rows);
    // The dated name resolves through the business date to the nav20261212.dbf written above.
    EXPECT_FALSE(ImportDbfFile(*window, Task("4", host.dir.File("navYYYYMMDD.dbf"))));
    const auto log = Log();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0], "操作 4|任务,数据导入中，请稍等......"_gbk);
    EXPECT_EQ(log[1], "错误 4|任务\"交易市场错误！\""_gbk);
    EXPECT_EQ(log[3], "操作 4|任务,数据导入错误,成功条数=8,失败条数=2"_gbk);
    const auto pushes = Sent(6166);
    ASSERT_EQ(pushes.size(), 8u);  // an older date: one push each, with its own date
    EXPECT_EQ(pushes[0]->Text("l_date"), "20261101");
    EXPECT_EQ(pushes[0]->Text("vc_stock_code"), "OF000001");
    EXPECT_EQ(pushes[0]->Text("c_exchange_type"), "4");
    EXPECT_EQ(pushes[0]->Text("c_stock_type"), "L");
    EXPECT_EQ(pushes[0]->Text("en_last_price"), "1.2345");
}

// 停止 pressed after the third record: the import ends there with one line of how far it got
// instead of its result line, which would count the unread records as failed.
TEST_F(DbfImportTest, AStopEndsTheImportAtTheNextRecordWithItsCounts) {
    // Ten identical records, so the count of pushes shows exactly where the stop took effect.
    std::vector<StringList> rows(10, {"6", "000001", "20261101", "基金一号"_gbk, "1.2345"});
    test::WriteDbfTable(host.dir.File("nav.dbf"), kNetValueFields, rows);
    int messages = 0;
    host.ui.OnProcessMessages([&] {
        // The first call opens the progress window; one follows each record handled.
        if (++messages == 4) {
            // The stop is pressed from inside the fourth message pump, which comes after the third
            // record. The import therefore reports 3/10 and sends three pushes, and the progress
            // window is gone afterwards.
            host.ui.QueueAnswer(MessageAnswer::Ok);
            CurrentProgress()->hbbStopClick();
        }
    });
    EXPECT_FALSE(ImportDbfFile(*window, Task("4", host.dir.File("nav.dbf"))));
    EXPECT_EQ(Log(), (std::vector<std::string>{"操作 4|任务,数据导入中，请稍等......"_gbk,
                                               "操作 4|任务,数据导入已停止，已处理3/10条"_gbk}));
    EXPECT_EQ(Sent(6166).size(), 3u);
    EXPECT_EQ(CurrentProgress(), nullptr);
}

TEST_F(DbfImportTest, ACurrentNetValueGoesToTheBusinessDateAndThePreviousOne) {
    // Dated 20261212, the business date, so one record makes two pushes. OF000002 is refused at
    // the first push.
    test::WriteDbfTable(host.dir.File("nav.dbf"), kNetValueFields,
                        {{"6", "000002", "20261212", "基金二号"_gbk, "1.5"}});
    EXPECT_FALSE(ImportDbfFile(*window, Task("4", host.dir.File("nav.dbf"))));
    const auto pushes = Sent(6166);
    ASSERT_EQ(pushes.size(), 2u);  // the second goes out although the first was refused
    EXPECT_EQ(pushes[0]->Text("l_date"), "20261212");
    EXPECT_EQ(pushes[1]->Text("l_date"), "20261211");
    EXPECT_EQ(pushes[0]->routing, 7);
    const auto log = Log();
    EXPECT_EQ(log[1], "错误 代码不存在[17]"_gbk);
    // A record whose push the back office refused is not imported.
    EXPECT_EQ(log.back(), "操作 4|任务,数据导入错误,成功条数=0,失败条数=1"_gbk);
}

TEST_F(DbfImportTest, ARefusedPushCountsItsRecordAsFailed) {
    struct Case {
        const char* code;
        std::string path;
        StringList fields;
        std::vector<StringList> rows;  // the second record is refused
        std::vector<std::string> logged;
    };
    // Each case pairs a task code with its field layout. The first record of each goes through and
    // the second hits a refusal, so every case ends with 1 success and 1 failure.
    const Case cases[] = {
        {"4",
         "nav.dbf",
         kNetValueFields,
         {{"6", "000001", "20261101", "A", "1"}, {"6", "000003", "20261101", "B", "1"}},
         {"错误 已停牌[8]"_gbk}},  // no error_no: the return code is the number
        {"3",
         "q.dbf",
         kBondQuoteFields,
         {{"5", "1", "1", "1", "000001"}, {"5", "1", "1", "1", "000009"}},
         {"错误 拒绝[5]"_gbk}},
        {"1",
         "b.dbf",
         kBondInfoFields,
         {{"3", "5", "000001", "A", "1", "100", "0", "0", "0", "0", "0", "0", "0"},
          {"3", "5", "000009", "B", "1", "100", "0", "0", "0", "0", "0", "0", "0"}},
         {}},  // 6118 shows its box
    };
    for (const auto& c : cases) {
        // The log grows across cases, so only the lines written by this case's import are
        // compared.
        const std::size_t from = Log().size();
        test::WriteDbfTable(host.dir.File(c.path), c.fields, c.rows);
        EXPECT_FALSE(ImportDbfFile(*window, Task(c.code, host.dir.File(c.path)))) << c.code;
        auto log = Log();
        log.erase(log.begin(), log.begin() + static_cast<std::ptrdiff_t>(from));
        // A start line, the refusal lines of this case, then the summary. The bond-information
        // case has none in between, since its refusal shows a box.
        ASSERT_EQ(log.size(), 2 + c.logged.size()) << c.code;
        for (std::size_t i = 0; i < c.logged.size(); ++i) {
            EXPECT_EQ(log[1 + i], c.logged[i]) << c.code;
        }
        EXPECT_EQ(log.back(), "操作 "_gbk + c.code + "|任务,数据导入错误,成功条数=1,失败条数=1"_gbk)
            << c.code;
    }
    ASSERT_EQ(host.ui.Boxes().size(), 1u);
    EXPECT_EQ(host.ui.Boxes()[0].text, "拒绝"_gbk);
    // The bond's properties still go in for the refused code.
    EXPECT_EQ(Sent(6901).size(), 2u);
}

// A lost back office ends the bond imports at the first record it leaves unanswered, instead
// of failing every remaining record alike.
TEST_F(DbfImportTest, ALostBackOfficeEndsTheImportAtTheFirstUnansweredRecord) {
    // Both bond records carry 000008, so a second registration request would show up in Sent(6118)
    // if the import went on.
    const std::vector<std::string> bondInfo = {"3", "5", "000008", "A", "1", "100", "0",
                                               "0", "0", "0",      "0", "0", "0"};
    test::WriteDbfTable(host.dir.File("b.dbf"), kBondInfoFields, {bondInfo, bondInfo});
    test::WriteDbfTable(host.dir.File("q.dbf"), kBondQuoteFields,
                        {{"5", "1", "1", "1", "000008"}, {"5", "1", "1", "1", "000001"}});
    for (const auto& [code, file, function] :
         {std::tuple{"1", "b.dbf", 6118}, std::tuple{"3", "q.dbf", 1202}}) {
        EXPECT_FALSE(ImportDbfFile(*window, Task(code, host.dir.File(file)))) << code;
        EXPECT_EQ(Sent(function).size(), 1u) << code;
        EXPECT_EQ(Log().back(),
                  "错误 "_gbk + code + "|任务,数据导入失败：与中间件的连接已断开"_gbk);
        // Clears the recorded requests so the next task's count starts from zero.
        host.client.ClearRequests();
    }
}

TEST_F(DbfImportTest, AnUnlistedFundIsLookedUpWithThePrefixAndNamedWhenMissing) {
    test::WriteDbfTable(
        host.dir.File("nav.dbf"), kNetValueFields,
        {{"6", "000001", "20261101", "A", "1"}, {"6", "999999", "20261101", "B", "1"}});
    // The first record is pushed. The second, 999999, has no row in the lookup, so the import ends
    // with a failure naming OF999999 instead of a summary.
    EXPECT_FALSE(ImportDbfFile(*window, Task("4", host.dir.File("nav.dbf"))));
    EXPECT_EQ(Sent(6166)[0]->Text("vc_stock_code"), "OF000001");  // the lookup's code, trimmed
    EXPECT_EQ(Log().back(), "错误 4|任务,数据导入失败：证券代码[OF999999]不存在"_gbk);

    // Report code 888888 makes the lookup itself unreachable.
    test::WriteDbfTable(host.dir.File("nav.dbf"), kNetValueFields,
                        {{"6", "888888", "20261101", "A", "1"}});
    EXPECT_FALSE(ImportDbfFile(*window, Task("4", host.dir.File("nav.dbf"))));
    // A lookup that could not be made ends the import with its own reason.
    EXPECT_EQ(Log().back(), "错误 4|任务,数据导入失败：执行6900错与中间件的连接已断开"_gbk);
}

TEST_F(DbfImportTest, DeletedRecordsAreNeitherImportedNorCounted) {
    const std::string path = host.dir.File("nav.dbf");
    test::WriteDbfTable(path, kNetValueFields,
                        {{"6", "000001", "20261101", "A", "1"},
                         {"1", "000001", "20261101", "B", "1"},
                         {"6", "000001", "20261102", "C", "1"}});
    // Marks are 1-based. Record 2 has market "1" and record 3 is valid, yet neither is counted as
    // success or failure, so only record 1 is imported and the result is true.
    test::MarkDbfRecordDeleted(path, 2);  // would be rejected
    test::MarkDbfRecordDeleted(path, 3);  // would be imported
    EXPECT_TRUE(ImportDbfFile(*window, Task("4", path)));
    EXPECT_EQ(Log().back(), "操作 4|任务,数据导入成功,成功条数=1"_gbk);
    const auto pushes = Sent(6166);
    ASSERT_EQ(pushes.size(), 1u);
    EXPECT_EQ(pushes[0]->Text("vc_stock_name"), "A");
}

// Record 4's blank JYRQ is accepted as 0, so it is the one record pushed.
TEST_F(DbfImportTest, AFieldThatIsNoNumberIsAnErrorOfItsRecord) {
    // Beyond a double, blank where a number is needed, text in an integer field: each record is
    // refused with its line, and the records after it still go.
    test::WriteDbfTable(host.dir.File("nav.dbf"), kNetValueFields,
                        {{"6", "000001", "20261101", "A", "1e400"},
                         {"6", "000001", "20261101", "B", ""},
                         {"6", "000001", "2026-11", "C", "1"},
                         {"6", "000001", "", "D", "1.5"}});
    EXPECT_FALSE(ImportDbfFile(*window, Task("4", host.dir.File("nav.dbf"))));
    EXPECT_EQ(Log(), (std::vector<std::string>{
                         "操作 4|任务,数据导入中，请稍等......"_gbk,
                         "错误 4|任务,第1条记录字段SCJZ[1e400]不是有效的数字"_gbk,
                         "错误 4|任务,第2条记录字段SCJZ[]不是有效的数字"_gbk,
                         "错误 4|任务,第3条记录字段JYRQ[2026-11]不是有效的整数"_gbk,
                         "操作 4|任务,数据导入错误,成功条数=1,失败条数=3"_gbk,
                     }));
    // A blank integer field is 0, as it always was.
    const auto pushes = Sent(6166);
    ASSERT_EQ(pushes.size(), 1u);
    EXPECT_EQ(pushes[0]->Text("l_date"), "0");
}

TEST_F(DbfImportTest, DeletedRecordsAfterADateStopCountNowhere) {
    const std::string path = host.dir.File("jsz.dbf");
    // Three records of task 8. The two dated 20261211 are then deleted, leaving only the one dated
    // 20200101.
    test::WriteDbfTable(
        path, {"val_day|C|8|0", "product_id|C|20|0", "net_val|N|12|4"},
        {{"20200101", "JSZ0001", "1"}, {"20261211", "JSZ0001", "1"}, {"20261211", "JSZ0001", "1"}});
    test::MarkDbfRecordDeleted(path, 2);
    test::MarkDbfRecordDeleted(path, 3);
    EXPECT_FALSE(ImportDbfFile(*window, Task("8", path)));
    // The one live record is counted as not processed, the deleted ones nowhere, and the import
    // returns false.
    EXPECT_EQ(Log().back(), "操作 8|任务,数据处理,更新条数=0,未处理条数=1"_gbk);
}

const StringList kFundInfoFields = {"FXFL|C|1|0", "TGSC|C|1|0",  "TZFL|C|2|0",
                                    "JJDM|C|6|0", "JJJC|C|20|0", "JJGS|N|6|0"};

TEST_F(DbfImportTest, FundInformationTypesPrefixesAndOtherTypes) {
    // The fourth record, 000104 with FXFL 9, is the one refused and the only one missing from the
    // expected list.
    test::WriteDbfTable(host.dir.File("f.dbf"), kFundInfoFields,
                        {{"2", "6", "7", "000101", "货币一号"_gbk, "88"},
                         {"3", "6", "1", "000102", "B", "0"},
                         {"1", "1", "2", "000103", "C", "0"},
                         {"9", "1", "1", "000104", "D", "0"},
                         {"4", "6", "5", "000105", "E", "0"},
                         {"", "1", "6", "000106", "F", "0"},
                         {"2", "6", "71", "000107", "G", "0"}});
    EXPECT_FALSE(ImportDbfFile(*window, Task("2", host.dir.File("f.dbf"))));
    const auto log = Log();
    EXPECT_EQ(log[1], "错误 2|任务\"托管市场错误！\""_gbk);
    EXPECT_EQ(log.back(), "操作 2|任务,数据导入错误,成功条数=6,失败条数=1"_gbk);
    struct Expected {
        const char* code;
        const char* stockType;
        const char* otherType;
    };
    // A type "3", "7" or "T" fund takes the open-end prefix, whatever record came before it.
    const Expected expected[] = {{"OM000101", "5", "4"}, {"OF000102", "7", "1"},
                                 {"OF000103", "3", "2"}, {"OF000105", "T", "3"},
                                 {"OF000106", "4", "5"}, {"OF000107", "4", "4"}};
    const auto codes = Sent(6118);
    ASSERT_EQ(codes.size(), std::size(expected));
    for (std::size_t i = 0; i < codes.size(); ++i) {
        EXPECT_EQ(codes[i]->Text("vc_stock_code"), expected[i].code) << i;
        EXPECT_EQ(codes[i]->Text("c_stock_type"), expected[i].stockType) << i;
        EXPECT_EQ(codes[i]->Text("c_other_type"), expected[i].otherType) << i;
        EXPECT_EQ(codes[i]->Text("c_exchange_type"), "4") << i;
        EXPECT_EQ(codes[i]->Text("l_date"), "20261212") << i;
    }
    EXPECT_EQ(codes[0]->Text("vc_report_code"), "000101");
    EXPECT_EQ(codes[0]->Text("vc_stock_name"), "货币一号"_gbk);
    // JJGS 88 travels as l_publish_company_id.
    EXPECT_EQ(codes[0]->Text("l_publish_company_id"), "88");
}

TEST_F(DbfImportTest, AMissingFileOrFieldEndsTheImport) {
    // A missing file writes only its failure line.
    EXPECT_FALSE(ImportDbfFile(*window, Task("4", host.dir.File("none.dbf"))));
    // A table with only JYSC lacks the other quote fields. This import writes its start line and
    // then the failure, which makes 3 lines in all.
    test::WriteDbfTable(host.dir.File("quotes.dbf"), {"JYSC|C|1|0"}, {{"5"}});
    EXPECT_FALSE(ImportDbfFile(*window, Task("3", host.dir.File("quotes.dbf"))));
    const auto log = Log();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].rfind("错误 4|任务,数据导入失败："_gbk, 0), 0u);
    EXPECT_EQ(log[2].rfind("错误 3|任务,数据导入失败："_gbk, 0), 0u);
}

TEST_F(DbfImportTest, BondQuotesGoOutOnExchangeThreeWithTheBondPrefix) {
    // The second record's market "1" is refused, which leaves one quote request.
    test::WriteDbfTable(
        host.dir.File("q.dbf"), kBondQuoteFields,
        {{"5", "101.25", "1000000.6", "2500.75", "180210"}, {"1", "0", "0", "0", "X"}});
    EXPECT_FALSE(ImportDbfFile(*window, Task("3", host.dir.File("q.dbf"))));
    const auto quotes = Sent(1202);
    ASSERT_EQ(quotes.size(), 1u);
    // A quote request always carries 30 fields, whatever the table holds.
    EXPECT_EQ(quotes[0]->fields.size(), 30u);
    EXPECT_EQ(quotes[0]->Text("exchange_type"), "3");
    EXPECT_EQ(quotes[0]->Text("stock_code"), "IB180210");
    EXPECT_EQ(quotes[0]->Text("last_price"), "101.2500");       // precision 4
    EXPECT_EQ(quotes[0]->Text("business_balance"), "1000001");  // precision 0
    EXPECT_EQ(quotes[0]->Text("business_amount"), "2500.75");   // precision 2
    EXPECT_EQ(Log().back(), "操作 3|任务,数据导入错误,成功条数=1,失败条数=1"_gbk);
}

TEST_F(DbfImportTest, BondInformationRegistersTheCodeAndItsProperties) {
    // The first record has a blank ZQME. The second is market 7 with type K, refused as in the
    // next test. The third, type 3 on market 5, is registered as IB180212 along with its
    // properties.
    test::WriteDbfTable(host.dir.File("b.dbf"), kBondInfoFields,
                        {{"K", "5", "180210", "18国开10"_gbk, "1", "", "20180101", "20280101",
                          "20180102", "365", "10", "4.5", "1"},
                         {"K", "7", "180211", "x", "1", "100", "0", "0", "0", "0", "0", "0", "0"},
                         {"3", "5", "180212", "18附息"_gbk, "1", "100", "20180101", "20280101",
                          "20180102", "365", "10", "4.5", "1"}});
    EXPECT_FALSE(ImportDbfFile(*window, Task("1", host.dir.File("b.dbf"))));
    // The blank face value refuses the first record before any request; the third goes.
    EXPECT_EQ(Log()[1], "错误 1|任务,第1条记录字段ZQME[]不是有效的数字"_gbk);
    EXPECT_EQ(Log().back(), "操作 1|任务,数据导入错误,成功条数=1,失败条数=2"_gbk);
    const auto codes = Sent(6118);
    ASSERT_EQ(codes.size(), 1u);
    EXPECT_EQ(codes[0]->Text("vc_stock_code"), "IB180212");
    EXPECT_EQ(Sent(6901).size(), 1u);
}

TEST_F(DbfImportTest, BondInformationRequestsAndStatement) {
    test::WriteDbfTable(host.dir.File("b.dbf"), kBondInfoFields,
                        {{"K", "5", "180210", "18国开10"_gbk, "12", "100", "20180101", "20280101",
                          "20180102", "365", "10", "3.12", "2"},
                         {"K", "7", "180211", "x", "1", "100", "0", "0", "0", "0", "0", "0", "0"}});
    EXPECT_FALSE(ImportDbfFile(*window, Task("1", host.dir.File("b.dbf"))));
    const auto codes = Sent(6118);
    ASSERT_EQ(codes.size(), 1u);
    EXPECT_EQ(codes[0]->Text("vc_stock_code"), "IB180210");
    EXPECT_EQ(codes[0]->Text("vc_report_code"), "180210");
    EXPECT_EQ(codes[0]->Text("c_stock_type"), "#");
    EXPECT_EQ(codes[0]->Text("c_exchange_type"), "3");
    EXPECT_EQ(codes[0]->Text("l_date"), "20261212");
    EXPECT_EQ(codes[0]->Text("l_publish_company_id"), "12");
    EXPECT_EQ(codes[0]->Text("c_other_type"), " ");
    EXPECT_EQ(codes[0]->Text("en_face_value"), "100");
    // Built from the first record: SSRQ, JSRQ and QXRQ become the three dates, JXTS the rate days,
    // ZQQX the limit, ZNLL the year rate and PXJG the pay interval. Interest is 0 and autoCal is
    // "1".
    BondProperty expected;
    expected.exchangeType = "3";
    expected.stockCode = "IB180210";
    expected.publishDate = 20180101;
    expected.endDate = 20280101;
    expected.beginCalDate = 20180102;
    expected.rateDays = 365;
    expected.existLimit = 10;
    expected.yearRate = 3.12;  // a rate with decimals, not cut to 3
    expected.payInterval = 2;
    expected.interest = 0;
    expected.autoCal = "1";
    const auto statements = Sent(6901);
    ASSERT_EQ(statements.size(), 1u);
    // The properties statement is exactly BondPropertyInsertSql with the business date 20261212 as
    // its second argument.
    EXPECT_EQ(statements[0]->Sql(), BondPropertyInsertSql(expected, 20261212));
    EXPECT_EQ(Log()[1], "错误 1|任务\"交易市场或证券类型错误！\""_gbk);
}

TEST_F(DbfImportTest, OtherTaskCodesCountEveryRecordWithoutRequests) {
    test::WriteDbfTable(host.dir.File("x.dbf"), {"A|C|1|0"}, {{"1"}, {"2"}});
    // Task 7 reads any table and counts each record as a success without sending anything.
    EXPECT_TRUE(ImportDbfFile(*window, Task("7", host.dir.File("x.dbf"))));
    EXPECT_EQ(Log().back(), "操作 7|任务,数据导入成功,成功条数=2"_gbk);
}

TEST(BondPropertySqlTest, IsTheInsertIfMissingStatementWithQuotesDoubled) {
    BondProperty bond;
    bond.exchangeType = "3";
    bond.stockCode = "IB1";
    bond.interest = 0.5;
    bond.payInterval = 1;
    bond.yearRate = 4.5;
    bond.existLimit = 10;
    bond.rateDays = 365;
    bond.beginCalDate = 20180102;
    bond.endDate = 20280101;
    bond.publishDate = 20180101;
    // The quote in O'K is doubled to 'O''K' inside the statement.
    bond.summary = "O'K";
    bond.autoCal = "1";
    // The insert runs only if no row has the same exchange and code. The second argument 20261212
    // ends up in l_reserve.
    EXPECT_EQ(BondPropertyInsertSql(bond, 20261212),
              "if not exists (select 1 from derezuze2..bondproperty    Where c_exchange_type = "
              "'3'         and vc_stock_code = 'IB1' )  begin Insert "
              "derezuze2..bondproperty(c_exchange_type, vc_stock_code, l_publish_date,        "
              "l_end_date, l_begincal_date, en_exist_limite, en_year_rate, l_rate_days,        "
              "en_pay_inteval, en_interest, c_autocal, vc_summary, l_reserve )     Values(        "
              "'3',       'IB1',       20180101,       20280101,       20180102,       10,       "
              "4.5,       365,       1,       0.5,       '1',       'O''K' , 20261212) end ");
}

}  // namespace
}  // namespace vesk
