// Reading objects: peek the base header, then read or skip the body, then
// free. Every byte comes through ReadStream, which serves the unpacked data
// of the current container first and enters the next container as soon as
// the current one is used up, so objects split across containers read whole.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "FormatChecks.h"
#include "LittleEndian.h"
#include "travikfile.h"

using namespace travik;

namespace {

// Container headers that BodyCanFollow reads at most for one object: as
// many as an object of the largest size spans in containers of 4 KiB.
constexpr uint32_t kLongestWalk = kLargestObject / 4096;

}  // namespace

bool KTRFile::LoadStream() {
    return readCache && readCache->loadCacheFromStream(stream);
}

bool KTRFile::ReadFile(void* destination, uint32_t length) {
    if (length == 0) return true;
    if (!stream) return false;
    if (!destination) {
        LARGE_INTEGER offset{};
        offset.QuadPart = length;
        return stream->Seek(offset, 1, nullptr);
    }
    uint32_t got = 0;
    return stream->Read(destination, length, got) && got == length;
}

bool KTRFile::ReadStreamAcrossBuffers(void* destination, uint32_t length) {
    if (nextContainerRefused) return length == 0;
    // Bytes asked for behind a container that no sound container follows
    // would be the rest of an object taken from whatever lies there.
    if (onlyNewObjectsFollow && length != 0) {
        nextContainerRefused = true;
        return false;
    }
    const bool insideContainer = containerCache && containerCache->getCachedByteCount() > 0;
    auto* out = static_cast<uint8_t*>(destination);
    uint32_t delivered = 0;
    while (delivered < length) {
        KDataCache* source;
        if (containerCache && containerCache->getCachedByteCount() > 0) {
            source = containerCache;
        } else if (readCache && readCache->getCachedByteCount() > 0) {
            source = readCache;
        } else {
            if (!LoadStream() || readCache->getCachedByteCount() == 0) return false;
            continue;
        }
        uint32_t got = 0;
        source->readDataFromCache(out ? out + delivered : nullptr, length - delivered, got);
        delivered += got;
        // Enter the next container right away, also at an object boundary, so
        // that the read position always names the container that holds it.
        if (insideContainer && source == containerCache &&
            containerCache->getCachedByteCount() == 0) {
            KTRObjectHeaderBase_t probe{};
            const bool entered = EnterFollowingContainer(probe);
            // The bytes of a container that cannot be unpacked are not the
            // rest of this object, nor of the object whose header ends here.
            // Nor are the bytes of anything but a container that holds
            // exactly what its header states, and holds something (behind
            // an empty one lie the raw bytes of the next header): they may
            // only begin a new object.
            if (!entered && probe.objectType == kTypeContainer) {
                nextContainerRefused = true;
                if (delivered < length) return false;
            } else if (!entered || probe.objectType != kTypeContainer || !containerExact ||
                       containerCache->getCachedByteCount() == 0) {
                onlyNewObjectsFollow = true;
                if (delivered < length) {
                    nextContainerRefused = true;
                    return false;
                }
            }
        }
    }
    return true;
}

bool KTRFile::EnterFollowingContainer(KTRObjectHeaderBase_t& header) {
    containerProbe = 1;
    const bool entered = PeekObject(&header, false);
    containerProbe = 0;
    return entered;
}

bool KTRFile::Read(uint32_t flags, void* destination, uint32_t length) {
    if (!(flags & 1u) && readCache) return ReadStream(destination, length);
    return ReadFile(destination, length);
}

bool KTRFile::Skip(uint32_t length) {
    return Read(0, nullptr, length);
}

bool KTRFile::ReadPad(uint32_t length) {
    uint8_t scratch[4];
    const uint32_t pad = length & 3;
    return pad == 0 || Read(0, scratch, pad);
}

