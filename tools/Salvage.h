// What a damaged log file still holds, found from its bytes alone: every
// object that lies whole in containers that inflate, in file order, and the
// byte ranges that were lost between them.
//
// After a container that cannot be read, the walk searches forward, byte by
// byte, for the next container that reads soundly (its header is that of a
// container and its data inflate to exactly the size it states), so it needs
// no index. A container that follows a lost one usually begins inside an
// object; the walk goes on from the first object header in its data from
// which a run of sound headers reaches the end of the data. An object split
// across a lost container is dropped whole, and so is one whose continuation
// does not fit (a container missing from the file).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "Progress.h"
#include "RawFile.h"

namespace travik_cli {

struct Loss {
    uint64_t from = 0;  // first byte lost
    uint64_t to = 0;    // the next sound container, or the end of the data
    uint32_t containers = 0;  // lost containers seen in the range
    // Objects seen cut at the edges of the loss: one begun before it, one
    // that goes on after it (an object that spans the whole loss is both).
    uint64_t objectsCut = 0;
    // Objects that the lost bytes held, estimated from the sound containers.
    uint64_t objectsEstimated = 0;
};

struct SalvageReport {
    uint64_t objects = 0;  // objects passed to the sink
    uint32_t containers = 0;  // sound containers read
    std::vector<Loss> losses;
};

// Receives the file bytes of one object (with its padding).
using ObjectSink = std::function<void(const uint8_t* bytes, size_t count)>;

// Walks the data between the file header and the index section (or the end
// of the file, where there is no index section).
SalvageReport Salvage(RawFile& file, const FileHeader& header, const ObjectSink& sink,
                      Progress& progress);

}  // namespace travik_cli
