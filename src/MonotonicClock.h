// A monotonic clock for rate-limiting progress reports.
#pragma once

#include <cstdint>

namespace travik {

// Milliseconds of a clock that never goes backwards (not wall-clock time).
uint64_t MonotonicMilliseconds();

}  // namespace travik
