// The checks of the on-disk structures: each refusal names its reason, and
// the bounds sit where the readers need them.
#include "FormatChecks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using travik::Refusal;

// Feeds hand-built container, object and file headers to the format checks and compares the
// Refusal each one returns. Container makes a well-formed header whose objectSize covers header
// and data, and the tests spoil one field of it at a time so that a refusal has a single cause.
// The tables put values on both sides of a bound, so moving a limit by one breaks a row. Container
// headers pass through two separate checks, one for the base fields and one for the claimed size.
KTRContainer_t Container(uint32_t method, uint32_t dataLength, uint32_t uncompressed) {
    KTRContainer_t container{};
    container.base = {travik::kObjectSignature, travik::kBaseHeaderSize, 1,
                      travik::kContainerHeaderSize + dataLength, travik::kTypeContainer};
    container.compressionMethod = method;
    container.uncompressedDataSize = uncompressed;
    return container;
}

// The two expectations are independent: a header with the wrong type is refused by the base check
// while its size claim still passes.
struct ContainerCase {
    std::string name;
    KTRContainer_t container;
    Refusal base;
    Refusal claim;
};

TEST(FormatChecksTest, ContainerHeadersAndClaims) {
    constexpr uint32_t kDeflate = travik::kMethodDeflate;
    constexpr uint32_t kStored = travik::kMethodStored;
    // The 100 is the data length of the two ratio rows below and has to change with them. The
    // slack is added once, not per byte.
    const uint32_t ratioBound = 100 * travik::kMaxInflateRatio + travik::kInflateSlack;
    KTRContainer_t notContainer = Container(kStored, 8, 8);
    notContainer.base.objectType = 1;
    KTRContainer_t longHeader = Container(kStored, 8, 8);
    longHeader.base.headerSize = travik::kObjectHeaderSize;
    KTRContainer_t badSignature = Container(kStored, 8, 8);
    badSignature.base.signature = travik::kFileSignature;
    KTRContainer_t tooShort = Container(kStored, 0, 0);
    // One byte short of the header: subtracting the header size from it would wrap to 0xFFFFFFFF,
    // so no data length can be derived from it.
    tooShort.base.objectSize = travik::kContainerHeaderSize - 1;
    // A stored container may claim more than it holds but not less: 8 bytes with a claim of 9
    // pass, 9 bytes with a claim of 8 do not.
    const ContainerCase cases[] = {
        {"stored, exact", Container(kStored, 8, 8), Refusal::None, Refusal::None},
        {"stored, claims more", Container(kStored, 8, 9), Refusal::None, Refusal::None},
        {"stored, claims less", Container(kStored, 9, 8), Refusal::None, Refusal::StoredClaim},
        {"stored, beyond the largest",
         Container(kStored, travik::kLargestContainerData + 1, travik::kLargestContainerData + 1),
         Refusal::None, Refusal::StoredClaim},
        {"deflated, at the ratio", Container(kDeflate, 100, ratioBound), Refusal::None,
         Refusal::None},
        {"deflated, beyond the ratio", Container(kDeflate, 100, ratioBound + 1), Refusal::None,
         Refusal::InflateClaim},
        {"deflated, beyond the largest",
         Container(kDeflate, 1u << 20, travik::kLargestContainerData + 1), Refusal::None,
         Refusal::InflateClaim},
        {"empty", Container(kDeflate, 8, 0), Refusal::None, Refusal::None},
        {"not a container", notContainer, Refusal::NotAContainer, Refusal::None},
        {"32-byte header", longHeader, Refusal::NotAContainer, Refusal::None},
        {"file signature", badSignature, Refusal::NotAContainer, Refusal::None},
        {"shorter than its header", tooShort, Refusal::ContainerTooShort, Refusal::None},
    };
    for (const ContainerCase& c : cases) {
        EXPECT_EQ(travik::CheckContainerBase(c.container.base), c.base) << c.name;
        // A claim is only weighed for a header that leaves room for the data.
        if (c.base != Refusal::ContainerTooShort) {
            EXPECT_EQ(travik::CheckContainerClaim(c.container), c.claim) << c.name;
        }
        KTRObjectHeaderBase_t decoded{};
        EXPECT_EQ(
            travik::DecodeContainerBase(reinterpret_cast<const uint8_t*>(&c.container), decoded),
            c.base)
            << c.name;
        // The decoded header is filled in on refusal as well. Comparing memory is exact because
        // the 16 bytes of the structure are all fields, with no padding.
        EXPECT_EQ(std::memcmp(&decoded, &c.container.base, sizeof decoded), 0) << c.name;
    }
}

TEST(FormatChecksTest, ObjectSizes) {
    struct Case {
        uint16_t headerSize;
        uint32_t objectSize;
        Refusal expected;
    };
    // An object must be at least as long as its stated header and never under 16 bytes: 31 fails
    // against a header of 32, and 15 fails even against a header size of 0.
    const Case cases[] = {
        {32, 32, Refusal::None},
        {16, 16, Refusal::None},
        {32, 31, Refusal::ObjectSizes},
        {0, 15, Refusal::ObjectSizes},
        {32, travik::kLargestObject, Refusal::None},
        {32, travik::kLargestObject + 1, Refusal::ObjectSizes},
    };
    for (const Case& c : cases) {
        const KTRObjectHeaderBase_t header{travik::kObjectSignature, c.headerSize, 1, c.objectSize,
                                           1};
        EXPECT_EQ(travik::CheckObjectSizes(header), c.expected)
            << c.headerSize << "/" << c.objectSize;
    }
}

TEST(FormatChecksTest, FileHeaderStart) {
    struct Case {
        uint32_t signature;
        uint32_t headerSize;
        Refusal expected;
    };
    // Both bounds show in the size less 8: 9 leaves 1 and 0x80000007 leaves 0x7FFFFFFF, the
    // largest signed 32-bit value, while 8 leaves nothing and 0x80000008 leaves one too many.
    const Case cases[] = {
        {travik::kFileSignature, travik::kFileHeaderSize, Refusal::None},
        {travik::kFileSignature, 9, Refusal::None},
        {travik::kFileSignature, 8, Refusal::FileHeaderSize},
        {travik::kFileSignature, 0, Refusal::FileHeaderSize},
        {travik::kFileSignature, 0x80000007u, Refusal::None},
        {travik::kFileSignature, 0x80000008u, Refusal::FileHeaderSize},
        {travik::kObjectSignature, travik::kFileHeaderSize, Refusal::FileSignature},
    };
    for (const Case& c : cases) {
        // The other fields stay zero, so the result rests on signature and header size alone.
        KTRFileHeader header{};
        header.signature = c.signature;
        header.headerSize = c.headerSize;
        EXPECT_EQ(travik::CheckFileHeaderStart(header), c.expected) << c.headerSize;
    }
}

}  // namespace
