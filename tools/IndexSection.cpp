/*
 * Walks the objects of the index part in file order and gathers the positions they hold into two
 * lists, the timed index entries and the metadata positions. ReadIndexSection() checks each
 * object's type, size and data length, takes the entry layout from the first object of each list,
 * and hands the data to TakeEntries(). An object that breaks the layout ends the walk with the
 * damage set, and what was gathered before it stays in the index.
 */
#include "IndexSection.h"

#include <cstring>

namespace travik_cli {

namespace {

constexpr uint32_t kSmallestIndexObject = travik::kMetaDataFixedSize;
constexpr uint32_t kLargestIndexObject = travik::kMetaDataFixedSize + travik::kListBytes;
// Beyond this the list is not believed; no writer comes near it.
constexpr size_t kMaxPositions = 1u << 20;

// What must outlast a single object: the entry length comes once, in the list header, and serves
// the later objects of the same list.
struct ListState {
    bool started = false;
    uint32_t entryLength = 0;
};

// The step is the entry length the file states, not the size of the fields read, so longer entries
// work and their extra bytes are passed over. With length 48, first 8 and entryLength 20, entries
// start at 8 and 28.
void TakeEntries(const uint8_t* data, uint32_t length, uint32_t first, uint32_t entryLength,
                 bool timed, std::vector<StreamPosition>& list) {
    if (entryLength == 0) return;
    for (uint32_t at = first; at + entryLength <= length && list.size() < kMaxPositions;
         at += entryLength) {
        StreamPosition position;
        const uint8_t* entry = data + at;
        if (timed) {
            if (entryLength < 20) return;
            position.timeNs = Load<uint64_t>(entry);
            position.container = Load<uint64_t>(entry + 8);
            position.offset = Load<uint32_t>(entry + 16);
        } else {
            if (entryLength < 12) return;
            position.container = Load<uint64_t>(entry);
            position.offset = Load<uint32_t>(entry + 8);
        }
        list.push_back(position);
    }
}

}  // namespace

bool ReadIndexSection(RawFile& file, const FileHeader& header, IndexSection& index,
                      Damage& damage) {
    ObjectStream stream(file, header.indexOffset, header.indexOffset + header.indexSize);
    // One state for each kind, so objects of the two lists may alternate.
    ListState kinds[2];
    RawObject object;
    StreamResult result;
    while ((result = stream.Next(object, kLargestIndexObject, damage)) == StreamResult::Object) {
        const uint32_t size = object.header.base.objectSize;
        const uint8_t* bytes = object.bytes.data();
        if (object.header.base.objectType != kTypeMetaData || size < kSmallestIndexObject ||
            size > kLargestIndexObject || object.bytes.size() < size) {
            damage = {object.containerOffset, "the index section holds an object of type " +
                                                  std::to_string(object.header.base.objectType) +
                                                  " and size " + std::to_string(size)};
            return false;
        }
        const uint16_t dataLength = Load<uint16_t>(bytes + 46);
        // The size check above keeps this subtraction from wrapping below zero.
        if (dataLength > size - kSmallestIndexObject) {
            damage = {object.containerOffset, "an index object whose data overrun it"};
            return false;
        }
        const uint16_t kind = object.header.objectVersion;
        if (kind > 1) continue;  // a list kind of a later writer
        const uint8_t* data = bytes + kSmallestIndexObject;
        ListState& list = kinds[kind];
        uint32_t first = 0;
        if (!list.started) {
            list.started = true;
            const uint32_t needed = kind == 0 ? 8 : 12;
            if (dataLength < needed) {
                damage = {object.containerOffset, "an index list without its list header"};
                return false;
            }
            // Offset of the first entry from the start of the data. Later objects of the list have
            // no header, so their entries begin at 0.
            first = kind == 0 ? Load<uint16_t>(data) : Load<uint32_t>(data);
            list.entryLength = kind == 0 ? Load<uint16_t>(data + 2) : Load<uint32_t>(data + 8);
        }
        TakeEntries(data, dataLength, first, list.entryLength, kind == 0,
                    kind == 0 ? index.entries : index.metadata);
    }
    // Any result other than End means that the walk stopped early.
    return result == StreamResult::End;
}

}  // namespace travik_cli
