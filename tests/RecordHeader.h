// The 32-byte header a host gives the records it writes.
#pragma once

#include <cstdint>

#include "travik.h"

namespace travik_test {

inline void FillHeader(KTRObjectHeader_t& header, uint32_t type, uint32_t objectSize,
                       uint64_t stamp = 0, uint32_t flags = TRAVIK_TIME_ONE_NANS) {
    header.base.signature = TRAVIK_OBJECT_SIGNATURE;
    header.base.headerSize = sizeof header;
    header.base.headerVersion = 1;
    header.base.objectSize = objectSize;
    header.base.objectType = type;
    header.objectFlags = flags;
    header.objectTimeStamp = stamp;
}

}  // namespace travik_test
