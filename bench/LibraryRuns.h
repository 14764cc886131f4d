// The library's side of each row, through the exported functions only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ObjectArena.h"
#include "ZlibFloor.h"

namespace travik_bench {

// Writes `objects` objects, passing over the arena as often as needed, at the
// compression level, and closes the file.
bool WriteWithLibrary(ObjectArena& arena, uint64_t objects, int level, const std::string& path);

// Peeks, reads and frees every object (or peeks and skips it), from opening
// to closing; objects receives the number of objects met.
bool ReadWithLibrary(const std::string& path, uint64_t& objects);
bool SkipWithLibrary(const std::string& path, uint64_t& objects);

struct SeekFigures {
    std::vector<double> secondsPerSeek;
    uint64_t mostObjectsRead = 0;
    double meanObjectsRead = 0;
};

// Seeks to each target time (nanoseconds). The objects each seek reads come
// from objectsRead, less the 1000 that a seek adds for every index entry it
// starts behind (index as stored in the file).
bool SeekWithLibrary(const std::string& path, const StoredIndex& index,
                     const std::vector<uint64_t>& targets, SeekFigures& figures);

// Enumerates the metadata records; records receives how many came.
bool EnumerateWithLibrary(const std::string& path, uint64_t& records);

}  // namespace travik_bench
