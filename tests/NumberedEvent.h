// A host record that carries its place in the stream: the 32-byte object
// header, a sequence number and PayloadBytes more bytes. The tests that
// count, seek, index or restore objects write these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "RecordHeader.h"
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
    travik::FillRecordHeader(event.header, 1, sizeof event, stamp, flags);
    event.sequence = sequence;
    return event;
}

// A CAN frame of eight data bytes, numbered by its id, id microseconds
// after the start.
inline KTRCANMessage_t MakeNumberedFrame(uint32_t id) {
    KTRCANMessage_t frame;
    std::memset(&frame, 0, sizeof frame);
    travik::FillRecordHeader(frame.header, 1, sizeof frame, id * 1000u);
    frame.id = id;
    frame.dlc = 8;
    return frame;
}

}  // namespace travik_test
