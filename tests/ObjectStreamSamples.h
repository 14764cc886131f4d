// Shared by the object-stream tests: sample objects, the raw layout of a
// file, and log containers built with zlib directly as the control against
// which the writer's bytes are compared.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "FormatConstants.h"
#include "travik.h"

namespace travik_test {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kBlockSize = travik::kContainerData;
constexpr uint32_t kFileHeaderBytes = travik::kFileHeaderSize;
constexpr uint32_t kContainerHeaderBytes = travik::kContainerHeaderSize;
using travik::kApiNumber;

inline uint64_t GetLE(const Bytes& bytes, size_t at, size_t width) {
    uint64_t value = 0;
    for (size_t i = 0; i < width; ++i) value |= uint64_t(bytes.at(at + i)) << (8 * i);
    return value;
}
inline uint16_t Get16(const Bytes& b, size_t at) {
    return static_cast<uint16_t>(GetLE(b, at, 2));
}
inline uint32_t Get32(const Bytes& b, size_t at) {
    return static_cast<uint32_t>(GetLE(b, at, 4));
}
inline uint64_t Get64(const Bytes& b, size_t at) {
    return GetLE(b, at, 8);
}

inline void PutLE(Bytes& bytes, size_t at, size_t width, uint64_t value) {
    for (size_t i = 0; i < width; ++i) bytes.at(at + i) = static_cast<uint8_t>(value >> (8 * i));
}
inline void Put16(Bytes& b, size_t at, uint16_t v) {
    PutLE(b, at, 2, v);
}
inline void Put32(Bytes& b, size_t at, uint32_t v) {
    PutLE(b, at, 4, v);
}
inline void Put64(Bytes& b, size_t at, uint64_t v) {
    PutLE(b, at, 8, v);
}

inline void Append(Bytes& to, const Bytes& from) {
    const size_t at = to.size();
    to.resize(at + from.size());
    if (!from.empty()) std::memcpy(to.data() + at, from.data(), from.size());
}

// A fixed-size object: "LOBJ", the header size, version 1, size and type,
// then (for a 32- or 40-byte header) flags and time stamp, and a payload
// that depends on seed and compresses moderately.
inline Bytes MakeObject(uint32_t type, uint32_t size, uint32_t seed, uint16_t headerSize = 32,
                        uint32_t flags = 0, uint64_t timeStamp = 0) {
    Bytes object(size);
    uint32_t noise = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; ++i) {
        noise = noise * 1103515245u + 12345u;
        object[i] =
            (i % 8 < 5) ? static_cast<uint8_t>(i / 8 + seed) : static_cast<uint8_t>(noise >> 24);
    }
    std::memcpy(object.data(), "LOBJ", 4);
    Put16(object, 4, headerSize);
    Put16(object, 6, 1);
    Put32(object, 8, size);
    Put32(object, 12, type);
    if (headerSize >= 32 && size >= 32) {
        Put32(object, 16, flags);
        Put32(object, 20, 0);
        Put64(object, 24, timeStamp);
    }
    return object;
}

inline KTRObjectHeaderBase_t* AsHeader(Bytes& object) {
    return reinterpret_cast<KTRObjectHeaderBase_t*>(object.data());
}

inline KTRFileStatistics_t Statistics(HANDLE file) {
    KTRFileStatistics_t statistics{};
    statistics.statisticsSize = sizeof statistics;
    TRGetFileStatistics(file, &statistics);
    return statistics;
}

// Peeks and reads objects until a peek or a read fails. Objects that claim
// more than 16 MiB are not read (the samples have none).
inline std::vector<Bytes> ReadAllObjects(HANDLE file) {
    std::vector<Bytes> objects;
    KTRObjectHeaderBase_t header{};
    while (TRPeekObject(file, &header)) {
        if (header.objectSize > (1u << 24)) break;
        Bytes object(std::max<uint32_t>(header.objectSize, 16));
        std::memcpy(object.data(), &header, sizeof header);
        if (!TRReadObjectSecure(file, AsHeader(object), object.size())) break;
        objects.push_back(std::move(object));
    }
    return objects;
}

