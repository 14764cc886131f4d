// What verify demands of the objects the writer makes itself: the index
// objects, the comment attributes and the chunks of metadata records. Each
// field must hold what the writer puts there; the library's reader passes
// over most of them, so only these checks see a change to one.
#pragma once

#include <cstdint>
#include <vector>

#include "RawFile.h"

namespace travik_cli {

// The time fields of the last object that counts; the writer copies them
// into every index object.
struct LastObjectTime {
    uint32_t flags = 0;
    uint64_t timeStamp = 0;
};

// The objects of the index section, in file order: their header fields, the
// list headers, whole entries with zero reserved bytes, the lists in order.
bool CheckIndexObjects(RawFile& file, const FileHeader& header, const LastObjectTime& last,
                       Damage& damage);

// The comment attributes, one after the other: whole, with the writer's
// header fields, and in strictly ascending name order.
class CommentChecks {
public:
    bool Take(const RawObject& object, Damage& damage);

private:
    std::vector<int32_t> previousName_;
    bool first_ = true;
};

// The chunks of metadata records in the data section: the writer's header
// fields, chunk lengths that match the remaining counts, the chunks of a
// record one right after the other, and (in a file with an index) a metadata
// position at the first chunk of each record and nowhere else.
class MetadataChecks {
public:
    explicit MetadataChecks(bool positionsListed) : positionsListed_(positionsListed) {}

    // Every object of the data section; named: a metadata position names it.
    bool Take(const RawObject& object, bool named, Damage& damage);
    // At the end of the data section.
    bool Finish(Damage& damage) const;

private:
    bool positionsListed_;
    bool open_ = false;  // a record whose last chunk is still to come
    uint32_t remaining_ = 0;
    uint8_t type_ = 0;
    uint64_t openedIn_ = 0;
};

// Nanoseconds of an object's time as the index counts it.
uint64_t IndexTimeNs(const RawObject& object);

}  // namespace travik_cli
