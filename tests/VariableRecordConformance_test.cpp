// Variable-length records, checked by the numbers a host and a reader of
// the file see: what one write appends and counts, where the buffers of one
// read lie in their block and how large the scratch block grows for them,
// and the header fields that the writers leave as the host set them.
//
// Files are written at compression level 0, so the first container stores
// the object stream as it is. A small object of a type without a row
// follows each record, so the offset at which it lies tells how many bytes
// the record took.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "FormatConstants.h"
#include "LayoutBytes.h"
#include "TestFiles.h"
#include "VariableRecords.h"
#include "travik.h"
#include "travikfile.h"

namespace {

using travik_test::AsHeader;
using travik_test::Bytes;
using travik_test::Get32;
using travik_test::ScratchFile;

constexpr size_t kFirstObject = travik::kFileHeaderSize + travik::kContainerHeaderSize;
constexpr uint32_t kSentinelType = 200;
constexpr uint32_t kSentinelSize = 24;
constexpr uint32_t kFirstSelfDescribingType = 124;

// Block contents; texts may hold any bytes, zero and 0xFF among them.
const uint8_t kData[] = {'a', 0, 0xFF, 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l',
                         'm', 'n', 'o', 'p', 'q', 'r', 's', 't', 'u', 'v', 'w', 'x'};
char* Text() {
    return reinterpret_cast<char*>(const_cast<uint8_t*>(kData));
}
uint8_t* Raw() {
    return const_cast<uint8_t*>(kData);
}
const wchar_t kWide[] = L"wxyz";
wchar_t* Wide() {
    return const_cast<wchar_t*>(kWide);
}

Bytes SentinelBytes() {
    return travik_test::MakeObject(kSentinelType, kSentinelSize, 5, travik::kBaseHeaderSize);
}

// A zeroed memory record with 8-byte alignment, its 32-byte header filled.
class Record {
public:
    Record(uint32_t type, uint32_t objectSize) {
        auto& header = As<KTRObjectHeader_t>();
        header.base.signature = TRAVIK_OBJECT_SIGNATURE;
        header.base.headerSize = sizeof(KTRObjectHeader_t);
        header.base.headerVersion = 1;
        header.base.objectSize = objectSize;
        header.base.objectType = type;
        header.objectFlags = TRAVIK_TIME_ONE_NANS;
        header.objectTimeStamp = 1000;
    }
    template <typename T>
    T& As() {
        static_assert(sizeof(T) <= sizeof words_, "record fits");
        return *reinterpret_cast<T*>(words_);
    }
    KTRObjectHeaderBase_t* base() { return &As<KTRObjectHeader_t>().base; }
    uint8_t* bytes() { return reinterpret_cast<uint8_t*>(words_); }

private:
    uint64_t words_[16] = {};
};

using Fill = std::function<void(Record&)>;

Record Make(uint32_t type, uint32_t objectSize, const Fill& fill) {
    Record record(type, objectSize);
    fill(record);
    return record;
}

// One session writing at compression level 0; the stream it wrote is the
// data of the file's first container.
class LevelZeroWriter {
public:
    explicit LevelZeroWriter(const ScratchFile& file)
        : file_(file), handle_(TRCreateFile(file.c_str(), TRAVIK_ACCESS_WRITE)) {
        EXPECT_NE(handle_, TRAVIK_INVALID_HANDLE);
        EXPECT_TRUE(TRSetWriteOptions(handle_, 0, 0));
    }
    ~LevelZeroWriter() { Close(); }
    LevelZeroWriter(const LevelZeroWriter&) = delete;
    LevelZeroWriter& operator=(const LevelZeroWriter&) = delete;

