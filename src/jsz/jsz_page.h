#pragma once

#include <string>
#include <vector>

#include "common/strutils.h"
#include "jsz/band_file.h"

// The JSZ page of the task settings dialog ("金手指净值配置", task code "8") without a display:
// the operator's asset groups and the band entries of JSZNorvaneInterface.ini, one per row of the
// page's list. Every add, change and delete rewrites the file at once and reloads the list from
// it, so the list always shows what is stored.
namespace vesk {

class TJszSettingsPage {
  public:
    // Fetches the asset groups (function 5190; raises its error) and loads the entries.
    TJszSettingsPage();

    const StringList& AssetGroups() const { return assetGroups_; }      // id + "|" + name
    const std::vector<BandEntry>& Entries() const { return entries_; }  // one per row
    BandEntry Entry(int row) const;

    // Each stores the changed list, reloads it and says "添加成功！", "修改成功！" or
    // "删除成功！". A file that could not be written is reported with its reason instead, and
    // the list shows the file as it is. False when nothing was stored.
    // Add refuses an entry whose band key the asset group already has ("该风控指标已存在") and
    // one without an asset group of the list (there is no section the page would show).
    bool Add(const BandEntry& entry);
    // Replaces the entry with the row's asset group, indicator and stock types.
    bool Modify(int row, const BandEntry& edited);
    // After "是否确认删除？" is answered OK, removes the entry with the row's asset group,
    // indicator and stock types.
    bool Delete(int row);

  private:
    void Load();
    bool Store(std::vector<BandEntry> entries, const char* done);
    int IndexOfSameKey(const BandEntry& entry) const;

    StringList assetGroups_;
    std::vector<BandEntry> entries_;
};

}  // namespace vesk
