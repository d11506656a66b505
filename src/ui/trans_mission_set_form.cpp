/*
 * Builds and runs the task-settings dialog: a tab control holding the task page and, by the
 * presenter's family page, at most one settings page. The constructor builds all five pages,
 * parents and hides them, adds the task tab, lets ShowFamilyPage add the family tab, loads every
 * page's values from their settings files and sizes the dialog. Task-page edits go straight into
 * the TTransMissionSet presenter, which decides on OK whether the dialog closes, while each family
 * page's 保存 writes its own file at once. ShowTransMissionSet runs the dialog modally and, on OK,
 * applies the presenter to the mission and stores the window's settings, restoring the mission if
 * that store throws.
 */
#include "ui/trans_mission_set_form.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QFocusEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

#include "common/text.h"
#include "common/ui_services.h"
#include "context/host.h"
#include "context/reference_data.h"
#include "export/nc_page.h"
#include "jsz/jsz_page.h"
#include "tasks/component_settings.h"
#include "tasks/wind_settings.h"
#include "ui/check_combo_box.h"
#include "ui/excel_set_form.h"
#include "ui/form_helpers.h"
#include "ui/jsz_config_form.h"
#include "ui/qt_text.h"

namespace vesk::ui {
namespace {

// Fixed height of the settings box when the wind page is cut down to its off-exchange variant,
// where the box keeps only the fund type row.
constexpr int kOffExchangeGroupHeight = 48;
// Most characters of the NC start and end date fields; the digit validator built beside them also
// allows at most eight.
constexpr int kDateWidth = 8;

// The caption doubles as a marker: OffExchangeVariant compares the wind page's title with it, so
// ShowFamilyPage must set exactly this string.
const char* const kOffExchangeCaption = "场外开放式基金配置";
// Each item is "code|caption". Only the code before "|" is compared with the file's fund type in
// LoadPageValues and written by btnWindSaveClick.
const char* const kFundTypes[] = {"4|开放式基金", "6|开基直销"};

// The band values take what is left, so that no column hides behind the scroll bar.
constexpr ReportColumn kJszColumns[] = {
    {"资产组编号", 80}, {"风控指标", 60}, {"证券类别", 130}, {"净值", 150}, {"区间值", 0},
};

QLineEdit* NewEdit(const char* name, QWidget* parent) {
    return Named(new QLineEdit(parent), name);
}

QPushButton* NewEllipsis(const char* name, QWidget* parent) {
    auto* button = NewButton(name, "...", parent);
    // Only as wide as its three dots plus 16 pixels, so the field beside it keeps most of the row.
    button->setFixedWidth(button->fontMetrics().horizontalAdvance(QStringLiteral("...")) + 16);
    return button;
}

// "DBF文件|*.dbf|EXCEL文件|*.xls" -> "DBF文件 (*.dbf);;EXCEL文件 (*.xls)".
QString QtFilters(const char* filters) {
    // The parts alternate caption and pattern, and the loop takes them in pairs. For
    // "DBF文件|*.dbf", i = 0 gives "DBF文件 (*.dbf)". A trailing caption without a pattern fails i + 1
    // < size and is dropped, and an empty string yields no filter at all.
    const QStringList parts = QString::fromUtf8(filters).split(QLatin1Char('|'));
    QStringList qt;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        // "*.xls;*.xlsx": Qt separates the patterns of one filter by spaces.
        qt << parts[i] + QStringLiteral(" (") +
                  QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' ')) +
                  QLatin1Char(')');
    }
    // Qt's file dialog separates whole filters with ";;".
    return qt.join(QStringLiteral(";;"));
}

// Items are appended in the presenter's order, so the presenter's indices (MissionIndex,
// ExecTypeIndex) select the matching entry. Call it only on an empty combo.
void FillCombo(QComboBox& combo, const StringList& items) {
    // Long captions must not widen the dialog beyond its width.
    combo.setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo.setMinimumContentsLength(8);
    for (const auto& item : items) {
        combo.addItem(FromGbk(item));
    }
}