bool KTRFile::PeekObjectAnywhere(KTRObjectHeaderBase_t* header, bool stopAtTrailer) {
    // The held-back object belongs to the host's reading; the library's own
    // readers and the container probe work on the file underneath it.
    if (stopAtTrailer && !containerProbe && SeekTimePeekObject(header)) return true;
    if (!readCache) return false;

    for (;;) {
        if (stopAtTrailer && ReachedTrailer()) return false;
        // A header begins a new object, wherever it lies.
        if (!containerProbe) onlyNewObjectsFollow = false;

        uint64_t savedStream = 0;
        const uint32_t savedPosition = readCache->getCurrentPosition();
        const uint32_t savedCount = readCache->getCachedByteCount();
        if (containerProbe && !CurrentStreamPosition(savedStream)) return false;

        // A bad signature consumes 8 bytes only; a header that lies whole in
        // the container buffer behind a good one is taken in a single read.
        auto* raw = reinterpret_cast<uint8_t*>(header);
        const bool wholeHeaderBuffered =
            containerCache && containerCache->getCachedByteCount() >= kBaseHeaderSize &&
            Load32(containerCache->getCacheForCompressor() + containerCache->getCurrentPosition(),
                   0) == kObjectSignature;
        const bool ok = wholeHeaderBuffered
                            ? ReadStream(raw, kBaseHeaderSize)
                            : ReadStream(raw, 8) && Load32(raw, 0) == kObjectSignature &&
                                  ReadStream(raw + 8, 8);

        if (containerProbe) {
            if (ok && header->objectType == kTypeContainer) {
                KTRContainer_t container{};
                std::memcpy(&container, header, sizeof *header);
                return UnpackContainer(&container);
            }
            // Leave the object (or whatever lies there) unread.
            uint64_t now = 0;
            if (CurrentStreamPosition(now) && now != savedStream) {
                if (!SeekStreamTo(savedStream - savedPosition - savedCount) || !LoadStream()) {
                    return false;
                }
            }
            readCache->setCurrentPosition(savedPosition);
            readCache->setCachedByteCount(savedCount);
            return ok;
        }

        if (!ok) return false;
        if (header->objectType != kTypeContainer) return true;
        KTRContainer_t container{};
        std::memcpy(&container, header, sizeof *header);
        if (!UnpackContainer(&container)) return false;
    }
}

bool KTRFile::BodyCanFollow(uint32_t bodyLength) {
    const uint32_t inContainer = containerCache ? containerCache->getCachedByteCount() : 0;
    if (bodyLength <= inContainer) return true;
    uint64_t streamPosition = 0;
    if (!readCache || !CurrentStreamPosition(streamPosition)) return false;
    const uint32_t buffered = readCache->getCachedByteCount();
    const uint8_t* bufferedBytes =
        readCache->getCacheForCompressor() + readCache->getCurrentPosition();
    const uint64_t rawStart = streamPosition - buffered;

    // Walks the headers of the containers that follow and adds up what they
    // hold: a stored container its data, a deflated one what it claims
    // (which inflating it checks). The walk reads container headers only,
    // from the read buffer where it has them.
    uint64_t available = inContainer;
    uint64_t at = rawStart;
    bool moved = false;
    for (uint32_t step = 0; available < bodyLength; ++step) {
        // Beyond this many containers the object bound alone limits what a
        // claim can take.
        if (step == kLongestWalk) {
            available = bodyLength;
            break;
        }
        uint8_t header[kContainerHeaderSize];
        if (at + sizeof header > fileLengthAtOpening) break;
        if (at + sizeof header <= rawStart + buffered) {
            std::memcpy(header, bufferedBytes + (at - rawStart), sizeof header);
        } else {
            moved = true;
            if (!SeekStreamTo(at) || !ReadFile(header, sizeof header)) break;
        }
        KTRContainer_t container;
        std::memcpy(&container, header, sizeof container);
        if (!Believed(CheckContainerBase(container.base))) {
            // Objects that lie in the file outside any container, as the
            // first bytes of a reader that has entered no container.
            if (step == 0 && inContainer == 0) available += fileLengthAtOpening - at;
            break;
        }
        const uint32_t objectSize = container.base.objectSize;
        const uint32_t dataLength = objectSize - kContainerHeaderSize;
        const uint32_t claimed = container.uncompressedDataSize;
        available +=
            container.compressionMethod == kMethodDeflate ? claimed : std::min(dataLength, claimed);
        at += objectSize + (objectSize & 3);
    }
    if (moved) {
        if (!SeekStreamTo(streamPosition)) return false;
    }
    return bodyLength <= available;
}

bool KTRFile::RefuseObjectSize(const KTRObjectHeaderBase_t& header) {
    if (Believed(CheckObjectSizes(header))) return false;
    // An object larger than any writer makes is damage: reading ends at it.
    if (header.objectSize > kLargestObject) nextContainerRefused = true;
    return true;
}

bool KTRFile::ReadObject(KTRObjectHeaderBase_t* record) {
    if (!readCache || RefuseObjectSize(*record)) return false;
    const uint32_t type = record->objectType;
    bool ok;
    if (IsOpaqueType(type)) {
        ok = Read(0, reinterpret_cast<uint8_t*>(record) + kBaseHeaderSize,
                  record->objectSize - kBaseHeaderSize);
    } else {
        ok = gEvents[type].Read(this, record) != 0;
    }
    if (!ok) return false;
    CountDeliveredObject(type);
    return true;
}

