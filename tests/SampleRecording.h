// A small recording that holds every section a reader meets: several
// containers, host objects of the fixed and the variable-length families,
// metadata, an index and comment attributes. The hostile-file tests cut and
// damage it, and the fuzz targets start from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "travik.h"

namespace travik_test {

using Bytes = std::vector<uint8_t>;

struct SampleRecording {
    // Objects of the stream in file order, metadata chunks included, each as
    // ObjectImage shows it.
    std::vector<Bytes> objects;
    // How many of those objects each container holds, in file order: every
    // container is closed by a flush, so no object spans two.
    std::vector<size_t> objectsPerContainer;
};

// Writes the recording to path with the given zlib level (0 stores the
// containers) and reads it back: objects holds what a reader gives back.
SampleRecording WriteSampleRecording(const std::string& path, uint32_t compressionLevel);

// What a host can see of a record it has read: the bytes before its first
// pointer field, then the bytes of each data block (text terminators not
// included). A fixed-size record is its objectSize bytes, at most size.
Bytes ObjectImage(const KTRObjectHeaderBase_t* record, size_t size);

// Peeks and reads objects until a peek fails or limit objects were read.
std::vector<Bytes> ReadObjectImages(HANDLE h, size_t limit);

// One seeded change of a file: the bytes from offset on replaced (a change
// may leave some of them as they were).
struct SeededChange {
    size_t offset;
    Bytes replacement;
};

// The changes the damage tests make to a file: single bytes, then short runs
// of bytes, at offsets all over it; the same seed gives the same changes.
std::vector<SeededChange> SeededChanges(const Bytes& file, uint32_t seed);
Bytes Changed(const Bytes& file, const SeededChange& change);

}  // namespace travik_test
