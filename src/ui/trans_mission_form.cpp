/*
 * Shows a TTransMission presenter as a widget: the mission list with its buttons on the left, the
 * task log on the right, and a one-second clock. Each user event goes through Forward, which
 * counts running presenter calls. A close requested during a call is held back and carried out
 * once the last call returns. OnChanged redraws only the cells that differ and starts or stops the
 * clock, and Log().OnLine appends new log lines. The destructor clears both callbacks, so the
 * presenter keeps no callback into the widget being destroyed.
 */
#include "ui/trans_mission_form.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "common/ui_services.h"
#include "ui/form_helpers.h"
#include "ui/qt_text.h"
#include "ui/run_history_form.h"

namespace vesk::ui {
namespace {

// The left panel starts at this width and the log at twice it; the clock ticks every 1000 ms.
constexpr int kMissionPanelWidth = 376;
constexpr int kClockInterval = 1000;

// The state column has width 0, and the column order must match MissionColumn below.
constexpr ReportColumn kMissionColumns[] = {
    {" ", 20},         {"任务名称", 60},      {"状  态", 0},     {"执行方式", 60},
    {"执行时间", 60},  {"接口文件路径", 120}, {"下次执行", 130}, {"上次执行", 130},
    {"上次结果", 130}, {"已处理文件", 170},
};
constexpr ReportColumn kLogColumns[] = {{"时  间", 60}, {"类  型", 60}, {"信  息", 0}};

// These are column indices into kMissionColumns; kCheckColumn holds the user-checkable tick.
enum MissionColumn {
    kCheckColumn,
    kNameColumn,
    kStateColumn,
    kExecTypeColumn,
    kTimeColumn,
    kPathColumn,
    kNextRunColumn,
    kLastRunColumn,
    kLastResultColumn,
    kFileVersionColumn
};

// Cells are selectable but not editable, because the flags leave out Qt::ItemIsEditable.
QTableWidgetItem* ReadOnlyItem(const std::string& gbk) {
    auto* item = new QTableWidgetItem(FromGbk(gbk));
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

// Widens a column that shows times like `sample` ("00:00:00") so that the whole text shows in
// the list's font, which on many desktops is wider than the widths the window was laid out for.
void FitTimeColumn(QTableWidget& list, int column, const char* sample = "00:00:00") {
    // The widest digit is used, so any time fits and not only the sample's zeros.
    const QFontMetrics metrics = list.fontMetrics();
    int digit = 0;
    for (char c = '0'; c <= '9'; ++c) {
        digit = std::max(digit, metrics.horizontalAdvance(QChar(c)));
    }
    int text = 0;
    for (const char* c = sample; *c; ++c) {
        // Each '0' in the sample counts as the widest digit; other characters, such as ':' or '-',
        // count as themselves.
        text += *c == '0' ? digit : metrics.horizontalAdvance(QChar(*c));
    }
    const int margins =
        2 * (list.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &list) + 1) +
        list.showGrid();
    // The column only grows. It takes the largest of its current width, the measured text plus
    // margins and 4 spare pixels, and the header's own size hint.
    list.setColumnWidth(column, std::max({list.columnWidth(column), text + margins + 4,
                                          list.horizontalHeader()->sectionSizeHint(column)}));
}

// Sets a cell's text only when it changed, so that a redraw leaves the cell (and a click on it
// in progress) alone otherwise. Name and path cells show their whole text on hover.
void ShowCell(QTableWidget& list, int row, int column, const std::string& gbk, bool withTip) {
    const QString text = FromGbk(gbk);
    // There are three cases. A missing item is created and gets its tip, a changed text is
    // replaced, and an equal text returns early and leaves the tip as it is.
    QTableWidgetItem* item = list.item(row, column);
    if (!item) {
        item = ReadOnlyItem(gbk);
        list.setItem(row, column, item);
    } else if (item->text() != text) {
        item->setText(text);
    } else {
        return;
    }
    if (withTip) {
        item->setToolTip(text);
    }
}

}  // namespace

TfrmTransMission::TfrmTransMission(MissionOperations operations, QWidget* parent)
    : QWidget(parent), presenter_(std::make_unique<TTransMission>(std::move(operations))) {
    setObjectName(QStringLiteral("frmTransMission"));
    // The widget deletes itself on close, and with it the presenter it owns.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("转换任务"));
    BuildControls();

    for (const auto& item : presenter_->MissionTypes()) {
        cboMissionType_->addItem(FromGbk(item));
    }
    // Lines logged before the form existed are shown first; OnLine then appends each later one.
    for (const auto& line : presenter_->Log().Lines()) {
        AppendLogRow(line);
    }
    presenter_->Log().OnLine([this](const LogLine& line) { AppendLogRow(line); });
    presenter_->OnChanged([this] { ShowPresenterState(); });
    ShowPresenterState();
}

TfrmTransMission::~TfrmTransMission() {
    presenter_->OnChanged(nullptr);
    presenter_->Log().OnLine(nullptr);
}

void TfrmTransMission::BuildControls() {
    auto* pnlMissionList = new QWidget(this);
    pnlMissionList->setObjectName(QStringLiteral("pnlMissionList"));

    lvMissionList_ = NewReportList("lvMissionList", kMissionColumns,
                                   QAbstractItemView::SingleSelection, pnlMissionList);
    btnSet_ = new QPushButton(QStringLiteral("任务设置"), pnlMissionList);
    btnSet_->setObjectName(QStringLiteral("btnSet"));
    btnHistory_ = new QPushButton(QStringLiteral("运行历史"), pnlMissionList);
    btnHistory_->setObjectName(QStringLiteral("btnHistory"));
    btnStart_ = new QPushButton(QStringLiteral("执行任务"), pnlMissionList);
    btnStart_->setObjectName(QStringLiteral("btnStart"));
    btnStop_ = new QPushButton(QStringLiteral("停止任务"), pnlMissionList);
    btnStop_->setObjectName(QStringLiteral("btnStop"));
    cboMissionType_ = new QComboBox(pnlMissionList);
    cboMissionType_->setObjectName(QStringLiteral("cboMissionType"));
    cboMissionType_->hide();

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnSet_);
    buttons->addWidget(btnHistory_);
    buttons->addStretch();
    buttons->addWidget(btnStart_);
    buttons->addWidget(btnStop_);
    auto* panelLayout = new QVBoxLayout(pnlMissionList);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->addWidget(lvMissionList_);
    panelLayout->addLayout(buttons);

