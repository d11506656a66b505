/*
 * Builds DBF tables for tests by creating the file from field definitions, then appending and
 * posting each row in turn through TQxDBFx. A second helper marks a record deleted by writing the
 * flag byte straight into the file, bypassing the table class.
 */
#include "support/dbf_writer.h"

#include <fstream>
#include <stdexcept>

#include "dbf/qx_dbf.h"

namespace vesk::test {

void WriteDbfTable(const std::string& path, const StringList& definitions,
                   const std::vector<StringList>& rows) {
    if (!CreateDBF(path, definitions)) {
        throw std::runtime_error("cannot create " + path);
    }
    TQxDBFx table;
    table.SetFileName(path);
    table.Open();
    for (const auto& row : rows) {
        table.Append();
        for (std::size_t i = 0; i < row.size(); ++i) {
            // Values are set by position, so each row lists its values in the order of the
            // definitions.
            table.Fields(static_cast<int>(i)).SetAsString(row[i]);
        }
        table.Post();
    }
}

void MarkDbfRecordDeleted(const std::string& path, int number) {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    unsigned char header[12] = {};
    file.read(reinterpret_cast<char*>(header), sizeof header);
    // In the DBF header, bytes 8 and 9 hold the header length and bytes 10 and 11 the record
    // length, both little-endian. Record n starts at headerLength + (n-1) * recordLength, and its
    // first byte is the deletion flag. For example, a 97-byte header with 20-byte records puts
    // record 3 at offset 137.
    const long headerLength = header[8] | (header[9] << 8);
    const long recordLength = header[10] | (header[11] << 8);
    file.seekp(headerLength + (number - 1) * recordLength);
    file.put('*');
    // The stream state is sticky, so this one check also catches a failed open, read or seek.
    if (!file) {
        throw std::runtime_error("cannot mark a record of " + path);
    }
}

}  // namespace vesk::test
