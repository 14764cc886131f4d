/*
 * Drives the reading side of the library over one file and ignores most results, since refusals
 * are expected with damaged input. ReadFile opens the path and hands the handle to ReadEverything,
 * which makes one bounded pass over the objects and then replays parts of the file after restore
 * points and time seeks. An object goes from its peeked header to ReadOne, which picks a buffer
 * size by mode, reads, touches the blocks and frees them. The read position belongs to the handle
 * and carries over between steps, so the order of the calls decides what the later ones see.
 */
#include "FuzzSupport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "FuzzRecords.h"

namespace travik_fuzz {
namespace {

// Enough for any real recording a fuzzer makes; a pass stops here so that
// one input cannot run for long.
constexpr uint32_t kMaxObjectsPerPass = 20000;
// Records of opaque types beyond this are read into a shorter record.
constexpr uint32_t kLargestCopy = 1u << 20;

std::string& Directory() {
    static std::string directory;
    return directory;
}

void RemoveDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(Directory(), ignored);
}

// Where the block sums go, so that the reads cannot be left out.
volatile uint32_t touched;

enum ReadMode { kExact, kOneShort, kTiny, kLarger, kSkip, kModeCount };

// The width must not exceed 4. The value starts at zero so that a 2-byte field leaves the upper
// half clear; on a little-endian host the bytes 34 12 give 0x1234.
uint32_t LoadField(const uint8_t* record, uint32_t offset, uint32_t width) {
    uint32_t value = 0;
    std::memcpy(&value, record + offset, width);
    return value;
}

// Touches every byte of the blocks a read handed back, so that a block
// shorter than its stated length shows up under the address sanitizer.
uint32_t TouchBlocks(const RecordLayout& layout, const uint8_t* record, size_t size) {
    // The size is tested first because SerialInline reads the flags, which a 20-byte record may
    // not reach. A serial event read into a shortened record is therefore not touched at all.
    if (layout.type == 90 && (size < sizeof(KTRSerialEvent_t) || SerialInline(record))) return 0;
    uint32_t sum = 0;
    for (uint32_t i = 0; i < layout.blockCount; ++i) {
        const BlockField& block = layout.blocks[i];
        if (block.pointerOffset + sizeof(void*) > size) break;  // lengths lie before pointers
        const uint8_t* data;
        std::memcpy(&data, record + block.pointerOffset, sizeof data);
        if (!data) continue;
        // Widened before multiplying: 0x40000000 units of 4 bytes would wrap to 0 in 32 bits and
        // the loop would touch nothing.
        const uint64_t length =
            uint64_t(LoadField(record, block.lengthOffset, block.lengthWidth)) * block.unit;
        for (uint64_t k = 0; k < length; ++k) sum += data[k];
    }
    return sum;
}

bool ReadOne(HANDLE h, KTRObjectHeaderBase_t header, int mode) {
    if (mode == kSkip) return TRSkipObject(h, &header) != 0;
    const RecordLayout* layout = LayoutOf(header.objectType);
    const uint32_t recordSize = RecordSizeOf(header);
    if (!layout && recordSize > kLargestCopy) mode = kTiny;
    size_t size = recordSize;
    // Never goes below the 16-byte header: 56 becomes 55, while 17 and 16 both give 16.
    if (mode == kOneShort) size = recordSize > 17 ? recordSize - 1 : 16;
    if (mode == kTiny) size = 20;
    if (mode == kLarger) size = size_t(recordSize) + 64;
    std::vector<uint8_t> record(std::max<size_t>(size, 16));
    std::memcpy(record.data(), &header, sizeof header);
    auto* object = reinterpret_cast<KTRObjectHeaderBase_t*>(record.data());
    if (!TRReadObjectSecure(h, object, size)) return false;
    if (layout) {
        // Has to come before TRFreeObject, after which the block pointers in the record are no
        // longer valid.
        touched = TouchBlocks(*layout, record.data(), size);
        // A record that holds the first pointer owns the data; a shorter one
        // was given back by the library already.
        if (size >= layout->blocks[0].pointerOffset + sizeof(void*)) TRFreeObject(h, object);
    } else {
        TRFreeObject(h, object);
    }
    return true;
}

void ReadSome(HANDLE h, uint32_t count, uint32_t firstMode) {
    KTRObjectHeaderBase_t header;
    // A failed read does not end the loop; only the count or a failed peek does. Modes wrap
    // around, so two reads starting at kLarger use kLarger and then kSkip.
    for (uint32_t i = 0; i < count && TRPeekObject(h, &header); ++i) {
        ReadOne(h, header, static_cast<int>((firstMode + i) % kModeCount));
    }
}

int CountProgress(void* userData, float progress) {
    if (userData && progress >= 0.0f) ++*static_cast<uint32_t*>(userData);
    return 0;
}

int CancelAtOnce(void*, float) {
    return 1;
}

int TakeAll(const char* data, uint32_t length, uint8_t type, void* userData) {
    uint32_t sum = type;
    for (uint32_t i = 0; i < length; ++i) sum += static_cast<uint8_t>(data[i]);
    *static_cast<uint32_t*>(userData) += sum;
    return 1;
}

int TakeOne(const char* data, uint32_t length, uint8_t, void* userData) {
    // Reading just the last byte still shows a chunk that is shorter than its stated length. An
    // empty chunk has no last byte and is passed over.
    if (length > 0) *static_cast<uint32_t*>(userData) += static_cast<uint8_t>(data[length - 1]);
    return 0;
}

// Asks for the size with a buffer too small, then takes the text into a
// buffer of exactly that size.
template <typename Get>
std::vector<wchar_t> TakeText(Get get) {
    wchar_t tiny[1] = {};
    uint32_t size = sizeof tiny;
    if (get(tiny, &size)) return {tiny[0]};
    if (size < sizeof(wchar_t) || size > (64u << 20)) return {};
    // The size is in bytes and is rounded up to whole characters: with a 4-byte wchar_t, 10 bytes
    // give 2 + 1 = 3 elements.
    std::vector<wchar_t> text(size / sizeof(wchar_t) + (size % sizeof(wchar_t) != 0));
    if (!get(text.data(), &size)) return {};
    return text;
}

void ReadCommentAttributes(HANDLE h) {
    uint32_t count = 0;
    if (!TRGetNumCommentAttributes(h, &count)) return;
    const uint32_t asked = std::min<uint32_t>(count, 64) + 1;  // one beyond the last
    for (uint32_t i = 0; i < asked; ++i) {
        std::vector<wchar_t> name = TakeText([&](wchar_t* buffer, uint32_t* size) {
            return TRGetCommentAttributeName(h, i, buffer, size);
        });
        if (name.empty()) continue;
        // The name goes back in as a plain C string without a length, so it needs an end even if
        // the text filled its buffer without one.
        name.push_back(0);
        TakeText([&](wchar_t* buffer, uint32_t* size) {
            return TRGetCommentAttributeString(h, name.data(), buffer, size);
        });
    }
    TakeText([&](wchar_t* buffer, uint32_t* size) {
        return TRGetCommentAttributeString(h, L"no attribute of this name", buffer, size);
    });
}

}  // namespace

