/*
 * Tests the Wind information sync end to end. A back office with demo data runs in this process,
 * its TCP client is wrapped by RecordingClient, and the INI files live in a temporary program
 * folder. Each test writes the bank part's list, page size and per-section SQL, then runs
 * RunWindSync or the task window. It then checks the queries and store requests recorded, the log
 * lines, the message boxes, and the rows the back office database holds afterwards.
 */
#include "sync/wind_sync.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>

#include "common/clock.h"
#include "common/ini_file.h"
#include "common/strutils.h"
#include "common/text.h"
#include "common/ui_services.h"
#include "context/host.h"
#include "context/host_caches.h"
#include "context/system_info.h"
#include "host/host_setup.h"
#include "module/builtin_operations.h"
#include "module/entry.h"
#include "runner/demo_files.h"
#include "support/backoffice_fixture.h"
#include "support/readouts.h"
#include "support/temp_dir.h"
#include "tasks/progress.h"
#include "tasks/trans_mission.h"

namespace vesk {
namespace {

// Passes every exchange on to the back office and keeps, for each request, its function number
// and its SQL text (field sql_str), so that tests see the pages the sync asked for.
class RecordingClient : public TCommClient {
  public:
    explicit RecordingClient(TCommClient& inner) : inner_(inner) {}

    // One recorded request; a field the request lacks is stored as the empty string or -1.
    struct Sent {
        int function;
        std::string sql;
        int records;       // l_record_count of a batch, else -1
        std::string code;  // vc_stock_code of a single request
    };
    // In send order; a test clears it when it reuses the fixture for several cases.
    std::vector<Sent> sent;
    // Called with each request's function number before it goes out.
    std::function<void(int)> beforePut;

    void Put(std::uint16_t routing, std::uint16_t function, const char* buffer, int length,
             int flag) override {
        Record(function, buffer, length);
        inner_.Put(routing, function, buffer, length, flag);
    }
    void Put(std::uint16_t routing, std::uint16_t function, std::int32_t function32,
             const char* buffer, int length, int sendTime) override {
        Record(function, buffer, length);
        inner_.Put(routing, function, function32, buffer, length, sendTime);
    }
    int Get(int seconds) override { return inner_.Get(seconds); }
    int AnswerFunction() const override { return inner_.AnswerFunction(); }
    int ReturnCode() const override { return inner_.ReturnCode(); }
    const char* AnswerBuffer() const override { return inner_.AnswerBuffer(); }
    int AnswerLength() const override { return inner_.AnswerLength(); }
    const char* ErrorText() const override { return inner_.ErrorText(); }

    // The default of 6910 is the OUT_FUNC that Section writes, so with no argument this returns
    // the sync's count and page queries in order.
    std::vector<std::string> Queries(int function = 6910) const {
        std::vector<std::string> out;
        for (const auto& s : sent) {
            if (s.function == function) {
                out.push_back(s.sql);
            }
        }
        return out;
    }
    std::vector<std::string> Codes(int function) const {
        std::vector<std::string> out;
        for (const auto& s : sent) {
            if (s.function == function) {
                out.push_back(s.code);
            }
        }
        return out;
    }
    // Store functions here are 3198 or 6121, the IN_FUNC values that Section writes.
    std::vector<int> Batches(int function) const {
        std::vector<int> out;
        for (const auto& s : sent) {
            if (s.function == function) {
                out.push_back(s.records);
            }
        }
        return out;
    }

  private:
    void Record(int function, const char* buffer, int length) {
        // Runs before the request is recorded and passed on, so a test can stop the back office
        // just before a chosen request goes out.
        if (beforePut) {
            beforePut(function);
        }
        // Reads only the first row of the first section, where the fields of interest sit.
        TUnpack request;
        request.Open(buffer, length);
        auto& row = request.GetSection(0);
        row.First();
        sent.push_back(
            {function, row.HasField("sql_str") ? row.FieldByName("sql_str").GetAsString() : "",
             row.HasField("l_record_count") ? row.FieldByName("l_record_count").GetAsInteger() : -1,
             row.HasField("vc_stock_code") ? row.FieldByName("vc_stock_code").GetAsString() : ""});
    }
    TCommClient& inner_;
};

// Interbank bonds of the demo information database whose report codes lie below `end` (the
// codes start at 2380001), as a bank-part section storing with 3198.
std::string InterbankBondSql(const std::string& end, const char* extra = "") {
    // FREQCOUNT, FDBNAME and FBANKTYPE are placeholders that the sync replaces before sending. For
    // an end of "2380011", codes 2380001 to 2380010 match, giving ten bonds. Text in `extra` lands
    // inside the inner select, after vc_pos_str.
    return "select top FREQCOUNT * from ( select vc_stock_code = a.F2_1090, vc_stock_name = "
           "a.F6_1090, l_publish_company_id = a.F17_1090, c_exchange_type = FBANKTYPE, "
           "vc_report_code = a.F2_1090, c_stock_type = '2', c_stop = a.F18_1090, en_last_price = "
           "a.F19_1090, vc_frozen_code = '', vc_relative_code = '', vc_assistant_code = '', "
           "c_other_type = '0', vc_pos_str = a.OB_OBJECT_ID" +
           std::string(extra) +
           " from FDBNAME..TB_OBJECT_1090 a where a.F3_1090 = 'NIB' and a.F2_1090 < '" + end +
           "' ) t";
}

std::string InterbankBondCount(const std::string& end) {
    // The same filter as InterbankBondSql, so TOTAL_COUNT equals the number of rows the pages
    // return for the same end.
    return "select TOTAL_COUNT = count(*) from FDBNAME..TB_OBJECT_1090 a where a.F3_1090 = 'NIB' "
           "and a.F2_1090 < '" +
           end + "'";
}

// The same bonds, but the outer select leaves vc_pos_str out: the pages can be ordered but never
// moved on.
std::string WithoutPositions(const std::string& end) {
    // Swaps the outer `*` for an explicit column list without vc_pos_str, so the rows carry no
    // position.
    return ReplaceAll(InterbankBondSql(end), "select top FREQCOUNT *",
                      "select top FREQCOUNT vc_stock_code, vc_stock_name, l_publish_company_id, "
                      "c_exchange_type, vc_report_code, c_stock_type, c_stop, en_last_price, "
                      "vc_frozen_code, vc_relative_code, vc_assistant_code, c_other_type");
}

// A host logged in to a back office with the demo data (and the demo information database) in
// this process, with a program folder of its own for the INI files.
struct WindSyncTest : ::testing::Test {
    // Member order is construction order. The back office starts before tcp connects to it, client
    // wraps that connection, and the home folder exists before ScopedHome points VESK_HOME at it.
    test::TestBackOffice backOffice;
    std::unique_ptr<TcpCommClient> tcp = backOffice.Connect();
    // All traffic goes through this wrapper, so every request the host sends is recorded.
    RecordingClient client{*tcp};
    test::TempDir home;
    test::ScopedHome scopedHome{home.Path()};
    ScopedHeadlessUi ui;
    HostCaches caches;
    TSystemInfo systemInfo;
    TOperator op{1};
    THostContext context;
    WindSyncState state;

