#include "context/host.h"

#include <cstring>
#include <map>
#include <memory>

#include "common/error.h"
#include "common/ini_file.h"
#include "common/program_dir.h"
#include "common/text.h"
#include "middleware/session.h"

namespace vesk {
namespace {

THostContext* gHostContext = nullptr;

}  // namespace

void SetHostContext(THostContext* context) {
    gHostContext = context;
    SetSessionSource([] {
        const auto& host = HostContext();
        return TMiddlewareSession{host.commClient,      host.routingNo,     host.branchNo,
                                  host.operatorCode,    OperatorPassword(), host.stationNo,
                                  host.interfaceVersion};
    });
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

std::string GetExePath() {
    return ProgramDir();
}

IniFile& OrganIni() {
    // Under a host the program folder never moves, so this is one object for the module's life.
    // Tests and the runner's --home point the folder elsewhere; each folder keeps its own object
    // so that a reference handed out earlier stays valid.
    static std::map<std::string, std::unique_ptr<IniFile>> organIni;
    const std::string path = GetExePath() + "DaRezur.INI";
    auto& file = organIni[path];
    if (!file) {
        file = std::make_unique<IniFile>(path);
    }
    return *file;
}

}  // namespace vesk
