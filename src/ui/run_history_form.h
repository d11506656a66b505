#pragma once

#include <QDialog>

#include "tasks/run_history.h"

class QLabel;
class QTableWidget;

namespace vesk::ui {

// "运行历史": one row per task, one column per day, each cell coloured by how the task's day
// went (TRunHistory holds the grid); clicking a cell lists that task's lines of that day below.
class TfrmRunHistory : public QDialog {
    Q_OBJECT

  public:
    explicit TfrmRunHistory(TRunHistory history, QWidget* parent = nullptr);

  private:
    void ShowLinesOf(int task, int day);

    TRunHistory history_;
    QTableWidget* grdHistory_ = nullptr;
    QLabel* lblLines_ = nullptr;
    QTableWidget* lvLines_ = nullptr;
};

}  // namespace vesk::ui
