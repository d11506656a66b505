#pragma once

#include <filesystem>

// The demo's information database: a file NAME.db in the data folder, reached by the module's SQL
// as NAME..table through the information query. Its tables are shaped as a market-data vendor
// delivers them: one table per subject, named TB_OBJECT_<subject>, keyed by the vendor's object
// id OB_OBJECT_ID, with columns F<n>_<subject> (docs/backoffice.md lists them).
namespace vesk::backoffice {

// The name the demo's VESK_WIND_BANK.ini gives as FDBNAME.
inline constexpr const char* kDemoInfoDatabase = "windzx";

// How many rows of each kind the information database holds.
struct InfoDatabaseSize {
    int shanghaiStocks = 1500;
    int shenzhenStocks = 1500;
    int exchangeFunds = 400;
    int exchangeBonds = 800;
    int interbankBonds = 1500;
    int openEndFunds = 1200;
};

// Creates `file` with the vendor tables when they are missing and fills them, unless they already
// hold rows (seeding twice changes nothing). The rows are the same on every run. Throws Error.
void SeedInfoDatabase(const std::filesystem::path& file, const InfoDatabaseSize& size = {});

}  // namespace vesk::backoffice
