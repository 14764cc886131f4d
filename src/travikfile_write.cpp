// Writing objects: the host's records go through the type table into the
// write buffer, which is emitted as a container whenever it is full and more
// bytes arrive.
#include "AccessMode.h"
#include "LittleEndian.h"
#include "travikfile.h"

using namespace travik;

bool KTRFile::CurrentStreamPosition(uint64_t& position) {
    if (!stream) return false;
    LARGE_INTEGER zero{};
    ULARGE_INTEGER now{};
    if (!stream->Seek(zero, 1, &now)) return false;
    position = now.QuadPart;
    return true;
}

bool KTRFile::WriteObject(KTRObjectHeaderBase_t* header, bool addToIndex) {
    // A session that cannot write must stay readable: its stream would go
    // bad on the first byte written.
    if (!writeCache) return false;
    const uint32_t objectType = header->objectType;
    const uint32_t headerSize = header->headerSize;

    if (addToIndex) CreateIndex(header);

    const uint64_t uncompressedBefore = statistics.uncompressedFileSize;
    extraBytesThisObject = 0;

    const bool written = IsOpaqueType(objectType) ? Write(0, header, header->objectSize)
                                                  : gEvents[objectType].Write(this, header) != 0;
    if (!written) return false;

    if (writeOptionFlags & 1u) stream->Commit(0);

    const bool counted =
        objectType != kTypeMetaData && !(objectType == kTypeAppText && Load32(header, 32) == 0);
    if (counted) {
        ++statistics.objectCount;
        if (headerSize == 32 || headerSize == 40) {
            lastObjectFlags = Load32(header, 16);
            lastObjectTimestamp = Load64(header, 24);
        }
    }

    if (verifyObjectSize && (readCache || writeCache)) {
        return uncompressedBefore + header->objectSize + extraBytesThisObject ==
               statistics.uncompressedFileSize;
    }
    return true;
}

bool KTRFile::WriteRecordBytes(const KTRObjectHeaderBase_t* record) {
    return Write(0, record, record->objectSize);
}

bool KTRFile::WriteAcrossContainers(const void* data, uint32_t length, uint32_t& written) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (written < length) {
        const uint32_t room = bufferSize - writeCache->getCachedByteCount();
        if (room == 0) {
            const bool flushed = StreamFlush();
            SetPositionOfLastContainerInCurrentFileStream();
            if (!flushed) return false;
            objectCountAtLastFlush = statistics.objectCount;
            continue;
        }
        const uint32_t want = length - written < room ? length - written : room;
        uint32_t put = 0;
        if (!writeCache->writeDataToCache(bytes + written, want, put) || put == 0) return false;
        written += put;
    }
    return true;
}

bool KTRFile::Write(uint32_t flags, const void* data, uint32_t length) {
    if (!(flags & 1u) && writeCache) {
        uint32_t written = 0;
        if (!WriteToCache(data, length, written)) return false;
        statistics.uncompressedFileSize += length;
        return true;
    }
    if (length == 0) return true;
    uint32_t written = 0;
    if (!data || !stream->Write(data, length, written)) return false;
    statistics.fileSize += written;
    statistics.uncompressedFileSize += length;
    return true;
}

bool KTRFile::WritePad(uint32_t length) {
    const uint32_t pad = length & 3;
    extraBytesThisObject += pad;
    if (pad == 0) return true;
    static const uint8_t kZeros[4] = {};
    return Write(0, kZeros, pad);
}

bool KTRFile::FlushFileBuffers(uint32_t flags) {
    bool result = true;
    if (flags & 1u) result = StreamFlush();
    if ((flags & 2u) && stream && result) stream->Commit(0);
    // On the read side positionOfLastContainer names the unpacked container,
    // which a flush must not move.
    if (writeCache) SetPositionOfLastContainerInCurrentFileStream();
    if (result) objectCountAtLastFlush = statistics.objectCount;
    return result;
}
