/*
 * Holds the process-wide session source and hands out its current session or client.
 */
#include "middleware/session.h"

#include "common/error.h"
#include "common/text.h"

namespace vesk {
namespace {

SessionSource gSessionSource;

}  // namespace

void SetSessionSource(SessionSource source) {
    gSessionSource = std::move(source);
}

TMiddlewareSession CurrentSession() {
    // Empty until SetSessionSource is called; after that, each call asks the source again and
    // returns a copy.
    if (!gSessionSource) {
        throw Error("模块尚未由主程序启动"_gbk);
    }
    return gSessionSource();
}

TCommClient& SessionClient() {
    auto* client = CurrentSession().client;
    if (!client) {
        throw Error("主程序没有提供中间件连接"_gbk);
    }
    return *client;
}

}  // namespace vesk
