#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "entry/host_context.h"

namespace vesk {

class IniFile;

constexpr std::uint16_t kTaskWindowMenuId = 794;

// Module-wide host context: set by every Entry call, never cleared. Accessors throw Error when no
// context was set (a programming fault of the caller, shown rather than crashing).
void SetHostContext(THostContext* context);
bool HasHostContext();
THostContext& HostContext();
TCommClient& HostCommClient();
TSystemInfo& HostSystemInfo();
std::string OperatorPassword();  // the context's zero-terminated password

// Opens a new task window and returns it as a non-zero handle. The module library installs the
// Qt one; without one, Entry opens nothing and returns 0.
using TaskWindowOpener = std::function<std::intptr_t()>;
void SetTaskWindowOpener(TaskWindowOpener opener);

// The module's entry: stores the context, checks that the back office is initialised for today,
// opens the task window for menu 794. Returns the window handle or 0.
std::intptr_t Entry(THostContext* context);

// Folder of the host executable with a trailing separator; every INI file lives there.
std::string GetExePath();
// DaRezur.INI in that folder: opened on the first call, the same object afterwards.
IniFile& OrganIni();

}  // namespace vesk
