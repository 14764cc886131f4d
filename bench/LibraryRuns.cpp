/*
 * Runs the library's exported functions for the benchmark: writing a trace, reading or skipping
 * it, seeking in it and enumerating its metadata. Each run opens its own handle, works until its
 * loop ends or a call fails, and closes the handle whatever happened before. Its result joins the
 * outcome of the calls with that of the close. The seek run also turns the library's running
 * object counter into a figure for each seek.
 */
#include "LibraryRuns.h"

#include <chrono>
#include <cstring>

#include "travik.h"

namespace travik_bench {

namespace {

// As large as any record of the trace's types; the library zeroes the part
// behind the header on every read, as it would for any host.
alignas(8) uint8_t gRecord[256];

HANDLE OpenForReading(const std::string& path) {
    return TRCreateFile(path.c_str(), TRAVIK_ACCESS_READ);
}

// The structure is cleared and given its own size before the call. The counter runs on over the
// life of the handle, so SeekWithLibrary takes differences.
uint32_t ObjectsRead(HANDLE file) {
    KTRFileStatistics_t statistics;
    std::memset(&statistics, 0, sizeof statistics);
    statistics.statisticsSize = sizeof statistics;
    TRGetFileStatistics(file, &statistics);
    return statistics.objectsRead;
}

}  // namespace

bool WriteWithLibrary(ObjectArena& arena, uint64_t objects, int level, const std::string& path) {
    HANDLE file = TRCreateFile(path.c_str(), TRAVIK_ACCESS_WRITE);
    if (file == TRAVIK_INVALID_HANDLE) return false;
    bool ok = TRSetWriteOptions(file, static_cast<uint32_t>(level), 0) != 0;
    // With 1000 objects in the arena and 2500 asked for, passes 0 and 1 write 1000 each and pass 2
    // writes 500. The arena must hold at least one object, as left shrinks only by what a pass
    // takes.
    for (uint64_t pass = 0, left = objects; ok && left > 0; ++pass) {
        const size_t take = left < arena.size() ? left : arena.size();
        for (size_t i = 0; ok && i < take; ++i) ok = TRWriteObject(file, arena.ForWriting(i, pass));
        left -= take;
    }
    // The close stands first in the condition, so it also happens when ok is already false.
    return TRCloseHandle(file) && ok;
}

bool ReadWithLibrary(const std::string& path, uint64_t& objects) {
    HANDLE file = OpenForReading(path);
    if (file == TRAVIK_INVALID_HANDLE) return false;
    auto* record = reinterpret_cast<KTRObjectHeaderBase_t*>(gRecord);
    objects = 0;
    bool ok = true;
    // A peek that fails ends the loop and leaves ok as it was; only a failing read or free makes
    // the run fail.
    while (ok && TRPeekObject(file, record)) {
        ok = TRReadObjectSecure(file, record, sizeof gRecord) && TRFreeObject(file, record);
        ++objects;
    }
    return TRCloseHandle(file) && ok;
}

bool SkipWithLibrary(const std::string& path, uint64_t& objects) {
    HANDLE file = OpenForReading(path);
    if (file == TRAVIK_INVALID_HANDLE) return false;
    KTRObjectHeaderBase_t header;
    objects = 0;
    bool ok = true;
    while (ok && TRPeekObject(file, &header)) {
        ok = TRSkipObject(file, &header) != 0;
        ++objects;
    }
    return TRCloseHandle(file) && ok;
}

bool SeekWithLibrary(const std::string& path, const StoredIndex& index,
                     const std::vector<uint64_t>& targets, SeekFigures& figures) {
    HANDLE file = OpenForReading(path);
    if (file == TRAVIK_INVALID_HANDLE) return false;
    figures = SeekFigures();
    uint64_t totalRead = 0;
    bool ok = true;
    // A target that is not found makes the result false but does not stop the loop, so
    // secondsPerSeek keeps one value per target, in their order.
    for (const uint64_t target : targets) {
        const uint32_t before = ObjectsRead(file);
        const auto start = std::chrono::steady_clock::now();
        const bool found = TRSeekTime(file, target, nullptr, nullptr, 0) != 0;
        figures.secondsPerSeek.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        // Counts the entries before the target, which needs them in time order. With entries at 0,
        // 5 and 10 s and a target at 7 s, two lie behind; if the counter rose by 2040 and the
        // object was found, read is 2040 - 2000 + 1 = 41.
        uint64_t entriesBehind = 0;
        while (entriesBehind < index.entries.size() &&
               index.entries[entriesBehind].timeNs < target) {
            ++entriesBehind;
        }
        // The found object is read but handed back uncounted.
        const uint64_t read = ObjectsRead(file) - before - 1000 * entriesBehind + (found ? 1 : 0);
        totalRead += read;
        if (read > figures.mostObjectsRead) figures.mostObjectsRead = read;
        ok = ok && found;
    }
    if (!targets.empty()) figures.meanObjectsRead = double(totalRead) / targets.size();
    return TRCloseHandle(file) && ok;
}

bool EnumerateWithLibrary(const std::string& path, uint64_t& records) {
    HANDLE file = OpenForReading(path);
    if (file == TRAVIK_INVALID_HANDLE) return false;
    records = 0;
    // The callback captures nothing and reaches the counter through the user data pointer.
    const auto count = [](const char*, uint32_t, uint8_t, void* userData) {
        ++*static_cast<uint64_t*>(userData);
        return 1;
    };
    const bool ok = TREnumMetadata(file, count, &records) != 0;
    return TRCloseHandle(file) && ok;
}

}  // namespace travik_bench
