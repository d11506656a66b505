#pragma once

#include <QDialog>

#include <string>
#include <vector>

#include "context/grid_layout.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QScrollArea;

namespace vesk::ui {

// "颜色设置": the user's font colours of a grid by the values of one field. Shows the state of its
// TColorSet; a check box, a line and a colour swatch per value; a click on a swatch opens the
// colour picker. Accepted on 确认, with the choice in Presenter().Choice().
class TfrmColorSet : public QDialog {
    Q_OBJECT

  public:
    TfrmColorSet(TColorSet presenter, std::string settingsKey, std::string section,
                 QWidget* parent = nullptr);

    TColorSet& Presenter() { return presenter_; }

  protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void ShowValues();
    void PickColour(std::size_t value);

    TColorSet presenter_;
    std::string settingsKey_;
    std::string section_;
    bool shown_ = false;
    QComboBox* QxcboFieldName_ = nullptr;
    QScrollArea* ScrollBox_ = nullptr;
    std::vector<QFrame*> swatches_;
};

// 0x00BBGGRR, as the colour rules keep colours.
QColor ColourOf(std::uint32_t bgr);
std::uint32_t BgrOf(const QColor& colour);

}  // namespace vesk::ui
