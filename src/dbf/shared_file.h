#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// A file that several programs read and write at once and serialise through byte-range locks, as
// the DBF interface files are shared with the programs that produce and consume them.
//
// This seam lives in the core next to the tick counter, not in src/platform: the DBF table class
// is core code, the core must not depend on vesk_platform (which links the core), and a byte-range
// lock is one system call with nothing worth replacing in tests. Tests use real files; two
// SharedFile objects conflict like two programs (see TryLock).
namespace vesk {

class SharedFile {
  public:
    enum class Access { ReadOnly, ReadWrite };
    // Exclusive keeps every other opening of the file out while this one lasts. Windows does this
    // with share modes; POSIX has none, so there an opening holds a lock on one byte beyond every
    // lock range the DBF class uses (shared for Shared, exclusive for Exclusive), which only
    // programs following the same convention honour.
    enum class Sharing { Shared, Exclusive };

    // Opens an existing file; nullptr when it cannot be opened (missing, no permission, or kept
    // out by an exclusive opening).
    static std::unique_ptr<SharedFile> Open(const std::string& path, Access access,
                                            Sharing sharing);
    ~SharedFile();
    SharedFile(const SharedFile&) = delete;
    SharedFile& operator=(const SharedFile&) = delete;

    // Reads up to `size` bytes at `offset`; returns how many were read, fewer only at the end of
    // the file or on a read error. Never reads past the end.
    std::size_t ReadAt(std::uint64_t offset, char* buffer, std::size_t size);
    // True when all `size` bytes were written at `offset`.
    bool WriteAt(std::uint64_t offset, const char* data, std::size_t size);
    // Cuts or extends the file to `size` bytes; true on success.
    bool Resize(std::uint64_t size);

    // One attempt, without waiting, to lock `length` bytes from `offset`; true when the lock is
    // held. The lock is exclusive on a writable file and shared on a read-only one (POSIX grants
    // no write lock on a read-only descriptor, and Windows follows suit so that both behave
    // alike): readers exclude writers, never each other. On POSIX the lock belongs to this open
    // file (open-file-description lock), so two objects of one process conflict like two
    // programs, and closing another descriptor of the same file never drops it. The range may
    // lie beyond the end of the file.
    bool TryLock(std::uint64_t offset, std::uint64_t length);
    // Releases a lock taken with exactly the same range.
    void Unlock(std::uint64_t offset, std::uint64_t length);

  private:
    SharedFile(std::intptr_t handle, Access access);

    std::intptr_t handle_;  // POSIX descriptor or Windows HANDLE
    Access access_;
};

}  // namespace vesk
