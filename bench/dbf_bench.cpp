// Speed of the DBF table class against what the same machine does without it, measured in one
// run: a fund net-value file of 1,000,000 records read field by field by the class and by
// shapelib, locked reads against a bare lock + read + unlock loop, and locked appends against a
// bare locked append loop. Every figure is the best of a few rounds, printed beside its floor or
// peer and the ratio the class is meant to reach.
//
//   vesk_dbf_bench [records] [appends]
#include <fcntl.h>
#include <shapefil.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/text.h"
#include "dbf/qx_dbf.h"

namespace {

using vesk::TQxDBFx;

constexpr std::uint64_t kRegion = 0x40000000ull;
constexpr std::uint64_t kRegionLength = 0xC0000000ull;
constexpr int kRounds = 3;

// The fund net-value interface file: market, fund code, trade date, short name, net value.
struct Field {
    const char* name;
    char type;
    int length;
    int decimals;
};
constexpr Field kFields[] = {
    {"JYSC", 'C', 1, 0},  {"JJDM", 'C', 6, 0},  {"JYRQ", 'C', 8, 0},
    {"JJJC", 'C', 20, 0}, {"SCJZ", 'N', 12, 4},
};
constexpr int kFieldCount = 5;
constexpr int kRecordLength = 1 + 1 + 6 + 8 + 20 + 12;
constexpr int kHeaderLength = 32 * kFieldCount + 33;

vesk::StringList Definitions() {
    vesk::StringList definitions;
    for (const auto& field : kFields) {
        definitions.push_back(std::string(field.name) + "|" + field.type + "|" +
                              std::to_string(field.length) + "|" + std::to_string(field.decimals));
    }
    return definitions;
}

void Put(std::string& record, int& position, std::string_view value, int length, bool right) {
    std::string field(static_cast<std::size_t>(length), ' ');
    field.replace(right ? field.size() - value.size() : 0, value.size(), value);
    record.replace(static_cast<std::size_t>(position), field.size(), field);
    position += length;
}

std::vector<std::string> Values(int i) {
    static const std::string names[] = {vesk::Gbk("华夏成长混合"), vesk::Gbk("易方达消费行业"),
                                        vesk::Gbk("南方稳健"), vesk::Gbk("嘉实沪深300ETF联接")};
    char code[8];
    std::snprintf(code, sizeof code, "%06d", i % 1000000);
    char date[12];
    std::snprintf(date, sizeof date, "2024%02d%02d", 1 + i % 12, 1 + i % 28);
    char value[16];
    std::snprintf(value, sizeof value, "%.4f", 1.0 + (i % 9973) / 1000.0);
    return {i % 2 ? "1" : "2", code, date, names[i % 4], value};
}

std::string RecordOf(int i) {
    std::string record(kRecordLength, ' ');
    int position = 1;
    const auto values = Values(i);
    for (int f = 0; f < kFieldCount; ++f) {
        Put(record, position, values[f], kFields[f].length, kFields[f].type == 'N');
    }
    return record;
}

// Writes the records in one go: the file is the subject of the read benchmarks, not their cost.
void MakeFile(const std::string& path, int records) {
    if (!vesk::CreateDBF(path, Definitions())) {
        std::fprintf(stderr, "cannot create %s\n", path.c_str());
        std::exit(1);
    }
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(records) * kRecordLength + 1);
    for (int i = 0; i < records; ++i) {
        bytes += RecordOf(i);
    }
    bytes += '\x1A';
    const int fd = ::open(path.c_str(), O_RDWR);
    const std::uint32_t count = static_cast<std::uint32_t>(records);
    if (fd < 0 || ::pwrite(fd, &count, 4, 4) != 4 ||
        ::pwrite(fd, bytes.data(), bytes.size(), kHeaderLength) !=
            static_cast<ssize_t>(bytes.size())) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
    ::close(fd);
}

