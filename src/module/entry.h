#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "context/host.h"

namespace vesk {

constexpr std::uint16_t kTaskWindowMenuId = 794;

// Opens a new task window and returns it as a non-zero handle. The module library installs the
// Qt one; without one, Entry opens nothing and returns 0.
using TaskWindowOpener = std::function<std::intptr_t()>;
void SetTaskWindowOpener(TaskWindowOpener opener);

// The module's entry: stores the context, checks that the back office is initialised for today,
// opens the task window for menu 794. Returns the window handle or 0.
std::intptr_t Entry(THostContext* context);

}  // namespace vesk
