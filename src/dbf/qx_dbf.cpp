#include "dbf/qx_dbf.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <thread>

#include "common/clock.h"
#include "common/error.h"
#include "common/fs_path.h"
#include "common/text.h"
#include "common/ui_services.h"
#include "dbf/shared_file.h"

namespace vesk {
namespace {

constexpr std::size_t kHeaderSize = 32;
constexpr std::size_t kDescriptorSize = 32;
constexpr int kMaxFields = 254;
constexpr char kVersion = 3;
constexpr char kHeaderEnd = 0x0D;
constexpr char kFileEnd = 0x1A;

// Locks lie beyond any real data, so that programs that never lock still read and write freely.
constexpr std::uint64_t kLockRegionStart = 0x40000000ull;
constexpr std::uint64_t kLockRegionLength = 0xC0000000ull;
constexpr std::uint64_t kFileBytesLockLength = 0xFFFFFFFFull;

std::uint32_t ReadLe(const char* bytes, int size) {
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i) {
        value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    }
    return value;
}

void WriteLe(char* bytes, int size, std::uint32_t value) {
    for (int i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

// Blanks around the text are allowed, as the numeric fields are stored right-aligned.
std::optional<int> ParseInteger(std::string_view text) {
    const std::string trimmed = Trim(text);
    std::string_view digits = trimmed;
    if (!digits.empty() && digits.front() == '+') {
        digits.remove_prefix(1);
        if (!digits.empty() && digits.front() == '-') {
            return std::nullopt;
        }
    }
    int value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    return value;
}

void StampToday(char* header) {
    const int today = CurrentClock().Today();
    header[1] = static_cast<char>(today / 10000 % 100);
    header[2] = static_cast<char>(today / 100 % 100);
    header[3] = static_cast<char>(today % 100);
}

// A name of 11 characters fills its bytes and has no terminating zero.
std::string NameOf(const std::array<char, 32>& descriptor) {
    const std::string_view bytes(descriptor.data(), 11);
    return std::string(bytes.substr(0, bytes.find('\0')));
}

}  // namespace

// --- TField -----------------------------------------------------------------------------------

TField::TField(const std::array<char, 32>& descriptor, int position, std::string& record)
    : name_(NameOf(descriptor)),
      type_(descriptor[11]),
      position_(position),
      length_(static_cast<unsigned char>(descriptor[16])),
      decimals_(static_cast<unsigned char>(descriptor[17])),
      record_(record) {}

std::string TField::AsString() const {
    return TrimRight(std::string_view(record_).substr(static_cast<std::size_t>(position_),
                                                      static_cast<std::size_t>(length_)));
}

void TField::SetAsString(std::string_view value) {
    const std::size_t length = static_cast<std::size_t>(length_);
    // A cut through a double-byte character would leave half of it, which readers show as
    // another character or as garbage; the half goes and the blank padding takes its place.
    std::size_t keep = 0;
    while (keep < value.size()) {
        const std::size_t width =
            IsGbkLeadByte(static_cast<unsigned char>(value[keep])) && keep + 1 < value.size() ? 2
                                                                                              : 1;
        if (keep + width > length) {
            break;
        }
        keep += width;
    }
    const std::string_view cut = value.substr(0, keep);
    std::string field(length, ' ');
    field.replace(IsNumeric() ? length - cut.size() : 0, cut.size(), cut);
    record_.replace(static_cast<std::size_t>(position_), length, field);
}

int TField::AsInteger() const {
    return ParseInteger(AsString()).value_or(0);
}

double TField::AsFloat() const {
    const std::string text = AsString();
    const double value =
        static_cast<double>(FloatOrDefault(text, std::numeric_limits<long double>::quiet_NaN()));
    // Beyond the range of a double ("1e400") it would travel on as infinity.
    if (!std::isfinite(value)) {
        throw Error("字段"_gbk + name_ + "的值["_gbk + text + "]不是有效的数字"_gbk);
    }
    return value;
}

// --- Locks ------------------------------------------------------------------------------------

// Holds the lock of record n (0: the header) for one operation. A lock that cannot be had is
// retried, with the user interface's pending messages handled between tries, until the lock
// time-out has passed since the first try.
class TQxDBFx::ScopedLock {
  public:
    ScopedLock(TQxDBFx& table, std::int64_t n) : file_(*table.file_) {
        if (!table.LockRangeOf(n, range_)) {
            return;
        }
        const std::uint32_t start = TickCount();
        while (!file_.TryLock(range_.offset, range_.length)) {
            if (ElapsedTicks(start, TickCount()) >= table.lockTimeout_) {
                throw Error(table.fileName_ + "加锁失败"_gbk);
            }
            Ui().ProcessMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        held_ = true;
    }
    ~ScopedLock() {
        if (held_) {
            file_.Unlock(range_.offset, range_.length);
        }
    }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

  private:
    SharedFile& file_;
    LockRange range_{};
    bool held_ = false;
};

bool TQxDBFx::LockRangeOf(std::int64_t n, LockRange& range) const {
    switch (lockMode_) {
        case kDbfLockRegion:
            range = {kLockRegionStart, kLockRegionLength};
            return true;
        case kDbfLockRecord:
            range = n == 0 ? LockRange{kLockRegionStart, kLockRegionLength}
                           : LockRange{kLockRegionStart + RecordOffset(n), recordLength_};
            return true;
        case kDbfLockFileBytes:
            range = {0, kFileBytesLockLength};
            return true;
        default:
            return false;
    }
}

// --- TQxDBFx ----------------------------------------------------------------------------------

TQxDBFx::TQxDBFx() = default;

TQxDBFx::~TQxDBFx() {
    SetActive(false);
}

void TQxDBFx::RequireOpen() const {
    if (!Active()) {
        throw Error("文件尚未打开"_gbk);
    }
}

void TQxDBFx::RequireClosed() const {
    if (Active()) {
        throw Error("文件已经打开"_gbk);
    }
}

void TQxDBFx::SetFileName(std::string fileName) {
    RequireClosed();
    fileName_ = std::move(fileName);
}

void TQxDBFx::SetReadOnly(bool readOnly) {
    RequireClosed();
    readOnly_ = readOnly;
}

void TQxDBFx::SetActive(bool active) {
    if (active == Active()) {
        return;
    }
    if (active) {
        try {
            OpenFile();
        } catch (...) {
            SetActive(false);
            throw;
        }
        return;
    }
    file_.reset();
    fields_.Clear();
    record_.clear();
    DropReadAhead();
    header_ = {};
    recordCount_ = headerLength_ = recordLength_ = 0;
    recNo_ = 0;
    bof_ = eof_ = true;
    state_ = DbfState::Browse;
}

void TQxDBFx::OpenFile() {
    file_ = SharedFile::Open(
        fileName_, readOnly_ ? SharedFile::Access::ReadOnly : SharedFile::Access::ReadWrite,
        exclusive_ ? SharedFile::Sharing::Exclusive : SharedFile::Sharing::Shared);
    if (!file_) {
        throw Error(fileName_ + "打开失败"_gbk);
    }
    {
        ScopedLock lock(*this, 0);
        ReadLayout();
    }
    if (recordCount_ > 0) {
        Go(1);
    }
}

// Reads the header and the descriptors and builds the fields. The field count comes from the
// header length, and the positions are recomputed from the lengths rather than trusted from the
// descriptors; a record length too short for the fields would let them reach past the record.
void TQxDBFx::ReadLayout() {
    ReadHeader();
    headerLength_ = ReadLe(&header_[8], 2);
    recordLength_ = ReadLe(&header_[10], 2);
    const int count = (static_cast<int>(headerLength_) - 32) / 32;
    if (count < 1 || count > kMaxFields) {
        throw Error(fileName_ + "的字段个数无效"_gbk);
    }
    std::vector<std::array<char, 32>> descriptors(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < descriptors.size(); ++i) {
        if (file_->ReadAt(kHeaderSize + i * kDescriptorSize, descriptors[i].data(),
                          kDescriptorSize) < kDescriptorSize) {
            throw Error(fileName_ + "的字段个数错误"_gbk);
        }
    }
    std::vector<int> positions;
    int next = 1;
    for (const auto& descriptor : descriptors) {
        positions.push_back(next);
        next += static_cast<unsigned char>(descriptor[16]);
    }
    if (static_cast<std::uint32_t>(next) > recordLength_) {
        throw Error(fileName_ + "不是有效的DBF文件"_gbk);
    }
    record_.assign(recordLength_, ' ');
    for (std::size_t i = 0; i < descriptors.size(); ++i) {
        fields_.Add(std::make_unique<TField>(descriptors[i], positions[i], record_));
    }
}

void TQxDBFx::ReadHeader() {
    std::array<char, 32> header{};
    if (file_->ReadAt(0, header.data(), kHeaderSize) < kHeaderSize) {
        throw Error(fileName_ + "不是有效的DBF文件"_gbk);
    }
    header_ = header;
    const std::uint32_t previous = recordCount_;
    recordCount_ = ReadLe(&header_[4], 4);
    if (recordCount_ < previous) {
        // Emptied and refilled by another program: what was read ahead is no longer the file.
        DropReadAhead();
    }
}

void TQxDBFx::WriteHeader() {
    WriteLe(&header_[4], 4, recordCount_);
    WriteAt(0, std::string(header_.data(), kHeaderSize));
}

void TQxDBFx::WriteAt(std::uint64_t offset, const std::string& bytes) {
    if (!file_->WriteAt(offset, bytes.data(), bytes.size())) {
        throw Error(fileName_ + "写入失败"_gbk);
    }
}

std::uint64_t TQxDBFx::RecordOffset(std::int64_t n) const {
    return headerLength_ + static_cast<std::uint64_t>(n - 1) * recordLength_;
}

void TQxDBFx::BlankRecord() {
    record_.assign(recordLength_, ' ');
}

std::uint32_t TQxDBFx::RecordCount() const {
    RequireOpen();
    return recordCount_;
}

TField& TQxDBFx::Fields(int index) {
    RequireOpen();
    if (index < 0 || index >= fields_.Count()) {
        throw Error(fileName_ + "的字段序号超出范围("_gbk + std::to_string(index) + ")");
    }
    return fields_[index];
}

TField& TQxDBFx::FieldByName(std::string_view name) {
    RequireOpen();
    for (int i = 0; i < fields_.Count(); ++i) {
        if (SameTextAscii(fields_[i].Name(), name)) {
            return fields_[i];
        }
    }
    throw Error(fileName_ + "找不到字段"_gbk + std::string(name));
}

// The record is read aside and only then made current, so a short read leaves the previous
// record in place.
void TQxDBFx::ReadRecord(std::int64_t n, bool locking) {
    if (!locking) {
        if (!ReadAhead(n)) {
            throw Error(fileName_ + "记录号超出范围("_gbk + std::to_string(n) + ")");
        }
        recNo_ = n;
        return;
    }
    ScopedLock lock(*this, n);
    incoming_.resize(recordLength_);
    if (file_->ReadAt(RecordOffset(n), incoming_.data(), recordLength_) < recordLength_) {
        throw Error(fileName_ + "记录号超出范围("_gbk + std::to_string(n) + ")");
    }
    record_.swap(incoming_);
    recNo_ = n;
}

// Without a lock nothing keeps the records still between two reads, so one read may as well
// take a block of them: reading record by record costs a system call each, several times what
// a buffered reader pays. Only moving forward is served from the block; going to the current
// record or back reads the file again, so a reader can still pick up a record rewritten in
// place. Records beyond the count known may be half written by an appender and are not read.
bool TQxDBFx::ReadAhead(std::int64_t n) {
    const std::int64_t buffered = static_cast<std::int64_t>(readAhead_.size() / recordLength_);
    if (n > recNo_ && n >= readAheadFirst_ && n < readAheadFirst_ + buffered) {
        record_.replace(0, recordLength_, readAhead_,
                        static_cast<std::size_t>(n - readAheadFirst_) * recordLength_,
                        recordLength_);
        return true;
    }
    constexpr std::int64_t kBlockBytes = 64 * 1024;
    const std::int64_t wanted = std::clamp<std::int64_t>(
        static_cast<std::int64_t>(recordCount_) - n + 1, 1, kBlockBytes / recordLength_ + 1);
    DropReadAhead();
    readAhead_.resize(static_cast<std::size_t>(wanted) * recordLength_);
    const std::size_t read = file_->ReadAt(RecordOffset(n), readAhead_.data(), readAhead_.size());
    if (read < recordLength_) {
        DropReadAhead();
        return false;
    }
    readAhead_.resize(read - read % recordLength_);
    readAheadFirst_ = n;
    record_.replace(0, recordLength_, readAhead_, 0, recordLength_);
    return true;
}

void TQxDBFx::DropReadAhead() {
    readAhead_.clear();
    readAheadFirst_ = 0;
}

void TQxDBFx::MakeCurrent(std::int64_t n, bool locking) {
    ReadRecord(n, locking);
    bof_ = false;
    eof_ = false;
}

void TQxDBFx::Go(std::int64_t n) {
    RequireOpen();
    const bool locking = !noReadLock_;
    const auto rereadHeader = [&] {
        std::optional<ScopedLock> lock;
        if (locking) {
            lock.emplace(*this, 0);
        }
        ReadHeader();
    };
    // Other programs may have appended since the count was last read.
    if (recordCount_ < 1 || eof_) {
        rereadHeader();
    }
    if (n < 1) {
        if (recordCount_ > 0) {
            ReadRecord(1, locking);
            eof_ = false;
        } else {
            eof_ = true;
        }
        bof_ = true;
        return;
    }
    if (n > recordCount_) {
        rereadHeader();
    }
    if (n <= recordCount_) {
        MakeCurrent(n, locking);
        return;
    }
    eof_ = true;
    if (recordCount_ == 0) {
        bof_ = true;
    }
    BlankRecord();
    recNo_ = n;
}

void TQxDBFx::Append() {
    RequireOpen();
    state_ = DbfState::Append;
    BlankRecord();
}

void TQxDBFx::Edit() {
    RequireOpen();
    state_ = DbfState::Edit;
}

void TQxDBFx::Post() {
    RequireOpen();
    const DbfState state = state_;
    state_ = DbfState::Browse;
    DropReadAhead();
    if (state == DbfState::Edit) {
        // Past the end there is no record to rewrite; below 1 the write would land in the header.
        if (recNo_ < 1 || recNo_ > recordCount_) {
            throw Error(fileName_ + "记录号超出范围("_gbk + std::to_string(recNo_) + ")");
        }
        ScopedLock lock(*this, recNo_);
        WriteAt(RecordOffset(recNo_), record_);
    } else if (state == DbfState::Append) {
        // The count is reread under the header lock so that two appenders never write the same
        // record.
        ScopedLock lock(*this, 0);
        ReadHeader();
        const std::int64_t n = static_cast<std::int64_t>(recordCount_) + 1;
        if (recordCount_ == std::numeric_limits<std::uint32_t>::max()) {
            throw Error(fileName_ + "记录号超出范围("_gbk + std::to_string(n) + ")");
        }
        WriteAt(RecordOffset(n), record_ + kFileEnd);
        ++recordCount_;
        WriteHeader();
        recNo_ = n;
        bof_ = false;
        eof_ = false;
    }
}

void TQxDBFx::Zap() {
    RequireOpen();
    ScopedLock lock(*this, 0);
    ReadHeader();
    DropReadAhead();
    StampToday(header_.data());
    recordCount_ = 0;
    WriteHeader();
    recNo_ = 0;
    bof_ = true;
    eof_ = true;
    BlankRecord();
    if (!file_->Resize(headerLength_)) {
        throw Error(fileName_ + "写入失败"_gbk);
    }
}

// --- CreateDBF --------------------------------------------------------------------------------

namespace {

int ByteOrZero(std::string_view text) {
    const int value = ParseInteger(text).value_or(0);
    return value >= 0 && value <= 255 ? value : 0;
}

int DefinedLength(const std::string& definition) {
    return ByteOrZero(GetField(definition, 2, '|'));
}

std::string DescriptorOf(const std::string& definition, int position) {
    std::string descriptor(kDescriptorSize, '\0');
    const std::string name = GetField(definition, 0, '|').substr(0, 11);
    descriptor.replace(0, name.size(), name);
    const std::string type = GetField(definition, 1, '|');
    descriptor[11] = type.empty() ? 'C' : type[0];
    WriteLe(&descriptor[12], 4, static_cast<std::uint32_t>(position));
    descriptor[16] = static_cast<char>(DefinedLength(definition));
    descriptor[17] = static_cast<char>(ByteOrZero(GetField(definition, 3, '|')));
    return descriptor;
}

std::string EmptyTable(const StringList& definitions) {
    std::string descriptors;
    int position = 1;
    for (const auto& definition : definitions) {
        descriptors += DescriptorOf(definition, position);
        position += DefinedLength(definition);
    }
    std::string header(kHeaderSize, '\0');
    header[0] = kVersion;
    StampToday(header.data());
    WriteLe(&header[8], 2, static_cast<std::uint32_t>(32 * definitions.size() + 33));
    WriteLe(&header[10], 2, static_cast<std::uint32_t>(position));
    return header + descriptors + kHeaderEnd;
}

bool DefinesTable(const StringList& definitions) {
    return !definitions.empty() && definitions.size() <= static_cast<std::size_t>(kMaxFields);
}

}  // namespace

bool CreateDBF(const std::string& fileName, const StringList& definitions) {
    namespace fs = std::filesystem;
    const fs::path file(FsPath(fileName));
    std::error_code error;
    if (fs::exists(fs::symlink_status(file, error))) {
        // A file that outlives its deletion (still open elsewhere on some systems) would be
        // reported as created while it keeps its old layout and records.
        if (fs::is_directory(file, error) || !fs::remove(file, error) ||
            fs::exists(fs::symlink_status(file, error))) {
            throw Error("预创建的DBF文件已存在，并在删除时失败，请检查。文件名:"_gbk + fileName);
        }
    }
    if (!DefinesTable(definitions)) {
        return false;
    }
    const std::string bytes = EmptyTable(definitions);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) {
        return false;
    }
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        fs::remove(file, error);
        return false;
    }
    return true;
}

void SaveNewDbf(const std::string& target, const StringList& definitions,
                const SaveFailureTexts& failure, const std::function<void(TQxDBFx&)>& fill) {
    if (!DefinesTable(definitions)) {
        throw Error(failure.write);
    }
    SafeFileWriter file(target, failure);
    file.Write(EmptyTable(definitions));
    try {
        TQxDBFx table;
        table.SetFileName(file.TemporaryPath());
        table.Open();
        fill(table);
        table.Close();
    } catch (const Error& error) {
        throw Error(file.NamingTarget(error.what()));
    }
    file.Commit();
}

}  // namespace vesk
