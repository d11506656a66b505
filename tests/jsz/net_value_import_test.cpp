/*
 * Runs task 8 of a TTransMission window on JSZ net-value DBF files and checks its log lines and
 * the riskthresholds rows it leaves. SetUp starts a host session on an empty data folder, sets the
 * host context, loads the int dictionary and reads the last init date, which a row's date must
 * equal to be taken as yesterday's net value. TearDown drops the window before clearing the
 * context. Each product is matched to an asset group, its net value is placed among that group's
 * bands from the band file, and the band's value is sent as function 7130. The last test drives
 * the window's timer with a manual clock over three business days.
 */
#include "jsz/net_value_import.h"

#include <gtest/gtest.h>

#include <memory>

#include "common/clock.h"
#include "common/error.h"
#include "common/text.h"
#include "common/ui_services.h"
#include "context/host.h"
#include "context/reference_data.h"
#include "context/system_info.h"
#include "host/host_setup.h"
#include "imports/dbf_import.h"
#include "jsz/band_file.h"
#include "middleware/sql_service.h"
#include "module/builtin_operations.h"
#include "module/entry.h"
#include "support/dbf_writer.h"
#include "support/host_fixture.h"
#include "support/readouts.h"
#include "support/temp_dir.h"
#include "tasks/trans_mission.h"

// JSZ net-value files run through the DBF import against the back-office stand-in with its demo
// data: workgroups 1001-1003 (captions JSZ0001-JSZ0003) in asset groups 11-13, and the risk
// indicators of list 1006 (101 plain, 103 and 201 in percent).
namespace vesk {
namespace {

// The three columns of a JSZ file: net-value date, product caption, and the net value as a numeric
// column with four decimals.
const StringList kJszFields = {"val_day|C|8|0", "product_id|C|20|0", "net_val|N|12|4"};

class NetValueImportTest : public ::testing::Test {
  protected:
    void SetUp() override {
        host::HostOptions options;
        // Each test gets its own data folder, so thresholds written by one test are not seen by
        // another.
        options.dataFolder = data_.Path() / "backoffice";
        session_ = std::make_unique<host::HostSession>(options);
        SetHostContext(&session_->ContextFor(kTaskWindowMenuId));
        TIntDictionary::Instance().Load();
        previousDate_ = std::to_string(GetLastInitDate(HostSystemInfo()));
        home_.Write("VESK.ini", "[FEXCTYPE]\nFFUNDTYPE=4\n");
        window_ = std::make_unique<TTransMission>(BuiltInOperations());
    }
    void TearDown() override {
        // The window goes first, while the context it was built under is still set.
        window_.reset();
        SetHostContext(nullptr);
    }

    // Runs the JSZ task on a file of `rows`; returns the log lines as "type text".
    std::vector<std::string> Run(const std::vector<StringList>& rows,
                                 const StringList& fields = kJszFields) {
        const std::string path = home_.File("jsz.dbf");
        test::WriteDbfTable(path, fields, rows);
        // Dereferenced without a check, so the built-in operations must contain a task with code
        // 8.
        TMission& jsz = *window_->MissionWithCode("8");
        jsz.Path = path;
        // One import per call: the file is written, task 8's Path points to it, and the window's
        // whole log is returned.
        ImportDbfFile(*window_, jsz);
        return test::LogLines(window_->Log());
    }

    // The rows of a query, each as its values joined by blanks.
    static std::vector<std::string> Query(const std::string& sql) {
        auto answer = QuerySql(sql);
        auto& rows = answer->GetSection(0);
        std::vector<std::string> lines;
        for (rows.First(); !rows.Eof(); rows.Next()) {
            std::string line;
            for (const auto& field : rows.Fields()) {
                // Values are joined by single blanks; the first value gets no leading blank.
                line += (line.empty() ? "" : " ") + RowText(rows, field);
            }
            lines.push_back(line);
        }
        return lines;
    }

