#pragma once

#include <QWidget>

#include "tasks/progress.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace vesk::ui {

// "通讯状态显示": the small modeless window that long operations show while they work. It draws
// the ProgressState of the module's one TCommProgress (its text, and under it a bar while the
// operation counts) and hands its 停止 button to that object, which asks for the confirmation and
// keeps the stop flag.
class TfrmCommProgressX : public QWidget {
    Q_OBJECT

  public:
    explicit TfrmCommProgressX(QWidget* parent = nullptr);

    void ShowState(const ProgressState& state);
    // The whole text; the panel shows it elided in the middle when it is too long, with the
    // whole text as its tool tip.
    QString PanelText() const;
    QString ShownPanelText() const;
    QProgressBar* Bar() const { return pbCount_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void ShowPanelText(const QString& text);
    void ShowCount(const ProgressCount& count);
    void hbbStopClick();
    void CentreOnOwner();

    QLabel* panelText_ = nullptr;
    QString panelFullText_;
    QProgressBar* pbCount_ = nullptr;
    QPushButton* hbbStop_ = nullptr;
    bool placed_ = false;
};

// Makes TCommProgress draw itself in a TfrmCommProgressX from now on.
void InstallQtProgressView();

}  // namespace vesk::ui
