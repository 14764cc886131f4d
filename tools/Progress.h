// A progress bar on standard error for the long subcommands. It appears only
// when standard error is a terminal and the work has lasted a second, so
// scripts and short runs see nothing of it.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace travik_cli {

class Progress {
public:
    // total 0: the amount of work is unknown, only `done` is shown.
    Progress(std::string label, uint64_t total);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    void Update(uint64_t done);

private:
    using Clock = std::chrono::steady_clock;
    void Draw(uint64_t done);

    std::string label_;
    uint64_t total_;
    bool enabled_;
    bool drawn_ = false;
    uint32_t calls_ = 0;
    Clock::time_point start_;
    Clock::time_point lastDraw_;
};

}  // namespace travik_cli
