// libFuzzer target for opening and reading DBF files with TQxDBFx: the input is the file. Built
// and run by scripts/fuzz-dbf, not by the default build.
//
// Besides crashes and sanitizer reports it looks for two wrong results: a value longer than its
// field, and a table that reads other values, or fails elsewhere, when it reads ahead without
// locks than when it reads record by record under locks.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/error.h"
#include "dbf/qx_dbf.h"

namespace {

constexpr int kMaxReads = 2000;

const std::string& FilePath() {
    static const std::string path = [] {
        char name[] = "/tmp/vesk_dbf_fuzz_XXXXXX";
        const int fd = ::mkstemp(name);
        if (fd < 0) {
            std::perror("mkstemp");
            std::abort();
        }
        ::close(fd);
        std::atexit([] { ::unlink(FilePath().c_str()); });
        return std::string(name);
    }();
    return path;
}

void WriteFile(const std::uint8_t* data, std::size_t size) {
    const int fd = ::open(FilePath().c_str(), O_WRONLY | O_TRUNC);
    if (fd < 0 || ::write(fd, data, size) != static_cast<ssize_t>(size)) {
        std::abort();
    }
    ::close(fd);
}

void Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

// Everything the table shows of the current record, as one line.
void TakeRecord(vesk::TQxDBFx& table, std::string& seen) {
    seen += "#" + std::to_string(table.RecNo()) + (table.Bof() ? "B" : "") +
            (table.Eof() ? "E" : "") + ":";
    for (int i = 0; i < table.FieldCount(); ++i) {
        vesk::TField& field = table.Fields(i);
        const std::string value = field.AsString();
        Check(value.size() <= static_cast<std::size_t>(field.Length()), "value beyond its field");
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
    table.SetFileName(FilePath());
    table.SetReadOnly(true);
    table.SetNoReadLock(noReadLock);
    table.SetLockMode(lockMode);
    table.SetLockTimeout(0);
    try {
        table.Open();
    } catch (const vesk::Error& error) {
        Check(!table.Active(), "open failed but the table is active");
        return std::string("open: ") + error.what();
    }
    Check(table.FieldCount() >= 1 && table.FieldCount() <= 254, "field count");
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
        Check(table.RecNo() == before, "a failed read moved the table");
        TakeRecord(table, seen);
    }
    return seen;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    WriteFile(data, size);
    const std::string ahead = Walk(/*noReadLock=*/true, vesk::kDbfLockRegion);
    const std::string locked = Walk(/*noReadLock=*/false, vesk::kDbfLockRecord);
    Check(ahead == locked, "reading ahead and reading under locks differ");
    return 0;
}