// A field and its ellipsis button as one form row, two pixels apart. The form the caller adds it
// to takes ownership of the layout.
QHBoxLayout* FieldWithButton(QLineEdit* field, QPushButton* button) {
    auto* row = new QHBoxLayout;
    row->setSpacing(2);
    row->addWidget(field);
    row->addWidget(button);
    return row;
}

// Opens the band editor, for a new entry or preset with `preset`; the edited entry when it closed
// with OK. The editor's reference reads failing are shown, and count as a cancel.
std::optional<BandEntry> EditBandEntry(QWidget* parent, const std::optional<BandEntry>& preset) {
    // Held by unique_ptr, so the editor is freed on every return path, after exec too. Its
    // constructor's reference reads throwing are caught below.
    std::unique_ptr<TfrmJSZConfig> editor;
    try {
        editor = std::make_unique<TfrmJSZConfig>(parent);
    } catch (const std::exception& error) {
        Ui().ShowMessage(MessageKind::Error, error.what());
        return std::nullopt;
    }
    // Modify fills the editor with the selected entry; add starts blank.
    if (preset) {
        editor->PresetForModify(*preset);
    }
    if (editor->exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    // Read while the editor still exists, before the unique_ptr frees it.
    return editor->Entry();
}

// The stretch before the button pushes it to the row's right edge. Used for each page's 保存.
QHBoxLayout* RightAligned(QPushButton* button) {
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(button);
    return row;
}

}  // namespace

// The presenter is built from the mission before any page, because BuildMissionPage reads its item
// lists and initial state.
TfrmTransMissionSet::TfrmTransMissionSet(const TMission& mission, QWidget* parent)
    : QDialog(parent), presenter_(std::make_unique<TTransMissionSet>(mission)) {
    setObjectName(QStringLiteral("frmTransMissionSet"));
    setWindowTitle(QStringLiteral("任务设置"));

    pgcMission_ = Named(new QTabWidget(this), "pgcMission");
    // Every page is built, so that the page values load whichever is shown; the tab control holds
    // the task page and the one family page of the task's code. A page's caption is its title.
    for (QWidget* page : {BuildMissionPage(), BuildComponentPage(), BuildWindPage(), BuildNcPage(),
                          BuildJszPage()}) {
        // Parenting gives every page an owner even when it never becomes a tab, so the unshown
        // ones are freed with the dialog. Hiding stops them drawing as loose children of the
        // dialog.
        page->setParent(this);
        page->hide();
        // The dialog keeps its own width; a page must not widen it.
        page->setMinimumWidth(1);
    }
    // The task page is always the first tab; ShowFamilyPage adds at most one more.
    pgcMission_->addTab(tsMissionSet_, tsMissionSet_->windowTitle());

    auto* pnlBottom = Named(new QWidget(this), "pnlBottom");
    auto* btnOK = NewButton("btnOK", "确定", pnlBottom);
    auto* btnCancel = NewButton("btnCancel", "取消", pnlBottom);
    // The fund net-value template is kept in VESK.ini by hand; this way to its dialog stays hidden.
    auto* btnExcel = NewButton("btnExcel", "Excel模板", pnlBottom);
    // Built and connected, but never shown.
    btnExcel->hide();
    btnOK->setDefault(true);
    auto* bottom = new QHBoxLayout(pnlBottom);
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->addWidget(btnExcel);
    bottom->addStretch();
    bottom->addWidget(btnOK);
    bottom->addWidget(btnCancel);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(pgcMission_);
    layout->addWidget(pnlBottom);

    // Each lambda has the dialog as its context object, so the connection ends when the dialog is
    // destroyed.
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnExcel, &QPushButton::clicked, this, [this] { btnExcelClick(); });
    // Switching tabs re-sizes the dialog, since the band page uses its own width.
    connect(pgcMission_, &QTabWidget::currentChanged, this, [this] { pgcMissionChange(); });

    ResetImeSettings(*this);
    pgcMission_->setCurrentWidget(tsMissionSet_);
    // Must run before LoadPageValues. OffExchangeVariant reads the wind page title that
    // ShowFamilyPage sets, so the other order would load the wind fund type instead of the
    // off-exchange one.
    ShowFamilyPage();
    LoadPageValues();
    // The tabs were added before the currentChanged connection and the current tab does not change
    // afterwards, so the initial size comes from calling the handler directly.
    pgcMissionChange();
}