bool KTRFile::SkipObjectAnywhere(KTRObjectHeaderBase_t* header) {
    // A session that cannot read must stay writable: passing over bytes
    // straight in its stream would move the write position.
    if (!readCache || RefuseObjectSize(*header)) return false;
    const uint32_t type = header->objectType;
    const uint32_t body = header->objectSize - 16;
    const bool ok = IsOpaqueType(type) ? Skip(body) : gEvents[type].Skip(this, body) != 0;
    if (!ok) return false;
    CountDeliveredObject(type);
    return true;
}

int KTRFile::ReadObjectSecureAnywhere(KTRObjectHeaderBase_t* object, size_t size) {
    if (SeekTimeReadObject(object, size)) return 1;

    // The caller's record is cleared behind the header before anything can
    // fail, so a failed read never leaves old bytes in it.
    auto* bytes = reinterpret_cast<uint8_t*>(object);
    if (size > kBaseHeaderSize) std::memset(bytes + kBaseHeaderSize, 0, size - kBaseHeaderSize);
    if (!readCache) return 0;
    const uint32_t type = object->objectType;
    const uint64_t staticSize = IsOpaqueType(type) ? object->objectSize : GetStaticSize(object);
    if (staticSize <= size) return ReadObject(object) ? 1 : 0;

    if (IsOpaqueType(type)) {
        // A record the library does not interpret: the caller gets its first
        // size bytes and the rest is passed over, so no copy of the whole
        // object (whose size comes from the file) is ever allocated.
        const uint32_t objectSize = object->objectSize;
        if (RefuseObjectSize(*object)) return 0;
        const uint32_t intoCaller = size > 16 ? static_cast<uint32_t>(size - 16) : 0;
        if (!Read(0, bytes + kBaseHeaderSize, intoCaller) ||
            !Skip(objectSize - kBaseHeaderSize - intoCaller)) {
            if (size > kBaseHeaderSize)
                std::memset(bytes + kBaseHeaderSize, 0, size - kBaseHeaderSize);
            return 0;
        }
        CountDeliveredObject(type);
        return 1;
    }

    // A variable-length record into a record too short for it: read into a
    // full-size copy and hand back the leading bytes.
    std::unique_ptr<uint8_t[]> temporary(new (std::nothrow) uint8_t[staticSize]());
    if (!temporary) return 0;
    std::memcpy(temporary.get(), object, sizeof *object);
    auto* full = reinterpret_cast<KTRObjectHeaderBase_t*>(temporary.get());
    if (!ReadObject(full)) return 0;
    std::memcpy(bytes, temporary.get(), size);
    // A caller record that does not reach the buffer pointers could never
    // give them back; release them now instead of leaking them.
    if (size < gEvents[type].freeSpan) FreeObject(full);
    return 1;
}

bool KTRFile::SeekTimePeekObject(KTRObjectHeaderBase_t* header) {
    if (!preReadPending) return false;
    std::memcpy(header, preReadBuffer.buffer, sizeof *header);
    return true;
}

bool KTRFile::SeekTimeReadObject(KTRObjectHeaderBase_t* record, size_t size) {
    if (!preReadPending) return false;
    auto* held = reinterpret_cast<KTRObjectHeaderBase_t*>(preReadBuffer.buffer);
    const uint64_t heldSize = GetStaticSize(held);
    const size_t copied = heldSize < size ? static_cast<size_t>(heldSize) : size;
    std::memcpy(record, held, copied);
    if (copied < size) std::memset(reinterpret_cast<uint8_t*>(record) + copied, 0, size - copied);
    const uint32_t type = held->objectType;
    if (type <= kLastTableType && size < gEvents[type].freeSpan) FreeObject(held);
    preReadPending = 0;
    CountDeliveredObject(type);
    return true;
}

// A held object was taken out of objectsRead when it was read ahead; it
// counts once the host reads or skips it, as any other object does.
void KTRFile::UncountDeliveredObject(uint32_t type) {
    if (type != kTypeMetaData) --statistics.objectsRead;
}

void KTRFile::DropHeldObject() {
    const uint32_t type =
        reinterpret_cast<KTRObjectHeaderBase_t*>(preReadBuffer.buffer)->objectType;
    ReleasePreReadObject();
    CountDeliveredObject(type);
}

void KTRFile::ReleasePreReadObject() {
    if (!preReadPending) return;
    auto* held = reinterpret_cast<KTRObjectHeaderBase_t*>(preReadBuffer.buffer);
    if (held->objectType <= kLastTableType) FreeObject(held);
    preReadPending = 0;
}
