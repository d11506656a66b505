#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/strutils.h"
#include "jsz/band_file.h"

// The band editor without a display: the state of the dialog 金手指净值配置 (TfrmJSZConfig) and the
// rules of its buttons. The settings page creates one for an add or a modify, shows the dialog
// and, when it closed with OK, takes Entry(). Messages go to the user-interface services as
// information boxes; every refused input leaves the state as it was.
namespace vesk {

class TJszConfig {
  public:
    // Fills the asset groups (the first one selected), the risk indicators of integer-dictionary
    // list 1006 and the stock types. Raises the errors of those reads.
    TJszConfig();

    // --- What the view shows -----------------------------------------------------------------
    const StringList& AssetGroups() const { return assetGroups_; }  // cboAssetgroupId
    int AssetGroupIndex() const { return assetGroupIndex_; }
    const StringList& Indicators() const { return indicators_; }  // hcmbKey
    int IndicatorIndex() const { return indicatorIndex_; }
    int IndicatorCode() const;                                    // 0 when none is selected
    const StringList& StockTypes() const { return stockTypes_; }  // hccmStocktypes, code|caption
    const std::string& StockTypesText() const { return stockTypesText_; }
    // cboAssetgroupId, hcmbKey, hccmStocktypes and QxBitBtn1: disabled for a modify.
    bool KeyControlsEnabled() const { return keyControlsEnabled_; }
    const std::string& LevelText() const { return levelText_; }            // edtLevel1
    const std::string& LevelValueText() const { return levelValueText_; }  // edtLevelValue2
    const std::string& UnitLabel() const { return unitLabel_; }            // lb1: "％" or empty
    int LevelValueWidth() const { return levelValueWidth_; }  // edtLevelValue2: 65 or 81
    // dxtlJSZ: net value + "|" + band value per row, in grid order.
    const StringList& Rows() const { return rows_; }
    std::optional<int> FocusedRow() const { return focusedRow_; }
    bool SortAscending() const { return sortAscending_; }
    // The two "|"-joined lists handed over after OK.
    const std::string& Levels() const { return levels_; }
    const std::string& LevelValues() const { return levelValues_; }

    // The band entry of an OK'd dialog: asset group, indicator, stock types and the two lists.
    BandEntry Entry() const;

    // --- Events the view forwards ---------------------------------------------------------------
    void SetAssetGroupIndex(int index);
    void SetIndicatorIndex(int index);  // also updates the unit label
    // Selects the indicator of this code (none for 0 or an unknown code), as after the picker.
    void SelectIndicatorCode(int code);
    void SetStockTypesText(std::string text);
    void SetLevelText(std::string text) { levelText_ = std::move(text); }
    void SetLevelValueText(std::string text) { levelValueText_ = std::move(text); }
    // The user sorted the grid by its net-value column.
    void SetSortAscending(bool ascending);

    // Presets the dialog for a modify of `entry`: its asset group and indicator selected, its
    // stock types and bands shown, and the key controls disabled.
    void PresetForModify(const BandEntry& entry);

    void btnAddClick();
    void btnDelClick(const std::vector<int>& selectedRows);
    void btn1Click();  // modify the focused row
    void dxtlJSZClick(int row);
    // True when the dialog may close with OK; the lists are then rebuilt from the rows, in
    // ascending net value whatever the grid's order.
    bool btnOkClick();

  private:
    bool CheckEdits();
    void ClearEdits();
    void Resort();
    void UpdateUnitLabel();

    StringList assetGroups_;
    int assetGroupIndex_ = -1;
    StringList indicators_;
    int indicatorIndex_ = -1;
    StringList stockTypes_;
    std::string stockTypesText_;
    bool keyControlsEnabled_ = true;
    std::string levelText_;
    std::string levelValueText_;
    std::string unitLabel_;
    int levelValueWidth_ = 81;
    StringList rows_;
    std::optional<int> focusedRow_;
    bool sortAscending_ = true;
    std::string levels_;
    std::string levelValues_;
};

}  // namespace vesk