TfrmTransMissionSet::~TfrmTransMissionSet() = default;

QWidget* TfrmTransMissionSet::BuildMissionPage() {
    tsMissionSet_ = Named(new QWidget, "tsMissionSet");
    tsMissionSet_->setWindowTitle(QStringLiteral("任务设置"));
    // Every initial value of the task page comes from the presenter, read-only here.
    const auto& state = *presenter_;

    cboMission_ = Named(new QComboBox(tsMissionSet_), "cboMission");
    FillCombo(*cboMission_, state.MissionItems());
    cboMission_->setCurrentIndex(state.MissionIndex());
    // The task itself cannot be changed; the combo only shows which task is being set.
    cboMission_->setEnabled(false);

    cboExcType_ = Named(new QComboBox(tsMissionSet_), "cboExcType");
    FillCombo(*cboExcType_, state.ExecTypeItems());
    cboExcType_->setCurrentIndex(state.ExecTypeIndex());
    // Watched for the focus rule on execution type 3 in eventFilter.
    cboExcType_->installEventFilter(this);

    medtExcTime_ = NewEdit("medtExcTime", tsMissionSet_);
    // Hours may have one digit, minutes and seconds need two; blanks show as "_".
    medtExcTime_->setInputMask(QStringLiteral("09:99:99;_"));
    // Watched for the colon handling in ColonAfterOneDigit.
    medtExcTime_->installEventFilter(this);
    // Initial texts are set before the textChanged connections below, so loading them does not
    // write back into the presenter.
    medtExcTime_->setText(FromGbk(state.TimeText()));
    medtExcTime_->setEnabled(state.TimeEnabled());

    lblPath_ = NewLabel("lblPath", "文件路径", tsMissionSet_);
    edtPath_ = NewEdit("edtPath", tsMissionSet_);
    edtPath_->setText(FromGbk(state.Path()));
    btnPath_ = NewEllipsis("btnPath", tsMissionSet_);
    // The path row shows only when the presenter says the task has an interface file.
    SetControlsVisible({lblPath_, edtPath_, btnPath_}, state.PathVisible());

    auto* form = new QFormLayout(tsMissionSet_);
    form->addRow(NewLabel("lblMission", "任务名称", tsMissionSet_), cboMission_);
    form->addRow(NewLabel("lblExcType", "执行方式", tsMissionSet_), cboExcType_);
    form->addRow(NewLabel("lblExcTime", "执行时间", tsMissionSet_), medtExcTime_);
    form->addRow(lblPath_, FieldWithButton(edtPath_, btnPath_));

    // The change goes to the presenter first, then the time field's enabled state is read back
    // from it, so the presenter alone decides when a time applies.
    connect(cboExcType_, &QComboBox::currentIndexChanged, this, [this](int index) {
        presenter_->ExecTypeChanged(index);
        medtExcTime_->setEnabled(presenter_->TimeEnabled());
    });
    connect(medtExcTime_, &QLineEdit::textChanged, this,
            [this](const QString& text) { presenter_->SetTimeText(ToGbk(text)); });
    connect(edtPath_, &QLineEdit::textChanged, this,
            [this](const QString& text) { presenter_->SetPath(ToGbk(text)); });
    // A chosen file is set with setText, which fires textChanged, so the presenter gets it too.
    connect(btnPath_, &QPushButton::clicked, this, [this] { ChooseFile(*edtPath_); });
    return tsMissionSet_;
}

