#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>

// The platform's sense of time, behind one seam so that scheduling and date handling are tested
// deterministically: today's date and the time of day, file modification stamps and a millisecond
// tick counter.
namespace vesk {

// A local date and time of day, as the clock shows them and as files are stamped.
struct DateTime {
    int date = 0;  // YYYYMMDD
    int time = 0;  // HHMMSS
    // Earlier dates first, then earlier times.
    friend auto operator<=>(const DateTime&, const DateTime&) = default;
};

// Seconds from a fixed day to `moment`, for the time between two local readings.
std::int64_t LocalSeconds(const DateTime& moment);

class Clock {
  public:
    virtual ~Clock() = default;
    virtual int Today() const = 0;      // local date YYYYMMDD
    virtual int TimeOfDay() const = 0;  // local time HHMMSS
    // Date and time read together, so that a reading at midnight cannot mix two days.
    virtual DateTime Now() const { return {Today(), TimeOfDay()}; }
    // The millisecond tick counter (see TickCount); the machine's steady counter unless a test
    // sets another.
    virtual std::uint32_t Ticks() const;
};

// Local wall-clock time of the machine.
class SystemClock final : public Clock {
  public:
    int Today() const override;
    int TimeOfDay() const override;
    DateTime Now() const override;
};

// A clock that shows what it is told; for tests and for the runner's --date option.
class ManualClock final : public Clock {
  public:
    ManualClock(int today, int timeOfDay) : today_(today), timeOfDay_(timeOfDay) {}
    int Today() const override { return today_; }
    int TimeOfDay() const override { return timeOfDay_; }
    void Set(int today, int timeOfDay) {
        today_ = today;
        timeOfDay_ = timeOfDay;
    }
    void SetTimeOfDay(int timeOfDay) { timeOfDay_ = timeOfDay; }
    // From now on the tick counter shows `ticks` until set again; until the first call it is the
    // machine's, so that lock time-outs still pass under a clock set only for its date.
    void SetTicks(std::uint32_t ticks) { ticks_ = ticks; }
    std::uint32_t Ticks() const override { return ticks_ ? *ticks_ : Clock::Ticks(); }

  private:
    int today_;
    int timeOfDay_;
    std::optional<std::uint32_t> ticks_;
};

// The module-wide clock: the system clock unless a test or program installed another one.
const Clock& CurrentClock();
// Installs `clock` (not owned; must outlive its use) or, with nullptr, the system clock again.
void InstallClock(const Clock* clock);

// Scope guard that installs a clock and puts the previous one back.
class ScopedClock {
  public:
    explicit ScopedClock(const Clock& clock);
    ~ScopedClock();
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

  private:
    const Clock* previous_;
};

// Last modification of a file as local date and time.
using FileStamp = DateTime;

// What a watcher compares to tell whether a file is still being written.
struct FileVersion {
    std::uintmax_t size = 0;
    FileStamp modified;
    friend bool operator==(const FileVersion&, const FileVersion&) = default;
};
// nullopt when the file is missing or cannot be read.
std::optional<FileVersion> FileVersionOf(const std::string& path);

// Milliseconds of a steady counter that wraps around at 2^32, as the platform's tick count does;
// compare ticks only through ElapsedTicks. Read through the module-wide clock.
std::uint32_t TickCount();
inline std::uint32_t ElapsedTicks(std::uint32_t since, std::uint32_t now) {
    return now - since;
}

}  // namespace vesk
