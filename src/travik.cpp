// The exported functions. Each is a short gate: it checks the handle and its
// arguments, calls one session operation and hands back its result. Nothing
// thrown inside the library passes through here.
#include <exception>
#include <string>

#include "AccessMode.h"
#include "TextTranslator.h"
#include "travikfile.h"

using MultiPlatform::TextTranslator;
using namespace travik;

namespace {

// Reads handleSignature through the pointer, so null and TRAVIK_INVALID_HANDLE, the value Create
// returns on failure, are turned away before the cast pointer is followed.
KTRFile* Session(HANDLE handle) {
    if (handle == nullptr || handle == TRAVIK_INVALID_HANDLE) return nullptr;
    auto* file = static_cast<KTRFile*>(handle);
    return file->handleSignature == kHandleSignature ? file : nullptr;
}

// The gate of an exported function: sound arguments (checked before the
// handle is looked at) and a live session, then the operation, whose result
// is handed back as it is (true as 1) and whose throw becomes the failure.
template <typename Operation>
BOOL Gate(HANDLE handle, bool argumentsSound, Operation operation) {
    if (!argumentsSound) return 0;
    KTRFile* file = Session(handle);
    if (!file) return 0;
    try {
        return static_cast<BOOL>(operation(*file));
    } catch (...) {
        // A std::bad_alloc, for example, ends here as 0. The caller cannot tell it from a refused
        // argument or a dead handle, since all of them give the same value.
        return 0;
    }
}

// Whether readers can pass over the object: one they refuse ends reading
// of the file where it lies, so the writer refuses it too.
bool ReadersCanPass(const KTRObjectHeaderBase_t* object) {
    // The reading side subtracts kBaseHeaderSize from the unsigned objectSize to get the body
    // length, so a smaller size would wrap to nearly 4 GiB. A headerSize of 32 with an objectSize
    // of 24 is refused because the header would reach past its own object.
    return object->signature == kObjectSignature && object->objectSize >= kBaseHeaderSize &&
           object->objectSize >= object->headerSize && object->objectSize <= kLargestObject;
}

// Containers are the library's own; a host object of type 10 would make the
// file unreadable from that point. A file open for modifying takes no host
// objects: they would land over its existing content.
bool HostMayWrite(const KTRFile& file, const KTRObjectHeaderBase_t* object) {
    return object->objectType != kTypeContainer && file.accessMode != kAccessModify &&
           ReadersCanPass(object);
}

// The pointer is declared outside the try so that one delete serves both a false result and a
// throw; it is still null when the construction itself threw. The destructor frees whatever stream
// and buffers CreateFile had already attached. The null callback means that OutputMessage and
// SignalEvent do nothing for sessions made here.
HANDLE Create(const wchar_t* path, uint32_t access, const wchar_t* extra1, const wchar_t* extra2) {
    KTRFile* file = nullptr;
    try {
        file = new KTRFile();
        if (file->CreateFile(nullptr, path, access, extra1, extra2, nullptr)) return file;
    } catch (...) {
    }
    delete file;
    return TRAVIK_INVALID_HANDLE;
}

// The conversions allocate and may throw before Create's own try is reached, hence the second one.
// The wide strings outlive the call to Create, and CreateFile copies the path into filePath, so
// the session keeps no pointer to them. The extras arrive as non-null texts, which makes no
// difference: CreateFile treats an empty extra1 like a null one.
HANDLE CreateNarrow(const char* path, uint32_t access, const char* extra1, const char* extra2) {
    try {
        const std::wstring widePath = TextTranslator::ToWString(path);
        const std::wstring wideExtra1 = TextTranslator::ToWString(extra1);
        const std::wstring wideExtra2 = TextTranslator::ToWString(extra2);
        return Create(widePath.c_str(), access, wideExtra1.c_str(), wideExtra2.c_str());
    } catch (...) {
        return TRAVIK_INVALID_HANDLE;
    }
}

}  // namespace