// The data of one container: the block compressed with zlib at the level
// (one-shot, zlib framing), or the block itself at level 0.
inline Bytes ContainerData(const uint8_t* block, size_t length, int level) {
    if (level == 0) return Bytes(block, block + length);
    static const uint8_t kNothing = 0;
    uLongf produced = compressBound(length);
    Bytes data(produced);
    if (compress2(data.data(), &produced, length ? block : &kNothing, length, level) != Z_OK) {
        return Bytes();
    }
    data.resize(produced);
    return data;
}

// A container as it lies in a file: the 32-byte header, the data and the
// data length AND 3 zero bytes.
inline Bytes ContainerBytes(const Bytes& data, uint32_t method, uint32_t uncompressedDataSize) {
    Bytes container(kContainerHeaderBytes + data.size() + (data.size() & 3));
    std::memcpy(container.data(), "LOBJ", 4);
    Put16(container, 4, 16);
    Put16(container, 6, 1);
    Put32(container, 8, static_cast<uint32_t>(kContainerHeaderBytes + data.size()));
    Put32(container, 12, 10);
    Put32(container, 16, method);
    Put32(container, 24, uncompressedDataSize);
    if (!data.empty())
        std::memcpy(container.data() + kContainerHeaderBytes, data.data(), data.size());
    return container;
}

inline Bytes ExpectedContainer(const uint8_t* block, size_t length, int level) {
    return ContainerBytes(ContainerData(block, length, level), level == 0 ? 0 : 2,
                          static_cast<uint32_t>(length));
}

// The containers the writer must produce for a stream of object bytes cut
// into buffers of 131072 bytes.
inline Bytes ExpectedContainers(const Bytes& objectBytes, int level) {
    Bytes containers;
    for (size_t at = 0; at < objectBytes.size(); at += kBlockSize) {
        const size_t length = std::min<size_t>(kBlockSize, objectBytes.size() - at);
        Append(containers, ExpectedContainer(objectBytes.data() + at, length, level));
    }
    return containers;
}

// A file header as a writer of this format lays it out, with no trailing
// section.
inline Bytes FileHeaderBytes(uint8_t level = 6) {
    Bytes header(kFileHeaderBytes);
    std::memcpy(header.data(), "LOGG", 4);
    Put32(header, 4, kFileHeaderBytes);
    Put32(header, 8, kApiNumber);
    header[13] = level;
    return header;
}

struct ContainerInfo {
    uint64_t offset;
    uint32_t objectSize;
    uint32_t method;
    uint32_t uncompressedDataSize;
};

// Walks the containers from `from` while whole container headers lie before
// `to`; stops at anything that is not a container.
inline std::vector<ContainerInfo> ParseContainers(const Bytes& file, uint64_t from, uint64_t to) {
    std::vector<ContainerInfo> containers;
    uint64_t at = from;
    while (at + kContainerHeaderBytes <= to && std::memcmp(file.data() + at, "LOBJ", 4) == 0 &&
           Get32(file, at + 12) == 10) {
        const uint32_t objectSize = Get32(file, at + 8);
        containers.push_back({at, objectSize, Get32(file, at + 16), Get32(file, at + 24)});
        at += objectSize + (objectSize & 3);
    }
    return containers;
}

inline uint64_t EndOf(const ContainerInfo& c) {
    return c.offset + c.objectSize + (c.objectSize & 3);
}

// Offset of the first byte where the two ranges differ, or -1.
inline long FirstDifference(const Bytes& a, size_t aFrom, const Bytes& b, size_t bFrom,
                            size_t length) {
    for (size_t i = 0; i < length; ++i) {
        if (a.at(aFrom + i) != b.at(bFrom + i)) return static_cast<long>(i);
    }
    return -1;
}

}  // namespace travik_test
