// Where the fields that raw readers take from a file's bytes lie: the file
// header, the object headers, a container's own fields, the index objects and
// the application texts. The structures in travik.h and FormatConstants.h fix
// these offsets; the tool's checks, the benchmarks' raw reader, the fuzz
// mutator and the tests' byte layouts read fields through these names.
// Constants only, so nothing here is exported from libtravik.so.
#pragma once

#include <cstddef>

#include "FormatConstants.h"

namespace travik {

// --- The file header (KTRFileHeader) ------------------------------------
constexpr size_t kApiNumberAt = offsetof(KTRFileHeader, apiNumber);
constexpr size_t kFileSizeAt = offsetof(KTRFileHeader, fileSize);
constexpr size_t kObjectCountAt = offsetof(KTRFileHeader, objectCount);
constexpr size_t kLastObjectTimeAt = offsetof(KTRFileHeader, lastObjectTime);
constexpr size_t kIndexOffsetAt = offsetof(KTRFileHeader, indexOffset);
constexpr size_t kIndexSizeAt = offsetof(KTRFileHeader, indexSize);
constexpr size_t kCommentSizeAt = offsetof(KTRFileHeader, commentSize);

// --- The base header every object begins with ----------------------------
constexpr size_t kObjectSizeAt = offsetof(KTRObjectHeaderBase_t, objectSize);
constexpr size_t kObjectTypeAt = offsetof(KTRObjectHeaderBase_t, objectType);

// --- The 32-byte object header -------------------------------------------
constexpr size_t kObjectFlagsAt = offsetof(KTRObjectHeader_t, objectFlags);
constexpr size_t kClientIndexAt = offsetof(KTRObjectHeader_t, clientIndex);
constexpr size_t kObjectVersionAt = offsetof(KTRObjectHeader_t, objectVersion);
constexpr size_t kTimeStampAt = offsetof(KTRObjectHeader_t, objectTimeStamp);

// --- A log container's own fields ----------------------------------------
constexpr size_t kCompressionMethodAt = offsetof(KTRContainer_t, compressionMethod);
constexpr size_t kUncompressedSizeAt = offsetof(KTRContainer_t, uncompressedDataSize);

// --- An index object (type 115) ------------------------------------------
constexpr size_t kListLengthAt = offsetof(KTRMetaData_t, dataLength);

// --- An application text (type 65) ---------------------------------------
constexpr size_t kTextSourceAt = offsetof(KTRAppText_t, source);
constexpr size_t kTextReserved1At = offsetof(KTRAppText_t, reserved1);
constexpr size_t kTextLengthAt = offsetof(KTRAppText_t, textLength);
constexpr size_t kTextReserved2At = offsetof(KTRAppText_t, reserved2);

}  // namespace travik
