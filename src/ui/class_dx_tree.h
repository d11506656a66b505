#pragma once

#include <QObject>

#include <cstdint>
#include <string>

#include "common/strutils.h"
#include "context/grid_layout.h"

class QTreeWidget;
class QTreeWidgetItem;

namespace vesk::ui {

// The layout object beside one tree-list grid (a QTreeWidget): creates the grid's columns from
// field definitions, keeps each row as one line of field values joined by "|" (companion fields
// without a column included), and colours rows by the user's rules. The key C in the grid opens
// the colour dialog (颜色设置). Owned by the grid (its Qt parent).
class TClassDxTree : public QObject {
    Q_OBJECT

  public:
    // Reads the module-wide decimals on first use; raises vesk::Error when that read fails.
    explicit TClassDxTree(QTreeWidget* grid, std::string name = "");

    void AddColumn(const std::string& fieldName, const std::string& caption, bool visible,
                   int further, int band, int width, int decimals, const std::string& format,
                   std::uint8_t flag);
    void FinishLayout();

    // Replaces the grid's rows by `rows` (lines in column-definition order).
    void SetRows(const StringList& rows);
    StringList Rows() const;
    std::string Cell(int row, const std::string& field) const;

    // Reloads the colour settings, shows the colour dialog and stores the choice on OK.
    void OpenColourDialog();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void ShowRow(QTreeWidgetItem& item, const std::string& line);
    void Recolour();

    QTreeWidget* grid_;
    TGridLayout layout_;
    bool colouring_ = false;  // set once the rules were loaded (the dialog was opened)
};

}  // namespace vesk::ui
