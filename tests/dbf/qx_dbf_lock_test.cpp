/*
 * Checks the byte-range locking of TQxDBFx against a second opening of the same file that holds
 * one lock, standing in for another program. Each table is opened, given a lock mode and a short
 * timeout, and then an operation runs. A blocked operation must fail with the path plus the lock
 * error only after handling UI messages, and must leave the file bytes as they were. The modes
 * differ in where their locks fall: a region from 0x40000000, the file's own bytes, or nowhere.
 */
#include <gtest/gtest.h>

#include <functional>

#include "dbf/dbf_test_support.h"
#include "dbf/qx_dbf.h"
#include "dbf/shared_file.h"

namespace vesk::test {
namespace {

// Quote tables: the header is 161 bytes, a record 26.
constexpr std::uint64_t kRegion = 0x40000000;
// Record 2's lock starts at the region plus the 161-byte header plus one 26-byte record, that is
// 0x40000000 + 187.
constexpr std::uint64_t kRecord2Lock = kRegion + 161 + 26;

class DbfLockTest : public DbfFileTest {
  protected:
    void SetUp() override {
        // Two records, 'A' and 'B'; each round of message handling during a wait is counted.
        CreateTable(QuoteFields(), {{"A"}, {"B"}});
        ui_.OnProcessMessages([this] { ++messageRounds_; });
    }

    // Another program: its own opening of the file, holding one lock for the test.
    std::unique_ptr<SharedFile> HoldLock(std::uint64_t offset, std::uint64_t length,
                                         SharedFile::Access access) {
        // Opened shared so both handles can use the file; a failed open or lock is reported as a
        // failure.
        auto other = SharedFile::Open(path_, access, SharedFile::Sharing::Shared);
        EXPECT_TRUE(other && other->TryLock(offset, length));
        return other;
    }

    std::unique_ptr<TQxDBFx> OpenedWithLocks(int mode, bool readOnly = false) {
        auto table = Opened(readOnly);
        table->SetLockMode(mode);
        // 30 keeps the blocked cases short; the retry case raises it.
        table->SetLockTimeout(30);
        return table;
    }

