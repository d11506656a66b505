/*
 * Drives a QTreeWidget as a flat grid of '|'-separated lines. Columns are added through layout_,
 * which decides each caption, width, visibility and tag. Each row keeps its whole source line in
 * column 0's UserRole, so Rows and Cell read the line rather than the shown texts. Pressing C
 * opens the colour rules dialog, and Recolour then paints each row by the rule layout_ picks for
 * it.
 */
#include "ui/class_dx_tree.h"

#include <QKeyEvent>
#include <QTreeWidget>

#include "common/ui_services.h"
#include "ui/color_set_form.h"
#include "ui/qt_text.h"

namespace vesk::ui {
namespace {

constexpr int kLineRole = Qt::UserRole;

// Reads back the full source line that ShowRow stored, not the text shown in column 0.
std::string LineOf(const QTreeWidgetItem& item) {
    return ToGbk(item.data(0, kLineRole).toString());
}

}  // namespace

TClassDxTree::TClassDxTree(QTreeWidget* grid, std::string name)
    : QObject(grid), grid_(grid), layout_(ToGbk(grid->objectName()), std::move(name)) {
    // The grid starts with no columns and AddColumn grows it one at a time; without root
    // decoration the rows show no expander indent.
    grid_->setColumnCount(0);
    grid_->setRootIsDecorated(false);
    grid_->installEventFilter(this);
    QPalette palette = grid_->palette();
    palette.setColor(QPalette::HighlightedText, Qt::white);
    grid_->setPalette(palette);
}

void TClassDxTree::AddColumn(const std::string& fieldName, const std::string& caption, bool visible,
                             int further, int band, int width, int decimals,
                             const std::string& format, std::uint8_t flag) {
    const int count = grid_->columnCount();
    const auto column = layout_.AddColumn(fieldName, caption, visible, further, band, width,
                                          decimals, format, flag, count);
    // When layout_ returns no column, the grid stays unchanged and the next call reuses the same
    // position.
    if (!column) {
        return;
    }
    grid_->setColumnCount(count + 1);
    auto* header = grid_->headerItem();
    header->setText(count, FromGbk(column->caption));
    const Qt::Alignment alignment =
        (column->rightAligned ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
    header->setTextAlignment(count, alignment);
    // The tag stored here is what ShowRow checks before filling the column.
    header->setData(count, Qt::UserRole, column->tag);
    grid_->setColumnWidth(count, column->width);
    grid_->setColumnHidden(count, !column->visible);
}

void TClassDxTree::FinishLayout() {
    layout_.FinishLayout();
}

void TClassDxTree::ShowRow(QTreeWidgetItem& item, const std::string& line) {
    item.setData(0, kLineRole, FromGbk(line));
    // Column c shows the field of the definition that created it (its tag - 1).
    int column = 0;
    const auto& definitions = layout_.Columns();
    // Field i of the line goes to column i while each header's tag equals its position plus one.
    // With tags 1, 2, 3, the line "a|b|c|d" shows a, b, c. The first mismatch stops the loop and
    // leaves later columns blank.
    for (std::size_t i = 0; i < definitions.size() && column < grid_->columnCount(); ++i) {
        const int tag = grid_->headerItem()->data(column, Qt::UserRole).toInt();
        if (tag - 1 != column) {
            break;
        }
        item.setText(column, FromGbk(GetField(line, static_cast<int>(i), '|')));
        item.setTextAlignment(column, Qt::Alignment(grid_->headerItem()->textAlignment(column)));
        ++column;
    }
}

void TClassDxTree::SetRows(const StringList& rows) {
    grid_->clear();
    for (const auto& line : rows) {
        auto* item = new QTreeWidgetItem(grid_);
        ShowRow(*item, line);
    }
    // New rows are painted at once when colouring is on.
    Recolour();
}

StringList TClassDxTree::Rows() const {
    StringList rows;
    for (int i = 0; i < grid_->topLevelItemCount(); ++i) {
        rows.push_back(LineOf(*grid_->topLevelItem(i)));
    }
    return rows;
}

std::string TClassDxTree::Cell(int row, const std::string& field) const {
    const auto* item = grid_->topLevelItem(row);
    const int index = layout_.FieldIndex(field);
    // Empty when the row is out of range, since topLevelItem gives null, or when the field is
    // unknown.
    return item && index >= 0 ? GetField(LineOf(*item), index, '|') : std::string();
}

void TClassDxTree::Recolour() {
    // With colouring off, nothing changes, and colours already set stay as they are.
    if (!colouring_) {
        return;
    }
    for (int i = 0; i < grid_->topLevelItemCount(); ++i) {
        auto* item = grid_->topLevelItem(i);
        const auto colour = layout_.RowColour(LineOf(*item));
        for (int c = 0; c < grid_->columnCount(); ++c) {
            if (colour) {
                // The low byte is red, the next green and the third blue: colour 255 gives
                // QColor(255, 0, 0).
                item->setForeground(c, QColor(static_cast<int>(*colour & 0xFF),
                                              static_cast<int>((*colour >> 8) & 0xFF),
                                              static_cast<int>((*colour >> 16) & 0xFF)));
            } else {
                // With no matching rule, the cell goes back to the palette's default text colour.
                item->setData(c, Qt::ForegroundRole, QVariant());
            }
        }
    }
}

void TClassDxTree::OpenColourDialog() {
    try {
        // Settings are loaded first so the dialog opens on the stored rules and the grid shows
        // them even if the dialog is cancelled.
        layout_.LoadColourSettings();
        colouring_ = !layout_.Rules().empty();
        Recolour();
        std::string values;
        std::string colours;
        for (const auto& rule : layout_.Rules()) {
            // Values and colours are each joined with a trailing '|': rules "A"/255 and "B"/65280
            // give "A|B|" and "255|65280|".
            values += rule.value + "|";
            colours += std::to_string(rule.colour) + "|";
        }
        TfrmColorSet dialog(
            TColorSet(layout_.FieldChoices(), layout_.ColourFieldCaption(), values, colours),
            layout_.SettingsKey(), layout_.SettingsSection(), grid_);
        if (dialog.exec() == QDialog::Accepted) {
            layout_.SaveColourSettings(dialog.Presenter().Choice());
            colouring_ = !layout_.Rules().empty();
            Recolour();
        }
    } catch (const std::exception& error) {
        // Any std::exception from loading, saving or the dialog becomes an error box, leaving the
        // grid as it stood.
        Ui().ShowMessage(MessageKind::Error, error.what());
    }
}

bool TClassDxTree::eventFilter(QObject* watched, QEvent* event) {
    if (watched == grid_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Any key whose text upper-cases to "C" opens the dialog, and the key is consumed.
        if (key->text().toUpper() == QStringLiteral("C")) {
            OpenColourDialog();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace vesk::ui
