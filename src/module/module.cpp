// The module library the host loads at run time. Loading it opens nothing; the first Entry call
// installs the Qt services (message boxes, the progress window), and every call then runs the
// module's entry with the Qt task window.
//
// Contract with the host:
// - Entry is called on the thread that runs the host's QApplication.
// - The task window opens as a maximised sub-window of the host's MDI area: the QMdiArea that is
//   the central widget of the application's active window when that is a QMainWindow, otherwise
//   of the first top-level QMainWindow whose central widget is a QMdiArea. The area (and so the
//   application) owns the window; closing it frees it. Without such an area the window opens as
//   a maximised top-level window that frees itself when closed.
// - The returned handle is the TfrmTransMission (a QWidget) or 0. The host does not need it.
// - Nothing escapes Entry: any failure is shown in an error box and Entry returns 0.
#include "module/module.h"

#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <cstdio>
#include <exception>

#include "common/text.h"
#include "common/ui_services.h"
#include "module/builtin_operations.h"
#include "module/entry.h"
#include "ui/comm_progress_form.h"
#include "ui/qt_ui_services.h"
#include "ui/trans_mission_form.h"
#include "ui/trans_mission_set_form.h"

namespace {

QMdiArea* MdiAreaOf(QWidget* window) {
    auto* main = qobject_cast<QMainWindow*>(window);
    return main ? qobject_cast<QMdiArea*>(main->centralWidget()) : nullptr;
}

QMdiArea* HostMdiArea() {
    if (QMdiArea* area = MdiAreaOf(QApplication::activeWindow())) {
        return area;
    }
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (QMdiArea* area = MdiAreaOf(window)) {
            return area;
        }
    }
    return nullptr;
}

std::intptr_t OpenTaskWindow() {
    auto operations = vesk::BuiltInOperations();
    operations.settingsDialog = vesk::ui::ShowTransMissionSet;
    auto* form = new vesk::ui::TfrmTransMission(std::move(operations));
    if (QMdiArea* area = HostMdiArea()) {
        QMdiSubWindow* sub = area->addSubWindow(form);
        sub->setAttribute(Qt::WA_DeleteOnClose);
        sub->showMaximized();
    } else {
        form->showMaximized();
    }
    return reinterpret_cast<std::intptr_t>(form);
}

void InstallQtServicesOnce() {
    static bool installed = false;
    if (installed) {
        return;
    }
    static vesk::ui::QtUiServices qtUi;
    vesk::InstallUi(&qtUi);
    vesk::ui::InstallQtProgressView();
    installed = true;
}

void ReportFailure(const std::string& gbkText) noexcept {
    try {
        vesk::Ui().ShowMessage(vesk::MessageKind::Error, gbkText);
    } catch (...) {
        std::fputs(vesk::Utf8(gbkText).c_str(), stderr);
        std::fputc('\n', stderr);
    }
}

}  // namespace

extern "C" VESK_MODULE_EXPORT std::intptr_t VESK_STDCALL Entry(vesk::THostContext* context) {
    try {
        // Widgets need the host's QApplication; a host without one gets nothing opened.
        if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
            std::fputs("vesk: Entry needs a running QApplication\n", stderr);
            return 0;
        }
        InstallQtServicesOnce();
        return vesk::Entry(context, OpenTaskWindow);
    } catch (const std::exception& error) {
        ReportFailure(error.what());
    } catch (...) {
        ReportFailure(vesk::Gbk("模块内部错误"));
    }
    return 0;
}