    lvLog_ = NewReportList("lvLog", kLogColumns, QAbstractItemView::NoSelection, this);
    lvLog_->horizontalHeader()->setStretchLastSection(true);
    for (QTableWidget* list : {lvMissionList_, lvLog_}) {
        list->horizontalHeader()->setHighlightSections(false);
    }
    // The exec-time column measures "00:00:00", the next and last run columns a full date-time,
    // and the log's first column a time.
    FitTimeColumn(*lvMissionList_, kTimeColumn);
    for (const int column : {kNextRunColumn, kLastRunColumn}) {
        FitTimeColumn(*lvMissionList_, column, "0000-00-00 00:00:00");
    }
    FitTimeColumn(*lvLog_, 0);

    spl1_ = new QSplitter(Qt::Horizontal, this);
    spl1_->setObjectName(QStringLiteral("spl1"));
    spl1_->setChildrenCollapsible(false);
    spl1_->addWidget(pnlMissionList);
    spl1_->addWidget(lvLog_);
    // Only the log grows with the window; the mission panel keeps its width.
    spl1_->setStretchFactor(0, 0);
    spl1_->setStretchFactor(1, 1);
    spl1_->setSizes({kMissionPanelWidth, kMissionPanelWidth * 2});
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(spl1_);

    tmrMissionClock_ = new QTimer(this);
    tmrMissionClock_->setObjectName(QStringLiteral("tmrMissionClock"));
    // The timer is created stopped; ShowPresenterState starts it when TimerEnabled says so.
    tmrMissionClock_->setInterval(kClockInterval);

    connect(tmrMissionClock_, &QTimer::timeout, this,
            [this] { Forward([this] { presenter_->tmrMissionClockTimer(); }); });
    connect(btnStart_, &QPushButton::clicked, this,
            [this] { Forward([this] { presenter_->btnStartClick(); }); });
    connect(btnStop_, &QPushButton::clicked, this,
            [this] { Forward([this] { presenter_->btnStopClick(); }); });
    connect(btnSet_, &QPushButton::clicked, this,
            [this] { Forward([this] { presenter_->btnSetClick(); }); });
    connect(btnHistory_, &QPushButton::clicked, this, &TfrmTransMission::btnHistoryClick);
    // A tick the user changed is copied into its task at once, as a click on the list copies
    // it: a tick changed by the keyboard, or by a click whose press and release a redraw came
    // between, is not lost to the next redraw.
    connect(lvMissionList_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        // showingRows_ marks ticks set by ShowRows itself, and those must not echo back into the
        // presenter.
        if (!showingRows_ && item->column() == kCheckColumn) {
            presenter_->SetRowChecked(item->row(), item->checkState() == Qt::Checked);
            Forward([this] { presenter_->lvMissionListClick(); });
        }
    });
    connect(lvMissionList_, &QTableWidget::clicked, this,
            [this] { Forward([this] { presenter_->lvMissionListClick(); }); });
    connect(lvMissionList_, &QTableWidget::doubleClicked, this,
            [this] { Forward([this] { presenter_->lvMissionListDblClick(); }); });
    // Only a row the operator picked counts: the list makes its first row current, unselected,
    // when it merely gets the focus.
    const auto pickedRow = [this] {
        const QModelIndex current = lvMissionList_->currentIndex();
        const bool picked =
            current.isValid() && lvMissionList_->selectionModel()->isSelected(current);
        presenter_->SetFocusedRow(picked ? std::optional<int>(current.row()) : std::nullopt);
    };
    // Both signals run the same check, since the selection and the current cell can change apart.
    connect(lvMissionList_, &QTableWidget::currentCellChanged, this, pickedRow);
    connect(lvMissionList_, &QTableWidget::itemSelectionChanged, this, pickedRow);
}

