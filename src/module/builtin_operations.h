#pragma once

#include "tasks/trans_mission.h"

namespace vesk {

// The dispatch table of this build: every task family's operation, wired to the room that
// implements it.
MissionOperations BuiltInOperations();

}  // namespace vesk
