#pragma once

#include <string>
#include <string_view>

#include "common/strutils.h"

// The field definition table of the NC interface files: which columns each file has and in which
// order. It is data in one place, from which the text files' header and the DBF files' layout are
// both built, so the two kinds of file can never disagree about a table.
namespace vesk {

// Every definition line, GBK, in table order: code "|" name "|" type "|" length "|" decimals "|"
// caption, where the code is the interface type "5" followed by the sub kind ("51" ... "57").
// The text tables (51, 52, 53) fix names and captions only: their columns have no type or width,
// so those parts are empty.
const StringList& NcFieldDefinitions();

// The lines of one table ("51"), without their code: name "|" type "|" length "|" decimals "|"
// caption, as CreateDBF takes them. Empty for a code the table does not hold.
StringList NcTableDefinitions(std::string_view code);

// The column names of one table as the files and the export answer name them: each field name in
// lower case without surrounding blanks.
StringList NcColumnNames(std::string_view code);

// A field name as a column name: lower case (ASCII letters only, GBK bytes untouched), trimmed.
std::string NcColumnName(std::string_view fieldName);

}  // namespace vesk