extern "C" {

// Failure is TRAVIK_INVALID_HANDLE, not null, so a host must compare with that value. A handle
// that is returned owns the session until TRCloseHandle.
TRAVIK_API HANDLE TRCreateFile(const char* path, uint32_t access) {
    return CreateNarrow(path, access, nullptr, nullptr);
}

TRAVIK_API HANDLE TRCreateFileW(const wchar_t* path, uint32_t access) {
    return Create(path, access, nullptr, nullptr);
}

// The two forms with extra texts, each in a narrow and a wide spelling.
#define TRAVIK_CREATE_WITH_EXTRAS(Narrow, Wide)                                         \
    TRAVIK_API HANDLE Narrow(const char* path, uint32_t access, const char* extra1,     \
                             const char* extra2) {                                      \
        return CreateNarrow(path, access, extra1, extra2);                              \
    }                                                                                   \
    TRAVIK_API HANDLE Wide(const wchar_t* path, uint32_t access, const wchar_t* extra1, \
                           const wchar_t* extra2) {                                     \
        return Create(path, access, extra1, extra2);                                    \
    }
// Both pairs behave alike: CreateFile fails on a non-empty extra1 before it touches the file, and
// does not look at extra2.
TRAVIK_CREATE_WITH_EXTRAS(TRCreateFileEx, TRCreateFileExW)
TRAVIK_CREATE_WITH_EXTRAS(TRCreateFileEx2, TRCreateFileEx2W)
#undef TRAVIK_CREATE_WITH_EXTRAS

TRAVIK_API BOOL TRCloseHandle(HANDLE handle) {
    // CloseHandle destroys the session. Gate allows this because after the operation it uses only
    // the returned value, not the session.
    return Gate(handle, true, [](KTRFile& file) { return file.CloseHandle(); });
}

TRAVIK_API BOOL TRSetApplication(HANDLE handle, uint8_t applicationId, uint8_t major, uint8_t minor,
                                 uint8_t build) {
    return Gate(handle, true, [&](KTRFile& file) {
        return file.SetApplication(applicationId, major, minor, build);
    });
}

TRAVIK_API BOOL TRSetWriteOptions(HANDLE handle, uint32_t compressionLevel, uint32_t flags) {
    return Gate(handle, true,
                [&](KTRFile& file) { return file.SetWriteOptions(compressionLevel, flags); });
}

TRAVIK_API BOOL TRSetMeasurementStartTime(HANDLE handle, const SYSTEMTIME* time) {
    return Gate(handle, true, [&](KTRFile& file) { return file.SetMeasurementStartTime(time); });
}

TRAVIK_API BOOL TRGetFileStatistics(HANDLE handle, KTRFileStatistics_t* statistics) {
    return Gate(handle, statistics != nullptr,
                [&](KTRFile& file) { return file.GetFileStatistics(statistics); });
}

TRAVIK_API BOOL TRGetFileStatisticsEx(HANDLE handle, KTRFileStatisticsEx_t* statistics) {
    return Gate(handle, statistics != nullptr,
                [&](KTRFile& file) { return file.GetFileStatisticsEx(statistics); });
}

TRAVIK_API BOOL TRWriteObject(HANDLE handle, KTRObjectHeaderBase_t* object) {
    return Gate(handle, object != nullptr, [&](KTRFile& file) {
        // HostMayWrite must come first, since WriteObject copies as many bytes as objectSize
        // states; the host's record has to be at least that long. Passing true marks a host write:
        // it counts towards the index and is refused once an earlier write has failed.
        return HostMayWrite(file, object) && file.WriteObject(object, true);
    });
}

TRAVIK_API BOOL TRFlushFileBuffers(HANDLE handle, uint32_t flags) {
    // Flags 0 to 3 are passed on; 4 or more fails before the handle is looked at.
    return Gate(handle, flags <= 3, [&](KTRFile& file) {
        return file.accessMode != kAccessModify && file.FlushFileBuffers(flags);
    });
}

TRAVIK_API BOOL TRPeekObject(HANDLE handle, KTRObjectHeaderBase_t* header) {
    return Gate(handle, header != nullptr, [&](KTRFile& file) {
        // A peek consumes the base header, so until the object is read or skipped the position
        // lies inside it, where no restore point may begin. The gate is closed before the peek and
        // therefore stays closed when the peek fails.
        file.SetRestorePointsCanBeSet(0);
        return file.PeekObject(header, true);
    });
}

// The record must still hold the header from the peek, because objectSize is taken from it, and
// size is the record's full capacity. A plain 48-byte object read into a record of 64 gets its
// body behind the base header and bytes 48 to 63 cleared. ReadObjectSecure reopens the restore
// point gate itself.
TRAVIK_API BOOL TRReadObjectSecure(HANDLE handle, KTRObjectHeaderBase_t* object, size_t size) {
    return Gate(handle, object != nullptr,
                [&](KTRFile& file) { return file.ReadObjectSecure(object, size); });
}

TRAVIK_API BOOL TRSkipObject(HANDLE handle, KTRObjectHeaderBase_t* header) {
    return Gate(handle, header != nullptr, [&](KTRFile& file) {
        file.SetRestorePointsCanBeSet(1);
        // An object held back by a time seek has already left the stream, so dropping it is the
        // whole skip. Only when none is held does SkipObject run; asked first, it would act on the
        // stream instead of the held object.
        return file.SeekTimeSkipObject(header) || file.SkipObject(header);
    });
}

TRAVIK_API BOOL TRFreeObject(HANDLE handle, KTRObjectHeaderBase_t* object) {
    return Gate(handle, object != nullptr, [&](KTRFile& file) { return file.FreeObject(object); });
}

// A seek can leave one object held back in the session, marked by preReadPending. Peek, read and
// skip test for it before they turn to the stream, so the host goes on with the usual calls.
TRAVIK_API BOOL TRSeekTime(HANDLE handle, uint64_t targetTime, void* userData,
                           TRSeekTimeCallback callback, uint16_t intervalMs) {
    return Gate(handle, true, [&](KTRFile& file) {
        return file.SeekTime(targetTime, userData, callback, intervalMs);
    });
}

TRAVIK_API BOOL TRPeekTimestamp(HANDLE handle, const KTRObjectHeaderBase_t* header,
                                uint64_t* objectTime) {
    return Gate(handle, true,
                [&](KTRFile& file) { return file.PeekTimestamp(header, objectTime); });
}

TRAVIK_API BOOL TRSetRestorePoint(HANDLE handle, uint32_t* restorePoint) {
    return Gate(handle, true, [&](KTRFile& file) { return file.SetRestorePoint(restorePoint); });
}

TRAVIK_API BOOL TRMoveToRestorePoint(HANDLE handle, uint32_t restorePoint) {
    // The integer selects the overload that takes an id. The one taking a KTRPosition serves the
    // library's own readers through ReadPositionGuard.
    return Gate(handle, true, [&](KTRFile& file) { return file.MoveToRestorePoint(restorePoint); });
}

TRAVIK_API BOOL TRClearAllRestorePoints(HANDLE handle) {
    return Gate(handle, true, [](KTRFile& file) { return file.ClearAllRestorePoints(); });
}

// The gate tests only the handle for the four comment attribute calls; a null name, buffer, count
// or size reaches the session operation as it is.
TRAVIK_API BOOL TRSetCommentAttributeString(HANDLE handle, const wchar_t* name,
                                            const wchar_t* value) {
    return Gate(handle, true,
                [&](KTRFile& file) { return file.SetCommentAttributeString(name, value); });
}

TRAVIK_API BOOL TRGetNumCommentAttributes(HANDLE handle, uint32_t* count) {
    return Gate(handle, true, [&](KTRFile& file) { return file.GetNumCommentAttributes(count); });
}

TRAVIK_API BOOL TRGetCommentAttributeName(HANDLE handle, uint32_t index, wchar_t* buffer,
                                          uint32_t* size) {
    return Gate(handle, true,
                [&](KTRFile& file) { return file.GetCommentAttributeName(index, buffer, size); });
}

TRAVIK_API BOOL TRGetCommentAttributeString(HANDLE handle, const wchar_t* name, wchar_t* buffer,
                                            uint32_t* size) {
    return Gate(handle, true,
                [&](KTRFile& file) { return file.GetCommentAttributeString(name, buffer, size); });
}

TRAVIK_API BOOL TRWriteMetadata(HANDLE handle, const char* data, uint32_t length, uint8_t type) {
    // WriteAppMetadata checks the same again.
    return Gate(handle, data != nullptr && length != 0,
                [&](KTRFile& file) { return file.WriteAppMetadata(data, length, type); });
}

TRAVIK_API BOOL TREnumMetadata(HANDLE handle, TREnumMetadataCallback callback, void* userData) {
    // EnumAppMetadata checks the same again.
    return Gate(handle, callback != nullptr,
                [&](KTRFile& file) { return file.EnumAppMetadata(callback, userData); });
}

}  // extern "C"

// The loader's load and unload hooks; they have nothing to set up.
extern "C" __attribute__((constructor)) int DllMainAttach() {
    // The loader ignores what a constructor function returns, so this 1 reports nothing to anyone.
    return 1;
}

// Runs at unload or normal process exit. It closes no sessions, so a host must have called
// TRCloseHandle for each handle before then.
extern "C" __attribute__((destructor)) int DllMainDetach() {
    return 1;
}
