/*
 * Builds the host's main window around an MDI area and a business menu whose entries each carry a
 * menu id. Triggering an entry goes through OpenMenu to the module's Entry with the session's
 * context for that id. The session and module library are held by reference, so both must outlive
 * the window.
 */
#include "host/main_window.h"

#include <QAction>
#include <QMdiArea>
#include <QMenuBar>
#include <QStatusBar>

#include "host/host_setup.h"
#include "host/module_library.h"

namespace vesk::host {

HostMainWindow::HostMainWindow(HostSession& session, const ModuleLibrary& module, QWidget* parent)
    : QMainWindow(parent), session_(session), module_(module) {
    setObjectName(QStringLiteral("frmHostMain"));
    setWindowTitle(
        QStringLiteral("投资管理系统 - %1").arg(QString::fromStdString(session.Description())));
    mdiArea_ = new QMdiArea(this);
    mdiArea_->setObjectName(QStringLiteral("mdiArea"));
    setCentralWidget(mdiArea_);

    QMenu* modules = menuBar()->addMenu(QStringLiteral("业务(&B)"));
    const struct {
        std::uint16_t menuId;
        const char* caption;
    } entries[] = {{kTaskWindowMenu, "转换任务"}, {kOtherModuleMenu, "其他模块"}};
    for (const auto& entry : entries) {
        QAction* action = modules->addAction(QString::fromUtf8(entry.caption));
        action->setData(entry.menuId);
        // The id is copied into the lambda because `entries` is a local array that is gone once
        // the constructor returns; each action keeps its own entry's id.
        const std::uint16_t menuId = entry.menuId;
        connect(action, &QAction::triggered, this, [this, menuId] { OpenMenu(menuId); });
    }
    modules->addSeparator();
    modules->addAction(QStringLiteral("退出(&X)"), this, &QWidget::close);
    statusBar()->showMessage(
        QStringLiteral("模块：%1").arg(QString::fromStdString(module.Path().string())));
}

// Returns whatever the module's Entry returns for the context built for `menuId`; the menu's
// lambdas discard it.
std::intptr_t HostMainWindow::OpenMenu(std::uint16_t menuId) {
    return module_.Entry(session_.ContextFor(menuId));
}

}  // namespace vesk::host
