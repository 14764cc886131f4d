/*
 * Draws a progress line over itself on standard error. Update lets every 1024th call look at the
 * clock, Draw repaints the line after a carriage return, and the destructor blanks it if one was
 * drawn.
 */
#include "Progress.h"

#include <cstdio>

#include "Cli.h"

namespace travik_cli {

namespace {
constexpr auto kQuietStart = std::chrono::seconds(1);
constexpr auto kRedrawInterval = std::chrono::milliseconds(200);
constexpr int kBarWidth = 30;
}  // namespace

Progress::Progress(std::string label, uint64_t total)
    : label_(std::move(label)),
      total_(total),
      enabled_(StandardErrorIsTerminal()),
      start_(Clock::now()),
      lastDraw_(start_) {}

Progress::~Progress() {
    if (drawn_) std::fprintf(stderr, "\r%*s\r", kBarWidth + 40, "");
}

void Progress::Update(uint64_t done) {
    // The clock is read only every so many calls: Update runs once per object.
    if (!enabled_ || (++calls_ & 0x3FF) != 0) return;
    const auto now = Clock::now();
    if (now - start_ < kQuietStart || now - lastDraw_ < kRedrawInterval) return;
    lastDraw_ = now;
    Draw(done);
}

void Progress::Draw(uint64_t done) {
    drawn_ = true;
    if (total_ == 0) {
        std::fprintf(stderr, "\r%s: %llu", label_.c_str(), static_cast<unsigned long long>(done));
    } else {
        // Work beyond the total still shows as 100%, so `filled` never exceeds kBarWidth. With 50
        // of 200 done, share is 0.25: seven '#' (7.5 cut), 23 '-' and 25%.
        const double share = done >= total_ ? 1.0 : double(done) / double(total_);
        const int filled = static_cast<int>(share * kBarWidth);
        std::string bar(static_cast<size_t>(filled), '#');
        bar.resize(kBarWidth, '-');
        std::fprintf(stderr, "\r%s [%s] %3d%%", label_.c_str(), bar.c_str(),
                     static_cast<int>(share * 100));
    }
    std::fflush(stderr);
}

}  // namespace travik_cli
