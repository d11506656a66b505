#pragma once

#include <filesystem>

namespace vesk::runner {

// Writes the demo's program folder under `demoFolder`: VESK.ini with the fund type and tasks 1 to
// 5 ticked to run at once, and DBF interface files of bond and fund information, bond quotes and
// fund net values dated `today` (their paths carry the YYYYMMDD placeholder). Returns the program
// folder.
std::filesystem::path WriteDemoFiles(const std::filesystem::path& demoFolder, int today);

}  // namespace vesk::runner
