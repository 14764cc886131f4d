#include "KDataCache.h"

#include <cstring>

#include "FileStream.h"

KDataCache::KDataCache(uint32_t capacity) : buffer(new uint8_t[capacity]), capacity(capacity) {}

KDataCache::~KDataCache() = default;

bool KDataCache::loadCacheFromStream(IFileStream* stream) {
    if (!stream) return false;
    uint32_t got = 0;
    if (!stream->Read(buffer.get(), capacity, got)) got = 0;
    position = 0;
    count = got;
    return true;
}

bool KDataCache::readDataFromCache(void* destination, uint32_t n, uint32_t& got) {
    got = 0;
    if (count == 0) return false;
    got = n < count ? n : count;
    if (destination) std::memcpy(destination, buffer.get() + position, got);
    position += got;
    count -= got;
    return true;
}

bool KDataCache::writeDataToCache(const void* source, uint32_t n, uint32_t& put) {
    put = 0;
    if (!source || capacity == position) return false;
    const uint32_t room = capacity - position;
    put = n < room ? n : room;
    std::memcpy(buffer.get() + position, source, put);
    position += put;
    count += put;
    return true;
}

KScratchCache::~KScratchCache() {
    delete[] buffer;
}
