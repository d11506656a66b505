#include "common/safe_save.h"

#include <filesystem>
#include <random>
#include <system_error>

#include "common/error.h"
#include "common/fs_path.h"
#include "common/strutils.h"

#ifdef _WIN32
#include <windows.h>

#include <algorithm>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace vesk {
namespace {

// The state of a target before it is replaced.
struct TargetState {
    enum class Kind { Missing, Replaceable, Folder, ReadOnly, Unreadable } kind;
    int mode = -1;       // permission bits of a replaceable target
    std::string reason;  // the system's reason for every other kind but Missing
};

#ifdef _WIN32

std::string LastReason() {
    return std::system_category().message(static_cast<int>(GetLastError()));
}

std::string Reason(DWORD error) {
    return std::system_category().message(static_cast<int>(error));
}

HANDLE AsHandle(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

// Shared for reading and writing, so that a writer that opens the file by name (the DBF class)
// can open it beside us.
bool CreateNew(const std::string& path, int, std::intptr_t& handle, bool& taken) {
    const HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    taken = file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS;
    handle = reinterpret_cast<std::intptr_t>(file);
    return file != INVALID_HANDLE_VALUE;
}

// Writes a part of `bytes`; 0 on failure.
std::size_t WriteSome(std::intptr_t handle, std::string_view bytes) {
    DWORD written = 0;
    const DWORD size = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    return WriteFile(AsHandle(handle), bytes.data(), size, &written, nullptr) ? written : 0;
}

bool SetMode(std::intptr_t, int) {
    return true;  // only the read-only attribute exists, and a read-only target is not replaced
}

bool Sync(std::intptr_t handle) {
    return FlushFileBuffers(AsHandle(handle)) != 0;
}

void StartWriteBack(std::intptr_t, std::uint64_t, std::uint64_t) {}

bool Close(std::intptr_t handle) {
    return CloseHandle(AsHandle(handle)) != 0;
}

// Written through, so that the rename is on the disk when it returns.
bool Rename(const std::string& from, const std::string& to) {
    return MoveFileExA(from.c_str(), to.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

void Remove(const std::string& path) {
    DeleteFileA(path.c_str());
}

void SyncFolderOf(const std::string&) {}

TargetState StateOf(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            return {TargetState::Kind::Missing, -1, {}};
        }
        return {TargetState::Kind::Unreadable, -1, Reason(error)};
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        return {TargetState::Kind::Folder, -1, Reason(ERROR_ACCESS_DENIED)};
    }
    if (attributes & FILE_ATTRIBUTE_READONLY) {
        return {TargetState::Kind::ReadOnly, -1, Reason(ERROR_ACCESS_DENIED)};
    }
    return {TargetState::Kind::Replaceable, 0, {}};
}

#else

std::string Reason(int error) {
    return std::generic_category().message(error);
}

std::string LastReason() {
    return Reason(errno);
}

// `mode` is the target's, so that the content is never more open to others than the target while
// it is written, or 0666 for a new target, which then gets what the umask leaves to any new file.
bool CreateNew(const std::string& path, int mode, std::intptr_t& handle, bool& taken) {
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                            static_cast<mode_t>(mode >= 0 ? mode : 0666));
    taken = file < 0 && errno == EEXIST;
    handle = file;
    return file >= 0;
}

// Writes a part of `bytes`; 0 on failure (errno set), retrying an interrupted write.
std::size_t WriteSome(std::intptr_t handle, std::string_view bytes) {
    for (;;) {
        const ssize_t written = ::write(static_cast<int>(handle), bytes.data(), bytes.size());
        if (written >= 0 || errno != EINTR) {
            if (written == 0) {
                errno = ENOSPC;
            }
            return written > 0 ? static_cast<std::size_t>(written) : 0;
        }
    }
}

bool SetMode(std::intptr_t handle, int mode) {
    return ::fchmod(static_cast<int>(handle), static_cast<mode_t>(mode)) == 0;
}

bool Sync(std::intptr_t handle) {
    return ::fsync(static_cast<int>(handle)) == 0;
}

// Asks the system to start writing these bytes to the disk now, without waiting for it, so that
// a large file is mostly on the disk by the time Commit syncs it: the disk works while the
// content is still being made. Only a hint; the sync at the end is what counts.
void StartWriteBack([[maybe_unused]] std::intptr_t handle, [[maybe_unused]] std::uint64_t offset,
                    [[maybe_unused]] std::uint64_t length) {
#ifdef SYNC_FILE_RANGE_WRITE
    ::sync_file_range(static_cast<int>(handle), static_cast<off_t>(offset),
                      static_cast<off_t>(length), SYNC_FILE_RANGE_WRITE);
#endif
}

bool Close(std::intptr_t handle) {
    return ::close(static_cast<int>(handle)) == 0;
}

bool Rename(const std::string& from, const std::string& to) {
    return ::rename(from.c_str(), to.c_str()) == 0;
}

void Remove(const std::string& path) {
    ::unlink(path.c_str());
}

// The rename reaches the disk with the folder. Its failure is not reported: the target is
// already replaced, and some file systems cannot sync a folder at all.
void SyncFolderOf(const std::string& path) {
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    const int handle =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle >= 0) {
        ::fsync(handle);
        ::close(handle);
    }
}