// Every benchmark folds the values it reads into this, so that no read can be optimised away and
// all of them can be checked to have seen the same data.
struct Sink {
    std::uint64_t bytes = 0;
    std::uint64_t hash = 1469598103934665603ull;
    // Leading blanks are left out, as shapelib drops them from the right-aligned numbers.
    void Take(std::string_view value) {
        value.remove_prefix(std::min(value.find_first_not_of(' '), value.size()));
        bytes += value.size();
        for (const char c : value) {
            hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
        }
    }
};

// A value as the class and shapelib give it: the field's bytes without trailing blanks.
std::string_view Trimmed(const char* record, int position, int length) {
    std::string_view value(record + position, static_cast<std::size_t>(length));
    const auto end = value.find_last_not_of(' ');
    return end == std::string_view::npos ? std::string_view() : value.substr(0, end + 1);
}

void TakeFields(Sink& sink, const char* record) {
    int position = 1;
    for (const auto& field : kFields) {
        sink.Take(Trimmed(record, position, field.length));
        position += field.length;
    }
}

struct Result {
    double seconds = 1e30;
    Sink sink;
};

Result Best(const std::function<Sink()>& run) {
    Result best;
    for (int round = 0; round < kRounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        Sink sink = run();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        if (took.count() < best.seconds) {
            best = {took.count(), sink};
        }
    }
    return best;
}

bool SetLock(int fd, short type, std::uint64_t offset, std::uint64_t length) {
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = static_cast<off_t>(offset);
    range.l_len = static_cast<off_t>(length);
    return fcntl(fd, F_OFD_SETLK, &range) == 0;
}

Sink ReadWithShapelib(const std::string& path) {
    Sink sink;
    DBFHandle handle = DBFOpen(path.c_str(), "rb");
    if (!handle) {
        std::fprintf(stderr, "shapelib cannot open %s\n", path.c_str());
        std::exit(1);
    }
    const int records = DBFGetRecordCount(handle);
    for (int i = 0; i < records; ++i) {
        for (int f = 0; f < kFieldCount; ++f) {
            const char* value = DBFReadStringAttribute(handle, i, f);
            sink.Take(value ? std::string_view(value) : std::string_view());
        }
    }
    DBFClose(handle);
    return sink;
}

Sink ReadWithClass(const std::string& path, bool noReadLock) {
    Sink sink;
    TQxDBFx table;
    table.SetFileName(path);
    table.SetReadOnly(true);
    table.SetNoReadLock(noReadLock);
    table.Open();
    vesk::TField* fields[kFieldCount];
    for (int f = 0; f < kFieldCount; ++f) {
        fields[f] = &table.FieldByName(kFields[f].name);
    }
    for (; !table.Eof(); table.Next()) {
        for (auto* field : fields) {
            const std::string value = field->AsString();
            sink.Take(value);
        }
    }
    return sink;
}

// The floors: one pread per record, with or without a shared lock of the whole region around it.
Sink ReadBare(const std::string& path, int records, bool locking) {
    Sink sink;
    const int fd = ::open(path.c_str(), O_RDONLY);
    char record[kRecordLength];
    for (int i = 0; i < records; ++i) {
        if (locking && !SetLock(fd, F_RDLCK, kRegion, kRegionLength)) {
            std::exit(1);
        }
        const off_t offset = kHeaderLength + static_cast<off_t>(i) * kRecordLength;
        if (::pread(fd, record, kRecordLength, offset) != kRecordLength) {
            std::exit(1);
        }
        if (locking) {
            SetLock(fd, F_UNLCK, kRegion, kRegionLength);
        }
        TakeFields(sink, record);
    }
    ::close(fd);
    return sink;
}

void AppendWithClass(const std::string& path, int appends) {
    TQxDBFx table;
    table.SetFileName(path);
    table.Open();
    vesk::TField* fields[kFieldCount];
    for (int f = 0; f < kFieldCount; ++f) {
        fields[f] = &table.FieldByName(kFields[f].name);
    }
    for (int i = 0; i < appends; ++i) {
        const auto values = Values(i);
        table.Append();
        for (int f = 0; f < kFieldCount; ++f) {
            fields[f]->SetAsString(values[f]);
        }
        table.Post();
    }
}

