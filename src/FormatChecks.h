// One check per on-disk structure: each takes the bytes or fields a reader
// got from a file and says whether they can be believed, and if not, why.
// Every reader of the library calls these rather than testing fields
// itself; the reason stays inside the library and its tests (the C
// interface reports a refusal as FALSE only).
#pragma once

#include <cstdint>

#include "FormatConstants.h"

namespace travik {

// Why a structure read from a file was not believed.
enum class Refusal : uint8_t {
    None = 0,
    // File header: no "LOGG" at offset 0.
    FileSignature,
    // File header: a headerSize that leaves nothing behind the size field.
    FileHeaderSize,
    // Object header: objectSize below the base header or headerSize, or
    // beyond kLargestObject.
    ObjectSizes,
    // Container header: signature, type or header size not a container's.
    NotAContainer,
    // Container header: an objectSize below the container header.
    ContainerTooShort,
    // Container: it runs past the end of the file.
    ContainerBeyondFile,
    // Deflated container: it claims more than its data can inflate to, or
    // more than any container holds.
    InflateClaim,
    // Stored container: more data than it claims, or more than any
    // container holds.
    StoredClaim,
    // Index object: not of type 115.
    NotAnIndexObject,
    // Index object: an objectSize outside the record, or a dataLength
    // beyond its objectSize.
    IndexObjectSize,
    // Comment object: not a comment text, or no name and value each
    // ended by a zero.
    NotAComment,
    // Comment objects: more attribute text than the session holds.
    CommentsTooLarge,
    // Metadata chunk: a record longer than its remaining count can state.
    MetadataTooLong,
    // The file or the container ends inside the structure.
    CutShort,
    // No memory for what the structure states.
    NoMemory,
};

// The file header's first eight bytes: signature and headerSize.
Refusal CheckFileHeaderStart(const KTRFileHeader& header);

// The part of the object-size check that does not depend on a reader's
// memory bound: objectSize covers the base header and headerSize.
inline bool SizesCoverHeader(const KTRObjectHeaderBase_t& header) {
    return header.objectSize >= kBaseHeaderSize && header.objectSize >= header.headerSize;
}

// An object's sizes, as any object's base header states them. Inline:
// every object read or skipped is checked.
inline Refusal CheckObjectSizes(const KTRObjectHeaderBase_t& header) {
    const bool sound = SizesCoverHeader(header) && header.objectSize <= kLargestObject;
    return sound ? Refusal::None : Refusal::ObjectSizes;
}

// A container's base header: a container's signature, type and header
// size, and room for the container header.
Refusal CheckContainerBase(const KTRObjectHeaderBase_t& header);
// The same for the bytes of a base header as they lie in a buffer.
Refusal DecodeContainerBase(const uint8_t* bytes, KTRObjectHeaderBase_t& header);

// What a whole container header claims of its data: dataLength bytes of
// stored or deflated data must be able to hold uncompressedDataSize.
Refusal CheckContainerClaim(const KTRContainer_t& container);
// The deflate part of that claim: whether dataLength deflated bytes can
// inflate to `uncompressed` bytes.
inline bool CanInflateTo(uint32_t dataLength, uint32_t uncompressed) {
    return uncompressed <= uint64_t(dataLength) * kMaxInflateRatio + kInflateSlack;
}

// Whether sizes can be believed, for the callers that need no reason.
inline bool Believed(Refusal refusal) {
    return refusal == Refusal::None;
}

}  // namespace travik
