/*
 * Writes the demo's program folder and interface files: DBF tables of sample rows, sample
 * workbooks, VESK.ini with one TRANSMISSION section per task, the Wind synchronisation settings,
 * the NC export settings in DaRezur.INI, and a JSZ net-value table with its band settings. Task
 * paths are stored relative to the program folder through TaskPath, and every INI text is written
 * with CRLF line ends. WriteDemoFiles creates the home and files folders, which WriteJszDemoFiles
 * writes into without creating them itself. VESK.ini is built up in one stream, so its sections
 * must all be appended before that stream is saved.
 */
#include "runner/demo_files.h"

#include <chrono>
#include <sstream>

#include "backoffice/info_database.h"
#include "common/fs_path.h"
#include "common/ini_file.h"
#include "common/safe_save.h"
#include "common/strutils.h"
#include "common/text.h"
#include "dbf/qx_dbf.h"
#include "export/nc_settings.h"
#include "runner/demo_workbooks.h"

namespace vesk::runner {
namespace {

// Failure text for a demo file that cannot be created; the path goes through GbkPath like every
// other path handed to the save helpers here.
SaveFailureTexts DemoFileFailure(const std::filesystem::path& path) {
    return SaveFailureTexts(Gbk("无法创建演示文件：") + GbkPath(path.string()));
}

// Used for every INI text, so settings failures carry their own message instead of the demo-file
// one.
void SaveSettings(const std::filesystem::path& path, const std::string& text) {
    SaveWholeFile(GbkPath(path.string()), text,
                  SaveFailureTexts(Gbk("无法写入演示配置：") + GbkPath(path.string())));
}

void WriteTable(const std::filesystem::path& path, const StringList& definitions,
                const std::vector<StringList>& rows) {
    // Each row becomes one appended record: its values fill fields by position, in the order of
    // `definitions`, and Post commits the record before the next Append.
    SaveNewDbf(GbkPath(path.string()), definitions, DemoFileFailure(path), [&](TQxDBFx& table) {
        for (const auto& row : rows) {
            table.Append();
            for (std::size_t i = 0; i < row.size(); ++i) {
                // Values are converted with Gbk, so the Chinese names in the rows reach the table
                // as GBK.
                table.Fields(static_cast<int>(i)).SetAsString(Gbk(row[i]));
            }
            table.Post();
        }
    });
}

// Pages of securities end in ") t", where the module appends the position of the next page.
constexpr const char* kWindBankIni = R"ini([SELECTINFO]
WINDINFO=0
BOND=0
STOCK=0
[FREQCOUNT]
FREQCOUNT=500
[FDBNAME]
FDBNAME=windzx
[FEXCTYPE]
FBANKTYPE=3
FFUNDTYPE=4
[PBankZxInfo]
Count=3
P1=1;银行间债券;BANKBOND
P2=2;银行间债券属性;BANKBONDPROP
P3=3;场外开放式基金;BANKFUND
[PJYSZxInfo]
Count=2
P1=1;场内股票和基金;JYSSTOCK
P2=2;场内债券;BONDINFO
[FBANKBONDTYPE]
Count=4
P1=01;国债;1
P2=02;金融债;7
P3=03;企业债;2
P4=04;公司债;2
[FZXINVESTTYPE]
Count=4
P1=货币;货币市场型;4
P2=股票;股票型;1
P3=债券;债券型;2
P4=混合;混合型;3
[BANKBOND]
OUT_FUNC=6910
IN_FUNC=3198
SQL_COUNT=select TOTAL_COUNT = count(*) from FDBNAME..TB_OBJECT_1090 a where a.F3_1090 = 'NIB'
SQL=select top FREQCOUNT * from ( select vc_stock_code = a.F2_1090, vc_stock_name = a.F6_1090, l_publish_company_id = a.F17_1090, c_exchange_type = FBANKTYPE, vc_report_code = a.F2_1090, c_stock_type = '2', c_stop = a.F18_1090, en_last_price = a.F19_1090, vc_frozen_code = '', vc_relative_code = '', vc_assistant_code = '', c_other_type = '0', vc_pos_str = a.OB_OBJECT_ID from FDBNAME..TB_OBJECT_1090 a where a.F3_1090 = 'NIB' ) t
[BANKBONDPROP]
OUT_FUNC=6910
IN_FUNC=3100
SQL_COUNT=select TOTAL_COUNT = count(*) from FDBNAME..TB_OBJECT_1090 a, FDBNAME..TB_OBJECT_1024 d where a.OB_OBJECT_ID = d.OB_OBJECT_ID and a.F3_1090 = 'NIB'
SQL=select top FREQCOUNT * from ( select c_exchange_type = FBANKTYPE, vc_stock_code = a.F2_1090, l_publish_date = d.F2_1024, l_end_date = d.F3_1024, l_begincal_date = d.F4_1024, en_exist_limite = d.F5_1024, en_year_rate = d.F6_1024, l_rate_days = d.F8_1024, en_pay_inteval = d.F7_1024, en_interest = 0, en_tomorrow_interest = 0, c_autocal = '1', vc_pos_str = a.OB_OBJECT_ID from FDBNAME..TB_OBJECT_1090 a, FDBNAME..TB_OBJECT_1024 d where a.OB_OBJECT_ID = d.OB_OBJECT_ID and a.F3_1090 = 'NIB' ) t
[BANKFUND]
OUT_FUNC=6910
IN_FUNC=3198
SQL_COUNT=select TOTAL_COUNT = count(*) from FDBNAME..TB_OBJECT_1099
SQL=select top FREQCOUNT * from ( select vc_stock_code = a.F2_1099, vc_stock_name = a.F6_1099, l_publish_company_id = a.F12_1099, c_exchange_type = FFUNDTYPE, vc_report_code = a.F2_1099, c_stock_type = case a.F14_1099 when '1' then '5' else '4' end, c_stop = '0', en_last_price = 1, vc_frozen_code = '', vc_relative_code = '', vc_assistant_code = '', c_other_type = a.F100_1099, vc_pos_str = a.OB_OBJECT_ID from FDBNAME..TB_OBJECT_1099 a ) t
[JYSSTOCK]
OUT_FUNC=6910
IN_FUNC=3098
SQL_COUNT=select TOTAL_COUNT = count(*) from FDBNAME..TB_OBJECT_1090 a where a.F3_1090 in ('SSE', 'SZSE') and a.F4_1090 <> 'Z'
SQL=select top FREQCOUNT * from ( select vc_stock_code = a.F2_1090, vc_stock_name = a.F6_1090, l_publish_company_id = a.F17_1090, c_exchange_type = case a.F3_1090 when 'SSE' then '1' else '2' end, vc_report_code = a.F2_1090, c_stock_type = case a.F4_1090 when 'J' then '4' else '0' end, c_stop = a.F18_1090, en_last_price = a.F19_1090, vc_frozen_code = '', vc_relative_code = '', vc_assistant_code = '', vc_pos_str = a.OB_OBJECT_ID from FDBNAME..TB_OBJECT_1090 a where a.F3_1090 in ('SSE', 'SZSE') and a.F4_1090 <> 'Z' ) t
[BONDINFO]
OUT_FUNC=6910
IN_FUNC=3198
SQL_COUNT=select TOTAL_COUNT = count(*) from FDBNAME..TB_OBJECT_1090 a, FDBNAME..TB_OBJECT_1024 d where a.OB_OBJECT_ID = d.OB_OBJECT_ID and a.F3_1090 in ('SSE', 'SZSE')
SQL=select top FREQCOUNT * from ( select vc_stock_code = a.F2_1090, vc_stock_name = a.F6_1090, l_publish_company_id = a.F17_1090, c_exchange_type = case a.F3_1090 when 'SSE' then '1' else '2' end, vc_report_code = a.F2_1090, c_stock_type = d.F1_1024, c_stop = a.F18_1090, en_last_price = a.F19_1090, vc_frozen_code = '', vc_relative_code = '', vc_assistant_code = '', c_other_type = '0', vc_pos_str = a.OB_OBJECT_ID from FDBNAME..TB_OBJECT_1090 a, FDBNAME..TB_OBJECT_1024 d where a.OB_OBJECT_ID = d.OB_OBJECT_ID and a.F3_1090 in ('SSE', 'SZSE') ) t
[STOCKGBDR]
OUT_FUNC=6910
IN_FUNC=6121
SQL_COUNT=select TOTAL_COUNT = count(*) from FDBNAME..TB_OBJECT_1090 a, FDBNAME..TB_OBJECT_1432 g where a.OB_OBJECT_ID = g.OB_OBJECT_ID
SQL=select top FREQCOUNT * from ( select vc_stock_code = a.F2_1090, c_exchange_type = case a.F3_1090 when 'SSE' then '1' else '2' end, c_stock_type = '0', l_total_amount = g.F2_1432, l_turnover_amount = g.F3_1432, vc_pos_str = a.OB_OBJECT_ID from FDBNAME..TB_OBJECT_1090 a, FDBNAME..TB_OBJECT_1432 g where a.OB_OBJECT_ID = g.OB_OBJECT_ID ) t
[FUNDGBDR]
OUT_FUNC=6910
IN_FUNC=6121
SQL_COUNT=select TOTAL_COUNT = count(*) from FDBNAME..TB_OBJECT_1099 a, FDBNAME..TB_OBJECT_1100 s where a.OB_OBJECT_ID = s.OB_OBJECT_ID
SQL=select top FREQCOUNT * from ( select vc_stock_code = a.F2_1099, c_exchange_type = '0', c_stock_type = case a.F14_1099 when '1' then '5' else '4' end, l_total_amount = s.F2_1100, l_turnover_amount = s.F2_1100, vc_pos_str = a.OB_OBJECT_ID from FDBNAME..TB_OBJECT_1099 a, FDBNAME..TB_OBJECT_1100 s where a.OB_OBJECT_ID = s.OB_OBJECT_ID ) t
)ini";

// The sample workbooks of the four Excel imports and of the index weights, with the templates
// that lay them out; task "A" imports its .xlsx workbook with the demo's other tasks, and task "2"
// reads the fund information from the .csv file.
// A task's path relative to the program folder, so that the letters of the demo's own folder never
// pass through the date masks ("MyData" would become "CyData" in December).
std::string TaskPath(const std::filesystem::path& home, const std::filesystem::path& file) {
    // generic_string keeps '/' separators on every platform. A file outside `home` is reached
    // through '..': with home demo/home and file demo/files/indexweights.xlsx the result is
    // ../files/indexweights.xlsx.
    return std::filesystem::relative(file, home).generic_string();
}

void WriteDemoWorkbooks(const std::filesystem::path& home, const std::filesystem::path& files,
                        std::ostream& ini) {
    // Every built-in workbook is saved into `files` under its own name before any INI section
    // points at it.
    for (const auto& workbook : DemoWorkbooks()) {
        const auto path = files / workbook.fileName;
        SaveWholeFile(GbkPath(path.string()), workbook.bytes, DemoFileFailure(path));
    }
    // These sections are appended to the caller's stream, which WriteDemoFiles saves as VESK.ini;
    // the Component and *XLS sections give the rows and columns of the templates the sample
    // workbooks follow.
    ini << "[TRANSMISSIONA]\r\nCHECK=1\r\nEXCTYPE=1\r\nTIME=0\r\nPATH="
        << TaskPath(home, files / "indexweights.xlsx") << "\r\nExcDate=0\r\nExcTime=0\r\n"
        << "[Component]\r\nStartCount=2\r\nEndCount=102\r\nIndexCode=2\r\nStockCode=5\r\n"
           "StockAmount=11\r\nTotalAmount=9\r\nCurrencyAmount=17\r\nNextOpenPrice=14\r\n"
        << "[FundPriceXLS]\r\nBeginRow=2\r\nEndRow=0\r\nExchangeTypeCol=1\r\nStockCodeCol=2\r\n"
           "JJJCCol=3\r\nJJJZCol=4\r\nDateCol=5\r\n"
        << "[BondPriceXLS]\r\nBeginRow=2\r\nEndRow=0\r\nZQDMCol=1\r\nJYSCCol=2\r\nZQJCCol=3\r\n"
           "ZXJCol=4\r\nCJSLCol=5\r\nCJJECol=6\r\nJYRQCol=7\r\n"
        << "[BondInfoXLS]\r\nBeginRow=2\r\nEndRow=0\r\nZQDMCol=1\r\nZQJCCol=2\r\nJYSCCol=3\r\n"
           "ZQLXCol=4\r\nFXRHCol=5\r\nZQMECol=6\r\nSSRQCol=7\r\nJSRQCol=8\r\nQXRQCol=9\r\n"
           "JXTSCol=10\r\nZQQXCol=11\r\nZNLLCol=12\r\nPXJGCol=13\r\n"
        << "[FundInfoXLS]\r\nBeginRow=2\r\nEndRow=0\r\nJJDMCol=1\r\nJJJCCol=2\r\nTGSCCol=3\r\n"
           "FXFLCol=4\r\nTZFLCol=5\r\nJJGSCol=6\r\n";
}

// The first of the last three working days up to `today`: the back office's demo seeds its
// interface-export rows for those days.
int FirstOfLastThreeWorkingDays(int today) {
    using namespace std::chrono;
    // `today` is split as YYYYMMDD: year is today / 10000, month is today / 100 % 100, day is
    // today % 100.
    sys_days day{year{today / 10000} / month{static_cast<unsigned>(today / 100 % 100)} /
                 std::chrono::day{static_cast<unsigned>(today % 100)}};
    // `day` itself is checked before any decrement, so `today` counts when it is a weekday; the
    // loop ends on the third weekday it meets. From a Monday: Monday is one, Sunday and Saturday
    // are skipped, Friday is two, Thursday is three and is returned.
    for (int found = 0;; day -= days{1}) {
        const weekday weekDay{day};
        // && short-circuits, so ++found runs only on weekdays; only weekends are skipped, no
        // holidays are known here.
        if (weekDay != Saturday && weekDay != Sunday && ++found == 3) {
            break;
        }
    }
    // Reassembled into the same YYYYMMDD integer form as `today`.
    const year_month_day date{day};
    return static_cast<int>(date.year()) * 10000 +
           static_cast<int>(static_cast<unsigned>(date.month())) * 100 +
           static_cast<int>(static_cast<unsigned>(date.day()));
}

// The NC export (task 9) writes its files for the demo's export days under files/nc/.
void WriteNcExportSettings(const std::filesystem::path& home, const std::filesystem::path& files,
                           int today) {
    NcExportSettings settings;
    // The export range ends on `today` and starts on the first of its last three working days.
    settings.StartDate = FirstOfLastThreeWorkingDays(today);
    settings.EndDate = today;
    settings.Project = "1,2,3";
    // Relative to `home` like every task path, e.g. ../files/nc for the layout WriteDemoFiles
    // makes; each file name keeps YYYYMMDD in place of the day.
    const auto nc = std::filesystem::path(TaskPath(home, files / "nc"));
    settings.file1 = (nc / "trade_YYYYMMDD.txt").generic_string();
    settings.file2 = (nc / "repo_YYYYMMDD.txt").generic_string();
    settings.file3 = (nc / "income_YYYYMMDD.txt").generic_string();
    settings.file6 = (nc / "price6_YYYYMMDD.dbf").generic_string();
    settings.file7 = (nc / "price7_YYYYMMDD.dbf").generic_string();
    // The settings go into DaRezur.INI in the program folder; the call below is qualified with
    // vesk:: so it reaches the vesk writer rather than this same-named function.
    IniFile ini(GbkPath((home / "DaRezur.INI").string()));
    vesk::WriteNcExportSettings(ini, settings);
}

}  // namespace

