// Application metadata: opaque records cut into type-65 chunks of at most
// 2048 bytes between the host's objects; their positions go to the index so
// that a reader can enumerate them without scanning the file.
#include <cstring>

#include "AccessMode.h"
#include "travikfile.h"

using namespace travik;

namespace {

constexpr uint32_t kLargestRecord = kMetadataRemainingMask;

// What one chunk adds to the record being gathered; last tells whether it
// ends the record.
Refusal DecodeMetadataChunk(const KTRAppText_t& chunk, std::vector<uint8_t>& record, bool& last) {
    record.insert(record.end(), chunk.text, chunk.text + chunk.textLength);
    last = (chunk.reserved1 & kMetadataRemainingMask) <= chunk.textLength;
    // No writer makes a record longer than the remaining count holds.
    if (!last && record.size() > kLargestRecord) return Refusal::MetadataTooLong;
    return Refusal::None;
}

void InitChunk(KTRAppText_t& chunk) {
    InitLibraryRecord(chunk, kTypeAppText);
    chunk.source = TRAVIK_APPTEXT_METADATA;
}

}  // namespace

bool KTRFile::WriteAppMetadata(const char* data, uint32_t length, uint8_t type) {
    // The host's record: TRWriteMetadata's gate refuses the same first.
    if (!data || length == 0 || accessMode != kAccessWrite || !writeCache) return false;
    // The remaining count of a chunk has 24 bits.
    if (containerLost) DrainContainers();
    if (length > kLargestRecord || WritesRefused()) return false;

    // A record goes in whole or not at all. Its place is noted first, so
    // that noting it cannot fail once chunks are written.
    const WriteMark mark = MarkWrite();
    metadataPositions.push_back({positionOfLastContainer, writeCache->getCachedByteCount()});
    KTRAppText_t chunk;
    for (uint32_t remaining = length; remaining > 0;) {
        const uint32_t chunkLength =
            remaining < kMetadataChunkBytes ? remaining : kMetadataChunkBytes;
        InitChunk(chunk);
        chunk.reserved1 = remaining | (uint32_t(type) << kMetadataTypeShift);
        chunk.textLength = chunkLength;
        chunk.header.base.objectSize = sizeof chunk + chunkLength;
        chunk.text = const_cast<char*>(data + (length - remaining));
        if (!WriteObject(&chunk.header.base, false)) {
            UndoWrite(mark);
            return false;
        }
        remaining -= chunkLength;
    }
    return true;
}

bool KTRFile::ReadAppMetadata(std::vector<uint8_t>& record, uint8_t& type) {
    record.clear();
    for (;;) {
        KTRAppText_t chunk;
        std::memset(&chunk, 0, sizeof chunk);
        if (!PeekObject(&chunk.header.base, false) ||
            chunk.header.base.objectType != kTypeAppText || !ReadObject(&chunk.header.base)) {
            return false;
        }
        if (chunk.source != TRAVIK_APPTEXT_METADATA) {
            FreeObject(&chunk.header.base);
            continue;
        }
        bool last = false;
        const Refusal refusal = DecodeMetadataChunk(chunk, record, last);
        FreeObject(&chunk.header.base);
        if (last) {
            type = static_cast<uint8_t>(chunk.reserved1 >> kMetadataTypeShift);
            return true;
        }
        if (!Believed(refusal)) return false;
    }
}

bool KTRFile::EnumAppMetadata(TREnumMetadataCallback enumCallback, void* userData) {
    // The host's callback: TREnumMetadata's gate refuses a null one first.
    if (!enumCallback || accessMode != kAccessRead || !containerCache) return false;
    ReadPositionGuard resume(*this);
    const uint32_t objectsReadBefore = statistics.objectsRead;

    std::vector<uint8_t> record;
    uint8_t type = 0;
    const auto deliver = [&] {
        return enumCallback(reinterpret_cast<const char*>(record.data()),
                            static_cast<uint32_t>(record.size()), type, userData) != 0;
    };
    if (metadataPositions.empty()) {
        // A file without an index: only records before the first object of
        // another type can be found.
        MoveToRestorePoint(dataStartPosition);
        while (ReadAppMetadata(record, type) && deliver()) {
        }
    } else {
        for (const KTRPosition& position : metadataPositions) {
            // After a failed move reading would go on from wherever the move
            // left it and could deliver another record in this one's place.
            if (!MoveToRestorePoint(position)) continue;
            if (ReadAppMetadata(record, type) && !record.empty() && !deliver()) break;
        }
    }

    resume.Restore();
    statistics.objectsRead = objectsReadBefore;
    return true;
}
