/*
 * Runs SQL against a back office seeded with demo data and checks the answers as the module reads
 * them back. ModuleSqlTest builds a database in a temporary folder under a manual clock, and Query
 * runs a batch and reopens its encoded answer. ModuleReadsTest works through a network connection
 * instead. Its Forward relays each request that the host fixture's scripted client records to a
 * TestBackOffice, so the module's own loaders run unchanged. Select sends SQL straight over that
 * connection to check what those loaders wrote.
 */
#include <gtest/gtest.h>

#include "backoffice/database.h"
#include "backoffice/function_registry.h"
#include "backoffice/schema.h"
#include "common/clock.h"
#include "common/error.h"
#include "common/text.h"
#include "context/host_caches.h"
#include "context/reference_data.h"
#include "context/system_info.h"
#include "imports/bond_property.h"
#include "jsz/net_value_import.h"
#include "middleware/function_requests.h"
#include "platform/tcp_comm_client.h"
#include "support/backoffice_fixture.h"
#include "support/host_fixture.h"
#include "support/readouts.h"
#include "support/temp_dir.h"

// Every SQL text that the module sends runs against the demo data, through the rewriter and the
// answer encoding, and reads back as the module reads it.
namespace vesk::backoffice {
namespace {

class ModuleSqlTest : public ::testing::Test {
  protected:
    // Members start in declaration order. dir_ and clock_ exist before scoped_ installs the clock
    // and before database_ opens its files, so the schema and demo seed are written on the clock's
    // day.
    ModuleSqlTest() : clock_(20240105, 93000), scoped_(clock_), database_(dir_.Path(), true) {
        CreateSchema(database_);
        SeedDemo(database_);
    }

    // Runs `utf8Sql` as function 6900 does and opens the encoded answer.
    TUnpackSection& Query(const std::string& utf8Sql) {
        // Going through Answer::Encode and TUnpack checks the answer encoding, not only the rows
        // the database returns.
        Answer answer;
        answer.SetRows(database_.RunBatch(Gbk(utf8Sql)));
        // The buffer and the unpacker are members, so the section this call returns stays usable
        // after it. The next Query reopens the same unpack_.
        encoded_ = answer.Encode();
        unpack_.Open(encoded_.data(), static_cast<int>(encoded_.size()));
        return unpack_.GetSection(0);
    }
    std::string Text(TUnpackSection& rows, const char* field) {
        // Field text comes back in GBK and is converted so that it compares with the UTF-8
        // literals.
        return Utf8(rows.FieldByName(field).GetAsString());
    }

    test::TempDir dir_;
    ManualClock clock_;
    ScopedClock scoped_;
    Database database_;
    std::string encoded_;
    TUnpack unpack_;
};

TEST_F(ModuleSqlTest, InitialisingAnotherDayMovesTheDates) {
    // The clock moves to a later day than the one the data was seeded on.
    clock_.Set(20240108, 80000);
    InitialiseToday(database_);
    // The first call moves the seeded day into l_lastinit_date and stores the new day in
    // l_init_date. A second call on that same day leaves both as they are, which is why the last
    // date is still the seeded one.
    InitialiseToday(database_);  // the same day twice keeps the last date
    auto& info = Query("SELECT l_lastinit_date, l_init_date FROM derezuze2..systeminfo");
    EXPECT_EQ(info.FieldByName("l_init_date").GetAsInteger(), 20240108);
    EXPECT_EQ(info.FieldByName("l_lastinit_date").GetAsInteger(), 20240105);
}

TEST_F(ModuleSqlTest, FailuresAreRefusedAndUndone) {
    struct Case {
        const char* sql;
        const char* error;
    };
    const Case cases[] = {
        {"select x from derezuze2..nosuchtable",
         "SQL执行错误：no such table: derezuze2.nosuchtable"},
        {"select getdate()", "SQL执行错误：no such function: getdate"},
        {"select \"c_value\" from derezuze2..dictionary where \"nosuch\" = 1",
         "SQL执行错误：no such column: nosuch"},
        {"select @x", "SQL执行错误：无法转换的SQL：不支持变量@x"},
    };
    for (const Case& c : cases) {
        // Each case must throw. If RunBatch returns, ADD_FAILURE records the text that was wrongly
        // accepted.
        try {
            database_.RunBatch(Gbk(c.sql));
            ADD_FAILURE() << c.sql;
        } catch (const Error& error) {
            // Messages are compared whole after conversion to UTF-8, so both the fixed prefix and
            // the database's detail must match.
            EXPECT_EQ(Utf8(error.what()), c.error);
        }
    }
    // The first statement of a failing batch is undone.
    EXPECT_THROW(database_.RunBatch(Gbk("delete from derezuze2..dictionary  select x from nosuch")),
                 Error);
    // The batch's delete ran before the bad select failed. 18 rows is the full seeded dictionary,
    // so the count shows the delete was rolled back.
    EXPECT_EQ(Query("select * from derezuze2..dictionary").RowCount(), 18);
}

// The module itself against the stand-in: every SQL text is the one the module sends (recorded at
// its client on the way), so a text that drifts from what the back office runs fails here.
class ModuleReadsTest : public ::testing::Test {
  protected:
    // Passes each request of the module on to the stand-in and its answer back.
    struct Forward {
        // The back office connection. It is not owned here and is read each time a request is
        // relayed.
        TCommClient* server;
        test::ScriptedClient::Answer operator()(
            const test::ScriptedClient::Request& request) const {
            TPack pack;
            auto& section = pack.GetSection(0);
            // Each request becomes one section holding its fields and then its values, in the
            // order the module supplied them.
            section.SetRange(static_cast<int>(request.fields.size()), 1);
            for (const auto& field : request.fields) {
                section.AddField(field);
            }
            for (const auto& value : request.values) {
                section.AddValue(value);
            }
            const std::string& bytes = pack.EncodedBytes();
            server->Put(request.routing, static_cast<std::uint16_t>(request.function), bytes.data(),
                        static_cast<int>(bytes.size()), 5);
            test::ScriptedClient::Answer answer;
            answer.returnCode = server->Get(20);
            // A -1 from Get means the exchange failed. Only the error text is passed back and no
            // rows are read.
            if (answer.returnCode == -1) {
                answer.errorText = server->ErrorText();
                return answer;
            }
            TUnpack unpack;
            unpack.Open(server->AnswerBuffer(), server->AnswerLength());
            auto& rows = unpack.GetSection(0);
            answer.rows.fields = rows.Fields();
            // Each answer row is copied in the order of the answer's field names, so the scripted
            // client sees the same layout the server sent.
            for (rows.First(); !rows.Eof(); rows.Next()) {
                std::vector<PacketValue> row;
                for (const auto& field : answer.rows.fields) {
                    row.push_back(rows.FieldByName(field).Value());
                }
                answer.rows.rows.push_back(std::move(row));
            }
            return answer;
        }
    };

