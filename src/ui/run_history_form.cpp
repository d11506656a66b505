/*
 * Draws a TRunHistory as a task-by-day table of coloured marks above a log list, in a vertical
 * splitter. The constructor fills every cell from Cell and sizes the splitter so that all task
 * rows show. A click on a cell calls ShowLinesOf, which lists LinesOf for that task and day, or
 * puts a read error into the label.
 */
#include "ui/run_history_form.h"

#include <QColor>
#include <QHeaderView>
#include <QLabel>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

#include "common/strutils.h"
#include "ui/form_helpers.h"
#include "ui/qt_text.h"

namespace vesk::ui {
namespace {

// Day columns hold only a one-character mark; the lines pane gets kLinesHeight as its starting
// height.
constexpr int kDayColumnWidth = 30;
constexpr int kLinesHeight = 200;
// The last column is stretched to fill the list below.
constexpr ReportColumn kLineColumns[] = {{"时  间", 70}, {"类  型", 60}, {"信  息", 0}};

struct DayLook {
    const char* mark;
    QColor colour;
};

// NoRun, and any value outside the listed cases, gets the grey dot.
DayLook LookOf(DayResult result) {
    switch (result) {
        case DayResult::Succeeded:
            return {"✓", QColor(0xc8, 0xe6, 0xc9)};
        case DayResult::Failed:
            return {"✗", QColor(0xff, 0xcd, 0xd2)};
        case DayResult::Stopped:
            return {"■", QColor(0xff, 0xe0, 0xb2)};
        case DayResult::NoRun:
            break;
    }
    return {"·", QColor(0xf5, 0xf5, 0xf5)};
}

}  // namespace

TfrmRunHistory::TfrmRunHistory(TRunHistory history, QWidget* parent)
    : QDialog(parent), history_(std::move(history)) {
    setObjectName(QStringLiteral("frmRunHistory"));
    setWindowTitle(QStringLiteral("运行历史"));

    const auto& days = history_.Days();
    const auto& tasks = history_.Tasks();
    grdHistory_ =
        Named(new QTableWidget(static_cast<int>(tasks.size()), static_cast<int>(days.size()), this),
              "grdHistory");
    grdHistory_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdHistory_->setSelectionMode(QAbstractItemView::SingleSelection);
    for (int day = 0; day < static_cast<int>(days.size()); ++day) {
        // The header shows the last four digits as two zero-padded pairs. For 12345678, date / 100
        // % 100 is 56 and date % 100 is 78, giving "56" over "78". The full text from DateIntToStr
        // goes in the tooltip.
        const int date = days[static_cast<std::size_t>(day)];
        auto* header = new QTableWidgetItem(QStringLiteral("%1\n%2")
                                                .arg(date / 100 % 100, 2, 10, QLatin1Char('0'))
                                                .arg(date % 100, 2, 10, QLatin1Char('0')));
        header->setToolTip(FromGbk(DateIntToStr(date)));
        grdHistory_->setHorizontalHeaderItem(day, header);
        grdHistory_->setColumnWidth(day, kDayColumnWidth);
    }
    for (int task = 0; task < static_cast<int>(tasks.size()); ++task) {
        grdHistory_->setVerticalHeaderItem(
            task, new QTableWidgetItem(FromGbk(tasks[static_cast<std::size_t>(task)].name)));
        for (int day = 0; day < static_cast<int>(days.size()); ++day) {
            const DayLook look = LookOf(
                history_.Cell(static_cast<std::size_t>(task), static_cast<std::size_t>(day)));
            auto* cell = new QTableWidgetItem(QString::fromUtf8(look.mark));
            cell->setTextAlignment(Qt::AlignCenter);
            cell->setBackground(look.colour);
            grdHistory_->setItem(task, day, cell);
        }
    }
    // Fixed sections keep every day at kDayColumnWidth, so the width computed for resize below
    // holds.
    grdHistory_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);

    lblLines_ = NewLabel("lblLines", "点击一格，查看该任务当天的日志", this);
    lvLines_ = NewReportList("lvLines", kLineColumns, QAbstractItemView::NoSelection, this);
    lvLines_->horizontalHeader()->setStretchLastSection(true);

    auto* lines = new QWidget(this);
    auto* linesLayout = new QVBoxLayout(lines);
    linesLayout->setContentsMargins(0, 0, 0, 0);
    linesLayout->addWidget(lblLines_);
    linesLayout->addWidget(lvLines_);
    auto* split = Named(new QSplitter(Qt::Vertical, this), "splHistory");
    split->setChildrenCollapsible(false);
    split->addWidget(grdHistory_);
    split->addWidget(lines);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(split);
    // Every task's row in sight, the lines below in what is left.
    const int gridHeight = grdHistory_->horizontalHeader()->sizeHint().height() +
                           grdHistory_->verticalHeader()->length() + 2 * grdHistory_->frameWidth() +
                           2;
    // The height is the header plus all rows, plus the frame on both sides, plus 2 spare pixels.
    split->setSizes({gridHeight, kLinesHeight});

    connect(grdHistory_, &QTableWidget::cellClicked, this, &TfrmRunHistory::ShowLinesOf);
    // The width is the task-name header, one fixed column per day, and 60 spare pixels; the height
    // adds 40 to the two panes.
    resize(grdHistory_->verticalHeader()->sizeHint().width() +
               kDayColumnWidth * static_cast<int>(days.size()) + 60,
           gridHeight + kLinesHeight + 40);
}

// task and day come from cellClicked, so they index Tasks() and Days(), whose sizes set the
// table's rows and columns.
void TfrmRunHistory::ShowLinesOf(int task, int day) {
    const auto& name = history_.Tasks()[static_cast<std::size_t>(task)].name;
    const int date = history_.Days()[static_cast<std::size_t>(day)];
    lblLines_->setText(FromGbk(name + "  " + DateIntToStr(date)));
    // The previous cell's lines are cleared first; a failing read then shows its message in the
    // label in place of the name and date.
    lvLines_->setRowCount(0);
    try {
        for (const auto& line :
             history_.LinesOf(static_cast<std::size_t>(task), static_cast<std::size_t>(day))) {
            // Each line is added with '\t' as its column separator; the text column's tooltip
            // shows what the column cuts short.
            const int row = AddListViewRow(*lvLines_, line, '\t');
            if (auto* text = lvLines_->item(row, 2)) {
                text->setToolTip(text->text());
            }
        }
    } catch (const std::exception& error) {
        lblLines_->setText(FromGbk(error.what()));
    }
}

}  // namespace vesk::ui
