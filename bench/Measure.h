// Clocks and memory figures of the benchmark.
#pragma once

#include <time.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace travik_bench {

// Processor seconds (user and system) that this process spends in work().
// Unlike wall time, it leaves out the time that other programs on the
// machine take the processor away, which would fall on the library or on
// its floor at random. Reading and writing run against the page cache, so
// no run waits for the disk. work returns false when the run failed.
inline double ProcessSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

template <typename Work>
double TimeSeconds(Work&& work, bool& ok) {
    const double start = ProcessSeconds();
    ok = work() && ok;
    return ProcessSeconds() - start;
}

// Wall seconds, for runs whose work is spread over several threads: their
// processor seconds add up, while the run takes what the slowest leaves.
inline double WallSeconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

inline double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM"), 0 when missing.
inline uint64_t StatusKiB(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, field.size() + 1, field + ":") == 0) {
            return std::stoull(line.substr(field.size() + 1));
        }
    }
    return 0;
}

// Lowers the peak resident size (VmHWM) to the present one, so that the
// peak measured afterwards belongs to what runs afterwards.
inline bool ResetPeakResidentSize() {
    std::ofstream clearRefs("/proc/self/clear_refs");
    clearRefs << "5";
    clearRefs.flush();
    return clearRefs.good();
}

}  // namespace travik_bench
