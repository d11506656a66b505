#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/safe_save.h"
#include "common/strutils.h"

// The DBF table class with which the module reads DBF interface files and writes the DBF files of
// the NC export. It works on the file directly, one record at a time, and shares the file with
// other programs through byte-range locks. The layout it reads and writes and the lock protocol
// are written up in docs/dbf-format.md. A table object is used by one thread.
//
// Every failure throws vesk::Error with the GBK text to show; the table's state after a failure
// is stated with each operation.
namespace vesk {

class SharedFile;

// One field of the open table: a view of its bytes in the table's current record. A TField is
// owned by the table's TFieldList and lives until the table is closed.
class TField {
  public:
    // `descriptor` is the field's 32-byte descriptor; `position` its offset in `record`, which
    // the table owns and which must hold at least position + length bytes.
    TField(const std::array<char, 32>& descriptor, int position, std::string& record);

    // The descriptor name up to its first zero byte, at most 11 characters.
    const std::string& Name() const { return name_; }
    char Type() const { return type_; }
    int Length() const { return length_; }
    int Decimals() const { return decimals_; }

    // The stored characters with trailing blanks removed; leading blanks stay.
    std::string AsString() const;
    // Cuts `value` to the field length, never inside a GBK double-byte character, and stores it
    // left-aligned in blanks, right-aligned for the numeric types "N" and "F".
    void SetAsString(std::string_view value);
    // The text as a decimal integer; 0 when it is blank or not an integer.
    int AsInteger() const;
    // The text as a decimal number; throws Error when it is blank, not a number, or beyond the
    // range of a double.
    double AsFloat() const;

  private:
    bool IsNumeric() const { return type_ == 'N' || type_ == 'F'; }

    std::string name_;
    char type_;
    int position_;
    int length_;
    int decimals_;
    std::string& record_;
};

// The fields of a table in file order; owns them.
class TFieldList {
  public:
    int Count() const { return static_cast<int>(fields_.size()); }
    TField& operator[](int index) { return *fields_.at(static_cast<std::size_t>(index)); }
    void Add(std::unique_ptr<TField> field) { fields_.push_back(std::move(field)); }
    void Clear() { fields_.clear(); }

  private:
    std::vector<std::unique_ptr<TField>> fields_;
};

enum class DbfState { Browse = 0, Edit = 1, Append = 2 };

// Lock modes: 0 locks the whole lock region for everything, 1 locks one record's slice of it
// (the header still takes the whole region), 2 locks the file's own bytes from 0; any other
// value takes no lock.
inline constexpr int kDbfLockRegion = 0;
inline constexpr int kDbfLockRecord = 1;
inline constexpr int kDbfLockFileBytes = 2;

class TQxDBFx {
  public:
    TQxDBFx();
    // Closes the table; a pending edit or append is dropped without being written.
    ~TQxDBFx();
    TQxDBFx(const TQxDBFx&) = delete;
    TQxDBFx& operator=(const TQxDBFx&) = delete;

    const std::string& FileName() const { return fileName_; }
    void SetFileName(std::string fileName);  // closed tables only
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool readOnly);  // closed tables only
    // Keeps other openings out; takes effect at the next opening.
    bool Exclusive() const { return exclusive_; }
    void SetExclusive(bool exclusive) { exclusive_ = exclusive; }

    // True opens, false closes. A failed opening throws and leaves the table closed. After
    // opening, the first record is current when there is one; otherwise Bof and Eof are set.
    bool Active() const { return file_ != nullptr; }
    void SetActive(bool active);
    void Open() { SetActive(true); }
    void Close() { SetActive(false); }

    void SetLockMode(int mode) { lockMode_ = mode; }
    // Milliseconds to keep retrying a lock before giving up with FileName + "加锁失败".
    void SetLockTimeout(std::uint32_t milliseconds) { lockTimeout_ = milliseconds; }
    // When set, Go and Next read without locks, and a read brings the following records along
    // (never beyond the record count known) for the moves forward that follow. Going to the
    // current record or back to an earlier one always reads the file, which shows a record that
    // another program rewrote in place in the meantime.
    bool NoReadLock() const { return noReadLock_; }
    void SetNoReadLock(bool noReadLock) { noReadLock_ = noReadLock; }