// The floor: lock, reread the header, write the record and the end mark, write the header back,
// unlock; the record is laid out as the class lays it.
void AppendBare(const std::string& path, int appends) {
    const int fd = ::open(path.c_str(), O_RDWR);
    for (int i = 0; i < appends; ++i) {
        std::string record = RecordOf(i) + '\x1A';
        if (!SetLock(fd, F_WRLCK, kRegion, kRegionLength)) {
            std::exit(1);
        }
        char header[32];
        if (::pread(fd, header, 32, 0) != 32) {
            std::exit(1);
        }
        std::uint32_t count;
        std::memcpy(&count, header + 4, 4);
        const off_t offset = kHeaderLength + static_cast<off_t>(count) * kRecordLength;
        ++count;
        std::memcpy(header + 4, &count, 4);
        if (::pwrite(fd, record.data(), record.size(), offset) !=
                static_cast<ssize_t>(record.size()) ||
            ::pwrite(fd, header, 32, 0) != 32) {
            std::exit(1);
        }
        SetLock(fd, F_UNLCK, kRegion, kRegionLength);
    }
    ::close(fd);
}

// A target of 0 prints the peer for reference only.
void Report(const char* what, int records, const Result& subject, const char* peerName,
            const Result& peer, double target) {
    const double rate = records / subject.seconds;
    const double peerRate = records / peer.seconds;
    const double ratio = rate / peerRate;
    std::printf("%-24s %10.0f rec/s   %-22s %10.0f rec/s   ratio %5.2f", what, rate, peerName,
                peerRate, ratio);
    if (target > 0) {
        std::printf("  (target >= %.2f) %s\n", target, ratio >= target ? "ok" : "BELOW TARGET");
    } else {
        std::printf("  (for reference)\n");
    }
}

void CheckSame(const char* what, const Sink& a, const Sink& b) {
    if (a.bytes != b.bytes || a.hash != b.hash) {
        std::fprintf(stderr, "%s read other values than its peer\n", what);
        std::exit(1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int records = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const int appends = argc > 2 ? std::atoi(argv[2]) : 100000;
    const auto dir =
        std::filesystem::temp_directory_path() / ("vesk_dbf_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "jjjz.dbf").string();
    int status = 0;
    try {
        MakeFile(path, records);
        std::printf("reading %d records of %d fields (%d bytes each), best of %d rounds\n", records,
                    kFieldCount, kRecordLength, kRounds);

        const Result shapelib = Best([&] { return ReadWithShapelib(path); });
        const Result bare = Best([&] { return ReadBare(path, records, false); });
        const Result unlocked = Best([&] { return ReadWithClass(path, true); });
        const Result bareLocked = Best([&] { return ReadBare(path, records, true); });
        const Result locked = Best([&] { return ReadWithClass(path, false); });
        CheckSame("the class without read locks", unlocked.sink, bare.sink);
        CheckSame("the class with read locks", locked.sink, bare.sink);
        CheckSame("the bare locked loop", bareLocked.sink, bare.sink);
        CheckSame("shapelib", shapelib.sink, bare.sink);

        Report("TQxDBFx, NoReadLock", records, unlocked, "shapelib", shapelib, 1.0);
        Report("TQxDBFx, NoReadLock", records, unlocked, "one pread per record", bare, 0.0);
        Report("TQxDBFx, lock mode 0", records, locked, "lock + pread + unlock", bareLocked, 0.7);

        std::printf("appending %d records in lock mode 0, best of %d rounds\n", appends, kRounds);
        const auto fresh = [&](const std::function<void()>& append) {
            return Best([&] {
                vesk::CreateDBF(path, Definitions());
                append();
                return Sink();
            });
        };
        const Result bareAppend = fresh([&] { AppendBare(path, appends); });
        const Result classAppend = fresh([&] { AppendWithClass(path, appends); });
        Report("TQxDBFx, Append + Post", appends, classAppend, "bare locked append", bareAppend,
               0.8);
    } catch (const vesk::Error& error) {
        std::fprintf(stderr, "%s\n", vesk::Utf8(error.what()).c_str());
        status = 1;
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return status;
}