    WindSyncTest() {
        host::HostOptions options;
        options.operatorCode = 1;
        options.password = "1";
        host::FillHostContext(context, options, caches, systemInfo, op, client);
        context.menuId = kTaskWindowMenuId;
        // Installs the context globally, and the destructor clears it, so nothing keeps pointing
        // at a destroyed fixture.
        SetHostContext(&context);
        // Written after the program folder is set, so the INI paths resolve inside it.
        home.Write("VESK.ini",
                   "[FEXCTYPE]\r\nFFUNDTYPE=4\r\n[TRANSMISSION6]\r\nCHECK=1\r\n"
                   "EXCTYPE=1\r\n");
    }
    ~WindSyncTest() override { SetHostContext(nullptr); }

    IniFile Ini() { return IniFile(WindBankIniPath()); }

    // The common keys and a bank part listing `sections`.
    void Configure(int pageSize, const std::vector<std::string>& sections) {
        // Ticks only the bank part, whose sections come from the PBankZxInfo list written below.
        WriteWindSelection({true, false, false});
        auto ini = Ini();
        ini.WriteString("FREQCOUNT", "FREQCOUNT", std::to_string(pageSize));
        ini.WriteString("FDBNAME", "FDBNAME", "windzx");
        ini.WriteString("FEXCTYPE", "FBANKTYPE", "3");
        ini.WriteString("FEXCTYPE", "FFUNDTYPE", "4");
        ini.WriteString("PBankZxInfo", "Count", std::to_string(sections.size()));
        for (std::size_t i = 0; i < sections.size(); ++i) {
            // Entries are numbered from P1, and the third field of each entry names the section to
            // sync.
            ini.WriteString("PBankZxInfo", "P" + std::to_string(i + 1), "1;x;" + sections[i]);
        }
    }
    void Section(const std::string& name, int inFunc, const std::string& count,
                 const std::string& sql) {
        auto ini = Ini();
        // Queries go out as function 6910, which RecordingClient::Queries selects by default, and
        // rows are stored with IN_FUNC.
        ini.WriteString(name, "OUT_FUNC", "6910");
        ini.WriteString(name, "IN_FUNC", std::to_string(inFunc));
        ini.WriteString(name, "SQL_COUNT", count);
        ini.WriteString(name, "SQL", sql);
    }

    std::unique_ptr<TTransMission> Window() {
        return std::make_unique<TTransMission>(BuiltInOperations());
    }

    std::vector<std::string> Lines(TTransMission& window) {
        return test::Utf8LogLines(window.Log());
    }