    // The record count of the header as last read (open tables only).
    std::uint32_t RecordCount() const;
    // Field `index` (0-based) of the open table; valid until the table is closed.
    TField& Fields(int index);
    int FieldCount() const { return fields_.Count(); }
    // The field whose name equals `name` without regard to letter case.
    TField& FieldByName(std::string_view name);

    // 1-based current record; one past the count after moving beyond the last record.
    std::int64_t RecNo() const { return recNo_; }
    // Whether the current record carries the deletion mark "*" of another program.
    bool Deleted() const { return !record_.empty() && record_[0] == '*'; }
    bool Bof() const { return bof_; }
    bool Eof() const { return eof_; }
    DbfState State() const { return state_; }

    // Makes record n current. Below 1 goes to record 1 with Bof set; beyond the count (after
    // rereading the header, so that other programs' appends count) sets Eof, blanks the record
    // and makes n current. A failed read leaves the previous record current.
    void Go(std::int64_t n);
    void Next() { Go(recNo_ + 1); }
    // Starts a new blank record, written at the end of the file by Post.
    void Append();
    // Starts changing the current record, written in place by Post.
    void Edit();
    // Writes a pending edit or append; nothing when browsing. State is Browse afterwards, even
    // when the write fails.
    void Post();
    // Empties the table: record count 0, date today, file cut to the header.
    void Zap();

  private:
    struct LockRange {
        std::uint64_t offset;
        std::uint64_t length;
    };
    class ScopedLock;

    void RequireOpen() const;
    void RequireClosed() const;
    void OpenFile();
    void ReadLayout();
    void ReadHeader();
    void WriteHeader();
    void ReadRecord(std::int64_t n, bool locking);
    bool ReadAhead(std::int64_t n);
    void DropReadAhead();
    void MakeCurrent(std::int64_t n, bool locking);
    void WriteAt(std::uint64_t offset, const std::string& bytes);
    std::uint64_t RecordOffset(std::int64_t n) const;
    bool LockRangeOf(std::int64_t n, LockRange& range) const;
    void BlankRecord();

    std::string fileName_;
    bool exclusive_ = false;
    bool readOnly_ = false;
    int lockMode_ = kDbfLockRegion;
    std::uint32_t lockTimeout_ = 4000;
    bool noReadLock_ = false;

    std::unique_ptr<SharedFile> file_;
    std::array<char, 32> header_{};
    std::uint32_t recordCount_ = 0;
    // Fixed when the file is opened; records are found with these even if another program
    // rewrites the header with other values.
    std::uint32_t headerLength_ = 0;
    std::uint32_t recordLength_ = 0;
    std::string record_;    // the current record, deletion flag first
    std::string incoming_;  // a record being read, made current only once it is complete
    // Records readAheadFirst_ onward as read in one block without a lock; empty when none are.
    std::string readAhead_;
    std::int64_t readAheadFirst_ = 0;
    TFieldList fields_;

    std::int64_t recNo_ = 0;
    bool bof_ = true;
    bool eof_ = true;
    DbfState state_ = DbfState::Browse;
};

// Creates `fileName` as an empty table (header only) from definition lines
// "name|type|length|decimals", each possibly followed by more "|" parts that are ignored. A
// length or decimals part that is not a number from 0 to 255 counts as 0, a missing type as "C"
// (the fields' lengths and the record length always agree). An existing file is
// replaced; when it cannot be deleted, throws
// "预创建的DBF文件已存在，并在删除时失败，请检查。文件名:"
// + fileName. Returns false when the file cannot be written, or when there are not 1 to 254
// definitions.
bool CreateDBF(const std::string& fileName, const StringList& definitions);

// Saves `target` anew as a table of `definitions` (as CreateDBF takes them) holding the records
// that `fill` appends to it, through SafeFileWriter (common/safe_save.h): the table is made under
// the writer's temporary name, open when `fill` gets it, and replaces the target only once it is
// complete and closed. Throws Error with the texts of `failure` as SafeFileWriter does (the write
// text alone when the definitions give no table), or the error `fill` or the DBF class raised,
// naming the target; the target is then as it was.
void SaveNewDbf(const std::string& target, const StringList& definitions,
                const SaveFailureTexts& failure, const std::function<void(TQxDBFx&)>& fill);

}  // namespace vesk
