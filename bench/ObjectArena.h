// The objects of the shared trace, generated once and kept in memory, so that
// a timed loop measures the library and not the generator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "travik.h"

namespace travik_bench {

// The records of an arena: the trace's mix (140 bytes on average), or CAN
// frames alone (type 1, 48 bytes, 8 data bytes, four channels, one every
// 100 us), the small records that most of a bus's traffic is.
enum class Records { Trace, CanFrames };

class ObjectArena {
public:
    // Generates count objects of the records with the given seed.
    ObjectArena(size_t count, uint32_t seed, Records records = Records::Trace);
    ObjectArena(const ObjectArena&) = delete;
    ObjectArena& operator=(const ObjectArena&) = delete;

    size_t size() const { return entries.size(); }

    // Object i of pass `pass` over the arena, ready for TRWriteObject: its
    // objectSize as generated (writing a padded record lowers it) and its time
    // moved on by pass times the arena's time span, so that any number of
    // passes makes one trace in time order. Fields that already hold their
    // value are not stored again: a store would dirty the arena's cache lines
    // and charge their write-back to the library.
    KTRObjectHeaderBase_t* ForWriting(size_t i, uint64_t pass) {
        Entry& entry = entries[i];
        KTRObjectHeader_t& header = *entry.record;
        if (header.base.objectSize != entry.objectSize) header.base.objectSize = entry.objectSize;
        const uint64_t time = entry.timeNs + pass * spanNs;
        if (header.objectTimeStamp != time) header.objectTimeStamp = time;
        return &header.base;
    }

private:
    struct Entry {
        KTRObjectHeader_t* record;
        uint64_t timeNs;
        uint32_t objectSize;
    };

    void AddCanFrames(size_t count, uint32_t seed);
    void Add(const KTRObjectHeaderBase_t* object);
    uint8_t* Allocate(size_t bytes);
    KTRObjectHeader_t* Copy(const KTRObjectHeaderBase_t* object);

    std::vector<Entry> entries;
    std::vector<std::unique_ptr<uint8_t[]>> chunks;
    size_t chunkUsed = 0;
    uint64_t spanNs = 0;
};

}  // namespace travik_bench