    backoffice::SqlRows Stored(const std::string& sql) {
        return backOffice.Server().GetDatabase().Query(sql);
    }
    int StoredCount(const std::string& sql) {
        const auto rows = Stored(sql);
        // Takes the first column of the first row as a 32-bit integer; at throws on an empty
        // result, and std::get throws when the column holds another type.
        return std::get<std::int32_t>(rows.values.at(0));
    }
};

std::string Summary(const char* section, int total, int sent) {
    // The failure count is total - sent, so a run that sends more rows than the count reported
    // gives a negative number.
    return "操作 同步" + std::string(section) + "完成!总记录条数: " + std::to_string(total) +
           " ; 成功条数: " + std::to_string(sent) + " ; 失败条数：" + std::to_string(total - sent);
}

// The line logged after the summary when sent differs from total; tests that expect every row to
// succeed assert its absence.
std::string Shortfall(const char* section, int total, int sent) {
    return "错误 同步" + std::string(section) + "未全部成功：总记录条数 " + std::to_string(total) +
           "，成功条数 " + std::to_string(sent);
}

TEST_F(WindSyncTest, PagesEndWithTheFirstShortPage) {
    struct Case {
        const char* name;
        int pageSize;
        int pageQueries;
    };
    // Ten bonds: a page size above the total needs one page, an exact divisor ends with an empty
    // page.
    const Case cases[] = {{"shorter first page", 20, 1}, {"exact multiple", 5, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Configure and Section rewrite the INI for each case, but the recorded requests must be
        // cleared by hand.
        client.sent.clear();
        Configure(c.pageSize, {"BANKBOND"});
        Section("BANKBOND", 3198, InterbankBondCount("2380011"), InterbankBondSql("2380011"));
        auto window = Window();
        RunWindSync(*window, state, false);

        const auto queries = client.Queries();
        // The extra query is the count, which always comes first.
        ASSERT_EQ(queries.size(), static_cast<std::size_t>(1 + c.pageQueries));
        // The first page has no lower bound on the position; every later page asks for positions
        // after the last one seen.
        EXPECT_NE(queries[1].find(") t order by vc_pos_str asc"), std::string::npos);
        for (std::size_t page = 2; page < queries.size(); ++page) {
            EXPECT_NE(queries[page].find(") t where vc_pos_str > 'B"), std::string::npos);
        }
        const auto lines = Lines(*window);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0], "操作 正在同步BANKBOND(共10条)...");
        EXPECT_EQ(lines[1], Summary("BANKBOND", 10, 10));
        EXPECT_EQ(StoredCount("SELECT count(*) FROM derezuze2.stockcodes WHERE c_exchange_type = "
                              "'3' AND vc_stock_code BETWEEN 'IB2380001' AND 'IB2380010'"),
                  10);
    }
}

// A stop asked for by the runner's signal (the window's stop predicate) ends the run after the
// page being stored: the rows stored stay, one line says how far the section got, and neither
// its summary nor any later section follows.
TEST_F(WindSyncTest, AStopEndsTheRunAfterThePageBeingStored) {
    Configure(3, {"BANKBOND", "BANKBOND"});
    Section("BANKBOND", 3198, InterbankBondCount("2380011"), InterbankBondSql("2380011"));
    auto window = Window();
    // The count query, then two pages.
    window->StopWhen([&] { return client.Queries().size() == 3; });
    RunWindSync(*window, state, true);
    EXPECT_EQ(Lines(*window), (std::vector<std::string>{"操作 正在同步BANKBOND(共10条)...",
                                                        "操作 同步BANKBOND已停止，已处理6/10条"}));
    EXPECT_EQ(StoredCount("SELECT count(*) FROM derezuze2.stockcodes WHERE c_exchange_type = "
                          "'3' AND vc_stock_code BETWEEN 'IB2380001' AND 'IB2380010'"),
              6);
    // The progress indicator must be released even though the run ended early.
    EXPECT_EQ(CurrentProgress(), nullptr);
}

TEST_F(WindSyncTest, ConfigurationFaultsOfASection) {
    Configure(5, {"BANKBOND"});
    struct Case {
        const char* name;
        std::string count;
        std::string sql;
        std::vector<std::string> lines;
        std::size_t boxes;
    };
    const Case cases[] = {
        {"empty SQL: the error and no summary",
         InterbankBondCount("2380004"),
         "",
         {"操作 正在同步BANKBOND(共3条)...", "错误 请检查配置文件,BANKBOND项是否正确配置。"},
         1},
        {"a count with no row is 0, and the failures go negative",
         InterbankBondCount("2380004") + " group by a.F3_1090 having count(*) > 100",
         InterbankBondSql("2380004"),
         {"操作 正在同步BANKBOND(共0条)...", Summary("BANKBOND", 0, 3),
          Shortfall("BANKBOND", 0, 3)},
         0},
        {"a count with two rows is 0",
         "select TOTAL_COUNT = count(*) from FDBNAME..TB_OBJECT_1090 a group by a.F3_1090",
         InterbankBondSql("2380004"),
         {"操作 正在同步BANKBOND(共0条)...", Summary("BANKBOND", 0, 3),
          Shortfall("BANKBOND", 0, 3)},
         0},
        {"empty count SQL: the error, a total of 0",
         "",
         InterbankBondSql("2380004"),
         {"错误 请检查配置文件,BANKBOND项是否正确配置。", "操作 正在同步BANKBOND(共0条)...",
          Summary("BANKBOND", 0, 3), Shortfall("BANKBOND", 0, 3)},
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears earlier boxes so each case counts only its own.
        ui.Clear();
        Section("BANKBOND", 3198, c.count, c.sql);
        auto window = Window();
        RunWindSync(*window, state, false);
        EXPECT_EQ(Lines(*window), c.lines);
        ASSERT_EQ(ui.Boxes().size(), c.boxes);
        if (c.boxes) {
            EXPECT_EQ(ui.Boxes()[0].text,
                      "没有BANKBOND的配置，请检查配置文件！"_gbk + "\r\r" + WindBankIniPath());
        }
    }
}

TEST_F(WindSyncTest, ARefusedQueryEndsTheSectionAndStoresNothing) {
    Configure(5, {"BANKBOND"});
    // The extra column does not exist, so the back office refuses the first page query.
    Section("BANKBOND", 3198, InterbankBondCount("2380004"),
            InterbankBondSql("2380004", ", no_such_column"));
    auto window = Window();
    RunWindSync(*window, state, false);
    const auto lines = Lines(*window);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "操作 正在同步BANKBOND(共3条)...");
    EXPECT_EQ(lines[1].rfind("错误 SQL执行错误：", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2], Summary("BANKBOND", 3, 0));
    EXPECT_EQ(lines[3], Shortfall("BANKBOND", 3, 0));
    // Nothing reaches the store function, and no further page is asked for after the refusal: only
    // the count and the first page.
    EXPECT_TRUE(client.Batches(3198).empty());
    EXPECT_EQ(client.Queries().size(), 2u);
}

TEST_F(WindSyncTest, AFailedExchangeIsLoggedWithTheClientsText) {
    Configure(5, {"BANKBOND"});
    Section("BANKBOND", 3198, InterbankBondCount("2380004"), InterbankBondSql("2380004"));
    auto window = Window();
    // Stopping before the run makes the count exchange fail too, so the total is logged as 0.
    backOffice.Stop();
    RunWindSync(*window, state, false);
    const auto lines = Lines(*window);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].rfind("错误 ", 0), 0u);
    EXPECT_GT(lines[0].size(), std::string("错误 ").size());
    EXPECT_EQ(lines[1], "操作 正在同步BANKBOND(共0条)...");
    // The failed page query logs the same client text as the failed count.
    EXPECT_EQ(lines[2], lines[0]);
    // With sent equal to the total of 0, no shortfall line follows.
    EXPECT_EQ(lines[3], Summary("BANKBOND", 0, 0));
}

