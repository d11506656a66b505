#pragma once

#include <string>

#include "context/host_context.h"

namespace vesk {

class IniFile;

// Module-wide host context: set by every Entry call, never cleared. Accessors throw Error when no
// context was set (a programming fault of the caller, shown rather than crashing). Setting it also
// makes it the middleware's session, so every request carries the host's client and operator.
void SetHostContext(THostContext* context);
THostContext& HostContext();
TCommClient& HostCommClient();
TSystemInfo& HostSystemInfo();
std::string OperatorPassword();  // the context's zero-terminated password

// Folder of the host executable with a trailing separator; every INI file lives there.
std::string GetExePath();
// DaRezur.INI in that folder: opened on the first call, the same object afterwards.
IniFile& OrganIni();

}  // namespace vesk
