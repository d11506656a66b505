/*
 * Shows a TRiskSwitchSelect presenter as a two-level tree dialog. The constructor builds category
 * roots and indicator children, tags each with its indices, and marks the presenter's current
 * selection. Clicks copy the current item into the presenter through SyncSelection before
 * notifying it. A double click closes the dialog when the presenter agrees. PickRiskIndicator runs
 * the dialog modally.
 */
#include "ui/risk_switch_select_form.h"

#include <QAction>
#include <QFileDialog>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "common/ui_services.h"
#include "ui/qt_text.h"

namespace vesk::ui {
namespace {

// Every item carries its category index in the first role and its indicator index in the second; a
// category root stores -1 as its indicator.
constexpr int kCategoryRole = Qt::UserRole;
constexpr int kIndicatorRole = Qt::UserRole + 1;

}  // namespace

TfrmRiskSwitchSelect::TfrmRiskSwitchSelect(int listKey, int currentCode, QWidget* parent)
    : QDialog(parent), presenter_(std::make_unique<TRiskSwitchSelect>(listKey, currentCode)) {
    setObjectName(QStringLiteral("frmRiskSwitchSelect"));
    setWindowTitle(QStringLiteral("风控指标选择"));
    tvRisk_ = new QTreeWidget(this);
    tvRisk_->setObjectName(QStringLiteral("tvRisk"));
    tvRisk_->setHeaderHidden(true);
    tvRisk_->setContextMenuPolicy(Qt::ActionsContextMenu);
    N2_ = new QAction(QStringLiteral("保存到文件"), tvRisk_);
    N2_->setObjectName(QStringLiteral("N2"));
    tvRisk_->addAction(N2_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tvRisk_);
    resize(320, 420);

    const auto& categories = presenter_->Categories();
    for (std::size_t c = 0; c < categories.size(); ++c) {
        auto* root = new QTreeWidgetItem(tvRisk_, {FromGbk(categories[c].text)});
        root->setData(0, kCategoryRole, static_cast<int>(c));
        root->setData(0, kIndicatorRole, -1);
        for (std::size_t i = 0; i < categories[c].indicators.size(); ++i) {
            auto* child = new QTreeWidgetItem(root, {FromGbk(categories[c].indicators[i])});
            child->setData(0, kCategoryRole, static_cast<int>(c));
            child->setData(0, kIndicatorRole, static_cast<int>(i));
        }
    }
    tvRisk_->expandAll();
    // Only an indicator is preselected; a selected category alone leaves no current item. Its
    // indices are used as positions in the tree just built, which follows the order of
    // Categories().
    if (const auto& selected = presenter_->Selected(); selected && selected->indicator) {
        tvRisk_->setCurrentItem(
            tvRisk_->topLevelItem(selected->category)->child(*selected->indicator));
    }

    // The item is made current before syncing, so the presenter sees the clicked node and not the
    // one that was current before.
    connect(tvRisk_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        tvRisk_->setCurrentItem(item);
        SyncSelection();
        presenter_->tvRiskClick();
    });
    connect(tvRisk_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        tvRisk_->setCurrentItem(item);
        SyncSelection();
        if (presenter_->tvRiskDblClick()) {
            accept();
        }
    });
    connect(N2_, &QAction::triggered, this, &TfrmRiskSwitchSelect::N2Click);
}

TfrmRiskSwitchSelect::~TfrmRiskSwitchSelect() = default;

void TfrmRiskSwitchSelect::SyncSelection() {
    const auto* item = tvRisk_->currentItem();
    if (!item) {
        presenter_->Select(std::nullopt);
        return;
    }
    // The -1 stored on a category root becomes an empty indicator, so a click on a category
    // selects the category alone.
    const int indicator = item->data(0, kIndicatorRole).toInt();
    presenter_->Select(TRiskNode{item->data(0, kCategoryRole).toInt(),
                                 indicator < 0 ? std::nullopt : std::optional<int>(indicator)});
}

void TfrmRiskSwitchSelect::SaveTo(const QString& path) {
    try {
        presenter_->SaveToFile(path.toStdString());
        Ui().ShowMessage(MessageKind::Information, "保存成功"_gbk);
    } catch (const std::exception& error) {
        Ui().ShowMessage(MessageKind::Error, error.what());
    }
}

void TfrmRiskSwitchSelect::N2Click() {
    QFileDialog dialog(this);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(QStringLiteral("*.txt"));
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    // A cancelled dialog, or one with no file chosen, saves nothing.
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
        SaveTo(dialog.selectedFiles().front());
    }
}

int PickRiskIndicator(QWidget* parent, int listKey, int currentCode) {
    TfrmRiskSwitchSelect picker(listKey, currentCode, parent);
    // The result is read whether the dialog was accepted or just closed, so a single click
    // followed by closing still returns that choice.
    picker.exec();
    return picker.Presenter().Result();
}

}  // namespace vesk::ui