TEST_F(WindSyncTest, RowsWithoutAPositionEndThePagingWithOneError) {
    Configure(5, {"BANKBOND"});
    // Codes below 2380021 give 20 bonds, of which only the first page of 5 is stored.
    Section("BANKBOND", 3198, InterbankBondCount("2380021"), WithoutPositions("2380021"));
    auto window = Window();
    RunWindSync(*window, state, false);
    const auto lines = Lines(*window);
    // The first page already shows that no next page can be asked for.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1], "错误 同步BANKBOND的数据没有位置vc_pos_str，无法读取下一页，同步中止！");
    EXPECT_EQ(lines[2], Summary("BANKBOND", 20, 5));
    EXPECT_EQ(lines[3], Shortfall("BANKBOND", 20, 5));
    // The count and the first page only; the missing position stops any second page query.
    EXPECT_EQ(client.Queries().size(), 2u);
}

TEST_F(WindSyncTest, EverySectionPagesFromItsOwnFirstRow) {
    // BANKBOND ends on the position of bond 2380006; NOPOS has no position at all, so its second
    // page must not be asked for after BANKBOND's rows.
    Configure(5, {"BANKBOND", "NOPOS"});
    Section("BANKBOND", 3198, InterbankBondCount("2380007"), InterbankBondSql("2380007"));
    Section("NOPOS", 3198, InterbankBondCount("2380011"), WithoutPositions("2380011"));
    auto window = Window();
    RunWindSync(*window, state, false);
    const auto lines = Lines(*window);
    // Lines: BANKBOND's start and summary, then NOPOS's start, error, summary and shortfall.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[1], Summary("BANKBOND", 6, 6));
    EXPECT_EQ(lines[3], "错误 同步NOPOS的数据没有位置vc_pos_str，无法读取下一页，同步中止！");
    EXPECT_EQ(lines[4], Summary("NOPOS", 10, 5));
    EXPECT_EQ(lines[5], Shortfall("NOPOS", 10, 5));
}

TEST_F(WindSyncTest, RowsSkippedByThePagingAreAnError) {
    // Six bonds share one position: the page boundary falls among them, and the next page asks
    // for rows after that position.
    Configure(5, {"BANKBOND"});
    Section("BANKBOND", 3198, InterbankBondCount("2380011"),
            ReplaceAll(InterbankBondSql("2380011"), "vc_pos_str = a.OB_OBJECT_ID",
                       "vc_pos_str = case when a.F2_1090 < '2380007' then 'P1' else 'P2' end"));
    auto window = Window();
    RunWindSync(*window, state, false);
    EXPECT_EQ(Lines(*window),
              (std::vector<std::string>{"操作 正在同步BANKBOND(共10条)...",
                                        Summary("BANKBOND", 10, 9), Shortfall("BANKBOND", 10, 9)}));
    EXPECT_TRUE(window->Log().HasErrors());
}

TEST_F(WindSyncTest, ARunStartedInsideAnotherKeepsItsOwnPages) {
    Configure(5, {"BANKBOND"});
    Section("BANKBOND", 3198, InterbankBondCount("2380011"), InterbankBondSql("2380011"));
    auto outer = Window();
    auto inner = Window();
    bool started = false;
    // The first message pump of the outer run starts the inner run; started keeps later pumps from
    // starting it again.
    ui.OnProcessMessages([&] {
        if (!started) {
            started = true;
            RunWindSync(*inner, state, false);
        }
    });
    RunWindSync(*outer, state, false);
    // Cleared so later UI pumping in this fixture does not call back into this test's locals.
    ui.OnProcessMessages(nullptr);
    // Both runs share state yet finish with all ten rows, so neither disturbs the other's paging.
    EXPECT_EQ(Lines(*inner).back(), Summary("BANKBOND", 10, 10));
    EXPECT_EQ(Lines(*outer).back(), Summary("BANKBOND", 10, 10));
}

TEST_F(WindSyncTest, APageIsSentAsWholeRecordsWithinTheColumnLimit) {
    // 400 bonds with long names: the name column of one page needs more than 8000 bytes.
    Configure(400, {"BANKBOND"});
    Section("BANKBOND", 3198, InterbankBondCount("2380401"),
            ReplaceAll(InterbankBondSql("2380401"), "vc_stock_name = a.F6_1090",
                       "vc_stock_name = a.F6_1090 || '附加的较长说明文字'"_gbk));
    auto window = Window();
    RunWindSync(*window, state, false);
    const auto batches = client.Batches(3198);
    // The store is split into at least two batches, whose record counts must add up to the whole
    // page.
    ASSERT_GE(batches.size(), 2u);
    int records = 0;
    for (int count : batches) {
        records += count;
    }
    EXPECT_EQ(records, 400);
    const auto lines = Lines(*window);
    ASSERT_EQ(lines.size(), 2u);  // no failure line
    EXPECT_EQ(lines[1], Summary("BANKBOND", 400, 400));
    // Every record landed whole and beside its own code.
    EXPECT_EQ(StoredCount("SELECT count(*) FROM derezuze2.stockcodes s JOIN windzx.TB_OBJECT_1090 "
                          "a ON s.vc_stock_code = 'IB' || a.F2_1090 WHERE a.F3_1090 = 'NIB' AND "
                          "s.vc_stock_name = a.F6_1090 || '附加的较长说明文字'"),
              400);
}

