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

// No writer makes more index entries than kMaxIndexEntries; a file that
// claims more is not believed beyond these bounds.
constexpr size_t kMaxIndexEntriesRead = 65536;
constexpr size_t kMaxMetadataPositionsRead = 1u << 20;

}  // namespace

void KTRFile::ReserveIndexRoom() {
    index.reserve(kMaxIndexEntries + 1);
}

void KTRFile::AddIndexEntry(const KTRPosition& start) {
    index.push_back({maxTimeStamp, start.containerPosition, start.containerOffset, 0});
    indexCountdown = indexInterval;
    if (index.size() == kMaxIndexEntries + 1) {
        indexInterval *= 2;
        indexCountdown = indexInterval;
        // Keep the entries at odd positions.
        for (size_t i = 1; i < index.size(); i += 2) index[i / 2] = index[i];
        index.resize(index.size() / 2);
    }
}

bool KTRFile::FlushMetadataObject(KTRMetaData_t* record, uint32_t length) {
    record->header.base.objectSize = kMetaDataFixedSize + length;
    record->dataLength = static_cast<uint16_t>(length);
    return WriteObject(&record->header.base, false);
}

bool KTRFile::WriteIndex() {
    if (!writeIndexEnabled) return true;
    KTRMetaData_t record;
    InitLibraryRecord(record, kTypeMetaData);
    record.header.objectFlags = lastObjectFlags;
    record.header.objectVersion = kKindIndex;
    record.header.objectTimeStamp = lastObjectTimestamp;

    bool ok = true;
    uint32_t cursor = 8;
    Store16(record.data, 0, 8);
    Store16(record.data, 2, kIndexEntrySize);
    Store32(record.data, 4, static_cast<uint32_t>(indexInterval));
    for (const tIndexEntry& entry : index) {
        if (cursor + kIndexEntrySize > kListBytes) {
            ok = FlushMetadataObject(&record, cursor);
            cursor = 0;
            if (!ok) break;
        }
        std::memcpy(record.data + cursor, &entry, kIndexEntrySize);
        cursor += kIndexEntrySize;
    }
    if (ok && cursor != 0) ok = FlushMetadataObject(&record, cursor);

    if (ok) {
        record.header.objectVersion = kKindMetadataPositions;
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

bool KTRFile::ReadIndex() {
    if (fileHeader.apiNumber < kApiWithIndex || fileHeader.indexOffset == 0) return false;
    // Reading starts at the data all the same.
    ReadPositionGuard resume(*this);
    if (!MoveToRestorePoint(KTRPosition{fileHeader.indexOffset, 0})) return false;
    IndexListHeaders lists{};
    KTRMetaData_t record;
    while (Believed(DecodeIndexObject(record))) {
        const uint16_t kind = record.header.objectVersion;
        if (kind == kKindIndex) TakeIndexEntries(record, lists);
        if (kind == kKindMetadataPositions) TakeMetadataPositions(record, lists);
    }
    return resume.Restore();
}

Refusal KTRFile::DecodeIndexObject(KTRMetaData_t& record) {
    std::memset(&record, 0, sizeof record);
    if (!PeekObject(&record.header.base, false) || record.header.base.objectType != kTypeMetaData) {
        return Refusal::NotAnIndexObject;
    }
    const uint32_t objectSize = record.header.base.objectSize;
    if (objectSize < kMetaDataFixedSize || objectSize > sizeof record) {
        return Refusal::IndexObjectSize;
    }
    auto* body = reinterpret_cast<uint8_t*>(&record) + kBaseHeaderSize;
    if (!ReadStream(body, objectSize - kBaseHeaderSize)) return Refusal::CutShort;
    if (record.dataLength > objectSize - kMetaDataFixedSize) return Refusal::IndexObjectSize;
    return Refusal::None;
}

namespace {

// Takes the entries of one list object from offset on, entryLength bytes
// apart, into list until the data end or the list holds limit: the first
// entrySize bytes of each, the rest zero. An entry begun inside the data is
// taken whole from the record, which ends the copy at the record's end only.
template <typename List, typename Convert>
void TakeEntries(const KTRMetaData_t& record, uint32_t offset, uint32_t entryLength,
                 uint32_t entrySize, size_t limit, List& list, Convert convert) {
    constexpr uint32_t dataRoom = sizeof record.data;
    if (entryLength == 0) return;
    for (; offset < record.dataLength && list.size() < limit; offset += entryLength) {
        uint8_t entry[kIndexEntrySize] = {};
        std::memcpy(entry, record.data + offset,
                    std::min({entryLength, entrySize, dataRoom - offset}));
        list.push_back(convert(entry));
    }
}

}  // namespace

void KTRFile::TakeIndexEntries(const KTRMetaData_t& record, IndexListHeaders& lists) {
    uint32_t offset = 0;
    if (index.empty()) {
        std::memcpy(lists.index, record.data,
                    std::min<uint32_t>(Load16(record.data, 0), sizeof lists.index));
        offset = Load16(lists.index, 0);
    }
    TakeEntries(record, offset, Load16(lists.index, 2), kIndexEntrySize, kMaxIndexEntriesRead,
                index, [](const uint8_t* bytes) {
                    tIndexEntry entry;
                    std::memcpy(&entry, bytes, sizeof entry);
                    return entry;
                });
}

void KTRFile::TakeMetadataPositions(const KTRMetaData_t& record, IndexListHeaders& lists) {
    uint32_t offset = 0;
    if (metadataPositions.empty()) {
        std::memcpy(lists.positions, record.data,
                    std::min<uint32_t>(Load32(record.data, 0), sizeof lists.positions));
        offset = static_cast<uint16_t>(Load32(lists.positions, 0));
    }
    TakeEntries(record, offset, Load32(lists.positions, 8), kPositionEntrySize,
                kMaxMetadataPositionsRead, metadataPositions, [](const uint8_t* bytes) {
                    return KTRPosition{Load64(bytes, 0), Load32(bytes, 8)};
                });
}
