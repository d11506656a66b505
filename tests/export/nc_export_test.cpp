/*
 * Runs the NC export end to end against a scripted back office. ExportBackOffice answers
 * dictionary lookups and export requests (function 6293) for each day and sub kind. NcExportTest
 * writes the settings file and runs the export, either directly or as task 9. The tests then
 * inspect the requests sent, the files written, the log lines and the progress window. Date
 * ranges, column tables and settings round trips are checked on their own, and CSV quoting and DBF
 * layout are checked with Python's csv module and dbfread, skipped when these are absent.
 */
#include "export/nc_export.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include "common/error.h"
#include "common/ini_file.h"
#include "common/text.h"
#include "export/nc_fields.h"
#include "export/nc_files.h"
#include "export/nc_settings.h"
#include "module/builtin_operations.h"
#include "support/host_fixture.h"
#include "support/readouts.h"
#include "tasks/progress.h"
#include "tasks/trans_mission.h"

namespace vesk {
namespace {

using test::HostFixture;
using test::Rows;
using test::ScriptedClient;

// Dates are yyyymmdd integers: 20261211 is a Friday and 20261214 the Monday after it, so a range
// between them holds two working days.
constexpr int kFriday = 20261211;
constexpr int kMonday = 20261214;

// The Debian interpreter that has the packages; a python3 found on PATH may not.
constexpr const char* kPython = "/usr/bin/python3";

// A value of an answer row: texts, integers and floating values as the back office sends them.
struct Cell {
    // The constructors are implicit, so braced rows can mix "S1", std::int32_t{0} and 1012300.5. A
    // double keeps kShortestPrecision, which is why 1012300.5 is later written as 1012300.5.
    Cell(const char* text) : value(std::string(text)) {}
    Cell(std::string text) : value(std::move(text)) {}
    Cell(std::int32_t number) : value(number) {}
    Cell(double number) : value(PacketFloat{number, kShortestPrecision}) {}
    PacketValue value;
};

// An answer of table "5" + subKind: one row per map, every other column empty.
Rows TableRows(char subKind, const std::vector<std::map<std::string, Cell>>& rows) {
    // Columns come from NcColumnNames, so the answer has the real column order. A column missing
    // from a map gets an empty text, and a map key that names no column is ignored.
    Rows table{NcColumnNames(std::string("5") + subKind), {}};
    for (const auto& values : rows) {
        std::vector<PacketValue> row;
        for (const auto& column : table.fields) {
            const auto it = values.find(column);
            row.push_back(it == values.end() ? PacketValue(std::string()) : it->second.value);
        }
        table.rows.push_back(std::move(row));
    }
    return table;
}

// The back office: task type 9 in the dictionary, and export rows by sub kind and day; a day
// and sub kind can be refused or unreachable.
struct ExportBackOffice {
    // A sub kind and day pair without an entry gets a header-only answer.
    std::map<std::pair<char, int>, Rows> rows;
    std::set<std::pair<char, int>> refused;
    std::set<int> unreachableDays;
    std::function<void(char, int)> onExport;  // called with each export request's table and day

    // Dispatches on the function number: 6900 with dictionary SQL gets the task type rows, 6293 is
    // an export request, and anything else succeeds with no rows. For an export, an unreachable
    // day wins over a refusal, which wins over the stored rows.
    ScriptedClient::Answer operator()(const ScriptedClient::Request& request) const {
        if (request.function == 6900 && request.Sql().find("dictionary") != std::string::npos) {
            Rows types{{"l_key", "c_value", "vc_caption"},
                       {{std::int32_t{100101}, std::string("9"), "用友NC接口"_gbk}}};
            if (request.Sql().find("where l_key") == std::string::npos) {  // the catalogue row
                types.rows.push_back({std::int32_t{100101}, std::string("!"), "任务类型"_gbk});
            }
            return ScriptedClient::Success(types);
        }
        if (request.function != 6293) {
            return ScriptedClient::Success();
        }
        // The sub kind is the first character of c_sub_kind, and the day comes from l_start_date
        // alone. This matches the export sending one day per request, with the end date equal to
        // the start.
        const char subKind = request.Text("c_sub_kind").at(0);
        const int day = std::stoi(request.Text("l_start_date"));
        // The hook runs before the failure checks, so it also sees requests for refused or
        // unreachable days.
        if (onExport) {
            onExport(subKind, day);
        }
        if (unreachableDays.count(day)) {
            return ScriptedClient::Unreachable("连接中断"_gbk);
        }
        if (refused.count({subKind, day})) {
            return ScriptedClient::Refusal(12, "没有导出权限"_gbk, 3);
        }
        const auto it = rows.find({subKind, day});
        return ScriptedClient::Success(it != rows.end() ? it->second : TableRows(subKind, {}));
    }
};

// Splits on CRLF only, so a lone LF stays inside a line. Every line must end with CRLF: text after
// the last CRLF is left out of the result and fails the expectation.
std::vector<std::string> Lines(const std::string& bytes) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2) {
        lines.push_back(bytes.substr(start, end - start));
    }
    EXPECT_EQ(start, bytes.size()) << "the last line lacks CRLF";
    return lines;
}

