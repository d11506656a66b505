/*
 * Builds the picker's tree from the category list and the indicator list and keeps the selection
 * and the chosen code. The constructor places each shown indicator under a category and selects
 * the current code's node. Clicks turn a selected indicator node into Result(), and TreeText
 * writes the same tree for saving.
 */
#include "jsz/risk_switch_select.h"

#include "common/safe_save.h"
#include "common/text.h"
#include "common/whole_integer.h"
#include "context/host.h"
#include "context/host_caches.h"
#include "context/reference_data.h"

namespace vesk {
namespace {

constexpr std::int32_t kCategoryList = 1078;

std::string BeforeBlank(const std::string& text) {
    // Without a blank, npos makes the whole text the result.
    return text.substr(0, text.find(' '));
}

// The code a node text starts with; 0 when it is not a number.
int CodeOf(const std::string& text) {
    return WholeInteger(BeforeBlank(text)).value_or(0);
}

}  // namespace

TRiskSwitchSelect::TRiskSwitchSelect(int listKey, int currentCode) {
    StringList lines;
    HostContext().dictionary->FillList(kCategoryList, lines, ' ');
    for (auto& line : lines) {
        categories_.push_back({std::move(line), {}});
    }
    const std::string other = "其他"_gbk;
    categories_.push_back({other, {}});

    auto& dictionary = TIntDictionary::Instance();
    dictionary.FillList(lines, ' ', -1, listKey);
    for (auto& line : lines) {
        // Two blanks are appended so flags[1] exists for a short or empty reserve text; the second
        // flag decides whether the indicator is shown, the first names its category.
        const std::string flags = dictionary.Reserve(listKey, CodeOf(line), -1) + "  ";
        if (flags[1] != '1') {
            continue;
        }
        // "其他" is the last category, so every listed category is tried before it.
        for (auto& category : categories_) {
            // A category matches when the code before its first blank equals the single first flag
            // character.
            if (BeforeBlank(category.text) == flags.substr(0, 1) || category.text == other) {
                category.indicators.push_back(std::move(line));
                break;
            }
        }
    }

    // The first indicator with the current code, in tree order, is selected; the outer loop stops
    // once one is found.
    for (std::size_t c = 0; c < categories_.size() && !selected_; ++c) {
        const auto& indicators = categories_[c].indicators;
        for (std::size_t i = 0; i < indicators.size(); ++i) {
            if (CodeOf(indicators[i]) == currentCode) {
                selected_ = TRiskNode{static_cast<int>(c), static_cast<int>(i)};
                break;
            }
        }
    }
}

void TRiskSwitchSelect::tvRiskClick() {
    if (!selected_ || !selected_->indicator) {
        return;
    }
    const auto& category = categories_.at(static_cast<std::size_t>(selected_->category));
    const int code =
        CodeOf(category.indicators.at(static_cast<std::size_t>(*selected_->indicator)));
    // A code that is not a number reads as 0 and leaves the previous result in place.
    if (code != 0) {
        result_ = code;
    }
}

bool TRiskSwitchSelect::tvRiskDblClick() {
    // Returns true for any selected indicator node, even one whose code left the result unchanged.
    tvRiskClick();
    return selected_ && selected_->indicator;
}

std::string TRiskSwitchSelect::TreeText() const {
    std::string text;
    for (const auto& category : categories_) {
        text += category.text + "\r\n";
        for (const auto& indicator : category.indicators) {
            text += "\t" + indicator + "\r\n";
        }
    }
    return text;
}

void TRiskSwitchSelect::SaveToFile(const std::string& path) const {
    SaveWholeFile(path, TreeText(), SaveFailureTexts("无法写入文件："_gbk + path));
}

}  // namespace vesk
