/*
 * Implements SharedFile twice: on Windows with a file handle, and elsewhere with a POSIX
 * descriptor. Every read and write names its own offset (OVERLAPPED, or pread/pwrite), so no
 * shared file pointer has to be positioned first and calls need no particular order. Open turns
 * Access into rights and Sharing into Windows share modes, or into a lock on one byte past the DBF
 * lock ranges on POSIX. TryLock takes an exclusive lock on a ReadWrite opening and a shared one
 * otherwise, and Unlock must name the same range.
 */
#include "dbf/shared_file.h"

#include "common/fs_path.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace vesk {

#ifdef _WIN32

namespace {

HANDLE AsHandle(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

// Splits the 64-bit offset into low and high 32-bit halves; for example, offset 0x100000005 gives
// Offset 5 and OffsetHigh 1.
OVERLAPPED At(std::uint64_t offset) {
    OVERLAPPED position{};
    position.Offset = static_cast<DWORD>(offset);
    position.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return position;
}

// Windows reads and writes at most 4 GiB - 1 bytes per call.
DWORD Chunk(std::size_t remaining) {
    return static_cast<DWORD>(remaining < 0x40000000u ? remaining : 0x40000000u);
}

}  // namespace

std::unique_ptr<SharedFile> SharedFile::Open(const std::string& path, Access access,
                                             Sharing sharing) {
    // Only a ReadWrite opening asks for write rights; Exclusive passes share mode 0, so any other
    // opening fails while this handle lives.
    const DWORD rights = GENERIC_READ | (access == Access::ReadWrite ? GENERIC_WRITE : 0);
    const DWORD share = sharing == Sharing::Shared ? FILE_SHARE_READ | FILE_SHARE_WRITE : 0;
    // File names are GBK like all text of the module, which is the ANSI code page of the
    // machines the module runs on.
    HANDLE handle = CreateFileA(path.c_str(), rights, share, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    // A missing file, a denied right and a share violation all end here as nullptr.
    if (handle == INVALID_HANDLE_VALUE) {
        return nullptr;
    }
    return std::unique_ptr<SharedFile>(
        new SharedFile(reinterpret_cast<std::intptr_t>(handle), access));
}

SharedFile::~SharedFile() {
    CloseHandle(AsHandle(handle_));
}

std::size_t SharedFile::ReadAt(std::uint64_t offset, char* buffer, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        OVERLAPPED position = At(offset + done);
        DWORD read = 0;
        // A failed call or a zero-byte read (end of file) stops the loop, and the count read so
        // far is returned.
        if (!ReadFile(AsHandle(handle_), buffer + done, Chunk(size - done), &read, &position) ||
            read == 0) {
            break;
        }
        done += read;
    }
    return done;
}

bool SharedFile::WriteAt(std::uint64_t offset, const char* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        OVERLAPPED position = At(offset + done);
        DWORD written = 0;
        // A zero-byte write counts as failure, so the loop cannot spin without progress.
        if (!WriteFile(AsHandle(handle_), data + done, Chunk(size - done), &written, &position) ||
            written == 0) {
            return false;
        }
        done += written;
    }
    return true;
}

bool SharedFile::Resize(std::uint64_t size) {
    LARGE_INTEGER end{};
    end.QuadPart = static_cast<LONGLONG>(size);
    // SetEndOfFile cuts or extends at the file pointer, so the pointer is moved to `size` first;
    // positioned reads and writes ignore that pointer.
    return SetFilePointerEx(AsHandle(handle_), end, nullptr, FILE_BEGIN) &&
           SetEndOfFile(AsHandle(handle_));
}

bool SharedFile::TryLock(std::uint64_t offset, std::uint64_t length) {
    OVERLAPPED position = At(offset);
    // LOCKFILE_FAIL_IMMEDIATELY makes this a single attempt, so any waiting is up to the caller;
    // without the exclusive flag, read-only openings share the lock.
    const DWORD flags =
        LOCKFILE_FAIL_IMMEDIATELY | (access_ == Access::ReadWrite ? LOCKFILE_EXCLUSIVE_LOCK : 0);
    return LockFileEx(AsHandle(handle_), flags, 0, static_cast<DWORD>(length),
                      static_cast<DWORD>(length >> 32), &position);
}

void SharedFile::Unlock(std::uint64_t offset, std::uint64_t length) {
    OVERLAPPED position = At(offset);
    UnlockFileEx(AsHandle(handle_), 0, static_cast<DWORD>(length), static_cast<DWORD>(length >> 32),
                 &position);
}

#else

