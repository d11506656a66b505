#pragma once

#include <cstdint>
#include <functional>
#include <string>

// What every request of the module carries: the host's middleware client, its routing and the
// operator who signed in. The middleware does not know where these come from; the context room
// installs the host's source when the host hands the module its context record.
namespace vesk {

class TCommClient;

struct TMiddlewareSession {
    TCommClient* client = nullptr;
    std::uint16_t routingNo = 0;
    std::uint16_t branchNo = 0;
    std::int32_t operatorCode = 0;
    std::string operatorPassword;
    std::int32_t stationNo = 0;
    std::int32_t interfaceVersion = 0;
};

using SessionSource = std::function<TMiddlewareSession()>;
void SetSessionSource(SessionSource source);

// The current session. Throws Error when no host has started the module.
TMiddlewareSession CurrentSession();
// The session's client. Throws Error when the host gave none.
TCommClient& SessionClient();

}  // namespace vesk
