/*
 * Tests the band editor TJszConfig against a scripted back office. BackOffice answers function
 * 5190 with two asset groups, and a dictionary query with two indicators for key 1006. It answers
 * a stock type query with one row, and any other request with an empty success. The tests cover
 * the editor's initial choices, how it presets an entry for modifying, its sorted rows, its input
 * limits, the checks OK makes, and the message boxes it raises.
 */
#include "jsz/jsz_config.h"

#include <gtest/gtest.h>

#include "common/text.h"
#include "context/reference_data.h"
#include "support/host_fixture.h"
#include "support/scripted_client.h"

// The band editor's rules without its window (the window itself: tests/ui/tst_jsz_config_form).
namespace vesk {
namespace {

using test::Rows;
using test::ScriptedClient;

// Requests are matched first by function number, then by text in their SQL.
ScriptedClient::Answer BackOffice(const ScriptedClient::Request& request) {
    if (request.function == 5190) {
        return ScriptedClient::Success(
            Rows{{"l_assetgroup_id", "vc_assetgroup_name"},
                 {{std::int32_t{11}, "权益"_gbk}, {std::int32_t{12}, "固收"_gbk}}});
    }
    if (request.Sql().find("intdictionary") != std::string::npos) {
        return ScriptedClient::Success(
            Rows{{"l_branch_id", "l_key", "l_value", "c_access_level", "c_support_branch",
                  "c_extend", "vc_caption", "vc_reserve"},
                 {{std::int32_t{-1}, std::int32_t{1006}, std::int32_t{101}, std::string("0"),
                   std::string("1"), std::string("0"), "单位净值"_gbk, std::string("11")},
                  {std::int32_t{-1}, std::int32_t{1006}, std::int32_t{103}, std::string("0"),
                   std::string("1"), std::string("0"), "回撤"_gbk, std::string("11")}}});
    }
    if (request.Sql().find("stocktypes") != std::string::npos) {
        Rows rows{{"c_exchange_type", "c_stock_type", "vc_stocktype_caption", "c_fund_frozen_type",
                   "l_amount_per_hand", "l_buy_unit", "l_sale_unit", "en_face_value",
                   "en_price_step", "vc_entrust_permit", "vc_operate_permit", "c_fund_realback",
                   "c_stock_realback", "c_report_unit_type", "c_default_price", "en_max_percent"},
                  {}};
        // Only the first three fields matter. resize pads the rest with "0" so the row matches the
        // field count.
        std::vector<PacketValue> row = {std::string("1"), std::string("0"), "股票"_gbk};
        row.resize(rows.fields.size(), PacketValue(std::string("0")));
        rows.rows.push_back(row);
        return ScriptedClient::Success(rows);
    }
    return ScriptedClient::Success();
}

struct JszConfigTest : ::testing::Test {
    // The constructor body runs after host is initialised, so the dictionary load goes through the
    // scripted client.
    JszConfigTest() { TIntDictionary::Instance().Load(); }
    test::HostFixture host{BackOffice};
};

TEST_F(JszConfigTest, CreationSelectsTheFirstAssetGroupAndNoIndicator) {
    TJszConfig editor;
    // Each entry is "id|name", taken from the 5190 rows.
    EXPECT_EQ(editor.AssetGroups(), (StringList{"11|权益"_gbk, "12|固收"_gbk}));
    EXPECT_EQ(editor.AssetGroupIndex(), 0);
    // Each entry is "l_value|vc_caption", taken from the dictionary rows.
    EXPECT_EQ(editor.Indicators(), (StringList{"101|单位净值"_gbk, "103|回撤"_gbk}));
    EXPECT_EQ(editor.IndicatorIndex(), -1);
    EXPECT_EQ(editor.LevelValueWidth(), 81);
}

TEST_F(JszConfigTest, ModifyShowsTheBandsOfBothListsUpToTheShorter) {
    TJszConfig editor;
    // Three levels but only two values, so two rows are shown. Group "12" is the second asset
    // group, index 1.
    editor.PresetForModify({"12", "103", "0", "1|1.1|1.2", "5|3"});
    EXPECT_EQ(editor.AssetGroupIndex(), 1);
    EXPECT_EQ(editor.IndicatorCode(), 103);
    EXPECT_FALSE(editor.KeyControlsEnabled());
    EXPECT_EQ(editor.Rows(), (StringList{"1|5", "1.1|3"}));
    ASSERT_TRUE(editor.btnOkClick());  // stock types need not be given while disabled
    // OK hands over only the two rows shown, so the third level is dropped.
    EXPECT_EQ(editor.Levels(), "1|1.1");
    EXPECT_EQ(editor.LevelValues(), "5|3");
    EXPECT_EQ(editor.Entry(), (BandEntry{"12", "103", "0", "1|1.1", "5|3"}));
}

TEST_F(JszConfigTest, RowsFollowTheSortOrderAndRefusedInputChangesNothing) {
    TJszConfig editor;
    // Added as text, but ordered as numbers: 1.5 < 2 < 10, whereas text order would put "10"
    // before "2".
    for (const char* level : {"2", "10", "1.5"}) {
        editor.SetLevelText(level);
        editor.SetLevelValueText("1");
        editor.btnAddClick();
    }
    EXPECT_EQ(editor.Rows(), (StringList{"1.5|1", "2|1", "10|1"}));  // as numbers
    editor.SetSortAscending(false);
    EXPECT_EQ(editor.Rows(), (StringList{"10|1", "2|1", "1.5|1"}));

    // Three refused actions: an invalid net value, a delete with no selection, and btn1 with no
    // selection. Each raises a box and leaves the rows unchanged.
    editor.SetLevelText("abc");
    editor.SetLevelValueText("1");
    editor.btnAddClick();
    editor.btnDelClick({});
    editor.btn1Click();
    EXPECT_EQ(editor.Rows().size(), 3u);
    std::vector<std::string> boxes;
    for (const auto& box : host.ui.Boxes()) {
        boxes.push_back(box.text);
    }
    EXPECT_EQ(boxes, (std::vector<std::string>{"请输入净值！"_gbk, "请选择需要删除的数据！"_gbk,
                                               "请先选择一条记录！"_gbk}));
    EXPECT_TRUE(editor.LevelText().empty());  // delete clears the edits either way

    // The descending rows are 10, 2, 1.5. Selection {1, 0} names row 1 first, so "2|1" goes.
    editor.btnDelClick({1, 0});  // the first selected row goes
    EXPECT_EQ(editor.Rows(), (StringList{"10|1", "1.5|1"}));
}

TEST_F(JszConfigTest, BandsAreHandedOverInAscendingNetValueWhateverTheGridShows) {
    TJszConfig editor;
    // Preset ascending, then shown descending. OK still hands the bands over in ascending order.
    editor.PresetForModify({"12", "103", "0", "1.1|1.2|3", "5|3|1"});
    editor.SetSortAscending(false);
    EXPECT_EQ(editor.Rows(), (StringList{"3|1", "1.2|3", "1.1|5"}));
    ASSERT_TRUE(editor.btnOkClick());
    EXPECT_EQ(editor.Levels(), "1.1|1.2|3");
    EXPECT_EQ(editor.LevelValues(), "5|3|1");
}

TEST_F(JszConfigTest, ValuesAboveTheEditsTopsAreRefused) {
    TJszConfig editor;
    const struct {
        const char* level;
        const char* value;
        const char* message;
    } cases[] = {
        {"2000000", "1", "净值不能大于1000000！"},
        {"1000000.0001", "1", "净值不能大于1000000！"},
        {"1", "10000000000.02", "区间值不能大于10000000000.01！"},
    };
    for (const auto& c : cases) {
        editor.SetLevelText(c.level);
        editor.SetLevelValueText(c.value);
        editor.btnAddClick();
        EXPECT_EQ(host.ui.Boxes().back().text, Gbk(c.message)) << c.level << " " << c.value;
    }
    EXPECT_TRUE(editor.Rows().empty());
    editor.SetLevelText("1000000");
    editor.SetLevelValueText("10000000000.01");
    editor.btnAddClick();
    EXPECT_EQ(editor.Rows(), (StringList{"1000000|10000000000.01"}));
}

TEST_F(JszConfigTest, OkNeedsAnAssetGroupAnIndicatorStockTypesAndBands) {
    TJszConfig editor;
    editor.SetAssetGroupIndex(-1);  // as with an operator who has no asset group
    EXPECT_FALSE(editor.btnOkClick());
    editor.SetAssetGroupIndex(0);
    EXPECT_FALSE(editor.btnOkClick());
    editor.SelectIndicatorCode(101);
    EXPECT_FALSE(editor.btnOkClick());
    // "0_" is refused with the same message as an empty field.
    editor.SetStockTypesText("0_");  // the band key's separator
    EXPECT_FALSE(editor.btnOkClick());
    editor.SetStockTypesText("0");
    // Everything else is given, but there are no bands yet.
    EXPECT_FALSE(editor.btnOkClick());
    std::vector<std::string> boxes;
    for (const auto& box : host.ui.Boxes()) {
        boxes.push_back(box.text);
    }
    EXPECT_EQ(boxes, (std::vector<std::string>{"资产组编号不能为空！"_gbk, "风控指标不能为空！"_gbk,
                                               "请输入证券类别！"_gbk, "请输入证券类别！"_gbk,
                                               "区间值设置不能为空！"_gbk}));
    // Code 0 is not in the list, so no indicator is selected.
    editor.SelectIndicatorCode(0);
    EXPECT_EQ(editor.IndicatorIndex(), -1);
}

}  // namespace
}  // namespace vesk
