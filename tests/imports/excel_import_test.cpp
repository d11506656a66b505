/*
 * Tests ImportExcelFile and ImportIndexWeights end to end against test::TestBackOffice. The host's
 * comm client is a TCP connection to it, while the fixture's scripted client answers every request
 * as unreachable. Each test calls Window first, since it writes VESK.ini, loads the back office's
 * stock codes into the cache and builds the window that Task and Log use. After an import the
 * tests compare the window's log, turned into UTF-8, and read the stored tables back with Select.
 * Select sends GBK SQL and joins each row's columns with '|'. ExcelImportFormatTest repeats the
 * same checks over .xls, .xlsx and .csv sheets.
 */
#include "imports/excel_import.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "common/ini_file.h"
#include "common/text.h"
#include "context/host_login.h"
#include "imports/index_weights.h"
#include "module/builtin_operations.h"
#include "support/backoffice_fixture.h"
#include "support/host_fixture.h"
#include "support/readouts.h"
#include "support/temp_dir.h"
#include "tasks/trans_mission.h"

// The Excel imports and the index weights end to end: workbooks written by python3-xlwt
// (tests/data/make_xls_fixtures.py), python3-openpyxl and csv (make_sheet_fixtures.py), read by
// the module and sent to the back-office stand-in over TCP, whose tables are then read back as an
// outside sqlite3 user would see them.
namespace vesk {
namespace {

using test::Fixture;

using test::HostFixture;
using test::ScriptedClient;
using Lines = std::vector<std::string>;

// One section per template, with the first data row and the 1-based column of each field. EndRow=0
// in FundPriceXLS leaves the end to the first row without a code, as the fund_nav.xls tests show.
const char* const kTemplates =
    "[FundPriceXLS]\nBeginRow=2\nEndRow=0\nStockCodeCol=2\nJJJCCol=3\nJJJZCol=4\n"
    "ExchangeTypeCol=1\nDateCol=5\n"
    "[BondPriceXLS]\nBeginRow=2\nZQDMCol=1\nJYSCCol=2\nZQJCCol=3\nZXJCol=4\nCJSLCol=5\n"
    "CJJECol=6\nJYRQCol=7\n"
    "[BondInfoXLS]\nBeginRow=2\nZQDMCol=1\nZQJCCol=2\nJYSCCol=3\nZQLXCol=4\nFXRHCol=5\n"
    "ZQMECol=6\nSSRQCol=7\nJSRQCol=8\nQXRQCol=9\nJXTSCol=10\nZQQXCol=11\nZNLLCol=12\n"
    "PXJGCol=13\n"
    "[FundInfoXLS]\nBeginRow=2\nJJDMCol=1\nJJJCCol=2\nTGSCCol=3\nFXFLCol=4\nTZFLCol=5\n"
    "JJGSCol=6\n";

class ExcelImportTest : public ::testing::Test {
  protected:
    ExcelImportTest() {
        // Imports reach the back office through this TCP client, not the scripted one.
        host.context.commClient = client.get();
        host.systemInfo.loaded = true;
        host.systemInfo.initDate = 20261212;
        host.systemInfo.lastInitDate = 20261211;
    }

    // The window over a VESK.ini with the fund type and the four templates, the securities of
    // the back office loaded as the host loads them at login.
    TTransMission& Window(const std::string& fundType = "4") {
        // Rewrites the whole file, so any change a test makes to VESK.ini must come after Window.
        host.dir.Write("VESK.ini", "[FEXCTYPE]\nFFUNDTYPE=" + fundType + "\n" + kTemplates);
        LoadAllStockCodes(*client, host.caches.stockCodes);
        window = std::make_unique<TTransMission>(BuiltInOperations());
        return *window;
    }

    TMission& Task(const char* code, const std::string& path) {
        TMission& task = *window->MissionWithCode(code);
        task.Path = path;
        return task;
    }

    void Import(const char* code, const std::string& fixture) {
        ImportExcelFile(*window, Task(code, Fixture(fixture)));
    }

    Lines Log() const { return test::Utf8LogLines(window->Log()); }

