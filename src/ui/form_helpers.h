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

// Resets the input-method settings of `root` and every widget below it to "closed but
// available": no widget keeps a mode of its own (its hints are cleared), and the input method
// stays enabled wherever it was, so that the operator can switch it on to type Chinese.
void ResetImeSettings(QObject& root);

}  // namespace vesk::ui
