// KTRFile: one open log file, the object behind a HANDLE.
//
// The session owns everything a file needs: the stream, the write, read,
// container and compression buffers, the header image and the statistics,
// the index and metadata positions, the restore points, the held-back object
// of a time seek, the scratch block for variable-length data and the comment
// attributes. Nothing is shared between sessions. Its operations are spread
// over the travikfile*.cpp units by concern.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "FileStream.h"
#include "FormatLimits.h"
#include "KDataCache.h"
#include "LittleEndian.h"
#include "travik.h"

typedef int32_t HRESULT;
constexpr HRESULT kS_OK = 0;
constexpr HRESULT kE_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT kE_INVALIDARG = static_cast<HRESULT>(0x80070057u);

class KTRFile;

// Receiver of the session's messages, implemented by a host that talks to
// KTRFile directly. The exported create functions never pass one.
class ITRCallback {
public:
    virtual int Message(int type, int level, const char* text) = 0;

protected:
    ~ITRCallback() = default;
};

// A receiver that also takes events.
class ITRCallback2 : public ITRCallback {
public:
    virtual int Event(KTRFile* sender, int event) = 0;

protected:
    ~ITRCallback2() = default;
};

// Fixed to int: a caller may pass any number, and OutputMessage and
// SignalEvent map the ones outside the enumerators to 0.
enum MessageType : int {
    MessageTypeNone = 0,
    MessageTypeInfo = 1,
    MessageTypeError = 2,
    MessageTypeDebug = 3
};
enum MessageLevel : int { MessageLevelNone = 0, MessageLevelLow = 1, MessageLevelHigh = 2 };
enum EventType : int { EventTypeOpened = 0, EventTypeData = 1, EventTypeClosed = 2 };

struct MetadataEnumResult {
    int32_t taken;
};

// The 144-byte file header at offset 0, as it lies in the file.
struct KTRFileHeader {
    uint32_t signature;
    uint32_t headerSize;
    uint32_t apiNumber;
    uint8_t applicationId;
    uint8_t compressionLevel;
    uint8_t applicationMajor;
    uint8_t applicationMinor;
    uint64_t fileSize;
    uint64_t uncompressedFileSize;
    uint32_t objectCount;
    uint8_t applicationBuild;
    uint8_t reserved1[3];
    SYSTEMTIME measurementStartTime;
    SYSTEMTIME lastObjectTime;
    uint64_t indexOffset;
    uint32_t indexSize;
    uint32_t commentSize;
    uint8_t reserved2[56];
};
static_assert(sizeof(KTRFileHeader) == 144, "file header layout");
static_assert(offsetof(KTRFileHeader, compressionLevel) == 13, "file header layout");
static_assert(offsetof(KTRFileHeader, fileSize) == 16, "file header layout");
static_assert(offsetof(KTRFileHeader, objectCount) == 32, "file header layout");
static_assert(offsetof(KTRFileHeader, applicationBuild) == 36, "file header layout");
static_assert(offsetof(KTRFileHeader, measurementStartTime) == 40, "file header layout");
static_assert(offsetof(KTRFileHeader, lastObjectTime) == 56, "file header layout");
static_assert(offsetof(KTRFileHeader, indexOffset) == 72, "file header layout");
static_assert(offsetof(KTRFileHeader, indexSize) == 80, "file header layout");
static_assert(offsetof(KTRFileHeader, commentSize) == 84, "file header layout");

