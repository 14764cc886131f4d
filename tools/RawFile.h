// Reading a log file as bytes, without the library: the file header, the
// chain of containers with their inflated data, and the objects in that data.
// verify, repair and info walk files this way because the library shows
// neither containers nor padding nor the trailing sections.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "FormatConstants.h"
#include "travik.h"

namespace travik_cli {

using travik::kApiWithFileSize;
using travik::kApiWithIndex;
using travik::kBaseHeaderSize;
using travik::kContainerHeaderSize;
using travik::kFileHeaderSize;
using travik::kTypeAppText;
using travik::kTypeContainer;
using travik::kTypeMetaData;

struct FileHeader {
    uint32_t signature = 0;
    uint32_t headerSize = 0;
    uint32_t apiNumber = 0;
    uint8_t applicationId = 0;
    uint8_t compressionLevel = 0;
    uint8_t applicationMajor = 0;
    uint8_t applicationMinor = 0;
    uint64_t fileSize = 0;
    uint64_t uncompressedFileSize = 0;
    uint32_t objectCount = 0;
    uint8_t applicationBuild = 0;
    SYSTEMTIME measurementStartTime{};
    SYSTEMTIME lastObjectTime{};
    uint64_t indexOffset = 0;
    uint32_t indexSize = 0;
    uint32_t commentSize = 0;

    bool HasTrailer() const { return apiNumber >= kApiWithIndex && indexOffset != 0; }
    // A writer leaves fileSize 0 in the header until it closes the file.
    bool NeverClosed() const { return apiNumber >= kApiWithFileSize && fileSize == 0; }
};

// A little-endian field of the raw bytes.
template <typename T>
T Load(const uint8_t* bytes) {
    T value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

// The first damage found, with the file offset where it lies.
struct Damage {
    uint64_t offset = 0;
    std::string what;
};

class RawFile {
public:
    // Fails with a message on standard error and status 1 when the file
    // cannot be opened.
    explicit RawFile(const std::string& path);
    ~RawFile();
    RawFile(const RawFile&) = delete;
    RawFile& operator=(const RawFile&) = delete;

    const std::string& path() const { return path_; }
    uint64_t length() const { return length_; }
    // Reads exactly `count` bytes at `offset`; false if the file ends first.
    bool ReadAt(uint64_t offset, void* bytes, size_t count);
    bool ReadHeader(FileHeader& header, Damage& damage);

private:
    std::string path_;
    std::FILE* file_ = nullptr;
    uint64_t length_ = 0;
};

struct Container {
    uint64_t offset = 0;
    uint32_t method = 0;
    uint32_t storedLength = 0;  // data bytes in the file
    uint32_t uncompressedSize = 0;
    uint64_t next = 0;  // offset after the data and its padding
    std::vector<uint8_t> data;
};

// Reads and inflates one container, checking what a careful reader checks.
bool ReadContainer(RawFile& file, uint64_t offset, Container& container, Damage& damage);

// Bytes after a block of `objectSize - 16` body bytes that belong to the
// object in the file: the padding of the padded types.
uint32_t PaddingAfter(uint32_t type, uint32_t objectSize);

struct RawObject {
    uint64_t containerOffset = 0;  // where the object begins
    uint32_t offsetInContainer = 0;
    KTRObjectHeader_t header{};  // bytes beyond headerSize are zero
    std::vector<uint8_t> bytes;  // the object's first bytes, up to the capture limit
    uint32_t totalSize = 0;      // objectSize + padding
};

enum class StreamResult { Object, End, Damaged };

// The objects in the data of the containers that lie between two file
// offsets; an object may continue from one container into the next.
class ObjectStream {
public:
    ObjectStream(RawFile& file, uint64_t start, uint64_t end);

    // captureLimit: how many of the object's bytes to keep in RawObject::bytes.
    StreamResult Next(RawObject& object, size_t captureLimit, Damage& damage);

    uint64_t position() const { return next_; }  // offset of the next container
    uint32_t containerCount() const { return containerCount_; }
    uint64_t uncompressedBytes() const { return uncompressedBytes_; }
    // The container before the one that was read last.
    uint64_t previousContainer() const { return previousOffset_; }
    uint32_t previousSize() const { return previousSize_; }

private:
    bool Pull(uint8_t* bytes, size_t count, std::vector<uint8_t>* capture, size_t captureLimit,
              Damage& damage, const char* what);
    bool EnterNext(Damage& damage);

    RawFile& file_;
    uint64_t next_;
    uint64_t end_;
    Container current_;
    size_t used_ = 0;
    bool entered_ = false;
    uint64_t previousOffset_ = 0;
    uint32_t previousSize_ = 0;
    uint32_t containerCount_ = 0;
    uint64_t uncompressedBytes_ = 0;
};

}  // namespace travik_cli
