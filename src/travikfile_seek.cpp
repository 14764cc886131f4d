// Time seek and timestamp peek. Both read an object ahead into the
// held-back slot (preReadBuffer), from which the host's next peek, read or
// skip delivers or drops it.
#include <algorithm>
#include <cstring>
#include <new>

#include "AccessMode.h"
#include "LittleEndian.h"
#include "MonotonicClock.h"
#include "travikfile.h"

using namespace travik;

bool KTRFile::PreReadObject(const KTRObjectHeaderBase_t* header) {
    if (RefuseObjectSize(*header)) return false;
    const uint32_t objectSize = header->objectSize;
    // Room for the file's bytes and for the type's memory record. The bound
    // backs up RefuseObjectSize (every memory record is far smaller): the
    // capacity below must fit 32 bits.
    uint64_t needed = GetStaticSize(header);
    if (needed < objectSize) needed = objectSize;
    if (needed > kLargestObject || !BodyCanFollow(objectSize - kBaseHeaderSize)) return false;

    if (preReadBuffer.capacity < needed) {
        const uint32_t capacity = PowerOfTwoAbove(static_cast<uint32_t>(needed));
        auto* grown = new (std::nothrow) uint8_t[capacity];
        if (!grown) return false;
        delete[] preReadBuffer.buffer;
        preReadBuffer.buffer = grown;
        preReadBuffer.capacity = capacity;
    }
    // The read fills the object's bytes, or the memory record of a type
    // that reads into one; what it leaves is cleared: the time fields of an
    // object shorter than them (the capacity is a power of two above at
    // least 16, so they fit) and the rest of such a record. Nothing is
    // cleared ahead for the size the object claims.
    const uint32_t type = header->objectType;
    uint8_t* held = preReadBuffer.buffer;
    std::memcpy(held, header, kBaseHeaderSize);
    if (IsOpaqueType(type)) {
        if (objectSize < kObjectHeaderSize)
            std::memset(held + objectSize, 0, kObjectHeaderSize - objectSize);
    } else {
        const size_t record = std::max<uint64_t>(kObjectHeaderSize, GetStaticSize(header));
        std::memset(held + kBaseHeaderSize, 0, record - kBaseHeaderSize);
    }
    auto* object = reinterpret_cast<KTRObjectHeaderBase_t*>(held);
    const bool ok = type <= kLastTableType
                        ? gEvents[type].Read(this, object) != 0
                        : Read(0, held + kBaseHeaderSize, objectSize - kBaseHeaderSize);
    if (ok) CountDeliveredObject(type);
    return ok;
}

int KTRFile::SeekTime(uint64_t targetTime, void* userData, TRSeekTimeCallback progressCallback,
                      uint16_t intervalMs) {
    if (accessMode != kAccessRead) return 0;
    ReleasePreReadObject();

    KTRPosition start = dataStartPosition;
    uint64_t passedOver = 0;
    for (const tIndexEntry& entry : index) {
        if (entry.timeStamp >= targetTime) break;
        passedOver += indexInterval;
        start = {entry.containerPosition, entry.containerOffset};
    }
    // Objects passed over by the index count as read only when the search
    // really starts at the entry; from the data start it reads them itself.
    if (MoveToRestorePoint(start)) {
        statistics.objectsRead += static_cast<uint32_t>(passedOver);
    } else {
        MoveToRestorePoint(dataStartPosition);
    }

    const double scale = statistics.objectCount ? 1.0 / statistics.objectCount : 0.0;
    const auto progress = [&] { return static_cast<float>(statistics.objectsRead * scale); };

    const uint64_t startedMs = MonotonicMilliseconds();
    if (progressCallback && progressCallback(userData, progress()) != 0) return 0;
    uint64_t deadline = startedMs + intervalMs;

    while (!preReadPending) {
        KTRObjectHeaderBase_t header;
        if (!PeekObject(&header, true) || RefuseObjectSize(header)) break;
        // A failed read has given back what it allocated; such an object is
        // never held, and the search goes on behind it.
        if (PreReadObject(&header)) {
            if (ObjectTimeNs(preReadBuffer.buffer) >= targetTime) {
                UncountDeliveredObject(header.objectType);
                preReadPending = 1;
            } else if (header.objectType <= kLastTableType) {
                FreeObject(reinterpret_cast<KTRObjectHeaderBase_t*>(preReadBuffer.buffer));
            }
        }
        if (progressCallback) {
            const uint64_t now = MonotonicMilliseconds();
            if (now > deadline) {
                const int cancel = progressCallback(userData, progress());
                deadline = MonotonicMilliseconds() + intervalMs;
                if (cancel != 0) return static_cast<int>(preReadPending);
            }
        }
    }
    if (progressCallback) progressCallback(userData, progress());
    return static_cast<int>(preReadPending);
}

bool KTRFile::PeekTimestamp(const KTRObjectHeaderBase_t* header, uint64_t* objectTime) {
    if (!header || !objectTime || accessMode != kAccessRead) return false;
    if (!preReadPending) {
        if (!PreReadObject(header)) return false;
        // Reading ahead is not reading: the host reads the object later.
        UncountDeliveredObject(header->objectType);
        preReadPending = 1;
    }
    const uint8_t* held = preReadBuffer.buffer;
    const uint16_t version = Load16(held, 6);
    if (version < 1 || version > 3) return false;
    *objectTime = ObjectTimeNs(held);
    return true;
}
