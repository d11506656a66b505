/*
 * Finds the folder that holds the program's files and resolves relative paths against it.
 * ProgramDir takes VESK_HOME when it is set, or else the executable's folder, and returns it as
 * GBK with a trailing separator. InProgramFolder joins relative paths onto that folder.
 */
#include "common/program_dir.h"

#include "common/fs_path.h"

#include <cstdlib>
#include <filesystem>

#ifdef _WIN32
#include <windows.h>
#endif

namespace vesk {
namespace {

#ifdef _WIN32
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif

std::string ExecutableDir() {
#ifdef _WIN32
    char path[MAX_PATH];
    DWORD size = GetModuleFileNameA(nullptr, path, MAX_PATH);
    return std::filesystem::path(std::string(path, size)).parent_path().string();
#else
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    // When /proc/self/exe cannot be read, the working folder is used instead.
    return error ? std::filesystem::current_path().string() : path.parent_path().string();
#endif
}

}  // namespace

std::string ProgramDir() {
    const char* home = std::getenv("VESK_HOME");
    std::string dir = GbkPath((home && *home) ? std::string(home) : ExecutableDir());
    // A "/" already at the end also counts, so "C:/x/" gets no second separator. An empty result
    // becomes the separator alone.
    if (dir.empty() || (dir.back() != '/' && dir.back() != kSeparator)) {
        dir.push_back(kSeparator);
    }
    return dir;
}

std::string InProgramFolder(const std::string& path) {
    const std::filesystem::path given(path);
    if (given.empty() || !given.is_relative()) {
        return path;
    }
    // "../a.ini" under "/opt/v/" normalizes to "/opt/a.ini".
    return (std::filesystem::path(ProgramDir()) / given).lexically_normal().string();
}

}  // namespace vesk
