#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vesk::test {

// A fresh folder under the system's temporary folder, removed with everything in it at the end of
// the scope.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    // Path of `name` inside the folder, as text.
    std::string File(const std::string& name) const { return (path_ / name).string(); }
    // Writes `bytes` to `name` and returns its path.
    std::string Write(const std::string& name, const std::string& bytes) const;
    std::string Read(const std::string& name) const;
    // The names of the folder's entries, sorted: shows a file left behind.
    std::vector<std::string> Names() const;

  private:
    std::filesystem::path path_;
};

// The path of a fixture in tests/data.
std::string Fixture(const std::string& name);
// The whole content of the file at `path`; empty when it cannot be read.
std::string FileBytes(const std::string& path);
// Sets a file's modification time to a local date (YYYYMMDD) and time (HHMMSS), as a scheduler's
// test clock reads them.
void Touch(const std::string& path, int date, int time);

// Sets VESK_HOME for the scope, so that ProgramDir() and the INI files point at `dir`.
class ScopedHome {
  public:
    explicit ScopedHome(const std::filesystem::path& dir);
    ~ScopedHome();
    ScopedHome(const ScopedHome&) = delete;
    ScopedHome& operator=(const ScopedHome&) = delete;

  private:
    std::string previous_;
    bool hadPrevious_;
};

}  // namespace vesk::test