TEST_F(WindSyncTest, RecordsRefusedByTheModuleOrTheBackOfficeAreCountedAsFailed) {
    // 2380003 cannot travel in a batch; the back office refuses 2380002's price.
    Configure(5, {"BANKBOND"});
    // Codes below 2380006 give five bonds. The name and price of two of them are overridden to
    // make them fail in different ways.
    std::string sql = ReplaceAll(InterbankBondSql("2380006"), "vc_stock_name = a.F6_1090",
                                 "vc_stock_name = case a.F2_1090 when '2380003' then 'A|B' else "
                                 "a.F6_1090 end");
    sql = ReplaceAll(sql, "en_last_price = a.F19_1090",
                     "en_last_price = case a.F2_1090 when '2380002' then 'abc' else a.F19_1090 "
                     "end");
    Section("BANKBOND", 3198, InterbankBondCount("2380006"), sql);
    auto window = Window();
    RunWindSync(*window, state, false);
    const auto lines = Lines(*window);
    ASSERT_EQ(lines.size(), 6u);
    // The record that cannot travel is reported before anything is sent.
    EXPECT_EQ(lines[1].rfind("错误 证券代码[IB2380003]不能发送：", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2], "错误 发送同步失败,共2条!");
    EXPECT_EQ(lines[3], Summary("BANKBOND", 5, 3));
    EXPECT_EQ(lines[4], Shortfall("BANKBOND", 5, 3));
    // The back office's refusal comes after the summary, grouped by reason with its count.
    EXPECT_EQ(lines[5], "错误 字段[vc_en_last_price]的值[abc]不是数字(共1条)");
    // One batch of four: the module-rejected record is left out, and the back office's refusal
    // still counts against it.
    EXPECT_EQ(client.Batches(3198), std::vector<int>{4});
    EXPECT_EQ(StoredCount("SELECT count(*) FROM derezuze2.stockcodes WHERE vc_stock_code IN "
                          "('IB2380001', 'IB2380004', 'IB2380005')"),
              3);
}

TEST_F(WindSyncTest, CaseExpressionsAndPlaceholdersOfThePageSql) {
    auto ini = Ini();
    ini.WriteString("FBANKBONDTYPE", "Count", "3");
    // P2 is left out, and the CASE built from this mapping skips it. Each entry's first field is
    // the value matched and its third the result.
    ini.WriteString("FBANKBONDTYPE", "P1", "01;国债;1"_gbk);
    ini.WriteString("FBANKBONDTYPE", "P3", "03;企业债;2"_gbk);
    ini.WriteString("FZXINVESTTYPE", "Count", "1");
    ini.WriteString("FZXINVESTTYPE", "P1", "货币;货币型;4"_gbk);
    // BuildPageSql reads the bank and fund types from state rather than from the INI.
    state.bankType = "3";
    state.fundType = "6";
    auto window = Window();
    TWindSync sync(*window, state);
    struct Case {
        const char* section;
        std::string sql;
        std::optional<std::string> after;
        std::string expected;
    };
    const Case cases[] = {
        {"ANY", "select top FREQCOUNT x = FBANKTYPE from FDBNAME..t FDBNAME", std::nullopt,
         "select top 50 x =  '3'  from info..t info order by vc_pos_str asc"},
        {"ANY", "select FFUNDTYPE, d.F1_1024 from t", "B0'1",
         "select FFUNDTYPE, d.F1_1024 from t where vc_pos_str > 'B0''1' order by vc_pos_str asc"},
        {"BONDINFO", "c = d.F1_1024, e = d.F1_1024x", std::nullopt,
         "c = ( case  when d.F1_1024 =  '01' then '1'  when d.F1_1024 =  '03' then '2'  else null "
         "end ), e = ( case  when d.F1_1024 =  '01' then '1'  when d.F1_1024 =  '03' then '2'  "
         "else null end )x order by vc_pos_str asc"},
        {"BANKFUND", "e = FFUNDTYPE, o = a.F100_1099", std::nullopt,
         "e =  '6' , o = ( case  when a.F100_1099 like  '%货币%' then '4'  else null end ) order "
         "by vc_pos_str asc"_gbk},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.section);
        EXPECT_EQ(sync.BuildPageSql(c.section, c.sql, c.after, 50, "info"), c.expected);
    }
    // The exchange part run alone has read no bank type.
    state.bankType.clear();
    // An empty bank type is still quoted, giving an empty string literal.
    EXPECT_EQ(sync.BuildPageSql("ANY", "x = FBANKTYPE", std::nullopt, 1, ""),
              "x =  ''  order by vc_pos_str asc");
}