    Lines Select(const std::string& utf8Sql) {
        // A failed query counts as a test failure and yields no lines, so a comparison against
        // expected rows fails too.
        auto outcome = test::ExchangeSql(*client, Gbk(utf8Sql));
        EXPECT_EQ(outcome.returnCode, 0) << utf8Sql;
        return outcome.returnCode == 0 ? test::JoinedRows(outcome.Rows()) : Lines{};
    }

    void Statement(const std::string& utf8Sql) {
        // Function 6901 carries statements that change tables. Select uses the default function.
        ASSERT_EQ(test::ExchangeSql(*client, Gbk(utf8Sql), 6901).returnCode, 0) << utf8Sql;
    }

    HostFixture host{[](const ScriptedClient::Request&) {
        return ScriptedClient::Unreachable("not the back office");
    }};
    test::TestBackOffice backOffice;
    // Declared after backOffice, which must already exist when this initializer connects.
    std::unique_ptr<TcpCommClient> client = backOffice.Connect();
    std::unique_ptr<TTransMission> window;
};

TEST_F(ExcelImportTest, FundNetValuesGoToTheirDateOrToTheBusinessDateAndTheOneBefore) {
    Window();
    // The import reads the fund type again and keeps it.
    IniFile(host.dir.File("VESK.ini")).WriteString("FEXCTYPE", "FFUNDTYPE", "6");
    Import("4", "fund_nav.xls");
    EXPECT_EQ(window->OffExchangeFundType(), "6");
    EXPECT_EQ(Log(), (Lines{
                         "操作 4|开放式基金净值,开始导入开基行情...",
                         "错误 4|开放式基金净值交易市场错误!",
                         "错误 4|开放式基金净值,第5行基金净值[暂停]不是有效的数字",
                         "操作 4|开放式基金净值,数据导入完成,成功条数=4,失败条数=2",
                     }));
    // Row 3 is dated after the business date: it goes to 20261212 and 20261211. Row 6 has no
    // net value (1.0); row 7's is a formula's saved result; row 9 lies beyond an empty code.
    EXPECT_EQ(Select("select l_date, vc_stock_code, vc_stock_name, en_last_price, "
                     "c_exchange_type, c_stock_type from derezuze2..fundprices "
                     "order by l_date, vc_stock_code"),
              (Lines{"20261101|TF000001|华夏成长混合|1.2417|6|4",
                     "20261102|TF110022|易方达消费行业|1|6|4",
                     "20261103|TF000001|华夏成长混合|1.2418|6|4",
                     "20261211|TF110022|易方达消费行业|3.9012|6|4",
                     "20261212|TF110022|易方达消费行业|3.9012|6|4"}));
}

TEST_F(ExcelImportTest, FundNetValuesComeTheSameFromXlsxAndCsvFiles) {
    for (const char* file : {"fund_nav.xlsx", "fund_nav.csv"}) {
        SCOPED_TRACE(file);
        // Empties the table so each format is compared from scratch. Window then rebuilds the
        // window over a fresh VESK.ini.
        Statement("delete from derezuze2..fundprices");
        Window();
        IniFile(host.dir.File("VESK.ini"))
            .WriteStrings("TRANSMISSION4",
                          {{"CHECK", "1"}, {"EXCTYPE", "1"}, {"PATH", Fixture(file)}});
        // Rebuilt after the TRANSMISSION4 section is written, so this window reads the task's path
        // and kind from the file.
        window = std::make_unique<TTransMission>(BuiltInOperations());
        window->RunNow({"4"});
        // Two successes, not the four of the .xls: neither the 20261102 nor the 20261103 record is
        // stored.
        EXPECT_EQ(Log(), (Lines{
                             "操作 4|开放式基金净值,开始导入开基行情...",
                             "错误 4|开放式基金净值交易市场错误!",
                             "错误 4|开放式基金净值,第5行基金净值[暂停]不是有效的数字",
                             "操作 4|开放式基金净值,数据导入完成,成功条数=2,失败条数=2",
                         }));
        EXPECT_EQ(Select("select l_date, vc_stock_code, vc_stock_name, en_last_price, "
                         "c_exchange_type, c_stock_type from derezuze2..fundprices "
                         "order by l_date, vc_stock_code"),
                  (Lines{"20261101|TF000001|华夏成长混合|1.2417|6|4",
                         "20261211|TF110022|易方达消费行业|3.9012|6|4",
                         "20261212|TF110022|易方达消费行业|3.9012|6|4"}));
    }
}

TEST_F(ExcelImportTest, ACsvDateWrittenWithDashesIsTheDateItNames) {
    Window();
    // 2026-12-11 is stored as 20261211. 2026-02-30 names no date and fails as a non-integer.
    // 20261101 passes as written.
    const std::string nav =
        host.dir.Write("nav.csv", Gbk("交易类别,基金代码,基金简称,基金净值,日期\r\n"
                                      "6,000001,华夏成长混合,1.2417,2026-12-11\r\n"
                                      "6,000001,华夏成长混合,1.2418,2026-02-30\r\n"
                                      "6,110022,易方达消费行业,3.9012,20261101\r\n"));
    ImportExcelFile(*window, Task("4", nav));
    // Every date column of a template: the bond's three dates are written the same way.
    const std::string bonds =
        host.dir.Write("bonds.csv", Gbk("债券代码,债券简称,交易市场,债券类型,发行人,面额,上市日期,"
                                        "到期日期,起息日期,计息天数,期限,年利率,付息间隔\r\n"
                                        "210215,21国开15,5,D,1,100,2021-11-12,2031-11-12,"
                                        "2021-11-12,365,10,3.12,1\r\n"));
    ImportExcelFile(*window, Task("1", bonds));
    EXPECT_EQ(Log(), (Lines{
                         "操作 4|开放式基金净值,开始导入开基行情...",
                         "错误 4|开放式基金净值,第3行修改日期[2026-02-30]不是有效的整数",
                         "操作 4|开放式基金净值,数据导入完成,成功条数=2,失败条数=1",
                         "操作 1|银行间债券基本信息,开始导入银行间债券基本信息...",
                         "操作 1|银行间债券基本信息,数据导入完成,成功条数=1,失败条数=0",
                     }));
    EXPECT_EQ(Select("select l_date, vc_stock_code, en_last_price from derezuze2..fundprices "
                     "order by l_date"),
              (Lines{"20261101|TF110022|3.9012", "20261211|TF000001|1.2417"}));
    // The dashed 2021-11-12 becomes 20211112 in each of the three date columns.
    EXPECT_EQ(Select("select l_publish_date, l_end_date, l_begincal_date from "
                     "derezuze2..bondproperty where vc_stock_code = 'IB210215'"),
              Lines{"20211112|20311112|20211112"});
}

TEST_F(ExcelImportTest, ADateCellIsAnErrorOfItsRowAndTheRowsAfterItStillGo) {
    Window();
    Import("4", "fund_nav_date_cell.xls");
    EXPECT_EQ(Log(), (Lines{
                         "操作 4|开放式基金净值,开始导入开基行情...",
                         "错误 4|开放式基金净值,第3行修改日期[2026-12-11]不是有效的整数",
                         "操作 4|开放式基金净值,数据导入完成,成功条数=2,失败条数=1",
                     }));
    // The two rows other than the date cell are stored.
    EXPECT_EQ(Select("select count(*) from derezuze2..fundprices"), Lines{"2"});
}

TEST_F(ExcelImportTest, EveryValueARowCannotTakeIsThatRowsErrorNeverADefault) {
    Window();
    Import("4", "fund_nav_rows.xls");
    // Row 3's name lost a character GBK lacks: sent, with a note. Row 7's code is a formula
    // without a saved result, as a formula whose result is empty text is: the rows end there.
    EXPECT_EQ(Log(), (Lines{
                         "操作 4|开放式基金净值,开始导入开基行情...",
                         "错误 4|开放式基金净值,第2行基金净值[1e400]不是有效的数字",
                         "提示 4|开放式基金净值,第3行C列含有GBK以外的字符",
                         "错误 4|开放式基金净值,第4行D4公式没有保存的结果",
                         "错误 4|开放式基金净值,第5行修改日期[2026-11-03]不是有效的整数",
                         "操作 4|开放式基金净值,数据导入完成,成功条数=2,失败条数=3",
                     }));
    EXPECT_EQ(Select("select l_date, vc_stock_code, vc_stock_name, en_last_price from "
                     "derezuze2..fundprices order by l_date"),
              (Lines{"20261101|TF110022|易方达?消费|1.5", "20261104|TF000001|华夏成长混合|1.31"}));

    // The fund import above wrote 6 lines, which is why the comparison starts at log.begin() + 6.
    Import("3", "bond_quote_numbers.xls");
    Import("1", "bond_info_numbers.xls");
    const Lines log = Log();
    EXPECT_EQ(Lines(log.begin() + 6, log.end()),
              (Lines{
                  "操作 3|银行间债券行情,开始导入银行间债券行情...",
                  "错误 3|银行间债券行情,第2行最新价[暂停]不是有效的数字",
                  "错误 3|银行间债券行情,第3行成交数量[1,000]不是有效的数字",
                  "操作 3|银行间债券行情,数据导入完成,成功条数=1,失败条数=2",
                  "操作 1|银行间债券基本信息,开始导入银行间债券基本信息...",
                  "错误 1|银行间债券基本信息,第2行上市日期[2023-01-05]不是有效的整数",
                  "错误 1|银行间债券基本信息,第3行年利率[3.5%]不是有效的数字",
                  "操作 1|银行间债券基本信息,数据导入完成,成功条数=1,失败条数=2",
              }));
    EXPECT_EQ(Select("select stock_code, last_price, business_amount from derezuze2..bondquotes"),
              Lines{"IB200205|99.9|0"});
    // A refused row sends nothing: neither its code nor its properties.
    EXPECT_EQ(Select("select vc_stock_code from derezuze2..stockcodes "
                     "where vc_stock_code like 'IB23%' order by 1"),
              Lines{"IB230003"});
    EXPECT_EQ(Select("select vc_stock_code from derezuze2..bondproperty "
                     "where vc_stock_code like 'IB23%' order by 1"),
              Lines{"IB230003"});
}

TEST_F(ExcelImportTest, RowsPastTheTemplatesEndAreReportedAsUnread) {
    Window();
    // Rows 2 and 3 are read, and rows 4 to 7 are reported as the 4 unread rows.
    IniFile(host.dir.File("VESK.ini")).WriteString("FundPriceXLS", "EndRow", "3");
    Import("4", "fund_nav.xls");
    // Rows 4 to 7 still have a code; row 8 has none.
    EXPECT_EQ(Log(), (Lines{
                         "操作 4|开放式基金净值,开始导入开基行情...",
                         "错误 4|开放式基金净值,还有4行数据，第4行起未导入，请检查模板的结束行",
                         "操作 4|开放式基金净值,数据导入完成,成功条数=2,失败条数=0",
                     }));
}

TEST_F(ExcelImportTest, ADatedPathOpensTheFileOfToday) {
    Window();
    // The dated path below names quote20261212.xls through the business date 20261212.
    std::filesystem::copy_file(Fixture("bond_quote.xls"), host.dir.File("quote20261212.xls"));
    ImportExcelFile(*window, Task("3", host.dir.File("quoteYYYYMMDD.xls")));
    EXPECT_EQ(Log().back(), "操作 3|银行间债券行情,数据导入完成,成功条数=2,失败条数=1");
}

TEST_F(ExcelImportTest, AFundTheBackOfficeDoesNotListTakesThePrefixAndMustBeKnown) {
    // Deleted before Window, so the stock-code cache loaded there lacks TF110022.
    Statement("delete from derezuze2..stockcodes where vc_stock_code = 'TF110022'");
    Window();
    Import("4", "fund_nav.xls");
    // Row 3's fund is not listed on exchange 6: the prefix of [FEXCTYPE] 4 makes OF110022, which
    // the stock-code cache knows on exchange 4 only.
    EXPECT_EQ(Log(), (Lines{
                         "操作 4|开放式基金净值,开始导入开基行情...",
                         "错误 4|开放式基金净值,导入开基行情时发生异常，请确定文件格式是否正确!",
                         "错误 4|开放式基金净值,第3行：证券代码[OF110022]不存在",
                         "操作 4|开放式基金净值,数据导入完成,成功条数=1,失败条数=0",
                     }));
}

// The sheets without formulas are written from one table of rows as .xls, .xlsx and .csv (GBK,
// UTF-8, UTF-8 with a byte-order mark): every format stores the same rows.
class ExcelImportFormatTest : public ExcelImportTest,
                              public ::testing::WithParamInterface<const char*> {
  protected:
    // Appends the suite's extension, e.g. "bond_quote" becomes "bond_quote.csv".
    static std::string Sheet(const char* name) { return name + std::string(GetParam()); }
};

INSTANTIATE_TEST_SUITE_P(Formats, ExcelImportFormatTest, ::testing::Values(".xls", ".xlsx", ".csv"),
                         [](const auto& info) { return std::string(info.param + 1); });

TEST_P(ExcelImportFormatTest, BondQuotesGoOutOnExchangeThreeWithZeroForEmptyNumbers) {
    Window();
    Import("3", Sheet("bond_quote"));
    EXPECT_EQ(Log(), (Lines{
                         "操作 3|银行间债券行情,开始导入银行间债券行情...",
                         "错误 3|银行间债券行情交易市场错误!",
                         "操作 3|银行间债券行情,数据导入完成,成功条数=2,失败条数=1",
                     }));
    EXPECT_EQ(Select("select exchange_type, stock_code, last_price, business_amount from "
                     "derezuze2..bondquotes order by stock_code"),
              (Lines{"3|IB180210|101.352|500000", "3|IB190006|0|0"}));
}

TEST_P(ExcelImportFormatTest, BondInformationFollowsTheMarketAndTypeTable) {
    Window();
    Import("1", Sheet("bond_info"));
    EXPECT_EQ(Log(), (Lines{
                         "操作 1|银行间债券基本信息,开始导入银行间债券基本信息...",
                         "错误 1|银行间债券基本信息交易市场或证券类型错误！",
                         "操作 1|银行间债券基本信息,数据导入完成,成功条数=5,失败条数=1",
                     }));
    // Market 7 with type K is refused; market 5 takes any type; an empty face value is 100.
    EXPECT_EQ(Select("select vc_stock_code, vc_stock_name, c_exchange_type, vc_report_code, "
                     "c_stock_type, en_face_value, l_publish_company_id, c_other_type, l_date "
                     "from derezuze2..stockcodes where l_date = 20261212 order by 1"),
              (Lines{"IB210215|21国开15|3|210215|(|100|1| |20261212",
                     "IB220004|22附息国债04|3|220004|#|100|2| |20261212",
                     "IB230001|23国债01|3|230001|C|100|2| |20261212",
                     "IB230002|23国债02|3|230002|D|100|2| |20261212",
                     "IB230003|23回购03|3|230003|s|100|2| |20261212"}));
    // IB210215's properties carry the business date 20261212 in l_reserve.
    EXPECT_EQ(Select("select l_publish_date, l_end_date, l_begincal_date, en_exist_limite, "
                     "en_year_rate, l_rate_days, en_pay_inteval, en_interest, c_autocal, "
                     "l_reserve from derezuze2..bondproperty where vc_stock_code = 'IB210215'"),
              Lines{"20211112|20311112|20211112|10|3.12|365|1|0|1|20261212"});
}

TEST_P(ExcelImportFormatTest, FundInformationTakesItsTypesAndPrefixes) {
    Window();
    Import("2", Sheet("fund_info"));
    EXPECT_EQ(Log(), (Lines{
                         "操作 2|开放式基金基本信息,开始导入开基基本信息...",
                         "错误 2|开放式基金基本信息托管市场错误！",
                         "操作 2|开放式基金基本信息,数据导入完成,成功条数=3,失败条数=1",
                     }));
    // A money fund takes the money-fund prefix; an index fund (type 3) the open-end one.
    EXPECT_EQ(Select("select vc_stock_code, c_exchange_type, c_stock_type, c_other_type, "
                     "l_publish_company_id, l_date from derezuze2..stockcodes "
                     "where vc_report_code like '00612%' order by 1"),
              (Lines{"OF006123|4|4|1|21|20261212", "OF006125|4|3|2|22|20261212",
                     "OM006124|4|5|4|21|20261212"}));
}

TEST_F(ExcelImportTest, AWorkbookThatCannotBeOpenedAndAnUnknownKindWriteOnlyTheSummary) {
    Window();
    // The missing workbook writes its failure and then a summary of zero counts.
    ImportExcelFile(*window, Task("4", host.dir.File("missing.xls")));
    // Task 8 writes only its summary.
    Import("8", "fund_nav.xls");
    EXPECT_EQ(Log(), (Lines{
                         "错误 4|开放式基金净值,数据导入失败：打开指定文件失败,请重试",
                         "操作 4|开放式基金净值,数据导入完成,成功条数=0,失败条数=0",
                         "操作 8|金手指净值,数据导入完成,成功条数=0,失败条数=0",
                     }));
}

TEST_F(ExcelImportTest, TheDispatcherSendsAnXlsTaskToTheImport) {
    Window();
    // CHECK, EXCTYPE and PATH of section TRANSMISSION3 are what RunNow reads once the window is
    // rebuilt below.
    IniFile(host.dir.File("VESK.ini"))
        .WriteStrings("TRANSMISSION3",
                      {{"CHECK", "1"}, {"EXCTYPE", "1"}, {"PATH", Fixture("bond_quote.xls")}});
    window = std::make_unique<TTransMission>(BuiltInOperations());
    window->RunNow({"3"});
    EXPECT_EQ(Log().back(), "操作 3|银行间债券行情,数据导入完成,成功条数=2,失败条数=1");
}

TEST_P(ExcelImportFormatTest, IndexWeightsReplaceTheStoredOnes) {
    Window();
    // A weight of index 000016 that the import must remove. It is absent from the expected rows
    // afterwards.
    Statement(
        "insert into derezuze2..indexweights (c_index_exch_type, vc_index_code, "
        "c_exchange_type, vc_stock_code) values ('1', '000016', '1', '600000')");
    ImportIndexWeights(*window, Fixture(Sheet("index_weights")));
    EXPECT_EQ(Log(), (Lines{"操作 中证指数导入开始，请稍等......", "操作 中证指数导入完成"}));
    EXPECT_TRUE(host.ui.Boxes().empty());
    // A 399 index is exchange type 2; an empty amount cell sends 0.
    EXPECT_EQ(Select("select c_index_exch_type, vc_index_code, c_exchange_type, vc_stock_code, "
                     "en_stock_amount, en_total_amount, en_currency_amount, en_next_open_price "
                     "from derezuze2..indexweights order by vc_index_code, vc_stock_code"),
              (Lines{"1|000300|1|600000|29352000000|29352000000|28000000000|7.52",
                     "1|000300|1|600036|20629000000|25220000000|18000000000|33.15",
                     "2|399001|2|000001|19405000000|19406000000|19000000000|11.02",
                     "2|399001|2|000002|0|11930000000|9700000000|7.16"}));
}

TEST_F(ExcelImportTest, ARowErrorEndsTheLoopAndKeepsTheRowsSent) {
    // Row 5's stock 000002 is then unknown, which ends the rows there.
    Statement("delete from derezuze2..stockcodes where vc_stock_code = '000002'");
    Window();
    ImportIndexWeights(*window, Fixture("index_weights.xls"));
    EXPECT_EQ(Log(), (Lines{"操作 中证指数导入开始，请稍等......", "操作 中证指数导入失败",
                            "错误 中证指数导入失败：第5行,证券代码[000002]不存在",
                            "操作 中证指数导入完成"}));
    ASSERT_EQ(host.ui.Boxes().size(), 1u);
    EXPECT_EQ(Utf8(host.ui.Boxes()[0].text), "数据导入时发生异常!");
    // The rows sent before the error stay stored.
    EXPECT_EQ(Select("select vc_stock_code from derezuze2..indexweights order by 1"),
              (Lines{"000001", "600000", "600036"}));
}

// 停止 pressed while a row lets messages through: the import ends before the next row with one
// line of how far it got, keeps what it sent, and its summary counts only the rows handled.
TEST_F(ExcelImportTest, AStopEndsTheImportAtTheNextRowWithItsCounts) {
    Window();
    int messages = 0;
    host.ui.OnProcessMessages([&] {
        // The first call opens the progress window; the second follows the first row sent.
        if (++messages == 2) {
            host.ui.QueueAnswer(MessageAnswer::Ok);
            CurrentProgress()->hbbStopClick();
        }
    });
    Import("4", "fund_nav.xls");
    EXPECT_EQ(Log(), (Lines{
                         "操作 4|开放式基金净值,开始导入开基行情...",
                         "操作 4|开放式基金净值,数据导入已停止，已处理1/6条",
                         "操作 4|开放式基金净值,数据导入完成,成功条数=1,失败条数=0",
                     }));
    EXPECT_FALSE(window->Log().HasErrors());
    EXPECT_EQ(Select("select vc_stock_code from derezuze2..fundprices"), Lines{"TF000001"});
    EXPECT_EQ(CurrentProgress(), nullptr);
}

TEST_F(ExcelImportTest, AStoppedIndexImportKeepsTheWeightsSent) {
    Window();
    // Asked between rows: the import stops once the back office holds two weights, which gives
    // 2/4.
    window->StopWhen(
        [&] { return Select("select count(*) from derezuze2..indexweights") == Lines{"2"}; });
    ImportIndexWeights(*window, Fixture("index_weights.xls"));
    EXPECT_EQ(Log(), (Lines{"操作 中证指数导入开始，请稍等......",
                            "操作 中证指数导入已停止，已处理2/4条", "操作 中证指数导入完成"}));
}

TEST_F(ExcelImportTest, RefusedWeightsAreLoggedWithTheirIndexAndStock) {
    Window();
    std::strcpy(host.context.operatorPassword, "2");  // every request is refused
    ImportIndexWeights(*window, Fixture("index_weights.xls"));
    const Lines log = Log();
    // Seven lines: the start line, the failed clear, four row failures and the closing line.
    // Refusals are logged only, with no box.
    ASSERT_EQ(log.size(), 7u) << testing::PrintToString(log);
    EXPECT_EQ(log[1].rfind("错误 中证指数原有权重清除失败：", 0), 0u) << log[1];
    EXPECT_EQ(
        log[2].rfind("错误 中证指数权重导入失败：第2行,指数代码[000300],证券代码[600000],", 0), 0u)
        << log[2];
    EXPECT_NE(log[5].find("操作员密码错误"), std::string::npos) << log[5];
    EXPECT_EQ(log[6], "操作 中证指数导入完成");
    EXPECT_TRUE(host.ui.Boxes().empty());
}

TEST_F(ExcelImportTest, AWeightThatIsNoNumberIsAnErrorOfItsRow) {
    Window();
    ImportIndexWeights(*window, Fixture("index_weights_rows.xls"));
    // Row 4's index code is a formula without a saved result: the rows end there.
    EXPECT_EQ(Log(), (Lines{"操作 中证指数导入开始，请稍等......",
                            "错误 中证指数权重导入失败：第2行,指数代码[000300],证券代码[600000],"
                            "总股本[暂停]不是有效的数字",
                            "操作 中证指数导入完成"}));
    // Only row 3's weight is stored: row 2 was refused and row 4 ended the rows.
    EXPECT_EQ(Select("select vc_stock_code, en_total_amount from derezuze2..indexweights"),
              Lines{"600036|25220000000"});
}

TEST_F(ExcelImportTest, AnIndexWorkbookThatCannotBeOpenedSendsNothing) {
    Window();
    Statement(
        "insert into derezuze2..indexweights (c_index_exch_type, vc_index_code, "
        "c_exchange_type, vc_stock_code) values ('1', '000016', '1', '600000')");
    // The import fails before clearing, so the weight inserted above is still there.
    ImportIndexWeights(*window, host.dir.File("missing.xls"));
    // The box for the operator, and a line for an unattended run.
    EXPECT_EQ(Log(), (Lines{"操作 中证指数导入开始，请稍等......",
                            "错误 中证指数导入失败：打开指定文件失败,请重试"}));
    ASSERT_EQ(host.ui.Boxes().size(), 1u);
    EXPECT_EQ(Utf8(host.ui.Boxes()[0].text), "打开指定文件失败,请重试");
    // The single row is the one inserted by this test.
    EXPECT_EQ(Select("select count(*) from derezuze2..indexweights"), Lines{"1"});
}

}  // namespace
}  // namespace vesk
