/*
 * Implements the clock seam. SystemClock reads the machine's local wall time, and a module-wide
 * pointer lets a test or the program install another clock. CurrentClock falls back to the system
 * clock when the pointer is null. ScopedClock saves the raw pointer and restores it, so nested
 * scopes unwind in order. File stamps use the same local-time split into YYYYMMDD and HHMMSS as
 * the clock does.
 */
#include "common/clock.h"

#include "common/fs_path.h"

#include <chrono>
#include <ctime>
#include <filesystem>
#include <system_error>

namespace vesk {
namespace {

const SystemClock kSystemClock;
const Clock* gInstalledClock = nullptr;

// Fills a caller-owned tm with the platform's reentrant call instead of sharing a static one.
std::tm LocalTime(std::time_t when) {
    std::tm parts{};
#ifdef _WIN32
    localtime_s(&parts, &when);
#else
    localtime_r(&when, &parts);
#endif
    return parts;
}

// tm_year counts from 1900 and tm_mon from 0, hence the offsets.
int DateOf(const std::tm& t) {
    return (t.tm_year + 1900) * 10000 + (t.tm_mon + 1) * 100 + t.tm_mday;
}
int TimeOf(const std::tm& t) {
    return t.tm_hour * 10000 + t.tm_min * 100 + t.tm_sec;
}

std::tm LocalNow() {
    return LocalTime(std::time(nullptr));
}

}  // namespace

int SystemClock::Today() const {
    return DateOf(LocalNow());
}
int SystemClock::TimeOfDay() const {
    return TimeOf(LocalNow());
}

DateTime SystemClock::Now() const {
    const std::tm parts = LocalNow();
    // Both parts come from one reading, so a call at midnight cannot pair one day's date with the
    // next day's time.
    return {DateOf(parts), TimeOf(parts)};
}

// Treats the local reading as if it were UTC, so only the difference between two readings is
// meaningful. Example: time 10203 adds 3600 + 120 + 3 = 3723 seconds to the day's start.
std::int64_t LocalSeconds(const DateTime& moment) {
    using namespace std::chrono;
    const year_month_day day{year{moment.date / 10000}, month(unsigned(moment.date / 100 % 100)),
                             std::chrono::day(unsigned(moment.date % 100))};
    const std::int64_t days = sys_days(day).time_since_epoch().count();
    return days * 86400 + moment.time / 10000 * 3600 + moment.time / 100 % 100 * 60 +
           moment.time % 100;
}

const Clock& CurrentClock() {
    return gInstalledClock ? *gInstalledClock : kSystemClock;
}

void InstallClock(const Clock* clock) {
    gInstalledClock = clock;
}

// Saves the installed pointer, not CurrentClock, so restoring a null pointer brings back the
// system clock.
ScopedClock::ScopedClock(const Clock& clock) : previous_(gInstalledClock) {
    InstallClock(&clock);
}
ScopedClock::~ScopedClock() {
    InstallClock(previous_);
}

std::optional<FileVersion> FileVersionOf(const std::string& path) {
    std::error_code error;
    const std::filesystem::path native(FsPath(path));
    // A failure reading either the size or the write time gives nullopt.
    const auto size = std::filesystem::file_size(native, error);
    if (error) {
        return std::nullopt;
    }
    const auto written = std::filesystem::last_write_time(native, error);
    if (error) {
        return std::nullopt;
    }
    // The file clock's time is converted to system time and then to local time, to match Now.
    const auto system = std::chrono::file_clock::to_sys(written);
    const std::tm parts = LocalTime(std::chrono::system_clock::to_time_t(system));
    return FileVersion{size, FileStamp{DateOf(parts), TimeOf(parts)}};
}

std::uint32_t Clock::Ticks() const {
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    // Truncating to 32 bits makes the count wrap about every 49.7 days; the unsigned subtraction
    // in ElapsedTicks absorbs one wrap.
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

std::uint32_t TickCount() {
    return CurrentClock().Ticks();
}

}  // namespace vesk
