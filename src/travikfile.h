// KTRFile: one open log file, the object behind a HANDLE.
//
// The session owns everything a file needs: the stream, the write, read,
// container and compression buffers, the header image and the statistics,
// the index and metadata positions, the restore points, the held-back object
// of a time seek, the scratch block for variable-length data and the comment
// attributes. Nothing is shared between sessions. Its operations are spread
// over the travikfile*.cpp units by concern.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ContainerWorkers.h"
#include "FileStream.h"
#include "FormatChecks.h"
#include "FormatConstants.h"
#include "KDataCache.h"
#include "LittleEndian.h"
#include "compressor.h"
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

namespace travik {

// Marks a live session object behind a HANDLE.
constexpr uint32_t kHandleSignature = 0x01234567u;

// The time of the object whose 32-byte header lies at object, in
// nanoseconds since the start of the measurement.
inline uint64_t ObjectTimeNs(const void* object) {
    const uint64_t stamp = Load64(object, offsetof(KTRObjectHeader_t, objectTimeStamp));
    const uint32_t flags = Load32(object, offsetof(KTRObjectHeader_t, objectFlags));
    return (flags & TRAVIK_TIME_TEN_MICS) ? stamp * 10000u : stamp;
}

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

extern const std::array<KTREventRow, travik::kLastTableType + 1> gEvents;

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
    // The stream's position; false when the stream cannot tell it.
    bool CurrentStreamPosition(uint64_t& position);
    // The header of a file opened for reading or modifying into fileHeader
    // and the statistics; false for a header that cannot be believed.
    bool ReadFileHeader();
    // The header of a new file, written and committed at once.
    bool WriteNewFileHeader();
    // Notes the file's length in fileLengthAtOpening.
    void TakeFileLength();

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
    // The tailLength bytes from tailStart on, which a rewrite of the
    // comment section carries behind it; false for a tail the file cannot
    // hold or memory should not.
    bool ReadTail(uint64_t tailStart, uint64_t tailLength, std::vector<uint8_t>& tail);
    bool GetUncompressedSize(LARGE_INTEGER start, LARGE_INTEGER end, uint32_t& sum);
    bool TrailerCanBeRewritten();
    bool SectionHolds(uint64_t start, uint64_t end, uint32_t type);
    bool DataEndsBefore(uint64_t position);

    // Containers (travikfile_container.cpp).
    // Emits the write buffer as one container (deflated at the session's
    // level, stored at level 0) and empties it. A container that could not
    // be written whole leaves the buffer as it was and the session failed
    // at the end of the last sound container.
    bool StreamFlush();
    // Writes one container, its data and their padding at the stream's
    // position; a failure marks the session failed at the sound end before it.
    bool WriteContainer(uint32_t method, const uint8_t* data, uint32_t dataLength,
                        uint32_t uncompressed);
    // The container's bytes alone; fileSize grows by what the stream took.
    // True when all of them went in.
    bool WriteContainerBytes(uint32_t method, const uint8_t* data, uint32_t dataLength,
                             uint32_t uncompressed);
    // Emits the buffer as a container of its own and moves
    // positionOfLastContainer behind it. A buffer that cannot be emitted is
    // dropped, so that what is written next does not begin inside it.
    bool CloseContainer();
    // Unpacks the container whose base header was just read into the
    // container buffer, reading the rest of its header and its data. A
    // container that cannot be believed or unpacked is refused: the read
    // position goes back to its header, so that every later peek meets it
    // again and fails, and none of its bytes is taken for an object. A
    // container met inside another container's data is never unpacked.
    bool UnpackContainer(KTRContainer_t* container);
    bool RefuseContainer(uint64_t start, bool headerFromFile);
    bool InflateContainer(const KTRContainer_t& container);
    bool LoadStoredContainer(const KTRContainer_t& container);
    // Makes the container buffer hold at least size bytes.
    void ReserveContainerBuffer(uint32_t size);
    bool SetPositionOfLastContainerInCurrentFileStream();

