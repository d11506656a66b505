/*
 * Builders and fillers for the module's simple widgets. NewLabel and NewButton create named
 * widgets from UTF-8 text, and NewReportList makes a read-only QTableWidget with fixed column
 * titles. The text form of AddListViewRow splits a line into one field per column and passes them
 * to the list form, which appends the row. SetControlsVisible and ResetImeSettings walk a given
 * set of objects or a whole object tree.
 */
#include "ui/form_helpers.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QWidget>

#include "common/strutils.h"
#include "ui/qt_text.h"

namespace vesk::ui {

QLabel* NewLabel(const char* name, const char* text, QWidget* parent) {
    return Named(new QLabel(QString::fromUtf8(text), parent), name);
}

QPushButton* NewButton(const char* name, const char* text, QWidget* parent) {
    return Named(new QPushButton(QString::fromUtf8(text), parent), name);
}

QTableWidget* NewReportList(const char* name, std::span<const ReportColumn> columns,
                            QAbstractItemView::SelectionMode selection, QWidget* parent) {
    auto* list = new QTableWidget(0, static_cast<int>(columns.size()), parent);
    list->setObjectName(QString::fromUtf8(name));
    list->setShowGrid(true);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(selection);
    list->setWordWrap(false);
    list->verticalHeader()->hide();
    // Rows are the font height plus 6 px.
    list->verticalHeader()->setDefaultSectionSize(list->fontMetrics().height() + 6);
    list->horizontalHeader()->setSectionsClickable(false);
    QStringList titles;
    // The list was created with columns.size() columns, so this loop reads each ReportColumn
    // exactly once.
    for (int i = 0; i < list->columnCount(); ++i) {
        titles << QString::fromUtf8(columns[i].title);
        // A width of 0 or less leaves the style's default width.
        if (columns[i].width > 0) {
            list->setColumnWidth(i, columns[i].width);
        }
    }
    list->setHorizontalHeaderLabels(titles);
    return list;
}

int AddListViewRow(QTableWidget& list, const std::string& text, char separator) {
    StringList fields;
    for (int column = 0; column < list.columnCount(); ++column) {
        // Fields are counted from 1 here, so column 0 takes field 1.
        fields.push_back(NthField(text, separator, column + 1));
    }
    return AddListViewRow(list, fields);
}

int AddListViewRow(QTableWidget& list, const StringList& fields) {
    const int row = list.rowCount();
    list.insertRow(row);
    for (int column = 0; column < list.columnCount(); ++column) {
        const auto at = static_cast<std::size_t>(column);
        // A missing field leaves an empty cell and extra fields are ignored. Example: two fields
        // in a three-column list fill the first two cells and leave the third empty.
        list.setItem(row, column,
                     new QTableWidgetItem(at < fields.size() ? FromGbk(fields[at]) : QString()));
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

// Recurses through every QObject child, not only widgets, so widgets below non-widget objects are
// reached as well.
void ResetImeSettings(QObject& root) {
    // "Closed but available": no control keeps a mode of its own, and the input method stays
    // enabled where it was, so that the operator can still switch it on to type Chinese.
    if (auto* widget = qobject_cast<QWidget*>(&root)) {
        // Only the hints are cleared; whether the input method is enabled is not touched.
        widget->setInputMethodHints(Qt::ImhNone);
    }
    for (QObject* child : root.children()) {
        ResetImeSettings(*child);
    }
}

}  // namespace vesk::ui