QWidget* TfrmTransMissionSet::BuildComponentPage() {
    tsComponentIni_ = Named(new QWidget, "tsComponentIni");
    tsComponentIni_->setWindowTitle(QStringLiteral("中证指数配置"));
    auto* form = new QFormLayout(tsComponentIni_);
    // One field per descriptor in kComponentPageFields. componentFields_ has seven slots, so the
    // table may not hold more.
    for (size_t i = 0; i < kComponentPageFields.size(); ++i) {
        const auto& field = kComponentPageFields[i];
        componentFields_[i] = NewEdit(field.control, tsComponentIni_);
        // The first field accepts 1 to kMaxComponentStartRow, every other 1 to
        // kMaxComponentColumn. Each validator is parented to its field and freed with it.
        componentFields_[i]->setValidator(new QIntValidator(
            1, i == 0 ? kMaxComponentStartRow : kMaxComponentColumn, componentFields_[i]));
        form->addRow(new QLabel(QString::fromUtf8(field.label), tsComponentIni_),
                     componentFields_[i]);
    }
    auto* btnComponentSave = NewButton("btnComponentSave", "保存", tsComponentIni_);
    form->addRow(RightAligned(btnComponentSave));
    connect(btnComponentSave, &QPushButton::clicked, this, [this] { btnComponentSaveClick(); });
    return tsComponentIni_;
}

QWidget* TfrmTransMissionSet::BuildWindPage() {
    tsWindIni_ = Named(new QWidget, "tsWindIni");
    tsWindIni_->setWindowTitle(QStringLiteral("wind资讯配置"));

    grp1_ = Named(new QGroupBox(QStringLiteral("任务"), tsWindIni_), "grp1");
    // The long captions go on over a second line, indented as far as the box's text: in the
    // Chinese font they are wider than the dialog.
    chkWindInfo_ =
        Named(new QCheckBox(QStringLiteral("银行间和场外开放式基金"), grp1_), "chkWindInfo");
    lblWindInfoNote_ = NewLabel("lblWindInfoNote", "基本信息及行情", grp1_);
    chkBond_ = Named(new QCheckBox(QStringLiteral("场内债券基本信息"), grp1_), "chkBond");
    chkStock_ =
        Named(new QCheckBox(QStringLiteral("场内债券、股票的总股本和流通股本"), grp1_), "chkStock");
    lblStockNote_ = NewLabel("lblStockNote", "以及场外开放式基金的总份额", grp1_);
    for (QLabel* note : {lblWindInfoNote_, lblStockNote_}) {
        // The notes are indented by the check indicator's width plus 4 pixels, so their second
        // line starts under the check box text.
        note->setIndent(chkStock_->style()->pixelMetric(QStyle::PM_IndicatorWidth) + 4);
    }
    auto* tasks = new QVBoxLayout(grp1_);
    tasks->setSpacing(2);
    tasks->addWidget(chkWindInfo_);
    tasks->addWidget(lblWindInfoNote_);
    tasks->addWidget(chkBond_);
    tasks->addWidget(chkStock_);
    tasks->addWidget(lblStockNote_);

    // Holds the database name and fund type. The off-exchange variant hides the database name row.
    grp2_ = Named(new QGroupBox(QStringLiteral("配置"), tsWindIni_), "grp2");
    lbl9_ = NewLabel("lbl9", "资讯数据库名", grp2_);
    edtDbName_ = NewEdit("edtDbName", grp2_);
    cboFundType_ = Named(new QComboBox(grp2_), "cboFundType");
    // Items show their full "code|caption" text.
    for (const char* item : kFundTypes) {
        cboFundType_->addItem(QString::fromUtf8(item));
    }
    auto* settings = new QFormLayout(grp2_);
    settings->addRow(lbl9_, edtDbName_);
    settings->addRow(NewLabel("lblFundType", "开放式基金类别", grp2_), cboFundType_);

    auto* btnWindSave = NewButton("btnWindSave", "保存", tsWindIni_);
    auto* page = new QVBoxLayout(tsWindIni_);
    page->addWidget(grp1_);
    page->addWidget(grp2_);
    page->addLayout(RightAligned(btnWindSave));
    page->addStretch();
    connect(btnWindSave, &QPushButton::clicked, this, [this] { btnWindSaveClick(); });
    return tsWindIni_;
}

