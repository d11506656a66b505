#include "tasks/component_settings.h"

#include <gtest/gtest.h>

#include "common/ini_file.h"
#include "support/temp_dir.h"
#include "tasks/mission.h"

namespace vesk {
namespace {

TEST(ComponentPageTest, MissingKeysTakeThePagesDefaultsNotTheLoaders) {
    test::TempDir dir;
    test::ScopedHome home(dir.Path());
    dir.Write("VESK.ini", "[Component]\r\nStockCode=7\r\nTotalAmount=x\r\n");
    EXPECT_EQ(ReadComponentPage(), (ComponentPageValues{2, 2, 7, 17, 9, 11, 14}));
}

TEST(ComponentPageTest, SavesIntegersAndTheDefaultForTextThatIsNone) {
    test::TempDir dir;
    test::ScopedHome home(dir.Path());
    WriteComponentPage({" 3 ", "", "+4", "1.5", "9", "abc", "-1"});
    const IniFile ini(MissionIniPath());
    const std::pair<const char*, const char*> expected[] = {
        {"StartCount", "3"},     {"IndexCode", "2"},   {"StockCode", "4"},
        {"StockAmount", "17"},   {"TotalAmount", "9"}, {"CurrencyAmount", "11"},
        {"NextOpenPrice", "-1"},
    };
    for (const auto& [key, value] : expected) {
        EXPECT_EQ(ini.ReadString("Component", key, "?"), value) << key;
    }
}

}  // namespace
}  // namespace vesk
