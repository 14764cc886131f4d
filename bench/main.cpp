// travik_bench: the library against the limits that zlib sets. Every row
// runs the library and, in the same process and on the same bytes, its floor,
// and one table of medians and ratios is printed (docs/performance.md).
//
//   travik_bench [--objects N] [--large N] [--huge N] [--repeat R] [--dir DIR]
//                [--only writes|reads|can|metadata|large|tool|threads] [--smoke]
//
// Peak memory and the runs of the linearity rows are measured in child
// processes (this program started again with --child), so that their
// high-water mark holds nothing but the session under test.
#include <sched.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "BenchRun.h"
#include "LibraryRuns.h"
#include "Measure.h"
#include "ObjectArena.h"

using namespace travik_bench;

namespace {

// --child MODE OBJECTS ARENA PATH, MODE "read", "skip" or "write" and a
// level: one run of the library, printed as "seconds KiB", the KiB that the
// session added to the process's peak resident size. Also handy under a
// profiler.
int RunChild(const std::string& mode, uint64_t objects, uint64_t arenaObjects,
             const std::string& path) {
    bool ok = true;
    double seconds = 0;
    uint64_t baseline = 0;
    if (mode.compare(0, 5, "write") == 0) {
        const int level = std::atoi(mode.c_str() + 5);
        ObjectArena arena(objects < arenaObjects ? objects : arenaObjects, kTraceSeed);
        std::filesystem::remove(path);
        ResetPeakResidentSize();
        baseline = StatusKiB("VmRSS");
        seconds = TimeSeconds([&] { return WriteWithLibrary(arena, objects, level, path); }, ok);
    } else {
        const bool skip = mode == "skip";
        ResetPeakResidentSize();
        baseline = StatusKiB("VmRSS");
        uint64_t read = 0;
        seconds = TimeSeconds(
            [&] {
                return (skip ? SkipWithLibrary(path, read) : ReadWithLibrary(path, read)) &&
                       read == objects;
            },
            ok);
    }
    const uint64_t peak = StatusKiB("VmHWM");
    std::printf("%.6f %" PRIu64 "\n", seconds, peak > baseline ? peak - baseline : 0);
    return ok ? 0 : 1;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: travik_bench [--objects N] [--large N] [--huge N] [--repeat R]\n"
                 "                    [--dir DIR]\n"
                 "                    [--only writes|reads|can|metadata|large|tool|threads]\n"
                 "                    [--smoke]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const bool hasValue = i + 1 < argc;
        if (argument == "--child" && i + 4 < argc) {
            return RunChild(argv[i + 1], std::strtoull(argv[i + 2], nullptr, 10),
                            std::strtoull(argv[i + 3], nullptr, 10), argv[i + 4]);
        } else if (argument == "--objects" && hasValue) {
            options.objects = std::strtoull(argv[++i], nullptr, 10);
        } else if (argument == "--large" && hasValue) {
            options.large = std::strtoull(argv[++i], nullptr, 10);
        } else if (argument == "--huge" && hasValue) {
            options.huge = std::strtoull(argv[++i], nullptr, 10);
        } else if (argument == "--repeat" && hasValue) {
            options.repeat = std::atoi(argv[++i]);
        } else if (argument == "--dir" && hasValue) {
            options.dir = argv[++i];
        } else if (argument == "--only" && hasValue) {
            options.only = argv[++i];
        } else if (argument == "--smoke") {
            options.objects = 20000;
            options.large = 100000;
            options.huge = 200000;
            options.repeat = 1;
        } else {
            return Usage();
        }
    }
    if (options.objects < 1000 || options.large < options.objects || options.repeat < 1) {
        std::fprintf(stderr, "travik_bench: need --objects >= 1000, --large >= --objects\n");
        return 2;
    }
    const std::string& only = options.only;
    if (!only.empty() && only != "writes" && only != "reads" && only != "can" &&
        only != "metadata" && only != "large" && only != "tool" && only != "threads") {
        return Usage();
    }
    BenchRun run(options);
    // The threads need processors of their own.
    if (only.empty() || only == "threads") run.Threads();
    // Library and floor run on one processor, so that they share its clock
    // and caches; the child processes inherit it.
    cpu_set_t processor;
    CPU_ZERO(&processor);
    CPU_SET(sched_getcpu(), &processor);
    sched_setaffinity(0, sizeof processor, &processor);

    if (only.empty() || only == "writes") run.Writes();
    if (only.empty() || only == "reads") run.Reads();
    if (only.empty() || only == "can") run.CanFrames();
    if (only.empty() || only == "metadata") run.Metadata();
    if (only.empty() || only == "large") run.Large();
    if (only.empty() || only == "tool") run.Tool();
    run.PrintTable();
    return 0;
}
