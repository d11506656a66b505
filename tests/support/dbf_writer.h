#pragma once

#include <string>
#include <vector>

#include "common/strutils.h"

namespace vesk::test {

// Creates a DBF file from definition lines "name|type|length|decimals" and appends `rows`, each
// holding values in field order. Throws when the file cannot be written.
void WriteDbfTable(const std::string& path, const StringList& definitions,
                   const std::vector<StringList>& rows);

}  // namespace vesk::test