QWidget* TfrmTransMissionSet::BuildNcPage() {
    tsNC_ = Named(new QWidget, "tsNC");
    tsNC_->setWindowTitle(QStringLiteral("用友NC接口配置"));
    auto* form = new QFormLayout(tsNC_);
    form->setVerticalSpacing(3);
    auto label = [this](size_t index) {
        return new QLabel(QString::fromUtf8(kNcPageFields[index].label), tsNC_);
    };
    // One validator shared by both date fields and owned by the page. It accepts zero to eight
    // digits, so a blank date passes; it does not check that the digits form a date.
    const auto* digits =
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,8}")), tsNC_);
    edtStartDate_ = NewEdit(kNcPageFields[kNcStartDate].control, tsNC_);
    edtEndDate_ = NewEdit(kNcPageFields[kNcEndDate].control, tsNC_);
    for (QLineEdit* date : {edtStartDate_, edtEndDate_}) {
        date->setMaxLength(kDateWidth);
        date->setValidator(digits);
    }
    form->addRow(label(kNcStartDate), edtStartDate_);
    form->addRow(label(kNcEndDate), edtEndDate_);

    hccmProject_ = Named(new TCheckComboBox(tsNC_), kNcPageFields[kNcProject].control);
    hccmDepartment_ = Named(new TCheckComboBox(tsNC_), kNcPageFields[kNcDepartment].control);
    StringList items;
    // Projects are filled only when the host has an operator object; otherwise the project box
    // gets an empty list.
    if (auto* op = HostContext().operatorObject) {
        FillOperatorProjectList(*op, items, '|', 0);
    }
    hccmProject_->SetItems(items);
    FillDepartmentList(items, '|', ' ');
    hccmDepartment_->SetItems(items);
    form->addRow(label(kNcProject), hccmProject_);
    form->addRow(label(kNcDepartment), hccmDepartment_);

    // Five file rows whose descriptors start at kNcFirstFile, with buttons btn1 to btn5. Capturing
    // i by value ties each button to its own field.
    for (size_t i = 0; i < ncFiles_.size(); ++i) {
        const size_t index = kNcFirstFile + i;
        const std::string button = "btn" + std::to_string(i + 1);
        ncFiles_[i] = NewEdit(kNcPageFields[index].control, tsNC_);
        auto* choose = NewEllipsis(button.c_str(), tsNC_);
        form->addRow(label(index), FieldWithButton(ncFiles_[i], choose));
        connect(choose, &QPushButton::clicked, this, [this, i] { ChooseFile(*ncFiles_[i]); });
    }
    auto* btnNCSave = NewButton("btnNCSave", "保存", tsNC_);
    form->addRow(RightAligned(btnNCSave));
    connect(btnNCSave, &QPushButton::clicked, this, [this] { btnNCSaveClick(); });
    return tsNC_;
}

QWidget* TfrmTransMissionSet::BuildJszPage() {
    tsJSZ_ = Named(new QWidget, "tsJSZ");
    tsJSZ_->setWindowTitle(QStringLiteral("金手指净值配置"));
    // Several rows may be selected; SelectedJszRow picks the lowest.
    lvFiles_ = NewReportList("lvFiles", kJszColumns, QAbstractItemView::ExtendedSelection, tsJSZ_);
    lvFiles_->horizontalHeader()->setStretchLastSection(true);

    auto* btnAdd = NewButton("btnAdd", "增加", tsJSZ_);
    auto* btnModi = NewButton("btnModi", "修改", tsJSZ_);
    auto* btnDel = NewButton("btnDel", "删除", tsJSZ_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnAdd);
    buttons->addWidget(btnModi);
    buttons->addWidget(btnDel);
    auto* page = new QVBoxLayout(tsJSZ_);
    page->addWidget(lvFiles_);
    page->addLayout(buttons);

    // Child of the list, so it is freed with it.
    auto* menu = Named(new QMenu(lvFiles_), "pmFiles");
    // Captures menu by reference but runs only during this build. The inner lambda captures this
    // and handler by value, so it outlives the builder.
    const auto add = [&](const char* text, void (TfrmTransMissionSet::*handler)()) {
        connect(menu->addAction(QString::fromUtf8(text)), &QAction::triggered, this,
                [this, handler] { (this->*handler)(); });
    };
    add("增加(&A)", &TfrmTransMissionSet::btnAddClick);
    add("修改(&M)", &TfrmTransMissionSet::btnModiClick);
    add("删除(&D)", &TfrmTransMissionSet::btnDelClick);
    lvFiles_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(lvFiles_, &QWidget::customContextMenuRequested, this,
            [this, menu](const QPoint& at) { menu->popup(lvFiles_->viewport()->mapToGlobal(at)); });
    // A double-click edits through btnModiClick, which goes by the selection, not by the clicked
    // cell.
    connect(lvFiles_, &QTableWidget::cellDoubleClicked, this, [this] { btnModiClick(); });
    connect(btnAdd, &QPushButton::clicked, this, [this] { btnAddClick(); });
    connect(btnModi, &QPushButton::clicked, this, [this] { btnModiClick(); });
    connect(btnDel, &QPushButton::clicked, this, [this] { btnDelClick(); });
    return tsJSZ_;
}

