// File structures built byte by byte from their layout, independently of
// the writer: little-endian fields, stored containers, type-115 index
// objects and comment objects.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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

inline Bytes ContainerHeader(uint32_t method, uint32_t dataLength, uint32_t uncompressed) {
    Bytes out;
    Put<uint32_t>(out, TRAVIK_OBJECT_SIGNATURE);
    Put<uint16_t>(out, 16);
    Put<uint16_t>(out, 1);
    Put<uint32_t>(out, 32 + dataLength);
    Put<uint32_t>(out, 10);
    Put<uint32_t>(out, method);
    Put<uint32_t>(out, 0);
    Put<uint32_t>(out, uncompressed);
    Put<uint32_t>(out, 0);
    return out;
}

inline Bytes StoredContainer(const Bytes& data) {
    const auto length = static_cast<uint32_t>(data.size());
    Bytes out = ContainerHeader(0, length, length);
    Append(out, data);
    out.insert(out.end(), data.size() & 3, 0);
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

}  // namespace travik_test
