// The floors of the benchmark: the least that writing and reading a log file
// can cost, done with the compressor directly on the same bytes and through
// the same kind of file calls as the library (std::fstream, 128 KiB reads).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace travik_bench {

enum class Decoder { Zlib, Libdeflate };

// Whether this build of the benchmark can inflate with libdeflate.
bool HaveLibdeflate();

// The 144-byte file header and the uncompressed content of every container of
// a file written at level 0, in file order.
struct StoredStream {
    std::vector<uint8_t> header;
    std::vector<std::vector<uint8_t>> blocks;
};
bool LoadStoredStream(const std::string& path, StoredStream& stream);

// Writes the header, each block as one container compressed one-shot with
// zlib's compress2 at level (level 0: copied into a buffer and stored), then
// the header again, as a closing writer does.
bool WriteFloor(const StoredStream& stream, int level, const std::string& path);

// Reads the data containers (those before the index section) in 128 KiB
// reads and inflates each; with copyObjects every object is then copied once
// into a record. objects receives the number of objects copied.
bool ReadFloor(const std::string& path, Decoder decoder, bool copyObjects, uint64_t& objects);

// Reads the data containers of a file written at level 0 in 128 KiB reads
// and copies every object once, from where it lies in the read buffer, into
// a record. objects receives the number of objects copied.
bool ReadStoredFloor(const std::string& path, uint64_t& objects);

// Reads the whole file in 128 KiB reads and does nothing with the bytes:
// the kernel's part of reading a file, which the library pays as well.
bool ReadFileBytes(const std::string& path);

struct IndexEntry {
    uint64_t timeNs;
    uint64_t containerPosition;
    uint32_t containerOffset;
};

// The index and the metadata positions stored in a closed file.
struct StoredIndex {
    std::vector<IndexEntry> entries;
    std::vector<uint64_t> metadataContainers;
};
bool LoadStoredIndex(const std::string& path, StoredIndex& index);

// Inflates the container at each file offset once: the least that jumping to
// each metadata record costs.
bool InflateContainersAt(const std::string& path, const std::vector<uint64_t>& offsets,
                         Decoder decoder);

}  // namespace travik_bench