void TfrmTransMissionSet::ShowJszRows() {
    // Cleared and refilled from jsz_ each time, so list row i is entry i. Entry, Modify and Delete
    // rely on that when given a list row.
    lvFiles_->setRowCount(0);
    for (const auto& entry : jsz_->Entries()) {
        AddListViewRow(*lvFiles_, StringList{entry.assetGroup, entry.indicator, entry.stockTypes,
                                             entry.levels, entry.levelValues});
    }
}

int TfrmTransMissionSet::SelectedJszRow() const {
    // Several rows may be selected; a change or delete applies to the first of them.
    int first = -1;
    for (const QModelIndex& index : lvFiles_->selectionModel()->selectedRows()) {
        if (first < 0 || index.row() < first) {
            first = index.row();
        }
    }
    return first;
}

void TfrmTransMissionSet::btnAddClick() {
    // Cancel or a failed editor leaves the entries and list unchanged.
    if (const auto entry = EditBandEntry(this, std::nullopt)) {
        jsz_->Add(*entry);
        ShowJszRows();
    }
}

void TfrmTransMissionSet::btnModiClick() {
    const int row = SelectedJszRow();
    if (row < 0) {
        return;
    }
    // The editor starts from the entry on that row.
    if (const auto entry = EditBandEntry(this, jsz_->Entry(row))) {
        jsz_->Modify(row, *entry);
        ShowJszRows();
    }
}

void TfrmTransMissionSet::btnDelClick() {
    const int row = SelectedJszRow();
    // The list is redrawn only when Delete reports success.
    if (row >= 0 && jsz_->Delete(row)) {
        ShowJszRows();
    }
}

void TfrmTransMissionSet::ShowFamilyPage() {
    QWidget* page = nullptr;
    // Exactly one case runs. None adds no tab, leaving the task page alone.
    switch (presenter_->Page()) {
        case FamilyPage::None:
            break;
        case FamilyPage::JSZ:
            // The asset groups come from the back office; only the page that lists them asks.
            jsz_ = std::make_unique<TJszSettingsPage>();
            ShowJszRows();
            page = tsJSZ_;
            break;
        case FamilyPage::ComponentIni:
            page = tsComponentIni_;
            break;
        case FamilyPage::OffExchange:
            // The off-exchange variant keeps the fund type row and drops the database name and the
            // whole task box. The title change below is what OffExchangeVariant later detects.
            SetControlsVisible({lbl9_, edtDbName_, chkWindInfo_, lblWindInfoNote_, chkBond_,
                                chkStock_, lblStockNote_, grp1_},
                               false);
            grp2_->setFixedHeight(kOffExchangeGroupHeight);
            grp2_->layout()->setContentsMargins(6, 0, 6, 2);
            tsWindIni_->setWindowTitle(QString::fromUtf8(kOffExchangeCaption));
            page = tsWindIni_;
            break;
        case FamilyPage::WindIni:
            page = tsWindIni_;
            break;
        case FamilyPage::NC:
            page = tsNC_;
            break;
    }
    if (page) {
        // The tab caption is the page title, so the off-exchange variant shows its own caption.
        pgcMission_->addTab(page, page->windowTitle());
    }
}

