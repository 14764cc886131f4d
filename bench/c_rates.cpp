// The C interface's own rates, against which bench/python_frames.py sets the
// frame tables of the Python package:
//
//   travik_c_rates read FILE         peek, read and free every object
//   travik_c_rates write FILE N [LEVEL]
//                                    write N CAN frames (type 1), level 6 or LEVEL
//
// Prints the count and the seconds taken (wall time: the Python side reads
// on two threads, whose processor time would count twice).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "CanFrameSequence.h"
#include "travik.h"

namespace {

double Seconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

bool Read(const char* path, unsigned long long& objects) {
    HANDLE file = TRCreateFile(path, TRAVIK_ACCESS_READ);
    if (file == TRAVIK_INVALID_HANDLE) return false;
    alignas(8) static uint8_t record[256];
    auto* header = reinterpret_cast<KTRObjectHeaderBase_t*>(record);
    bool ok = true;
    while (ok && TRPeekObject(file, header)) {
        ok = TRReadObjectSecure(file, header, sizeof record) && TRFreeObject(file, header);
        ++objects;
    }
    return TRCloseHandle(file) && ok;
}

// The frames bench/python_frames.py writes from arrays (CanFrameSequence.h).
bool Write(const char* path, unsigned long long frames, uint32_t level) {
    HANDLE file = TRCreateFile(path, TRAVIK_ACCESS_WRITE);
    if (file == TRAVIK_INVALID_HANDLE) return false;
    bool ok = TRSetWriteOptions(file, level, 0) != 0;
    travik_bench::CanFrameSequence sequence(1);
    for (unsigned long long i = 0; ok && i < frames; ++i) {
        ok = TRWriteObject(file, &sequence.Frame(i).header.base) != 0;
    }
    return TRCloseHandle(file) && ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || (std::strcmp(argv[1], "read") != 0 && std::strcmp(argv[1], "write") != 0) ||
        (std::strcmp(argv[1], "write") == 0 && argc < 4)) {
        std::fprintf(stderr, "usage: travik_c_rates read FILE | write FILE N [LEVEL]\n");
        return 2;
    }
    unsigned long long count = 0;
    const double started = Seconds();
    bool ok;
    if (std::strcmp(argv[1], "read") == 0) {
        ok = Read(argv[2], count);
    } else {
        count = std::strtoull(argv[3], nullptr, 10);
        const uint32_t level =
            argc > 4 ? static_cast<uint32_t>(std::strtoul(argv[4], nullptr, 10)) : 6;
        ok = Write(argv[2], count, level);
    }
    const double seconds = Seconds() - started;
    if (!ok) {
        std::fprintf(stderr, "travik_c_rates: %s failed\n", argv[1]);
        return 1;
    }
    std::printf("%llu %.6f\n", count, seconds);
    return 0;
}
