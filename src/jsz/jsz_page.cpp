/*
 * Keeps the settings page's asset groups and the band entries read from the band file for them.
 * Add, Modify and Delete each change a copy of the entries and hand it to Store, which writes the
 * file and then reloads entries_ from it whether the write succeeded or not, so entries_ never
 * holds unsaved changes.
 */
#include "jsz/jsz_page.h"

#include "common/text.h"
#include "common/ui_services.h"
#include "context/reference_data.h"

namespace vesk {

TJszSettingsPage::TJszSettingsPage() {
    FillAssetGroupList(assetGroups_, '|');
    Load();
}

void TJszSettingsPage::Load() {
    entries_ = ReadBandEntries(BandFile(), assetGroups_);
}

BandEntry TJszSettingsPage::Entry(int row) const {
    if (row < 0 || row >= static_cast<int>(entries_.size())) {
        return {};
    }
    return entries_[static_cast<size_t>(row)];
}

int TJszSettingsPage::IndexOfSameKey(const BandEntry& entry) const {
    // An entry's key is its asset group, indicator and stock types together; the first match is
    // returned, -1 when there is none.
    for (size_t i = 0; i < entries_.size(); ++i) {
        const BandEntry& listed = entries_[i];
        if (listed.assetGroup == entry.assetGroup && listed.indicator == entry.indicator &&
            listed.stockTypes == entry.stockTypes) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

bool TJszSettingsPage::Store(std::vector<BandEntry> entries, const char* done) {
    try {
        IniFile file = BandFile();
        WriteBandEntries(file, assetGroups_, entries);
    } catch (const std::exception& error) {
        // Reloading after a failure drops the changed copy, so the list again matches the file.
        Load();
        Ui().ShowMessage(MessageKind::Error, error.what());
        return false;
    }
    Load();
    Ui().ShowMessage(MessageKind::Information, Gbk(done));
    return true;
}

bool TJszSettingsPage::Add(const BandEntry& entry) {
    // The asset group must be one of the page's own groups, not merely non-empty.
    if (entry.assetGroup.empty() || IndexOfField(assetGroups_, 0, '|', entry.assetGroup) < 0) {
        Ui().ShowMessage(MessageKind::Information, "资产组编号不能为空！"_gbk);
        return false;
    }
    if (IndexOfSameKey(entry) >= 0) {
        Ui().ShowMessage(MessageKind::Information, "该风控指标已存在"_gbk);
        return false;
    }
    std::vector<BandEntry> entries = entries_;
    entries.push_back(entry);
    return Store(std::move(entries), "添加成功！");
}

bool TJszSettingsPage::Modify(int row, const BandEntry& edited) {
    // The row's entry is looked up again by its key, and the entry replaced is the one at that
    // key's index in entries_.
    const int index = IndexOfSameKey(Entry(row));
    if (row < 0 || index < 0) {
        return false;
    }
    std::vector<BandEntry> entries = entries_;
    entries[static_cast<size_t>(index)] = edited;
    return Store(std::move(entries), "修改成功！");
}

bool TJszSettingsPage::Delete(int row) {
    if (row < 0 || row >= static_cast<int>(entries_.size())) {
        return false;
    }
    if (Ui().ShowMessage(MessageKind::Confirmation, "是否确认删除？"_gbk) != MessageAnswer::Ok) {
        return false;
    }
    std::vector<BandEntry> entries = entries_;
    entries.erase(entries.begin() + IndexOfSameKey(Entry(row)));
    return Store(std::move(entries), "删除成功！");
}

}  // namespace vesk
