#pragma once

#include <QDialog>

#include <array>
#include <memory>

#include "tasks/trans_mission.h"
#include "tasks/trans_mission_set.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QWidget;

namespace vesk {
class TJszSettingsPage;
}

namespace vesk::ui {

class TCheckComboBox;

// "任务设置": the task page (execution type, time, interface file of one task) and, by the
// task's code, one family page whose 保存 writes its settings file at once: "中证指数配置" (A),
// "wind资讯配置" (6) or its variant "场外开放式基金配置" (2, 4), "用友NC接口配置" (9), or
// "金手指净值配置" (8), whose bands are edited in the band editor and stored at once. The task
// fields wait for OK; the caller applies them (ShowTransMissionSet).
//
// Construction needs the host context: it reads the dictionary, the operator's projects, the
// departments and the pages' files, and throws vesk::Error when one of the back-office reads
// fails.
class TfrmTransMissionSet : public QDialog {
    Q_OBJECT

  public:
    explicit TfrmTransMissionSet(const TMission& mission, QWidget* parent = nullptr);
    ~TfrmTransMissionSet() override;

    TTransMissionSet& Presenter() { return *presenter_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget* BuildMissionPage();
    QWidget* BuildComponentPage();
    QWidget* BuildWindPage();
    QWidget* BuildNcPage();
    QWidget* BuildJszPage();
    void ShowJszRows();
    int SelectedJszRow() const;
    void btnAddClick();
    void btnModiClick();
    void btnDelClick();
    void ShowFamilyPage();
    void LoadPageValues();
    void ChooseFile(QLineEdit& field);
    void btnOKClick();
    void btnExcelClick();
    void btnComponentSaveClick();
    void btnWindSaveClick();
    void btnNCSaveClick();
    void pgcMissionChange();
    bool OffExchangeVariant() const;
    // medtExcTime: a ":" typed after one digit of hour or minutes; true when it was handled.
    bool ColonAfterOneDigit();

    std::unique_ptr<TTransMissionSet> presenter_;
    QTabWidget* pgcMission_ = nullptr;
    QWidget* tsMissionSet_ = nullptr;
    QWidget* tsComponentIni_ = nullptr;
    QWidget* tsWindIni_ = nullptr;
    QWidget* tsNC_ = nullptr;
    QWidget* tsJSZ_ = nullptr;
    QComboBox* cboMission_ = nullptr;
    QComboBox* cboExcType_ = nullptr;
    QLineEdit* medtExcTime_ = nullptr;
    QLabel* lblPath_ = nullptr;
    QLineEdit* edtPath_ = nullptr;
    QPushButton* btnPath_ = nullptr;
    std::array<QLineEdit*, 7> componentFields_{};
    QGroupBox* grp1_ = nullptr;
    QGroupBox* grp2_ = nullptr;
    QCheckBox* chkWindInfo_ = nullptr;
    QCheckBox* chkBond_ = nullptr;
    QCheckBox* chkStock_ = nullptr;
    QLabel* lblWindInfoNote_ = nullptr;
    QLabel* lblStockNote_ = nullptr;
    QLabel* lbl9_ = nullptr;
    QLineEdit* edtDbName_ = nullptr;
    QComboBox* cboFundType_ = nullptr;
    std::string loadedFundType_;
    QLineEdit* edtStartDate_ = nullptr;
    QLineEdit* edtEndDate_ = nullptr;
    TCheckComboBox* hccmProject_ = nullptr;
    TCheckComboBox* hccmDepartment_ = nullptr;
    std::array<QLineEdit*, 5> ncFiles_{};
    std::unique_ptr<TJszSettingsPage> jsz_;  // only for a task of code "8"
    QTableWidget* lvFiles_ = nullptr;
};

// The task window's 任务设置: shows the dialog for `mission` modally and, when it closes with OK,
// writes its task fields into `mission` and stores the window's tasks in VESK.ini. Raises
// vesk::Error when the dialog cannot open, its fields cannot be applied or VESK.ini cannot be
// written ("写入配置文件失败：" with the reason); `mission` then keeps its values.
void ShowTransMissionSet(TTransMission& window, TMission& mission);

}  // namespace vesk::ui