TEST_F(WindSyncTest, ListAndMappingFaultsEndTheRun) {
    Configure(5, {"BONDINFO"});
    Section("BONDINFO", 3198, InterbankBondCount("2380004"), InterbankBondSql("2380004"));
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> keys;
        std::string failure;
    };
    const std::string path = WindBankIniPath();
    const Case cases[] = {
        {"no list count", {{"PBankZxInfo", "Count"}}, "读取打印功能项数目出错！(" + path + ")"},
        {"a list entry without its section",
         {{"PBankZxInfo", "Count=2"},
          {"PBankZxInfo", "P1=1;x;"},
          {"PBankZxInfo", "P2=1;x;BONDINFO"}},
         "配置文件出错！"},
        {"no mapping count", {{"FBANKBONDTYPE", "Count=0"}}, "配置出错！(" + path + ")"},
        {"a mapping entry without its code",
         {{"FBANKBONDTYPE", "Count=3"},
          {"FBANKBONDTYPE", "P1=01;a;1"},
          {"FBANKBONDTYPE", "P3=;b;2"}},
         "配置文件出错！"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a valid list and a one-entry FBANKBONDTYPE mapping, then applies
        // its own edits.
        Configure(5, {"BONDINFO"});
        auto ini = Ini();
        ini.EraseSection("FBANKBONDTYPE");
        ini.WriteString("FBANKBONDTYPE", "Count", "1");
        ini.WriteString("FBANKBONDTYPE", "P1", "01;a;1");
        for (const auto& [section, assignment] : c.keys) {
            // An edit without '=' deletes that key; otherwise it writes the key with the text
            // after '='.
            const auto equals = assignment.find('=');
            if (equals == std::string::npos) {
                ini.DeleteKey(section, assignment);
            } else {
                ini.WriteString(section, assignment.substr(0, equals),
                                assignment.substr(equals + 1));
            }
        }
        client.sent.clear();
        auto window = Window();
        try {
            // These faults throw out of RunWindSync instead of being logged.
            RunWindSync(*window, state, false);
            ADD_FAILURE() << "no error";
        } catch (const Error& error) {
            EXPECT_EQ(error.what(), Gbk(c.failure));
        }
        // A run that fails on its configuration must not have stored anything.
        EXPECT_TRUE(client.Batches(3198).empty());
    }
}

// Syncs the demo's configuration with the parts chosen, through the task window as 执行任务
// would, and returns the log.
struct DemoSync : WindSyncTest {
    std::vector<std::string> Run(bool bank, bool exchange, bool shares) {
        // Writes the demo's full Wind settings into the home folder before choosing the parts.
        runner::WriteDemoWindSettings(home.Path());
        WriteWindSelection({bank, exchange, shares});
        auto window = Window();
        // Runs task "6" as the window's immediate run would.
        window->RunNow({"6"});
        return Lines(*window);
    }
};

TEST_F(DemoSync, StoresTheDemoInformationDatabase) {
    std::vector<ProgressState> shown;
    struct Recorder : ProgressView {
        std::vector<ProgressState>& shown;
        explicit Recorder(std::vector<ProgressState>& s) : shown(s) {}
        void Show(const ProgressState& state) override { shown.push_back(state); }
    };
    // The factory makes the Recorder for each progress view; it is reset after the run because
    // Recorder refers to the local `shown`.
    SetProgressViewFactory([&] { return std::make_unique<Recorder>(shown); });
    const auto lines = Run(true, true, true);
    SetProgressViewFactory(nullptr);

    // Counts completion lines per section, so a section run twice or not at all fails.
    const auto count = [&](const char* section) {
        return std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.find(std::string("同步") + section + "完成!") != std::string::npos;
        });
    };
    for (const char* section : {"BANKBOND", "BANKBONDPROP", "BANKFUND", "JYSSTOCK", "BONDINFO",
                                "STOCKGBDR", "FUNDGBDR"}) {
        EXPECT_EQ(count(section), 1) << section;
    }
    const std::vector<std::pair<const char*, int>> totals = {
        {"BANKBOND", 1500}, {"BANKBONDPROP", 1500}, {"BANKFUND", 1200}, {"JYSSTOCK", 3400},
        {"BONDINFO", 800},  {"STOCKGBDR", 3000},    {"FUNDGBDR", 1200}};
    for (const auto& [section, total] : totals) {
        EXPECT_NE(std::find(lines.begin(), lines.end(), Summary(section, total, total)),
                  lines.end())
            << section;
    }
    EXPECT_TRUE(std::none_of(lines.begin(), lines.end(),
                             [](const std::string& line) { return line.rfind("错误", 0) == 0; }));
    // A run with nothing wrong raises no message box.
    EXPECT_TRUE(ui.Boxes().empty());

    // What the back office holds now, against the information database.
    EXPECT_EQ(StoredCount("SELECT count(*) FROM derezuze2.stockcodes s JOIN windzx.TB_OBJECT_1090 "
                          "a ON s.vc_stock_code = 'IB' || a.F2_1090 AND s.c_exchange_type = '3' "
                          "AND s.vc_stock_name = a.F6_1090 AND s.c_stock_type = '2'"),
              1500);
    EXPECT_EQ(StoredCount("SELECT count(*) FROM derezuze2.bondproperty p JOIN "
                          "windzx.TB_OBJECT_1090 a ON p.vc_stock_code = 'IB' || a.F2_1090 JOIN "
                          "windzx.TB_OBJECT_1024 d ON d.OB_OBJECT_ID = a.OB_OBJECT_ID WHERE "
                          "p.l_end_date = d.F3_1024 AND p.en_year_rate = d.F6_1024"),
              1500);
    // Open-end funds: money-market funds under OM, the others under OF, with the fund shares.
    EXPECT_EQ(StoredCount("SELECT count(*) FROM derezuze2.stockcodes s JOIN windzx.TB_OBJECT_1099 "
                          "a ON s.vc_stock_code = (CASE a.F14_1099 WHEN '1' THEN 'OM' ELSE 'OF' "
                          "END) || a.F2_1099 JOIN windzx.TB_OBJECT_1100 f ON f.OB_OBJECT_ID = "
                          "a.OB_OBJECT_ID WHERE s.c_exchange_type = '4' AND s.vc_stock_name = "
                          "a.F6_1099 AND s.l_total_amount = f.F2_1100"),
              1200);
    // 300 of the 1200 open-end funds are money-market funds, stored with the OM prefix.
    EXPECT_EQ(StoredCount("SELECT count(*) FROM derezuze2.stockcodes WHERE vc_stock_code LIKE "
                          "'OM97%' AND c_stock_type = '5' AND c_other_type = '4'"),
              300);
    // Exchange stocks with their share capital, exchange bonds with their mapped type.
    EXPECT_EQ(StoredCount("SELECT count(*) FROM derezuze2.stockcodes s JOIN windzx.TB_OBJECT_1090 "
                          "a ON s.vc_stock_code = a.F2_1090 AND s.c_exchange_type = CASE "
                          "a.F3_1090 WHEN 'SSE' THEN '1' ELSE '2' END JOIN windzx.TB_OBJECT_1432 "
                          "g ON g.OB_OBJECT_ID = a.OB_OBJECT_ID WHERE s.vc_stock_name = a.F6_1090 "
                          "AND s.l_total_amount = g.F2_1432 AND s.l_turnover_amount = g.F3_1432"),
              3000);
    EXPECT_EQ(StoredCount("SELECT count(*) FROM derezuze2.stockcodes s JOIN windzx.TB_OBJECT_1090 "
                          "a ON s.vc_stock_code = a.F2_1090 JOIN windzx.TB_OBJECT_1024 d ON "
                          "d.OB_OBJECT_ID = a.OB_OBJECT_ID WHERE a.F3_1090 <> 'NIB' AND "
                          "s.c_stock_type = CASE d.F1_1024 WHEN '01' THEN '1' WHEN '02' THEN '7' "
                          "ELSE '2' END"),
              800);

    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front().caption, "Wind资讯数据"_gbk);
    std::vector<std::string> texts;
    for (const auto& state : shown) {
        // Repeated updates of the same panel text collapse into one entry, leaving the sequence of
        // stages.
        if (texts.empty() || texts.back() != Utf8(state.panelText)) {
            texts.push_back(Utf8(state.panelText));
        }
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"开始Wind资讯数据导入...", "Wind场外资讯数据导入...",
                                               "Wind场内债券基本信息导入...",
                                               "Wind总股本和基金总份额导入...",
                                               "Wind资讯数据导入完成！"}));
    EXPECT_EQ(CurrentProgress(), nullptr);
}

