/*
 * Turns --threads into a checked thread count, or without the option takes the number of
 * processors the process may run on, up to a limit.
 */
#include "CompressionThreads.h"

#include <sched.h>

#include <algorithm>
#include <string>

namespace travik_cli {

namespace {

constexpr unsigned kMostThreads = 64;
constexpr unsigned kMostDefaultThreads = 8;

unsigned ProcessorsAvailable() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // One thread is the fallback when the affinity mask cannot be read.
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
}

}  // namespace

const char kThreadsHelp[] =
    "  --threads N  deflate the output on N threads, 1 to 64 (default: the\n"
    "               processors, at most 8); the file is the same for every N\n";

unsigned ThreadsOption(ArgParser& parser) {
    const auto text = parser.Option("threads");
    if (!text) return std::min(ProcessorsAvailable(), kMostDefaultThreads);
    const uint64_t threads = ParseUnsigned(*text, "--threads");
    // Checked on the 64-bit value, before the cast could cut a huge number down to one within the
    // range.
    if (threads < 1 || threads > kMostThreads) UsageFail("--threads must be 1 to 64");
    return static_cast<unsigned>(threads);
}

}  // namespace travik_cli
