#pragma once

#include <filesystem>

namespace vesk::runner {

// Writes the demo's program folder under `demoFolder`: VESK.ini with the fund type and tasks 1 to
// 5, 6, 8 and 9 ticked to run at once, and DBF interface files of bond and fund information, bond
// quotes and fund net values dated `today` (their paths carry the YYYYMMDD placeholder); sample
// workbooks of the four Excel imports with their templates, and task "A" importing the index
// weights workbook; DaRezur.INI with the NC export (task 9) writing files/nc/ for the last three
// working days up to `today`, the days the back office's demo has export rows for. Returns the
// program folder.
std::filesystem::path WriteDemoFiles(const std::filesystem::path& demoFolder, int today);

// Writes the demo's JSZ net-value file for `today` (its task "8" is in the demo's VESK.ini), dated
// the back office's previous business date, and JSZNorvaneInterface.ini with the bands of the demo
// asset groups, so that the file's net values become risk thresholds.
void WriteJszDemoFiles(const std::filesystem::path& demoFolder, int today,
                       int previousBusinessDate);

// Writes the demo's VESK_WIND_BANK.ini into the program folder `home`: every part of the Wind
// synchronisation switched on, pages of 500 rows, run on the stand-in's demo information
// database (FDBNAME windzx) through its information query 6910.
void WriteDemoWindSettings(const std::filesystem::path& home);

}  // namespace vesk::runner
