#pragma once

#include <initializer_list>
#include <string>

class QObject;
class QTableWidget;

// Small helpers the module's windows share.
namespace vesk::ui {

// Appends a row to a report list: field 1 of `text` (split at `separator`) in the first column,
// fields 2, 3, ... in the following ones, as many as the list has columns. `text` is GBK.
// Returns the new row's index.
int AddListViewRow(QTableWidget& list, const std::string& text, char separator);

// Shows or hides every element that is a widget; other objects are left alone.
void SetControlsVisible(std::initializer_list<QObject*> controls, bool visible);

// Closes the input method on `root` and every widget below it, so that code and number fields
// start in direct (Latin) input whatever the operator used last.
void ResetImeSettings(QObject& root);

}  // namespace vesk::ui
