#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/strutils.h"

// The risk indicator picker (风控指标选择) without a display: the indicators of an
// integer-dictionary list in a tree under their categories (data-dictionary list 1078, and a last
// category "其他" for the rest), the click rules and the tree's text for "保存到文件".
namespace vesk {

struct TRiskCategory {
    std::string text;       // c_value + " " + caption, or "其他"
    StringList indicators;  // l_value + " " + caption
};

// A node: a category, or an indicator of it.
struct TRiskNode {
    int category = 0;
    std::optional<int> indicator;
};

class TRiskSwitchSelect {
  public:
    // Fills the tree for list `listKey` and selects the indicator of `currentCode` (nothing when
    // it is not shown). Indicators are shown when the second character of their reserve flags is
    // "1", under the category of the first. Raises the dictionaries' errors.
    TRiskSwitchSelect(int listKey, int currentCode);

    const std::vector<TRiskCategory>& Categories() const { return categories_; }
    const std::optional<TRiskNode>& Selected() const { return selected_; }
    void Select(std::optional<TRiskNode> node) { selected_ = node; }
    // The chosen code: 0 until an indicator is clicked.
    int Result() const { return result_; }

    void tvRiskClick();
    // True when the window closes (an indicator was double-clicked).
    bool tvRiskDblClick();

    // The tree as text: one line per node in tree order, indicators indented by one tab.
    std::string TreeText() const;
    // Saves TreeText as the whole file `path`. Throws Error "无法写入文件：" + path and the
    // system's reason when the file cannot be written or replaced (a read-only file is not).
    void SaveToFile(const std::string& path) const;

  private:
    std::vector<TRiskCategory> categories_;
    std::optional<TRiskNode> selected_;
    int result_ = 0;
};

}  // namespace vesk
