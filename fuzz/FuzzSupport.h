// What the fuzz targets share: a scratch directory of their own (the library
// only opens paths), and a host that drives every reading function over
// whatever file it is given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "travik.h"

namespace travik_fuzz {

// A path in a per-process directory on a memory file system where there is
// one; the directory goes away when the process ends.
std::string ScratchPath(const char* name);

// Reads the whole file open in h with every reading function: peeks, reads
// into records of the exact, a smaller and a larger size, skips, frees,
// restore points, time seeks with a progress callback, timestamp peeks,
// comment attributes by index and by name, and metadata enumeration.
void ReadEverything(HANDLE h);

// Opens the file for reading, if it opens, and reads everything.
void ReadFile(const std::string& path);

// The size of the memory record that a host provides for an object.
uint32_t RecordSizeOf(const KTRObjectHeaderBase_t& header);

}  // namespace travik_fuzz
