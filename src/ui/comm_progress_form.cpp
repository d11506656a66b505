#include "ui/comm_progress_form.h"

#include <algorithm>
#include <limits>

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "ui/qt_text.h"

namespace vesk::ui {
namespace {

constexpr int kPanelHeight = 49;
constexpr int kBarHeight = 16;

QFont PanelFont() {
    QFont font;
    // The back office's own font first; Linux and later Windows installs name the same face
    // differently, and Qt falls back to the default font when none of them is present.
    font.setFamilies(
        {QStringLiteral("楷体_GB2312"), QStringLiteral("AR PL UKai CN"), QStringLiteral("KaiTi")});
    font.setPixelSize(14);
    font.setBold(true);
    return font;
}

// The view that TCommProgress owns. The window itself is released with deleteLater: the
// progress object may be closed by an operation that runs inside one of the window's own
// handlers (a timer tick during the stop confirmation), and the window must outlive that
// handler.
class QtProgressView final : public ProgressView {
  public:
    QtProgressView() : form_(new TfrmCommProgressX) {}
    ~QtProgressView() override {
        if (form_) {
            form_->hide();
            form_->deleteLater();
        }
    }
    QtProgressView(const QtProgressView&) = delete;
    QtProgressView& operator=(const QtProgressView&) = delete;

    void Show(const ProgressState& state) override {
        if (form_) {
            form_->ShowState(state);
        }
    }

  private:
    QPointer<TfrmCommProgressX> form_;
};

}  // namespace

TfrmCommProgressX::TfrmCommProgressX(QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("frmCommProgressX"));
    setWindowTitle(QStringLiteral("通讯状态显示"));

    QPalette blue = palette();
    blue.setColor(QPalette::WindowText, Qt::blue);
    blue.setColor(QPalette::ButtonText, Qt::blue);
    setPalette(blue);

    // Raised outer bevel around a lowered inner one.
    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setFixedHeight(kPanelHeight);
    panelText_ = new QLabel(panel);
    panelFullText_ = QStringLiteral("正在与中间件通讯，请稍候...");
    panelText_->setObjectName(QStringLiteral("Panel1Text"));
    panelText_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panelText_->setAlignment(Qt::AlignCenter);
    panelText_->setFont(PanelFont());
    panelText_->installEventFilter(this);
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(1, 1, 1, 1);
    panelLayout->addWidget(panelText_);

    // "i/N" in the bar itself: the panel keeps the operation's own text.
    pbCount_ = new QProgressBar(this);
    pbCount_->setObjectName(QStringLiteral("pbCount"));
    pbCount_->setFixedHeight(kBarHeight);
    pbCount_->setTextVisible(true);
    pbCount_->setAlignment(Qt::AlignCenter);
    pbCount_->setVisible(false);

    hbbStop_ = new QPushButton(QStringLiteral("停止"), this);
    hbbStop_->setObjectName(QStringLiteral("hbbStop"));
    connect(hbbStop_, &QPushButton::clicked, this, &TfrmCommProgressX::hbbStopClick);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->addWidget(panel);
    auto* barRow = new QHBoxLayout;
    barRow->setContentsMargins(8, 0, 8, 0);
    barRow->addWidget(pbCount_);
    layout->addLayout(barRow);
    layout->addWidget(hbbStop_, 0, Qt::AlignHCenter);
    // Room for the bar from the start, so that the window does not jump when counting begins.
    setFixedSize(360, kPanelHeight + kBarHeight + 54);
    ShowPanelText(panelFullText_);
}

void TfrmCommProgressX::ShowState(const ProgressState& state) {
    setWindowTitle(FromGbk(state.caption));
    ShowPanelText(FromGbk(state.panelText));
    ShowCount(state.count);
    if (!placed_) {
        CentreOnOwner();
        placed_ = true;
    }
    show();
}

void TfrmCommProgressX::ShowPanelText(const QString& text) {
    panelFullText_ = text;
    // A long path ("正在导出" + file) keeps its start and its file name: the middle gives way.
    const int room = panelText_->contentsRect().width() - 2 * panelText_->margin();
    panelText_->setText(panelText_->fontMetrics().elidedText(text, Qt::ElideMiddle, room));
    panelText_->setToolTip(panelText_->text() == text ? QString() : text);
}

void TfrmCommProgressX::ShowCount(const ProgressCount& count) {
    if (count.total <= 0) {
        pbCount_->setVisible(false);
        return;
    }
    // A bar counts in int; a larger total is scaled, the text still says the true counts.
    constexpr std::int64_t kMost = std::numeric_limits<int>::max();
    const std::int64_t scale = count.total / kMost + 1;
    pbCount_->setRange(0, static_cast<int>(count.total / scale));
    pbCount_->setValue(static_cast<int>(std::min(count.done, count.total) / scale));
    pbCount_->setFormat(QStringLiteral("%1/%2").arg(count.done).arg(count.total));
    pbCount_->setVisible(true);
}

bool TfrmCommProgressX::eventFilter(QObject* watched, QEvent* event) {
    if (watched == panelText_ && event->type() == QEvent::Resize) {
        ShowPanelText(panelFullText_);
    }
    return QWidget::eventFilter(watched, event);
}

QString TfrmCommProgressX::PanelText() const {
    return panelFullText_;
}

QString TfrmCommProgressX::ShownPanelText() const {
    return panelText_->text();
}

void TfrmCommProgressX::hbbStopClick() {
    if (auto* progress = CurrentProgress()) {
        progress->hbbStopClick();
    }
}

// Over the window the operation was started from; without one, the middle of the screen.
void TfrmCommProgressX::CentreOnOwner() {
    QRect area;
    if (QWidget* owner = QApplication::activeWindow(); owner && owner != this) {
        area = owner->frameGeometry();
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        area = screen->availableGeometry();
    }
    if (area.isValid()) {
        move(area.center() - rect().center());
    }
}

void InstallQtProgressView() {
    SetProgressViewFactory([] { return std::make_unique<QtProgressView>(); });
}

}  // namespace vesk::ui
