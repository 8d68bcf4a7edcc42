// The clock every frame benchmark times with, and the percentiles it reports.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace benchtiming {

inline constexpr int kTimedFrames = 5000;

// YOL_BENCH_FRAMES=n times n frames per case instead: a short run for instruction counting
// under a profiler, where 5,000 frames of every case take too long.
inline int TimedFrames() {
    const char* text = std::getenv("YOL_BENCH_FRAMES");
    const int frames = text != nullptr ? std::atoi(text) : 0;
    return frames > 0 ? frames : kTimedFrames;
}

// With YOL_BENCH_THREAD_CLOCK set, frames are timed by the thread's CPU clock: on a machine
// shared with other work, time spent preempted then does not count as the frame's.
inline double NowMicros() {
    static const bool threadClock = std::getenv("YOL_BENCH_THREAD_CLOCK") != nullptr;
    if (threadClock) {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
    }
    return std::chrono::duration<double, std::micro>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The sample at quantile `q` (0.5 the median) of samples sorted ascending; 0 when there are none.
inline double Quantile(const std::vector<double>& sorted, double q) {
    if (sorted.empty())
        return 0;
    return sorted[std::min(sorted.size() - 1, static_cast<std::size_t>(q * sorted.size()))];
}

}  // namespace benchtiming