namespace travik {

constexpr uint32_t kFileSignature = TRAVIK_FILE_SIGNATURE;
constexpr uint32_t kObjectSignature = TRAVIK_OBJECT_SIGNATURE;
constexpr uint32_t kHandleSignature = 0x01234567u;
constexpr uint32_t kApiNumber = 5050600;
// apiNumber thresholds of older writers.
constexpr uint32_t kApiWithIndex = 4010600;
constexpr uint32_t kApiWithComments = 5010000;
constexpr uint32_t kApiWithFileSize = 2000000;

constexpr uint32_t kTypeContainer = 10;
constexpr uint32_t kTypeAppText = 65;
constexpr uint32_t kTypeMetaData = 115;
constexpr uint32_t kLastTableType = 133;

constexpr uint32_t kContainerHeaderSize = 32;
// Deflate cannot expand its input more than 1032 to 1.
constexpr uint64_t kMaxInflateRatio = 1032;
constexpr uint64_t kInflateSlack = 1024;
constexpr uint32_t kMethodStored = 0;
constexpr uint32_t kMethodDeflate = 2;

// Starts a record the library writes itself: all bytes zero, then the
// 32-byte header of version 1 for the given type.
template <typename Record>
void InitLibraryRecord(Record& record, uint32_t type) {
    std::memset(&record, 0, sizeof record);
    KTRObjectHeaderBase_t& base = record.header.base;
    base.signature = kObjectSignature;
    base.headerSize = sizeof(KTRObjectHeader_t);
    base.headerVersion = 1;
    base.objectType = type;
}

}  // namespace travik

// A place in the object stream: the file offset of a log container's header
// and an offset into that container's uncompressed data.
struct KTRPosition {
    uint64_t containerPosition;
    uint32_t containerOffset;
};

class KTRFile;

// One row of the object-type table: the operations the object stream applies
// to an object of that type.
struct KTREventRow {
    enum Family : uint8_t { Fixed, Padded, Plain };
    uint64_t type;
    uint64_t (*StaticSize)(const KTRObjectHeaderBase_t* header);
    int (*Write)(KTRFile* file, KTRObjectHeaderBase_t* record);
    int (*Skip)(KTRFile* file, uint32_t bodyLength);
    int (*Read)(KTRFile* file, KTRObjectHeaderBase_t* record);
    int (*Free)(KTRFile* file, KTRObjectHeaderBase_t* record);
    Family family;
    // Leading bytes of the memory record that Free looks at: a record cut
    // shorter than this cannot give its buffers back through TRFreeObject.
    uint32_t freeSpan;
};

extern const KTREventRow gEvents[travik::kLastTableType + 1];

// Records the library does not interpret: the fixed family and the types
// beyond the table, whose operations are plain byte copies and skips. Most
// objects are of this kind, and the write and read paths handle them
// themselves rather than through the table's indirect calls.
inline bool IsOpaqueType(uint32_t type) {
    return type > travik::kLastTableType || gEvents[type].family == KTREventRow::Fixed;
}

// Size of the memory record a host must provide for the object.
uint64_t GetStaticSize(const KTRObjectHeaderBase_t* header);

class KTRFile {
public:
    struct tIndexEntry {
        uint64_t timeStamp;
        uint64_t containerPosition;
        uint32_t containerOffset;
        uint32_t reserved;
    };
    static_assert(sizeof(tIndexEntry) == 24, "index entry layout");

    struct MetadataEnumContext {
        TREnumMetadataCallback callback;
        void* userData;
    };

    KTRFile();
    virtual ~KTRFile();
    KTRFile(const KTRFile&) = delete;
    KTRFile& operator=(const KTRFile&) = delete;

    // Host callbacks and messages (travikfile.cpp).
    virtual int OutputMessage(MessageType type, MessageLevel level, std::string text);
    virtual int SignalEvent(EventType event);
    virtual HRESULT SetEventHandle(void** handle);
    virtual HRESULT GetHandle(void** handle);
    virtual HRESULT ReadMetadata(uint8_t* data, uint32_t size, uint8_t value,
                                 MetadataEnumResult* result);

    // Opening (travikfile.cpp).
    int CreateFile(void* stream, const wchar_t* path, uint32_t access, const wchar_t* extra1,
                   const wchar_t* extra2, ITRCallback* callback);
    int InternalCreation();

