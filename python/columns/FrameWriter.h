// Writes frames of one kind from typed column arrays through an open
// session of the library. Calls no Python.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "FrameKinds.h"

namespace travik_columns {

struct ColumnArrays {
    std::vector<const uint8_t*> columns;  // in the order of ColumnsOf(kind)
    const int64_t* payloadOffsets = nullptr;  // Ethernet: rows + 1 offsets into payload
    const uint8_t* payload = nullptr;
};

// Writes rows [0, rows); returns the number written, fewer when the library
// refused one.
size_t WriteFrames(void* handle, Kind kind, const ColumnArrays& arrays, size_t rows);

}  // namespace travik_columns
