/*
 * Judges header fields by value alone, with no I/O and no state kept between calls. For a
 * container the order matters: its base header must pass before its claim is checked.
 */
#include "FormatChecks.h"

#include <cstring>

namespace travik {

Refusal CheckFileHeaderStart(const KTRFileHeader& header) {
    if (header.signature != kFileSignature) return Refusal::FileSignature;
    // Taken as signed: a size beyond 2^31 is as impossible as one of 8.
    if (static_cast<int32_t>(header.headerSize - 8u) <= 0) return Refusal::FileHeaderSize;
    return Refusal::None;
}

Refusal CheckContainerBase(const KTRObjectHeaderBase_t& header) {
    if (header.signature != kObjectSignature || header.objectType != kTypeContainer ||
        header.headerSize != kBaseHeaderSize) {
        return Refusal::NotAContainer;
    }
    if (header.objectSize < kContainerHeaderSize) return Refusal::ContainerTooShort;
    return Refusal::None;
}

Refusal DecodeContainerBase(const uint8_t* bytes, KTRObjectHeaderBase_t& header) {
    // Copied out because the bytes may lie at any alignment; header is filled even on a refusal.
    std::memcpy(&header, bytes, sizeof header);
    return CheckContainerBase(header);
}

Refusal CheckContainerClaim(const KTRContainer_t& container) {
    // An objectSize below 32 would wrap to a huge length here; CheckContainerBase rules that out.
    const uint32_t dataLength = container.base.objectSize - kContainerHeaderSize;
    const uint32_t uncompressed = container.uncompressedDataSize;
    if (container.compressionMethod == kMethodDeflate) {
        // For example, 10 deflated bytes may claim at most 10 * 1032 + 1024 = 11344.
        const bool sound = CanInflateTo(dataLength, uncompressed) &&
                           uncompressed <= kLargestContainerData &&
                           dataLength <= kLargestDeflatedData;
        return sound ? Refusal::None : Refusal::InflateClaim;
    }
    // Any other method is taken as stored.
    const bool sound = dataLength <= uncompressed && dataLength <= kLargestContainerData;
    // 100 stored bytes that claim 120 pass; claiming 90 they are refused.
    return sound ? Refusal::None : Refusal::StoredClaim;
}

}  // namespace travik
