/*
 * The net-value configuration dialog, a thin view over a TJszConfig presenter. Every user action
 * passes through Forward, which calls the presenter and then redraws the whole dialog from the
 * presenter's state with ShowState. ShowState sets control values that fire the same signals
 * again; the showing_ flag makes Forward drop those, so a redraw never feeds back into the
 * presenter. The stock-type button drops down a checkable menu that the event filter keeps open,
 * the "..." button opens the risk-indicator picker, and OK closes only when the presenter's
 * btnOkClick returns true.
 */
#include "ui/jsz_config_form.h"

#include <QComboBox>
#include <QDoubleValidator>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "common/ui_services.h"
#include "ui/class_dx_tree.h"
#include "ui/form_helpers.h"
#include "ui/qt_text.h"
#include "ui/risk_switch_select_form.h"

namespace vesk::ui {
namespace {

// The list identifier passed to PickRiskIndicator.
constexpr int kRiskIndicatorList = 1006;

// Lets `edit` take plain decimal numbers from 0 to `top` with up to `decimals` decimals, written
// with a '.' whatever the desktop's locale.
void AcceptDecimals(QLineEdit& edit, double top, int decimals) {
    auto* validator = new QDoubleValidator(0, top, decimals, &edit);
    validator->setNotation(QDoubleValidator::StandardNotation);
    validator->setLocale(QLocale::c());
    edit.setValidator(validator);
}

void FillCombo(QComboBox& combo, const StringList& items) {
    // Clearing first means a refill replaces the items instead of adding to them.
    combo.clear();
    for (const auto& item : items) {
        combo.addItem(FromGbk(item));
    }
}

}  // namespace

TfrmJSZConfig::TfrmJSZConfig(QWidget* parent)
    : QDialog(parent), presenter_(std::make_unique<TJszConfig>()) {
    setObjectName(QStringLiteral("frmJSZConfig"));
    setWindowTitle(QStringLiteral("金手指净值配置"));
    BuildControls();
    ShowState();
}

TfrmJSZConfig::~TfrmJSZConfig() = default;

void TfrmJSZConfig::BuildControls() {
    cboAssetgroupId_ = new QComboBox(this);
    cboAssetgroupId_->setObjectName(QStringLiteral("cboAssetgroupId"));
    // Combos are filled before any signal is connected, so filling never reaches the presenter;
    // each item keeps its position in the presenter's list.
    FillCombo(*cboAssetgroupId_, presenter_->AssetGroups());
    hcmbKey_ = new QComboBox(this);
    hcmbKey_->setObjectName(QStringLiteral("hcmbKey"));
    hcmbKey_->setEditable(false);
    FillCombo(*hcmbKey_, presenter_->Indicators());
    QxBitBtn1_ = NewButton("QxBitBtn1", "...", this);
    QxBitBtn1_->setFixedWidth(24);
    hccmStocktypes_ = new QToolButton(this);
    hccmStocktypes_->setObjectName(QStringLiteral("hccmStocktypes"));
    hccmStocktypes_->setPopupMode(QToolButton::InstantPopup);
    hccmStocktypes_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    stockTypeMenu_ = new QMenu(hccmStocktypes_);
    for (const auto& item : presenter_->StockTypes()) {
        auto* action = stockTypeMenu_->addAction(FromGbk(item));
        action->setCheckable(true);
        // The data holds the code, field 0 of the line, which is what gets stored. The text holds
        // the whole line, and ShowState takes the name from the part after the first '|'.
        action->setData(FromGbk(GetField(item, 0, '|')));
        action->setObjectName(QStringLiteral("stocktype_") + FromGbk(GetField(item, 0, '|')));
        // Each toggle rebuilds the whole stored text from all actions rather than changing it by
        // one code.
        connect(action, &QAction::toggled, this, [this] { StockTypeToggled(); });
    }
    hccmStocktypes_->setMenu(stockTypeMenu_);
    // Several stock types are ticked in one go: a tick keeps the menu open.
    stockTypeMenu_->installEventFilter(this);

    grp1_ = new QGroupBox(QStringLiteral("净值区间设置"), this);
    grp1_->setObjectName(QStringLiteral("grp1"));
    edtLevel1_ = new QLineEdit(grp1_);
    edtLevel1_->setObjectName(QStringLiteral("edtLevel1"));
    // Level: 0 to 1,000,000 with up to 4 decimals; range value: 0 to 10000000000.01 with up to 2.
    AcceptDecimals(*edtLevel1_, 1000000, 4);
    edtLevelValue2_ = new QLineEdit(grp1_);
    edtLevelValue2_->setObjectName(QStringLiteral("edtLevelValue2"));
    AcceptDecimals(*edtLevelValue2_, 10000000000.01, 2);
    lb1_ = NewLabel("lb1", "", grp1_);
    btnAdd_ = NewButton("btnAdd", "增加", grp1_);
    btnDel_ = NewButton("btnDel", "删除", grp1_);
    btn1_ = NewButton("btn1", "修改", grp1_);
    dxtlJSZ_ = new QTreeWidget(grp1_);
    dxtlJSZ_->setObjectName(QStringLiteral("dxtlJSZ"));
    dxtlJSZ_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    dxtlJSZ_->header()->setSectionsClickable(true);
    dxtlJSZ_->header()->setSortIndicatorShown(true);
    dxtlJSZ_->header()->setSortIndicator(0, Qt::AscendingOrder);
    grid_ = new TClassDxTree(dxtlJSZ_);
    // Two visible columns in this order, so each row line from the presenter holds level and then
    // levelvalue; FinishLayout comes after every AddColumn.
    grid_->AddColumn("level", "净值(>)"_gbk, true, 0, 0, 100, 0, "C", 0);
    grid_->AddColumn("levelvalue", "区间值"_gbk, true, 0, 0, 100, 0, "C", 0);
    grid_->FinishLayout();

    btnOk_ = NewButton("btnOk", "确定", this);
    btnCancel_ = NewButton("btnCancel", "取消", this);

    auto* keys = new QGridLayout;
    keys->addWidget(new QLabel(QStringLiteral("资产组编号"), this), 0, 0);
    keys->addWidget(cboAssetgroupId_, 0, 1, 1, 2);
    keys->addWidget(new QLabel(QStringLiteral("风控指标"), this), 1, 0);
    keys->addWidget(hcmbKey_, 1, 1);
    keys->addWidget(QxBitBtn1_, 1, 2);
    keys->addWidget(NewLabel("lbstocktype", "证券类别", this), 2, 0);
    keys->addWidget(hccmStocktypes_, 2, 1, 1, 2);

    auto* inputs = new QHBoxLayout;
    inputs->addWidget(new QLabel(QStringLiteral("净值"), grp1_));
    inputs->addWidget(edtLevel1_);
    inputs->addWidget(new QLabel(QStringLiteral("区间值"), grp1_));
    inputs->addWidget(edtLevelValue2_);
    inputs->addWidget(lb1_);
    auto* commands = new QHBoxLayout;
    commands->addWidget(btnAdd_);
    commands->addWidget(btnDel_);
    commands->addWidget(btn1_);
    auto* bands = new QVBoxLayout(grp1_);
    bands->addLayout(inputs);
    bands->addLayout(commands);
    bands->addWidget(dxtlJSZ_, 1);

    auto* closing = new QHBoxLayout;
    closing->addStretch();
    closing->addWidget(btnOk_);
    closing->addWidget(btnCancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(keys);
    layout->addWidget(grp1_, 1);
    layout->addLayout(closing);
    resize(320, 420);

    connect(cboAssetgroupId_, &QComboBox::currentIndexChanged, this,
            [this](int index) { Forward([&] { presenter_->SetAssetGroupIndex(index); }); });
    connect(hcmbKey_, &QComboBox::currentIndexChanged, this,
            [this](int index) { Forward([&] { presenter_->SetIndicatorIndex(index); }); });
    // textChanged also fires for the setText calls in ShowState; showing_ makes Forward drop
    // those.
    connect(edtLevel1_, &QLineEdit::textChanged, this, [this](const QString& text) {
        Forward([&] { presenter_->SetLevelText(ToGbk(text)); });
    });
    connect(edtLevelValue2_, &QLineEdit::textChanged, this, [this](const QString& text) {
        Forward([&] { presenter_->SetLevelValueText(ToGbk(text)); });
    });
    connect(QxBitBtn1_, &QPushButton::clicked, this, [this] { QxBitBtn1Click(); });
    connect(btnAdd_, &QPushButton::clicked, this,
            [this] { Forward([&] { presenter_->btnAddClick(); }); });
    connect(btn1_, &QPushButton::clicked, this,
            [this] { Forward([&] { presenter_->btn1Click(); }); });
    connect(btnDel_, &QPushButton::clicked, this,
            [this] { Forward([&] { presenter_->btnDelClick(SelectedRows()); }); });
    connect(dxtlJSZ_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        Forward([&] { presenter_->dxtlJSZClick(dxtlJSZ_->indexOfTopLevelItem(item)); });
    });
    connect(dxtlJSZ_->header(), &QHeaderView::sectionClicked, this, [this](int section) {
        // Only the first column toggles the order. The presenter keeps it, and ShowState redraws
        // the header's indicator from it.
        if (section == 0) {
            Forward([&] { presenter_->SetSortAscending(!presenter_->SortAscending()); });
        }
    });
    connect(btnOk_, &QPushButton::clicked, this, [this] {
        bool close = false;
        // When Forward drops the event because a redraw is running, close stays false and the
        // dialog stays open.
        Forward([&] { close = presenter_->btnOkClick(); });
        if (close) {
            accept();
        }
    });
    connect(btnCancel_, &QPushButton::clicked, this, &QDialog::reject);
}

// Runs a presenter call and then redraws. Forward catches nothing: if the call throws, ShowState
// is skipped and the exception leaves Forward.
template <typename Event>
void TfrmJSZConfig::Forward(Event&& event) {
    // Set only while ShowState runs, so signals raised by the redraw itself end here.
    if (showing_) {
        return;
    }
    event();
    ShowState();
}

// Seeds the presenter for editing an entry and redraws; it does not pass through Forward, so it
// runs even during a redraw.
void TfrmJSZConfig::PresetForModify(const BandEntry& entry) {
    presenter_->PresetForModify(entry);
    ShowState();
}

std::vector<int> TfrmJSZConfig::SelectedRows() const {
    std::vector<int> rows;
    for (int i = 0; i < dxtlJSZ_->topLevelItemCount(); ++i) {
        if (dxtlJSZ_->topLevelItem(i)->isSelected()) {
            rows.push_back(i);
        }
    }
    return rows;
}

void TfrmJSZConfig::QxBitBtn1Click() {
    try {
        // The picker opens at the presenter's current code. Errors from the picker and from
        // SelectIndicatorCode both end in the message box below.
        const int code = PickRiskIndicator(this, kRiskIndicatorList, presenter_->IndicatorCode());
        Forward([&] { presenter_->SelectIndicatorCode(code); });
    } catch (const std::exception& error) {
        Ui().ShowMessage(MessageKind::Error, error.what());
    }
}

// A release over an enabled checkable action, or Space, Return or Enter on the active one, toggles
// it and consumes the event. QMenu never sees the trigger, so the menu stays open. Everything else
// goes to QDialog.
bool TfrmJSZConfig::eventFilter(QObject* watched, QEvent* event) {
    if (watched == stockTypeMenu_) {
        QAction* action = nullptr;
        if (event->type() == QEvent::MouseButtonRelease) {
            action =
                stockTypeMenu_->actionAt(static_cast<QMouseEvent*>(event)->position().toPoint());
        } else if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
                action = stockTypeMenu_->activeAction();
            }
        }
        if (action && action->isCheckable() && action->isEnabled()) {
            action->toggle();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmJSZConfig::StockTypeToggled() {
    std::string text;
    // Codes of the checked actions are joined in menu order with no separator: ticking "A" and "C"
    // gives "AC".
    for (const auto* action : stockTypeMenu_->actions()) {
        if (action->isChecked()) {
            text += ToGbk(action->data().toString());
        }
    }
    // setChecked in ShowState also fires toggled and reaches this point; Forward drops those
    // calls.
    Forward([&] { presenter_->SetStockTypesText(text); });
}

void TfrmJSZConfig::ShowState() {
    // Held for the whole redraw, so each signal fired by the setters below is ignored by Forward.
    showing_ = true;
    const auto& p = *presenter_;
    cboAssetgroupId_->setCurrentIndex(p.AssetGroupIndex());
    hcmbKey_->setCurrentIndex(p.IndicatorIndex());
    const QString stockTypes = FromGbk(p.StockTypesText());
    QStringList names;
    for (auto* action : stockTypeMenu_->actions()) {
        // A code counts as ticked when it occurs anywhere in the stored text: "AC" ticks the
        // actions with codes "A" and "C".
        action->setChecked(stockTypes.contains(action->data().toString()));
        if (action->isChecked()) {
            // The name is the part of the action text after its first '|'.
            names << action->text().section(QLatin1Char('|'), 1);
        }
    }
    // The codes are what is stored; the names beside them say what they are.
    const QString shown = names.isEmpty() ? stockTypes
                                          : stockTypes + QStringLiteral(" (") +
                                                names.join(QStringLiteral("、")) + QLatin1Char(')');
    // Example: stored "AC" with names x and y shows "AC (x、y)"; with nothing ticked only the
    // stored text is shown.
    hccmStocktypes_->setText(shown);
    hccmStocktypes_->setToolTip(shown);
    // The presenter enables or disables the asset group, indicator, stock type and "..." controls
    // together.
    const bool keysEnabled = p.KeyControlsEnabled();
    for (QWidget* control :
         {static_cast<QWidget*>(cboAssetgroupId_), static_cast<QWidget*>(hcmbKey_),
          static_cast<QWidget*>(hccmStocktypes_), static_cast<QWidget*>(QxBitBtn1_)}) {
        control->setEnabled(keysEnabled);
    }
    // setText moves the cursor to the end and clears the undo history, so it is called only when
    // the text really differs; the user's typing stays undisturbed.
    if (edtLevel1_->text() != FromGbk(p.LevelText())) {
        edtLevel1_->setText(FromGbk(p.LevelText()));
    }
    if (edtLevelValue2_->text() != FromGbk(p.LevelValueText())) {
        edtLevelValue2_->setText(FromGbk(p.LevelValueText()));
    }
    lb1_->setText(FromGbk(p.UnitLabel()));
    edtLevelValue2_->setFixedWidth(p.LevelValueWidth());
    // Rebuilt only when the presenter's lines differ from those shown, so a redraw after an
    // unrelated change keeps the existing items, and with them the selection.
    if (grid_->Rows() != p.Rows()) {
        grid_->SetRows(p.Rows());
    }
    dxtlJSZ_->header()->setSortIndicator(
        0, p.SortAscending() ? Qt::AscendingOrder : Qt::DescendingOrder);
    // No focused row, or one past the last row, leaves the current item as it is.
    if (const auto row = p.FocusedRow(); row && *row < dxtlJSZ_->topLevelItemCount()) {
        dxtlJSZ_->setCurrentItem(dxtlJSZ_->topLevelItem(*row));
    }
    showing_ = false;
}

}  // namespace vesk::ui