// Splits on every comma with no quote handling, so it suits only rows whose values hold no commas.
// Each item, the last one too, must be followed by a comma, as in the exported rows.
std::vector<std::string> Items(const std::string& line) {
    std::vector<std::string> items;
    std::size_t start = 0;
    for (std::size_t end; (end = line.find(',', start)) != std::string::npos; start = end + 1) {
        items.push_back(line.substr(start, end - start));
    }
    EXPECT_EQ(start, line.size()) << "the line does not end with a comma";
    return items;
}

// The script goes to the shell inside single quotes, so it must hold no single quote; the scripts
// below use double-quoted Python strings. All standard output is returned, and a nonzero exit
// status fails the test.
std::string Python(const std::string& script, const std::string& argument) {
    const std::string command = std::string(kPython) + " -c '" + script + "' " + argument;
    FILE* pipe = popen(command.c_str(), "r");
    EXPECT_NE(pipe, nullptr);
    std::string output;
    char chunk[4096];
    while (pipe && fgets(chunk, sizeof chunk, pipe)) {
        output += chunk;
    }
    EXPECT_EQ(pipe ? pclose(pipe) : -1, 0) << script;
    return output;
}

// True only when the interpreter file exists and importing the module exits with status 0. The
// import's error output is discarded.
bool PythonHas(const char* module) {
    return std::filesystem::exists(kPython) &&
           std::system(
               (std::string(kPython) + " -c 'import " + module + "' 2>/dev/null").c_str()) == 0;
}

// backOffice is declared before host, so it is built before and destroyed after the answer lambda
// that reaches it through this.
struct NcExportTest : ::testing::Test {
    ExportBackOffice backOffice;
    HostFixture host{
        [this](const ScriptedClient::Request& request) { return backOffice(request); }};
    std::unique_ptr<TTransMission> window;

    void SetUp() override {
        // Written before TTransMission is created, so the file is already there when the window is
        // built.
        host.dir.Write("VESK.ini", "[TRANSMISSION9]\r\nCHECK=1\r\nEXCTYPE=1\r\nPATH=\r\n");
        window = std::make_unique<TTransMission>(BuiltInOperations());
    }

    // Full path of a name inside the fixture's folder; file patterns are given as such paths.
    std::string Out(const std::string& name) const { return host.dir.File(name); }

    // Writes the settings into DaRezur.INI, where the export reads them. files[file.key] adds an
    // empty pattern for each key not passed, and an empty pattern leaves that file out. The first
    // export test shows this: only sub kinds 1, 3 and 6 are requested for file1, file3 and file6.
    void Configure(int start, int end, std::map<std::string, std::string> files) {
        NcExportSettings settings;
        settings.StartDate = start;
        settings.EndDate = end;
        settings.Project = "1,2";
        settings.Department = "3";
        for (const NcFileSpec& file : NcExportFiles()) {
            settings.*file.pattern = files[file.key];
        }
        IniFile ini(host.dir.File("DaRezur.INI"));
        WriteNcExportSettings(ini, settings);
    }

    // The window's first mission. Export() calls ExportNcFiles on it directly, while RunNow runs
    // task 9 and wraps a failure in the task's error line.
    TMission& Task() { return *window->Missions().at(0); }
    void Export() { ExportNcFiles(*window, Task()); }

    std::vector<std::string> Log() const { return test::LogLines(window->Log()); }

    // Only the function 6293 requests, in the order the client recorded them.
    std::vector<const ScriptedClient::Request*> Exports() const {
        std::vector<const ScriptedClient::Request*> sent;
        for (const auto& request : host.client.Requests()) {
            if (request.function == 6293) {
                sent.push_back(&request);
            }
        }
        return sent;
    }

