/*
 * Holds the band editor's dialog state as plain data and applies its button rules to it. The view
 * forwards selections and edit texts through the setters. The grid rows live in rows_ as net
 * value, "|" and band value, and each add or modify resorts them in the grid's current direction.
 * PresetForModify splits a stored entry into rows, and btnOkClick joins the rows back into levels_
 * and levelValues_, which Entry() hands out with the selected codes.
 */
#include "jsz/jsz_config.h"

#include <cmath>

#include "common/text.h"
#include "common/ui_services.h"
#include "context/host.h"
#include "context/host_caches.h"
#include "context/reference_data.h"

namespace vesk {
namespace {

// Integer-dictionary list holding the risk indicators; UpdateUnitLabel reads the reserve flags
// from the same list.
constexpr std::int32_t kRiskIndicatorList = 1006;

void Inform(const char* utf8) {
    Ui().ShowMessage(MessageKind::Information, Gbk(utf8));
}

// Code part of an item, the text before its first "|"; an index outside the list, -1 included,
// gives an empty string.
std::string CodeAt(const StringList& items, int index) {
    return index >= 0 && index < static_cast<int>(items.size())
               ? GetField(items[static_cast<std::size_t>(index)], 0, '|')
               : std::string();
}

// A text that FloatOrDefault cannot read gets the NAN default and so counts as no number.
bool IsNumber(const std::string& text) {
    return !std::isnan(static_cast<double>(FloatOrDefault(text, NAN)));
}

// The edits' tops; the view's validators let larger texts through while they are typed.
constexpr long double kMaxLevel = 1000000;
constexpr long double kMaxLevelValue = 10000000000.01L;

}  // namespace

TJszConfig::TJszConfig() {
    FillAssetGroupList(assetGroups_, '|');
    if (!assetGroups_.empty()) {
        assetGroupIndex_ = 0;
    }
    TIntDictionary::Instance().FillList(indicators_, '|', -1, kRiskIndicatorList);
    HostContext().stockTypes->FillList(stockTypes_, '|');
}

int TJszConfig::IndicatorCode() const {
    return static_cast<int>(FloatOrDefault(CodeAt(indicators_, indicatorIndex_), 0));
}

BandEntry TJszConfig::Entry() const {
    return {CodeAt(assetGroups_, assetGroupIndex_), CodeAt(indicators_, indicatorIndex_),
            stockTypesText_, levels_, levelValues_};
}

void TJszConfig::SetAssetGroupIndex(int index) {
    // Any index outside the list, including a picker's -1, leaves no asset group selected, which
    // btnOkClick refuses.
    assetGroupIndex_ = index >= 0 && index < static_cast<int>(assetGroups_.size()) ? index : -1;
}

void TJszConfig::SetIndicatorIndex(int index) {
    indicatorIndex_ = index >= 0 && index < static_cast<int>(indicators_.size()) ? index : -1;
    UpdateUnitLabel();
}

void TJszConfig::SelectIndicatorCode(int code) {
    // Code 0 means none; the looked-up index goes through SetIndicatorIndex, so an index outside
    // the list also ends as none.
    SetIndicatorIndex(code == 0 ? -1 : IndexOfField(indicators_, 0, '|', std::to_string(code)));
}

void TJszConfig::SetStockTypesText(std::string text) {
    stockTypesText_ = std::move(text);
}

void TJszConfig::SetSortAscending(bool ascending) {
    sortAscending_ = ascending;
    Resort();
}

void TJszConfig::PresetForModify(const BandEntry& entry) {
    SetAssetGroupIndex(IndexOfField(assetGroups_, 0, '|', entry.assetGroup));
    indicatorIndex_ = IndexOfField(indicators_, 0, '|', entry.indicator);
    stockTypesText_ = entry.stockTypes;
    keyControlsEnabled_ = false;
    // Both lists end with "|", so that every item, the last one too, is terminated; the rows
    // stop with the shorter list.
    std::string levels = entry.levels;
    std::string values = entry.levelValues;
    if (levels.empty() || levels.back() != '|') {
        levels.push_back('|');
    }
    if (values.empty() || values.back() != '|') {
        values.push_back('|');
    }
    // For levels "1.0|1.2" and values "5|6|7|" the loop makes the rows "1.0|5" and "1.2|6", then
    // stops because levels holds no "|" any more; the unmatched 7 is dropped.
    rows_.clear();
    for (std::size_t l, v; (l = levels.find('|')) != std::string::npos &&
                           (v = values.find('|')) != std::string::npos;) {
        rows_.push_back(levels.substr(0, l) + "|" + values.substr(0, v));
        levels.erase(0, l + 1);
        values.erase(0, v + 1);
    }
    levels_ = entry.levels;
    levelValues_ = entry.levelValues;
    UpdateUnitLabel();
}

// Checks a blank or non-numeric net value first, then the band value, then each upper limit; the
// limits use >, so a value equal to a limit passes, and only the first failure is reported.
bool TJszConfig::CheckEdits() {
    if (Trim(levelText_).empty() || !IsNumber(Trim(levelText_))) {
        Inform("请输入净值！");
        return false;
    }
    if (Trim(levelValueText_).empty() || !IsNumber(Trim(levelValueText_))) {
        Inform("请输入区间值！");
        return false;
    }
    if (FloatOrDefault(Trim(levelText_), 0) > kMaxLevel) {
        Inform("净值不能大于1000000！");
        return false;
    }
    if (FloatOrDefault(Trim(levelValueText_), 0) > kMaxLevelValue) {
        Inform("区间值不能大于10000000000.01！");
        return false;
    }
    return true;
}

void TJszConfig::ClearEdits() {
    levelText_.clear();
    levelValueText_.clear();
}

void TJszConfig::btnAddClick() {
    if (!CheckEdits()) {
        return;
    }
    const std::string level = Trim(levelText_);
    const auto entered = FloatOrDefault(level, 0);
    // Duplicates are found by numeric value, so entering "1" while a row holds "1.00" is refused.
    for (const auto& row : rows_) {
        if (FloatOrDefault(GetField(row, 0, '|'), 0) == entered) {
            Inform("净值已存在！");
            return;
        }
    }
    rows_.push_back(level + "|" + Trim(levelValueText_));
    Resort();
    ClearEdits();
}

void TJszConfig::btn1Click() {
    // With no rows at all the click does nothing, not even the message.
    if (rows_.empty()) {
        return;
    }
    if (!focusedRow_ || *focusedRow_ < 0 || *focusedRow_ >= static_cast<int>(rows_.size())) {
        Inform("请先选择一条记录！");
        return;
    }
    if (!CheckEdits()) {
        return;
    }
    // No duplicate check here: a modify may give a row the net value of another.
    rows_[static_cast<std::size_t>(*focusedRow_)] = Trim(levelText_) + "|" + Trim(levelValueText_);
    Resort();
    ClearEdits();
}

void TJszConfig::btnDelClick(const std::vector<int>& selectedRows) {
    // Only the first selected row is deleted, and the focus is dropped because the rows after it
    // shift; the edits are cleared whether or not anything was deleted.
    if (selectedRows.empty() || selectedRows.front() < 0 ||
        selectedRows.front() >= static_cast<int>(rows_.size())) {
        Inform("请选择需要删除的数据！");
    } else {
        rows_.erase(rows_.begin() + selectedRows.front());
        focusedRow_.reset();
    }
    ClearEdits();
}

void TJszConfig::dxtlJSZClick(int row) {
    if (row < 0 || row >= static_cast<int>(rows_.size())) {
        return;
    }
    // The row's two fields go into the edits, so a following modify starts from the row's values.
    focusedRow_ = row;
    levelText_ = GetField(rows_[static_cast<std::size_t>(row)], 0, '|');
    levelValueText_ = GetField(rows_[static_cast<std::size_t>(row)], 1, '|');
}

bool TJszConfig::btnOkClick() {
    // The checks run in this order and stop at the first failure; levels_ and levelValues_ change
    // only when all of them pass.
    if (assetGroupIndex_ < 0) {
        Inform("资产组编号不能为空！");
        return false;
    }
    if (indicatorIndex_ < 0) {
        Inform("风控指标不能为空！");
        return false;
    }
    // The entry and the band key are split at these characters, so a stock-types text holding
    // one could never be read back as it was written.
    if (keyControlsEnabled_ && (Trim(stockTypesText_).empty() ||
                                stockTypesText_.find_first_of(",-_|") != std::string::npos)) {
        Inform("请输入证券类别！");
        return false;
    }
    if (rows_.empty()) {
        Inform("区间值设置不能为空！");
        return false;
    }
    // Stored in ascending net value whatever order the grid shows: the import reads the bands
    // in that order.
    const StringList ascending = AscendingBands(rows_);
    levels_ = JoinedBandField(ascending, 0);
    levelValues_ = JoinedBandField(ascending, 1);
    return true;
}

void TJszConfig::Resort() {
    // Sorts on field 0, the net value, passing '0' for ascending and '1' for descending.
    SortByField(rows_, 0, '|', sortAscending_ ? '0' : '1');
}

void TJszConfig::UpdateUnitLabel() {
    // Six blanks are appended so flags[2] exists even for a short or empty reserve text; a third
    // flag of '2' marks a percentage indicator, shown with the percent sign and the narrower edit.
    const std::string flags =
        TIntDictionary::Instance().Reserve(kRiskIndicatorList, IndicatorCode(), -1) + "      ";
    const bool percent = flags[2] == '2';
    unitLabel_ = percent ? "％"_gbk : std::string();
    levelValueWidth_ = percent ? 65 : 81;
}

}  // namespace vesk