bool TfrmTransMissionSet::OffExchangeVariant() const {
    return tsWindIni_->windowTitle() == QString::fromUtf8(kOffExchangeCaption);
}

void TfrmTransMissionSet::LoadPageValues() {
    const auto columns = ReadComponentPage();
    for (size_t i = 0; i < columns.size(); ++i) {
        componentFields_[i]->setText(QString::number(columns[i]));
    }

    const auto wind = ReadWindPageSettings();
    // The off-exchange variant reads its own fund type; otherwise the wind page's setting is used.
    loadedFundType_ = OffExchangeVariant() ? ReadOffExchangeFundType() : wind.fundType;
    // Starts blank, so a stored type matching no item leaves the box empty. The match is by the
    // "code|" prefix: "6" selects "6|开基直销". An empty stored type looks for "|" and matches none.
    cboFundType_->setCurrentIndex(-1);
    for (int i = 0; i < cboFundType_->count(); ++i) {
        if (ToGbk(cboFundType_->itemText(i)).starts_with(loadedFundType_ + "|")) {
            cboFundType_->setCurrentIndex(i);
        }
    }
    edtDbName_->setText(FromGbk(wind.dbName));
    chkWindInfo_->setChecked(wind.selection.bankInfo);
    chkBond_->setChecked(wind.selection.exchangeInfo);
    chkStock_->setChecked(wind.selection.shareCapital);

    const auto nc = ReadNcPage();
    edtStartDate_->setText(FromGbk(nc[kNcStartDate]));
    edtEndDate_->setText(FromGbk(nc[kNcEndDate]));
    // Project and department texts go in as stored, without conversion; dates and file paths are
    // converted from GBK.
    hccmProject_->SetText(nc[kNcProject]);
    hccmDepartment_->SetText(nc[kNcDepartment]);
    for (size_t i = 0; i < ncFiles_.size(); ++i) {
        ncFiles_[i]->setText(FromGbk(nc[kNcFirstFile + i]));
    }
}

void TfrmTransMissionSet::ChooseFile(QLineEdit& field) {
    // The dialog starts at the field's current text. Cancel returns an empty string and leaves the
    // field as it was.
    const QString chosen = QFileDialog::getOpenFileName(this, QString(), field.text(),
                                                        QtFilters(kSettingsFileFilters));
    if (!chosen.isEmpty()) {
        field.setText(chosen);
    }
}

bool TfrmTransMissionSet::ColonAfterOneDigit() {
    // The mask would let the colon skip to the next part and leave "90:30:00" from "9:30:00";
    // a colon right after one digit of the hour or minutes makes it that part's number.
    const int cursor = medtExcTime_->cursorPosition();
    QString shown = medtExcTime_->displayText();
    // Only cursor 1 (after one hour digit) or 4 (after one minute digit) qualifies. The size check
    // guards the read at cursor - 1. Any other position returns false and the mask handles the key
    // as usual.
    if ((cursor != 1 && cursor != 4) || shown.size() < cursor + 1 || !shown[cursor - 1].isDigit()) {
        return false;
    }
    // Replaces the digit and the blank after it. "9_:__:__" with cursor 1 becomes "09:__:__", and
    // the cursor moves to 3, the first minute digit.
    shown.replace(cursor - 1, 2, QStringLiteral("0") + shown[cursor - 1]);
    medtExcTime_->setText(shown);
    medtExcTime_->setCursorPosition(cursor + 2);
    return true;
}