    KTRFile& Session() { return *static_cast<KTRFile*>(handle_); }
    bool Write(KTRObjectHeaderBase_t* record) { return TRWriteObject(handle_, record) != 0; }
    // Writes the sentinel, closes and returns the object stream.
    Bytes Close() {
        if (handle_ == TRAVIK_INVALID_HANDLE) return {};
        Bytes sentinel = SentinelBytes();
        EXPECT_TRUE(Write(AsHeader(sentinel)));
        EXPECT_TRUE(TRCloseHandle(handle_));
        handle_ = TRAVIK_INVALID_HANDLE;
        const Bytes file = travik_test::ReadBytes(file_.path());
        return Bytes(file.begin() + kFirstObject, file.end());
    }

private:
    const ScratchFile& file_;
    HANDLE handle_;
};

// What one TRWriteObject appends: objectSize as the file holds it (and the
// host's record keeps), then padding zero bytes.
struct AppendCase {
    std::string name;
    uint32_t type;
    uint32_t hostObjectSize;
    Fill fill;
    uint32_t fileObjectSize;
    uint32_t padding;
    bool counted = true;  // in objectCount and as the last object's time
};

void PrintTo(const AppendCase& c, std::ostream* os) {
    *os << c.name;
}

Fill Environment(uint32_t name, uint32_t data) {
    return [=](Record& r) {
        auto& v = r.As<KTREnvironmentVariable_t>();
        v.nameLength = name;
        v.dataLength = data;
        v.name = Text();
        v.data = Raw();
    };
}

Fill AppText(uint32_t source, uint32_t length) {
    return [=](Record& r) {
        auto& t = r.As<KTRAppText_t>();
        t.source = source;
        t.textLength = length;
        t.text = Text();
    };
}

std::vector<AppendCase> AppendCases() {
    return {
        {"CanMessage", 1, sizeof(KTRCANMessage_t), [](Record&) {}, sizeof(KTRCANMessage_t), 0},
        {"FixedRecordOfOddSize", 46, 83, [](Record&) {}, 83, 0},
        {"EnvironmentVariableWithoutPadding", 6, 64, Environment(5, 3), 56, 0},
        {"AppTextFromASource", 65, 59, AppText(1, 3), 51, 3},
        {"AppTextFromSourceZeroIsNotCounted", 65, 59, AppText(0, 3), 51, 3, false},
        {"EnvironmentVariablePaddedByThree", 6, 63, Environment(5, 2), 55, 3},
        {"EnvironmentVariableEmpty", 9, 56, Environment(0, 0), 48, 0},
        {"SerialEventInlineBySecondFlag", 90, 72,
         [](Record& r) { r.As<KTRSerialEvent_t>().flags = TRAVIK_SERIAL_COMPACT_BYTES; }, 64, 0},
        {"SerialEventGeneralWithOneBlock", 90, 77,
         [](Record& r) {
             auto& s = r.As<KTRSerialEvent_t>();
             s.dataLength = 5;
             s.data = Raw();
         },
         69, 1},
        {"GlobalMarkerThreeTexts", 96, 94,
         [](Record& r) {
             auto& m = r.As<KTRGlobalMarker_t>();
             m.groupNameLength = 1;
             m.markerNameLength = 2;
             m.descriptionLength = 3;
             m.groupName = m.markerName = m.description = Text();
         },
         78, 2},
        {"VttControlIsNotPadded", 117, 53,
         [](Record& r) {
             auto& v = r.As<KTRVttCtrl_t>();
             v.dataLength = 5;
             v.data = Raw();
         },
         45, 0},
        {"EthernetRxErrorPaddedWithoutConversion", 102, 57,
         [](Record& r) {
             auto& e = r.As<KTREthernetRxError_t>();
             e.frameDataLength = 5;
             e.frameData = Raw();
         },
         57, 1},
        {"TestStructureConvertsByTwentyEight", 118, 100,
         [](Record& r) {
             auto& t = r.As<KTRTestStructure_t>();
             t.executingObjectNameLength = 2;
             t.textLength = 1;
             t.executingObjectName = t.text = Wide();
         },
         72, 0},
        {"DiagRequestConvertsByTwentyFour", 119, 83,
         [](Record& r) {
             auto& d = r.As<KTRDiagRequestInterpretation_t>();
             d.ecuQualifierLength = 1;
             d.serviceQualifierLength = 2;
             d.ecuQualifier = d.serviceQualifier = Text();
         },
         59, 0},
        {"EthernetFrameExIsNotPadded", 121, 69,
         [](Record& r) {
             auto& f = r.As<KTREthernetFrameEx_t>();
             f.frameLength = 5;
             f.frameData = Raw();
         },
         69, 0},
        {"CommunicationObject", 124, 53,
         [](Record& r) {
             auto& c = r.As<KTRCommunicationObject_t>();
             c.header.clientIndex = 16;
             c.nameLength = 2;
             c.dataLength = 3;
             c.name = c.data = Text();
         },
         53, 0},
        {"DistributedObjectChange", 132, 37,
         [](Record& r) {
             auto& c = r.As<KTRDistributedObjectChange_t>();
             c.header.clientIndex = 4;
             c.pathLength = 1;
             c.path = Text();
         },
         37, 0},
    };
}

class RecordAppendTest : public ::testing::TestWithParam<AppendCase> {};

// uncompressedFileSize grows by the object and its padding, and only the
// padding counts as extra bytes of the object; the object after it begins
// behind the padding.
TEST_P(RecordAppendTest, CountsTheObjectAndItsPadding) {
    const AppendCase& c = GetParam();
    Record record = Make(c.type, c.hostObjectSize, c.fill);
    ScratchFile file;
    LevelZeroWriter writer(file);
    const uint64_t before = writer.Session().statistics.uncompressedFileSize;
    ASSERT_TRUE(writer.Write(record.base()));
    EXPECT_EQ(record.base()->objectSize, c.fileObjectSize);
    EXPECT_EQ(writer.Session().statistics.uncompressedFileSize - before,
              c.fileObjectSize + c.padding);
    EXPECT_EQ(writer.Session().extraBytesThisObject, c.padding);
    EXPECT_EQ(writer.Session().statistics.objectCount, c.counted ? 1u : 0u);
    EXPECT_EQ(writer.Session().lastObjectTimestamp, c.counted ? 1000u : 0u);

    const Bytes stream = writer.Close();
    ASSERT_GE(stream.size(), c.fileObjectSize + c.padding + kSentinelSize);
    EXPECT_EQ(Get32(stream, 8), c.fileObjectSize);
    EXPECT_EQ(Bytes(stream.begin() + c.fileObjectSize,
                    stream.begin() + c.fileObjectSize + c.padding),
              Bytes(c.padding, 0));
    const auto sentinel = stream.begin() + c.fileObjectSize + c.padding;
    EXPECT_EQ(Bytes(sentinel, sentinel + kSentinelSize), SentinelBytes());
}

INSTANTIATE_TEST_SUITE_P(Records, RecordAppendTest, ::testing::ValuesIn(AppendCases()),
                         [](const ::testing::TestParamInfo<AppendCase>& info) {
                             return info.param.name;
                         });

// A record whose objectSize the host set larger than its blocks fails the
// write's size check but stays in the file as appended. Reading it takes
// the fixed part, the blocks by their lengths and the padding by their sum,
// so the object behind it still reads.
TEST(RecordLongerThanItsBlocks, ReadsByItsLengthsAndTheNextObjectFollows) {
    for (const AppendCase& c : AppendCases()) {
        // Fixed records have no lengths; self-describing ones are read
        // whole, by their objectSize.
        if (!travik::FindVariableRecord(c.type) || c.type >= kFirstSelfDescribingType) continue;
        SCOPED_TRACE(c.name);
        constexpr uint32_t kOverstated = 8;
        Record written = Make(c.type, c.hostObjectSize + kOverstated, c.fill);
        ScratchFile file;
        {
            LevelZeroWriter writer(file);
            EXPECT_FALSE(writer.Write(written.base()));
            EXPECT_EQ(writer.Session().statistics.objectCount, c.counted ? 1u : 0u)
                << "appended and counted";
        }

        HANDLE h = TRCreateFile(file.c_str(), TRAVIK_ACCESS_READ);
        ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
        Record read(0, 0);
        ASSERT_TRUE(TRPeekObject(h, read.base()));
        EXPECT_EQ(read.base()->objectSize, c.fileObjectSize + kOverstated);
        ASSERT_TRUE(TRReadObjectSecure(h, read.base(), GetStaticSize(read.base())));
        EXPECT_EQ(read.base()->objectSize, c.hostObjectSize + kOverstated);
        EXPECT_TRUE(TRFreeObject(h, read.base()));
        Bytes next(kSentinelSize);
        ASSERT_TRUE(TRPeekObject(h, AsHeader(next)));
        ASSERT_TRUE(TRReadObjectSecure(h, AsHeader(next), next.size()));
        EXPECT_EQ(next, SentinelBytes());
        TRCloseHandle(h);
    }
}

// Where the buffers of one read lie: each pointer's distance from the
// first, which is the block's start and the scratch block itself, and the
// scratch block's size afterwards. Text buffers take one byte more than
// their length, raw ones none, each rounded up to 8.
struct BlockCase {
    std::string name;
    uint32_t type;
    uint32_t hostObjectSize;
    Fill fill;
    std::vector<uint32_t> pointerOffsets;  // in the memory record, in block order
    std::vector<ptrdiff_t> distances;      // of each buffer from the first
    std::vector<uint32_t> lengths;         // of each block, in bytes
    uint32_t terminator;                   // zero bytes behind each buffer's data
    uint32_t capacity;                     // of the scratch block after the read
};

void PrintTo(const BlockCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<BlockCase> BlockCases() {
    const auto serial = [](uint32_t first, uint32_t second) {
        return [=](Record& r) {
            auto& s = r.As<KTRSerialEvent_t>();
            s.dataLength = first;
            s.data2Length = second;
            s.data = s.data2 = Raw();
        };
    };
    const auto packet = [](uint32_t length) {
        return [=](Record& r) {
            auto& p = r.As<KTRMOSTPkt_t>();
            p.pktDataLength = length;
            p.pktData = Raw();
        };
    };
    return {
        {"EnvironmentVariableEmpty", 6, 56, Environment(0, 0), {40, 48}, {0, 8}, {0, 0}, 1, 32},
        {"EnvironmentVariableSmall", 6, 64, Environment(5, 3), {40, 48}, {0, 8}, {5, 3}, 1, 32},
        {"EnvironmentVariableNameOfEight", 7, 64, Environment(8, 0), {40, 48}, {0, 16}, {8, 0}, 1,
         32},
        {"SerialEventRawOfEight", 90, 83, serial(8, 3), {56, 64}, {0, 8}, {8, 3}, 0, 32},
        {"SerialEventRawOfNine", 90, 84, serial(9, 3), {56, 64}, {0, 16}, {9, 3}, 0, 32},
        {"MostPacketRawOfEight", 32, 80, packet(8), {64}, {0}, {8}, 0, 16},
        {"AppTextOfEight", 65, 64, AppText(1, 8), {48}, {0}, {8}, 1, 32},
        {"AppTextOfSeven", 65, 63, AppText(1, 7), {48}, {0}, {7}, 1, 16},
        {"DiagRequestTexts", 119, 95,
         [](Record& r) {
             auto& d = r.As<KTRDiagRequestInterpretation_t>();
             d.ecuQualifierLength = 7;
             d.variantQualifierLength = 8;
             d.ecuQualifier = d.variantQualifier = d.serviceQualifier = Text();
         },
         {56, 64, 72},
         {0, 8, 24},
         {7, 8, 0},
         1,
         64},
        {"AttributeEventTexts", 131, 54,
         [](Record& r) {
             auto& a = r.As<KTRAttributeEvent_t>();
             a.header.clientIndex = 16;
             a.text1Length = 1;
             a.text3Length = 3;
             a.text4Length = 2;
             a.text1 = a.text2 = a.text3 = a.text4 = Text();
         },
         {48, 56, 64, 72},
         {0, 8, 16, 24},
         {1, 0, 3, 2},
         1,
         64},
    };
}

const uint8_t* PointerAt(Record& record, uint32_t offset) {
    const uint8_t* p;
    std::memcpy(&p, record.bytes() + offset, sizeof p);
    return p;
}

class BufferBlockTest : public ::testing::TestWithParam<BlockCase> {};

TEST_P(BufferBlockTest, BuffersLieInOneBlockLentFromTheScratchBlock) {
    const BlockCase& c = GetParam();
    ScratchFile file;
    {
        Record written = Make(c.type, c.hostObjectSize, c.fill);
        LevelZeroWriter writer(file);
        ASSERT_TRUE(writer.Write(written.base()));
    }
    HANDLE h = TRCreateFile(file.c_str(), TRAVIK_ACCESS_READ);
    ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
    const KScratchCache& scratch = static_cast<KTRFile*>(h)->objectScratch;
    Record read(0, 0);
    ASSERT_TRUE(TRPeekObject(h, read.base()));
    ASSERT_TRUE(TRReadObjectSecure(h, read.base(), GetStaticSize(read.base())));
    EXPECT_EQ(read.base()->objectSize, c.hostObjectSize);

    const uint8_t* first = PointerAt(read, c.pointerOffsets[0]);
    EXPECT_EQ(first, scratch.buffer);
    EXPECT_EQ(scratch.inUse, 1u);
    EXPECT_EQ(scratch.capacity, c.capacity);
    for (size_t i = 0; i < c.pointerOffsets.size(); ++i) {
        SCOPED_TRACE("block " + std::to_string(i));
        const uint8_t* p = PointerAt(read, c.pointerOffsets[i]);
        EXPECT_EQ(p - first, c.distances[i]);
        EXPECT_EQ(Bytes(p, p + c.lengths[i]), Bytes(kData, kData + c.lengths[i]));
        EXPECT_EQ(Bytes(p + c.lengths[i], p + c.lengths[i] + c.terminator),
                  Bytes(c.terminator, 0));
    }

    // Freeing gives the block back and leaves the record as it is.
    const Bytes beforeFree(read.bytes(), read.bytes() + GetStaticSize(read.base()));
    EXPECT_TRUE(TRFreeObject(h, read.base()));
    EXPECT_EQ(Bytes(read.bytes(), read.bytes() + beforeFree.size()), beforeFree);
    EXPECT_EQ(scratch.inUse, 0u);
    EXPECT_EQ(scratch.capacity, c.capacity);
    EXPECT_EQ(scratch.buffer, first);
    TRCloseHandle(h);
}

INSTANTIATE_TEST_SUITE_P(Records, BufferBlockTest, ::testing::ValuesIn(BlockCases()),
                         [](const ::testing::TestParamInfo<BlockCase>& info) {
                             return info.param.name;
                         });

// Four buffers in one block at the rounded sizes of their counts; a block
// asked for while the scratch block is lent comes from the heap, and giving
// that back leaves the scratch block lent.
TEST(AllocationHelperLayout, FourBuffersInOneBlockThenAHeapBlockWhileLent) {
    KTRFile file;
    uint8_t* starts[4] = {};
    ASSERT_TRUE(
        file.AllocationHelper(&starts[0], 1, &starts[1], 8, &starts[2], 9, &starts[3], 17));
    EXPECT_EQ(starts[0], file.objectScratch.buffer);
    EXPECT_EQ(starts[1] - starts[0], 8);
    EXPECT_EQ(starts[2] - starts[0], 16);
    EXPECT_EQ(starts[3] - starts[0], 32);
    EXPECT_EQ(file.objectScratch.capacity, 64u) << "56 bytes, grown to the power of two above";
    EXPECT_EQ(file.objectScratch.inUse, 1u);

    uint8_t* heap = nullptr;
    ASSERT_TRUE(file.AllocationHelper(&heap, 200, nullptr, 0, nullptr, 0, nullptr, 0));
    EXPECT_NE(heap, file.objectScratch.buffer);
    EXPECT_EQ(file.objectScratch.capacity, 64u) << "a lent block never grows";
    file.DeallocationHelper(heap);
    EXPECT_EQ(file.objectScratch.inUse, 1u);

    uint8_t* const lent = file.objectScratch.buffer;
    file.DeallocationHelper(lent);
    EXPECT_EQ(file.objectScratch.inUse, 0u);
    EXPECT_EQ(file.objectScratch.buffer, lent);
    EXPECT_EQ(file.objectScratch.capacity, 64u);
}

// The self-describing writers append the header and fixed part as the host
// filled them: the fixed-part length in the header is the host's, and the
// fixed part written is the record's own length whatever it says.
TEST(SelfDescribingWrite, KeepsTheHostsFixedPartLength) {
    for (const uint16_t stated : {uint16_t(0), uint16_t(7), uint16_t(40)}) {
        SCOPED_TRACE(stated);
        Record record = Make(124, 53, [=](Record& r) {
            auto& c = r.As<KTRCommunicationObject_t>();
            c.header.clientIndex = stated;
            c.communicationObjectType = 0x11223344u;
            c.nameLength = 2;
            c.dataLength = 3;
            c.name = c.data = Text();
        });
        const Bytes expectedFixed(record.bytes(), record.bytes() + 48);
        ScratchFile file;
        LevelZeroWriter writer(file);
        ASSERT_TRUE(writer.Write(record.base()));
        EXPECT_EQ(record.base()->objectSize, 53u);
        EXPECT_EQ(record.As<KTRCommunicationObject_t>().header.clientIndex, stated);
        const Bytes stream = writer.Close();
        ASSERT_GE(stream.size(), 53u + kSentinelSize);
        EXPECT_EQ(Bytes(stream.begin(), stream.begin() + 48), expectedFixed);
        const Bytes texts = {kData[0], kData[1], kData[0], kData[1], kData[2]};
        EXPECT_EQ(Bytes(stream.begin() + 48, stream.begin() + 53), texts);
        EXPECT_EQ(Bytes(stream.begin() + 53, stream.begin() + 53 + kSentinelSize),
                  SentinelBytes());
    }
}

// A header shorter than 32 bytes gives the record only the extension bytes
// it holds: the fixed-part length comes from the file when the header
// reaches offset 20 and is the cleared record's 0 otherwise, and the fixed
// part begins where the header ends.
TEST(SelfDescribingRead, ShortHeaderGivesOnlyTheExtensionBytesItHolds) {
    for (const uint16_t headerSize : {uint16_t(16), uint16_t(24)}) {
        SCOPED_TRACE(headerSize);
        Bytes object = travik_test::MakeObject(124, headerSize + 16 + 5, 7, headerSize);
        if (headerSize > 20) travik_test::Put16(object, 20, 16);
        travik_test::Put32(object, headerSize + 8, 2);
        travik_test::Put32(object, headerSize + 12, 3);
        std::memcpy(&object[headerSize + 16], "hiabc", 5);
        ScratchFile file;
        {
            LevelZeroWriter writer(file);
            ASSERT_TRUE(writer.Session().Write(0, object.data(), uint32_t(object.size())));
        }

        HANDLE h = TRCreateFile(file.c_str(), TRAVIK_ACCESS_READ);
        ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
        Record read(0, 0);
        ASSERT_TRUE(TRPeekObject(h, read.base()));
        ASSERT_TRUE(TRReadObjectSecure(h, read.base(), sizeof(KTRCommunicationObject_t)));
        const auto& got = read.As<KTRCommunicationObject_t>();
        Bytes header(object.begin() + 16, object.begin() + headerSize);
        header.resize(16, 0);
        EXPECT_EQ(Bytes(read.bytes() + 16, read.bytes() + 32), header);
        if (headerSize > 20) {
            EXPECT_EQ(Bytes(read.bytes() + 32, read.bytes() + 40),
                      Bytes(object.begin() + headerSize, object.begin() + headerSize + 8));
            EXPECT_STREQ(got.name, "hi");
            EXPECT_STREQ(got.data, "abc");
        } else {
            EXPECT_EQ(Bytes(read.bytes() + 32, read.bytes() + 48), Bytes(16, 0));
            EXPECT_STREQ(got.name, "");
            EXPECT_STREQ(got.data, "");
        }
        EXPECT_TRUE(TRFreeObject(h, read.base()));
        Bytes next(kSentinelSize);
        ASSERT_TRUE(TRPeekObject(h, AsHeader(next)));
        EXPECT_EQ(AsHeader(next)->objectType, kSentinelType) << "the whole body was consumed";
        TRCloseHandle(h);
    }
}

// A failed write of the extended Ethernet layout leaves the record with the
// 30 it stored at offset 32 and objectSize as the host set it.
TEST(EthernetExWrite, FailureKeepsTheStatedFieldsLength) {
    for (const uint32_t type : {120u, 121u, 122u, 123u}) {
        SCOPED_TRACE(type);
        Record record = Make(type, 64 + 4, [](Record& r) {
            auto& f = r.As<KTREthernetFrameEx_t>();
            f.structLength = 0;
            f.frameLength = 4;
            f.frameData = nullptr;
        });
        ScratchFile file;
        LevelZeroWriter writer(file);
        EXPECT_FALSE(writer.Write(record.base()));
        EXPECT_EQ(record.As<KTREthernetFrameEx_t>().structLength, 30);
        EXPECT_EQ(record.base()->objectSize, 68u);
    }
}

// Flags select the inline form by the bits of value 4 and 8 only.
struct SerialFlagsCase {
    uint32_t flags;
    bool inlineForm;
};

class SerialEventFlagsTest : public ::testing::TestWithParam<SerialFlagsCase> {};

TEST_P(SerialEventFlagsTest, InlineFormHoldsItsDataInTheRecord) {
    const SerialFlagsCase c = GetParam();
    Record written = Make(90, c.inlineForm ? 72 : 72 + 16, [&](Record& r) {
        auto& s = r.As<KTRSerialEvent_t>();
        s.flags = c.flags;
        // Inline: these 16 bytes are the data; general: block 1 of 16 bytes.
        s.dataLength = 16;
        s.data2Length = 0;
        s.data = Raw();
        s.data2 = nullptr;
    });
    const Bytes inlineBytes(written.bytes() + 48, written.bytes() + 64);
    ScratchFile file;
    {
        LevelZeroWriter writer(file);
        ASSERT_TRUE(writer.Write(written.base()));
        EXPECT_EQ(written.base()->objectSize, c.inlineForm ? 64u : 80u);
    }

    HANDLE h = TRCreateFile(file.c_str(), TRAVIK_ACCESS_READ);
    ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
    const KScratchCache& scratch = static_cast<KTRFile*>(h)->objectScratch;
    Record read(0, 0);
    ASSERT_TRUE(TRPeekObject(h, read.base()));
    ASSERT_TRUE(TRReadObjectSecure(h, read.base(), sizeof(KTRSerialEvent_t)));
    const auto& got = read.As<KTRSerialEvent_t>();
    EXPECT_EQ(got.header.base.objectSize, c.inlineForm ? 72u : 88u);
    if (c.inlineForm) {
        EXPECT_EQ(Bytes(read.bytes() + 48, read.bytes() + 64), inlineBytes);
        EXPECT_EQ(scratch.buffer, nullptr) << "nothing allocated";
    } else {
        EXPECT_EQ(got.data, scratch.buffer);
        EXPECT_EQ(Bytes(got.data, got.data + 16), Bytes(kData, kData + 16));
        EXPECT_EQ(got.data2, nullptr);
    }
    EXPECT_TRUE(TRFreeObject(h, read.base()));
    EXPECT_EQ(scratch.inUse, 0u);
    TRCloseHandle(h);
}

INSTANTIATE_TEST_SUITE_P(Flags, SerialEventFlagsTest,
                         ::testing::Values(SerialFlagsCase{4, true}, SerialFlagsCase{8, true},
                                           SerialFlagsCase{12, true}, SerialFlagsCase{0x1F, true},
                                           SerialFlagsCase{0, false}, SerialFlagsCase{0x13, false},
                                           SerialFlagsCase{0xFFFFFFF3u, false}),
                         [](const ::testing::TestParamInfo<SerialFlagsCase>& info) {
                             return "Flags" + std::to_string(info.param.flags);
                         });

}  // namespace
