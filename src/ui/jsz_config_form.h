#pragma once

#include <QDialog>

#include <memory>

#include "jsz/band_file.h"
#include "jsz/jsz_config.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;
class QTreeWidget;

namespace vesk::ui {

class TClassDxTree;

// "金手指净值配置": the band editor. Shows the state of its TJszConfig and forwards every event to
// it. The settings page creates one per add or modify:
//
//     TfrmJSZConfig editor(parent);            // raises vesk::Error when the reads fail
//     editor.PresetForModify(entry);           // a modify only
//     if (editor.exec() == QDialog::Accepted)  // 确定 with bands; 取消 rejects
//         page.Add(editor.Entry());
class TfrmJSZConfig : public QDialog {
    Q_OBJECT

  public:
    explicit TfrmJSZConfig(QWidget* parent = nullptr);
    ~TfrmJSZConfig() override;

    TJszConfig& Presenter() { return *presenter_; }
    void PresetForModify(const BandEntry& entry);
    BandEntry Entry() const { return presenter_->Entry(); }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void BuildControls();
    void ShowState();
    std::vector<int> SelectedRows() const;
    template <typename Event>
    void Forward(Event&& event);
    void QxBitBtn1Click();
    void StockTypeToggled();

    std::unique_ptr<TJszConfig> presenter_;
    QComboBox* cboAssetgroupId_ = nullptr;
    QComboBox* hcmbKey_ = nullptr;
    QPushButton* QxBitBtn1_ = nullptr;
    QToolButton* hccmStocktypes_ = nullptr;
    QMenu* stockTypeMenu_ = nullptr;
    QGroupBox* grp1_ = nullptr;
    QLineEdit* edtLevel1_ = nullptr;
    QLineEdit* edtLevelValue2_ = nullptr;
    QLabel* lb1_ = nullptr;
    QPushButton* btnAdd_ = nullptr;
    QPushButton* btnDel_ = nullptr;
    QPushButton* btn1_ = nullptr;
    QTreeWidget* dxtlJSZ_ = nullptr;
    TClassDxTree* grid_ = nullptr;  // owned by dxtlJSZ_
    QPushButton* btnOk_ = nullptr;
    QPushButton* btnCancel_ = nullptr;
    bool showing_ = false;
};

}  // namespace vesk::ui
