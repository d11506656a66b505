/*
 * Tests the risk indicator picker against dictionary rows from a SqlTable. The fixture builds
 * indicators 11 to 14 of list 1006, each with a different vc_reserve, plus category rows of
 * dictionary 1078, then loads TIntDictionary. TRiskSwitchSelect takes a list and a current value,
 * groups the offered indicators under their categories, and selects the current one if it is
 * shown.
 */
#include "jsz/risk_switch_select.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "common/error.h"
#include "common/text.h"
#include "context/reference_data.h"
#include "support/host_fixture.h"
#include "support/scripted_client.h"
#include "support/temp_dir.h"

namespace vesk {
namespace {

using test::Rows;

// Each row is list 1006 for branch -1; only the value, caption and vc_reserve differ.
Rows Indicator(std::int32_t value, const char* caption, const char* reserve) {
    return Rows{{"l_branch_id", "l_key", "l_value", "c_access_level", "c_support_branch",
                 "c_extend", "vc_caption", "vc_reserve"},
                {{std::int32_t{-1}, std::int32_t{1006}, value, std::string("0"), std::string("1"),
                  std::string("0"), Gbk(caption), std::string(reserve)}}};
}

struct RiskSwitchSelectTest : ::testing::Test {
    RiskSwitchSelectTest() {
        Rows indicators = Indicator(11, "甲", "11");
        for (auto&& [value, caption, reserve] :
             {std::tuple{12, "乙", ""}, std::tuple{13, "丙", "91"}, std::tuple{14, "丁", "10"}}) {
            indicators.rows.push_back(Indicator(value, caption, reserve).rows.front());
        }
        // Category 1078 value 1 is a root; the '!' row appears only in the answer to the plain
        // dictionary query.
        table.On("intdictionary", indicators)
            .On("c_value <> '!'", Rows{{"l_key", "c_value", "vc_caption"},
                                       {{std::int32_t{1078}, std::string("1"), "净值类"_gbk}}})
            .On("derezuze2..dictionary",
                Rows{{"l_key", "c_value", "vc_caption"},
                     {{std::int32_t{1078}, std::string("!"), "类别"_gbk},
                      {std::int32_t{1078}, std::string("1"), "净值类"_gbk}}});
        TIntDictionary::Instance().Load();
    }
    test::SqlTable table;
    test::HostFixture host{std::ref(table)};
};

TEST_F(RiskSwitchSelectTest, OnlyOfferedIndicatorsAreShownUnknownCategoriesUnderOther) {
    // Judging by the expected tree, 11's reserve "11" puts it under category 1. 13's "91" names
    // category 9, which has no root, so 13 goes under the last node. Index 1 in Selected() is that
    // node's position in Categories().
    TRiskSwitchSelect picker(1006, 13);
    ASSERT_EQ(picker.Categories().size(), 2u);
    EXPECT_EQ(picker.Categories()[0].text, "1 净值类"_gbk);
    EXPECT_EQ(picker.Categories()[0].indicators, (StringList{"11 甲"_gbk}));
    // 12 has no flags and 14 is not offered; 13's category 9 has no root.
    EXPECT_EQ(picker.Categories()[1].text, "其他"_gbk);
    EXPECT_EQ(picker.Categories()[1].indicators, (StringList{"13 丙"_gbk}));
    ASSERT_TRUE(picker.Selected());
    EXPECT_EQ(picker.Selected()->category, 1);
    EXPECT_EQ(picker.TreeText(), "1 净值类\r\n\t11 甲\r\n其他\r\n\t13 丙\r\n"_gbk);
}

TEST_F(RiskSwitchSelectTest, OnlyIndicatorNodesChooseAndCloseTheWindow) {
    TRiskSwitchSelect picker(1006, 14);  // not shown: nothing is selected
    EXPECT_FALSE(picker.Selected());
    // A node with no indicator index is a category; double-clicking it closes nothing and leaves
    // Result at 0.
    picker.Select(TRiskNode{0, std::nullopt});
    EXPECT_FALSE(picker.tvRiskDblClick());
    EXPECT_EQ(picker.Result(), 0);
    // Category 1, indicator 0 is 13.
    picker.Select(TRiskNode{1, 0});
    EXPECT_TRUE(picker.tvRiskDblClick());
    EXPECT_EQ(picker.Result(), 13);
}

TEST_F(RiskSwitchSelectTest, SavesTheTreeAndLeavesAReadOnlyFileAsItWas) {
    const TRiskSwitchSelect picker(1006, 13);
    test::TempDir dir;
    picker.SaveToFile(dir.File("tree.txt"));
    EXPECT_EQ(dir.Read("tree.txt"), picker.TreeText());

    const std::string path = dir.Write("kept.txt", "kept");
    std::filesystem::permissions(path, std::filesystem::perms::owner_read);
    try {
        // The read-only file makes SaveToFile throw an Error with the path and the system's
        // reason, and the file keeps its text.
        picker.SaveToFile(path);
        ADD_FAILURE() << "a read-only file was replaced";
    } catch (const Error& error) {
        EXPECT_EQ(error.what(), "无法写入文件："_gbk + path + " (Permission denied)");
    }
    EXPECT_EQ(dir.Read("kept.txt"), "kept");
}

}  // namespace
}  // namespace vesk
