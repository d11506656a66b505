/*
 * Builds the table of mission operations by wrapping each import, sync and export routine in a
 * lambda with the signature the table expects, dropping any argument the routine does not use.
 * Only the Wind sync entry carries state: one WindSyncState is made per built table and handed to
 * every sync run started through it.
 */
#include "module/builtin_operations.h"

#include <memory>

#include "export/nc_export.h"
#include "imports/dbf_import.h"
#include "imports/excel_import.h"
#include "imports/index_weights.h"
#include "sync/wind_sync.h"

namespace vesk {

MissionOperations BuiltInOperations() {
    MissionOperations operations;
    operations.dbfImport = [](TTransMission& window, TMission& mission) {
        ImportDbfFile(window, mission);
    };
    // The window's Wind state lives as long as the window's copy of this table.
    operations.windSync = [state = std::make_shared<WindSyncState>()](
                              TTransMission& window, TMission&, bool showProgress) {
        RunWindSync(window, *state, showProgress);
    };
    operations.excelImport = [](TTransMission& window, TMission& mission) {
        ImportExcelFile(window, mission);
    };
    // The mission argument is ignored; only the path given by the caller reaches the weights
    // import.
    operations.indexWeights = [](TTransMission& window, TMission&, const std::string& path) {
        ImportIndexWeights(window, path);
    };
    operations.ncExport = [](TTransMission& window, TMission& mission) {
        ExportNcFiles(window, mission);
    };
    return operations;
}

}  // namespace vesk
