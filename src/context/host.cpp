#include "context/host.h"

#include <cstring>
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
