/*
 * A colour-settings dialog over a TColorSet presenter, plus converters between 0x00BBGGRR integers
 * and QColor. The constructor fills the field combo from the presenter's choices, and the first
 * show loads the settings through presenter Show with the stored key and section, then draws one
 * row per value. Choosing another field calls SelectChoice and redraws the rows; a check box
 * forwards to SetTicked; a mouse release on a swatch, caught by the event filter, opens the colour
 * picker and stores the result through SetColour. Presenter errors go to a message box and leave
 * the dialog open.
 */
#include "ui/color_set_form.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "common/ui_services.h"
#include "ui/qt_text.h"

namespace vesk::ui {
namespace {

// Swatches are this many pixels wide and end at x = 260, the right edge of the row's line.
constexpr int kSwatchWidth = 18;

// Paints through a style sheet and also keeps the raw value in the dynamic property "bgr", so the
// colour can be read back off the widget.
void SetSwatchColour(QFrame& swatch, std::uint32_t bgr) {
    swatch.setStyleSheet(QStringLiteral("background-color: %1;").arg(ColourOf(bgr).name()));
    swatch.setProperty("bgr", static_cast<uint>(bgr));
}

}  // namespace

// Red comes from the low byte, green from the next, blue from the third; the top byte is ignored.
// Example: 0x000000FF gives (255, 0, 0) and 0x00FF0000 gives (0, 0, 255).
QColor ColourOf(std::uint32_t bgr) {
    return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                  static_cast<int>((bgr >> 16) & 0xFF));
}

// The inverse of ColourOf, with alpha dropped: QColor(255, 128, 0) gives 0x000080FF.
std::uint32_t BgrOf(const QColor& colour) {
    return static_cast<std::uint32_t>(colour.red()) |
           (static_cast<std::uint32_t>(colour.green()) << 8) |
           (static_cast<std::uint32_t>(colour.blue()) << 16);
}

TfrmColorSet::TfrmColorSet(TColorSet presenter, std::string settingsKey, std::string section,
                           QWidget* parent)
    : QDialog(parent),
      presenter_(std::move(presenter)),
      settingsKey_(std::move(settingsKey)),
      section_(std::move(section)) {
    setObjectName(QStringLiteral("frmColorSet"));
    setWindowTitle(QStringLiteral("颜色设置"));
    auto* group = new QGroupBox(QStringLiteral("自定义颜色设置"), this);
    auto* label = new QLabel(QStringLiteral("字段名称"), group);
    QxcboFieldName_ = new QComboBox(group);
    QxcboFieldName_->setObjectName(QStringLiteral("QxcboFieldName"));
    // Items are added in the presenter's order, so a combo index is the presenter's choice index;
    // the handler below compares the two directly.
    for (const auto& choice : presenter_.Choices()) {
        QxcboFieldName_->addItem(FromGbk(GetField(choice, 1, '|')));
    }
    ScrollBox_ = new QScrollArea(group);
    ScrollBox_->setObjectName(QStringLiteral("ScrollBox"));
    ScrollBox_->setWidgetResizable(true);
    auto* fieldRow = new QHBoxLayout;
    fieldRow->addWidget(label);
    fieldRow->addWidget(QxcboFieldName_, 1);
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addLayout(fieldRow);
    groupLayout->addWidget(ScrollBox_, 1);

    auto* ok = new QPushButton(QStringLiteral("确认"), this);
    ok->setObjectName(QStringLiteral("QxbtnOK"));
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("QxbtnCancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group, 1);
    layout->addLayout(buttons);
    resize(300, 360);

    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(QxcboFieldName_, &QComboBox::currentIndexChanged, this, [this](int index) {
        // showEvent's setCurrentIndex fires this signal with the index the presenter already
        // holds; returning here stops that from selecting the same choice again.
        if (index == presenter_.ChoiceIndex()) {
            return;
        }
        try {
            presenter_.SelectChoice(index);
        } catch (const std::exception& error) {
            Ui().ShowMessage(MessageKind::Error, error.what());
        }
        // Runs even when SelectChoice threw, so the rows show whatever state the presenter kept.
        ShowValues();
    });
}

void TfrmColorSet::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Loading happens only on the first show, so hiding and showing again keeps the edits not yet
    // stored.
    if (shown_) {
        return;
    }
    shown_ = true;
    try {
        presenter_.Show(settingsKey_, section_);
    } catch (const std::exception& error) {
        Ui().ShowMessage(MessageKind::Error, error.what());
    }
    QxcboFieldName_->setCurrentIndex(presenter_.ChoiceIndex());
    ShowValues();
}

// QScrollArea::setWidget destroys the previous container, so the old swatch pointers die with it
// and the list is cleared before it is rebuilt.
void TfrmColorSet::ShowValues() {
    swatches_.clear();
    auto* box = new QWidget;
    const auto& values = presenter_.Values();
    for (std::size_t i = 0; i < values.size(); ++i) {
        const auto& value = values[i];
        auto* check = new QCheckBox(FromGbk(value.caption), box);
        check->setObjectName(QStringLiteral("CheckBox%1").arg(i));
        check->setChecked(value.ticked);
        // Rows are placed by hand: each takes the check box height plus 5 px, starting at 6. With
        // a height of 20, rows start at 6, 31, 56.
        const int top = (check->sizeHint().height() + 5) * static_cast<int>(i) + 6;
        check->move(10, top);
        auto* bevel = new QFrame(box);
        bevel->setObjectName(QStringLiteral("Bevel%1").arg(i));
        bevel->setFrameShape(QFrame::HLine);
        bevel->setGeometry(0, top + check->sizeHint().height() + 2, 260, 2);
        auto* swatch = new QFrame(box);
        swatch->setObjectName(QStringLiteral("SHAPE%1").arg(i));
        swatch->setGeometry(260 - kSwatchWidth, top, kSwatchWidth, check->sizeHint().height());
        SetSwatchColour(*swatch, value.colour);
        // Clicks on the swatch reach eventFilter, which finds the value by the swatch's position
        // in swatches_; that position equals i.
        swatch->installEventFilter(this);
        swatches_.push_back(swatch);
        connect(check, &QCheckBox::toggled, this,
                [this, i](bool ticked) { presenter_.SetTicked(i, ticked); });
        // Grows with every row so the scroll area can reach the last one; with no values the
        // container keeps its default size.
        box->setMinimumHeight(top + check->sizeHint().height() + 8);
    }
    ScrollBox_->setWidget(box);
}

void TfrmColorSet::PickColour(std::size_t value) {
    // Opens the picker at the value's current colour; Cancel returns an invalid colour and nothing
    // changes.
    const QColor chosen =
        QColorDialog::getColor(ColourOf(presenter_.Values().at(value).colour), this);
    if (chosen.isValid()) {
        presenter_.SetColour(value, BgrOf(chosen));
        SetSwatchColour(*swatches_.at(value), BgrOf(chosen));
    }
}

bool TfrmColorSet::eventFilter(QObject* watched, QEvent* event) {
    // Only a mouse release on a swatch is consumed; every other event goes to the base class.
    if (event->type() == QEvent::MouseButtonRelease) {
        for (std::size_t i = 0; i < swatches_.size(); ++i) {
            if (swatches_[i] == watched) {
                PickColour(i);
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace vesk::ui
