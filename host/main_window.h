#pragma once

#include <QMainWindow>

#include <cstdint>

class QMdiArea;

namespace vesk::host {

class HostSession;
class ModuleLibrary;

// Menu entries of the module, by menu id.
inline constexpr std::uint16_t kTaskWindowMenu = 794;
inline constexpr std::uint16_t kOtherModuleMenu = 795;

// The host's main window: an MDI area as central widget (the module opens its window there) and
// a menu whose entries call the module with their menu id. The session and the library must
// outlive the window.
class HostMainWindow : public QMainWindow {
    Q_OBJECT

  public:
    HostMainWindow(HostSession& session, const ModuleLibrary& module, QWidget* parent = nullptr);

    QMdiArea* MdiArea() const { return mdiArea_; }
    // What a menu entry does: calls Entry with the context for `menuId`.
    std::intptr_t OpenMenu(std::uint16_t menuId);

  private:
    HostSession& session_;
    const ModuleLibrary& module_;
    QMdiArea* mdiArea_ = nullptr;
};

}  // namespace vesk::host
