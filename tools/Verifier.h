// The walk of verify: every container and object of a file, checked against
// each other and against the header.
#pragma once

#include <cstdint>

#include "RawFile.h"

namespace travik_cli {

class Progress;

struct VerifyReport {
    FileHeader header;
    bool sound = false;
    Damage damage;  // the first damage, when not sound
    uint32_t dataContainers = 0;
    uint32_t trailerContainers = 0;
    uint64_t objects = 0;         // in the data section
    uint64_t countedObjects = 0;  // those the object count includes
    uint64_t uncompressedSize = 0;
    size_t indexEntries = 0;
    size_t metadataPositions = 0;
    size_t attributes = 0;
    uint64_t tailBytes = 0;  // after the comment section
};

VerifyReport Verify(RawFile& file, Progress& progress);

}  // namespace travik_cli
