/*
 * Checks the component settings page against a temporary home folder: reading fills each missing
 * or unreadable key from the page's own defaults, and writing either stores trimmed whole numbers
 * or throws an Error naming the column and leaves the ini file as it was.
 */
#include "tasks/component_settings.h"

#include <gtest/gtest.h>

#include "common/error.h"
#include "common/ini_file.h"
#include "common/text.h"
#include "support/temp_dir.h"
#include "tasks/mission.h"

namespace vesk {
namespace {

TEST(ComponentPageTest, MissingKeysTakeThePagesDefaultsNotTheLoaders) {
    test::TempDir dir;
    test::ScopedHome home(dir.Path());
    dir.Write("VESK.ini", "[Component]\r\nStockCode=7\r\nTotalAmount=x\r\n");
    // StockCode=7 is read as stored; TotalAmount=x is not a number, so it takes the page default
    // 9, like the keys that are absent.
    EXPECT_EQ(ReadComponentPage(), (ComponentPageValues{2, 2, 7, 17, 9, 11, 14}));
}

TEST(ComponentPageTest, SavesWholeNumbersInRangeAndRefusesAnythingElse) {
    test::TempDir dir;
    test::ScopedHome home(dir.Path());
    // Spaces are trimmed and a leading plus is dropped, so " 3 " and "+4" are stored as 3 and 4;
    // 256 is the top of the range and is kept.
    WriteComponentPage({" 3 ", "1", "+4", "256", "9", "11", "14"});
    const IniFile ini(MissionIniPath());
    const std::pair<const char*, const char*> expected[] = {
        {"StartCount", "3"},     {"IndexCode", "1"},   {"StockCode", "4"},
        {"StockAmount", "256"},  {"TotalAmount", "9"}, {"CurrencyAmount", "11"},
        {"NextOpenPrice", "14"},
    };
    for (const auto& [key, value] : expected) {
        EXPECT_EQ(ini.ReadString("Component", key, "?"), value) << key;
    }
    const std::string before = dir.Read("VESK.ini");
    const struct {
        std::size_t field;
        const char* text;
        const char* message;
    } refused[] = {
        {3, "abc", "数量权重列应为1到256的整数"}, {3, "-5", "数量权重列应为1到256的整数"},
        {1, "", "指数代码列应为1到256的整数"},    {2, "257", "股票代码列应为1到256的整数"},
        {6, "0", "开盘参考价列应为1到256的整数"}, {5, "1.5", "流通股本列应为1到256的整数"},
        {0, "0", "开始行应为1到65536的整数"},
    };
    for (const auto& r : refused) {
        // Every other text is valid, so any error can only come from the field under test.
        ComponentPageTexts texts = {"2", "2", "5", "17", "9", "11", "14"};
        texts[r.field] = r.text;
        try {
            WriteComponentPage(texts);
            ADD_FAILURE() << r.text << " was saved";
        } catch (const Error& error) {
            EXPECT_EQ(std::string(error.what()), Gbk(r.message)) << r.text;
        }
    }
    // No refused write may have touched the file, not even partly.
    EXPECT_EQ(dir.Read("VESK.ini"), before);
}

}  // namespace
}  // namespace vesk
