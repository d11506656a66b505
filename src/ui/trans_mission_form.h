#pragma once

#include <QWidget>

#include <memory>

#include "tasks/trans_mission.h"

class QComboBox;
class QPushButton;
class QSplitter;
class QTableWidget;
class QTimer;

namespace vesk::ui {

// "转换任务": the task list on the left, the task log on the right. Everything it shows is the
// state of its TTransMission, which it owns and redraws whenever that object reports a change;
// every user action is forwarded to it. Meant to live as a maximised MDI child of the host's
// main window; frees itself when closed.
//
// Construction needs the host context (Entry has run): the presenter reads the dictionary and
// VESK.ini, and throws vesk::Error when the host gave no dictionary.
class TfrmTransMission : public QWidget {
    Q_OBJECT

  public:
    explicit TfrmTransMission(MissionOperations operations, QWidget* parent = nullptr);
    ~TfrmTransMission() override;

    TTransMission& Presenter() { return *presenter_; }

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void BuildControls();
    void ShowPresenterState();
    void ShowRows();
    void AppendLogRow(const LogLine& line);
    // 运行历史: the run history of the last month, in a window of its own.
    void btnHistoryClick();
    // Runs a presenter event; a close requested while it runs (operations let messages through)
    // waits until it has returned, so the presenter is never freed under its own feet.
    template <typename Event>
    void Forward(Event&& event);

    std::unique_ptr<TTransMission> presenter_;
    QTableWidget* lvMissionList_ = nullptr;
    QTableWidget* lvLog_ = nullptr;
    QPushButton* btnSet_ = nullptr;
    QPushButton* btnHistory_ = nullptr;
    QPushButton* btnStart_ = nullptr;
    QPushButton* btnStop_ = nullptr;
    QComboBox* cboMissionType_ = nullptr;
    QTimer* tmrMissionClock_ = nullptr;
    QSplitter* spl1_ = nullptr;
    bool showingRows_ = false;
    int busy_ = 0;
    bool closePending_ = false;
};

}  // namespace vesk::ui
