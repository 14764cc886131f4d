// Byte buffers of a session.
//
// KDataCache serves as write buffer (count == position == bytes held) and as
// read buffer (position = read offset, count = bytes not yet read, so
// position + count = bytes loaded). KScratchCache is a heap block that the
// session lends to one record at a time and never shrinks.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>

class IFileStream;

class KDataCache {
public:
    // Throws std::bad_alloc when the bytes cannot be had.
    explicit KDataCache(uint32_t capacity);
    virtual ~KDataCache();
    KDataCache(const KDataCache&) = delete;
    KDataCache& operator=(const KDataCache&) = delete;

    uint32_t getCacheSize() const { return capacity; }
    uint32_t getCachedByteCount() const { return count; }
    uint32_t getCurrentPosition() const { return position; }
    void setCachedByteCount(uint32_t n) { count = n < capacity ? n : capacity; }
    void setCurrentPosition(uint32_t p) { position = p < capacity ? p : capacity; }
    uint8_t* getCacheForCompressor() { return buffer.get(); }

    // Reads up to capacity bytes from the stream's position; position becomes
    // 0 and count the bytes that came (0 is not a failure).
    bool loadCacheFromStream(IFileStream* stream);
    // Takes min(n, count) bytes from position; a null destination passes
    // over them. Fails only when nothing is left.
    // Both copies are defined here, to be inlined: every object read or
    // written goes through them several times.
    bool readDataFromCache(void* destination, uint32_t n, uint32_t& got) {
        got = 0;
        if (count == 0) return false;
        got = n < count ? n : count;
        if (destination) std::memcpy(destination, buffer.get() + position, got);
        position += got;
        count -= got;
        return true;
    }
    // Takes n bytes the caller knows are held (n <= count) and returns
    // where they lie; they stay valid until the buffer is loaded again.
    const uint8_t* takeHeldBytes(uint32_t n) {
        const uint8_t* at = buffer.get() + position;
        position += n;
        count -= n;
        return at;
    }
    // Appends min(n, free space) bytes; fails on a null source or a full buffer.
    bool writeDataToCache(const void* source, uint32_t n, uint32_t& put) {
        put = 0;
        if (!source || capacity == position) return false;
        const uint32_t room = capacity - position;
        put = n < room ? n : room;
        // The cursor first, so that nothing is needed after the copy.
        uint8_t* at = buffer.get() + position;
        position += put;
        count += put;
        std::memcpy(at, source, put);
        return true;
    }

private:
    std::unique_ptr<uint8_t[]> buffer;
    uint32_t count = 0;
    uint32_t capacity;
    uint32_t position = 0;
};

namespace travik {

// The smallest power of two above n, for n below 2^31: the sizes that
// buffers grown for objects read from a file take.
inline uint32_t PowerOfTwoAbove(uint32_t n) {
    uint32_t size = 1;
    while (size <= n) size <<= 1;
    return size;
}

}  // namespace travik

class KScratchCache {
public:
    KScratchCache() = default;
    virtual ~KScratchCache();
    KScratchCache(const KScratchCache&) = delete;
    KScratchCache& operator=(const KScratchCache&) = delete;

    uint32_t inUse = 0;
    uint8_t* buffer = nullptr;  // owned, allocated with new[]
    uint32_t capacity = 0;
};
