#pragma once

#include <string>
#include <vector>

#include "backoffice/database.h"

// The tables of the back-office stand-in (docs/backoffice.md) and its demo data.
namespace vesk::backoffice {

// Creates every table and view that is missing (derezuze2 and qxwinsql2); existing ones and
// their rows are kept.
void CreateSchema(Database& database);

// The interface-export table of sub kind `subKind` of interface type 5 ("derezuze2.ncexport51"
// …) and its columns in file order; empty for a sub kind that has none (only 1, 2, 3, 6, 7).
std::string ExportTableName(char subKind);
std::vector<std::string> ExportColumns(char subKind);

// Fills the demo reference data. Rows whose key is already there are left as they are, so seeding
// twice changes nothing. Also runs InitialiseToday.
void SeedDemo(Database& database);

// Makes today (vesk::TodayAsInt(), which honours the clock seam) the business date:
// l_lastinit_date := l_init_date, l_init_date := today; a systeminfo row is made when there is
// none. Does nothing when l_init_date is already today.
void InitialiseToday(Database& database);

}  // namespace vesk::backoffice
