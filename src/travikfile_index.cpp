// The file index: while writing, a bounded list of (largest time so far,
// position) every so many host objects; at closing, that list and the
// metadata positions stored as type-115 objects after the data; at opening
// for reading, both lists read back.
#include <algorithm>
#include <cstring>

#include "LittleEndian.h"
#include "travikfile.h"

using namespace travik;

namespace {

// Upper limit for the list bytes in one record. Entries are not split: 8 header bytes and 83 index
// entries of 24 bytes fill exactly 2000, and the 84th opens the next record.
constexpr uint32_t kListBytes = 2000;
constexpr uint16_t kKindIndex = 0;
constexpr uint16_t kKindMetadataPositions = 1;
constexpr uint32_t kIndexEntrySize = 24;
constexpr uint32_t kPositionEntrySize = 16;
constexpr uint32_t kMetaDataFixedSize = 48;
constexpr size_t kMaxIndexEntries = 1000;
// No writer makes more index entries than kMaxIndexEntries; a file that
// claims more is not believed beyond these bounds.
constexpr size_t kMaxIndexEntriesRead = 65536;
constexpr size_t kMaxMetadataPositionsRead = 1u << 20;

}  // namespace

// The extra place holds the entry that triggers the thinning in AddIndexEntry, so once this room
// is reserved, adding entries does not reallocate.
void KTRFile::ReserveIndexRoom() {
    index.reserve(kMaxIndexEntries + 1);
}

void KTRFile::AddIndexEntry(const KTRPosition& start) {
    index.push_back({maxTimeStamp, start.containerPosition, start.containerOffset, 0});
    indexCountdown = indexInterval;
    // The 1001st entry doubles the interval and halves the list, so the index stays bounded
    // however long the file grows, at the price of coarser steps.
    if (index.size() == kMaxIndexEntries + 1) {
        indexInterval *= 2;
        indexCountdown = indexInterval;
        // Keep the entries at odd positions.
        for (size_t i = 1; i < index.size(); i += 2) index[i / 2] = index[i];
        // 1001 / 2 gives 500: slots 0 to 499 now hold the former entries 1, 3, up to 999, and the
        // entry just added at 1000 is dropped.
        index.resize(index.size() / 2);
    }
}

bool KTRFile::FlushMetadataObject(KTRMetaData_t* record, uint32_t length) {
    record->header.base.objectSize = kMetaDataFixedSize + length;
    record->dataLength = static_cast<uint16_t>(length);
    return WriteObject(&record->header.base, false);
}

// Both lists share one record buffer, flushed whenever the next entry would not fit. Returns true
// with nothing written when the index is disabled.
bool KTRFile::WriteIndex() {
    if (!writeIndexEnabled) return true;
    KTRMetaData_t record;
    InitLibraryRecord(record, kTypeMetaData);
    record.header.objectFlags = lastObjectFlags;
    record.header.objectVersion = kKindIndex;
    record.header.objectTimeStamp = lastObjectTimestamp;

    bool ok = true;
    uint32_t cursor = 8;
    // Only the first record of the list starts with this header: its own length, the entry length
    // and the interval. ReadIndex steps by the stored lengths.
    Store16(record.data, 0, 8);
    Store16(record.data, 2, kIndexEntrySize);
    Store32(record.data, 4, static_cast<uint32_t>(indexInterval));
    for (const tIndexEntry& entry : index) {
        if (cursor + kIndexEntrySize > kListBytes) {
            ok = FlushMetadataObject(&record, cursor);
            // Continuation records carry entries from their first data byte.
            cursor = 0;
            if (!ok) break;
        }
        std::memcpy(record.data + cursor, &entry, kIndexEntrySize);
        cursor += kIndexEntrySize;
    }
    // An empty index still gets a record holding just the list header, because the cursor starts
    // at 8.
    if (ok && cursor != 0) ok = FlushMetadataObject(&record, cursor);

    if (ok) {
        record.header.objectVersion = kKindMetadataPositions;
        // This list header takes 12 bytes: its length, the number of positions and the entry
        // length. 124 positions follow in the first record (12 + 124 * 16 = 1996), up to 125 in
        // later ones.
        Store32(record.data, 0, 12);
        Store32(record.data, 4, static_cast<uint32_t>(metadataPositions.size()));
        Store32(record.data, 8, kPositionEntrySize);
        cursor = 12;
        for (const KTRPosition& position : metadataPositions) {
            if (cursor + kPositionEntrySize > kListBytes) {
                ok = FlushMetadataObject(&record, cursor);
                cursor = 0;
                if (!ok) break;
            }
            Store64(record.data, cursor, position.containerPosition);
            Store32(record.data, cursor + 8, position.containerOffset);
            Store32(record.data, cursor + 12, 0);
            cursor += kPositionEntrySize;
        }
        if (ok && cursor != 0) ok = FlushMetadataObject(&record, cursor);
    }

    // An index still in the write buffer is not in the file.
    const bool closed = CloseContainer();
    return ok && closed;
}

