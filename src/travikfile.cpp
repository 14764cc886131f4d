// Construction, destruction, opening and the host callbacks of a session.
#include "travikfile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <system_error>

#include "AccessMode.h"
#include "FaultSeams.h"
#include "FormatChecks.h"
#include "TextTranslator.h"

using namespace travik;

namespace {

// Removes the file at path when opening fails, if the opening brought it
// into being. A file that existed before is never removed: opening it for
// writing has emptied it, as it always does.
class CreatedFileGuard {
public:
    CreatedFileGuard(const std::string& path, bool writing) : path(path) {
        // Only a path known to name nothing counts: a dangling link or a
        // path that cannot be looked at is left alone.
        std::error_code reason;
        created = writing && std::filesystem::symlink_status(path, reason).type() ==
                                 std::filesystem::file_type::not_found;
    }
    ~CreatedFileGuard() {
        if (created) std::remove(path.c_str());
    }
    CreatedFileGuard(const CreatedFileGuard&) = delete;
    CreatedFileGuard& operator=(const CreatedFileGuard&) = delete;
    void Keep() { created = false; }

private:
    const std::string& path;
    bool created;
};

}  // namespace

KTRFile::KTRFile()
    : handleSignature(kHandleSignature),
      fileHeader(),
      verifyObjectSize(0),
      accessMode(0),
      writeOptionFlags(0),
      callback(nullptr),
      stream(nullptr),
      bufferSize(kContainerData),
      readCache(nullptr),
      writeCache(nullptr),
      restorePointsCanBeSet(1),
      positionOfLastContainer(0),
      dataStartPosition{0, 0},
      compressBufferSize(0),
      compressBuffer(nullptr),
      containerCache(nullptr),
      containerProbe(0),
      writeIndexEnabled(0),
      indexInterval(1000),
      indexCountdown(1000),
      maxTimeStamp(0),
      preReadPending(0),
      objectCountAtLastFlush(0),
      extraBytesThisObject(0),
      statistics(),
      lastObjectFlags(0),
      lastObjectTimestamp(0),
      commentsLoaded(false),
      commentsIncomplete(false),
      fileLengthAtOpening(0),
      nextContainerRefused(false),
      writeFailure(WriteFailure::None),
      containersEmitted(0),
      bufferBeginsInsideObject(false) {
    statistics.statisticsSize = sizeof(KTRFileStatistics_t);
}

KTRFile::~KTRFile() {
    delete readCache;
    delete writeCache;
    delete[] compressBuffer;
    delete containerCache;
    delete stream;
}

int KTRFile::OutputMessage(MessageType type, MessageLevel level, std::string text) {
    if (!callback) return 1;
    const int mappedType = (type >= 1 && type <= 3) ? type : 0;
    const int mappedLevel = (level == 1 || level == 2) ? level : 0;
    callback->Message(mappedType, mappedLevel, text.c_str());
    return 0;
}

int KTRFile::SignalEvent(EventType event) {
    if (!callback) return 1;
    auto* receiver = dynamic_cast<ITRCallback2*>(callback);
    if (!receiver) return 1;
    const int mapped = (event >= 0 && event <= 2) ? event + 1 : 0;
    receiver->Event(this, mapped);
    return 0;
}

HRESULT KTRFile::SetEventHandle(void**) {
    return kE_NOINTERFACE;
}

HRESULT KTRFile::GetHandle(void**) {
    return kE_NOINTERFACE;
}

HRESULT KTRFile::ReadMetadata(uint8_t* data, uint32_t size, uint8_t value,
                              MetadataEnumResult* result) {
    if (!data || size == 0 || !result) return kE_INVALIDARG;
    result->taken = 0;
    if (metadataEnumContext &&
        metadataEnumContext->callback(reinterpret_cast<const char*>(data), size, value,
                                      metadataEnumContext->userData) != 0) {
        result->taken = 1;
    }
    return kS_OK;
}

int KTRFile::CreateFile(void*, const wchar_t* path, uint32_t access, const wchar_t* extra1,
                        const wchar_t*, ITRCallback* callbackInterface) {
    if (!path) return 0;
    filePath = path;
    callback = callbackInterface;
    writeIndexEnabled = 1;
    verifyObjectSize = 1;
    accessMode = access;
    commentsLoaded = (access & kAccessRead) == 0;
    if (extra1 && extra1[0] != 0) return 0;

    const std::string narrowPath = MultiPlatform::TextTranslator::ToAString(path);
    CreatedFileGuard createdFile(narrowPath, access == kAccessWrite);
    auto* fileStream = new KFileStream(narrowPath, access);
    if (!fileStream->IsOpen()) {
        delete fileStream;  // LCOV_EXCL_BR_LINE: new never gives null; the compiler tests it
        return 0;
    }
    stream = travik::seams::Wrapped(fileStream);
    if (!InternalCreation()) return 0;
    createdFile.Keep();
    return 1;
}

