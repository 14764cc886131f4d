/*
 * Fills a read buffer from a stream and frees the scratch block.
 */
#include "KDataCache.h"

#include "FileStream.h"

KDataCache::KDataCache(uint32_t capacity) : buffer(new uint8_t[capacity]), capacity(capacity) {}

KDataCache::~KDataCache() = default;

bool KDataCache::loadCacheFromStream(IFileStream* stream) {
    if (!stream) return false;
    uint32_t got = 0;
    // A failed read leaves the buffer empty and still returns true.
    if (!stream->Read(buffer.get(), capacity, got)) got = 0;
    position = 0;
    count = got;
    return true;
}

KScratchCache::~KScratchCache() {
    delete[] buffer;
}