// Expects both lists to be empty on entry, since an empty list marks the record that carries the
// list header. The result tells whether the read position was restored, not whether entries were
// found.
bool KTRFile::ReadIndex() {
    if (fileHeader.apiNumber < kApiWithIndex || fileHeader.indexOffset == 0) return false;
    const KTRPosition resume = CurrentReadPosition();
    if (!MoveToRestorePoint(KTRPosition{fileHeader.indexOffset, 0})) {
        MoveToRestorePoint(resume);  // reading starts at the data all the same
        return false;
    }

    KTRMetaData_t record;
    // Both list headers outlive the loop because continuation records depend on the entry length
    // from the first one.
    uint8_t indexListHeader[8] = {};
    uint8_t positionListHeader[12] = {};
    for (;;) {
        std::memset(&record, 0, sizeof record);
        if (!PeekObject(&record.header.base, false) ||
            record.header.base.objectType != kTypeMetaData) {
            break;
        }
        const uint32_t objectSize = record.header.base.objectSize;
        // The lower bound keeps the subtraction below from wrapping, the upper one keeps the read
        // inside the record.
        if (objectSize < kMetaDataFixedSize || objectSize > sizeof record) break;
        // The 16 bytes of the base header are already in the record, so reading goes on behind
        // them.
        if (!ReadStream(reinterpret_cast<uint8_t*>(&record) + 16, objectSize - 16)) break;
        const uint32_t dataLength = record.dataLength;
        if (dataLength > objectSize - kMetaDataFixedSize) break;

        // An entry begun inside the data is taken whole from the record,
        // which ends the copy at the record's end only.
        constexpr uint32_t dataRoom = sizeof record.data;
        const uint16_t kind = record.header.objectVersion;
        if (kind == kKindIndex) {
            uint32_t offset = 0;
            if (index.empty()) {
                std::memcpy(indexListHeader, record.data,
                            std::min<uint32_t>(Load16(record.data, 0), sizeof indexListHeader));
                offset = Load16(indexListHeader, 0);
            }
            const uint32_t entryLength = Load16(indexListHeader, 2);
            // A zero entry length would never advance the offset.
            if (entryLength == 0) continue;
            // Steps by the file's entry length but copies at most 24 bytes: with entries of 32 the
            // last 8 are skipped, with shorter ones the missing fields stay zero.
            for (; offset < dataLength && index.size() < kMaxIndexEntriesRead;
                 offset += entryLength) {
                tIndexEntry entry{};
                std::memcpy(&entry, record.data + offset,
                            std::min({entryLength, kIndexEntrySize, dataRoom - offset}));
                index.push_back(entry);
            }
        } else if (kind == kKindMetadataPositions) {
            uint32_t offset = 0;
            if (metadataPositions.empty()) {
                std::memcpy(positionListHeader, record.data,
                            std::min<uint32_t>(Load32(record.data, 0), sizeof positionListHeader));
                offset = static_cast<uint16_t>(Load32(positionListHeader, 0));
            }
            const uint32_t entryLength = Load32(positionListHeader, 8);
            if (entryLength == 0) continue;
            for (; offset < dataLength && metadataPositions.size() < kMaxMetadataPositionsRead;
                 offset += entryLength) {
                uint8_t entry[kPositionEntrySize] = {};
                std::memcpy(entry, record.data + offset,
                            std::min({entryLength, kPositionEntrySize, dataRoom - offset}));
                // The last four bytes of an entry, written as zero, are not taken over.
                metadataPositions.push_back({Load64(entry, 0), Load32(entry, 8)});
            }
        }
    }
    return MoveToRestorePoint(resume);
}