TEST_F(DemoSync, TheTimerRunsTheSyncWithoutTheProgressWindow) {
    int shown = 0;
    struct Counter : ProgressView {
        int& shown;
        explicit Counter(int& s) : shown(s) {}
        void Show(const ProgressState&) override { ++shown; }
    };
    SetProgressViewFactory([&] { return std::make_unique<Counter>(shown); });
    runner::WriteDemoWindSettings(home.Path());
    WriteWindSelection({true, false, false});
    // Replaces the fixture's VESK.ini with one that adds TIME=93000, and the manual clock below
    // stands at that same time.
    home.Write("VESK.ini",
               "[FEXCTYPE]\r\nFFUNDTYPE=4\r\n[TRANSMISSION6]\r\nCHECK=1\r\n"
               "EXCTYPE=2\r\nTIME=93000\r\n");
    ManualClock clock(20261212, 93000);
    ScopedClock installed(clock);
    auto window = Window();
    // Starting the window must schedule exactly one mission before the timer fires it.
    window->btnStartClick();
    ASSERT_EQ(window->ScheduledMissions().size(), 1u);
    window->tmrMissionClockTimer();
    SetProgressViewFactory(nullptr);

    const auto lines = Lines(*window);
    EXPECT_NE(std::find(lines.begin(), lines.end(), Summary("BANKFUND", 1200, 1200)), lines.end());
    // The timed run still syncs, but never shows the progress view.
    EXPECT_EQ(shown, 0);
}

TEST_F(DemoSync, RefusedShareCapitalRowsAreFailuresWithTheirReasons) {
    // Share capital alone on a back office that knows 4 of the exchange's securities: all other
    // rows are refused, each with its own reason.
    const auto lines = Run(false, false, true);
    const auto summary = std::find(lines.begin(), lines.end(), Summary("STOCKGBDR", 3000, 4));
    ASSERT_NE(summary, lines.end()) << ::testing::PrintToString(lines);
    ASSERT_GE(lines.end() - summary, 8);
    EXPECT_EQ(summary[1], Shortfall("STOCKGBDR", 3000, 4));
    for (int i = 2; i < 7; ++i) {
        EXPECT_EQ(summary[i].rfind("错误 证券代码[", 0), 0u) << summary[i];
        EXPECT_NE(summary[i].find("]不存在(共1条)"), std::string::npos) << summary[i];
    }
    EXPECT_EQ(summary[7], "错误 另有2991种原因(共2991条)");
    EXPECT_TRUE(ui.Boxes().empty());
}

