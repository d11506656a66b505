/*
 * Decides what one host menu call does: it records the host context first, refuses the task-window
 * menu while the system is not initialised, and otherwise opens the window through the given
 * opener. Any other menu only gets a message naming its id.
 */
#include "module/entry.h"

#include "common/text.h"
#include "common/ui_services.h"
#include "context/system_info.h"

namespace vesk {

std::intptr_t Entry(THostContext* context, const TaskWindowOpener& openTaskWindow) {
    SetHostContext(context);
    const bool initialised = IsSystemInitialised(HostSystemInfo());
    const bool taskWindowMenu = context->menuId == kTaskWindowMenuId;
    if (!initialised && taskWindowMenu) {
        Ui().ShowMessage(MessageKind::Information, "系统未初始化！"_gbk);
        return 0;
    }
    if (taskWindowMenu) {
        return openTaskWindow ? openTaskWindow() : 0;
    }
    Ui().ShowMessage(
        MessageKind::Information,
        "该模块不可用 MenuID: "_gbk + std::to_string(static_cast<std::int16_t>(context->menuId)));
    return 0;
}

}  // namespace vesk
