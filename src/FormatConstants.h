// The constants of the log file format, each defined here once: the
// library, the tool, the benchmarks, the fuzz targets and the tests all
// take them from this header. A change of one of them changes the files
// this library writes or the files it believes (docs/format.md).
#pragma once

#include <cstddef>
#include <cstdint>

#include "travik.h"

namespace travik {

// --- Signatures and version numbers of the file header -------------------

// The first four bytes of a file.
constexpr uint32_t kFileSignature = TRAVIK_FILE_SIGNATURE;
// The first four bytes of every object, containers included.
constexpr uint32_t kObjectSignature = TRAVIK_OBJECT_SIGNATURE;
// The apiNumber this library writes into its files.
constexpr uint32_t kApiNumber = 5050600;
// Writers from this apiNumber on close their files with an index section.
constexpr uint32_t kApiWithIndex = 4010600;
// Writers from this apiNumber on close their files with a comment section.
constexpr uint32_t kApiWithComments = 5010000;
// Writers from this apiNumber on state a fileSize that can be believed.
constexpr uint32_t kApiWithFileSize = 2000000;

// --- Sizes of the structures ---------------------------------------------

// The file header at offset 0.
constexpr uint32_t kFileHeaderSize = 144;
// The base header every object begins with (KTRObjectHeaderBase_t).
constexpr uint32_t kBaseHeaderSize = sizeof(KTRObjectHeaderBase_t);
// The object header of version 1, with flags and time (KTRObjectHeader_t).
constexpr uint32_t kObjectHeaderSize = sizeof(KTRObjectHeader_t);
// A log container's header: the base header and 16 bytes of its own.
constexpr uint32_t kContainerHeaderSize = sizeof(KTRContainer_t);
// Uncompressed object bytes one container of this library holds.
constexpr uint32_t kContainerData = 131072;
// The fixed part of an index object (and of a comment object): the
// object header and four 32-bit fields before the data.
constexpr uint32_t kMetaDataFixedSize = 48;
// Data bytes of one index object at most; a list longer goes on in the next.
constexpr uint32_t kListBytes = 2000;
// objectVersion of an index object that carries the index list.
constexpr uint16_t kKindIndex = 0;
// objectVersion of an index object that carries the metadata positions.
constexpr uint16_t kKindMetadataPositions = 1;
// Index entries a writer makes at most.
constexpr uint32_t kMaxIndexEntries = 1000;
// One entry of the index list: time, container position, offset, reserved.
constexpr uint32_t kIndexEntrySize = 24;
// One entry of the metadata position list: container position, offset.
constexpr uint32_t kPositionEntrySize = 16;
// Bytes of application metadata one type-65 chunk carries at most.
constexpr uint32_t kMetadataChunkBytes = 2048;
// A metadata chunk's reserved1: the record's bytes from this chunk on in
// the low 24 bits, the record's type in the high 8.
constexpr uint32_t kMetadataRemainingMask = 0x00FFFFFFu;
constexpr uint32_t kMetadataTypeShift = 24;

static_assert(kBaseHeaderSize == 16, "object base header layout");
static_assert(kObjectHeaderSize == 32, "object header layout");
static_assert(kContainerHeaderSize == 32, "container header layout");

// --- Object types the library itself reads or writes ---------------------

// A log container: compressed or stored object bytes.
constexpr uint32_t kTypeContainer = 10;
// Application text: comment attributes and metadata chunks.
constexpr uint32_t kTypeAppText = 65;
// The trailing index and metadata position lists.
constexpr uint32_t kTypeMetaData = 115;
// The largest type of the object-type table; types beyond it are copied.
constexpr uint32_t kLastTableType = 133;

// --- Compression ---------------------------------------------------------

// compressionMethod of a container whose data are stored as they are.
constexpr uint32_t kMethodStored = 0;
// compressionMethod of a container whose data are a zlib stream.
constexpr uint32_t kMethodDeflate = 2;
// The zlib level of a session that sets none.
constexpr uint32_t kDefaultCompressionLevel = 6;
// The largest zlib level; a larger one asked for is taken as this.
constexpr uint32_t kLargestCompressionLevel = 9;
// Deflate cannot expand its input more than 1032 to 1: an uncompressed size
// beyond that ratio plus kInflateSlack is damage.
constexpr uint64_t kMaxInflateRatio = 1032;
constexpr uint64_t kInflateSlack = 1024;

// --- What a reader believes of the sizes a file states -------------------
// Both the library and the tool's raw reader refuse anything beyond these
// limits as damage, so that no file, however crafted, makes either of them
// hold more memory than these allow (docs/format.md, "Limits").

// Object bytes one log container may hold: 128 times kContainerData.
constexpr uint32_t kLargestContainerData = 128 * kContainerData;
// Data bytes of one deflated container: deflate needs at most 9 bits for a
// byte of input (a literal of the fixed code) plus the framing, so a stream
// of the largest container is never longer than this.
constexpr uint32_t kLargestDeflatedData = kLargestContainerData / 8 * 9 + 4096;
// The objectSize of one object: far above the largest variable-length
// object a bus or a host produces (frames stay below 64 KiB, metadata is
// cut into chunks of kMetadataChunkBytes), and small enough that the
// buffers a read takes for it (rounded up to a power of two) stay well
// inside the bound of a session.
constexpr uint32_t kLargestObject = 16u << 20;

// --- Bits of the CAN records ----------------------------------------------

// The id of a CAN or CAN FD record: bit 31 marks an extended (29-bit) id.
constexpr uint32_t kCanExtendedId = 0x80000000u;
// The flags of types 1, 86 and 100: the frame was sent, and a remote frame.
constexpr uint8_t kCanTransmitted = 0x01;
constexpr uint8_t kCanRemote = 0x80;
// Some writers put the FD bits of type 101 where other formats keep them,
// beside TRAVIK_CANFD_EDL, _BRS and _ESI.
constexpr uint32_t kCanFdLegacyEdl = 0x1000;
constexpr uint32_t kCanFdLegacyBrs = 0x2000;
constexpr uint32_t kCanFdLegacyEsi = 0x4000;

}  // namespace travik

// The file header at offset 0, as it lies in the file.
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
static_assert(sizeof(KTRFileHeader) == travik::kFileHeaderSize, "file header layout");
static_assert(offsetof(KTRFileHeader, compressionLevel) == 13, "file header layout");
static_assert(offsetof(KTRFileHeader, fileSize) == 16, "file header layout");
static_assert(offsetof(KTRFileHeader, objectCount) == 32, "file header layout");
static_assert(offsetof(KTRFileHeader, applicationBuild) == 36, "file header layout");
static_assert(offsetof(KTRFileHeader, measurementStartTime) == 40, "file header layout");
static_assert(offsetof(KTRFileHeader, lastObjectTime) == 56, "file header layout");
static_assert(offsetof(KTRFileHeader, indexOffset) == 72, "file header layout");
static_assert(offsetof(KTRFileHeader, indexSize) == 80, "file header layout");
static_assert(offsetof(KTRFileHeader, commentSize) == 84, "file header layout");
