/*
 * Turns the steady clock's time since its unspecified epoch into whole milliseconds, so only
 * differences mean anything.
 */
#include "MonotonicClock.h"

#include <chrono>

namespace travik {

uint64_t MonotonicMilliseconds() {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    return static_cast<uint64_t>(ns.count()) / 1000000u;
}

}  // namespace travik
