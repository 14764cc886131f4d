// CAN frames between log objects and candump lines: which objects export as
// which frames, and the objects an import writes.
#pragma once

#include <cstdint>
#include <vector>

#include "Candump.h"
#include "travik.h"

namespace travik_cli {

// Frames of types 1 and 86 (classic), 100 and 101 (classic or FD), and the
// error frames of types 2, 73 and 104. False for any other object.
// startUs: the measurement start in microseconds since 1970.
bool CanFrameOf(const KTRObjectHeaderBase_t& object, uint64_t timeNs, uint64_t startUs,
                CanFrame& frame);

// The object an import writes for a frame: type 1 for a classic frame, 100
// for an FD frame, 73 for an error frame (its error class in the identifier
// field). timeNs: since the measurement start. The buffer holds the record.
KTRObjectHeaderBase_t* ObjectOfCanFrame(const CanFrame& frame, uint64_t timeNs,
                                        std::vector<uint64_t>& buffer);

}  // namespace travik_cli
