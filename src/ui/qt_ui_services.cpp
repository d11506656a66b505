/*
 * Carries the core's message requests to Qt. ShowMessage converts the GBK text for a box and maps
 * the kind to an information, critical or question box over the active window; ProcessMessages
 * runs one pass of pending events.
 */
#include "ui/qt_ui_services.h"

#include <QApplication>
#include <QMessageBox>

#include "ui/qt_text.h"

namespace vesk::ui {
namespace {

// Texts of the core break lines with carriage returns, which a Qt box does not show as breaks.
QString BoxText(const std::string& gbk) {
    QString text = FromGbk(gbk);
    // Pairs go first, so that "\r\n" becomes one break and not two.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

}  // namespace

MessageAnswer QtUiServices::ShowMessage(MessageKind kind, const std::string& text) {
    QWidget* owner = QApplication::activeWindow();
    const QString title = QGuiApplication::applicationDisplayName();
    switch (kind) {
        case MessageKind::Information:
            QMessageBox::information(owner, title, BoxText(text), QMessageBox::Ok);
            return MessageAnswer::Ok;
        case MessageKind::Error:
            QMessageBox::critical(owner, title, BoxText(text), QMessageBox::Ok);
            return MessageAnswer::Ok;
        case MessageKind::Confirmation:
            break;
    }
    // A confirmation falls out of the switch to here. Ok is the default button, and anything but
    // Ok counts as Cancel.
    const auto pressed = QMessageBox::question(
        owner, title, BoxText(text), QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok);
    return pressed == QMessageBox::Ok ? MessageAnswer::Ok : MessageAnswer::Cancel;
}

void QtUiServices::ProcessMessages() {
    QCoreApplication::processEvents();
}

}  // namespace vesk::ui
