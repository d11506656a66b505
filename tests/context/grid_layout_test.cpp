/*
 * Exercises TGridLayout against a scripted host whose SQL answers supply two configuration values
 * and three entrust directions. Columns are added with AddColumn, and a companion column appears
 * after FinishLayout. Colour rules come either from SetRules or from per-user settings that
 * TColorSet picks and UserSettings reads back. Each fixture points XDG_CONFIG_HOME at a fresh
 * temporary folder, so stored choices do not carry from one case to the next. It also resets the
 * module-wide decimals before and after, so PriceDecimals starts clean.
 */
#include "context/grid_layout.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "common/error.h"
#include "common/text.h"
#include "common/user_settings.h"
#include "support/host_fixture.h"
#include "support/scripted_client.h"
#include "support/temp_dir.h"

namespace vesk {
namespace {

using test::Rows;

// Points the user's configuration folder at a temporary one for the scope.
class ScopedConfigHome {
  public:
    // Keeps any earlier value so the destructor can put it back; when the variable was unset,
    // previous_ stays empty and the variable is unset again afterwards.
    explicit ScopedConfigHome(const std::filesystem::path& dir) {
        if (const char* old = std::getenv("XDG_CONFIG_HOME")) {
            previous_ = old;
        }
        setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    }
    ~ScopedConfigHome() {
        if (previous_) {
            setenv("XDG_CONFIG_HOME", previous_->c_str(), 1);
        } else {
            unsetenv("XDG_CONFIG_HOME");
        }
    }

  private:
    std::optional<std::string> previous_;
};

struct GridLayoutTest : ::testing::Test {
    // The decimals belong to the module rather than to one layout, so they are reset on both sides
    // of each case.
    GridLayoutTest() { TGridLayout::ResetModuleDecimals(); }
    ~GridLayoutTest() override { TGridLayout::ResetModuleDecimals(); }