    std::vector<std::string> TextLines(const std::string& name) const {
        return Lines(host.dir.Read(name));
    }
};

TEST(NcExportDaysTest, WalksCalendarDaysAndSkipsWeekends) {
    // Friday to Monday skips the weekend, giving 11 and 14 December. Over the new year, 31
    // December and 1 January are kept and 2 and 3 January dropped, so weekends are skipped but
    // holidays are not.
    EXPECT_EQ(NcExportDays(kFriday, kMonday), (std::vector<int>{kFriday, kMonday}));
    EXPECT_EQ(NcExportDays(20261231, 20270104), (std::vector<int>{20261231, 20270101, 20270104}));
    // A range of only Saturday and Sunday, and a start after the end, give empty lists rather than
    // errors.
    EXPECT_EQ(NcExportDays(20261212, 20261213), std::vector<int>{});
    EXPECT_EQ(NcExportDays(kMonday, kFriday), std::vector<int>{});
    // Every date is checked, whatever the order: an empty or mistyped end is no empty range.
    for (const auto& [start, end] : {std::pair{0, 0},
                                     {20261211, 20261232},
                                     {2026121, 20261214},
                                     {20261214, 0},
                                     {20261214, 2026121},
                                     {1001231, 1001231},
                                     {20261340, 20261231}}) {
        // Each pair holds a date that is no calendar day: zero, a 32nd day, seven digits or month
        // 13.
        EXPECT_THROW(NcExportDays(start, end), Error) << start << "-" << end;
    }
}

TEST(NcFieldsTest, TablesHaveTheirColumnsInOrderAndTheDbfTablesTheirLayout) {
    // 43+40+26+0+9+9 = 127, the count of all field definitions checked next; table 54 has no
    // columns.
    const std::map<std::string, std::size_t> counts = {{"51", 43}, {"52", 40}, {"53", 26},
                                                       {"54", 0},  {"56", 9},  {"57", 9}};
    for (const auto& [code, count] : counts) {
        EXPECT_EQ(NcColumnNames(code).size(), count) << code;
    }
    EXPECT_EQ(NcFieldDefinitions().size(), 127u);
    const StringList t51 = NcColumnNames("51");
    EXPECT_EQ(t51[2], "bill_code");
    EXPECT_EQ(t51[14], "pk_econtract");
    EXPECT_EQ(t51[42], "dr");
    EXPECT_EQ(NcColumnNames("52")[13], "bargain_nu");
    EXPECT_EQ(NcColumnNames("53")[1], "bill_code");
    // Tables 56 and 57 share one DBF layout. Each definition reads
    // name|type|length|decimals|label, and this one is a numeric field 8 wide with 3 decimals.
    EXPECT_EQ(NcTableDefinitions("57"), NcTableDefinitions("56"));
    EXPECT_EQ(NcTableDefinitions("56")[2], "en_open3|N|8|3|今日开盘"_gbk);
}

TEST(NcSettingsTest, WritesAndReadsEveryKeyOfTheSection) {
    test::TempDir dir;
    IniFile ini(dir.File("DaRezur.INI"));
    NcExportSettings settings;
    settings.StartDate = 20261201;
    settings.EndDate = 20261231;
    settings.Project = "1,2";
    settings.Department = "财务部"_gbk;
    settings.file1 = "D:\\nc\\trade_YYYYMMDD.txt";
    settings.file7 = "D:\\nc\\price2_YYYYMMDD.dbf";
    // The settings go to section InterfaceFile5, with one key per file such as file1.
    WriteNcExportSettings(ini, settings);
    const NcExportSettings read = ReadNcExportSettings(ini);
    EXPECT_EQ(read.StartDate, 20261201);
    EXPECT_EQ(read.EndDate, 20261231);
    EXPECT_EQ(read.Department, settings.Department);
    EXPECT_EQ(read.file1, settings.file1);
    // A file pattern that was never set reads back empty.
    EXPECT_EQ(read.file2, "");
    EXPECT_EQ(read.file7, settings.file7);
    EXPECT_EQ(ini.ReadString("InterfaceFile5", "file1", ""), settings.file1);

    // A date stored as anything other than plain yyyymmdd digits reads back as 0, and NcExportDays
    // throws on a 0 date.
    ini.WriteString("InterfaceFile5", "StartDate", "2026-12-01");
    EXPECT_EQ(ReadNcExportSettings(ini).StartDate, 0);
}

