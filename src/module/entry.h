#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "context/host.h"

namespace vesk {

constexpr std::uint16_t kTaskWindowMenuId = 794;

// Opens a new task window and returns it as a non-zero handle: the module library's Qt window,
// the runner's headless one.
using TaskWindowOpener = std::function<std::intptr_t()>;

// The module's entry: stores the context, checks that the back office is initialised for today,
// opens the task window for menu 794 through `openTaskWindow` (an empty one opens nothing).
// Returns the window handle or 0.
std::intptr_t Entry(THostContext* context, const TaskWindowOpener& openTaskWindow);

}  // namespace vesk
