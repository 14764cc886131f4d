// The library's main job: a host records a minute of bus traffic into a log
// file, with comment attributes and a metadata record, then opens it again,
// reads every object back, seeks to the middle and reads the annotations.
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <map>
#include <string>
#include <vector>

#include "TraceGenerator.h"
#include "travik.h"

namespace {

using Clock = std::chrono::steady_clock;

// steady_clock never runs backwards, so a change of the system time cannot spoil the difference.
double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

int Fail(const char* path, const char* what) {
    std::fprintf(stderr, "recording: %s: %s\n", path, what);
    return 1;
}

const char kChannelDescription[] =
    "{\"channels\": [{\"bus\": \"CAN\", \"number\": 1}, {\"bus\": \"CAN\", \"number\": 2},"
    " {\"bus\": \"CAN FD\", \"number\": 3}, {\"bus\": \"LIN\", \"number\": 1},"
    " {\"bus\": \"Ethernet\", \"number\": 1}]}";

// The precision in %.40s stops the output after 40 bytes, so a longer record is cut short.
int CountMetadata(const char* data, uint32_t length, uint8_t type, void*) {
    std::printf("  metadata record of type %u, %u bytes: %.40s...\n", type, length, data);
    return 1;
}

// Succeeds only when every object was written and the file closed. The count is added to the
// caller's value of written, which must therefore start at 0.
bool Record(const char* path, uint64_t durationNs, uint32_t& written) {
    HANDLE file = TRCreateFile(path, TRAVIK_ACCESS_WRITE);
    if (file == TRAVIK_INVALID_HANDLE) return false;
    TRSetApplication(file, 1, 1, 0, 0);
    TRSetWriteOptions(file, 6, 0);
    // The third field is the day of the week, counted from Sunday as 0, so the day of the month is
    // the fourth field, 23.
    SYSTEMTIME start = {2026, 12, 3, 23, 9, 30, 0, 0};
    TRSetMeasurementStartTime(file, &start);
    TRSetCommentAttributeString(file, L"Vehicle", L"test vehicle 7");
    TRSetCommentAttributeString(file, L"Driver", L"J. Doe");
    TRSetCommentAttributeString(file, L"Route", L"Ring road, dry, 12 \u00B0C");
    // The description is an array, so sizeof gives its length with the terminating zero, which the
    // minus 1 leaves out.
    TRWriteMetadata(file, kChannelDescription, sizeof kChannelDescription - 1, 1);

    travik_trace::TraceGenerator trace(7);
    bool ok = true;
    // lastTime is tested after each Next, so the first object at or past durationNs ends the loop
    // unwritten.
    for (KTRObjectHeaderBase_t* object = trace.Next(); trace.lastTime() < durationNs;
         object = trace.Next()) {
        if (!TRWriteObject(file, object)) {
            ok = false;
            break;
        }
        ++written;
    }
    // Closing stands first in the condition, so that the file is closed after a failed write too.
    return TRCloseHandle(file) && ok;
}

}  // namespace

int main(int argc, char** argv) {
    const char* path = argc > 1 ? argv[1] : "recording.tlog";
    std::setlocale(LC_CTYPE, "C.UTF-8");  // attribute values are printed as UTF-8
    const uint64_t durationNs = 60ull * 1000000000ull;

    const auto writeStart = Clock::now();
    uint32_t written = 0;
    if (!Record(path, durationNs, written)) return Fail(path, "recording failed");
    // Record has closed the file by now, so this time includes the closing.
    const double writeSeconds = SecondsSince(writeStart);

    const auto readStart = Clock::now();
    HANDLE file = TRCreateFile(path, TRAVIK_ACCESS_READ);
    if (file == TRAVIK_INVALID_HANDLE) return Fail(path, "cannot open the file");
    std::map<uint32_t, uint32_t> perType;
    KTRObjectHeaderBase_t peeked;
    // Aligned to 8 because the bytes are used through pointers to header structures, and a plain
    // byte array promises no such alignment.
    alignas(8) uint8_t record[256];
    auto* object = reinterpret_cast<KTRObjectHeaderBase_t*>(record);
    while (TRPeekObject(file, &peeked)) {
        // The read call is given a buffer that already starts with the peeked header. The copy in
        // peeked stays apart from the buffer and serves the count by type afterwards.
        std::memcpy(record, &peeked, sizeof peeked);
        if (!TRReadObjectSecure(file, object, sizeof record)) return Fail(path, "damaged object");
        ++perType[peeked.objectType];
        TRFreeObject(file, object);
    }
    const double readSeconds = SecondsSince(readStart);

    KTRFileStatistics_t statistics;
    // The structure states its own size before the call. The zeros make a field that the call
    // leaves alone print as 0.
    std::memset(&statistics, 0, sizeof statistics);
    statistics.statisticsSize = sizeof statistics;
    TRGetFileStatistics(file, &statistics);
    std::printf("%s: %u objects recorded in %.3f s, %u in the file, read back in %.3f s\n", path,
                written, writeSeconds, statistics.objectCount, readSeconds);
    for (const auto& [type, count] : perType) std::printf("  type %3u: %7u objects\n", type, count);
    // The casts match %llu whatever type the 64-bit fields have, and dividing as double keeps the
    // fraction of the ratio.
    std::printf("  %llu bytes on disk, %llu uncompressed, ratio %.2f\n",
                static_cast<unsigned long long>(statistics.fileSize),
                static_cast<unsigned long long>(statistics.uncompressedFileSize),
                double(statistics.uncompressedFileSize) / double(statistics.fileSize));
    const SYSTEMTIME& last = statistics.lastObjectTime;
    std::printf("  last object at %04u-%02u-%02u %02u:%02u:%02u.%03u\n", last.wYear, last.wMonth,
                last.wDay, last.wHour, last.wMinute, last.wSecond, last.wMilliseconds);

    const uint64_t middle = durationNs / 2;
    // Half of 60 s is 30,000,000,000 ns. If the seek or the peek fails, this part is skipped and
    // the annotations are still printed.
    if (TRSeekTime(file, middle, nullptr, nullptr, 100) && TRPeekObject(file, &peeked)) {
        std::memcpy(record, &peeked, sizeof peeked);
        TRReadObjectSecure(file, object, sizeof record);
        // The time stamp is read through the larger header type, so the whole object has to be
        // read first; peeked holds the base header only.
        const auto* header = reinterpret_cast<const KTRObjectHeader_t*>(record);
        std::printf("  seek to %.3f s: first object at %.9f s, type %u\n", middle / 1e9,
                    header->objectTimeStamp / 1e9, peeked.objectType);
        TRFreeObject(file, object);
    }

    uint32_t count = 0;
    TRGetNumCommentAttributes(file, &count);
    for (uint32_t i = 0; i < count; ++i) {
        wchar_t name[64];
        wchar_t value[128];
        // Both sizes are in bytes, not characters: with the 4-byte wchar_t of Linux, 64 characters
        // make 256. They are passed by pointer, so each round sets them afresh.
        uint32_t nameSize = sizeof name;
        uint32_t valueSize = sizeof value;
        if (TRGetCommentAttributeName(file, i, name, &nameSize) &&
            TRGetCommentAttributeString(file, name, value, &valueSize)) {
            std::printf("  attribute %ls = %ls\n", name, value);
        }
    }
    TREnumMetadata(file, CountMetadata, nullptr);
    TRCloseHandle(file);
    return 0;
}
