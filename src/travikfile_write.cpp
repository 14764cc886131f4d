// Writing objects: the host's records go through the type table into the
// write buffer, which is emitted as a container whenever it is full and more
// bytes arrive.
#include "AccessMode.h"
#include "LittleEndian.h"
#include "travikfile.h"

using namespace travik;

bool KTRFile::WriteObjectAnywhere(KTRObjectHeaderBase_t* header, bool addToIndex) {
    // A session that cannot write must stay readable: its stream would go
    // bad on the first byte written.
    if (!writeCache) return false;
    if (addToIndex && containerLost) DrainContainers();
    if (addToIndex && WritesRefused()) return false;
    const uint32_t objectType = header->objectType;

    uint64_t objectTime = 0;
    if (addToIndex) {
        objectTime = IndexTime(header);
        ReserveIndexEntry();
    }
    // A member, so that a container handed over meanwhile settles its position.
    objectMark = MarkWrite();
    const WriteMark& mark = objectMark;
    extraBytesThisObject = 0;

    const bool written = IsOpaqueType(objectType) ? Write(0, header, header->objectSize)
                                                  : gEvents[objectType].Write(this, header) != 0;
    if (!written) {
        UndoWrite(mark);
        return false;
    }
    if (addToIndex) CreateIndex(objectTime, KTRPosition{mark.containerPosition, mark.buffered});
    // A container emitted before the object's first byte went in ended
    // with the object before it.
    const uint32_t emitted = containersEmitted - mark.containersEmitted;
    if (emitted != 0) bufferBeginsInsideObject = emitted > (mark.buffered == bufferSize ? 1u : 0u);

    if (writeOptionFlags & 1u) stream->Commit(0);
    CountWrittenObject(header);

    if (verifyObjectSize) {
        return mark.uncompressedFileSize + header->objectSize + extraBytesThisObject ==
               statistics.uncompressedFileSize;
    }
    return true;
}

KTRFile::WriteMark KTRFile::MarkWrite() const {
    return {containersEmitted,
            positionOfLastContainer,
            writeCache->getCachedByteCount(),
            statistics.fileSize,
            statistics.uncompressedFileSize,
            statistics.objectCount,
            lastObjectFlags,
            lastObjectTimestamp,
            metadataPositions.size()};
}

void KTRFile::UndoWrite(const WriteMark& mark) {
    metadataPositions.resize(mark.metadataPositions);
    const uint32_t emitted = containersEmitted - mark.containersEmitted;
    // A buffer that was full at the mark went out before the first byte of
    // what is undone: that container holds earlier objects only.
    const bool emittedBefore = emitted == 1 && mark.buffered == bufferSize;
    if (emitted != 0 && !emittedBefore) {
        // What the buffer holds is the rest of an object whose beginning is
        // in the file; the file ends inside that object.
        writeFailure = WriteFailure::EndsOpen;
        writeCache->setCachedByteCount(0);
        writeCache->setCurrentPosition(0);
        return;
    }
    const uint32_t kept = emittedBefore ? 0 : mark.buffered;
    writeCache->setCachedByteCount(kept);
    writeCache->setCurrentPosition(kept);
    if (!emittedBefore) statistics.fileSize = mark.fileSize;
    statistics.uncompressedFileSize =
        mark.uncompressedFileSize + (emittedBefore ? kContainerHeaderSize : 0);
    statistics.objectCount = mark.objectCount;
    lastObjectFlags = mark.lastObjectFlags;
    lastObjectTimestamp = mark.lastObjectTimestamp;
}

bool KTRFile::WriteRecordBytes(const KTRObjectHeaderBase_t* record) {
    return Write(0, record, record->objectSize);
}

bool KTRFile::WriteAcrossContainers(const void* data, uint32_t length, uint32_t& written) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (written < length) {
        const uint32_t room = bufferSize - writeCache->getCachedByteCount();
        if (room == 0 && containerWorkers) {
            // The bytes that follow continue an object when some of it went
            // in already, in this call, an earlier one, or a container before.
            HandOverContainer(written > 0 || containersEmitted != objectMark.containersEmitted ||
                              objectMark.buffered != bufferSize);
            continue;
        }
        if (room == 0) {
            // After a failed emission the next container still goes where
            // this one should have gone.
            if (!StreamFlush()) return false;
            if (!SetPositionOfLastContainerInCurrentFileStream()) {
                writeFailure = WriteFailure::EndsOpen;
                return false;
            }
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
    if (!data || !stream || !stream->Write(data, length, written)) return false;
    statistics.fileSize += written;
    if (written != length) return false;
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
    // Every container handed to the workers is in the file before anything
    // else happens, and one lost is reported here.
    if (containerWorkers && !DrainContainers()) return false;
    if (WritesRefused()) return false;
    bool result = true;
    if (flags & 1u) result = StreamFlush();
    // Bytes that the stream could not hand to the operating system may be
    // anywhere in the file: the session has failed.
    if ((flags & 2u) && stream && result && !stream->Commit(0) && accessMode == kAccessWrite) {
        writeFailure = WriteFailure::EndsOpen;
        result = false;
    }
    // On the read side positionOfLastContainer names the unpacked container,
    // which a flush must not move; after a failed emission the next
    // container still goes where this one should have gone.
    if (writeCache && (result || !(flags & 1u)) &&
        !SetPositionOfLastContainerInCurrentFileStream() && (flags & 1u)) {
        writeFailure = WriteFailure::EndsOpen;
        result = false;
    }
    // Only an emitted container puts the buffered objects into the file; a
    // count taken without one would have the header state objects that a
    // failing last container loses.
    if (result && (flags & 1u)) objectCountAtLastFlush = statistics.objectCount;
    return result;
}