    // Header and statistics (travikfile_header.cpp).
    int SetApplication(uint8_t applicationId, uint8_t major, uint8_t minor, uint8_t build);
    int SetWriteOptions(uint32_t compressionLevel, uint32_t flags);
    int SetMeasurementStartTime(const SYSTEMTIME* time);
    int GetFileStatistics(KTRFileStatistics_t* statistics);
    int GetFileStatisticsEx(KTRFileStatisticsEx_t* statistics);
    bool RewriteHeader();

    // Closing (travikfile_close.cpp). Each destroys the session.
    int CloseHandle();
    int WriteEnd();
    int ReadEnd();
    int CompleteWrittenFile();
    void ComputeLastObjectTime();

    // Modify mode (travikfile_modify.cpp).
    int ModifyEnd();
    bool RewriteCommentSection(uint64_t& oldSize);
    bool GetUncompressedSize(LARGE_INTEGER start, LARGE_INTEGER end, uint32_t& sum);
    bool TrailerCanBeRewritten();
    bool SectionHolds(uint64_t start, uint64_t end, uint32_t type);
    bool DataEndsBefore(uint64_t position);

    // Containers (travikfile_container.cpp).
    bool StreamFlush();
    // Emits the buffer as a container of its own and moves
    // positionOfLastContainer behind it. A buffer that cannot be emitted is
    // dropped, so that what is written next does not begin inside it.
    bool CloseContainer();
    bool UnpackContainer(KTRContainer_t* container);
    bool SetPositionOfLastContainerInCurrentFileStream();

    // Writing objects (travikfile_write.cpp).
    bool WriteObject(KTRObjectHeaderBase_t* header, bool addToIndex);
    // What a write changes on the write side, taken before it so that a
    // write that fails part-way can be taken back.
    struct WriteMark {
        uint32_t containersEmitted;
        uint64_t containerPosition;
        uint32_t buffered;
        uint64_t fileSize;
        uint64_t uncompressedFileSize;
        uint32_t objectCount;
        uint32_t lastObjectFlags;
        uint64_t lastObjectTimestamp;
        size_t metadataPositions;
    };
    WriteMark MarkWrite() const;
    // Takes back everything written since mark when all of it is still in
    // the write buffer. When a container emitted since holds part of it,
    // the file cannot be mended: the session has failed.
    void UndoWrite(const WriteMark& mark);
    // Whether the session takes no more host writes.
    bool WritesRefused() const { return writeFailure != WriteFailure::None; }
    // Puts the stream back to the end of the last container written whole,
    // behind which a torn container may lie.
    bool ReturnToSoundEnd();
    // Appends to the write buffer, emitting it as a container whenever it
    // is full and more bytes come. Most appends fit in the room left: one
    // copy, inlined into the write path.
    bool WriteToCache(const void* data, uint32_t length, uint32_t& written) {
        written = 0;
        if (length == 0) return true;
        if (!writeCache) return false;
        if (length > bufferSize - writeCache->getCachedByteCount()) {
            return WriteAcrossContainers(data, length, written);
        }
        return writeCache->writeDataToCache(data, length, written) && written == length;
    }
    bool WriteAcrossContainers(const void* data, uint32_t length, uint32_t& written);
    bool Write(uint32_t flags, const void* data, uint32_t length);
    bool WritePad(uint32_t length);
    bool FlushFileBuffers(uint32_t flags);
    bool WriteRecordBytes(const KTRObjectHeaderBase_t* record);