TEST_F(NcExportTest, AFridayToMondayRangeWritesFridayAndMondayInFileOrder) {
    Configure(kFriday, kMonday,
              {{"file1", Out("out/tradeYYYYMMDD.txt")},
               {"file3", Out("out/incomeYYYYMMDD.txt")},
               {"file6", Out("out/priceYYYYMMDD.dbf")}});
    Export();

    std::vector<std::string> sent;
    for (const auto* request : Exports()) {
        sent.push_back(request->Text("l_start_date") + "/" + request->Text("c_sub_kind"));
        // Each request covers one day, with start equal to end. It carries the project and
        // department lists from the settings and fixed values in the other fields.
        EXPECT_EQ(request->Text("l_end_date"), request->Text("l_start_date"));
        EXPECT_EQ(request->Text("c_interface_type"), "5");
        EXPECT_EQ(request->Text("vc_validproject"), "1,2");
        EXPECT_EQ(request->Text("vc_department_id"), "3");
        EXPECT_EQ(request->Text("l_op_code"), "1");
        EXPECT_EQ(request->Text("vc_op_password"), "");
        EXPECT_EQ(request->Text("l_station_no"), "0");
        EXPECT_EQ(request->Text("l_action_in"), "0");
        EXPECT_EQ(request->Text("l_sum_flag"), "0");
    }
    // Requests go day by day, and by file number within a day: three files times two working days
    // make six.
    EXPECT_EQ(sent, (std::vector<std::string>{"20261211/1", "20261211/3", "20261211/6",
                                              "20261214/1", "20261214/3", "20261214/6"}));
    for (const char* name : {"out/trade20261211.txt", "out/income20261214.txt",
                             "out/price20261211.dbf", "out/price20261214.dbf"}) {
        EXPECT_TRUE(std::filesystem::is_regular_file(Out(name))) << name;
    }
    EXPECT_FALSE(std::filesystem::exists(Out("out/trade20261212.txt")));
    // Six entries, three files for each of two days; the out folder did not exist before and was
    // created by the export.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(host.dir.Path() / "out"),
                            std::filesystem::directory_iterator()),
              6);  // nothing temporary left behind
    EXPECT_EQ(Log(), (std::vector<std::string>{"操作 用友NC数据导出中，请稍等......"_gbk,
                                               "操作 用友NC数据导出已完成"_gbk}));
    // The progress window used during the export is gone once it returns.
    EXPECT_EQ(CurrentProgress(), nullptr);
}

TEST_F(NcExportTest, StartAfterEndWritesNothingButLogsBothLines) {
    Configure(kMonday, kFriday, {{"file1", Out("tradeYYYYMMDD.txt")}});
    Export();
    // An empty day list sends nothing but still writes the start and completion log lines.
    EXPECT_TRUE(Exports().empty());
    EXPECT_EQ(Log().size(), 2u);
    EXPECT_EQ(CurrentProgress(), nullptr);
}

