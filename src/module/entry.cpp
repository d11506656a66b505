#include "entry/entry.h"

#include <cstring>
#include <memory>

#include "common/error.h"
#include "common/ini_file.h"
#include "common/program_dir.h"
#include "common/text.h"
#include "common/ui_services.h"
#include "entry/system_info.h"

namespace vesk {
namespace {

THostContext* gHostContext = nullptr;
TaskWindowOpener gTaskWindowOpener;

}  // namespace

void SetHostContext(THostContext* context) {
    gHostContext = context;
}

bool HasHostContext() {
    return gHostContext != nullptr;
}

THostContext& HostContext() {
    if (!gHostContext) {
        throw Error("模块尚未由主程序启动"_gbk);
    }
    return *gHostContext;
}

TCommClient& HostCommClient() {
    auto* client = HostContext().commClient;
    if (!client) {
        throw Error("主程序没有提供中间件连接"_gbk);
    }
    return *client;
}

TSystemInfo& HostSystemInfo() {
    auto* info = HostContext().systemInfo;
    if (!info) {
        throw Error("主程序没有提供系统信息"_gbk);
    }
    return *info;
}

std::string OperatorPassword() {
    const auto& password = HostContext().operatorPassword;
    return std::string(password, strnlen(password, sizeof password));
}

void SetTaskWindowOpener(TaskWindowOpener opener) {
    gTaskWindowOpener = std::move(opener);
}

std::intptr_t Entry(THostContext* context) {
    SetHostContext(context);
    const bool initialised = IsSystemInitialised(HostSystemInfo());
    const bool taskWindowMenu = context->menuId == kTaskWindowMenuId;
    if (!initialised && taskWindowMenu) {
        Ui().ShowMessage(MessageKind::Information, "系统未初始化！"_gbk);
        return 0;
    }
    if (taskWindowMenu) {
        return gTaskWindowOpener ? gTaskWindowOpener() : 0;
    }
    Ui().ShowMessage(
        MessageKind::Information,
        "该模块不可用 MenuID: "_gbk + std::to_string(static_cast<std::int16_t>(context->menuId)));
    return 0;
}

std::string GetExePath() {
    return ProgramDir();
}

IniFile& OrganIni() {
    static std::unique_ptr<IniFile> organIni;
    if (!organIni) {
        organIni = std::make_unique<IniFile>(GetExePath() + "DaRezur.INI");
    }
    return *organIni;
}

}  // namespace vesk