TEST_F(DemoSync, ABackOfficeDyingMidSectionShowsInTheSummaryAndTheOutcome) {
    // The first run stores the exchange's securities so that the share-capital rows below refer to
    // known codes.
    Run(false, true, false);  // the exchange's securities, whose share capital follows
    int requests = 0;
    client.beforePut = [&](int function) {
        // The back office stops just before the third share-capital request goes out, so only the
        // first two succeed.
        if (function == 6121 && ++requests == 3) {
            backOffice.Stop();
        }
    };
    WriteWindSelection({false, false, true});
    auto window = Window();
    window->RunNow({"6"});
    client.beforePut = nullptr;
    const auto lines = Lines(*window);
    const auto summary = std::find(lines.begin(), lines.end(), Summary("STOCKGBDR", 3000, 2));
    ASSERT_NE(summary, lines.end());
    EXPECT_EQ(summary[1], Shortfall("STOCKGBDR", 3000, 2));
    EXPECT_TRUE(window->Log().HasErrors());
    EXPECT_TRUE(ui.Boxes().empty());
}

TEST_F(WindSyncTest, ShareCapitalAmountsThatDoNotFitAreNotSent) {
    // The share-capital part runs even with an empty bank list, reading STOCKGBDR and FUNDGBDR by
    // name.
    Configure(5, {});
    WriteWindSelection({false, false, true});
    // Four rows for one known security: a good amount first, then a NULL, an amount beyond 32
    // bits and a fraction, each of which would overwrite it.
    const std::string rows =
        " from FDBNAME..TB_OBJECT_1090 a where a.F3_1090 = 'NIB' and a.F2_1090 < '2380005'";
    Section("STOCKGBDR", 6121, "select TOTAL_COUNT = count(*)" + rows,
            "select top FREQCOUNT * from ( select vc_stock_code = 'OF110022', c_exchange_type = "
            "'4', c_stock_type = '0', l_total_amount = case a.F2_1090 when '2380001' then 5000 "
            "when '2380002' then NULL when '2380003' then 45000000000 else 12345.678 end, "
            "l_turnover_amount = 7, vc_pos_str = a.OB_OBJECT_ID" +
                rows + " ) t");
    // FUNDGBDR counts 0 and its query returns no row, so it adds nothing to the requests checked
    // below.
    Section("FUNDGBDR", 6121, "select TOTAL_COUNT = 0",
            "select top FREQCOUNT * from ( select "
            "vc_pos_str = '' ) t where 1 = 0");
    auto window = Window();
    RunWindSync(*window, state, false);
    // Of the four rows, only the first, with 5000, is sent; the other three are held back with the
    // reasons checked below.
    EXPECT_EQ(client.Batches(6121).size(), 1u);
    const auto lines = Lines(*window);
    const auto summary = std::find(lines.begin(), lines.end(), Summary("STOCKGBDR", 4, 1));
    ASSERT_NE(summary, lines.end());
    ASSERT_GE(lines.end() - summary, 5);
    EXPECT_EQ(summary[1], Shortfall("STOCKGBDR", 4, 1));
    EXPECT_EQ(summary[2], "错误 证券代码[OF110022]的l_total_amount为空，未发送(共1条)");
    EXPECT_EQ(summary[3],
              "错误 证券代码[OF110022]的l_total_amount值[45000000000]不是32位整数，未发送(共1条)");
    EXPECT_EQ(summary[4],
              "错误 证券代码[OF110022]的l_total_amount值[12345.678]不是32位整数，未发送(共1条)");
    // The stored amount stays at the one good value.
    EXPECT_EQ(StoredCount("SELECT l_total_amount FROM derezuze2.stockcodes WHERE vc_stock_code = "
                          "'OF110022'"),
              5000);
}

TEST_F(WindSyncTest, AnEmptyFundCodeGetsNoPrefix) {
    Configure(5, {});
    WriteWindSelection({false, false, true});
    const std::string rows =
        " from FDBNAME..TB_OBJECT_1090 a where a.F3_1090 = 'NIB' and a.F2_1090 < '2380002'";
    // Here STOCKGBDR is the empty section, and FUNDGBDR carries a single row whose code is empty.
    Section("STOCKGBDR", 6121, "select TOTAL_COUNT = 0",
            "select top FREQCOUNT * from ( select "
            "vc_pos_str = '' ) t where 1 = 0");
    Section("FUNDGBDR", 6121, "select TOTAL_COUNT = count(*)" + rows,
            "select top FREQCOUNT * from ( select vc_stock_code = '', c_exchange_type = '0', "
            "c_stock_type = '4', l_total_amount = 1, l_turnover_amount = 1, vc_pos_str = "
            "a.OB_OBJECT_ID" +
                rows + " ) t");
    auto window = Window();
    RunWindSync(*window, state, false);
    // The one request carries the empty code unchanged, with no prefix added.
    EXPECT_EQ(client.Codes(6121), std::vector<std::string>{""});
    EXPECT_TRUE(window->Log().HasErrors());
}

TEST_F(DemoSync, PrefixesFollowTheExchangeAndTheFundType) {
    // Open-end funds as fund TA (exchange 6): TF and TM.
    runner::WriteDemoWindSettings(home.Path());
    // Sets the fund type to 6 after the demo settings are written, so it overrides theirs.
    Ini().WriteString("FEXCTYPE", "FFUNDTYPE", "6");
    WriteWindSelection({true, true, true});
    auto window = Window();
    window->RunNow({"6"});
    // As fund TA (exchange 6), all 1200 funds are stored with a TF or TM prefix and their share
    // amount.
    EXPECT_EQ(StoredCount("SELECT count(*) FROM derezuze2.stockcodes WHERE c_exchange_type = '6' "
                          "AND (vc_stock_code LIKE 'TF97%' OR vc_stock_code LIKE 'TM97%') AND "
                          "l_total_amount > 0"),
              1200);
    EXPECT_EQ(StoredCount("SELECT count(*) FROM derezuze2.stockcodes WHERE vc_stock_code LIKE "
                          "'TM97%' AND c_stock_type = '5'"),
              300);
}

}  // namespace
}  // namespace vesk