template <typename Event>
void TfrmTransMission::Forward(Event&& event) {
    // busy_ is a count and not a flag, so an event forwarded while another is still running does
    // not end the guard early; only the outermost one carries out a held close.
    ++busy_;
    event();
    --busy_;
    if (busy_ == 0 && closePending_) {
        closePending_ = false;
        // Inside the host's MDI area the frame is what the user closed; closing only this
        // widget would leave an empty "转换任务" frame behind.
        if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget())) {
            frame->close();
        } else {
            close();
        }
    }
}

void TfrmTransMission::closeEvent(QCloseEvent* event) {
    // A close arriving during an event is refused and remembered; Forward closes again once the
    // count is back to zero.
    if (busy_ > 0) {
        closePending_ = true;
        event->ignore();
        return;
    }
    // The clock stops before the widget goes, so no tick reaches a closing form.
    tmrMissionClock_->stop();
    QWidget::closeEvent(event);
}

void TfrmTransMission::ShowPresenterState() {
    ShowRows();
    const bool enabled = presenter_->ControlsEnabled();
    // btnHistory_ and btnStop_ stay enabled whatever ControlsEnabled says.
    lvMissionList_->setEnabled(enabled);
    btnSet_->setEnabled(enabled);
    btnStart_->setEnabled(enabled);
    // The timer is touched only on a change, since start() on a running timer would restart its
    // one-second count.
    if (presenter_->TimerEnabled() != tmrMissionClock_->isActive()) {
        if (presenter_->TimerEnabled()) {
            tmrMissionClock_->start();
        } else {
            tmrMissionClock_->stop();
        }
    }
}

void TfrmTransMission::ShowRows() {
    // Only what changed is redrawn: the scheduler reports a change every second, and a list
    // rebuilt under the mouse loses the click the user is making.
    const auto& rows = presenter_->Rows();
    // This flag is raised while cells are written, so the itemChanged handler ignores ticks set
    // here.
    showingRows_ = true;
    if (lvMissionList_->rowCount() != static_cast<int>(rows.size())) {
        lvMissionList_->setRowCount(static_cast<int>(rows.size()));
    }
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        const auto& row = rows[static_cast<size_t>(i)];
        QTableWidgetItem* tick = lvMissionList_->item(i, kCheckColumn);
        if (!tick) {
            tick = new QTableWidgetItem;
            tick->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            lvMissionList_->setItem(i, kCheckColumn, tick);
        }
        const Qt::CheckState checked = row.checked ? Qt::Checked : Qt::Unchecked;
        // setCheckState is called only on a difference, so an unchanged tick raises no
        // itemChanged.
        if (tick->checkState() != checked) {
            tick->setCheckState(checked);
        }
        ShowCell(*lvMissionList_, i, kNameColumn, row.name, true);
        ShowCell(*lvMissionList_, i, kStateColumn, row.state, false);
        ShowCell(*lvMissionList_, i, kExecTypeColumn, row.execType, false);
        ShowCell(*lvMissionList_, i, kTimeColumn, row.execTime, false);
        ShowCell(*lvMissionList_, i, kPathColumn, row.path, true);
        ShowCell(*lvMissionList_, i, kNextRunColumn, row.nextRun, false);
        ShowCell(*lvMissionList_, i, kLastRunColumn, row.lastRun, false);
        ShowCell(*lvMissionList_, i, kLastResultColumn, row.lastResult, true);
        ShowCell(*lvMissionList_, i, kFileVersionColumn, row.fileVersion, true);
    }
    showingRows_ = false;
}

void TfrmTransMission::btnHistoryClick() {
    try {
        // This reads kDefaultHistoryDays of history; a read error shows an error box and opens no
        // window. The history window is modeless and deletes itself on close.
        auto* history = new TfrmRunHistory(presenter_->History(kDefaultHistoryDays), this);
        history->setAttribute(Qt::WA_DeleteOnClose);
        history->show();
    } catch (const std::exception& error) {
        Ui().ShowMessage(MessageKind::Error, error.what());
    }
}

void TfrmTransMission::AppendLogRow(const LogLine& line) {
    // The rows follow the presenter's log, which keeps its latest lines only.
    constexpr auto kMostRows = static_cast<int>(TTaskLog::kKeptLines + TTaskLog::kKeptLines / 10);
    if (lvLog_->rowCount() >= kMostRows) {
        for (std::size_t dropped = 0; dropped < TTaskLog::kKeptLines / 10; ++dropped) {
            lvLog_->removeRow(0);
        }
    }
    const int row = lvLog_->rowCount();
    lvLog_->insertRow(row);
    lvLog_->setItem(row, 0, ReadOnlyItem(line.time));
    lvLog_->setItem(row, 1, ReadOnlyItem(line.type));
    auto* text = ReadOnlyItem(line.text);
    text->setToolTip(text->text());  // a long line is cut with "…" in its column
    lvLog_->setItem(row, 2, text);
    lvLog_->scrollToBottom();  // the newest line is the one to see
}

}  // namespace vesk::ui
