#pragma once

#include <stdexcept>
#include <string>
#include <vector>

// The two kinds of NC interface file, written from the rows of an export answer. Their layout is
// written up in docs/nc-interface-files.md. Both are saved whole through SafeFileWriter
// (common/safe_save.h): a reader of the folder never sees half a file, two programs writing one
// file leave one of their files, and a failure leaves the previous file of that name as it was.
// A read-only target is not replaced.
namespace vesk {

class TUnpackSection;

// Writes table "5" + subKind ('1', '2' or '3') of `day` (YYYYMMDD) as comma-separated GBK text
// with CRLF line ends: a header of the column names, then one line per row of `rows` (walked from
// its first row). Throws Error when a column is missing from a non-empty answer, or
// path + "写入失败" and the system's reason when the file cannot be written or the target cannot
// be replaced; the target is then untouched.
void WriteNcTextFile(const std::string& path, char subKind, int day, TUnpackSection& rows);

// A value that a field of an NC file cannot hold. The file is not written; unlike other failures
// it does not end the export, which goes on with the next file. The text names field and value.
class NcFieldValueError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A character field of a DBF file whose values were cut to its width, and how many.
struct NcCutField {
    std::string name;
    int values = 0;
};

// Writes table "5" + subKind ('6' or '7') as a DBF file with the fields of the definition table,
// one record per row of `rows`, each field set from the column of its lower-case name. Numbers
// go into N fields with the field's decimals, rounded half away from zero; a value that is not a
// number or does not fit the field throws NcFieldValueError and the target stays as it was.
// Character fields keep what fits their width, cut at a character boundary; the fields cut are
// returned. Throws Error when a column is missing, the DBF class fails, the file cannot be
// written or put in a place where nothing stood (path + "创建失败" and the reason), or an
// existing target cannot be replaced ("预创建的DBF文件已存在，并在删除时失败，请检查。文件名:" +
// path and the reason).
std::vector<NcCutField> WriteNcDbfFile(const std::string& path, char subKind, TUnpackSection& rows);

// The item a text file holds for `value`: the value itself, or, when it holds a comma, a double
// quote, a CR or a LF, the value in double quotes with its inner quotes doubled, so that every
// line keeps its columns.
std::string NcTextItem(const std::string& value);

}  // namespace vesk