TEST_F(NcExportTest, DatesThatAreNoDaysAndListsTooLongAreRefusedBeforeAnyRequest) {
    std::string longList = "1";
    // Codes are appended until the list first becomes longer than kNcListLimit.
    for (int code = 1000; longList.size() <= kNcListLimit; ++code) {
        longList += "," + std::to_string(code);
    }
    struct Case {
        const char* key;
        std::string value;
        std::string error;  // after the task's name
    };
    // The expected texts are UTF-8 literals, compared with the last log line after Utf8.
    const Case cases[] = {
        {"EndDate", "", "用友NC数据导出的日期无效：StartDate=20261211，EndDate="},
        {"EndDate", "2026121", "用友NC数据导出的日期无效：StartDate=20261211，EndDate=2026121"},
        {"StartDate", "20261311", "用友NC数据导出的日期无效：StartDate=20261311，EndDate=20261214"},
        {"Department", longList,
         "营业部号有" + std::to_string(longList.size()) + "个字符，超过255个字符，请减少所选的项"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // The settings are rewritten for each case and then one key is overwritten raw, so each
        // case holds exactly one bad value.
        Configure(kFriday, kMonday, {{"file1", Out("tradeYYYYMMDD.txt")}});
        IniFile(host.dir.File("DaRezur.INI")).WriteString("InterfaceFile5", c.key, c.value);
        // Run as task 9, so a refusal shows as the task's failure line and marks the log as
        // holding errors.
        window->RunNow({"9"});
        EXPECT_TRUE(Exports().empty());
        EXPECT_EQ(Utf8(Log().back()), "错误 9|用友NC接口,任务执行失败：" + c.error);
        EXPECT_TRUE(window->Log().HasErrors());
    }
}

TEST_F(NcExportTest, AStoppedExportClosesWithTheDayItStoppedAt) {
    // Stop is pressed while Monday's file1 request is being answered. Ok is queued first as the
    // next message answer.
    backOffice.onExport = [&](char subKind, int day) {
        if (subKind == '1' && day == kMonday) {
            host.ui.QueueAnswer(MessageAnswer::Ok);
            CurrentProgress()->hbbStopClick();
        }
    };
    Configure(kFriday, kMonday,
              {{"file1", Out("tradeYYYYMMDD.txt")}, {"file3", Out("incomeYYYYMMDD.txt")}});
    Export();
    // The file being written when the stop came is written whole; none after it is begun.
    EXPECT_TRUE(std::filesystem::exists(Out("trade20261214.txt")));
    EXPECT_FALSE(std::filesystem::exists(Out("income20261214.txt")));
    for (const auto& entry : std::filesystem::directory_iterator(host.dir.Path())) {
        EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
    }
    // Two days times two files make 4 steps. Friday's two files and Monday's trade file are done,
    // giving 3/4 stopped at 20261214, and this hint takes the place of the completion line.
    EXPECT_EQ(Log(),
              (std::vector<std::string>{
                  "操作 用友NC数据导出中，请稍等......"_gbk,
                  "提示 9|用友NC接口,用友NC数据导出已停止，已处理3/4条，停止于日期=20261214"_gbk}));
    EXPECT_EQ(CurrentProgress(), nullptr);
}

TEST_F(NcExportTest, TextFilesCarryTheHeaderTheRowsAndBothKeyRules) {
    backOffice.rows[{'1', kFriday}] =
        TableRows('1', {{{"pk_selfstrade", "S1"},
                         {"bill_code", "ZQ"},
                         {"bargain_sum", 1012300.5},
                         {"pk_securitiesname", "18国开10"_gbk}},
                        {{"pk_selfstrade", "S2"}, {"bill_code", "ZQ"}, {"dr", std::int32_t{0}}}});
    backOffice.rows[{'1', kMonday}] = TableRows('1', {{{"bill_code", "ZQ"}}});
    backOffice.rows[{'2', kFriday}] = TableRows('2', {{{"bill_code", "HG"}}, {{"bill_code", ""}}});
    backOffice.rows[{'3', kFriday}] = TableRows('3', {{{"bill_code", "301"}},
                                                      {{"bill_code", "123456789012"}},
                                                      {{"bill_code", "1234567890123"}},
                                                      {{"bill_code", " 7 "}}});
    Configure(kFriday, kMonday,
              {{"file1", Out("tradeYYYYMMDD.txt")},
               {"file2", Out("repoYYYYMMDD.txt")},
               {"file3", Out("incomeYYYYMMDD.txt")}});
    Export();

    const auto trade = TextLines("trade20261211.txt");
    ASSERT_EQ(trade.size(), 3u);
    EXPECT_EQ(Items(trade[0]), NcColumnNames("51"));
    const auto first = Items(trade[1]);
    ASSERT_EQ(first.size(), 43u);
    EXPECT_EQ(first[0], "S1");
    // bill_code becomes the value, then the day, then a 10-digit running number: ZQ + 20261211 +
    // 0000000001.
    EXPECT_EQ(first[2], "ZQ202612110000000001");
    EXPECT_EQ(first[7], "18国开10"_gbk);
    EXPECT_EQ(first[16], "1012300.5");
    EXPECT_EQ(Items(trade[2])[2], "ZQ202612110000000002");
    // An integer 0 is written as 0.
    EXPECT_EQ(Items(trade[2])[42], "0");
    // The running number starts again in every file.
    EXPECT_EQ(Items(TextLines("trade20261214.txt")[1])[2], "ZQ202612140000000001");
    const auto repo = TextLines("repo20261211.txt");
    EXPECT_EQ(Items(repo[1])[0], "HG202612110000000001");
    // An empty bill_code in table 52 leaves only the day and the running number.
    EXPECT_EQ(Items(repo[2])[0], "202612110000000002");
    // Other tables: the day, then the value filled with zeros to 12 characters.
    const auto income = TextLines("income20261211.txt");
    // The header plus the four rows.
    ASSERT_EQ(income.size(), 5u);
    EXPECT_EQ(Items(income[1])[1], "20261211000000000301");
    EXPECT_EQ(Items(income[2])[1], "20261211123456789012");
    // 301 becomes 000000000301 and a 12-character value is kept as it is. A 13-character value is
    // neither cut nor padded.
    EXPECT_EQ(Items(income[3])[1], "202612111234567890123");
    EXPECT_EQ(Items(income[4])[1], "2026121100000000000 7 ");  // blanks do not count
    // A day without rows: the header alone.
    EXPECT_EQ(TextLines("income20261214.txt"), std::vector<std::string>{income[0]});
}

TEST_F(NcExportTest, PythonsCsvModuleReadsValuesWithCommasQuotesAndLineBreaks) {
    if (!PythonHas("csv")) {
        GTEST_SKIP() << kPython << " is not installed";
    }
    // Values that CSV must quote: commas, double quotes, an embedded CRLF and a lone quote.
    backOffice.rows[{'3', kFriday}] = TableRows('3', {{{"pk_corp", "1001,1002"},
                                                       {"bill_code", "A,B"},
                                                       {"operationname", "利息\"收入\""_gbk},
                                                       {"accountname", "第一行\r\n第二行"_gbk},
                                                       {"vdef1", "\""},
                                                       {"vdef5", "末列"_gbk}}});
    Configure(kFriday, kFriday, {{"file3", Out("incomeYYYYMMDD.txt")}});
    Export();
    // Decodes as GBK and reads with newline="", so a CRLF inside a quoted value stays in that
    // value. Prints the field count of each row, then chosen values of the data row.
    const std::string script =
        "import csv, io, json, sys\n"
        "text = open(sys.argv[1], \"rb\").read().decode(\"gbk\")\n"
        "rows = list(csv.reader(io.StringIO(text, newline=\"\")))\n"
        "print(json.dumps([len(row) for row in rows]))\n"
        "row = rows[1]\n"
        "print(json.dumps([row[0], row[1], row[5], row[7], row[21], row[25], row[26]], "
        "ensure_ascii=False))\n";
    // Both rows have 27 fields: 26 columns plus an empty one after the trailing comma, which is
    // row[26]. A,B padded to 12 gives 000000000A,B after the day, and the embedded CRLF starts no
    // new row.
    EXPECT_EQ(Python(script, Out("income20261211.txt")),
              "[27, 27]\n"
              "[\"1001,1002\", \"20261211000000000A,B\", \"利息\\\"收入\\\"\", "
              "\"第一行\\r\\n第二行\", \"\\\"\", \"末列\", \"\"]\n");
}

TEST_F(NcExportTest, DbfreadReadsTheDbfFilesWithTheirExactLayout) {
    if (!PythonHas("dbfread")) {
        GTEST_SKIP() << kPython << " with dbfread is not installed";
    }
    backOffice.rows[{'7', kFriday}] =
        TableRows('7', {{{"vc_stoc1", "180210"},
                         {"ldate2", "20261211"},
                         {"en_open3", 101.2},
                         {"en_last4", 101.35},
                         {"en_inst7", "100.5"},
                         {"c_exch8", "3"},
                         {"c_type9", "7"}},
                        {{"vc_stoc1", "中文代码名称"_gbk}, {"en_high5", std::int32_t{99}}}});
    Configure(kFriday, kMonday, {{"file7", Out("priceYYYYMMDD.dbf")}});
    Export();
    const std::string script =
        "import json, sys\n"
        "from dbfread import DBF\n"
        "table = DBF(sys.argv[1], encoding=\"gbk\", char_decode_errors=\"strict\")\n"
        "print(json.dumps([[f.name, f.type, f.length, f.decimal_count] for f in table.fields]))\n"
        "print(json.dumps([list(r.values()) for r in table], ensure_ascii=False))\n";
    // Text fields are cut to 8 bytes, which keeps the first 4 two-byte GBK characters and still
    // decodes strictly. Empty numeric fields read as null, and the integer 99 reads as 99.0.
    EXPECT_EQ(
        Python(script, Out("price20261211.dbf")),
        "[[\"vc_stoc1\", \"C\", 8, 0], [\"ldate2\", \"C\", 8, 0], [\"en_open3\", \"N\", 8, 3], "
        "[\"en_last4\", \"N\", 8, 3], [\"en_high5\", \"N\", 8, 3], [\"en_lowe6\", \"N\", 8, 3], "
        "[\"en_inst7\", \"N\", 8, 3], [\"c_exch8\", \"C\", 1, 0], [\"c_type9\", \"C\", 1, 0]]\n"
        "[[\"180210\", \"20261211\", 101.2, 101.35, null, null, 100.5, \"3\", \"7\"], "
        "[\"中文代码\", \"\", null, null, 99.0, null, null, \"\", \"\"]]\n");
    // A day without rows: the header and no records.
    EXPECT_EQ(Python(script, Out("price20261214.dbf")).substr(0, 2), "[[");
    // A 32-byte header, 32 bytes for each of the 9 fields and a 1-byte end mark make 321 bytes,
    // with no records.
    EXPECT_EQ(std::filesystem::file_size(Out("price20261214.dbf")), 32u * 9 + 33);
}

TEST_F(NcExportTest, DbfValuesThatDoNotFitTheirFieldsAreReportedAndThatFileIsNotWritten) {
    // An existing file, to show that a table that fails leaves it in place.
    host.dir.Write("price20261214.dbf", "the file of an earlier run");
    backOffice.rows[{'6', kFriday}] = TableRows('6', {{{"vc_stoc1", "1234567890"},
                                                       {"en_open3", 1234.5678},
                                                       {"en_last4", "-2.0005"},
                                                       {"en_high5", std::int32_t{12}}}});
    // A thousands separator makes this text no number.
    backOffice.rows[{'7', kFriday}] = TableRows('7', {{{"en_last4", "1,234.5"}}});
    // Nine digits before the point do not fit N(8,3).
    backOffice.rows[{'6', kMonday}] = TableRows('6', {{{"en_open3", 123456789.0}}});
    Configure(kFriday, kMonday,
              {{"file6", Out("priceYYYYMMDD.dbf")}, {"file7", Out("otherYYYYMMDD.dbf")}});
    Export();

    // The record: the deletion flag, then the fields; numbers right-aligned with their decimals.
    const std::string friday = host.dir.Read("price20261211.dbf");
    ASSERT_GE(friday.size(), 321u + 59u);
    // Records start at byte 321, after the header. 59 = 1 flag byte + 8 + 8 + five numeric fields
    // of 8 + 1 + 1. 1234567890 is cut to 12345678, 1234.5678 rounds to 1234.568, the text -2.0005
    // gives -2.001 and the integer 12 shows as 12.000. Empty fields are blanks.
    EXPECT_EQ(friday.substr(321, 59),
              " 12345678        1234.568  -2.001  12.000                  ");
    // Monday's table 56 held an out-of-range value, so the file from before the run is unchanged.
    EXPECT_EQ(host.dir.Read("price20261214.dbf"), "the file of an earlier run");
    // Friday's table 57 held a non-number and gets no file; Monday's table 57 had no rows and is
    // still written.
    EXPECT_FALSE(std::filesystem::exists(Out("other20261211.dbf")));
    EXPECT_TRUE(std::filesystem::exists(Out("other20261214.dbf")));
    // A cut text is only a hint, and its file is still written. A non-number or an out-of-range
    // number is an error for that day and table, and the run goes on to the completion line.
    EXPECT_EQ(
        Log(),
        (std::vector<std::string>{
            "操作 用友NC数据导出中，请稍等......"_gbk,
            "提示 9|用友NC接口,用友NC数据导出，日期=20261211，表=56：字段[vc_stoc1]有1个值超出宽度，已截断"_gbk,
            "错误 9|用友NC接口,用友NC数据导出失败，日期=20261211，表=57：字段[en_last4]的值[1,234.5]不是数字"_gbk,
            "错误 9|用友NC接口,用友NC数据导出失败，日期=20261214，表=56：字段[en_open3]的值[123456789]超出N(8,3)"_gbk,
            "操作 用友NC数据导出已完成"_gbk}));
    for (const auto& entry : std::filesystem::directory_iterator(host.dir.Path())) {
        EXPECT_NE(entry.path().extension(), ".tmp") << "left behind: " << entry.path();
    }
}

TEST_F(NcExportTest, ARefusedRequestWritesNoFileForThatDayAndTableAndTheExportGoesOn) {
    host.dir.Write("trade20261211.txt", "the file of an earlier run\r\n");
    backOffice.refused = {{'1', kFriday}};
    backOffice.rows[{'1', kMonday}] = TableRows('1', {{{"bill_code", "ZQ"}}});
    Configure(kFriday, kMonday,
              {{"file1", Out("tradeYYYYMMDD.txt")}, {"file6", Out("priceYYYYMMDD.dbf")}});
    Export();
    // The refused request leaves the earlier file as it was. The other table of that day and the
    // next day are still written.
    EXPECT_EQ(host.dir.Read("trade20261211.txt"), "the file of an earlier run\r\n");
    EXPECT_TRUE(std::filesystem::exists(Out("price20261211.dbf")));
    // The header plus Monday's single row.
    EXPECT_EQ(TextLines("trade20261214.txt").size(), 2u);
    EXPECT_EQ(Log(),
              (std::vector<std::string>{
                  "操作 用友NC数据导出中，请稍等......"_gbk,
                  "错误 9|用友NC接口,用友NC数据导出失败，日期=20261211，表=51：没有导出权限"_gbk,
                  "操作 用友NC数据导出已完成"_gbk}));
}

TEST_F(NcExportTest, ACommunicationFailureEndsTheRunAndKeepsTheEarlierDaysFiles) {
    host.dir.Write("trade20261214.txt", "the file of an earlier run\r\n");
    // Only Monday is unreachable, so Friday is finished before the run ends.
    backOffice.unreachableDays = {kMonday};
    Configure(kFriday, kMonday, {{"file1", Out("tradeYYYYMMDD.txt")}});
    // Run as task 9: the communication failure ends the task and shows as its failure line,
    // carrying the server's text.
    window->RunNow({"9"});
    EXPECT_TRUE(std::filesystem::exists(Out("trade20261211.txt")));
    EXPECT_EQ(host.dir.Read("trade20261214.txt"), "the file of an earlier run\r\n");
    const auto log = Log();
    // Only the start line and the failure line; no completion line is written.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].rfind("错误 9|用友NC接口,任务执行失败："_gbk, 0), 0u) << Utf8(log[1]);
    EXPECT_NE(log[1].find("连接中断"_gbk), std::string::npos) << Utf8(log[1]);
    EXPECT_EQ(CurrentProgress(), nullptr);
}

TEST_F(NcExportTest, FileFailuresEndTheRunWithTheirOwnMessage) {
    struct Case {
        const char* key;
        const char* pattern;
        const char* message;  // the start of the text after the task's name
    };
    // Targets that cannot be replaced, and a folder two levels down (one level is made).
    std::filesystem::create_directories(host.dir.Path() / "price20261211.dbf" / "inside");
    std::filesystem::create_directories(host.dir.Path() / "trade20261211.txt" / "inside");
    // Each case matches only the start of the last log line; the third case's full text is checked
    // after the loop.
    const std::vector<Case> cases = {
        {"file6", "priceYYYYMMDD.dbf",
         ",任务执行失败：预创建的DBF文件已存在，并在删除时失败，请检查。文件名:"},
        {"file1", "a/b/tradeYYYYMMDD.txt", ",任务执行失败：创建目录失败："},
        {"file1", "tradeYYYYMMDD.txt", ",任务执行失败："},
    };
    for (const Case& c : cases) {
        // Each case sets only its own file, so the other cases' targets are not touched again.
        Configure(kFriday, kFriday, {{c.key, Out(c.pattern)}});
        window->RunNow({"9"});
        const std::string last = Log().back();
        EXPECT_EQ(last.rfind("错误 9|用友NC接口"_gbk + Gbk(c.message), 0), 0u) << Utf8(last);
        EXPECT_EQ(CurrentProgress(), nullptr);
    }
    // The failed deletion left the DBF directory and its content in place, and the failed folder
    // creation made no part of a/b.
    EXPECT_TRUE(std::filesystem::is_directory(host.dir.Path() / "price20261211.dbf" / "inside"));
    EXPECT_FALSE(std::filesystem::exists(host.dir.Path() / "a"));
    // The last case's whole line: the target path, followed by the write failure with the system's
    // reason.
    EXPECT_EQ(Log().back(), "错误 9|用友NC接口,任务执行失败："_gbk + Out("trade20261211.txt") +
                                "写入失败 (Is a directory)"_gbk);
    for (const auto& entry : std::filesystem::directory_iterator(host.dir.Path())) {
        EXPECT_NE(entry.path().extension(), ".tmp") << "left behind: " << entry.path();
    }
}

}  // namespace
}  // namespace vesk
