#pragma once

#include <QComboBox>

#include <string>

#include "common/strutils.h"

namespace vesk::ui {

// A multi-choice list in a combo box: every item (code + "|" + caption) has a tick, and the
// box's text is the codes of the ticked items joined by ",", the form in which the back office
// takes lists of projects and departments. Clicking an item ticks or unticks it and keeps the
// list open.
class TCheckComboBox : public QComboBox {
    Q_OBJECT

  public:
    explicit TCheckComboBox(QWidget* parent = nullptr);

    static constexpr char kSeparator = ',';

    // GBK items code + "|" + caption, none ticked.
    void SetItems(const StringList& items);
    // The ticked codes joined by ",", GBK.
    std::string Text() const;
    // Ticks exactly the items whose code is one of the ","-separated codes of `text`.
    void SetText(const std::string& text);
    void SetItemChecked(int index, bool checked);
    bool ItemChecked(int index) const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void ShowText();
};

}  // namespace vesk::ui