    // The host's clock is set first, so the demo data is seeded for its day.
    test::HostFixture host{[this](const test::ScriptedClient::Request& request) {
        // The lambda reads connection_ only when a request arrives, after every member including
        // connection_ has been set up.
        return Forward{connection_.get()}(request);
    }};
    test::TestBackOffice backOffice_;
    // This must be declared after backOffice_ because it is created by connecting to it.
    std::unique_ptr<TcpCommClient> connection_ = backOffice_.Connect();

    std::string LastSql() const { return host.client.SqlSent().back(); }
    // The rows of `sql` as UTF-8 lines, values joined by "|".
    std::vector<std::string> Select(const std::string& sql) {
        // This bypasses the module and queries the back office directly, to check rows the module
        // inserted.
        auto outcome = test::ExchangeSql(*connection_, Gbk(sql));
        return test::JoinedRows(outcome.Rows());
    }
};

TEST_F(ModuleReadsTest, SystemInformationAndBackupFlags) {
    TSystemInfo info;
    LoadSystemInfo(info);
    EXPECT_TRUE(host.ui.Boxes().empty());
    // Exactly two SQL texts are sent, and no message box means neither read reported an error.
    ASSERT_EQ(host.client.SqlSent().size(), 2u);
    EXPECT_TRUE(info.loaded);
    EXPECT_EQ(Utf8(info.companyName.Text()), "演示证券股份有限公司");
    EXPECT_EQ(info.initDate, 20261212);
    EXPECT_EQ(info.lastInitDate, 20261211);
    EXPECT_EQ(info.backupFlag1.Text(), "0");
}

TEST_F(ModuleReadsTest, ReferenceCaches) {
    auto& caches = host.caches;
    StringList list;
    caches.dictionary.Load();
    // The catalogue and items together account for all 18 dictionary rows, the same count
    // ModuleSqlTest expects.
    EXPECT_EQ(caches.dictionary.Catalogue().size() + caches.dictionary.Items().size(), 18u);
    caches.dictionary.FillList(100101, list, '|');
    EXPECT_EQ(list.size(), 9u);
    EXPECT_EQ(Utf8(list[0]), "1|银行间债券基本信息");

    caches.entrustDirections.Load();
    ASSERT_EQ(caches.entrustDirections.Records().size(), 7u);
    EXPECT_EQ(Utf8(caches.entrustDirections.Records()[0].directionName), "买入");

    caches.exchanges.Load();
    ASSERT_EQ(caches.exchanges.Records().size(), 5u);
    EXPECT_EQ(Utf8(caches.exchanges.Records()[0].exchangeName), "上海");

    caches.stockTypes.Load();
    std::string order;
    for (const auto& type : caches.stockTypes.Records()) {
        order += type.stockType;
    }
    // The sort is done by the SQL. The next check confirms the text sent orders on
    // UNICODE(c_stock_type).
    EXPECT_EQ(order, "1224456700Ab");  // digits, then "0", then capitals, then small letters
    EXPECT_NE(LastSql().find("UNICODE(c_stock_type)"), std::string::npos);
    EXPECT_TRUE(host.ui.Boxes().empty());
}

TEST_F(ModuleReadsTest, ModuleReferenceReads) {
    StringList list;
    auto& integers = TIntDictionary::Instance();
    integers.Load();
    EXPECT_EQ(integers.Records().size(), 9u);
    integers.FillList(list, '|', -1, 1006);
    ASSERT_FALSE(list.empty());
    // Only the caption after the separator is compared. The key in front of it is not checked.
    EXPECT_EQ(Utf8(list[0]).substr(list[0].find('|')), "|单位净值下限");

    EXPECT_EQ(TSysConfig::Instance().StringValue(1008, -1, -1, -1), "IB");
    EXPECT_EQ(TSysConfig::Instance().StringValue(0, -1, -1, -1), "OF");
    EXPECT_EQ(TSysConfig::Instance().IntegerValue(9005, -1, -1, -1), 0);

    // With 'x' all five departments are listed, and with '1' the list narrows to two.
    FillDepartmentList(list, '|', 'x');
    EXPECT_EQ(list.size(), 5u);
    EXPECT_EQ(Utf8(list[0]), "1|投资一部");
    FillDepartmentList(list, '|', '1');
    EXPECT_EQ(list.size(), 2u);
    EXPECT_EQ(Utf8(list[0]).substr(list[0].find('|')), "|风险管理部");

    // Passing 1 instead of 0 adds one more project to the list, giving 4 instead of 3.
    FillOperatorProjectList(host.op, list, '|', 0);
    EXPECT_EQ(list.size(), 3u);
    FillOperatorProjectList(host.op, list, '|', 1);
    EXPECT_EQ(list.size(), 4u);
    EXPECT_EQ(AssetGroupOfProduct("JSZ0002"), "12");
    EXPECT_TRUE(host.ui.Boxes().empty());
}

TEST_F(ModuleReadsTest, StockCodeLoadLookupAndBondPropertyInsert) {
    auto& codes = host.caches.stockCodes;
    EXPECT_EQ(codes.Get("IBR007").hgDays, 7);
    const TStockCode& bond = codes.Get("IB180210");
    EXPECT_EQ(bond.hgDays, 0);
    EXPECT_EQ(Utf8(bond.stockName), "18国开10");
    EXPECT_DOUBLE_EQ(bond.lastPrice, 101.23);
    // The total is compared as a long double, so a value above 32 bits would fail here if it were
    // truncated on the way.
    EXPECT_EQ(bond.totalAmount, 45000000000.0L);  // beyond 32 bits
    EXPECT_THROW(codes.Get("NOSUCH"), Error);

    EXPECT_EQ(LookupStockCode("3", "180210"), "IB180210");
    // An unlisted code throws the more specific StockCodeNotListed, while a missing cache entry
    // throws plain Error.
    EXPECT_THROW(LookupStockCode("3", "999999"), StockCodeNotListed);

    BondProperty property;
    property.exchangeType = "3";
    property.stockCode = "IB200205";
    property.publishDate = 20200301;
    property.endDate = 20300301;
    property.beginCalDate = 20200301;
    property.existLimit = 10;
    property.yearRate = 0.0365;
    property.rateDays = 365;
    property.payInterval = 1;
    property.interest = 0.5;
    property.autoCal = "1";
    property.summary = "20国开05"_gbk;
    InsertBondProperty(property);
    property.interest = 9;
    // The existing row keeps interest 0.5. The result below shows 0.5, not 9.
    InsertBondProperty(property);  // already there: unchanged
    property.stockCode = "IB180210";
    InsertBondProperty(property);  // seeded: unchanged
    // Only the newly inserted row has l_reserve set to 20261212, the init date LoadSystemInfo
    // reads. The seeded rows keep 0, and the seeded IB180210 keeps its own interest and rate.
    EXPECT_EQ(Select("select vc_stock_code, en_interest, en_year_rate, vc_summary, l_reserve from "
                     "derezuze2..bondproperty order by vc_stock_code"),
              (std::vector<std::string>{"IB180210|2.1234|0.0443|18国开10|0",
                                        "IB190006|1.0456|0.0329|19附息国债06|0",
                                        "IB200205|0.5|0.0365|20国开05|20261212"}));
}

}  // namespace
}  // namespace vesk::backoffice
