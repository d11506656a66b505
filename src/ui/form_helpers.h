#pragma once

#include <QAbstractItemView>
#include <QString>

#include <initializer_list>
#include <span>
#include <string>

#include "common/strutils.h"

class QLabel;
class QObject;
class QPushButton;
class QTableWidget;
class QWidget;

// Small helpers the module's windows share.
namespace vesk::ui {

// `widget`, given the objectName `name` (the module's name of the control).
template <typename Widget>
Widget* Named(Widget* widget, const char* name) {
    widget->setObjectName(QString::fromUtf8(name));
    return widget;
}

// A label and a push button named `name` that show `text` (UTF-8).
QLabel* NewLabel(const char* name, const char* text, QWidget* parent);
QPushButton* NewButton(const char* name, const char* text, QWidget* parent);

// A column of a report list: its title (UTF-8) and width in pixels, 0 for the style's default.
struct ReportColumn {
    const char* title;
    int width;
};

// A read-only report list named `name`: whole rows are selected, grid lines show, and there are
// no row headers; the column titles are fixed (clicking them does nothing).
QTableWidget* NewReportList(const char* name, std::span<const ReportColumn> columns,
                            QAbstractItemView::SelectionMode selection, QWidget* parent);

// Appends a row to a report list: field 1 of `text` (split at `separator`) in the first column,
// fields 2, 3, ... in the following ones, as many as the list has columns. `text` is GBK.
// Returns the new row's index.
int AddListViewRow(QTableWidget& list, const std::string& text, char separator);
// The same with the fields given one by one, for values that may hold any separator.
int AddListViewRow(QTableWidget& list, const StringList& fields);

// Shows or hides every element that is a widget; other objects are left alone.
void SetControlsVisible(std::initializer_list<QObject*> controls, bool visible);

// Resets the input-method settings of `root` and every widget below it to "closed but
// available": no widget keeps a mode of its own (its hints are cleared), and the input method
// stays enabled wherever it was, so that the operator can switch it on to type Chinese.
void ResetImeSettings(QObject& root);

}  // namespace vesk::ui
