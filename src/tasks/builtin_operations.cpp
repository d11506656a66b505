/*
 * Builds the task window's built-in operations; its only one, the DBF import, forwards to
 * ImportDbfFile.
 */
#include "imports/dbf_import.h"
#include "tasks/trans_mission.h"

namespace vesk {

MissionOperations BuiltInOperations() {
    MissionOperations operations;
    operations.dbfImport = [](TTransMission& window, TMission& mission) {
        ImportDbfFile(window, mission);
    };
    return operations;
}

}  // namespace vesk
