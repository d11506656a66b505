#include "ui/form_helpers.h"

#include <QTableWidget>
#include <QWidget>

#include "common/strutils.h"
#include "ui/qt_text.h"

namespace vesk::ui {

int AddListViewRow(QTableWidget& list, const std::string& text, char separator) {
    const int row = list.rowCount();
    list.insertRow(row);
    for (int column = 0; column < list.columnCount(); ++column) {
        list.setItem(row, column,
                     new QTableWidgetItem(FromGbk(NthField(text, separator, column + 1))));
    }
    return row;
}

void SetControlsVisible(std::initializer_list<QObject*> controls, bool visible) {
    for (QObject* control : controls) {
        if (auto* widget = qobject_cast<QWidget*>(control)) {
            widget->setVisible(visible);
        }
    }
}

void ResetImeSettings(QObject& root) {
    // "Closed but available": no control keeps a mode of its own, and the input method stays
    // enabled where it was, so that the operator can still switch it on to type Chinese.
    if (auto* widget = qobject_cast<QWidget*>(&root)) {
        widget->setInputMethodHints(Qt::ImhNone);
    }
    for (QObject* child : root.children()) {
        ResetImeSettings(*child);
    }
}

}  // namespace vesk::ui
