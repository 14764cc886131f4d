// The index part of a file's trailer, read from the raw file: the index
// entries and the positions of the metadata records.
#pragma once

#include <cstdint>
#include <vector>

#include "RawFile.h"

namespace travik_cli {

struct StreamPosition {
    uint64_t container = 0;  // file offset of a container
    uint32_t offset = 0;     // into its inflated data
    uint64_t timeNs = 0;     // index entries only

    bool operator<(const StreamPosition& other) const {
        return container != other.container ? container < other.container : offset < other.offset;
    }
    bool operator==(const StreamPosition& other) const {
        return container == other.container && offset == other.offset;
    }
};

struct IndexSection {
    std::vector<StreamPosition> entries;
    std::vector<StreamPosition> metadata;
};

// Reads the objects between indexOffset and indexOffset + indexSize. False
// with the damage when the part is not a clean run of index objects.
bool ReadIndexSection(RawFile& file, const FileHeader& header, IndexSection& index, Damage& damage);

}  // namespace travik_cli
