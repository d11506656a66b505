#include "runner/demo_files.h"

#include <fstream>

#include "common/error.h"
#include "common/strutils.h"
#include "common/text.h"
#include "dbf/qx_dbf.h"

namespace vesk::runner {
namespace {

void WriteTable(const std::filesystem::path& path, const StringList& definitions,
                const std::vector<StringList>& rows) {
    if (!CreateDBF(path.string(), definitions)) {
        throw Error(Gbk("无法创建演示文件：") + path.string());
    }
    TQxDBFx table;
    table.SetFileName(path.string());
    table.Open();
    for (const auto& row : rows) {
        table.Append();
        for (std::size_t i = 0; i < row.size(); ++i) {
            table.Fields(static_cast<int>(i)).SetAsString(Gbk(row[i]));
        }
        table.Post();
    }
}

}  // namespace

std::filesystem::path WriteDemoFiles(const std::filesystem::path& demoFolder, int today) {
    const auto home = demoFolder / "home";
    const auto files = demoFolder / "files";
    std::filesystem::create_directories(home);
    std::filesystem::create_directories(files);
    const std::string date = std::to_string(today);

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
    WriteTable(files / ("fundnav" + date + ".dbf"),
               {"JYSC|C|1|0", "JJDM|C|6|0", "JYRQ|N|8|0", "JJJC|C|20|0", "SCJZ|N|10|4"},
               {{"6", "000001", date, "华夏成长混合", "1.2417"},
                {"6", "110022", date, "易方达消费行业", "3.9012"},
                {"6", "519066", date, "汇添富蓝筹稳健", "2.1150"}});

    std::ofstream ini(home / "VESK.ini", std::ios::binary | std::ios::trunc);
    ini << "[FEXCTYPE]\r\nFFUNDTYPE=4\r\n";
    const char* tasks[][2] = {{"1", "bondinfoYYYYMMDD.dbf"},
                              {"2", "fundinfoYYYYMMDD.dbf"},
                              {"3", "bondquoteYYYYMMDD.dbf"},
                              {"4", "fundnavYYYYMMDD.dbf"},
                              {"5", ""},
                              {"8", "jszYYYYMMDD.dbf"}};
    for (const auto& [code, file] : tasks) {
        const std::string path = *file ? (files / file).string() : std::string();
        ini << "[TRANSMISSION" << code << "]\r\nCHECK=1\r\nEXCTYPE=1\r\nTIME=0\r\nPATH=" << path
            << "\r\nExcDate=0\r\nExcTime=0\r\n";
    }
    if (!ini) {
        throw Error(Gbk("无法写入演示配置：") + (home / "VESK.ini").string());
    }
    return home;
}

void WriteJszDemoFiles(const std::filesystem::path& demoFolder, int today,
                       int previousBusinessDate) {
    const std::string day = std::to_string(previousBusinessDate);
    WriteTable(
        demoFolder / "files" / ("jsz" + std::to_string(today) + ".dbf"),
        {"val_day|C|8|0", "product_id|C|20|0", "net_val|N|12|4"},
        {{day, "JSZ0001", "1.0730"}, {day, "JSZ0002", "1.1250"}, {day, "JSZ0003", "0.9860"}});

    // Bands of the demo asset groups 11 to 13 (the work groups of products JSZ0001 to JSZ0003):
    // 101 in units, 103, 201 and 203 in percent.
    const auto path = demoFolder / "home" / "JSZNorvaneInterface.ini";
    std::ofstream ini(path, std::ios::binary | std::ios::trunc);
    ini << "[11]\r\nkey=101_0,103_0\r\n"
           "101_0_level=1|1.05|1.2\r\n101_0_levelvalue=5|3|1\r\n101_0_levelcount=3\r\n"
           "103_0_level=0.9|1\r\n103_0_levelvalue=10|5\r\n103_0_levelcount=2\r\n"
           "[12]\r\nkey=201_0\r\n"
           "201_0_level=1|1.1\r\n201_0_levelvalue=60|80\r\n201_0_levelcount=2\r\n"
           "[13]\r\nkey=203_45\r\n"
           "203_45_level=0.95|1\r\n203_45_levelvalue=20|10\r\n203_45_levelcount=2\r\n";
    if (!ini) {
        throw Error(Gbk("无法写入演示配置：") + path.string());
    }
}

}  // namespace vesk::runner