namespace {

// Reads exactly count bytes straight from the stream.
bool ReadExact(IFileStream* stream, void* destination, uint32_t count) {
    uint32_t got = 0;
    return stream && stream->Read(destination, count, got) && got == count;
}

}  // namespace

bool KTRFile::CurrentStreamPosition(uint64_t& position) {
    if (!stream) return false;
    LARGE_INTEGER zero{};
    ULARGE_INTEGER now{};
    if (!stream->Seek(zero, 1, &now)) return false;
    position = now.QuadPart;
    return true;
}

bool KTRFile::ReadFileHeader() {
    auto* image = reinterpret_cast<uint8_t*>(&fileHeader);
    if (!ReadExact(stream, image, 8) || !Believed(CheckFileHeaderStart(fileHeader))) return false;
    // A shorter header leaves the image's other fields zero; the bytes of a
    // longer one beyond the image are passed over.
    const uint32_t rest = fileHeader.headerSize - 8u;
    const uint32_t inImage = std::min(rest, kFileHeaderSize - 8u);
    if (!ReadExact(stream, image + 8, inImage)) return false;
    if (rest > inImage && !ReadStream(nullptr, rest - inImage)) return false;
    statistics.applicationId = fileHeader.applicationId;
    statistics.applicationMajor = fileHeader.applicationMajor;
    statistics.applicationMinor = fileHeader.applicationMinor;
    statistics.applicationBuild = fileHeader.applicationBuild;
    statistics.fileSize = fileHeader.fileSize;
    statistics.uncompressedFileSize = fileHeader.uncompressedFileSize;
    statistics.objectCount = fileHeader.objectCount;
    statistics.measurementStartTime = fileHeader.measurementStartTime;
    statistics.lastObjectTime = fileHeader.lastObjectTime;
    return true;
}

bool KTRFile::WriteNewFileHeader() {
    std::memset(&fileHeader, 0, sizeof fileHeader);
    fileHeader.signature = kFileSignature;
    fileHeader.headerSize = sizeof(KTRFileHeader);
    fileHeader.apiNumber = kApiNumber;
    fileHeader.compressionLevel = kDefaultCompressionLevel;
    // Committed at once: the header is on disk while the session is open,
    // and a file that cannot take it fails here, not at closing.
    uint32_t written = 0;
    if (!stream || !stream->Write(&fileHeader, sizeof fileHeader, written) ||
        written != sizeof fileHeader ||
        !stream->Commit(0)) {
        return false;
    }
    statistics.fileSize += written;
    statistics.uncompressedFileSize += sizeof fileHeader;
    return true;
}

void KTRFile::TakeFileLength() {
    uint64_t here = 0;
    LARGE_INTEGER zero{};
    ULARGE_INTEGER end{};
    if (CurrentStreamPosition(here) && stream->Seek(zero, 2, &end)) {
        fileLengthAtOpening = end.QuadPart;
        SeekStreamTo(here);
    }
}

int KTRFile::InternalCreation() {
    const bool reading = (accessMode & kAccessRead) != 0;
    const bool writing = (accessMode & kAccessWrite) != 0;
    if (reading) readCache = new KDataCache(bufferSize);
    if (writing) writeCache = new KDataCache(bufferSize);
    const bool headerOk = reading ? ReadFileHeader() : WriteNewFileHeader();

    // Where the first object begins: behind the header, also when a header
    // longer than the image was consumed through the read buffer.
    const bool positioned = SetPositionOfLastContainerInCurrentFileStream();
    if (readCache) positionOfLastContainer -= readCache->getCachedByteCount();

    if (accessMode == kAccessWrite) {
        compressBufferSize = bufferSize + 4096;
        compressBuffer = new uint8_t[compressBufferSize];
        StartContainerWorkers();
        // Every container, index entry and metadata position is placed from here.
        return headerOk && positioned ? 1 : 0;
    }

    // The length bounds every size that the file states about itself.
    TakeFileLength();
    try {
        containerCache = new KDataCache(bufferSize + 4096);
    } catch (const std::bad_alloc&) {
        containerCache = nullptr;
    }
    if (!containerCache) {
        OutputMessage(MessageTypeError, MessageLevelHigh,
                      "Out of memory in travik.dll. Log file could not be opened.");
        return 0;
    }
    if (accessMode == kAccessRead) {
        dataStartPosition = {positionOfLastContainer, containerCache->getCurrentPosition()};
        ReadIndex();
    }
    if (accessMode == kAccessModify) {
        compressBufferSize = bufferSize + 4096;
        compressBuffer = new uint8_t[compressBufferSize];
    }
    return headerOk ? 1 : 0;
}