// Read-only as a file without write permission, which root's access check would let pass, or
// one this user may not write.
TargetState StateOf(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        if (errno == ENOENT) {
            return {TargetState::Kind::Missing, -1, {}};
        }
        return {TargetState::Kind::Unreadable, -1, LastReason()};
    }
    if (S_ISDIR(status.st_mode)) {
        return {TargetState::Kind::Folder, -1, Reason(EISDIR)};
    }
    if ((status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        return {TargetState::Kind::ReadOnly, -1, Reason(EACCES)};
    }
    if (::access(path.c_str(), W_OK) != 0) {
        return {TargetState::Kind::ReadOnly, -1, LastReason()};
    }
    return {TargetState::Kind::Replaceable, static_cast<int>(status.st_mode & 07777), {}};
}

#endif

constexpr int kNameAttempts = 100;
// Room for the random part within the longest name most file systems take.
constexpr std::size_t kLongestBaseName = 200;

// A name in the target's folder, so that the rename stays on one file system: the target's name,
// a random part and ".tmp", which keeps it out of sight of anyone looking for the target's
// extension.
std::string TemporaryName(const std::string& target) {
    static constexpr char kLetters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    std::uniform_int_distribution<std::size_t> letter(0, sizeof kLetters - 2);
    const std::filesystem::path path(target);
    std::string name = path.filename().string().substr(0, kLongestBaseName) + ".";
    for (int i = 0; i < 8; ++i) {
        name += kLetters[letter(random)];
    }
    return (path.parent_path() / (name + ".tmp")).string();
}

// A symbolic link stays, and the file it points to is replaced; a link that leads nowhere is
// replaced itself.
std::string FollowLink(const std::string& target) {
    std::error_code error;
    if (std::filesystem::is_symlink(target, error)) {
        const auto resolved = std::filesystem::canonical(target, error);
        if (!error) {
            return resolved.string();
        }
    }
    return target;
}

}  // namespace

SafeFileWriter::SafeFileWriter(std::string target, SaveFailureTexts failure)
    : shown_(std::move(target)),
      target_(FollowLink(FsPath(shown_))),
      failure_(std::move(failure)),
      handle_(-1) {
    const int mode = ReplaceableMode();
    for (int attempt = 1; !open_; ++attempt) {
        temporary_ = TemporaryName(target_);
        bool taken = false;
        if (CreateNew(temporary_, mode, handle_, taken)) {
            open_ = pending_ = true;
            temporaryShown_ = GbkPath(temporary_);
        } else if (!taken || attempt == kNameAttempts) {
            Fail(failure_.write, LastReason());
        }
    }
}

SafeFileWriter::~SafeFileWriter() {
    Discard();
}

void SafeFileWriter::Write(std::string_view bytes) {
    if (!open_) {
        Fail(failure_.write, "closed");
    }
    while (!bytes.empty()) {
        const std::size_t written = WriteSome(handle_, bytes);
        if (written == 0) {
            Fail(failure_.write, LastReason());
        }
        bytes.remove_prefix(written);
        written_ += written;
    }
    if (written_ - writtenBack_ >= kWriteBackBytes) {
        StartWriteBack(handle_, writtenBack_, written_ - writtenBack_);
        writtenBack_ = written_;
    }
}

void SafeFileWriter::Commit() {
    if (!open_) {
        Fail(failure_.write, "closed");
    }
    // Checked again: another program may have changed the target while the content was made.
    const int mode = ReplaceableMode();
    if ((mode >= 0 && !SetMode(handle_, mode)) || !Sync(handle_)) {
        Fail(failure_.write, LastReason());
    }
    open_ = false;
    if (!Close(handle_)) {
        Fail(failure_.write, LastReason());
    }
    if (!Rename(temporary_, target_)) {
        Fail(failure_.replace, LastReason());
    }
    pending_ = false;
    SyncFolderOf(target_);
}

std::string SafeFileWriter::NamingTarget(std::string_view message) const {
    return ReplaceAll(message, temporaryShown_, shown_);
}

void SafeFileWriter::Fail(const std::string& text, const std::string& reason) {
    Discard();
    throw Error(text + " (" + reason + ")");
}

void SafeFileWriter::Discard() {
    if (open_) {
        Close(handle_);
        open_ = false;
    }
    if (pending_) {
        Remove(temporary_);
        pending_ = false;
    }
}

int SafeFileWriter::ReplaceableMode() {
    const TargetState state = StateOf(target_);
    switch (state.kind) {
        case TargetState::Kind::Missing:
        case TargetState::Kind::Replaceable:
            return state.mode;
        default:
            Fail(failure_.replace, state.reason);
    }
}

void SaveWholeFile(const std::string& target, std::string_view bytes,
                   const SaveFailureTexts& failure) {
    SafeFileWriter file(target, failure);
    file.Write(bytes);
    file.Commit();
}

}  // namespace vesk
