// libFuzzer target for opening and reading DBF files with TQxDBFx: the input is the file. Built
// and run by scripts/fuzz-dbf, not by the default build.
//
// Besides crashes and sanitizer reports it looks for two wrong results: a value longer than its
// field, and a table that reads other values, or fails elsewhere, when it reads ahead without
// locks than when it reads record by record under locks.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_input_file.h"

#include "common/error.h"
#include "dbf/qx_dbf.h"

namespace {

constexpr int kMaxReads = 2000;

// Everything the table shows of the current record, as one line.
void TakeRecord(vesk::TQxDBFx& table, std::string& seen) {
    seen += "#" + std::to_string(table.RecNo()) + (table.Bof() ? "B" : "") +
            (table.Eof() ? "E" : "") + ":";
    for (int i = 0; i < table.FieldCount(); ++i) {
        vesk::TField& field = table.Fields(i);
        const std::string value = field.AsString();
        fuzz::Check(value.size() <= static_cast<std::size_t>(field.Length()),
                    "value beyond its field");
        seen += value + "|" + std::to_string(field.AsInteger()) + "|";
        try {
            seen += std::to_string(field.AsFloat());
        } catch (const vesk::Error&) {
            seen += "-";
        }
        seen += ";";
    }
}

// Opens the file and walks it: every record forward, then a few jumps (back to the start, to
// the middle, past the end); returns what it saw, errors included.
std::string Walk(bool noReadLock, int lockMode) {
    std::string seen;
    vesk::TQxDBFx table;
    table.SetFileName(fuzz::InputPath());
    table.SetReadOnly(true);
    table.SetNoReadLock(noReadLock);
    table.SetLockMode(lockMode);
    table.SetLockTimeout(0);
    try {
        table.Open();
    } catch (const vesk::Error& error) {
        fuzz::Check(!table.Active(), "open failed but the table is active");
        return std::string("open: ") + error.what();
    }
    fuzz::Check(table.FieldCount() >= 1 && table.FieldCount() <= 254, "field count");
    for (int i = 0; i < table.FieldCount(); ++i) {
        seen += table.Fields(i).Name() + table.Fields(i).Type() + "/";
    }
    const std::int64_t count = table.RecordCount();
    const std::int64_t jumps[] = {0, count / 2, count + 1, count, 1};
    std::int64_t before = table.RecNo();
    try {
        for (int reads = 0; !table.Eof() && reads < kMaxReads; ++reads) {
            TakeRecord(table, seen);
            before = table.RecNo();
            table.Next();
        }
        for (const std::int64_t n : jumps) {
            before = table.RecNo();
            table.Go(n);
            TakeRecord(table, seen);
        }
    } catch (const vesk::Error& error) {
        seen += std::string(" error: ") + error.what();
        fuzz::Check(table.RecNo() == before, "a failed read moved the table");
        TakeRecord(table, seen);
    }
    return seen;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::WriteInput(data, size);
    const std::string ahead = Walk(/*noReadLock=*/true, vesk::kDbfLockRegion);
    const std::string locked = Walk(/*noReadLock=*/false, vesk::kDbfLockRecord);
    fuzz::Check(ahead == locked, "reading ahead and reading under locks differ");
    return 0;
}
