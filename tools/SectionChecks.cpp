/*
 * Holds the objects of the index section, the comment section and the metadata records to the
 * exact form the writer gives them, and stops at the first departure, described in a Damage.
 * CheckIndexObjects walks its section by itself, while the two Take methods are fed one object
 * after another and remember what the next one must match: the last comment name, or what is left
 * of an open metadata record. After the last object MetadataChecks::Finish must be called, since
 * Take cannot see that the data ended inside a record.
 */
#include "SectionChecks.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

#include "FieldOffsets.h"

namespace travik_cli {

namespace {

// The object header, then four u32 or the list fields.
constexpr uint32_t kWriterObjectHead = travik::kMetaDataFixedSize;
using travik::kObjectHeaderSize;
constexpr uint32_t kLargestList = travik::kListBytes;
// This table and the two below it are indexed by list kind, 0 for index entries and 1 for metadata
// positions, so a kind read from the file must be checked before it is used here.
constexpr uint32_t kListHeaderSize[2] = {8, 12};
constexpr uint32_t kEntrySize[2] = {travik::kIndexEntrySize, travik::kPositionEntrySize};
constexpr uint32_t kEntryReservedAt[2] = {20, 12};
constexpr uint32_t kLargestChunk = travik::kMetadataChunkBytes;
using travik::kClientIndexAt;
using travik::kListLengthAt;
using travik::kObjectFlagsAt;
using travik::kObjectVersionAt;
using travik::kTextLengthAt;
using travik::kTextReserved1At;
using travik::kTextReserved2At;
using travik::kTextSourceAt;
using travik::kTimeStampAt;

bool AllZero(const uint8_t* bytes, size_t count) {
    return std::all_of(bytes, bytes + count, [](uint8_t byte) { return byte == 0; });
}

// The 32-byte header the writer gives its own objects; objectVersion is left
// to the caller.
bool WriterHeader(const RawObject& object, uint32_t flags, uint64_t timeStamp) {
    // Nothing here checks the object's length: callers first make sure that it holds at least
    // kWriterObjectHead bytes.
    const uint8_t* bytes = object.bytes.data();
    return object.header.base.headerSize == kObjectHeaderSize &&
           object.header.base.headerVersion == 1 &&
           Load<uint32_t>(bytes + kObjectFlagsAt) == flags &&
           Load<uint16_t>(bytes + kClientIndexAt) == 0 &&
           Load<uint64_t>(bytes + kTimeStampAt) == timeStamp;
}

// The result is false in every case, so that a check can fill in the damage and fail in one return
// statement.
bool Damaged(const RawObject& object, const std::string& what, Damage& damage) {
    damage = {object.containerOffset, "the " + what + " at offset " +
                                          std::to_string(object.offsetInContainer) +
                                          " of the container"};
    return false;
}

}  // namespace

// The flags choose the unit of the stamp: 5 with TRAVIK_TIME_TEN_MICS is 50000 ns, without it 5
// ns. An object too short for the full header gives 0, which a caller cannot tell from a real time
// of 0.
uint64_t IndexTimeNs(const RawObject& object) {
    if (object.header.base.objectSize < kObjectHeaderSize ||
        object.bytes.size() < kObjectHeaderSize) {
        return 0;
    }
    const uint64_t stamp = Load<uint64_t>(object.bytes.data() + kTimeStampAt);
    return (Load<uint32_t>(object.bytes.data() + kObjectFlagsAt) & TRAVIK_TIME_TEN_MICS)
               ? stamp * 10000
               : stamp;
}

// Only the first object of each list carries a list header; later objects of the same kind begin
// with an entry at once. A section that yields no object passes, because kind stays -1 and both
// counts stay 0.
bool CheckIndexObjects(RawFile& file, const FileHeader& header, const LastObjectTime& last,
                       Damage& damage) {
    ObjectStream stream(file, header.indexOffset, header.indexOffset + header.indexSize);
    RawObject object;
    StreamResult result;
    bool started[2] = {false, false};
    int kind = -1;
    uint32_t positions = 0;
    uint32_t positionsCounted = 0;
    while ((result = stream.Next(object, kWriterObjectHead + kLargestList, damage)) ==
           StreamResult::Object) {
        const uint8_t* bytes = object.bytes.data();
        const uint32_t size = object.header.base.objectSize;
        // From here on the stated size equals the bytes held, so reads bounded by size stay inside
        // the object.
        if (object.bytes.size() < kWriterObjectHead || object.bytes.size() != size) {
            return Damaged(object, "index object of " + std::to_string(size) + " bytes", damage);
        }
        const uint16_t listKind = Load<uint16_t>(bytes + kObjectVersionAt);
        const uint32_t dataLength = Load<uint16_t>(bytes + kListLengthAt);
        if (!WriterHeader(object, last.flags, last.timeStamp) ||
            !AllZero(bytes + offsetof(KTRMetaData_t, reserved), sizeof(KTRMetaData_t::reserved))) {
            return Damaged(object,
                           "index object with header fields or reserved bytes the writer "
                           "does not write (its time fields are those of the last object)",
                           damage);
        }
        // A kind above 1 has to be refused before it indexes started and the tables. The kinds 0,
        // 0, 1, 1 pass; 0, 1, 0 fails because the kind falls, and a section that begins with 1
        // fails because list 0 was not started.
        if (listKind > 1 || listKind < kind || (listKind == 1 && !started[0])) {
            return Damaged(object,
                           "index object of list kind " + std::to_string(listKind) +
                               " out of the order index entries, metadata positions",
                           damage);
        }
        if (dataLength > kLargestList || size != kWriterObjectHead + dataLength) {
            return Damaged(object, "index object whose data length does not match its size",
                           damage);
        }
        const uint8_t* data = bytes + kWriterObjectHead;
        uint32_t at = 0;
        if (!started[listKind]) {
            started[listKind] = true;
            // The length is tested first, so the header fields are read only where they exist. The
            // layouts differ: the index list states its header and entry sizes as two u16, the
            // position list as u32 at 0 and 8 with the entry count between them.
            const bool whole = dataLength >= kListHeaderSize[listKind] &&
                               (listKind == 0 ? Load<uint16_t>(data) == kListHeaderSize[0] &&
                                                    Load<uint16_t>(data + 2) == kEntrySize[0]
                                              : Load<uint32_t>(data) == kListHeaderSize[1] &&
                                                    Load<uint32_t>(data + 8) == kEntrySize[1]);
            if (!whole) {
                return Damaged(object, "index object whose list header is not the writer's",
                               damage);
            }
            if (listKind == 1) positionsCounted = Load<uint32_t>(data + 4);
            at = kListHeaderSize[listKind];
        }
        // Here at is 0 or the length of a list header that was found whole, so the subtraction
        // cannot wrap. An entry may not be split between two objects.
        if ((dataLength - at) % kEntrySize[listKind] != 0) {
            return Damaged(object, "index object that holds a part of an entry", damage);
        }
        // Positions are added up over all objects of the list, because the count stands only in
        // the first: a count of 3 is met by 2 entries in one object and 1 in the next.
        for (; at < dataLength; at += kEntrySize[listKind]) {
            if (!AllZero(data + at + kEntryReservedAt[listKind], 4)) {
                return Damaged(
                    object, "index object with an entry whose reserved bytes are not zero", damage);
            }
            if (listKind == 1) ++positions;
        }
        kind = listKind;
    }
    if (result == StreamResult::Damaged) return false;
    // The last object still belonged to list 0, so no position list followed. That list is
    // required even when it has no entries; its header alone, with a count of 0, is enough.
    if (kind == 0) {
        damage = {header.indexOffset, "the index section lacks its list of metadata positions"};
        return false;
    }
    if (positions != positionsCounted) {
        damage = {header.indexOffset, "the list of metadata positions counts " +
                                          std::to_string(positionsCounted) + " and holds " +
                                          std::to_string(positions)};
        return false;
    }
    return true;
}

// The text is a name and a value in 4-byte characters, each ended by a zero. A name of 2
// characters with a value of 1 takes 2 + 1 + 1 + 1 = 5 characters, so length is 20.
bool CommentChecks::Take(const RawObject& object, Damage& damage) {
    const uint8_t* bytes = object.bytes.data();
    const uint32_t size = object.header.base.objectSize;
    if (object.header.base.objectType != kTypeAppText || object.bytes.size() < kWriterObjectHead ||
        object.bytes.size() != size ||
        Load<uint32_t>(bytes + kTextSourceAt) != TRAVIK_APPTEXT_COMMENT) {
        return Damaged(object, "object in the comment section, not a comment attribute,", damage);
    }
    if (!WriterHeader(object, 0, 0) || Load<uint16_t>(bytes + kObjectVersionAt) != 0 ||
        Load<uint32_t>(bytes + kTextReserved1At) != 0 ||
        Load<uint32_t>(bytes + kTextReserved2At) != 0) {
        return Damaged(object, "comment attribute with header fields the writer does not write",
                       damage);
    }
    const uint32_t length = Load<uint32_t>(bytes + kTextLengthAt);
    // The sum is made in 64 bits so that a length near the top of the 32-bit range cannot wrap.
    if (length % 4 != 0 || uint64_t(kWriterObjectHead) + length != size) {
        return Damaged(object, "comment attribute whose text length does not match its size",
                       damage);
    }
    std::vector<int32_t> name;
    int terminators = 0;
    for (uint32_t at = 0; at < length; at += 4) {
        const auto character = Load<int32_t>(bytes + kWriterObjectHead + at);
        if (character == 0) {
            ++terminators;
        } else if (terminators == 0) {
            name.push_back(character);
        }
    }
    // Two zeros with one of them last means that the first ends the name and the second the value,
    // with nothing after it. An empty text has no zeros and fails on the count, before the last
    // character is read.
    if (terminators != 2 || Load<int32_t>(bytes + size - 4) != 0) {
        return Damaged(object, "comment attribute whose text is not a name and a value", damage);
    }
    // The writer stores the attributes in name order, each name once.
    if (!first_ && !(previousName_ < name)) {
        return Damaged(object, "comment attribute out of name order, or a name given twice",
                       damage);
    }
    // The state moves on only when the object passed every check. Names compare character by
    // character, a prefix before the longer name, and the strict comparison is what refuses an
    // equal name.
    first_ = false;
    previousName_ = std::move(name);
    return true;
}

// A record is a run of chunks, each stating how many bytes remain with its own included. With L
// for kLargestChunk, a record of 2L + 10 bytes has remaining counts 2L + 10, L + 10 and 10 and
// lengths L, L and 10, and open_ falls to false after the third. Objects that are not metadata
// chunks pass unless they interrupt a record or a position names them.
bool MetadataChecks::Take(const RawObject& object, bool named, Damage& damage) {
    const uint8_t* bytes = object.bytes.data();
    const bool chunk = object.header.base.objectType == kTypeAppText &&
                       object.bytes.size() >= kWriterObjectHead &&
                       Load<uint32_t>(bytes + kTextSourceAt) == TRAVIK_APPTEXT_METADATA;
    if (!chunk) {
        if (open_) return Damaged(object, "object that cuts a metadata record short", damage);
        if (named) {
            return Damaged(object, "object that a metadata position names, not a metadata record,",
                           damage);
        }
        return true;
    }
    // One u32 holds both values: the remaining count in the masked low bits and the record's type
    // above them.
    const uint32_t remaining =
        Load<uint32_t>(bytes + kTextReserved1At) & travik::kMetadataRemainingMask;
    const uint8_t type = static_cast<uint8_t>(Load<uint32_t>(bytes + kTextReserved1At) >>
                                              travik::kMetadataTypeShift);
    const uint32_t length = Load<uint32_t>(bytes + kTextLengthAt);
    if (!WriterHeader(object, 0, 0) || Load<uint16_t>(bytes + kObjectVersionAt) != 0 ||
        Load<uint32_t>(bytes + kTextReserved2At) != 0) {
        return Damaged(object, "metadata chunk with header fields the writer does not write",
                       damage);
    }
    // Zero needs its own test, since a remaining count of 0 with a length of 0 would satisfy the
    // comparison. Every chunk but the last must be full.
    if (length == 0 || length != std::min(remaining, kLargestChunk) ||
        object.header.base.objectSize != kWriterObjectHead + length) {
        return Damaged(object, "metadata chunk whose length does not match its remaining count",
                       damage);
    }
    if (open_ && (remaining != remaining_ || type != type_)) {
        return Damaged(object, "metadata chunk that does not continue the record before it",
                       damage);
    }
    if (open_ && named) {
        return Damaged(object, "metadata chunk inside a record that a metadata position names",
                       damage);
    }
    // An unnamed record is damage only when positionsListed_ is set; without it, a record may
    // begin at any chunk that no position names.
    if (!open_ && positionsListed_ && !named) {
        return Damaged(object, "metadata record that no metadata position names", damage);
    }
    // Kept from the first chunk, so that Finish can point to where the record begins and not to
    // where the data stop.
    if (!open_) openedIn_ = object.containerOffset;
    open_ = remaining > length;
    // This cannot wrap, because length was found to be at most remaining.
    remaining_ = remaining - length;
    type_ = type;
    return true;
}

bool MetadataChecks::Finish(Damage& damage) const {
    if (!open_) return true;
    damage = {openedIn_, "the data end inside the metadata record that begins in this container"};
    return false;
}

}  // namespace travik_cli
