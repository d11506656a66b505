#pragma once

#include <QDialog>

#include <memory>

#include "jsz/risk_switch_select.h"

class QAction;
class QTreeWidget;
class QTreeWidgetItem;

namespace vesk::ui {

// "风控指标选择": the risk indicators in a tree under their categories. A click on an indicator
// makes it the result, a double click also closes the window; the tree's pop-up menu saves the
// tree to a text file.
class TfrmRiskSwitchSelect : public QDialog {
    Q_OBJECT

  public:
    // Fills the tree for list `listKey` with `currentCode` selected. Raises vesk::Error when the
    // dictionaries cannot be read.
    TfrmRiskSwitchSelect(int listKey, int currentCode, QWidget* parent = nullptr);
    ~TfrmRiskSwitchSelect() override;

    TRiskSwitchSelect& Presenter() { return *presenter_; }
    // Writes the tree to `path` and says "保存成功"; an error box when it cannot be written.
    void SaveTo(const QString& path);

  private:
    void SyncSelection();
    void N2Click();

    std::unique_ptr<TRiskSwitchSelect> presenter_;
    QTreeWidget* tvRisk_ = nullptr;
    QAction* N2_ = nullptr;
};

// Shows the picker modally for list `listKey` with `currentCode` selected and returns the code
// the user chose (0 when none). Raises vesk::Error before showing when the reads fail.
int PickRiskIndicator(QWidget* parent, int listKey, int currentCode);

}  // namespace vesk::ui
