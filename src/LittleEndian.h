// Little-endian access to integers inside byte buffers. Every integer that
// the library takes from or puts into a file buffer goes through these, so
// no code casts a byte pointer to a wider type.
#pragma once

#include <cstdint>
#include <cstring>

namespace travik {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "records cross the interface as memory images of the file layout");

template <typename T>
inline T LoadLE(const void* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename T>
inline void StoreLE(void* p, T v) {
    std::memcpy(p, &v, sizeof v);
}

inline uint16_t Load16(const void* p, size_t offset) {
    return LoadLE<uint16_t>(static_cast<const uint8_t*>(p) + offset);
}
inline uint32_t Load32(const void* p, size_t offset) {
    return LoadLE<uint32_t>(static_cast<const uint8_t*>(p) + offset);
}
inline uint64_t Load64(const void* p, size_t offset) {
    return LoadLE<uint64_t>(static_cast<const uint8_t*>(p) + offset);
}
inline void Store16(void* p, size_t offset, uint16_t v) {
    StoreLE(static_cast<uint8_t*>(p) + offset, v);
}
inline void Store32(void* p, size_t offset, uint32_t v) {
    StoreLE(static_cast<uint8_t*>(p) + offset, v);
}
inline void Store64(void* p, size_t offset, uint64_t v) {
    StoreLE(static_cast<uint8_t*>(p) + offset, v);
}

}  // namespace travik
