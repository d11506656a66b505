/*
 * Tests how the Excel import templates and the component settings are read from and written to
 * VESK.ini. The fixture points the home folder at a fresh temporary folder, so every loader and
 * writer works on that folder's VESK.ini. The tests cover defaults for missing or unusable keys,
 * key-by-key writes that stop at the first bad field, failed writes that throw, and component
 * settings that create a missing file but leave an existing one as it is.
 */
#include "imports/excel_templates.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/error.h"
#include "common/ini_file.h"
#include "common/text.h"
#include "support/temp_dir.h"
#include "tasks/component_settings.h"

namespace vesk {
namespace {

struct ExcelTemplatesTest : ::testing::Test {
    test::TempDir dir;
    // Declared after dir so that dir exists before the home folder is redirected to it; swapping
    // the two members would pass an unbuilt folder.
    test::ScopedHome home{dir.Path()};
    std::string Ini() const { return dir.File("VESK.ini"); }
};

TEST_F(ExcelTemplatesTest, MissingKeysAndBadTextsTakeTheDefaults) {
    // With no VESK.ini at all, every row and column falls back to its default.
    const auto missing = LoadFundPriceTemplate();
    EXPECT_EQ(missing.BeginRow, 1);
    EXPECT_EQ(missing.EndRow, 10000);
    EXPECT_EQ(missing.StockCodeCol, 30);
    EXPECT_EQ(missing.DateCol, 30);

    // Mixes a reversed row range, non-numeric text ("x"), a fraction ("2.5") and a zero EndRow, so
    // that each fallback rule is hit once.
    dir.Write("VESK.ini",
              "[FundPriceXLS]\nBeginRow=5\nEndRow=3\nStockCodeCol=x\nJJJZCol=4\n"
              "[BondInfoXLS]\nEndRow=0\nFXRHCol=17\nZQDMCol=2.5\n"
              "[BondPriceXLS]\nEndRow=20\nJYRQCol=9\n"
              "[FundInfoXLS]\nTALXCol=10\n");
    const auto fundPrice = LoadFundPriceTemplate();
    EXPECT_EQ(fundPrice.BeginRow, 5);  // kept as written; the import then reads no row
    EXPECT_EQ(fundPrice.EndRow, 3);
    // "x" is not an integer, so the default 30 is used.
    EXPECT_EQ(fundPrice.StockCodeCol, 30);
    EXPECT_EQ(fundPrice.JJJZCol, 4);
    const auto bondInfo = LoadBondInfoTemplate();
    EXPECT_EQ(bondInfo.EndRow, 10000);  // 0 written means 10000
    EXPECT_EQ(bondInfo.FXRHCol, 17);
    // "2.5" is not a whole number either, so it falls back to 30 like text does.
    EXPECT_EQ(bondInfo.ZQDMCol, 30);
    EXPECT_EQ(LoadBondPriceTemplate().EndRow, 20);
    EXPECT_EQ(LoadBondPriceTemplate().JYRQCol, 9);
    EXPECT_EQ(LoadFundInfoTemplate().TALXCol, 10);
    // TALXCol was set, but JJDMCol was not, so a key missing from an existing section still gets
    // its default.
    EXPECT_EQ(LoadFundInfoTemplate().JJDMCol, 30);
}

TEST_F(ExcelTemplatesTest, TheDialogWritesKeyByKeyUntilTheFirstBadField) {
    // Seven fields, all empty while no file exists.
    EXPECT_EQ(ReadFundPriceTemplateTexts(), std::vector<std::string>(7));
    try {
        // The fields are trimmed (" 2 " is stored as "2"), and the empty fourth field raises the
        // error.
        WriteFundPriceTemplate({" 2 ", "0", "1", "", "4", "5", "6"});
        FAIL() << "an empty field was accepted";
    } catch (const Error& error) {
        EXPECT_EQ(Utf8(error.what()), "更新excel配置文件出错：基金简称列[]不是有效的整数");
    }
    // The three fields before the bad one were already saved, so a failed write is not
    // all-or-nothing.
    EXPECT_EQ(ReadFundPriceTemplateTexts(),
              (std::vector<std::string>{"2", "0", "1", "", "", "", ""}));
    // 99999999999 is beyond the 32-bit integer range, so it is refused like text.
    EXPECT_THROW(WriteFundPriceTemplate({"1", "2", "3", "4", "5", "6", "99999999999"}), Error);
    WriteFundPriceTemplate({"2", "0", "1", "3", "4", "5", "6"});
    const auto loaded = LoadFundPriceTemplate();
    EXPECT_EQ(loaded.BeginRow, 2);
    // EndRow was written as "0", so it loads as 10000.
    EXPECT_EQ(loaded.EndRow, 10000);
    // ExchangeTypeCol and DateCol come from the sixth and seventh fields.
    EXPECT_EQ(loaded.ExchangeTypeCol, 5);
    EXPECT_EQ(loaded.DateCol, 6);
}

TEST_F(ExcelTemplatesTest, AWriteTheSystemRefusesIsAnErrorNotASuccess) {
    // Putting a folder where the file belongs makes the write fail.
    std::filesystem::create_directory(Ini());  // a folder where VESK.ini belongs
    try {
        WriteFundPriceTemplate({"2", "0", "1", "3", "4", "5", "6"});
        FAIL() << "a refused write passed for a success";
    } catch (const Error& error) {
        // Checks only that the message starts with the same prefix the field errors use.
        EXPECT_EQ(Utf8(error.what()).rfind("更新excel配置文件出错：", 0), 0u) << Utf8(error.what());
    }
    EXPECT_TRUE(std::filesystem::is_directory(Ini()));
}

TEST_F(ExcelTemplatesTest, ComponentSettingsCreateAMissingFileWithTheirDefaults) {
    // No VESK.ini exists yet, so loading creates it with the defaults.
    const auto created = LoadComponentSettings(Ini());
    const IniFile ini(Ini());
    // ReadSection gives the keys in the order they were written.
    EXPECT_EQ(
        ini.ReadSection("Component"),
        (std::vector<std::string>{"StartCount", "EndCount", "IndexCode", "StockCode", "StockAmount",
                                  "TotalAmount", "CurrencyAmount", "NextOpenPrice"}));
    EXPECT_EQ(ini.ReadString("Component", "EndCount", ""), "102");
    // Creating the file also writes a FEXCTYPE section.
    EXPECT_EQ(ini.ReadString("FEXCTYPE", "FFUNDTYPE", ""), "6");
    EXPECT_EQ(created.StartCount, 2);
    EXPECT_EQ(created.IndexCode, 2);
    EXPECT_EQ(created.StockCode, 5);
    EXPECT_EQ(created.StockAmount, 11);
    EXPECT_EQ(created.TotalAmount, 9);
    EXPECT_EQ(created.CurrencyAmount, 17);
    EXPECT_EQ(created.NextOpenPrice, 14);

    // An existing file is only read, even without the section.
    dir.Write("VESK.ini", "[Component]\nStockAmount=17\nCurrencyAmount=11\n");
    // IndexCode is absent here, so it takes its default of 2, and the file is left byte for byte
    // as written.
    const auto read = LoadComponentSettings(Ini());
    EXPECT_EQ(read.StockAmount, 17);
    EXPECT_EQ(read.CurrencyAmount, 11);
    EXPECT_EQ(read.IndexCode, 2);
    EXPECT_EQ(dir.Read("VESK.ini"), "[Component]\nStockAmount=17\nCurrencyAmount=11\n");
}

}  // namespace
}  // namespace vesk
