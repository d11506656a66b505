#pragma once

#include <string>
#include <vector>

#include "common/strutils.h"

namespace vesk::test {

// Creates a DBF file from definition lines "name|type|length|decimals" and appends `rows`, each
// holding values in field order. Throws when the file cannot be written.
void WriteDbfTable(const std::string& path, const StringList& definitions,
                   const std::vector<StringList>& rows);
// Puts the deletion mark "*" on record `number` (1-based) of a DBF file, as another program
// deleting it would.
void MarkDbfRecordDeleted(const std::string& path, int number);

}  // namespace vesk::test
