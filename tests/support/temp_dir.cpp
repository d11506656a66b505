/*
 * Provides file and environment helpers for tests. TempDir makes a randomly named folder under the
 * system temporary folder and deletes it, with its contents, on destruction; it can write, read
 * and list files there. The free functions find fixtures, read whole files and set modification
 * times. ScopedHome points VESK_HOME at a folder for one scope and then restores the earlier
 * value.
 */
#include "support/temp_dir.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <random>
#include <sstream>

namespace vesk::test {

TempDir::TempDir() {
    std::random_device random;
    // create_directory returns false when the name already exists, so a clash with a leftover
    // folder just draws another random number.
    for (;;) {
        path_ = std::filesystem::temp_directory_path() / ("vesk-test-" + std::to_string(random()));
        if (std::filesystem::create_directory(path_)) {
            break;
        }
    }
}

TempDir::~TempDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::Write(const std::string& name, const std::string& bytes) const {
    const std::string path = File(name);
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

std::string TempDir::Read(const std::string& name) const {
    return FileBytes(File(name));
}

std::string Fixture(const std::string& name) {
    return std::string(VESK_TEST_DATA_DIR) + "/" + name;
}

std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

void Touch(const std::string& path, int date, int time) {
    std::tm parts{};
    // Splits the packed digits: date / 10000 is the year, date / 100 % 100 the month and date %
    // 100 the day, since std::tm counts years from 1900 and months from 0.
    parts.tm_year = date / 10000 - 1900;
    parts.tm_mon = date / 100 % 100 - 1;
    parts.tm_mday = date % 100;
    // The same split for time, so 93000 gives hour 9, minute 30, second 0.
    parts.tm_hour = time / 10000;
    parts.tm_min = time / 100 % 100;
    parts.tm_sec = time % 100;
    // -1 leaves daylight saving to mktime, which reads the fields as local time.
    parts.tm_isdst = -1;
    const auto when = std::chrono::system_clock::from_time_t(std::mktime(&parts));
    std::filesystem::last_write_time(path, std::chrono::file_clock::from_sys(when));
}

std::vector<std::string> TempDir::Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) {
        names.push_back(entry.path().filename().string());
    }
    // directory_iterator promises no order, so the names are sorted to make the list comparable.
    std::sort(names.begin(), names.end());
    return names;
}

ScopedHome::ScopedHome(const std::filesystem::path& dir) {
    const char* previous = std::getenv("VESK_HOME");
    // Keeping whether the variable existed, not just its text, lets the destructor tell an empty
    // value from an absent one.
    hadPrevious_ = previous != nullptr;
    previous_ = previous ? previous : "";
    setenv("VESK_HOME", dir.string().c_str(), 1);
}

ScopedHome::~ScopedHome() {
    if (hadPrevious_) {
        setenv("VESK_HOME", previous_.c_str(), 1);
    } else {
        unsetenv("VESK_HOME");
    }
}

}  // namespace vesk::test
