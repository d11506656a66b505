/*
 * A combo box whose items carry ticks. The box owns a QStandardItemModel in which each item's
 * UserRole holds its trimmed code. The read-only line edit shows Text(), which is rebuilt through
 * ShowText after every SetItems, SetItemChecked or SetText. A filter on the popup's viewport turns
 * item clicks into tick toggles.
 */
#include "ui/check_combo_box.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStandardItemModel>

#include <algorithm>

#include "ui/qt_text.h"

namespace vesk::ui {

TCheckComboBox::TCheckComboBox(QWidget* parent) : QComboBox(parent) {
    // The model is parented to the box. SetItems static_casts model() back to this type, so
    // replacing the model would break it.
    setModel(new QStandardItemModel(this));
    // An editable box shows a text of our own instead of the current item's.
    setEditable(true);
    // Read-only, so the shown text can only change through the ticks.
    lineEdit()->setReadOnly(true);
    view()->viewport()->installEventFilter(this);
}

void TCheckComboBox::SetItems(const StringList& items) {
    auto* list = static_cast<QStandardItemModel*>(model());
    list->clear();
    for (const auto& text : items) {
        auto* item = new QStandardItem(FromGbk(text));
        // The display shows the whole item, but the code is field 0 trimmed: " 01 |Sales" stores
        // "01".
        item->setData(FromGbk(Trim(GetField(text, 0, '|'))), Qt::UserRole);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setData(Qt::Unchecked, Qt::CheckStateRole);
        list->appendRow(item);
    }
    // No item is current, so the line edit keeps the text that ShowText sets.
    setCurrentIndex(-1);
    ShowText();
}

bool TCheckComboBox::ItemChecked(int index) const {
    return itemData(index, Qt::CheckStateRole).toInt() == Qt::Checked;
}

void TCheckComboBox::SetItemChecked(int index, bool checked) {
    setItemData(index, checked ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
    ShowText();
}

std::string TCheckComboBox::Text() const {
    QStringList codes;
    // Codes follow item order, not tick order: ticking 03 and then 01 gives "01,03".
    for (int i = 0; i < count(); ++i) {
        if (ItemChecked(i)) {
            codes << itemData(i, Qt::UserRole).toString();
        }
    }
    return ToGbk(codes.join(QLatin1Char(kSeparator)));
}

void TCheckComboBox::SetText(const std::string& text) {
    const QStringList codes = FromGbk(text).split(QLatin1Char(kSeparator));
    for (int i = 0; i < count(); ++i) {
        const QString code = itemData(i, Qt::UserRole).toString();
        // Each wanted code is trimmed before comparing, so "01, 03" ticks 01 and 03; every other
        // item is unticked.
        const bool ticked = std::any_of(codes.begin(), codes.end(), [&](const QString& wanted) {
            return wanted.trimmed() == code;
        });
        setItemData(i, ticked ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
    }
    ShowText();
}

bool TCheckComboBox::eventFilter(QObject* watched, QEvent* event) {
    // Only releases on the popup list are handled. A release outside any item falls through to the
    // normal combo handling.
    if (watched == view()->viewport() && event->type() == QEvent::MouseButtonRelease) {
        const auto* click = static_cast<QMouseEvent*>(event);
        const QModelIndex index = view()->indexAt(click->position().toPoint());
        if (index.isValid()) {
            SetItemChecked(index.row(), !ItemChecked(index.row()));
            return true;  // keeps the list open for the next tick
        }
    }
    return QComboBox::eventFilter(watched, event);
}

void TCheckComboBox::ShowText() {
    lineEdit()->setText(FromGbk(Text()));
}

}  // namespace vesk::ui
