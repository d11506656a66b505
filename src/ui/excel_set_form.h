#pragma once

#include <QDialog>

#include <vector>

class QLineEdit;
class QPushButton;

namespace vesk::ui {

// "模板设置": the seven fields of the fund net-value workbook template ([FundPriceXLS] of
// VESK.ini), one integer field per key, named edt + key (edtBeginRow … edtDateCol). Showing it
// reads the stored texts; 确定 writes them key by key and closes with Accepted, or shows
// "更新excel配置文件出错：…" in an error box and stays open; 取消 closes with Rejected and
// writes nothing.
class TfrmExcelSet : public QDialog {
    Q_OBJECT

  public:
    explicit TfrmExcelSet(QWidget* parent = nullptr);

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void FormShow();
    void btnOkClick();
    void btnCancelClick();

    std::vector<QLineEdit*> fields_;
};

}  // namespace vesk::ui
