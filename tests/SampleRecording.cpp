/*
 * Builds a small, repeatable recording through the library's own write calls, reads it back as
 * comparable byte images, and derives damaged copies of a file from a seed. The writer runs one
 * counter through all its objects, from which their type, content and time stamp follow, and notes
 * how many objects went into each container. The file is closed before it is reopened for reading,
 * and each object read is turned into an image before its blocks are freed. The damage functions
 * work on plain bytes in memory and need no session.
 */
#include "SampleRecording.h"

#include <algorithm>
#include <cstring>
#include <random>

#include "RecordHeader.h"
#include "travikfile.h"

namespace travik_test {

namespace {

// A small interval gives the small file an index of several entries.
constexpr uint32_t kIndexInterval = 7;
// Container number c gets 6 + c host objects, so the eight of them hold 6 to 13, 76 in all, before
// metadata is added.
constexpr size_t kContainers = 8;
constexpr size_t kMetadataChunk = travik::kMetadataChunkBytes;
constexpr size_t kLargestRecord = 1u << 20;

// The data length runs from 0 to 8, and bytes beyond it stay zero because the frame is
// value-initialised. For n = 10 the frame has channel 2, length 1, id 0x10A and the single data
// byte 130, stamped 10000.
bool WriteCan(HANDLE h, uint32_t n) {
    KTRCANMessage_t frame{};
    travik::FillRecordHeader(frame.header, 1, sizeof frame, 1000u * n);
    frame.channel = static_cast<uint16_t>(1 + n % 3);
    frame.dlc = static_cast<uint8_t>(n % 9);
    frame.id = 0x100 + n;
    for (uint8_t i = 0; i < frame.dlc; ++i) frame.data[i] = static_cast<uint8_t>(n * 13 + i);
    return TRWriteObject(h, &frame.header.base) != 0;
}

// The stated object size is the 56 bytes before the text plus the text without its terminator. For
// n = 13 the text is "note 13!!!", 10 characters, which gives 66. The string is a local that
// outlives the write call, as the record only points to it.
bool WriteText(HANDLE h, uint32_t n) {
    std::string text = "note " + std::to_string(n) + std::string(n % 5, '!');
    KTRAppText_t record{};
    travik::FillRecordHeader(record.header, 65, 56 + static_cast<uint32_t>(text.size()),
                             1000u * n + 1);
    record.source = 1;
    record.textLength = static_cast<uint32_t>(text.size());
    record.text = text.data();
    return TRWriteObject(h, &record.header.base) != 0;
}

// The stamp offsets of 0, 1 and 2 in the three writers stay far below the step of 1000 per object,
// so stamps rise with n. For n = 4 the payload has 24 bytes and the object states 88.
bool WriteEthernet(HANDLE h, uint32_t n) {
    std::vector<uint8_t> payload(20 + n % 7);
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(n + i * 3);
    KTREthernetFrame_t frame{};
    travik::FillRecordHeader(frame.header, 71, 64 + static_cast<uint32_t>(payload.size()),
                             1000u * n + 2);
    frame.channel = 1;
    frame.type = 0x0800;
    frame.payloadLength = static_cast<uint16_t>(payload.size());
    frame.payload = payload.data();
    return TRWriteObject(h, &frame.header.base) != 0;
}

// Returns the number of objects the reader will meet, not a success flag: the length divided by
// the chunk size, rounded up, so one byte more than a full chunk counts as 2. A failed write
// counts as 0, which leaves the caller's sum right.
size_t WriteMetadata(HANDLE h, size_t length, uint8_t type) {
    std::vector<char> data(length);
    for (size_t i = 0; i < length; ++i) data[i] = static_cast<char>('a' + i % 26);
    if (!TRWriteMetadata(h, data.data(), static_cast<uint32_t>(length), type)) return 0;
    return (length + kMetadataChunk - 1) / kMetadataChunk;
}

}  // namespace

// When the file cannot be created the sample comes back empty. When only the reopening fails,
// objectsPerContainer is filled but objects is not.
SampleRecording WriteSampleRecording(const std::string& path, uint32_t compressionLevel) {
    SampleRecording sample;
    HANDLE h = TRCreateFile(path.c_str(), TRAVIK_ACCESS_WRITE);
    if (h == TRAVIK_INVALID_HANDLE) return sample;
    // Both the interval and the running countdown are set before any object is written, so the
    // first index entry follows the small interval too.
    static_cast<KTRFile*>(h)->indexInterval = kIndexInterval;
    static_cast<KTRFile*>(h)->indexCountdown = kIndexInterval;
    TRSetWriteOptions(h, compressionLevel, 0);
    TRSetApplication(h, 7, 1, 2, 3);
    const SYSTEMTIME start{2024, 5, 0, 17, 9, 30, 15, 250};
    TRSetMeasurementStartTime(h, &start);
    TRSetCommentAttributeString(h, L"driver", L"Ada");
    TRSetCommentAttributeString(h, L"vehicle", L"test car 7");
    TRSetCommentAttributeString(h, L"route", L"ring road, \u00e9tape 2");

    // The counter is not reset between containers, so no two host objects share content or time
    // stamp.
    uint32_t n = 0;
    for (size_t container = 0; container < kContainers; ++container) {
        size_t objects = 0;
        for (size_t i = 0; i < 6 + container; ++i, ++n, ++objects) {
            // Each run of five objects holds three CAN frames, one text and one Ethernet frame. A
            // failed write leaves the loop before the increments, so the failed object is not
            // counted.
            const bool ok = n % 5 == 3   ? WriteText(h, n)
                            : n % 5 == 4 ? WriteEthernet(h, n)
                                         : WriteCan(h, n);
            if (!ok) break;
        }
        if (container == 2) objects += WriteMetadata(h, 3000, 4);
        if (container == 5) objects += WriteMetadata(h, 40, 9);
        // Closing writes the last container.
        if (container + 1 < kContainers) TRFlushFileBuffers(h, 1);
        sample.objectsPerContainer.push_back(objects);
    }
    TRCloseHandle(h);

    h = TRCreateFile(path.c_str(), TRAVIK_ACCESS_READ);
    if (h == TRAVIK_INVALID_HANDLE) return sample;
    // The limit lies far above what was written; it merely bounds the loop.
    sample.objects = ReadObjectImages(h, 10000);
    TRCloseHandle(h);
    return sample;
}

// Pointer values change from one read to the next, so images leave them out and can be compared
// between sessions. The record's blocks must still be allocated when this runs.
Bytes ObjectImage(const KTRObjectHeaderBase_t* record, size_t size) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(record);
    // Copies the record up to the pointer field, then follows the pointer. A null block adds
    // nothing, whatever length the record states.
    auto blockImage = [&](size_t pointerAt, uint32_t length) {
        Bytes image(bytes, bytes + pointerAt);
        const uint8_t* block;
        std::memcpy(&block, bytes + pointerAt, sizeof block);
        if (block) image.insert(image.end(), block, block + length);
        return image;
    };
    if (record->objectType == 65) {
        const auto* text = reinterpret_cast<const KTRAppText_t*>(record);
        return blockImage(offsetof(KTRAppText_t, text), text->textLength);
    }
    if (record->objectType == 71) {
        const auto* frame = reinterpret_cast<const KTREthernetFrame_t*>(record);
        return blockImage(offsetof(KTREthernetFrame_t, payload), frame->payloadLength);
    }
    // The smaller of the two sizes keeps the copy inside the caller's record when the header
    // states more than was provided.
    return Bytes(bytes, bytes + std::min<size_t>(record->objectSize, size));
}