void WriteDemoWindSettings(const std::filesystem::path& home) {
    // The raw literal is converted to GBK first, then its LF line ends become CRLF like the other
    // INI texts written here.
    std::string text = Gbk(kWindBankIni);
    text = ReplaceAll(text, "\n", "\r\n");
    SaveSettings(home / "VESK_WIND_BANK.ini", text);
}

// Returns demoFolder/home. create_directories leaves existing folders alone and throws
// std::filesystem::filesystem_error when one cannot be made.
std::filesystem::path WriteDemoFiles(const std::filesystem::path& demoFolder, int today) {
    const auto home = demoFolder / "home";
    const auto files = demoFolder / "files";
    std::filesystem::create_directories(home);
    std::filesystem::create_directories(files);
    // Today's eight digits go into each table's file name, where the task paths below carry
    // YYYYMMDD.
    const std::string date = std::to_string(today);

    // The column names match the column keys of the BondInfoXLS section (ZQDM, ZQJC, JYSC and the
    // rest).
    WriteTable(files / ("bondinfo" + date + ".dbf"),
               {"ZQLX|C|1|0", "JYSC|C|1|0", "ZQDM|C|10|0", "ZQJC|C|20|0", "FXRH|N|6|0",
                "ZQME|N|10|2", "SSRQ|N|8|0", "JSRQ|N|8|0", "QXRQ|N|8|0", "JXTS|N|4|0", "ZQQX|N|6|2",
                "ZNLL|N|8|4", "PXJG|N|4|0"},
               {{"D", "5", "210215", "21国开15", "1", "100", "20211112", "20311112", "20211112",
                 "365", "10", "3.12", "1"},
                {"3", "5", "220003", "22附息国债03", "2", "100", "20220217", "20320217", "20220217",
                 "365", "10", "2.75", "2"}});
    WriteTable(
        files / ("fundinfo" + date + ".dbf"),
        {"FXFL|C|1|0", "TGSC|C|1|0", "TZFL|C|1|0", "JJDM|C|6|0", "JJJC|C|20|0", "JJGS|N|6|0"},
        {{"2", "6", "1", "006123", "演示成长混合A", "21"},
         {"2", "6", "7", "006124", "演示现金宝货币", "21"}});
    WriteTable(files / ("bondquote" + date + ".dbf"),
               {"JYSC|C|1|0", "ZXJ|N|10|4", "CJJE|N|16|2", "CJSL|N|16|2", "ZQDM|C|10|0"},
               {{"5", "101.3520", "50680000.00", "500000.00", "180210"},
                {"5", "100.6125", "20122500.00", "200000.00", "190006"}});
    // The net values are dated `today` itself through their JYRQ field.
    WriteTable(files / ("fundnav" + date + ".dbf"),
               {"JYSC|C|1|0", "JJDM|C|6|0", "JYRQ|N|8|0", "JJJC|C|20|0", "SCJZ|N|10|4"},
               {{"6", "000001", date, "华夏成长混合", "1.2417"},
                {"6", "110022", date, "易方达消费行业", "3.9012"},
                {"6", "519066", date, "汇添富蓝筹稳健", "2.1150"}});

    std::ostringstream ini;
    // FEXCTYPE comes first; the task sections follow in the order of `tasks`, then the sections
    // WriteDemoWorkbooks appends.
    ini << "[FEXCTYPE]\r\nFFUNDTYPE=4\r\n";
    // Tasks 5, 6 and 9 get an empty PATH; task 8's table is written by WriteJszDemoFiles, not
    // here, and task 2's fundinfo.csv comes with the sample workbooks.
    const char* tasks[][2] = {{"1", "bondinfoYYYYMMDD.dbf"},
                              {"2", "fundinfo.csv"},
                              {"3", "bondquoteYYYYMMDD.dbf"},
                              {"4", "fundnavYYYYMMDD.dbf"},
                              {"5", ""},
                              {"6", ""},
                              {"8", "jszYYYYMMDD.dbf"},
                              {"9", ""}};
    for (const auto& [code, file] : tasks) {
        // `*file` is false for an empty name, so those tasks keep an empty PATH instead of a
        // relative path to the files folder itself.
        const std::string path = *file ? TaskPath(home, files / file) : std::string();
        ini << "[TRANSMISSION" << code << "]\r\nCHECK=1\r\nEXCTYPE=1\r\nTIME=0\r\nPATH=" << path
            << "\r\nExcDate=0\r\nExcTime=0\r\n";
    }
    // Must come before the save below, since it appends task A and the template sections to the
    // same stream.
    WriteDemoWorkbooks(home, files, ini);
    SaveSettings(home / "VESK.ini", ini.str());
    WriteDemoWindSettings(home);
    // A demo folder made before the Wind synchronisation came gains its information database.
    backoffice::SeedInfoDatabase(demoFolder / (std::string(backoffice::kDemoInfoDatabase) + ".db"));
    // Written into DaRezur.INI, separate from VESK.ini, so its order relative to the save above
    // does not matter.
    WriteNcExportSettings(home, files, today);
    return home;
}

