#pragma once

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

// Timing and memory figures for the benchmarks. Request loops each loop runs in several short
// rounds, interleaved with the loops it is compared with, so that a burst of load from elsewhere on
// the shared machine hits them alike; the best round stands for what the code can do.
namespace vesk::bench {

using Clock = std::chrono::steady_clock;

struct Figure {
    double perSecond = 0;  // calls of the loop's step per second, best round
    long calls = 0;        // over all rounds
};

inline constexpr int kRounds = 5;

inline Figure Round(const std::function<void()>& step, double seconds) {
    Figure figure;
    const auto start = Clock::now();
    const auto end = start + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
        for (int i = 0; i < 10; ++i) {
            step();
        }
        figure.calls += 10;
    }
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    figure.perSecond = static_cast<double>(figure.calls) / elapsed;
    return figure;
}

// Warms each step up, then measures all of them in kRounds interleaved rounds of
// `seconds` / kRounds each.
inline std::vector<Figure> Measure(const std::vector<std::function<void()>>& steps,
                                   double seconds) {
    std::vector<Figure> best(steps.size());
    for (const auto& step : steps) {
        for (int i = 0; i < 20; ++i) {
            step();
        }
    }
    for (int round = 0; round < kRounds; ++round) {
        for (std::size_t s = 0; s < steps.size(); ++s) {
            const Figure figure = Round(steps[s], seconds / kRounds);
            best[s].calls += figure.calls;
            best[s].perSecond = std::max(best[s].perSecond, figure.perSecond);
        }
    }
    return best;
}

inline double Since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The middle one of `values` (not empty): a round's burst of load elsewhere does not move it.
inline double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A memory figure of this process in KiB from /proc/self/status ("VmHWM:" the peak resident
// size so far, "VmRSS:" the resident size now); -1 when the line is missing.
inline long StatusKiB(const std::string& key) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(key, 0) == 0) {
            return std::strtol(line.c_str() + key.size(), nullptr, 10);
        }
    }
    return -1;
}

inline long PeakResidentKiB() {
    return StatusKiB("VmHWM:");
}

inline long ResidentKiB() {
    return StatusKiB("VmRSS:");
}

}  // namespace vesk::bench