    // Reading objects (travikfile_read.cpp).
    // The next object's base header, consumed. The common case, the header
    // of an object that lies whole in the container buffer with bytes behind
    // it, is inline: the host peeks once for every object.
    bool PeekObject(KTRObjectHeaderBase_t* header, bool stopAtTrailer) {
        if (!preReadPending && !containerProbe && readCache && containerCache &&
            containerCache->getCachedByteCount() > 16 && !(stopAtTrailer && ReachedTrailer())) {
            const uint8_t* next =
                containerCache->getCacheForCompressor() + containerCache->getCurrentPosition();
            if (travik::Load32(next, 0) == travik::kObjectSignature &&
                travik::Load32(next, 12) != travik::kTypeContainer) {
                uint32_t got = 0;
                return containerCache->readDataFromCache(header, 16, got);
            }
        }
        return PeekObjectAnywhere(header, stopAtTrailer);
    }
    bool PeekObjectAnywhere(KTRObjectHeaderBase_t* header, bool stopAtTrailer);
    // Whether reading has entered the file's trailing sections, where the
    // host's objects have ended.
    bool ReachedTrailer() const {
        return fileHeader.apiNumber >= travik::kApiWithIndex && fileHeader.indexOffset != 0 &&
               positionOfLastContainer >= fileHeader.indexOffset;
    }
    bool ReadObject(KTRObjectHeaderBase_t* record);
    bool SkipObject(KTRObjectHeaderBase_t* header);
    bool FreeObject(KTRObjectHeaderBase_t* record);
    int ReadObjectSecure(KTRObjectHeaderBase_t* object, size_t size);
    bool Read(uint32_t flags, void* destination, uint32_t length);
    bool Skip(uint32_t length);
    bool ReadPad(uint32_t length);
    bool ReadFile(void* destination, uint32_t length);
    // The next length bytes of the object stream into destination, or
    // passed over for a null one. The common case, bytes that the container
    // buffer holds with some to spare, is inline: every object goes through
    // it two or three times.
    bool ReadStream(void* destination, uint32_t length) {
        if (!onlyNewObjectsFollow && containerCache &&
            containerCache->getCachedByteCount() > length) {
            uint32_t got = 0;
            return containerCache->readDataFromCache(destination, length, got);
        }
        return ReadStreamAcrossBuffers(destination, length);
    }
    bool ReadStreamAcrossBuffers(void* destination, uint32_t length);
    bool LoadStream();
    void SetRestorePointsCanBeSet(int value);
    bool SeekTimePeekObject(KTRObjectHeaderBase_t* header);
    bool SeekTimeReadObject(KTRObjectHeaderBase_t* record, size_t size);
    bool SeekTimeSkipObject(KTRObjectHeaderBase_t* header);
    bool ReleasePreReadObject();
    void CountDeliveredObject(uint32_t type);
    bool CurrentStreamPosition(uint64_t& position);
    // Whether the containers that follow can still hold bodyLength more
    // object bytes; sizes that fail this are damage, and nothing is
    // allocated for them.
    bool BodyCanFollow(uint32_t bodyLength);
    // Whether the sizes of an object read from the file can be believed.
    static bool SizeCanBeRead(const KTRObjectHeaderBase_t& header) {
        return header.objectSize >= 16 && header.objectSize >= header.headerSize &&
               header.objectSize <= travik::kLargestObject;
    }
    // True when the object's sizes cannot be believed; one beyond the
    // largest object also ends reading.
    bool RefuseObjectSize(const KTRObjectHeaderBase_t& header);

