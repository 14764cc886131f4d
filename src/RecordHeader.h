// The 32-byte header a host gives each record it writes: the tool, the
// trace generator, the Python package and the tests fill theirs here.
// Header-only, so nothing here is exported from libtravik.so.
#pragma once

#include <cstdint>

#include "travik.h"

namespace travik {

// Sets every field but clientIndex and objectVersion, which the record's
// own layout gives, if any.
inline void FillRecordHeader(KTRObjectHeader_t& header, uint32_t type, uint32_t objectSize,
                             uint64_t timeStamp = 0, uint32_t flags = TRAVIK_TIME_ONE_NANS) {
    header.base.signature = TRAVIK_OBJECT_SIGNATURE;
    header.base.headerSize = sizeof header;
    header.base.headerVersion = 1;
    header.base.objectSize = objectSize;
    header.base.objectType = type;
    header.objectFlags = flags;
    header.objectTimeStamp = timeStamp;
}

}  // namespace travik
