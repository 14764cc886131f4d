// Containers deflated on worker threads, for a process that asks for them
// with TRAVIK_THREADS. The file stays byte for byte what one thread writes:
// containers go to the file in the order they were filled, on the host's
// thread, each as soon as it and all before it are deflated.
//
// Until the containers before it are written, the file offset of the
// container being filled is not known. positionOfLastContainer, the mark of
// the object being written, and the index entries and metadata positions
// taken from them hold the container's hand-off number instead, marked by
// kUnwrittenContainer; each is settled to the offset as soon as the
// containers before it are written.
#include <zlib.h>

#include <cstdlib>
#include <new>
#include <system_error>

#include "travikfile.h"

using namespace travik;

namespace {

// No file offset reaches it.
constexpr uint64_t kUnwrittenContainer = uint64_t(1) << 63;

// Settles a position that waits for the start of the container unwritten.
void Settle(uint64_t& position, uint64_t unwritten, uint64_t start) {
    if (position == unwritten) position = start;
}

// The positions at the end of list that wait for a container; they are
// always the last ones taken.
template <typename List, typename Position>
void SettleTail(List& list, Position position, uint64_t unwritten, uint64_t start) {
    for (auto entry = list.rbegin();
         entry != list.rend() && ((*entry).*position & kUnwrittenContainer) != 0; ++entry) {
        Settle((*entry).*position, unwritten, start);
    }
}

// Drops the positions at and behind end from list, also those still waiting.
template <typename List, typename Position>
void DropFrom(List& list, Position position, uint64_t end) {
    while (!list.empty() && list.back().*position >= end) list.pop_back();
}

}  // namespace

void KTRFile::StartContainerWorkers() {
    const unsigned wanted = ContainerWorkersWanted(std::getenv("TRAVIK_THREADS"));
    if (wanted == 0) return;
    try {
        containerWorkers = std::make_unique<ContainerWorkers>(wanted, bufferSize);
    } catch (const std::bad_alloc&) {
        // One thread writes the same file.
    } catch (const std::system_error&) {
    }
}

void KTRFile::HandOverContainer(bool objectGoesOn) {
    while (containerWorkers->Full()) WriteHandedContainer(containerWorkers->WaitForOldest());
    // With nothing in work the container goes where the stream stands,
    // which is positionOfLastContainer unless a lost container is yet to
    // be taken in.
    if (containerWorkers->Empty() && !containerLost) unwrittenStart = positionOfLastContainer;

    ContainerSlot& slot = containerWorkers->NextSlot();
    KDataCache* filled = writeCache;
    writeCache = slot.input.release();
    slot.input.reset(filled);
    writeCache->setCachedByteCount(0);
    writeCache->setCurrentPosition(0);
    slot.level = fileHeader.compressionLevel;
    slot.objectCount = statistics.objectCount;
    slot.beginsInsideObject = bufferBeginsInsideObject;

    // The container's header is counted as it is handed over, while the
    // object that filled it is being written, as one thread counts it.
    statistics.uncompressedFileSize += kContainerHeaderSize;
    extraBytesThisObject += kContainerHeaderSize;
    ++containersEmitted;
    bufferBeginsInsideObject = objectGoesOn;
    positionOfLastContainer = kUnwrittenContainer | (containerWorkers->Next() + 1);
    containerWorkers->HandOver();
    while (ContainerSlot* done = containerWorkers->OldestDone()) WriteHandedContainer(*done);
}

void KTRFile::WriteHandedContainer(ContainerSlot& slot) {
    const uint64_t number = containerWorkers->Oldest();
    const uint32_t n = slot.input->getCachedByteCount();
    const bool stored = slot.level == 0;
    const uint8_t* data = stored ? slot.input->getCacheForCompressor() : slot.output.get();
    const uint32_t dataLength = stored ? n : slot.outputLength;
    bool written = false;
    if (!containerLost && slot.result == Z_OK) {
        const uint64_t fileSizeBefore = statistics.fileSize;
        written = WriteContainerBytes(stored ? kMethodStored : kMethodDeflate, data, dataLength, n);
        if (!written) statistics.fileSize = fileSizeBefore;
    }
    containerWorkers->Release();
    if (written) {
        objectCountAtLastFlush = slot.objectCount;
        unwrittenStart += kContainerHeaderSize + dataLength + (dataLength & 3);
        LearnContainerStart(number + 1, unwrittenStart);
        return;
    }
    if (!containerLost) {
        containerLost = true;
        lostContainerBeginsInsideObject = slot.beginsInsideObject;
    }
    ++containersDropped;
}

void KTRFile::LearnContainerStart(uint64_t number, uint64_t start) {
    const uint64_t unwritten = kUnwrittenContainer | number;
    Settle(positionOfLastContainer, unwritten, start);
    Settle(objectMark.containerPosition, unwritten, start);
    SettleTail(index, &tIndexEntry::containerPosition, unwritten, start);
    SettleTail(metadataPositions, &KTRPosition::containerPosition, unwritten, start);
}

bool KTRFile::DrainContainers() {
    while (!containerWorkers->Empty()) WriteHandedContainer(containerWorkers->WaitForOldest());
    if (!containerLost) return true;
    TakeLostContainer();
    return false;
}

void KTRFile::TakeLostContainer() {
    // The file ends where the lost container began, behind the last one
    // written whole, as after a container one thread could not write; what
    // the lost containers and the write buffer held is gone.
    const uint64_t soundEnd = unwrittenStart;
    if (lostContainerBeginsInsideObject) {
        writeFailure = WriteFailure::EndsOpen;
    } else if (writeFailure == WriteFailure::None) {
        writeFailure = WriteFailure::EndsAtContainer;
    }
    positionOfLastContainer = soundEnd;
    statistics.uncompressedFileSize -= uint64_t(containersDropped) * kContainerHeaderSize;
    statistics.objectCount = objectCountAtLastFlush;
    writeCache->setCachedByteCount(0);
    writeCache->setCurrentPosition(0);
    bufferBeginsInsideObject = false;
    // Places in what was lost would send a reader into the trailer.
    DropFrom(index, &tIndexEntry::containerPosition, soundEnd);
    DropFrom(metadataPositions, &KTRPosition::containerPosition, soundEnd);
    containerLost = false;
    containersDropped = 0;
}
