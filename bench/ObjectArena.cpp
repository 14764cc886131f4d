/*
 * Fills memory with generated records, each copied into large chunks because the generators'
 * objects are not kept. An entry per record remembers where the copy lies and its first time and
 * size, from which ForWriting restores it on each pass. Chunks are never resized or moved, so the
 * pointers in the entries and inside the records hold as long as the arena.
 */
#include "ObjectArena.h"

#include <cstring>

#include "CanFrameSequence.h"
#include "TraceGenerator.h"

namespace travik_bench {

namespace {

// Also the upper bound for one record with its data, since Allocate opens no larger chunk.
constexpr size_t kChunkSize = size_t(8) << 20;

// 13 becomes 16, and 16 stays 16.
size_t RoundUp8(size_t n) {
    return (n + 7) & ~size_t(7);
}

}  // namespace

ObjectArena::ObjectArena(size_t count, uint32_t seed, Records records) {
    entries.reserve(count);
    if (records == Records::CanFrames) {
        AddCanFrames(count, seed);
        return;
    }
    travik_trace::TraceGenerator trace(seed);
    for (size_t i = 0; i < count; ++i) Add(trace.Next());
    // The next pass starts one shortest period (10 ms) after this one ends.
    spanNs = trace.lastTime() + 10000000u;
}

// The sequence reuses one frame, so each is copied before the next is made. Four frames lie at 0,
// 100, 200 and 300 us; the span of 400 us puts the next pass's first frame one period after the
// last.
void ObjectArena::AddCanFrames(size_t count, uint32_t seed) {
    CanFrameSequence frames(seed);
    for (size_t i = 0; i < count; ++i) Add(&frames.Frame(i).header.base);
    spanNs = count * CanFrameSequence::kPeriodNs;
}

void ObjectArena::Add(const KTRObjectHeaderBase_t* object) {
    KTRObjectHeader_t* record = Copy(object);
    entries.push_back({record, record->objectTimeStamp, object->objectSize});
}

// Rounding every size keeps each place a multiple of 8 bytes into its chunk. A request that does
// not fit leaves the rest of the chunk unused and starts a new one.
uint8_t* ObjectArena::Allocate(size_t bytes) {
    bytes = RoundUp8(bytes);
    if (chunks.empty() || chunkUsed + bytes > kChunkSize) {
        chunks.emplace_back(new uint8_t[kChunkSize]);
        chunkUsed = 0;
    }
    uint8_t* place = chunks.back().get() + chunkUsed;
    chunkUsed += bytes;
    return place;
}

// The trace makes fixed-size records and two variable-length ones, whose data
// blocks are copied behind the record and the pointers set to the copies.
KTRObjectHeader_t* ObjectArena::Copy(const KTRObjectHeaderBase_t* object) {
    if (object->objectType == 71) {
        const auto* frame = reinterpret_cast<const KTREthernetFrame_t*>(object);
        uint8_t* place = Allocate(sizeof *frame + frame->payloadLength);
        auto* copy = reinterpret_cast<KTREthernetFrame_t*>(place);
        std::memcpy(copy, frame, sizeof *frame);
        // The structure copy still points at the source's payload until this line, so the pointer
        // is changed before the bytes are copied through it.
        copy->payload = place + sizeof *frame;
        std::memcpy(copy->payload, frame->payload, frame->payloadLength);
        return &copy->header;
    }
    if (object->objectType == 6) {
        const auto* variable = reinterpret_cast<const KTREnvironmentVariable_t*>(object);
        uint8_t* place = Allocate(sizeof *variable + variable->nameLength + variable->dataLength);
        auto* copy = reinterpret_cast<KTREnvironmentVariable_t*>(place);
        std::memcpy(copy, variable, sizeof *variable);
        copy->name = reinterpret_cast<char*>(place + sizeof *variable);
        // The data follows the name directly, without alignment, as both are plain bytes.
        copy->data = place + sizeof *variable + variable->nameLength;
        std::memcpy(copy->name, variable->name, variable->nameLength);
        std::memcpy(copy->data, variable->data, variable->dataLength);
        return &copy->header;
    }
    uint8_t* place = Allocate(object->objectSize);
    std::memcpy(place, object, object->objectSize);
    return reinterpret_cast<KTRObjectHeader_t*>(place);
}

}  // namespace travik_bench