    // Variable-length records (travikfile_dynamic*.cpp): one overload per record.
#define TRAVIK_DYNAMIC_RECORD(Record)        \
    bool WriteDynamicObject(Record* record); \
    bool ReadDynamicObject(Record* record);  \
    bool FreeDynamicObject(Record* record);
    TRAVIK_DYNAMIC_RECORD(KTREnvironmentVariable_t)
    TRAVIK_DYNAMIC_RECORD(KTRSystemVariable_t)
    TRAVIK_DYNAMIC_RECORD(KTRMOSTPkt_t)
    TRAVIK_DYNAMIC_RECORD(KTRMOSTPkt2_t)
    TRAVIK_DYNAMIC_RECORD(KTRAppText_t)
    TRAVIK_DYNAMIC_RECORD(KTRMOSTAllocTab_t)
    TRAVIK_DYNAMIC_RECORD(KTREthernetFrame_t)
    TRAVIK_DYNAMIC_RECORD(KTRMOST150Message_t)
    TRAVIK_DYNAMIC_RECORD(KTRMOSTEthernetPkt_t)
    TRAVIK_DYNAMIC_RECORD(KTRMOST150MessageFragment_t)
    TRAVIK_DYNAMIC_RECORD(KTRMOSTEthernetPktFragment_t)
    TRAVIK_DYNAMIC_RECORD(KTRMOST150AllocTab_t)
    TRAVIK_DYNAMIC_RECORD(KTREventComment_t)
    TRAVIK_DYNAMIC_RECORD(KTRWlanFrame_t)
    TRAVIK_DYNAMIC_RECORD(KTRAfdxFrame_t)
    TRAVIK_DYNAMIC_RECORD(KTRSerialEvent_t)
    TRAVIK_DYNAMIC_RECORD(KTRGlobalMarker_t)
    TRAVIK_DYNAMIC_RECORD(KTRVttCtrl_t)
    TRAVIK_DYNAMIC_RECORD(KTREthernetRxError_t)
    TRAVIK_DYNAMIC_RECORD(KTRTestStructure_t)
    TRAVIK_DYNAMIC_RECORD(KTRDiagRequestInterpretation_t)
    TRAVIK_DYNAMIC_RECORD(KTREthernetFrameEx_t)
    TRAVIK_DYNAMIC_RECORD(KTRCommunicationObject_t)
    TRAVIK_DYNAMIC_RECORD(KTRTriggerCondition_t)
    TRAVIK_DYNAMIC_RECORD(KTRDistributedObjectMember_t)
    TRAVIK_DYNAMIC_RECORD(KTRAttributeEvent_t)
    TRAVIK_DYNAMIC_RECORD(KTRDistributedObjectChange_t)
#undef TRAVIK_DYNAMIC_RECORD
    // Lays out up to four buffers (counts rounded up to 8) in one block and
    // stores their starts; unused pairs are (nullptr, 0).
    bool AllocationHelper(uint8_t** buffer1, uint32_t count1, uint8_t** buffer2, uint32_t count2,
                          uint8_t** buffer3, uint32_t count3, uint8_t** buffer4, uint32_t count4);
    void DeallocationHelper(void* block);

    // Time seek (travikfile_seek.cpp).
    int SeekTime(uint64_t targetTime, void* userData, TRSeekTimeCallback callback,
                 uint16_t intervalMs);
    bool PeekTimestamp(const KTRObjectHeaderBase_t* header, uint64_t* objectTime);
    bool PreReadObject(const KTRObjectHeaderBase_t* header);

    // Restore points (travikfile_restore.cpp).
    bool SetRestorePoint(uint32_t* id);
    bool MoveToRestorePoint(uint32_t id);
    bool MoveToRestorePoint(const KTRPosition& position);
    bool ClearAllRestorePoints();
    KTRPosition CurrentReadPosition() const;

    // File index (travikfile_index.cpp).
    // Notes the largest time so far and, every indexInterval host objects,
    // an index entry. It runs for every host object, so all but the entry
    // is inline.
    // It is called once the object went in, with the object's time and the
    // place where it began, both taken before it was written: a refused
    // object leaves no trace in the index.
    void CreateIndex(uint64_t objectTime, const KTRPosition& start) {
        if (!writeCache) return;
        if (objectTime > maxTimeStamp) maxTimeStamp = objectTime;
        if (indexCountdown-- == 0) AddIndexEntry(start);
    }
    static uint64_t IndexTime(const KTRObjectHeaderBase_t* header) {
        // A record shorter than the 32-byte header has no time fields.
        if (header->objectSize < 32) return 0;
        const uint64_t stamp = travik::Load64(header, 24);
        return (travik::Load32(header, 16) & TRAVIK_TIME_TEN_MICS) ? stamp * 10000u : stamp;
    }
    void AddIndexEntry(const KTRPosition& start);
    // Takes the room for the entry the next host object may make before
    // that object is written, so that adding the entry cannot fail after it.
    void ReserveIndexEntry() {
        if (indexCountdown == 0 && index.size() == index.capacity()) ReserveIndexRoom();
    }
    void ReserveIndexRoom();
    bool WriteIndex();
    bool ReadIndex();
    bool FlushMetadataObject(KTRMetaData_t* record, uint32_t length);