std::string ScratchPath(const char* name) {
    std::string& directory = Directory();
    if (directory.empty()) {
        struct stat info {};
        const bool shm = stat("/dev/shm", &info) == 0 && S_ISDIR(info.st_mode);
        std::string pattern = std::string(shm ? "/dev/shm" : "/tmp") + "/travik-fuzz-XXXXXX";
        if (!mkdtemp(pattern.data())) std::abort();
        directory = pattern;
        // Registered after the string in Directory() was constructed. Exit handlers and static
        // destructors run in reverse order, so RemoveDirectory still finds the path intact.
        std::atexit(RemoveDirectory);
    }
    return directory + "/" + name;
}

uint32_t RecordSizeOf(const KTRObjectHeaderBase_t& header) {
    const RecordLayout* layout = LayoutOf(header.objectType);
    const uint32_t size = layout ? layout->recordSize : header.objectSize;
    return size < 16 ? 16 : size;
}

void ReadEverything(HANDLE h) {
    KTRFileStatistics_t statistics{};
    statistics.statisticsSize = sizeof statistics;
    TRGetFileStatistics(h, &statistics);

    uint32_t start = 0;
    uint32_t middle = 0;
    const bool haveStart = TRSetRestorePoint(h, &start) != 0;
    bool haveMiddle = false;
    uint64_t latest = 0;
    uint32_t failures = 0;
    KTRObjectHeaderBase_t header;
    // Failures are counted over the whole pass and not reset by a good read, so the fourth one
    // ends it even if the others lie far back.
    for (uint32_t i = 0; i < kMaxObjectsPerPass && failures < 4; ++i) {
        if (!TRPeekObject(h, &header)) break;
        uint64_t time = 0;
        // Samples objects 3, 10, 17 and so on, so latest may lie before the true end of the file.
        // With fewer than four objects it stays 0.
        if (i % 7 == 3 && TRPeekTimestamp(h, &header, &time)) latest = std::max(latest, time);
        if (!ReadOne(h, header, static_cast<int>(i % kModeCount))) ++failures;
        // Set after the fifth object was handled, so moving back here resumes at the sixth.
        if (i == 4) haveMiddle = TRSetRestorePoint(h, &middle) != 0;
    }

    if (haveStart && TRMoveToRestorePoint(h, start)) ReadSome(h, 6, kExact);
    if (haveMiddle && TRMoveToRestorePoint(h, middle)) ReadSome(h, 6, kOneShort);
    TRMoveToRestorePoint(h, 1000);
    TRClearAllRestorePoints(h);
    // Uses the start number again after the points were cleared; the outcome is ignored.
    TRMoveToRestorePoint(h, start);

    uint32_t progressCalls = 0;
    // With latest at 90 the seeks go to 0, 90, 45, 91 and the largest possible time, which covers
    // both ends, a middle and a spot just past the last sample.
    const uint64_t targets[] = {0, latest, latest / 2, latest + 1, UINT64_MAX};
    for (size_t i = 0; i < sizeof targets / sizeof targets[0]; ++i) {
        TRSeekTime(h, targets[i], &progressCalls, CountProgress, 0);
        uint64_t time = 0;
        if (TRPeekObject(h, &header)) TRPeekTimestamp(h, &header, &time);
        ReadSome(h, 2, static_cast<uint32_t>(i));
    }
    TRSeekTime(h, latest, nullptr, CancelAtOnce, 0);
    TRSeekTime(h, latest / 3, nullptr, nullptr, 0);
    ReadSome(h, 2, kLarger);

    ReadCommentAttributes(h);
    uint32_t sum = 0;
    TREnumMetadata(h, TakeAll, &sum);
    TREnumMetadata(h, TakeOne, &sum);
    ReadSome(h, 3, kTiny);

    KTRFileStatisticsEx_t extended{};
    extended.statisticsSize = sizeof extended;
    TRGetFileStatisticsEx(h, &extended);
}

void ReadFile(const std::string& path) {
    HANDLE h = TRCreateFile(path.c_str(), TRAVIK_ACCESS_READ);
    if (h == TRAVIK_INVALID_HANDLE) return;
    ReadEverything(h);
    TRCloseHandle(h);
}

}  // namespace travik_fuzz
