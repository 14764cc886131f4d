// What the tool's tests share: running the tool, writing sample files through
// the library, and an independent look at a file's containers with zlib.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "travik.h"

namespace travik_cli_test {

struct Result {
    int status;
    std::string out;
    std::string err;
};

// Runs the tool with `arguments`, which are put on a shell command line as
// they are (quote paths with Quote).
Result Tool(const std::string& arguments);
std::string Quote(const std::string& text);
// The lines of a text, without their line ends.
std::vector<std::string> Lines(const std::string& text);

// A small recording: application 3 version 2.1.0, start 2024-05-06
// 07:08:09.250 UTC, attributes Driver=Ann and Note=café, metadata record
// "channel map" of type 5, then `frames` CAN frames (every seventh CAN FD,
// one remote, one extended, one error frame) and an environment variable
// every 50 frames, 1 ms apart.
void WriteSample(const std::string& path, uint32_t frames, uint32_t level = 6);

struct ObjectSummary {
    uint32_t type;
    uint32_t size;
    uint64_t timeStamp;
    bool operator==(const ObjectSummary& other) const {
        return type == other.type && size == other.size && timeStamp == other.timeStamp;
    }
};
std::vector<ObjectSummary> ReadObjects(const std::string& path);

// What the filters look at, read with the public records: the channel and
// identifier (without the extended flag) of the CAN records 1, 100 and 73,
// -1 for objects without them; times in nanoseconds.
struct ObjectKey {
    uint32_t type;
    uint64_t ns;
    int64_t channel;
    int64_t id;
};
std::vector<ObjectKey> ReadKeys(const std::string& path);

// A file of classic CAN frames at the given times, with its measurement
// start and attributes.
struct Frame {
    uint64_t ns;
    uint16_t channel;
    uint32_t id;
};
void WriteFrames(const std::string& path, const SYSTEMTIME& start,
                 const std::vector<Frame>& frames,
                 const std::vector<std::pair<std::wstring, std::wstring>>& attributes);
KTRFileStatistics_t Statistics(const std::string& path);

// File offsets of the data containers (up to the index section), read from
// the bytes with the header's own fields.
std::vector<uint64_t> DataContainers(const std::vector<uint8_t>& file);
// For each object in the data containers, in file order: the first and the
// last container that hold its bytes (indexes into DataContainers).
struct ObjectPlace {
    size_t first;
    size_t last;
};
std::vector<ObjectPlace> ObjectPlaces(const std::vector<uint8_t>& file);
// How many objects lie whole in the first `containers` data containers.
size_t WholeObjectsIn(const std::vector<uint8_t>& file, size_t containers);

}  // namespace travik_cli_test
