// A host record that carries its place in the stream: the 32-byte object
// header, a sequence number and PayloadBytes more bytes. The tests that
// count, seek, index or restore objects write these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "travik.h"

namespace travik_test {

template <size_t PayloadBytes>
struct NumberedEventOf {
    KTRObjectHeader_t header;
    uint32_t sequence;
    uint8_t payload[PayloadBytes];
};

// 40 bytes: the header, the sequence number and four bytes of padding.
using NumberedEvent = NumberedEventOf<4>;
static_assert(sizeof(NumberedEvent) == 40, "test record layout");

// An event of type 1 with all other bytes zero.
template <size_t PayloadBytes = 4>
NumberedEventOf<PayloadBytes> MakeNumberedEvent(uint32_t sequence, uint32_t flags, uint64_t stamp) {
    NumberedEventOf<PayloadBytes> event;
    std::memset(&event, 0, sizeof event);
    event.header.base.signature = TRAVIK_OBJECT_SIGNATURE;
    event.header.base.headerSize = sizeof(KTRObjectHeader_t);
    event.header.base.headerVersion = 1;
    event.header.base.objectSize = sizeof event;
    event.header.base.objectType = 1;
    event.header.objectFlags = flags;
    event.header.objectTimeStamp = stamp;
    event.sequence = sequence;
    return event;
}

}  // namespace travik_test