    // Containers deflated on worker threads (travikfile_workers.cpp).
    // Starts the workers TRAVIK_THREADS asks for; without them (none asked
    // for, or none could be started) every container is deflated here.
    void StartContainerWorkers();
    // Hands the full write buffer to the workers and writes the containers
    // they are done with; objectGoesOn tells that the bytes that follow
    // continue an object.
    void HandOverContainer(bool objectGoesOn);
    // Writes the oldest container handed over, or drops it after a lost one.
    void WriteHandedContainer(travik::ContainerSlot& slot);
    // Writes every container handed over; false when one was lost, which
    // the session then takes in as a failed write.
    bool DrainContainers();
    // Settles the positions that wait for the start of container number.
    void LearnContainerStart(uint64_t number, uint64_t start);
    void TakeLostContainer();

    // Writing objects (travikfile_write.cpp).
    // Writes the host's record (addToIndex) or one of the library's own.
    // The common case, a plain record that fits the room left in the write
    // buffer, is inline.
    bool WriteObject(KTRObjectHeaderBase_t* header, bool addToIndex) {
        if (writeCache && IsOpaqueType(header->objectType) &&
            header->objectSize <= bufferSize - writeCache->getCachedByteCount() &&
            !(addToIndex && WritesRefused())) {
            AppendPlainRecord(header, addToIndex);
            return true;
        }
        return WriteObjectAnywhere(header, addToIndex);
    }
    bool WriteObjectAnywhere(KTRObjectHeaderBase_t* header, bool addToIndex);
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
    // behind which a torn container may lie; when it cannot, nothing may
    // follow in the file.
    void ReturnToSoundEnd();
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
    // Appends length bytes to the object stream: through the write buffer
    // of a writing session, straight to the file when bit 0 of flags is set
    // or there is no write buffer. False when not all of them went in.
    bool Write(uint32_t flags, const void* data, uint32_t length);
    bool WritePad(uint32_t length);
    bool FlushFileBuffers(uint32_t flags);
    bool WriteRecordBytes(const KTRObjectHeaderBase_t* record);
    // A plain record (one without data blocks) that fits the room left in
    // the write buffer: one copy, which cannot fail part-way, so nothing is
    // marked to be taken back and the size needs no test afterwards (nor
    // extraBytesThisObject, which only that test reads).
    void AppendPlainRecord(const KTRObjectHeaderBase_t* header, bool addToIndex) {
        const KTRPosition start{positionOfLastContainer, writeCache->getCachedByteCount()};
        if (addToIndex) {
            ReserveIndexEntry();
            CreateIndex(IndexTime(header), start);
        }
        const uint32_t objectSize = header->objectSize;
        statistics.uncompressedFileSize += objectSize;
        CountWrittenObject(header);
        // The commit reaches the stream, not the write buffer, and the copy
        // comes last: then nothing of this call is still needed after it.
        if ((writeOptionFlags & 1u) && stream) stream->Commit(0);
        uint32_t written = 0;
        writeCache->writeDataToCache(header, objectSize, written);
    }
    // Counts a written object in objectCount and notes the time of the last.
    void CountWrittenObject(const KTRObjectHeaderBase_t* header) {
        const uint32_t objectType = header->objectType;
        if (objectType == travik::kTypeMetaData ||
            (objectType == travik::kTypeAppText &&
             travik::Load32(header, offsetof(KTRAppText_t, source)) == 0)) {
            return;
        }
        ++statistics.objectCount;
        const uint32_t headerSize = header->headerSize;
        if (headerSize == travik::kObjectHeaderSize || headerSize == sizeof(KTRObjectHeader2_t)) {
            lastObjectFlags = travik::Load32(header, offsetof(KTRObjectHeader_t, objectFlags));
            lastObjectTimestamp =
                travik::Load64(header, offsetof(KTRObjectHeader_t, objectTimeStamp));
        }
    }

