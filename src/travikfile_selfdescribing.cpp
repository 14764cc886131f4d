// Self-describing records (types 124, 128, 130, 131, 132): the header
// states in clientIndex how many bytes of fixed part follow it, so that a
// later layout with a longer header or fixed part still reads. The reader
// keeps the fields it knows and passes over the rest.
//
// Each object is read whole into a temporary buffer before the record is
// filled from it, so the stream stays on the next object whatever the
// record's sizes say. The sizes are checked against objectSize before any
// copy: an inconsistent record is refused and nothing stays allocated.
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>

#include "KTRStream.h"
#include "travikfile.h"

namespace {

constexpr uint32_t kHeaderLength = sizeof(KTRStream::KTRObjectHeader_t);

struct TextField {
    uint32_t* length;
    char** pointer;
};

std::array<TextField, 2> TextsOf(KTRCommunicationObject_t* r) {
    return {{{&r->nameLength, &r->name}, {&r->dataLength, &r->data}}};
}
std::array<TextField, 2> TextsOf(KTRTriggerCondition_t* r) {
    return {{{&r->triggerBlockNameLength, &r->triggerBlockName},
             {&r->triggerConditionLength, &r->triggerCondition}}};
}
std::array<TextField, 2> TextsOf(KTRDistributedObjectMember_t* r) {
    return {{{&r->pathLength, &r->path}, {&r->dataLength, &r->data}}};
}
std::array<TextField, 4> TextsOf(KTRAttributeEvent_t* r) {
    return {{{&r->text1Length, &r->text1},
             {&r->text2Length, &r->text2},
             {&r->text3Length, &r->text3},
             {&r->text4Length, &r->text4}}};
}
std::array<TextField, 1> TextsOf(KTRDistributedObjectChange_t* r) {
    return {{{&r->pathLength, &r->path}}};
}

// The host fills header and fixed part, clientIndex included.
// OptionalSecondText: a null second text is left out.
template <typename Twin, bool OptionalSecondText, typename Record>
bool WriteSelfDescribing(KTRFile& file, Record* record) {
    if (!file.Write(0, record, sizeof(Twin))) return false;
    const auto texts = TextsOf(record);
    for (size_t i = 0; i < texts.size(); ++i) {
        if (OptionalSecondText && i == 1 && !*texts[i].pointer) continue;
        if (!file.Write(0, *texts[i].pointer, *texts[i].length)) return false;
    }
    return true;
}

template <typename Twin, typename Record>
bool ReadSelfDescribing(KTRFile& file, Record* record) {
    constexpr uint32_t kKnownFixedPart = sizeof(Twin) - kHeaderLength;
    const uint32_t objectSize = record->header.base.objectSize;
    const uint32_t headerSize = record->header.base.headerSize;
    // Backs up CheckObjectSizes, which the read path applies first: the
    // body length below must not wrap.
    if (objectSize < travik::kBaseHeaderSize) return false;
    const uint32_t bodyLength = objectSize - 16;
    std::unique_ptr<uint8_t[]> body(new (std::nothrow) uint8_t[bodyLength]);
    if (!body) {
        file.Skip(bodyLength);
        return false;
    }
    if (!file.Read(0, body.get(), bodyLength)) return false;

    const auto texts = TextsOf(record);
    const auto refuse = [&texts] {
        for (const TextField& text : texts) *text.pointer = nullptr;
        return false;
    };
    // Object position X lies at body[X - 16]. A header larger than the
    // object is refused by CheckObjectSizes first; this backs it up.
    if (headerSize < travik::kBaseHeaderSize || headerSize > objectSize) return refuse();
    auto* bytes = reinterpret_cast<uint8_t*>(record);
    std::memcpy(bytes + travik::kBaseHeaderSize, body.get(),
                std::min(headerSize, kHeaderLength) - travik::kBaseHeaderSize);
    const uint32_t fixedPartLength = record->header.clientIndex;
    const uint64_t textsStart = uint64_t(headerSize) + fixedPartLength;
    if (textsStart > objectSize) return refuse();
    std::memcpy(bytes + kHeaderLength, body.get() + headerSize - travik::kBaseHeaderSize,
                std::min(fixedPartLength, kKnownFixedPart));

    uint64_t end = textsStart;
    for (const TextField& text : texts) end += *text.length;
    if (end > objectSize) return refuse();
    // Each length is below objectSize, so length + 1 fits 32 bits.
    uint32_t sizes[4] = {};
    for (size_t i = 0; i < texts.size(); ++i) sizes[i] = *texts[i].length + 1;
    const size_t n = texts.size();
    uint8_t* starts[4] = {};
    if (!file.AllocationHelper(&starts[0], sizes[0], &starts[1], sizes[1], &starts[2], sizes[2],
                               &starts[3], sizes[3])) {
        return refuse();
    }
    const uint8_t* from = body.get() + (textsStart - travik::kBaseHeaderSize);
    for (size_t i = 0; i < n; ++i) {
        const uint32_t length = *texts[i].length;
        std::memcpy(starts[i], from, length);
        starts[i][length] = 0;
        *texts[i].pointer = reinterpret_cast<char*>(starts[i]);
        from += length;
    }
    return true;
}

template <typename Record>
bool FreeSelfDescribing(KTRFile& file, Record* record) {
    file.DeallocationHelper(*TextsOf(record)[0].pointer);
    return true;
}

}  // namespace

#define TRAVIK_SELF_DESCRIBING_RECORD(Record, optionalSecondText)                         \
    bool KTRFile::WriteDynamicObject(Record* record) {                                    \
        return WriteSelfDescribing<KTRStream::Record, optionalSecondText>(*this, record); \
    }                                                                                     \
    bool KTRFile::ReadDynamicObject(Record* record) {                                     \
        return ReadSelfDescribing<KTRStream::Record>(*this, record);                      \
    }                                                                                     \
    bool KTRFile::FreeDynamicObject(Record* record) {                                     \
        return FreeSelfDescribing(*this, record);                                         \
    }
TRAVIK_SELF_DESCRIBING_RECORD(KTRCommunicationObject_t, false)
TRAVIK_SELF_DESCRIBING_RECORD(KTRTriggerCondition_t, false)
TRAVIK_SELF_DESCRIBING_RECORD(KTRDistributedObjectMember_t, false)
TRAVIK_SELF_DESCRIBING_RECORD(KTRAttributeEvent_t, true)
TRAVIK_SELF_DESCRIBING_RECORD(KTRDistributedObjectChange_t, false)
#undef TRAVIK_SELF_DESCRIBING_RECORD
