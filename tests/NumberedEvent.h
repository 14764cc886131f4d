// A host record that carries its place in the stream: the 32-byte object
// header, a sequence number and PayloadBytes more bytes. The tests that
// count, seek, index or restore objects write these.
#pragma once

#include <cstddef>
#include <cstdint>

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

}  // namespace travik_test