// kShareModeByte and offsets beyond 4 GiB would not fit a 32-bit off_t.
static_assert(sizeof(off_t) >= 8, "lock ranges reach 4 GiB: build with _FILE_OFFSET_BITS=64");

namespace {

// One byte just past the highest lock range of the DBF class (which ends at 4 GiB), so that the
// share-mode lock of an opening never meets a record or header lock.
constexpr std::uint64_t kShareModeByte = 0x100000000ull;

int Descriptor(std::intptr_t handle) {
    return static_cast<int>(handle);
}

// Open-file-description locks where the system has them; a kernel that predates them refuses
// the command with EINVAL and gets a process-wide lock instead.
bool SetLock(int descriptor, short type, std::uint64_t offset, std::uint64_t length) {
    // Offsets count from the file start; note that a length of 0 would lock up to the end of the
    // file and beyond.
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = static_cast<off_t>(offset);
    range.l_len = static_cast<off_t>(length);
#ifdef F_OFD_SETLK
    if (fcntl(descriptor, F_OFD_SETLK, &range) == 0) {
        return true;
    }
    // Any other failure, such as EAGAIN from a conflicting lock, is returned at once and not
    // retried as a process-wide lock.
    if (errno != EINVAL) {
        return false;
    }
#endif
    return fcntl(descriptor, F_SETLK, &range) == 0;
}

short LockType(SharedFile::Access access) {
    return access == SharedFile::Access::ReadWrite ? F_WRLCK : F_RDLCK;
}

}  // namespace

std::unique_ptr<SharedFile> SharedFile::Open(const std::string& path, Access access,
                                             Sharing sharing) {
    const int flags = (access == Access::ReadWrite ? O_RDWR : O_RDONLY) | O_CLOEXEC;
    int descriptor;
    do {
        // Without O_CREAT a missing file fails; O_CLOEXEC keeps the descriptor out of child
        // processes.
        descriptor = ::open(FsPath(path).c_str(), flags);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0) {
        return nullptr;
    }
    // A read-only opening cannot hold a write lock, so an exclusive read-only opening keeps out
    // only exclusive openings. Only a conflict refuses the opening: a file system without locks
    // still serves tables that take none.
    const short shareLock = sharing == Sharing::Exclusive ? LockType(access) : F_RDLCK;
    // Only a conflict (EAGAIN or EACCES) refuses the opening. For example, an Exclusive ReadWrite
    // opening holds a write lock on the byte, so a later Shared opening's read lock fails and it
    // gets nullptr.
    if (!SetLock(descriptor, shareLock, kShareModeByte, 1) &&
        (errno == EAGAIN || errno == EACCES)) {
        ::close(descriptor);
        return nullptr;
    }
    return std::unique_ptr<SharedFile>(new SharedFile(descriptor, access));
}

SharedFile::~SharedFile() {
    ::close(Descriptor(handle_));
}

std::size_t SharedFile::ReadAt(std::uint64_t offset, char* buffer, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t read = ::pread(Descriptor(handle_), buffer + done, size - done,
                                     static_cast<off_t>(offset + done));
        // An interrupted call is retried at the same position; 0 (end of file) or any other error
        // ends the loop with a short count.
        if (read < 0 && errno == EINTR) {
            continue;
        }
        if (read <= 0) {
            break;
        }
        done += static_cast<std::size_t>(read);
    }
    return done;
}

bool SharedFile::WriteAt(std::uint64_t offset, const char* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t written = ::pwrite(Descriptor(handle_), data + done, size - done,
                                         static_cast<off_t>(offset + done));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(written);
    }
    return true;
}

bool SharedFile::Resize(std::uint64_t size) {
    int result;
    do {
        // ftruncate cuts the file or extends it with zero bytes; an interrupted call is retried.
        result = ::ftruncate(Descriptor(handle_), static_cast<off_t>(size));
    } while (result < 0 && errno == EINTR);
    return result == 0;
}

bool SharedFile::TryLock(std::uint64_t offset, std::uint64_t length) {
    return SetLock(Descriptor(handle_), LockType(access_), offset, length);
}

void SharedFile::Unlock(std::uint64_t offset, std::uint64_t length) {
    // The result is ignored: releasing a lock gives the caller nothing to act on.
    SetLock(Descriptor(handle_), F_UNLCK, offset, length);
}

#endif

// The object owns the handle or descriptor from here on; the destructor closes it, and that drops
// any locks still held.
SharedFile::SharedFile(std::intptr_t handle, Access access) : handle_(handle), access_(access) {}

}  // namespace vesk