// Writes into demoFolder/files and demoFolder/home without creating them, so WriteDemoFiles runs
// first. In the band settings, each levelcount equals the number of '|'-separated entries in its
// level and levelvalue lines: three for 101_0, two for the others.
void WriteJszDemoFiles(const std::filesystem::path& demoFolder, int today,
                       int previousBusinessDate) {
    // The rows carry the previous business date while the file name carries `today`, so the table
    // matches task 8's jszYYYYMMDD.dbf for today.
    const std::string day = std::to_string(previousBusinessDate);
    WriteTable(
        demoFolder / "files" / ("jsz" + std::to_string(today) + ".dbf"),
        {"val_day|C|8|0", "product_id|C|20|0", "net_val|N|12|4"},
        {{day, "JSZ0001", "1.0730"}, {day, "JSZ0002", "1.1250"}, {day, "JSZ0003", "0.9860"}});

    // Bands of the demo asset groups 11 to 13 (the work groups of products JSZ0001 to JSZ0003):
    // 101 in units, 103, 201 and 203 in percent.
    SaveSettings(demoFolder / "home" / "JSZNorvaneInterface.ini",
                 "[11]\r\nkey=101_0,103_0\r\n"
                 "101_0_level=1|1.05|1.2\r\n101_0_levelvalue=5|3|1\r\n101_0_levelcount=3\r\n"
                 "103_0_level=0.9|1\r\n103_0_levelvalue=10|5\r\n103_0_levelcount=2\r\n"
                 "[12]\r\nkey=201_0\r\n"
                 "201_0_level=1|1.1\r\n201_0_levelvalue=60|80\r\n201_0_levelcount=2\r\n"
                 "[13]\r\nkey=203_45\r\n"
                 "203_45_level=0.95|1\r\n203_45_levelvalue=20|10\r\n203_45_levelcount=2\r\n");
}

}  // namespace vesk::runner