    // Comment attributes (travikfile_comments.cpp).
    bool SetCommentAttributeString(const wchar_t* name, const wchar_t* value);
    bool GetNumCommentAttributes(uint32_t* count);
    bool GetCommentAttributeName(uint32_t index, wchar_t* buffer, uint32_t* size);
    bool GetCommentAttributeString(const wchar_t* name, wchar_t* buffer, uint32_t* size);
    bool ReadLoggingComment();
    bool WriteLoggingComment();

    // Application metadata (travikfile_metadata.cpp).
    bool WriteAppMetadata(const char* data, uint32_t length, uint8_t type);
    bool EnumAppMetadata(TREnumMetadataCallback callback, void* userData);
    bool ReadAppMetadata(std::vector<uint8_t>& record, uint8_t& type);

    // Data members, in the order of the session's definition.
    uint32_t handleSignature;
    KTRFileHeader fileHeader;
    uint32_t verifyObjectSize;
    std::wstring filePath;
    uint32_t accessMode;
    uint32_t writeOptionFlags;
    ITRCallback* callback;
    IFileStream* stream;
    uint32_t bufferSize;
    KDataCache* readCache;
    KDataCache* writeCache;
    uint32_t restorePointsCanBeSet;
    uint64_t positionOfLastContainer;
    KTRPosition dataStartPosition;
    std::vector<KTRPosition> restorePoints;
    uint32_t compressBufferSize;
    uint8_t* compressBuffer;
    KDataCache* containerCache;
    uint32_t containerProbe;
    KScratchCache objectScratch;
    uint32_t writeIndexEnabled;
    std::vector<tIndexEntry> index;
    uint64_t indexInterval;
    uint64_t indexCountdown;
    uint64_t maxTimeStamp;
    std::vector<KTRPosition> metadataPositions;
    KScratchCache preReadBuffer;
    uint32_t preReadPending;
    std::unique_ptr<MetadataEnumContext> metadataEnumContext;
    uint32_t objectCountAtLastFlush;
    uint32_t extraBytesThisObject;
    KTRFileStatistics_t statistics;
    uint32_t lastObjectFlags;
    uint64_t lastObjectTimestamp;
    std::map<std::wstring, std::pair<std::wstring, bool>> commentAttributes;
    bool commentsLoaded;
    // Loading stopped inside the comment section: the attributes behind
    // that place are unknown, and a rewrite of the section would lose them.
    bool commentsIncomplete;
    // Length of the file when it was opened for reading or modifying; no
    // length read from the file may promise more bytes than this.
    uint64_t fileLengthAtOpening;
    // The container that should continue the data of the one used up could
    // not be unpacked: nothing is read until the reader is moved elsewhere,
    // so that the raw bytes there are never taken for the rest of an object.
    bool nextContainerRefused;
    // The container just used up is followed by no container that could
    // hold the rest of an object: the next object may begin there, but the
    // object in progress cannot go on into it.
    bool onlyNewObjectsFollow = false;
    // The container last unpacked holds exactly what its header states, as
    // a container that continues an object must.
    bool containerExact = false;
    // Where the sound part of a written file ends after a write that could
    // not be completed or taken back: at the end of the last container
    // written whole (a torn one may lie behind it; the trailer can follow
    // there), or somewhere no trailer can follow (inside an object, or at a
    // position the stream could not tell). Either way the session takes no
    // more host writes and closing reports the loss.
    enum class WriteFailure : uint8_t { None, EndsAtContainer, EndsOpen };
    WriteFailure writeFailure;
    // Containers written whole; a write during which it changed reached
    // the file and cannot be taken back.
    uint32_t containersEmitted;
    // The write buffer begins with the rest of an object whose beginning
    // is in the file: dropping the buffer would leave that object cut.
    bool bufferBeginsInsideObject;
};
