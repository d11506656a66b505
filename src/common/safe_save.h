#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Every whole-file write of the module (INI rewrites, the band file, the NC interface files, the
// runner's demo files) goes through SafeFileWriter, so that no reader, crash or second program
// ever sees half a file: the host window and a runner share one program folder and may save the
// same file at the same moment.
namespace vesk {

// What a failed save says. Both texts are the caller's own and name the target; the system's
// reason follows in brackets: text + " (" + reason + ")".
struct SaveFailureTexts {
    // One text for every failure.
    explicit SaveFailureTexts(std::string text) : write(text), replace(std::move(text)) {}
    SaveFailureTexts(std::string write, std::string replace)
        : write(std::move(write)), replace(std::move(replace)) {}

    // The new content could not be written: the temporary file could not be created, written or
    // synced to disk.
    std::string write;
    // The target could not be replaced: it is read-only, a folder stands in its place, or the
    // system refused the rename.
    std::string replace;
};

// A file written anew as a whole. The content goes to a temporary file of a unique name in the
// target's folder, created for this object alone; Commit syncs it to disk, renames it over the
// target and syncs the folder. Until then the target is untouched, and of several programs saving
// one file at once each replaces it whole: the last rename wins, and no two share a temporary
// file.
//
// A target that is read-only (no write permission for anyone, or none for this user) is not
// replaced, and neither is a folder in the target's place: as where a read-only file cannot be
// deleted. A replaced target keeps its permission bits; a new one gets those of any new file
// (0666 less the umask). When the target is a symbolic link, the file it points to is replaced
// and the link stays.
//
// Every failure throws Error with the caller's text for its step (see SaveFailureTexts) and
// removes the temporary file first, so the target and its folder are as they were. The object
// removes the temporary file too when it goes without a commit. One object is used by one thread.
class SafeFileWriter {
  public:
    // Creates the temporary file. Throws the write text when it cannot be created, and the
    // replace text when the target already cannot be replaced, before any content is made.
    SafeFileWriter(std::string target, SaveFailureTexts failure);
    ~SafeFileWriter();
    SafeFileWriter(const SafeFileWriter&) = delete;
    SafeFileWriter& operator=(const SafeFileWriter&) = delete;

    // The temporary file, for a writer that opens files by name (the DBF table class). What it
    // writes there counts as written through this object; it closes the file before Commit.
    const std::string& TemporaryPath() const { return temporaryShown_; }

    // Appends `bytes` to the temporary file, unbuffered: callers hand over large blocks.
    void Write(std::string_view bytes);

    // Puts the written file in the target's place, as described above. Called once.
    void Commit();

    // `message` of a writer that knew the file by its temporary name, naming the target instead.
    std::string NamingTarget(std::string_view message) const;

  private:
    [[noreturn]] void Fail(const std::string& text, const std::string& reason);
    void Discard();
    // The target's permission bits, or -1 when there is no target yet; throws the replace text
    // when the target is a folder or read-only.
    int ReplaceableMode();

    std::string shown_;   // the target as the caller named it
    std::string target_;  // the file that is replaced: a symbolic link followed
    SaveFailureTexts failure_;
    std::string temporary_;       // in the file system's encoding
    std::string temporaryShown_;  // the same as the module names paths
    std::intptr_t handle_;        // POSIX descriptor or Windows HANDLE of the temporary file
    // Bytes written, and how many of them the disk was asked to take early (see Write).
    static constexpr std::uint64_t kWriteBackBytes = 256 << 10;
    std::uint64_t written_ = 0;
    std::uint64_t writtenBack_ = 0;
    bool open_ = false;
    bool pending_ = false;  // the temporary file exists and is ours to remove
};

// Saves `bytes` as the whole content of `target` through a SafeFileWriter.
void SaveWholeFile(const std::string& target, std::string_view bytes,
                   const SaveFailureTexts& failure);

}  // namespace vesk