bool TfrmTransMissionSet::eventFilter(QObject* watched, QEvent* event) {
    if (watched == medtExcTime_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->text() == QStringLiteral(":") && ColonAfterOneDigit()) {
        // The colon is consumed only when it was handled above.
        return true;
    }
    // cboExcTypeValidate: leaving the box with type 3 is refused and the focus stays. Focus lost
    // to a message box or another window is not the operator leaving the box.
    if (watched == cboExcType_ && event->type() == QEvent::FocusOut) {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        const bool leaving = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                             reason == Qt::MouseFocusReason || reason == Qt::ShortcutFocusReason;
        if (leaving && !presenter_->ExecTypeAcceptable()) {
            // Focus is pulled back with OtherFocusReason. The event still goes on to the base
            // filter below.
            cboExcType_->setFocus(Qt::OtherFocusReason);
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmTransMissionSet::btnOKClick() {
    // When the presenter refuses, the dialog stays open.
    if (presenter_->OkClicked()) {
        accept();
    }
}

void TfrmTransMissionSet::btnExcelClick() {
    // The template dialog is made on first use and kept for later uses.
    static QPointer<TfrmExcelSet> excelSet;
    if (!excelSet) {
        excelSet = new TfrmExcelSet;
    }
    if (excelSet->exec() == QDialog::Accepted) {
        Ui().ShowMessage(MessageKind::Information, "设置Excel模板成功"_gbk);
    }
}

void TfrmTransMissionSet::btnComponentSaveClick() {
    ComponentPageTexts texts;
    // One text per component field, converted to GBK; the validators bound only what can be typed,
    // and a blank field is written as it is.
    for (size_t i = 0; i < texts.size(); ++i) {
        texts[i] = ToGbk(componentFields_[i]->text());
    }
    SaveSettingsPage([&] { WriteComponentPage(texts); });
}

void TfrmTransMissionSet::btnWindSaveClick() {
    // A fund type in the file that is none of the two items stays as it is.
    const std::string fundType = cboFundType_->currentIndex() < 0
                                     ? loadedFundType_
                                     : GetField(ToGbk(cboFundType_->currentText()), 0, '|');
    // The off-exchange variant writes only its fund type. The hidden database name and check boxes
    // are not written.
    if (OffExchangeVariant()) {
        SaveSettingsPage([&] { WriteOffExchangeFundType(fundType); });
        return;
    }
    WindPageSettings settings;
    settings.fundType = fundType;
    settings.dbName = ToGbk(edtDbName_->text());
    // Same order as LoadPageValues reads them: bank info, exchange info, share capital.
    settings.selection = {chkWindInfo_->isChecked(), chkBond_->isChecked(), chkStock_->isChecked()};
    SaveSettingsPage([&] { WriteWindPageSettings(settings); });
}

void TfrmTransMissionSet::btnNCSaveClick() {
    NcPageTexts texts;
    texts[kNcStartDate] = ToGbk(edtStartDate_->text());
    texts[kNcEndDate] = ToGbk(edtEndDate_->text());
    texts[kNcProject] = hccmProject_->Text();
    texts[kNcDepartment] = hccmDepartment_->Text();
    for (size_t i = 0; i < ncFiles_.size(); ++i) {
        texts[kNcFirstFile + i] = ToGbk(ncFiles_[i]->text());
    }
    SaveSettingsPage([&] { WriteNcPage(texts); });
}

void TfrmTransMissionSet::pgcMissionChange() {
    const bool jsz = pgcMission_->currentWidget() == tsJSZ_;
    int height = sizeHint().height();
    if (presenter_->Page() == FamilyPage::NC) {
        // Its own height, unless the font needs more for every field to show.
        height = std::max(kSettingsNcHeight, height);
    }
    // The width depends only on whether the band tab is the current one.
    resize(SettingsDialogWidth(jsz), height);
}

void ShowTransMissionSet(TTransMission& window, TMission& mission) {
    // Modal, on the stack, with the active window as parent. A constructor exception goes straight
    // to the caller.
    TfrmTransMissionSet dialog(mission, QApplication::activeWindow());
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    // Stored at once, so that a refused write is told now and the row keeps what the file holds.
    const TMission before = mission;
    dialog.Presenter().ApplyTo(mission);
    try {
        window.SaveSettingsChecked();
    } catch (...) {
        mission = before;
        throw;
    }
}

}  // namespace vesk::ui