    // Queries matching a pattern get its rows: configuration 9005 answers 2 and 9006 answers 0,
    // which the column cases below expect as two amount decimals and three price decimals.
    test::SqlTable table =
        test::SqlTable()
            .On("config_id = 9005", Rows{{"int_config"}, {{std::int32_t{2}}}})
            .On("config_id = 9006", Rows{{"int_config"}, {{std::int32_t{0}}}})
            .On("entrustdirections", Rows{{"c_entrust_direction", "vc_direction_name", "c_stock_bs",
                                           "c_fund_bs", "c_report_bs", "vc_direction_caption"},
                                          {{std::string("1"), "买入"_gbk, std::string("1"),
                                            std::string("1"), std::string("1"), "证券买入"_gbk},
                                           {std::string("2"), "卖出"_gbk, std::string("2"),
                                            std::string("2"), std::string("2"), "证券卖出"_gbk},
                                           {std::string("7"), "红利"_gbk, std::string("0"),
                                            std::string("1"), std::string(""), "现金红利"_gbk}}});
    test::HostFixture host{std::ref(table)};
    test::TempDir config;
    // Declared after config, so the folder exists before the variable points at it, and the
    // variable is restored before the folder goes.
    ScopedConfigHome configHome{config.Path()};
};

TEST_F(GridLayoutTest, ColumnsTakeTheirCaptionTypeAndAlignmentFromTheFormat) {
    struct Case {
        const char* field;
        std::string caption;
        const char* format;
        int decimals;
        std::string expectedCaption;
        std::string expectedType;
        bool rightAligned;
    };
    // Only the 'c' and 'N' columns stay left aligned; vc_stock_code gets a caption filled in from
    // a known name, while unknown fields with no caption keep the field name.
    const Case cases[] = {
        {"vc_stock_code", "", "c", 0, "证券代码"_gbk, "ftString", false},
        {"my_field", "", "N", 0, "my_field", "ftInteger", false},
        {"en_price", "价格"_gbk, "p", 5, "价格"_gbk, "ftFloat|3", true},  // 9006 = 0 gives 3
        {"en_amount", "", "A", 0, "en_amount", "ftFloat|2", true},        // 9005
        {"en_rate", "", "F", 0, "en_rate", "ftInteger", true},
        {"en_ratio", "", "%", -1, "en_ratio", "ftString", true},
    };
    TGridLayout layout("dxtlTest");
    int count = 0;
    for (const auto& c : cases) {
        // count holds the number of columns already added, and the column's tag comes out as that
        // plus one, 1 through 6 over the cases.
        const auto column =
            layout.AddColumn(c.field, c.caption, true, 0, 0, 80, c.decimals, c.format, 0, count);
        ASSERT_TRUE(column) << c.field;
        EXPECT_EQ(column->caption, c.expectedCaption) << c.field;
        EXPECT_EQ(column->rightAligned, c.rightAligned) << c.field;
        EXPECT_EQ(column->tag, ++count) << c.field;
        // FieldTypes gains one 'field|type' entry per column, so back() is the column just added.
        EXPECT_EQ(layout.FieldTypes().back(), std::string(c.field) + "|" + c.expectedType);
    }
    // Left at 3 by the 'p' column, the only price format among the cases.
    EXPECT_EQ(layout.PriceDecimals(), 3);
    // The caption filled in for vc_stock_code maps back to its field name.
    EXPECT_EQ(FieldOfCaption("证券代码"_gbk), "vc_stock_code");
}

TEST_F(GridLayoutTest, CompanionFieldsStandInForTheirFieldWhenFilled) {
    TGridLayout layout("dxtlTest");
    layout.AddColumn("c_entrust_direction", "", true, 0, 0, 60, 0, "C", 0, 0);
    layout.AddColumn("vc_stock_code", "", true, 0, 0, 60, 0, "C", 0, 1);
    // Adds one companion column, for the direction field only, taking the count from 2 to 3.
    layout.FinishLayout();
    ASSERT_EQ(layout.Columns().size(), 3u);
    EXPECT_EQ(layout.Columns()[2].fieldName, "_M_c_entrust_direction");
    EXPECT_EQ(layout.Columns()[2].caption, "委托方向"_gbk);
    // Row values are '|'-separated in column order; the third is the companion, which stands in
    // for the direction when filled and leaves the raw '1' when empty.
    EXPECT_EQ(layout.RowFieldValue("1|600000|买入"_gbk, "c_entrust_direction"), "买入"_gbk);
    EXPECT_EQ(layout.RowFieldValue("1|600000|", "c_entrust_direction"), "1");
    EXPECT_EQ(layout.RowFieldValue("1|600000|", "vc_stock_code"), "600000");
}

TEST_F(GridLayoutTest, RulesColourBySignOrByFirstCharacter) {
    TGridLayout layout("dxtlTest");
    layout.AddColumn("en_value", "", true, 0, 0, 60, 0, "C", 0, 0);
    // Mode 1 colours by the sign of the number in the field: '1,234' counts as positive despite
    // its comma, '0' matches neither sign, and text that is no number gets no colour.
    layout.SetRules({{"+", kColourRed}, {"-", kColourGreen}}, 1, "en_value");
    EXPECT_EQ(layout.RowColour("1,234"), kColourRed);
    EXPECT_EQ(layout.RowColour("-5"), kColourGreen);
    EXPECT_EQ(layout.RowColour("0"), std::nullopt);
    EXPECT_EQ(layout.RowColour("abc"), std::nullopt);
    // An '=' rule catches zero, here written as 0.00.
    layout.SetRules({{"=", 7}}, 1, "en_value");
    EXPECT_EQ(layout.RowColour("0.00"), 7u);

    // Mode 0 compares the value's first character with each rule, so '12' matches '1' but '21'
    // does not; a two-byte GBK character counts as one character.
    layout.SetRules({{"1", kColourRed}, {"卖"_gbk, kColourGreen}, {"+", 9}}, 0, "en_value");
    EXPECT_EQ(layout.RowColour("12"), kColourRed);
    EXPECT_EQ(layout.RowColour("卖出"_gbk), kColourGreen);
    EXPECT_EQ(layout.RowColour("+5"), 9u);  // a sign is just a character here
    EXPECT_EQ(layout.RowColour("21"), std::nullopt);
    EXPECT_EQ(layout.RowColour(""), std::nullopt);
}

TEST_F(GridLayoutTest, ChoicesAreStoredPerUserAndNothingTickedRemovesTheSection) {
    TGridLayout layout("dxtlJSZ");
    layout.AddColumn("c_entrust_direction", "", true, 0, 0, 60, 0, "C", 0, 0);
    // With nothing stored, loading builds default rules from the entrust directions.
    layout.LoadColourSettings();
    // Nothing stored: the entrust directions colour buys red and sells green.
    ASSERT_EQ(layout.Rules().size(), 2u);
    EXPECT_EQ(layout.RowColour("1"), kColourRed);
    EXPECT_EQ(layout.RowColour("2"), kColourGreen);
    ASSERT_EQ(layout.FieldChoices(), (StringList{"|委托方向"_gbk}));

    TColorSet dialog(layout.FieldChoices(), "", "", "");
    dialog.Show(layout.SettingsKey(), layout.SettingsSection());
    dialog.SelectChoice(0);
    // One value per direction row, 1, 2 and 7; index 2 is direction 7, which is why "7|" is stored
    // below.
    ASSERT_EQ(dialog.Values().size(), 3u);
    dialog.SetTicked(2, true);
    dialog.SetColour(2, 16711680);
    // Saving replaces the defaults with only the ticked rule, so direction 1 loses its colour.
    layout.SaveColourSettings(dialog.Choice());

    // The backslash path maps onto folders beneath the redirected configuration home, and the
    // layout name is stored upper-cased as the section.
    const UserSettings store("Norvane\\Talvera2.0\\\\");
    EXPECT_EQ(store.FileName(), config.File("Norvane/Talvera2.0/settings.ini"));
    EXPECT_EQ(store.ReadString("DXTLJSZ", "Values", ""), "7|");
    EXPECT_EQ(store.ReadString("DXTLJSZ", "Colors", ""), "16711680|");
    EXPECT_EQ(store.ReadString("DXTLJSZ", "FieldName", ""), "c_entrust_direction");
    EXPECT_EQ(store.ReadString("DXTLJSZ", "FieldName2", ""), "委托方向"_gbk);
    EXPECT_EQ(layout.RowColour("7"), 16711680u);
    EXPECT_EQ(layout.RowColour("1"), std::nullopt);

    // The dialog reopened shows the stored ticks; unticking everything deletes the section.
    TColorSet again(layout.FieldChoices(), "", "", "");
    again.Show(layout.SettingsKey(), layout.SettingsSection());
    ASSERT_EQ(again.ChoiceIndex(), 0);
    EXPECT_TRUE(again.Values()[2].ticked);
    EXPECT_EQ(again.Values()[2].colour, 16711680u);
    again.SetTicked(2, false);
    layout.SaveColourSettings(again.Choice());
    // With nothing ticked the whole section is deleted, and the next load falls back to the two
    // default rules.
    EXPECT_FALSE(store.SectionExists("DXTLJSZ"));
    EXPECT_EQ(layout.Rules().size(), 2u);  // the defaults again
}

TEST_F(GridLayoutTest, AStoredColourThatIsNotANumberIsAnError) {
    UserSettings store("Norvane\\Talvera2.0\\\\");
    store.WriteStrings("DXTLTEST",
                       {{"FieldName", "x"}, {"Values", "1|"}, {"Colors", "red|"}, {"Count", "1"}});
    TGridLayout layout("dxtlTest");
    // A colour that does not read as a number makes loading raise Error rather than skip the
    // entry.
    EXPECT_THROW(layout.LoadColourSettings(), Error);
}

}  // namespace
}  // namespace vesk
