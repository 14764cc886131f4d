// File structures built byte by byte from their layout, independently of
// the writer, for the tests of the object stream, the containers, the index
// and the comments: little-endian fields, sample objects, stored and
// deflated containers (zlib directly, as the control against which the
// writer's bytes are compared), type-115 index objects and comment objects.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "FieldOffsets.h"
#include "FormatConstants.h"
#include "travik.h"

namespace travik_test {

using Bytes = std::vector<uint8_t>;

template <typename T>
void Put(Bytes& out, T value) {
    for (size_t i = 0; i < sizeof value; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

template <typename T>
T Get(const Bytes& bytes, size_t at) {
    T value = 0;
    for (size_t i = 0; i < sizeof value; ++i)
        value |= static_cast<T>(T(bytes.at(at + i)) << (8 * i));
    return value;
}

template <typename T>
void Patch(Bytes& bytes, size_t at, T value) {
    for (size_t i = 0; i < sizeof value; ++i)
        bytes.at(at + i) = static_cast<uint8_t>(value >> (8 * i));
}

inline void Append(Bytes& out, const Bytes& more) {
    out.insert(out.end(), more.begin(), more.end());
}
inline Bytes Concatenated(Bytes first, const Bytes& second) {
    Append(first, second);
    return first;
}

inline Bytes ContainerHeader(uint32_t method, uint32_t dataLength, uint32_t uncompressed) {
    Bytes out;
    Put<uint32_t>(out, TRAVIK_OBJECT_SIGNATURE);
    Put<uint16_t>(out, travik::kBaseHeaderSize);
    Put<uint16_t>(out, 1);
    Put<uint32_t>(out, travik::kContainerHeaderSize + dataLength);
    Put<uint32_t>(out, travik::kTypeContainer);
    Put<uint32_t>(out, method);
    Put<uint32_t>(out, 0);
    Put<uint32_t>(out, uncompressed);
    Put<uint32_t>(out, 0);
    return out;
}

// A type-115 object as the closing code writes it; flags and stamp are those
// of the last counted host object.
inline Bytes MetaDataObject(uint16_t listKind, const Bytes& data, uint32_t flags = 0,
                            uint64_t stamp = 0) {
    Bytes out;
    Put<uint32_t>(out, TRAVIK_OBJECT_SIGNATURE);
    Put<uint16_t>(out, 32);
    Put<uint16_t>(out, 1);
    Put<uint32_t>(out, static_cast<uint32_t>(48 + data.size()));
    Put<uint32_t>(out, 115);
    Put<uint32_t>(out, flags);
    Put<uint16_t>(out, 0);
    Put<uint16_t>(out, listKind);
    Put<uint64_t>(out, stamp);
    out.insert(out.end(), 14, 0);
    Put<uint16_t>(out, static_cast<uint16_t>(data.size()));
    Append(out, data);
    return out;
}

// One comment object as it lies in the file: the 48-byte fixed part, then
// name and value as 32-bit characters, each ended by a 32-bit zero.
inline Bytes CommentObject(const std::wstring& name, const std::wstring& value) {
    Bytes text;
    for (wchar_t c : name) Put<uint32_t>(text, static_cast<uint32_t>(c));
    Put<uint32_t>(text, 0);
    for (wchar_t c : value) Put<uint32_t>(text, static_cast<uint32_t>(c));
    Put<uint32_t>(text, 0);

    Bytes object;
    Put<uint32_t>(object, TRAVIK_OBJECT_SIGNATURE);
    Put<uint16_t>(object, 32);
    Put<uint16_t>(object, 1);
    Put<uint32_t>(object, 48 + static_cast<uint32_t>(text.size()));
    Put<uint32_t>(object, 65);
    Put<uint32_t>(object, 0);  // objectFlags
    Put<uint32_t>(object, 0);  // the two header words
    Put<uint64_t>(object, 0);  // objectTimeStamp
    Put<uint32_t>(object, 0);  // source: a comment attribute
    Put<uint32_t>(object, 0);
    Put<uint32_t>(object, static_cast<uint32_t>(text.size()));
    Put<uint32_t>(object, 0);
    Append(object, text);
    return object;
}

constexpr uint32_t kBlockSize = travik::kContainerData;
constexpr uint32_t kFileHeaderBytes = travik::kFileHeaderSize;
constexpr uint32_t kContainerHeaderBytes = travik::kContainerHeaderSize;
using travik::kApiNumber;
using travik::kBaseHeaderSize;
using travik::kObjectHeaderSize;

using travik::kApiNumberAt;
using travik::kCommentSizeAt;
using travik::kFileSizeAt;
using travik::kIndexOffsetAt;
using travik::kIndexSizeAt;
using travik::kObjectCountAt;

inline uint64_t GetLE(const Bytes& bytes, size_t at, size_t width) {
    uint64_t value = 0;
    for (size_t i = 0; i < width; ++i) value |= uint64_t(bytes.at(at + i)) << (8 * i);
    return value;
}
inline uint16_t Get16(const Bytes& b, size_t at) {
    return Get<uint16_t>(b, at);
}
inline uint32_t Get32(const Bytes& b, size_t at) {
    return Get<uint32_t>(b, at);
}
inline uint64_t Get64(const Bytes& b, size_t at) {
    return Get<uint64_t>(b, at);
}
inline void Put16(Bytes& b, size_t at, uint16_t v) {
    Patch<uint16_t>(b, at, v);
}
inline void Put32(Bytes& b, size_t at, uint32_t v) {
    Patch<uint32_t>(b, at, v);
}
inline void Put64(Bytes& b, size_t at, uint64_t v) {
    Patch<uint64_t>(b, at, v);
}

// A fixed-size object: "LOBJ", the header size, version 1, size and type,
// then (for a 32- or 40-byte header) flags and time stamp, and a payload
// that depends on seed and compresses moderately.
inline Bytes MakeObject(uint32_t type, uint32_t size, uint32_t seed,
                        uint16_t headerSize = kObjectHeaderSize, uint32_t flags = 0,
                        uint64_t timeStamp = 0) {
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
    if (headerSize >= kObjectHeaderSize && size >= kObjectHeaderSize) {
        Put32(object, 16, flags);
        Put32(object, 20, 0);
        Put64(object, 24, timeStamp);
    }
    return object;
}

// An environment variable (type 6) as it lies in the file: the 48-byte
// fixed part with the two lengths, the name and the value, then the
// padding behind them.
inline Bytes EnvironmentVariableObject(const std::string& name, const Bytes& value) {
    const size_t size = 48 + name.size() + value.size();
    Bytes object(size, 0);
    std::memcpy(object.data(), "LOBJ", 4);
    Put16(object, 4, kObjectHeaderSize);
    Put16(object, 6, 1);
    Put32(object, 8, static_cast<uint32_t>(size));
    Put32(object, 12, 6);
    Put32(object, 32, static_cast<uint32_t>(name.size()));
    Put32(object, 36, static_cast<uint32_t>(value.size()));
    std::memcpy(object.data() + 48, name.data(), name.size());
    std::copy(value.begin(), value.end(), object.begin() + 48 + name.size());
    object.resize(size + ((name.size() + value.size()) & 3), 0);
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
    Bytes container =
        ContainerHeader(method, static_cast<uint32_t>(data.size()), uncompressedDataSize);
    Append(container, data);
    container.insert(container.end(), data.size() & 3, 0);
    return container;
}

inline Bytes StoredContainer(const Bytes& data) {
    return ContainerBytes(data, travik::kMethodStored, static_cast<uint32_t>(data.size()));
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
    Put32(header, kApiNumberAt, kApiNumber);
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
           Get32(file, at + travik::kObjectTypeAt) == travik::kTypeContainer) {
        const uint32_t objectSize = Get32(file, at + travik::kObjectSizeAt);
        containers.push_back({at, objectSize, Get32(file, at + travik::kCompressionMethodAt),
                              Get32(file, at + travik::kUncompressedSizeAt)});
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