    // Reading objects (travikfile_read.cpp).
    // The next object's base header, consumed. The common case, the header
    // of an object that lies whole in the container buffer with bytes behind
    // it, is inline: the host peeks once for every object.
    bool PeekObject(KTRObjectHeaderBase_t* header, bool stopAtTrailer) {
        if (!preReadPending && !containerProbe && readCache && containerCache &&
            containerCache->getCachedByteCount() > travik::kBaseHeaderSize &&
            !(stopAtTrailer && ReachedTrailer())) {
            const uint8_t* next =
                containerCache->getCacheForCompressor() + containerCache->getCurrentPosition();
            if (travik::Load32(next, offsetof(KTRObjectHeaderBase_t, signature)) ==
                    travik::kObjectSignature &&
                travik::Load32(next, offsetof(KTRObjectHeaderBase_t, objectType)) !=
                    travik::kTypeContainer) {
                // A header begins a new object, as on the general path.
                onlyNewObjectsFollow = false;
                uint32_t got = 0;
                return containerCache->readDataFromCache(header, travik::kBaseHeaderSize, got);
            }
        }
        return PeekObjectAnywhere(header, stopAtTrailer);
    }
    bool PeekObjectAnywhere(KTRObjectHeaderBase_t* header, bool stopAtTrailer);
    // Looks at what follows in the file, under containerProbe: a container
    // is entered (true when it could be unpacked), anything else is left
    // unread. header gets the base header found there.
    bool EnterFollowingContainer(KTRObjectHeaderBase_t& header);
    // Whether reading has entered the file's trailing sections, where the
    // host's objects have ended.
    bool ReachedTrailer() const {
        return fileHeader.apiNumber >= travik::kApiWithIndex && fileHeader.indexOffset != 0 &&
               positionOfLastContainer >= fileHeader.indexOffset;
    }
    bool ReadObject(KTRObjectHeaderBase_t* record);
    // Skips the body of the object just peeked. The common case, a plain
    // object whose body lies in the container buffer, is inline.
    bool SkipObject(KTRObjectHeaderBase_t* header) {
        if (!PlainBodyBuffered(*header)) return SkipObjectAnywhere(header);
        TakePlainBody(*header);
        return true;
    }
    bool SkipObjectAnywhere(KTRObjectHeaderBase_t* header);
    // Inline: the host frees every object it reads, and a plain one needs
    // nothing.
    bool FreeObject(KTRObjectHeaderBase_t* record) {
        const uint32_t type = record->objectType;
        return IsOpaqueType(type) || gEvents[type].Free(this, record) != 0;
    }
    // Whether the body of the object just peeked can be taken in one copy:
    // a plain object whose sizes can be believed, lying whole in the
    // container buffer with bytes behind it, so that taking it enters no
    // container (the test of ReadStream's inline path). Every other object
    // takes the general path.
    bool PlainBodyBuffered(const KTRObjectHeaderBase_t& header) const {
        return !onlyNewObjectsFollow && readCache && containerCache &&
               travik::Believed(travik::CheckObjectSizes(header)) &&
               containerCache->getCachedByteCount() > header.objectSize - travik::kBaseHeaderSize &&
               IsOpaqueType(header.objectType);
    }
    // Takes that body out of the container buffer, counts the object as
    // read and returns where the body lies.
    const uint8_t* TakePlainBody(const KTRObjectHeaderBase_t& header) {
        const uint8_t* body =
            containerCache->takeHeldBytes(header.objectSize - travik::kBaseHeaderSize);
        CountDeliveredObject(header.objectType);
        return body;
    }
    // Reads the object just peeked into the caller's record of size bytes.
    // The common case is inline: a plain object that lies in the container
    // buffer, read into a record that holds it, takes one copy, and only
    // the record's tail behind it is cleared.
    int ReadObjectSecure(KTRObjectHeaderBase_t* object, size_t size) {
        SetRestorePointsCanBeSet(1);
        const uint32_t objectSize = object->objectSize;
        if (preReadPending || objectSize > size || !PlainBodyBuffered(*object)) {
            return ReadObjectSecureAnywhere(object, size);
        }
        auto* bytes = reinterpret_cast<uint8_t*>(object);
        const uint8_t* body = TakePlainBody(*object);
        // The tail first: then only the copy's arguments live across a call.
        std::memset(bytes + objectSize, 0, size - objectSize);
        std::memcpy(bytes + travik::kBaseHeaderSize, body, objectSize - travik::kBaseHeaderSize);
        return 1;
    }
    int ReadObjectSecureAnywhere(KTRObjectHeaderBase_t* object, size_t size);
    // The next length bytes of the object stream into destination, or
    // passed over for a null one; straight from the file when bit 0 of
    // flags is set or there is no read buffer. False when not all of them
    // could be had.
    bool Read(uint32_t flags, void* destination, uint32_t length);
    bool Skip(uint32_t length);
    bool ReadPad(uint32_t length);
    bool ReadFile(void* destination, uint32_t length);
    // Moves the stream to a file offset; false when it cannot, or when the
    // session has no stream.
    bool SeekStreamTo(uint64_t position) {
        LARGE_INTEGER offset{};
        offset.QuadPart = static_cast<int64_t>(position);
        return stream && stream->Seek(offset, 0, nullptr);
    }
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
    void SetRestorePointsCanBeSet(int value) {
        restorePointsCanBeSet = static_cast<uint32_t>(value);
    }
    bool SeekTimePeekObject(KTRObjectHeaderBase_t* header);
    bool SeekTimeReadObject(KTRObjectHeaderBase_t* record, size_t size);
    // Inline: the host skips most objects with nothing held back.
    bool SeekTimeSkipObject(KTRObjectHeaderBase_t*) {
        if (!preReadPending) return false;
        DropHeldObject();
        return true;
    }
    void DropHeldObject();
    void ReleasePreReadObject();
    // Counts an object handed to the host in objectsRead, and takes one
    // read ahead by a time seek back out of it. The library's own index
    // objects are no objects of the host's.
    void CountDeliveredObject(uint32_t type) {
        if (type != travik::kTypeMetaData) ++statistics.objectsRead;
    }
    void UncountDeliveredObject(uint32_t type);
    // Whether the containers that follow can still hold bodyLength more
    // object bytes; sizes that fail this are damage, and nothing is
    // allocated for them.
    bool BodyCanFollow(uint32_t bodyLength);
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
    // stores their starts; unused pairs are (nullptr, 0), and a buffer of
    // count 0 takes no room.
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
        // The entry sets the countdown anew.
        if (indexCountdown == 0) {
            AddIndexEntry(start);
        } else {
            --indexCountdown;
        }
    }
    static uint64_t IndexTime(const KTRObjectHeaderBase_t* header) {
        // A record shorter than the 32-byte header has no time fields.
        if (header->objectSize < travik::kObjectHeaderSize) return 0;
        return travik::ObjectTimeNs(header);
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
    // The list headers of the index section, taken from the first object
    // of each list: what the later objects' entries are read by.
    struct IndexListHeaders {
        uint8_t index[8];
        uint8_t positions[12];
    };
    // The next object of the index section, read whole into record.
    travik::Refusal DecodeIndexObject(KTRMetaData_t& record);
    void TakeIndexEntries(const KTRMetaData_t& record, IndexListHeaders& lists);
    void TakeMetadataPositions(const KTRMetaData_t& record, IndexListHeaders& lists);
    bool FlushMetadataObject(KTRMetaData_t* record, uint32_t length);

    // Comment attributes (travikfile_comments.cpp).
    bool SetCommentAttributeString(const wchar_t* name, const wchar_t* value);
    bool GetNumCommentAttributes(uint32_t* count);
    bool GetCommentAttributeName(uint32_t index, wchar_t* buffer, uint32_t* size);
    bool GetCommentAttributeString(const wchar_t* name, wchar_t* buffer, uint32_t* size);
    bool ReadLoggingComment();
    // Loads the comment objects from sectionStart on; true when loading
    // stopped short of the section's end.
    bool LoadCommentObjects(uint64_t sectionStart);
    // Whether a peek that failed in the comment section met its end.
    bool CommentSectionReadToEnd(uint64_t sectionStart);
    travik::Refusal TakeCommentAttribute(const KTRAppText_t& record, uint64_t held);
    bool WriteLoggingComment();

    // Application metadata (travikfile_metadata.cpp).
    bool WriteAppMetadata(const char* data, uint32_t length, uint8_t type);
    bool EnumAppMetadata(TREnumMetadataCallback callback, void* userData);
    bool ReadAppMetadata(std::vector<uint8_t>& record, uint8_t& type);

    // Data members, in the order of the session's definition; the
    // comments name the concern each serves.

    // --- Identity and mode ---
    // Plausibility word that every exported function tests.
    uint32_t handleSignature;
    // Image of the file header: read at opening, rewritten at closing.
    KTRFileHeader fileHeader;
    // Non-zero: WriteObject checks the growth of the uncompressed size.
    uint32_t verifyObjectSize;
    // Name of the file, as given to the create function.
    std::wstring filePath;
    // The access value: read, write or modify.
    uint32_t accessMode;
    // Second argument of SetWriteOptions; bit 0 commits after every object.
    uint32_t writeOptionFlags;
    // Receiver of messages and events, not owned; null from the exports.
    ITRCallback* callback;

    // --- Stream and buffers ---
    // All file input and output, owned.
    IFileStream* stream;
    // Capacity of the read and write buffers: the data of one container.
    uint32_t bufferSize;
    // Raw file bytes read ahead (reading and modifying sessions).
    KDataCache* readCache;
    // Uncompressed bytes of the container being filled (writing sessions).
    KDataCache* writeCache;
    // Gate of SetRestorePoint: cleared by a peek, set by a read or skip.
    uint32_t restorePointsCanBeSet;
    // File position of the current container's header.
    uint64_t positionOfLastContainer;
    // Where the first object begins.
    KTRPosition dataStartPosition;
    // The host's restore points, by id.
    std::vector<KTRPosition> restorePoints;
    // Size of compressBuffer.
    uint32_t compressBufferSize;
    // The compressor's output for one container.
    uint8_t* compressBuffer;
    // Unpacked data of the current container.
    KDataCache* containerCache;
    // Set while EnterFollowingContainer looks at what follows.
    uint32_t containerProbe;
    // Reusable block for the data of variable-length objects read.
    KScratchCache objectScratch;

    // --- Index and metadata positions ---
    // Non-zero: closing writes the index section.
    uint32_t writeIndexEnabled;
    // The file index: entries made while writing, or read at opening.
    std::vector<tIndexEntry> index;
    // Host objects between index entries.
    uint64_t indexInterval;
    // Host objects left before the next index entry.
    uint64_t indexCountdown;
    // Highest object time written so far, in nanoseconds.
    uint64_t maxTimeStamp;
    // Where the metadata records begin.
    std::vector<KTRPosition> metadataPositions;

    // --- Time seek ---
    // The object a time seek read ahead (the held-back slot).
    KScratchCache preReadBuffer;
    // Non-zero while preReadBuffer holds an object not yet handed out.
    uint32_t preReadPending;
    // Receiver of ReadMetadata; nothing in the library sets it.
    std::unique_ptr<MetadataEnumContext> metadataEnumContext;

    // --- Write accounting ---
    // Object count when the last container was emitted.
    uint32_t objectCountAtLastFlush;
    // Padding and container-header bytes added while writing this object.
    uint32_t extraBytesThisObject;
    // The statistics handed to the host.
    KTRFileStatistics_t statistics;
    // Flags of the last written object with a 32- or 40-byte header.
    uint32_t lastObjectFlags;
    // Time stamp of that object.
    uint64_t lastObjectTimestamp;

    // --- Comment attributes ---
    // Name to (value, modified since opening).
    std::map<std::wstring, std::pair<std::wstring, bool>> commentAttributes;
    // The attributes are in memory, or there is nothing to load.
    bool commentsLoaded;

    // --- Soundness of what was read and written ---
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
    // The deflate state and the decompressor, kept from one container to
    // the next.
    CompressorStates compressorStates;

    // --- Containers deflated on worker threads ---
    // Null unless the environment asked for workers when the file was
    // created.
    std::unique_ptr<travik::ContainerWorkers> containerWorkers;
    // The mark of the object being written; the position in it is settled
    // like positionOfLastContainer while the object is written.
    WriteMark objectMark{};
    // Where the oldest container handed over and not yet written goes.
    uint64_t unwrittenStart = 0;
    // A container handed over could not be deflated or written whole:
    // nothing behind it is written, and the session takes the loss in at
    // the next host write, flush or closing.
    bool containerLost = false;
    // Whether the lost container begins with the rest of an object, and the
    // containers dropped with it.
    bool lostContainerBeginsInsideObject = false;
    uint32_t containersDropped = 0;
};

// Puts a session's read position back where it was when the guard was
// made: at Restore, which says whether the move succeeded, or at the end of
// the scope. The library's own readers of the index, the comments and the
// metadata work under one, so that the host's reading goes on where it was.
class ReadPositionGuard {
public:
    explicit ReadPositionGuard(KTRFile& file) : file_(file), resume_(file.CurrentReadPosition()) {}
    ~ReadPositionGuard() {
        if (!restored_) file_.MoveToRestorePoint(resume_);
    }
    ReadPositionGuard(const ReadPositionGuard&) = delete;
    ReadPositionGuard& operator=(const ReadPositionGuard&) = delete;
    bool Restore() {
        restored_ = true;
        return file_.MoveToRestorePoint(resume_);
    }

private:
    KTRFile& file_;
    const KTRPosition resume_;
    bool restored_ = false;
};
