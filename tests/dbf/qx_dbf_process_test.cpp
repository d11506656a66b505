// Several processes sharing one table file, as the module shares DBF interface files with other
// programs: each child is a fork of the test that opens the file on its own and exits.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <thread>

#include "dbf/dbf_test_support.h"
#include "dbf/qx_dbf.h"

namespace vesk::test {
namespace {

// A forked child that runs `body` once the parent starts it; it exits with status 0 when `body`
// returned true. Children wait to be started so that the work of several overlaps.
class Child {
  public:
    explicit Child(const std::function<bool()>& body) {
        int control[2];
        int ready[2];
        if (::pipe(control) != 0 || ::pipe(ready) != 0) {
            ADD_FAILURE() << "pipe";
            return;
        }
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(control[1]);
            ::close(ready[0]);
            childControl_ = control[0];
            childReady_ = ready[1];
            char byte;
            bool ok = ::read(childControl_, &byte, 1) == 1;
            try {
                ok = ok && body();
            } catch (...) {
                ok = false;
            }
            ::_exit(ok ? 0 : 1);
        }
        ::close(control[0]);
        ::close(ready[1]);
        pid_ = pid;
        control_ = control[1];
        ready_ = ready[0];
    }
    ~Child() { Wait(); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    void Start() { static_cast<void>(::write(control_, "s", 1)); }
    // Waits until the child called SignalReady() (false when it exited first).
    bool AwaitReady() {
        char byte;
        return ::read(ready_, &byte, 1) == 1;
    }
    // True once the child has exited; does not wait.
    bool Exited() { return Reap(WNOHANG); }
    // Releases a child in AwaitRelease() and waits for it; true when it exited with status 0.
    bool Wait() {
        Close(control_);
        Reap(0);
        Close(ready_);
        return status_ == 0;
    }

    // In the child: tells the parent that it got where the test needs it.
    static void SignalReady() { static_cast<void>(::write(childReady_, "r", 1)); }
    // In the child: returns when the parent calls Wait().
    static void AwaitRelease() {
        char byte;
        while (::read(childControl_, &byte, 1) > 0) {
        }
    }

  private:
    bool Reap(int options) {
        int status = 0;
        if (pid_ > 0 && ::waitpid(pid_, &status, options) == pid_) {
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
            pid_ = -1;
        }
        return pid_ <= 0;
    }
    static void Close(int& fd) {
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    }

    // The child's ends of the pipes, in the child.
    static inline int childControl_ = -1;
    static inline int childReady_ = -1;
    pid_t pid_ = -1;
    int control_ = -1;
    int ready_ = -1;
    int status_ = -1;
};

// Each record carries the appender's tag, its sequence number and a payload derived from both,
// so a record that two writers overlapped or that was cut shows.
StringList TaggedFields() {
    return {"TAG|C|2|0", "SEQ|N|6|0", "PAYLOAD|C|40|0"};
}

std::string Payload(const std::string& tag, int seq) {
    std::string payload;
    while (payload.size() < 40) {
        payload += tag + std::to_string(seq) + Gbk("记");
    }
    return payload.substr(0, 40);
}

bool AppendTagged(const std::string& path, int mode, const std::string& tag, int count) {
    TQxDBFx table;
    table.SetFileName(path);
    table.SetLockMode(mode);
    table.SetLockTimeout(120000);
    table.Open();
    for (int seq = 1; seq <= count; ++seq) {
        table.Append();
        table.FieldByName("TAG").SetAsString(tag);
        table.FieldByName("SEQ").SetAsString(std::to_string(seq));
        table.FieldByName("PAYLOAD").SetAsString(Payload(tag, seq));
        table.Post();
    }
    return true;
}

// Checks the current record's payload and returns its tag and sequence number.
std::pair<std::string, int> TaggedRecord(TQxDBFx& table) {
    const std::string tag = table.FieldByName("TAG").AsString();
    const int seq = table.FieldByName("SEQ").AsInteger();
    EXPECT_EQ(table.FieldByName("PAYLOAD").AsString(), Payload(tag, seq)) << table.RecNo();
    return {tag, seq};
}

using DbfProcessTest = DbfFileTest;

TEST_F(DbfProcessTest, ConcurrentAppendersLoseAndCorruptNoRecord) {
    constexpr int kProcesses = 4;
    constexpr int kAppends = 300;
    constexpr int kRecordLength = 1 + 2 + 6 + 40;
    constexpr int kHeaderLength = 32 * 3 + 33;
    for (const int mode : {kDbfLockRegion, kDbfLockRecord}) {
        SCOPED_TRACE("lock mode " + std::to_string(mode));
        ASSERT_TRUE(CreateDBF(path_, TaggedFields()));
        std::vector<std::unique_ptr<Child>> children;
        for (int p = 0; p < kProcesses; ++p) {
            const std::string tag = "P" + std::to_string(p);
            children.push_back(std::make_unique<Child>(
                [&, tag] { return AppendTagged(path_, mode, tag, kAppends); }));
        }
        for (auto& child : children) {
            child->Start();
        }
        for (auto& child : children) {
            EXPECT_TRUE(child->Wait());
        }

        const std::string bytes = Bytes();
        ASSERT_EQ(bytes.size(), kHeaderLength + kProcesses * kAppends * kRecordLength + 1u);
        EXPECT_EQ(bytes.back(), '\x1A');
        auto table = Opened(/*readOnly=*/true);
        EXPECT_EQ(table->RecordCount(), static_cast<std::uint32_t>(kProcesses * kAppends));
        std::map<std::string, int> lastSeq;
        for (; !table->Eof(); table->Next()) {
            const auto [tag, seq] = TaggedRecord(*table);
            // Every appender's records follow one another in the order it wrote them.
            EXPECT_EQ(seq, lastSeq[tag] + 1) << tag << " at record " << table->RecNo();
            lastSeq[tag] = seq;
        }
        for (int p = 0; p < kProcesses; ++p) {
            EXPECT_EQ(lastSeq["P" + std::to_string(p)], kAppends);
        }
        EXPECT_EQ(lastSeq.size(), static_cast<std::size_t>(kProcesses));
    }
}

// The reader stays open while another process appends; at the end it asks for the record it
// stands on again until that record has been written.
TEST_F(DbfProcessTest, AReaderSeesWhatAnotherProcessAppendsWithoutReopening) {
    constexpr int kAppends = 2000;
    for (const bool noReadLock : {false, true}) {
        SCOPED_TRACE(noReadLock ? "without read locks" : "with read locks");
        ASSERT_TRUE(CreateDBF(path_, TaggedFields()));
        Child writer([&] { return AppendTagged(path_, kDbfLockRegion, "W", kAppends); });
        auto reader = Opened(/*readOnly=*/true);
        reader->SetNoReadLock(noReadLock);
        reader->SetLockTimeout(120000);
        writer.Start();
        int seen = 0;
        bool writerDone = false;
        bool lastLook = false;
        while (seen < kAppends) {
            if (!reader->Eof()) {
                const auto [tag, seq] = TaggedRecord(*reader);
                ASSERT_EQ(seq, seen + 1) << "at record " << reader->RecNo();
                ++seen;
                reader->Next();
                continue;
            }
            if (lastLook) {
                break;
            }
            if (writerDone) {
                lastLook = true;  // one more look after everything was written
            } else {
                writerDone = writer.Exited();
            }
            std::this_thread::yield();
            reader->Go(reader->RecNo());
        }
        EXPECT_EQ(seen, kAppends);
        EXPECT_TRUE(writer.Wait());
    }
}

// Another program's classic process lock, as fcntl or lockf take them.
bool HoldLock(const std::string& path, std::uint64_t offset, std::uint64_t length) {
    const int fd = ::open(path.c_str(), O_RDWR);
    struct flock range {};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    range.l_start = static_cast<off_t>(offset);
    range.l_len = static_cast<off_t>(length);
    if (fd < 0 || ::fcntl(fd, F_SETLK, &range) != 0) {
        return false;
    }
    Child::SignalReady();
    Child::AwaitRelease();
    return true;
}

TEST_F(DbfProcessTest, ALockHeldByAnotherProcessTimesOutAndWritesNothing) {
    constexpr std::uint64_t kRegion = 0x40000000;
    const auto appendRecord = [](TQxDBFx& table) {
        table.Append();
        table.Fields(0).SetAsString("N");
        table.Post();
    };
    const auto editRecord2 = [](TQxDBFx& table) {
        table.SetNoReadLock(true);
        table.Go(2);
        table.Edit();
        table.Fields(0).SetAsString("E");
        table.SetNoReadLock(false);
        table.Post();
    };
    struct Case {
        const char* what;
        int mode;
        std::uint64_t offset;
        std::uint64_t length;
        std::function<void(TQxDBFx&)> operation;
    };
    const std::vector<Case> cases = {
        {"mode 0, append", 0, kRegion + 5, 1, appendRecord},
        {"mode 0, empty the table", 0, 0xFFFFFFFF, 1, [](TQxDBFx& table) { table.Zap(); }},
        {"mode 1, rewrite the locked record", 1, kRegion + 161 + 26, 26, editRecord2},
        {"mode 2, append", 2, 0, 1, appendRecord},
    };
    CreateTable(QuoteFields(), {{"A"}, {"B"}});
    const std::string before = Bytes();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto table = Opened();
        table->SetLockMode(c.mode);
        table->SetLockTimeout(50);
        int rounds = 0;
        ui_.OnProcessMessages([&] { ++rounds; });
        {
            Child holder([&] { return HoldLock(path_, c.offset, c.length); });
            holder.Start();
            ASSERT_TRUE(holder.AwaitReady());
            EXPECT_EQ(ErrorOf([&] { c.operation(*table); }), path_ + "加锁失败");
            EXPECT_GT(rounds, 0);
            EXPECT_EQ(Bytes(), before);
            EXPECT_TRUE(holder.Wait());
        }
    }
}

}  // namespace
}  // namespace vesk::test
