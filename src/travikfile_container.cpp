// Log containers: the write buffer emitted as one compressed (or stored)
// object of type 10, and a container met on reading unpacked into the
// container buffer.
#include <zlib.h>

#include <cstring>
#include <memory>
#include <new>

#include "AccessMode.h"
#include "FormatChecks.h"
#include "LittleEndian.h"
#include "compressor.h"
#include "travikfile.h"

using namespace travik;

namespace {

bool WriteCounted(IFileStream* stream, const void* data, uint32_t length, uint64_t& fileSize) {
    uint32_t written = 0;
    if (!stream || !stream->Write(data, length, written)) return false;
    fileSize += written;
    return written == length;
}

// The two header bytes of a zlib stream (RFC 1950): method 8 (deflate), a
// window of at most 32 KiB, no preset dictionary (none is ever given), and
// check bits that make the pair a multiple of 31.
bool ZlibHeaderSound(const uint8_t* bytes) {
    const uint32_t cmf = bytes[0];
    const uint32_t flg = bytes[1];
    return (cmf & 0x0F) == 8 && (cmf >> 4) <= 7 && (flg & 0x20) == 0 && (cmf * 256 + flg) % 31 == 0;
}

KTRContainer_t ContainerHeader(uint32_t dataLength, uint32_t method, uint32_t uncompressed) {
    KTRContainer_t container{};
    container.base.signature = kObjectSignature;
    container.base.headerSize = kBaseHeaderSize;
    container.base.headerVersion = 1;
    container.base.objectSize = dataLength + kContainerHeaderSize;
    container.base.objectType = kTypeContainer;
    container.compressionMethod = method;
    container.uncompressedDataSize = uncompressed;
    return container;
}

}  // namespace

bool KTRFile::StreamFlush() {
    if (!writeCache || writeCache->getCacheSize() == 0) return true;
    if (containerWorkers) {
        HandOverContainer(false);
        return DrainContainers();
    }
    const uint32_t n = writeCache->getCachedByteCount();
    const uint32_t level = fileHeader.compressionLevel;

    const uint8_t* data;
    uint32_t dataLength;
    uint32_t method;
    if (level != 0) {
        if (compress_zlib(compressorStates, compressBuffer, compressBufferSize,
                          writeCache->getCacheForCompressor(), n, static_cast<int>(level), Z_FINISH,
                          &dataLength) != 0) {
            return false;
        }
        method = kMethodDeflate;
        data = compressBuffer;
    } else {
        method = kMethodStored;
        data = writeCache->getCacheForCompressor();
        dataLength = n;
    }

    if (!WriteContainer(method, data, dataLength, n)) return false;
    writeCache->setCachedByteCount(0);
    writeCache->setCurrentPosition(0);
    ++containersEmitted;
    bufferBeginsInsideObject = false;
    return true;
}

bool KTRFile::WriteContainer(uint32_t method, const uint8_t* data, uint32_t dataLength,
                             uint32_t uncompressed) {
    const uint64_t fileSizeBefore = statistics.fileSize;
    const bool ok = WriteContainerBytes(method, data, dataLength, uncompressed);
    extraBytesThisObject += kContainerHeaderSize;
    if (ok) {
        statistics.uncompressedFileSize += kContainerHeaderSize;
        return true;
    }
    // The file now holds a torn container behind its sound part, which
    // ends where this container began.
    statistics.fileSize = fileSizeBefore;
    if (accessMode == kAccessWrite && writeFailure == WriteFailure::None) {
        writeFailure = WriteFailure::EndsAtContainer;
    }
    return false;
}

bool KTRFile::WriteContainerBytes(uint32_t method, const uint8_t* data, uint32_t dataLength,
                                  uint32_t uncompressed) {
    const KTRContainer_t container = ContainerHeader(dataLength, method, uncompressed);
    // All three writes are attempted, so a failure leaves as much as could be
    // written.
    bool ok = WriteCounted(stream, &container, sizeof container, statistics.fileSize);
    if (!WriteCounted(stream, data, dataLength, statistics.fileSize)) ok = false;
    static const uint8_t kZeros[4] = {};
    const uint32_t pad = dataLength & 3;
    if (pad != 0 && !WriteCounted(stream, kZeros, pad, statistics.fileSize)) ok = false;
    return ok;
}

bool KTRFile::CloseContainer() {
    const bool flushed = StreamFlush();
    if (!flushed && writeCache) {
        // The objects in the buffer are lost.
        if (accessMode == kAccessWrite) {
            if (bufferBeginsInsideObject) writeFailure = WriteFailure::EndsOpen;
            statistics.objectCount = objectCountAtLastFlush;
        }
        writeCache->setCachedByteCount(0);
        writeCache->setCurrentPosition(0);
        ReturnToSoundEnd();
    }
    SetPositionOfLastContainerInCurrentFileStream();
    if (flushed) objectCountAtLastFlush = statistics.objectCount;
    return flushed;
}

void KTRFile::ReturnToSoundEnd() {
    if (writeFailure != WriteFailure::EndsAtContainer) return;
    if (!SeekStreamTo(positionOfLastContainer)) writeFailure = WriteFailure::EndsOpen;
}