    int messageRounds_ = 0;
};

std::function<void(TQxDBFx&)> ReadRecord(int n) {
    return [n](TQxDBFx& table) { table.Go(n); };
}

void AppendRecord(TQxDBFx& table) {
    table.Append();
    table.Fields(0).SetAsString("N");
    table.Post();
}

// Reads without locks, so that only the write waits.
void EditRecord2(TQxDBFx& table) {
    table.SetNoReadLock(true);
    table.Go(2);
    table.Edit();
    table.Fields(0).SetAsString("E");
    table.Post();
}

// Which operations wait for a lock that another program holds, by lock mode.
TEST_F(DbfLockTest, OperationsWaitForTheLocksTheirModeTakes) {
    struct Case {
        const char* what;
        int mode;
        std::uint64_t heldOffset;
        std::uint64_t heldLength;
        std::function<void(TQxDBFx&)> operation;
        bool blocked;
        SharedFile::Access heldBy = SharedFile::Access::ReadWrite;
        bool readOnly = false;
    };
    // Mode 0 guards all of the region, up to byte 0xFFFFFFFF, but not the file's own bytes. Mode 1
    // locks one record at a time, and append also takes the header lock. Mode 2 locks the file's
    // own bytes. Mode 3 ignores even a lock over the first 4 GiB. A read-only holder lets a reader
    // through but blocks a writer.
    const std::vector<Case> cases = {
        {"mode 0, read, any byte of the region", 0, 0xFFFFFFFF, 1, ReadRecord(1), true},
        {"mode 0, append", 0, kRegion, 1, AppendRecord, true},
        {"mode 0, the file's own bytes are free", 0, 0, 1000, AppendRecord, false},
        {"mode 1, record 1 beside a locked record 2", 1, kRecord2Lock, 26, ReadRecord(1), false},
        {"mode 1, the locked record 2", 1, kRecord2Lock, 26, ReadRecord(2), true},
        {"mode 1, rewriting record 2", 1, kRecord2Lock + 25, 1, EditRecord2, true},
        {"mode 1, append takes the header lock", 1, kRecord2Lock, 26, AppendRecord, true},
        {"mode 2, read, byte 5 of the file", 2, 5, 1, ReadRecord(2), true},
        {"mode 2, the region beyond 4 GiB - 1 is free", 2, 0xFFFFFFFF, 1, AppendRecord, false},
        {"mode 3 takes no lock", 3, 0, 0x100000000ull, AppendRecord, false},
        {"readers share", 0, kRegion, 1, ReadRecord(2), false, SharedFile::Access::ReadOnly, true},
        {"a reader keeps a writer waiting", 0, kRegion, 1, AppendRecord, true,
         SharedFile::Access::ReadOnly},
    };
    for (const auto& c : cases) {
        auto table = OpenedWithLocks(c.mode, c.readOnly);
        const std::string before = Bytes();
        auto other = HoldLock(c.heldOffset, c.heldLength, c.heldBy);
        messageRounds_ = 0;
        const std::string error = ErrorOf([&] { c.operation(*table); });
        if (c.blocked) {
            EXPECT_EQ(error, path_ + "加锁失败") << c.what;
            // A positive count shows the wait went through UI message handling rather than failing
            // at once.
            EXPECT_GT(messageRounds_, 0) << c.what;
        } else {
            EXPECT_EQ(error, "(no error)") << c.what;
        }
        other.reset();
        // Restores the saved bytes so an append in one case does not change the next case's file.
        dir_.Write("table.dbf", before);
    }
}

// Zap and an append both time out before writing, so the file bytes stay unchanged.
TEST_F(DbfLockTest, ALockTimeOutWritesNothing) {
    auto table = OpenedWithLocks(kDbfLockRegion);
    const std::string before = Bytes();
    auto other = HoldLock(kRegion, 1, SharedFile::Access::ReadWrite);
    EXPECT_EQ(ErrorOf([&] { table->Zap(); }), path_ + "加锁失败");
    EXPECT_EQ(ErrorOf([&] { AppendRecord(*table); }), path_ + "加锁失败");
    EXPECT_EQ(Bytes(), before);
}

TEST_F(DbfLockTest, NoReadLockReadsPastALockButStillLocksWrites) {
    auto table = OpenedWithLocks(kDbfLockRegion);
    table->SetNoReadLock(true);
    // The held lock runs from 0x40000000 for 0xC0000000 bytes, up to the 4 GiB mark; reads and the
    // move past the last record still succeed, while an append waits and fails.
    auto other = HoldLock(kRegion, 0xC0000000, SharedFile::Access::ReadWrite);
    table->Go(2);
    EXPECT_EQ(table->Fields(0).AsString(), "B");
    table->Next();
    EXPECT_TRUE(table->Eof());
    EXPECT_EQ(ErrorOf([&] { AppendRecord(*table); }), path_ + "加锁失败");
}

// The lock is released while the table waits, as another program would finish its write while
// the user interface handles its messages.
TEST_F(DbfLockTest, RetriesUntilTheOtherProgramLetsGo) {
    auto table = OpenedWithLocks(kDbfLockRegion);
    // A long timeout, so only the release on the third message round ends the wait; the append
    // then goes through, giving 3 records.
    table->SetLockTimeout(600000);
    auto other = HoldLock(kRegion, 1, SharedFile::Access::ReadWrite);
    ui_.OnProcessMessages([&] {
        if (++messageRounds_ == 3) {
            other.reset();
        }
    });
    AppendRecord(*table);
    EXPECT_EQ(messageRounds_, 3);
    EXPECT_EQ(table->RecordCount(), 3u);
}

}  // namespace
}  // namespace vesk::test
