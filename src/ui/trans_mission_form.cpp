#include "ui/trans_mission_form.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "ui/qt_text.h"

namespace vesk::ui {
namespace {

constexpr int kMissionPanelWidth = 376;
constexpr int kClockInterval = 1000;

struct Column {
    const char* title;
    int width;  // 0: the style's default
};

constexpr Column kMissionColumns[] = {
    {" ", 20},        {"任务名称", 60}, {"状  态", 0},
    {"执行方式", 60}, {"执行时间", 60}, {"接口文件路径", 120},
};
constexpr Column kLogColumns[] = {{"时  间", 60}, {"类  型", 60}, {"信  息", 0}};

enum MissionColumn {
    kCheckColumn,
    kNameColumn,
    kStateColumn,
    kExecTypeColumn,
    kTimeColumn,
    kPathColumn
};

// A read-only report list with grid lines.
QTableWidget* NewReportList(const QString& name, const Column* columns, int count,
                            QWidget* parent) {
    auto* list = new QTableWidget(0, count, parent);
    list->setObjectName(name);
    list->setShowGrid(true);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setWordWrap(false);
    list->verticalHeader()->hide();
    list->verticalHeader()->setDefaultSectionSize(list->fontMetrics().height() + 6);
    list->horizontalHeader()->setSectionsClickable(false);
    list->horizontalHeader()->setHighlightSections(false);
    QStringList titles;
    for (int i = 0; i < count; ++i) {
        titles << QString::fromUtf8(columns[i].title);
        if (columns[i].width > 0) {
            list->setColumnWidth(i, columns[i].width);
        }
    }
    list->setHorizontalHeaderLabels(titles);
    return list;
}

QTableWidgetItem* ReadOnlyItem(const std::string& gbk) {
    auto* item = new QTableWidgetItem(FromGbk(gbk));
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

}  // namespace

TfrmTransMission::TfrmTransMission(MissionOperations operations, QWidget* parent)
    : QWidget(parent), presenter_(std::make_unique<TTransMission>(std::move(operations))) {
    setObjectName(QStringLiteral("frmTransMission"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("转换任务"));
    BuildControls();

    for (const auto& item : presenter_->MissionTypes()) {
        cboMissionType_->addItem(FromGbk(item));
    }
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

    lvMissionList_ = NewReportList(QStringLiteral("lvMissionList"), kMissionColumns,
                                   static_cast<int>(std::size(kMissionColumns)), pnlMissionList);
    btnSet_ = new QPushButton(QStringLiteral("任务设置"), pnlMissionList);
    btnSet_->setObjectName(QStringLiteral("btnSet"));
    btnStart_ = new QPushButton(QStringLiteral("执行任务"), pnlMissionList);
    btnStart_->setObjectName(QStringLiteral("btnStart"));
    btnStop_ = new QPushButton(QStringLiteral("停止任务"), pnlMissionList);
    btnStop_->setObjectName(QStringLiteral("btnStop"));
    cboMissionType_ = new QComboBox(pnlMissionList);
    cboMissionType_->setObjectName(QStringLiteral("cboMissionType"));
    cboMissionType_->hide();

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnSet_);
    buttons->addStretch();
    buttons->addWidget(btnStart_);
    buttons->addWidget(btnStop_);
    auto* panelLayout = new QVBoxLayout(pnlMissionList);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->addWidget(lvMissionList_);
    panelLayout->addLayout(buttons);

    lvLog_ = NewReportList(QStringLiteral("lvLog"), kLogColumns,
                           static_cast<int>(std::size(kLogColumns)), this);
    lvLog_->horizontalHeader()->setStretchLastSection(true);
    lvLog_->setSelectionMode(QAbstractItemView::NoSelection);

    spl1_ = new QSplitter(Qt::Horizontal, this);
    spl1_->setObjectName(QStringLiteral("spl1"));
    spl1_->setChildrenCollapsible(false);
    spl1_->addWidget(pnlMissionList);
    spl1_->addWidget(lvLog_);
    spl1_->setStretchFactor(0, 0);
    spl1_->setStretchFactor(1, 1);
    spl1_->setSizes({kMissionPanelWidth, kMissionPanelWidth * 2});
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(spl1_);

    tmrMissionClock_ = new QTimer(this);
    tmrMissionClock_->setObjectName(QStringLiteral("tmrMissionClock"));
    tmrMissionClock_->setInterval(kClockInterval);

    connect(tmrMissionClock_, &QTimer::timeout, this,
            [this] { Forward([this] { presenter_->tmrMissionClockTimer(); }); });
    connect(btnStart_, &QPushButton::clicked, this,
            [this] { Forward([this] { presenter_->btnStartClick(); }); });
    connect(btnStop_, &QPushButton::clicked, this,
            [this] { Forward([this] { presenter_->btnStopClick(); }); });
    connect(btnSet_, &QPushButton::clicked, this,
            [this] { Forward([this] { presenter_->btnSetClick(); }); });
    connect(lvMissionList_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (!showingRows_ && item->column() == kCheckColumn) {
            presenter_->SetRowChecked(item->row(), item->checkState() == Qt::Checked);
        }
    });
    // A click that toggles a tick arrives after the tick's itemChanged, so the presenter copies
    // the new tick.
    connect(lvMissionList_, &QTableWidget::clicked, this,
            [this] { Forward([this] { presenter_->lvMissionListClick(); }); });
    connect(lvMissionList_, &QTableWidget::doubleClicked, this,
            [this] { Forward([this] { presenter_->lvMissionListDblClick(); }); });
    connect(lvMissionList_, &QTableWidget::currentCellChanged, this, [this](int row) {
        presenter_->SetFocusedRow(row >= 0 ? std::optional<int>(row) : std::nullopt);
    });
}

template <typename Event>
void TfrmTransMission::Forward(Event&& event) {
    ++busy_;
    event();
    --busy_;
    if (busy_ == 0 && closePending_) {
        closePending_ = false;
        close();
    }
}

void TfrmTransMission::closeEvent(QCloseEvent* event) {
    if (busy_ > 0) {
        closePending_ = true;
        event->ignore();
        return;
    }
    tmrMissionClock_->stop();
    QWidget::closeEvent(event);
}

void TfrmTransMission::ShowPresenterState() {
    ShowRows();
    const bool enabled = presenter_->ControlsEnabled();
    lvMissionList_->setEnabled(enabled);
    btnSet_->setEnabled(enabled);
    btnStart_->setEnabled(enabled);
    if (presenter_->TimerEnabled() != tmrMissionClock_->isActive()) {
        if (presenter_->TimerEnabled()) {
            tmrMissionClock_->start();
        } else {
            tmrMissionClock_->stop();
        }
    }
}

void TfrmTransMission::ShowRows() {
    const auto& rows = presenter_->Rows();
    const int focused = lvMissionList_->currentRow();
    showingRows_ = true;
    lvMissionList_->setRowCount(0);
    lvMissionList_->setRowCount(static_cast<int>(rows.size()));
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        const auto& row = rows[static_cast<size_t>(i)];
        auto* tick = new QTableWidgetItem;
        tick->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        tick->setCheckState(row.checked ? Qt::Checked : Qt::Unchecked);
        lvMissionList_->setItem(i, kCheckColumn, tick);
        lvMissionList_->setItem(i, kNameColumn, ReadOnlyItem(row.name));
        lvMissionList_->setItem(i, kStateColumn, ReadOnlyItem(row.state));
        lvMissionList_->setItem(i, kExecTypeColumn, ReadOnlyItem(row.execType));
        lvMissionList_->setItem(i, kTimeColumn, ReadOnlyItem(row.execTime));
        lvMissionList_->setItem(i, kPathColumn, ReadOnlyItem(row.path));
    }
    showingRows_ = false;
    // Rebuilding the rows loses the focus; keep it on the same task so that 任务设置 still applies
    // to the row the user chose.
    if (focused >= 0 && focused < lvMissionList_->rowCount()) {
        lvMissionList_->setCurrentCell(focused, kNameColumn);
    }
}

void TfrmTransMission::AppendLogRow(const LogLine& line) {
    const int row = lvLog_->rowCount();
    lvLog_->insertRow(row);
    lvLog_->setItem(row, 0, ReadOnlyItem(line.time));
    lvLog_->setItem(row, 1, ReadOnlyItem(line.type));
    lvLog_->setItem(row, 2, ReadOnlyItem(line.text));
}

}  // namespace vesk::ui
