// Variable-length objects whose lengths a damaged or hostile file made up.
// Each must fail to read with nothing allocated or lent, and reading must
// go on with the object behind it.
//
// The objects are written as raw bytes into the object stream, padded as
// skipping their type expects, and followed by a small object of a type
// without a row. Bytes the case does not set are 0xEE, so a reader that
// left file bytes in a pointer field would hand out garbage.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "travik.h"
#include "travikfile.h"

namespace {

using travik_test::ScratchFile;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kSentinelType = 200;
constexpr uint32_t kSentinelSize = 24;

void PutLE(Bytes& b, size_t at, size_t width, uint32_t v) {
    for (size_t i = 0; i < width; ++i) b.at(at + i) = static_cast<uint8_t>(v >> (8 * i));
}

// An object as a hostile file holds it.
class Object {
public:
    Object(uint32_t type, uint32_t objectSize, uint16_t headerSize = travik::kObjectHeaderSize)
        : bytes_(objectSize, 0xEE), type_(type) {
        std::memcpy(bytes_.data(), "LOBJ", 4);
        PutLE(bytes_, 4, 2, headerSize);
        PutLE(bytes_, 6, 2, 1);
        PutLE(bytes_, 8, 4, objectSize);
        PutLE(bytes_, 12, 4, type);
        if (objectSize >= 32) {
            PutLE(bytes_, 16, 4, TRAVIK_TIME_ONE_NANS);
            PutLE(bytes_, 24, 4, 0);
            PutLE(bytes_, 28, 4, 0);
        }
    }
    Object& U16(size_t at, uint16_t v) {
        PutLE(bytes_, at, 2, v);
        return *this;
    }
    Object& U32(size_t at, uint32_t v) {
        PutLE(bytes_, at, 4, v);
        return *this;
    }
    // What lies in the stream: the padded family, and type 102, are followed
    // by objectSize AND 3 bytes of padding.
    Bytes InStream() const {
        Bytes stream = bytes_;
        const bool padded = (type_ < 118 && type_ != 117) || type_ == 102;
        if (padded) stream.insert(stream.end(), bytes_.size() & 3, 0);
        return stream;
    }
    uint32_t type() const { return type_; }

private:
    Bytes bytes_;
    uint32_t type_;
};

struct HostileCase {
    std::string name;
    Object object;
    // objectSize in the record after the failed read: the padded family adds
    // its adjustment whatever the result, types 118 and 119 add theirs once
    // the fixed part is in, the others keep the file's value.
    uint32_t reportedObjectSize;
};

void PrintTo(const HostileCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<HostileCase> HostileCases() {
    return {
        {"NameBeyondObjectSize", Object(6, 51).U32(32, 1000).U32(36, 0), 59},
        {"NameLengthOfAllOnes", Object(6, 56).U32(32, 0xFFFFFFFFu).U32(36, 1), 64},
        {"ObjectShorterThanFixedPart", Object(6, 40), 48},
        {"RawBlockOfTwoGigabytes", Object(32, 68).U32(56, 0x80000000u), 76},
        {"TextLengthOfAllOnes", Object(65, 56).U32(40, 0xFFFFFFFFu), 64},
        {"ShortLengthBeyondObjectSize", Object(71, 74).U16(54, 65535), 74},
        {"SerialLengthsWrappingTo2", Object(90, 66).U32(32, 0).U32(48, 10).U32(52, 0xFFFFFFF8u),
         74},
        {"MarkerLengthsWrappingTo3",
         Object(96, 75).U32(48, 0x80000000u).U32(52, 0x80000000u).U32(56, 3), 91},
        {"VttDataBeyondObjectSize", Object(117, 45).U16(34, 1000), 53},
        {"RxErrorFrameBeyondObjectSize", Object(102, 57).U16(44, 100), 57},
        {"WideCharactersWrappingToNothing",
         Object(118, 60).U32(48, 0x40000000u).U32(52, 0).U32(56, 0), 88},
        {"DiagLengthsWrappingToNothing",
         Object(119, 56).U32(44, 0xFFFFFFF0u).U32(48, 0x10).U32(52, 0), 80},
        {"ExtendedFieldsShortOfFrameLength", Object(120, 60).U16(32, 21).U16(54, 0), 60},
        {"ExtendedFieldsBeyondObjectSize", Object(121, 64).U16(32, 1000).U16(54, 0), 64},
        {"ExtendedFrameBeyondObjectSize", Object(122, 64).U16(32, 30).U16(54, 500), 64},
        {"ExtendedObjectShorterThanFieldsLength", Object(123, 33), 33},
        {"HeaderSizeBelow16", Object(124, 48, 8).U16(20, 16).U32(40, 0).U32(44, 0), 48},
        {"FixedPartBeyondObjectSize", Object(124, 48).U16(20, 1000).U32(40, 0).U32(44, 0), 48},
        {"TextBeyondObjectSize", Object(130, 50).U16(20, 16).U32(40, 100).U32(44, 0), 50},
        {"SecondTextBeyondObjectSize", Object(128, 47).U16(20, 12).U32(36, 3).U32(40, 1), 47},
        {"AttributeLengthsWrappingToNothing",
         Object(131, 48)
             .U16(20, 16)
             .U32(32, 0x40000000u)
             .U32(36, 0x40000000u)
             .U32(40, 0x40000000u)
             .U32(44, 0x40000000u),
         48},
        {"PathLengthOfAllOnes", Object(132, 36).U16(20, 4).U32(32, 0xFFFFFFFFu), 36},
    };
}

Bytes SentinelBytes() {
    Bytes s(kSentinelSize, 0x5A);
    std::memcpy(s.data(), "LOBJ", 4);
    PutLE(s, 4, 2, 16);
    PutLE(s, 6, 2, 1);
    PutLE(s, 8, 4, kSentinelSize);
    PutLE(s, 12, 4, kSentinelType);
    return s;
}

class HostileRecordTest : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileRecordTest, ReadFailsWithNothingHeldAndReadingGoesOn) {
    const HostileCase& c = GetParam();
    ScratchFile path;
    HANDLE writer = TRCreateFile(path.c_str(), TRAVIK_ACCESS_WRITE);
    ASSERT_NE(writer, TRAVIK_INVALID_HANDLE);
    ASSERT_TRUE(TRSetWriteOptions(writer, 0, 0));
    const Bytes object = c.object.InStream();
    ASSERT_TRUE(static_cast<KTRFile*>(writer)->Write(0, object.data(), object.size()));
    Bytes sentinel = SentinelBytes();
    ASSERT_TRUE(TRWriteObject(writer, reinterpret_cast<KTRObjectHeaderBase_t*>(sentinel.data())));
    ASSERT_TRUE(TRCloseHandle(writer));