    test::TempDir data_;
    test::TempDir home_;
    test::ScopedHome scopedHome_{home_.Path()};
    ScopedHeadlessUi ui_;
    std::unique_ptr<host::HostSession> session_;
    std::unique_ptr<TTransMission> window_;
    std::string previousDate_;
};

TEST_F(NetValueImportTest, BandValuesOfEachProductBecomeThresholdsOfItsAssetGroup) {
    // A product whose workgroup sits in asset group 99, which the back office does not know.
    ExecuteSqlStatement(
        " insert into derezuze2..workgroup values (1009, 'x', 'JSZ0009', 1) "
        " insert into derezuze2..assetgrouprelation values (99, '1009') ");
    // Example traced from group 11: net value 1.1 lies between levels 1.05 and 1.2, so indicator
    // 101 gets 3. The single level of 103 gives 5, sent in percent as 0.05. In group 12, 0.95 lies
    // between 0.9 and 1, so 201 gets 10, stored as 0.1.
    home_.Write(kBandFileName,
                "[11]\nkey=101_0,103_0,102_4\n"
                "101_0_level=1|1.05|1.2\n101_0_levelvalue=5|3|1\n101_0_levelcount=3\n"
                "103_0_level=1\n103_0_levelvalue=5\n103_0_levelcount=1\n"
                "102_4_level=1\n102_4_levelvalue=7\n"  // no levelcount: nothing is sent
                "[12]\nkey=201_24\n201_24_level=0.9|1\n201_24_levelvalue=10|20\n"
                "201_24_levelcount=2\n"
                "[99]\nkey=101_0\n101_0_level=1\n101_0_levelvalue=2\n101_0_levelcount=1\n");
    const auto log = Run({{previousDate_, "JSZ0001", "1.1"},
                          {previousDate_, "JSZ0002", "0.95"},
                          {previousDate_, "JSZ0003", "1"},    // asset group 13 has no bands
                          {previousDate_, "JSZ9999", "1"},    // no asset group: counted
                          {previousDate_, "JSZ'01", "1"},     // quoted safely, no match
                          {previousDate_, "JSZ0009", "1"}});  // refused, still counted
    const std::string task = "8|金手指净值"_gbk;
    // Four lines: the start, one note on 102_4, one error for the refused group 99, and the
    // summary.
    ASSERT_EQ(log.size(), 4u) << Utf8(log.back());
    EXPECT_EQ(log[0], "操作 "_gbk + task + ",数据导入中，请稍等......"_gbk);
    EXPECT_EQ(log[1], "提示 "_gbk + task + ",资产组[11]区间[102_4]"_gbk +
                          "的区间个数与净值、区间值的个数不一致，按两者都有的区间处理"_gbk)
        << Utf8(log[1]);
    EXPECT_EQ(log[2], "错误 "_gbk + task + ",资产组[99]风控指标[101]阈值设置失败："_gbk +
                          "执行7130错[6资产组[99]不存在"_gbk)
        << Utf8(log[2]);
    EXPECT_EQ(log[3], "操作 "_gbk + task + ",数据处理,更新条数=5,未处理条数=1"_gbk);
    // Every row has c_type 6, and groups 13 and 99 leave no rows.
    EXPECT_EQ(Query(" select l_assetgroup_id, l_key, vc_stock_types, c_type, "
                    "en_control_value_down from derezuze2..riskthresholds "
                    "order by l_assetgroup_id, l_key "),
              (std::vector<std::string>{"11 101 0 6 3", "11 103 0 6 0.05", "12 201 24 6 0.1"}));
}

TEST_F(NetValueImportTest, BandsOutOfOrderOrMiscountedAreMatchedAsTheyShouldBeWithOneNote) {
    // Group 11's 101 pairs, sorted by level, are 1.1→5, 1.2→3 and 3→1. The second record's net
    // value of 3 therefore leaves 1. In 103 the count of 5 covers only the bands at 1 and 2, so 3
    // falls in the band at 2 and gets 6.
    home_.Write(kBandFileName,
                "[11]\nkey=101_0,103_ 0\n"
                // Saved backwards: read as if sorted, 1.1 lies in the band of 1.1.
                "101_0_level=3|1.2|1.1\n101_0_levelvalue=1|3|5\n101_0_levelcount=3\n"
                // A count above the items: the last band is the one of 2, not an empty one.
                // The stock types are sent trimmed, as the settings page shows them.
                "103_ 0_level=1|2\n103_ 0_levelvalue=5|6\n103_ 0_levelcount=5\n"
                "[12]\nkey=101_0\n101_0_level=1\n101_0_levelvalue=4\n"
                "101_0_levelcount=2000000000\n");
    // JSZ0001 appears twice, so the second record overwrites group 11's thresholds from the first.
    const auto log = Run({{previousDate_, "JSZ0001", "1.1"},
                          {previousDate_, "JSZ0001", "3"},
                          {previousDate_, "JSZ0002", "1"}});
    const std::string task = "8|金手指净值"_gbk;
    const std::string miscounted = "的区间个数与净值、区间值的个数不一致，按两者都有的区间处理"_gbk;
    EXPECT_EQ(log,
              (std::vector<std::string>{
                  "操作 "_gbk + task + ",数据导入中，请稍等......"_gbk,
                  "提示 "_gbk + task + ",资产组[11]区间[101_0]的净值不是升序，已按净值升序处理"_gbk,
                  "提示 "_gbk + task + ",资产组[11]区间[103_ 0]"_gbk + miscounted,
                  "提示 "_gbk + task + ",资产组[12]区间[101_0]"_gbk + miscounted,
                  "操作 "_gbk + task + ",数据处理完成,更新条数=3"_gbk}))
        << Utf8(log.back());
    // The last record's thresholds are the ones left: 3 gives 1, and 103 (percent) 6 %.
    EXPECT_EQ(Query(" select l_assetgroup_id, l_key, vc_stock_types, en_control_value_down "
                    "from derezuze2..riskthresholds order by l_assetgroup_id, l_key "),
              (std::vector<std::string>{"11 101 0 1", "11 103 0 0.06", "12 101 0 4"}));
}

TEST_F(NetValueImportTest, ABlankOrNonNumericNetValueIsNotHandled) {
    home_.Write(kBandFileName,
                "[11]\nkey=101_0\n101_0_level=1\n101_0_levelvalue=5\n101_0_levelcount=1\n");
    // net_val is a character column here, so a blank and "1,2" reach the import as text.
    const StringList textNetValue = {"val_day|C|8|0", "product_id|C|20|0", "net_val|C|12|0"};
    const auto log =
        Run({{previousDate_, "JSZ0001", ""}, {previousDate_, "JSZ0001", "1,2"}}, textNetValue);
    const std::string task = "8|金手指净值"_gbk;
    // Each bad value gets its own error line and is counted as unhandled; nothing is written.
    EXPECT_EQ(log, (std::vector<std::string>{
                       "操作 "_gbk + task + ",数据导入中，请稍等......"_gbk,
                       "错误 "_gbk + task + ",产品[JSZ0001]净值[]不是有效的数值，未处理"_gbk,
                       "错误 "_gbk + task + ",产品[JSZ0001]净值[1,2]不是有效的数值，未处理"_gbk,
                       "操作 "_gbk + task + ",数据处理,更新条数=0,未处理条数=2"_gbk}))
        << Utf8(log.back());
    EXPECT_TRUE(Query(" select * from derezuze2..riskthresholds ").empty());
}

TEST_F(NetValueImportTest, ANetValueOfAnotherDayEndsTheFileWithItsDate) {
    // The first row's wrong date ends the run, so the row after it, though dated correctly, is not
    // imported either.
    EXPECT_EQ(Run({{"20200101", "JSZ0001", "1"}, {previousDate_, "JSZ0001", "1"}}),
              (std::vector<std::string>{"操作 8|金手指净值,数据导入中，请稍等......"_gbk,
                                        "操作 净值日期：20200101,非昨日净值日期"_gbk,
                                        "操作 8|金手指净值,数据处理,更新条数=0,未处理条数=2"_gbk}));
    EXPECT_TRUE(Query(" select * from derezuze2..riskthresholds ").empty());
}

TEST_F(NetValueImportTest, AnEmptyFileKeepsTheImportTexts) {
    const auto log = Run({});
    // With no rows, the summary is the import's own success text and not the JSZ processing
    // summary.
    EXPECT_EQ(log.back(), "操作 8|金手指净值,数据导入成功,成功条数=0"_gbk);
}

// A scheduler left watching over night, while the back office's day end moves the business date:
// each morning's file holds the net values of the business day before, and is imported.
TEST_F(NetValueImportTest, AWatchingSchedulerImportsEachDaysFileAcrossBusinessDayChanges) {
    // The clock starts before 80000, the time each day's file is later touched to.
    ManualClock clock(20261214, 70000);
    const ScopedClock installed(clock);
    home_.Write(kBandFileName,
                "[11]\nkey=101_0\n101_0_level=1|1.05|1.2\n101_0_levelvalue=5|3|1\n"
                "101_0_levelcount=3\n");
    // PATH holds YYYYMMDD, and each day's file is named with that day's date. SettleSeconds is 0,
    // so a file touched at 80000 can be taken at 80001.
    home_.Write("VESK.ini",
                "[FEXCTYPE]\nFFUNDTYPE=4\n[SCHEDULE]\nSettleSeconds=0\n[TRANSMISSION8]\n"
                "CHECK=1\nEXCTYPE=3\nPATH=" +
                    home_.File("jszYYYYMMDD.dbf") + "\n");
    // Built after the new settings are written, then started so that its timer runs.
    window_ = std::make_unique<TTransMission>(BuiltInOperations());
    window_->btnStartClick();
    ASSERT_TRUE(window_->TimerEnabled());

    struct Day {
        int date;
        int previous;
        const char* netValue;
        const char* threshold;
    };
    for (const Day& day : {Day{20261214, 20261211, "1.1", "3"}, Day{20261215, 20261214, "1", "5"},
                           Day{20261216, 20261215, "1.3", "1"}}) {
        SCOPED_TRACE(day.date);
        // Moves the back office's dates as a day end would: the file's rows must carry
        // day.previous.
        ExecuteSqlStatement(
            " update derezuze2..systeminfo set l_lastinit_date = " + std::to_string(day.previous) +
            ", l_init_date = " + std::to_string(day.date) + " ");
        clock.Set(day.date, 70000);
        window_->tmrMissionClockTimer();  // the day's file is not there yet
        const std::string file = home_.File("jsz" + std::to_string(day.date) + ".dbf");
        // Net values 1.1, 1 and 1.3 fall in the bands at 1.05, 1 and 1.2, giving 3, 5 and 1.
        test::WriteDbfTable(file, kJszFields,
                            {{std::to_string(day.previous), "JSZ0001", day.netValue}});
        test::Touch(file, day.date, 80000);
        clock.Set(day.date, 80001);
        window_->tmrMissionClockTimer();
        EXPECT_EQ(Query(" select en_control_value_down from derezuze2..riskthresholds "
                        "where l_assetgroup_id = 11 and l_key = 101 "),
                  std::vector<std::string>{day.threshold});
    }

    std::vector<std::string> imported;
    std::vector<std::string> reloads;
    // Over the three days no row may be rejected for its date and no line may start as an error.
    // Exactly three imports must complete.
    for (const std::string& line : test::LogLines(window_->Log())) {
        EXPECT_EQ(line.find("非昨日净值日期"_gbk), std::string::npos) << Utf8(line);
        EXPECT_NE(line.rfind("错误"_gbk, 0), 0u) << Utf8(line);
        if (line.find("数据处理完成"_gbk) != std::string::npos) {
            imported.push_back(line);
        }
        if (line.find("业务日期变更为"_gbk) != std::string::npos) {
            reloads.push_back(line);
        }
    }
    EXPECT_EQ(imported.size(), 3u);
    // The first day's change depends on the date the session logged in on; the next two do not.
    ASSERT_GE(reloads.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(reloads.end() - 2, reloads.end()),
              (std::vector<std::string>{"提示 业务日期变更为20261215，已重新加载基础数据"_gbk,
                                        "提示 业务日期变更为20261216，已重新加载基础数据"_gbk}));
}

// Runs without a window: the fixture's client records each request and refuses any whose group is
// 99.
TEST(SendThresholdTest, SendsTheElevenFieldsWithFourDecimalsAndRaisesARefusal) {
    test::HostFixture host([](const test::ScriptedClient::Request& request) {
        return request.Text("l_assetgroup_id") == "99"
                   ? test::ScriptedClient::Refusal(6, "资产组[99]不存在"_gbk, 6)
                   : test::ScriptedClient::Success();
    });
    SendThreshold(11, 103, 0.05, "6", "0A");
    ASSERT_EQ(host.client.Requests().size(), 1u);
    const auto& request = host.client.Requests().front();
    EXPECT_EQ(request.function, 7130);
    EXPECT_EQ(request.fields, (std::vector<std::string>{"version", "l_op_code", "vc_op_password",
                                                        "l_station_no", "l_menu_id", "l_action_in",
                                                        "l_assetgroup_id", "en_control_value_down",
                                                        "l_key", "c_type", "vc_stock_types"}));
    // 0.05 goes out with four decimals whatever its own digits.
    EXPECT_EQ(request.Text("en_control_value_down"), "0.0500");
    EXPECT_EQ(request.Text("l_menu_id"), "794");
    EXPECT_EQ(request.Text("vc_stock_types"), "0A");
    // The back office's refusal comes back as a thrown Error, not as a return value.
    EXPECT_THROW(SendThreshold(99, 101, 1, "6", "0"), Error);
}

}  // namespace
}  // namespace vesk
