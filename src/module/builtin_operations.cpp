#include "module/builtin_operations.h"

#include "imports/dbf_import.h"

namespace vesk {

MissionOperations BuiltInOperations() {
    MissionOperations operations;
    operations.dbfImport = [](TTransMission& window, TMission& mission) {
        ImportDbfFile(window, mission);
    };
    return operations;
}

}  // namespace vesk