    HANDLE reader = TRCreateFile(path.c_str(), TRAVIK_ACCESS_READ);
    ASSERT_NE(reader, TRAVIK_INVALID_HANDLE);
    const KScratchCache& scratch = static_cast<KTRFile*>(reader)->objectScratch;
    alignas(8) uint8_t record[128] = {};
    auto* header = reinterpret_cast<KTRObjectHeaderBase_t*>(record);
    ASSERT_TRUE(TRPeekObject(reader, header));
    EXPECT_EQ(header->objectType, c.object.type());
    EXPECT_FALSE(TRReadObjectSecure(reader, header, sizeof record));
    EXPECT_EQ(header->objectSize, c.reportedObjectSize);
    EXPECT_EQ(scratch.inUse, 0u);
    // A host that frees the failed record anyway releases nothing.
    EXPECT_TRUE(TRFreeObject(reader, header));
    EXPECT_EQ(scratch.inUse, 0u);

    Bytes next(kSentinelSize);
    auto* nextHeader = reinterpret_cast<KTRObjectHeaderBase_t*>(next.data());
    ASSERT_TRUE(TRPeekObject(reader, nextHeader));
    EXPECT_EQ(nextHeader->objectType, kSentinelType);
    ASSERT_TRUE(TRReadObjectSecure(reader, nextHeader, next.size()));
    EXPECT_EQ(next, SentinelBytes());
    EXPECT_FALSE(TRPeekObject(reader, nextHeader));
    TRCloseHandle(reader);
}

INSTANTIATE_TEST_SUITE_P(Table, HostileRecordTest, ::testing::ValuesIn(HostileCases()),
                         [](const ::testing::TestParamInfo<HostileCase>& info) {
                             return info.param.name;
                         });

// Buffer blocks whose total reaches 2^31 bytes are refused before any
// memory is taken, whatever the counts look like in 32 bits.
TEST(BufferBlockLimit, RefusesTotalsOfTwoGigabytesOrMore) {
    KTRFile file;
    struct Counts {
        uint32_t first, second;
    };
    for (const Counts counts : {Counts{0x7FFFFFF9u, 0}, Counts{0x40000000u, 0x40000000u},
                                Counts{0xFFFFFFFFu, 0}, Counts{0xFFFFFFF9u, 8}}) {
        uint8_t marker = 0;
        uint8_t* first = &marker;
        uint8_t* second = &marker;
        EXPECT_FALSE(file.AllocationHelper(&first, counts.first, &second, counts.second, nullptr, 0,
                                           nullptr, 0))
            << counts.first << " + " << counts.second;
        EXPECT_EQ(first, &marker);
        EXPECT_EQ(second, &marker);
    }
    EXPECT_EQ(file.objectScratch.inUse, 0u);
    EXPECT_EQ(file.objectScratch.buffer, nullptr);
}

// The first buffer is the block's start, which freeing gives back: a call
// without it has nowhere to put the block and takes nothing.
TEST(BufferBlockLimit, RefusesACallWithoutAFirstBuffer) {
    KTRFile file;
    uint8_t marker = 0;
    uint8_t* second = &marker;
    EXPECT_FALSE(file.AllocationHelper(nullptr, 8, &second, 8, nullptr, 0, nullptr, 0));
    EXPECT_EQ(second, &marker);
    EXPECT_EQ(file.objectScratch.buffer, nullptr);
}

}  // namespace