bool KTRFile::SetPositionOfLastContainerInCurrentFileStream() {
    uint64_t position = 0;
    if (!CurrentStreamPosition(position)) return false;
    positionOfLastContainer = position;
    return true;
}

bool KTRFile::RefuseContainer(uint64_t start, bool headerFromFile) {
    if (headerFromFile && readCache && SeekStreamTo(start)) LoadStream();
    return false;
}

bool KTRFile::UnpackContainer(KTRContainer_t* container) {
    // A container met while the previous one still has unread bytes came out
    // of that container's data, not from the file.
    const bool headerFromFile = !containerCache || containerCache->getCachedByteCount() == 0;
    uint64_t streamPosition = 0;
    if (!CurrentStreamPosition(streamPosition)) return false;
    const uint32_t buffered = readCache ? readCache->getCachedByteCount() : 0;
    const uint64_t start = streamPosition - buffered - kBaseHeaderSize;
    if (!Believed(CheckContainerBase(container->base))) {
        return RefuseContainer(start, headerFromFile);
    }
    positionOfLastContainer = start;

    if (!headerFromFile) return false;
    auto* extension = reinterpret_cast<uint8_t*>(container) + kBaseHeaderSize;
    // A container that runs past the end of the file, claims more than its
    // data can hold, or more than any container holds, is damaged; it is
    // refused before anything is allocated for it (reading the data would
    // fail at the end of the file as well, but only after taking the memory).
    if (!Read(0, extension, kContainerHeaderSize - kBaseHeaderSize) ||
        positionOfLastContainer + container->base.objectSize > fileLengthAtOpening ||
        !Believed(CheckContainerClaim(*container))) {
        return RefuseContainer(start, headerFromFile);
    }

    containerExact = false;
    try {
        const bool unpacked = container->compressionMethod == kMethodDeflate
                                  ? InflateContainer(*container)
                                  : LoadStoredContainer(*container);
        if (unpacked) return true;
    } catch (const std::bad_alloc&) {
        OutputMessage(MessageTypeError, MessageLevelHigh,
                      "Out of memory in travik.dll. Reading log file will be aborted.");
    }
    return RefuseContainer(start, headerFromFile);
}

void KTRFile::ReserveContainerBuffer(uint32_t size) {
    if (containerCache && containerCache->getCacheSize() >= size) return;
    delete containerCache;
    containerCache = nullptr;
    containerCache = new KDataCache(size);
}

bool KTRFile::InflateContainer(const KTRContainer_t& container) {
    const uint32_t dataLength = container.base.objectSize - kContainerHeaderSize;
    const uint32_t uncompressed = container.uncompressedDataSize;
    // Data that do not begin with a zlib header cannot inflate; they are
    // refused before megabytes of them are gathered.
    const uint8_t* first =
        readCache ? readCache->getCacheForCompressor() + readCache->getCurrentPosition() : nullptr;
    if (first && readCache->getCachedByteCount() >= 2 && !ZlibHeaderSound(first)) return false;
    // Data that lies whole in the read buffer, padding included, is
    // inflated where it lies: no copy, no temporary. The read buffer is not
    // refilled before the inflate, so the bytes stay there.
    const uint8_t* data;
    std::unique_ptr<KDataCache> gathered;
    const uint64_t withPadding = uint64_t(dataLength) + (dataLength & 3);
    if (readCache && readCache->getCachedByteCount() >= withPadding) {
        data = readCache->getCacheForCompressor() + readCache->getCurrentPosition();
        if (!Skip(dataLength) || !ReadPad(dataLength)) return false;
    } else {
        gathered = std::make_unique<KDataCache>(dataLength);
        if (!Read(0, gathered->getCacheForCompressor(), dataLength) || !ReadPad(dataLength)) {
            return false;
        }
        data = gathered->getCacheForCompressor();
    }
    ReserveContainerBuffer(uncompressed);
    uint32_t produced = 0;
    uint32_t consumed = 0;
    if (uncompress_zlib(compressorStates, containerCache->getCacheForCompressor(), uncompressed,
                        data, dataLength, &produced, &consumed) != 0 ||
        produced != uncompressed) {
        return false;
    }
    containerExact = consumed == dataLength;
    containerCache->setCurrentPosition(0);
    containerCache->setCachedByteCount(uncompressed);
    return true;
}

bool KTRFile::LoadStoredContainer(const KTRContainer_t& container) {
    // A stored container holds its data as it is, and no more than its
    // stated size. The buffer is sized by the data, which lies in the file:
    // the stated size alone could ask for gigabytes.
    const uint32_t dataLength = container.base.objectSize - kContainerHeaderSize;
    ReserveContainerBuffer(dataLength);
    if (!Read(0, containerCache->getCacheForCompressor(), dataLength) || !ReadPad(dataLength)) {
        return false;
    }
    containerExact = container.compressionMethod == kMethodStored &&
                     dataLength == container.uncompressedDataSize;
    containerCache->setCurrentPosition(0);
    containerCache->setCachedByteCount(dataLength);
    return true;
}
