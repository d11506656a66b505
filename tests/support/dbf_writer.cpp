#include "support/dbf_writer.h"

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
            table.Fields(static_cast<int>(i)).SetAsString(row[i]);
        }
        table.Post();
    }
}

}  // namespace vesk::test
