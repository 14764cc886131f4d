// A host that records a log file and reads it back: the library's main job.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>

#include "travik.h"

namespace {

struct CanFrame {
    KTRObjectHeader_t header;
    uint16_t channel;
    uint8_t flags;
    uint8_t dlc;
    uint32_t id;
    uint8_t data[8];
};

void FillHeader(KTRObjectHeader_t& header, uint32_t type, uint32_t size, uint64_t timeNs) {
    std::memset(&header, 0, sizeof header);
    header.base.signature = TRAVIK_OBJECT_SIGNATURE;
    header.base.headerSize = sizeof header;
    header.base.headerVersion = 1;
    header.base.objectSize = size;
    header.base.objectType = type;
    header.objectFlags = TRAVIK_TIME_ONE_NANS;
    header.objectTimeStamp = timeNs;
}

}  // namespace

int main(int argc, char** argv) {
    const char* path = argc > 1 ? argv[1] : "recording.tlog";
    const auto started = std::chrono::steady_clock::now();

    HANDLE file = TRCreateFile(path, TRAVIK_ACCESS_WRITE);
    if (file == TRAVIK_INVALID_HANDLE) {
        std::fprintf(stderr, "recording: %s: cannot create the file\n", path);
        return 1;
    }
    TRSetApplication(file, 1, 1, 0, 0);
    SYSTEMTIME start{2026, 12, 3, 23, 9, 30, 0, 0};
    TRSetMeasurementStartTime(file, &start);

    uint32_t written = 0;
    for (uint64_t ms = 0; ms < 10000; ms += 10) {
        for (uint32_t id = 0x100; id < 0x110; ++id) {
            CanFrame frame{};
            FillHeader(frame.header, 1, sizeof frame, ms * 1000000 + id * 1000);
            frame.id = id;
            frame.dlc = 8;
            for (int i = 0; i < 8; ++i) frame.data[i] = static_cast<uint8_t>(ms / 10 + id + i);
            if (!TRWriteObject(file, &frame.header.base)) {
                std::fprintf(stderr, "recording: %s: write failed\n", path);
                TRCloseHandle(file);
                return 1;
            }
            ++written;
        }
    }
    if (!TRCloseHandle(file)) {
        std::fprintf(stderr, "recording: %s: closing failed\n", path);
        return 1;
    }

    file = TRCreateFile(path, TRAVIK_ACCESS_READ);
    if (file == TRAVIK_INVALID_HANDLE) {
        std::fprintf(stderr, "recording: %s: cannot open the file\n", path);
        return 1;
    }
    std::map<uint32_t, uint32_t> perType;
    KTRObjectHeaderBase_t peeked;
    alignas(8) uint8_t record[4096];
    while (TRPeekObject(file, &peeked)) {
        std::memcpy(record, &peeked, sizeof peeked);
        auto* object = reinterpret_cast<KTRObjectHeaderBase_t*>(record);
        if (!TRReadObjectSecure(file, object, sizeof record)) break;
        ++perType[peeked.objectType];
        TRFreeObject(file, object);
    }
    KTRFileStatistics_t statistics{};
    statistics.statisticsSize = sizeof statistics;
    TRGetFileStatistics(file, &statistics);
    TRCloseHandle(file);

    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("%s: %u objects written, %u in the header\n", path, written, statistics.objectCount);
    for (const auto& [type, count] : perType) std::printf("  type %3u: %u objects\n", type, count);
    std::printf("  file %llu bytes, uncompressed %llu bytes, ratio %.2f\n",
                static_cast<unsigned long long>(statistics.fileSize),
                static_cast<unsigned long long>(statistics.uncompressedFileSize),
                statistics.fileSize ? double(statistics.uncompressedFileSize) / double(statistics.fileSize) : 0.0);
    std::printf("  written and read back in %.3f s\n", seconds);
    return 0;
}