std::vector<Bytes> ReadObjectImages(HANDLE h, size_t limit) {
    std::vector<Bytes> images;
    KTRObjectHeaderBase_t header;
    while (images.size() < limit && TRPeekObject(h, &header)) {
        // 8-byte aligned and large enough for the record of any type; an
        // absurd size gets a short record, which takes the leading bytes.
        const size_t size = header.objectSize > kLargestRecord ? 96 : header.objectSize;
        // Whole 64-bit words give the alignment, and the size is rounded up to them: 100 bytes
        // become 13 words, or 104 bytes. Anything below 96 is raised to 96.
        std::vector<uint64_t> record((std::max<size_t>(size, 96) + 7) / 8);
        auto* object = reinterpret_cast<KTRObjectHeaderBase_t*>(record.data());
        *object = header;
        if (!TRReadObjectSecure(h, object, record.size() * 8)) break;
        // The image has to be taken before the free, because it copies from the blocks that the
        // free gives back.
        images.push_back(ObjectImage(object, record.size() * 8));
        TRFreeObject(h, object);
    }
    return images;
}

// The file must hold at least one byte, since offsets are drawn from 0 to its size minus 1. All
// draws come from one generator in a fixed order, so adding or moving a draw alters every change
// after it.
std::vector<SeededChange> SeededChanges(const Bytes& file, uint32_t seed) {
    constexpr int kSingleBytes = 1500;
    constexpr int kShortRuns = 1000;
    std::mt19937 random(seed);
    std::uniform_int_distribution<size_t> offsetIn(0, file.size() - 1);
    std::uniform_int_distribution<int> byteValue(1, 255);
    std::vector<SeededChange> changes;
    for (int i = 0; i < kSingleBytes + kShortRuns; ++i) {
        const size_t at = offsetIn(random);
        Bytes replacement;
        if (i < kSingleBytes) {
            // The mask is never 0, so a single-byte change really alters its byte: 0x41 with mask
            // 1 becomes 0x40.
            replacement.push_back(file[at] ^ static_cast<uint8_t>(byteValue(random)));
        } else {
            // A run is cut at the end of the file: length 10 drawn three bytes before the end
            // gives a replacement of 3 bytes.
            const size_t length = std::uniform_int_distribution<size_t>(2, 16)(random);
            for (size_t k = at; k < at + length && k < file.size(); ++k) {
                replacement.push_back(static_cast<uint8_t>(byteValue(random)));
            }
        }
        changes.push_back({at, std::move(replacement)});
    }
    return changes;
}

// Overwrites in place, so the file keeps its length. The change must fit inside the file, which
// holds for those SeededChanges made from a file of the same size.
Bytes Changed(const Bytes& file, const SeededChange& change) {
    Bytes changed = file;
    std::copy(change.replacement.begin(), change.replacement.end(),
              changed.begin() + change.offset);
    return changed;
}

}  // namespace travik_test
