// Variable-length records whose layout departs from the common pattern:
// inline serial data, three-text records, the extended Ethernet layout with
// other fixed-field lengths, self-describing records with other header and
// fixed-part lengths, and the objectSize conventions the write path checks.
//
// Objects of a layout the writer never produces are written as raw bytes
// into the object stream (the session's Write); a small object of a type
// without a row follows each, so a reader that consumed the wrong number of
// bytes is caught at the next peek.
#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "RecordHeader.h"
#include "TestFiles.h"
#include "travik.h"
#include "travikfile.h"

namespace {

using travik_test::ScratchFile;
using Bytes = std::vector<uint8_t>;

// Offset in the file of the first object's first byte: past the file header and the header of the
// first container. It is usable as an object offset only because the fixture writes at level 0,
// which stores container data uncompressed.
constexpr size_t kFirstObject = travik::kFileHeaderSize + travik::kContainerHeaderSize;
constexpr uint32_t kSentinelType = 200;
// 16 header bytes plus 8 bytes of filler.
constexpr uint32_t kSentinelSize = 24;

// Stores the low `width` bytes of `v` in little-endian order, whatever the host's byte order.
// `width` must not exceed 4, since shifting a 32-bit value by 32 or more is undefined. `at()`
// throws on an offset past the end instead of writing there.
void PutLE(Bytes& b, size_t at, size_t width, uint32_t v) {
    for (size_t i = 0; i < width; ++i) b.at(at + i) = static_cast<uint8_t>(v >> (8 * i));
}
void Put16(Bytes& b, size_t at, uint16_t v) {
    PutLE(b, at, 2, v);
}
void Put32(Bytes& b, size_t at, uint32_t v) {
    PutLE(b, at, 4, v);
}

// The first 32 bytes of an object with a 32-byte header, then zeros.
Bytes ObjectBytes(uint32_t type, uint32_t objectSize,
                  uint16_t headerSize = travik::kObjectHeaderSize) {
    // `objectSize` must be at least 20, because the fields below reach up to byte 19. The value
    // goes into the header as given, so callers pass the size in the file's convention, not that
    // of the in-memory record.
    Bytes b(objectSize, 0);
    std::memcpy(b.data(), "LOBJ", 4);
    Put16(b, 4, headerSize);
    Put16(b, 6, 1);
    Put32(b, 8, objectSize);
    Put32(b, 12, type);
    Put32(b, 16, TRAVIK_TIME_ONE_NANS);
    return b;
}

// Points one of a record's texts at `text` and states its length, the
// terminator not counted.
template <typename Char, size_t N>
void SetText(uint32_t& length, Char*& pointer, Char (&text)[N]) {
    // N is deduced from the array and includes the terminator, so the length counts characters,
    // not bytes: L"ab" has N = 3 and gives 2. The record only borrows the array, which must stay
    // alive until the record has been written.
    length = N - 1;
    pointer = text;
}

Bytes SentinelBytes() {
    // The 0x5A filler stays visible in bytes 16 to 23, behind the 16-byte header, so comparing the
    // whole sentinel also checks its body.
    Bytes s(kSentinelSize, 0x5A);
    std::memcpy(s.data(), "LOBJ", 4);
    Put16(s, 4, 16);
    Put16(s, 6, 1);
    Put32(s, 8, kSentinelSize);
    Put32(s, 12, kSentinelType);
    return s;
}

// Writes one or more objects and the sentinel to a file of its own, then checks both the raw bytes
// of the stream and what the read calls return. Reading must come after WriteFile, since closing
// the write handle is what puts the last container into the file.
class VariableRecordEdgeTest : public ::testing::Test {
protected:
    void TearDown() override {
        // Runs after a failed ASSERT too, so reader handles are closed on every way out of a test,
        // and before path_ is destroyed.
        for (HANDLE h : readers_) TRCloseHandle(h);
    }

    // Writes at compression level 0 what `body` writes, then the sentinel.
    template <typename Body>
    void WriteFile(Body body) {
        HANDLE h = TRCreateFile(path_.c_str(), TRAVIK_ACCESS_WRITE);
        // An ASSERT here returns from WriteFile only. The calling test goes on and fails at its
        // later checks.
        ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
        // Level 0 leaves the object bytes uncompressed in the file, which lets Stream() compare
        // them without inflating anything.
        ASSERT_TRUE(TRSetWriteOptions(h, 0, 0));
        body(h);
        Bytes sentinel = SentinelBytes();
        // This write has to succeed even when `body` made a write that was refused, so the tests
        // of refused records also check that such a refusal leaves the session usable.
        EXPECT_TRUE(TRWriteObject(h, reinterpret_cast<KTRObjectHeaderBase_t*>(sentinel.data())));
        EXPECT_TRUE(TRCloseHandle(h));
    }
    // Writes the one record, then the sentinel.
    template <typename Record>
    void WriteRecord(Record& record) {
        // The record is taken by reference because writing changes it: objectSize is turned into
        // the file's convention, and tests look at the record afterwards.
        WriteFile([&](HANDLE h) { EXPECT_TRUE(TRWriteObject(h, &record.header.base)); });
    }
    void WriteRawObject(const Bytes& object) {
        WriteFile([&](HANDLE h) {
            // Goes past TRWriteObject and its size check, so an object with any header or
            // fixed-part length can be put into the stream as it stands.
            EXPECT_TRUE(static_cast<KTRFile*>(h)->Write(0, object.data(), object.size()));
        });
    }

    // The fixture keeps the handle and closes it in TearDown. A test must not close it as well.
    HANDLE OpenForReading() {
        HANDLE h = TRCreateFile(path_.c_str(), TRAVIK_ACCESS_READ);
        EXPECT_NE(h, TRAVIK_INVALID_HANDLE);
        readers_.push_back(h);
        return h;
    }
    // Peeks the first object and reads it into `record`.
    template <typename Record>
    bool ReadFirst(HANDLE h, Record& record) {
        // The 0xEE fill makes fields the read does not set stand out: a null pointer or a zero
        // found later was put there by the read, not left over from a cleared record.
        std::memset(&record, 0xEE, sizeof record);
        // The peek fills in the base header, which the read then works from, so the order matters.
        // A false result can come from either call. After a successful read the caller passes the
        // record to TRFreeObject to give back the blocks its pointers refer to.
        if (!TRPeekObject(h, &record.header.base)) return false;
        return TRReadObjectSecure(h, &record.header.base, sizeof record) != 0;
    }

    // The object stream: the data of the file's first container.
    Bytes Stream() const {
        // The result runs to the end of the file and so also holds what follows the first
        // container. Tests therefore compare at offsets from the front and do not rely on its
        // size.
        const Bytes file = travik_test::ReadBytes(path_.path());
        return Bytes(file.begin() + kFirstObject, file.end());
    }
    void ExpectSentinelAt(size_t offset) const {
        const Bytes stream = Stream();
        const Bytes sentinel = SentinelBytes();
        // Checked first because the iterators below would otherwise run past the end of a short
        // stream.
        ASSERT_GE(stream.size(), offset + sentinel.size());
        EXPECT_EQ(Bytes(stream.begin() + offset, stream.begin() + offset + sentinel.size()),
                  sentinel);
    }
    static void ExpectSentinelNext(HANDLE h) {
        // A peek needs only the base header. Finding the sentinel's type and size here shows that
        // the reader stands exactly at the end of the object before it, whether that object was
        // read or refused.
        KTRObjectHeaderBase_t header{};
        ASSERT_TRUE(TRPeekObject(h, &header));
        EXPECT_EQ(header.objectType, kSentinelType);
        EXPECT_EQ(header.objectSize, kSentinelSize);
    }
    // The handle is the session object itself, so a cast reaches its scratch cache. Tests use
    // `inUse` to see whether a block is held, and `buffer` to see whether one was ever needed.
    static KScratchCache& Scratch(HANDLE h) { return static_cast<KTRFile*>(h)->objectScratch; }

    ScratchFile path_;
    std::vector<HANDLE> readers_;
};

TEST_F(VariableRecordEdgeTest, SerialEventInlineFormHasNoBlocks) {
    KTRSerialEvent_t event{};
    // 72 is the size of the record in memory, with its two 8-byte pointers. The file's form has 64
    // bytes, and the write changes objectSize to that.
    travik::FillRecordHeader(event.header, 90, 72);
    event.flags = TRAVIK_SERIAL_SINGLE_BYTE;
    uint8_t inlineData[16];
    for (int i = 0; i < 16; ++i) inlineData[i] = static_cast<uint8_t>(0xA0 + i);
    // The 16 inline bytes lie over both length fields and the first pointer. Only the flag tells
    // the forms apart: taken as a length, the first four bytes would be 0xA3A2A1A0.
    std::memcpy(&event.dataLength, inlineData, sizeof inlineData);
    WriteRecord(event);
    EXPECT_EQ(event.header.base.objectSize, 64u);

    const Bytes stream = Stream();
    EXPECT_EQ(stream[8], 64);
    EXPECT_EQ(0, std::memcmp(&stream[48], inlineData, 16));
    ExpectSentinelAt(64);

    HANDLE h = OpenForReading();
    KTRSerialEvent_t got;
    ASSERT_TRUE(ReadFirst(h, got));
    EXPECT_EQ(got.header.base.objectSize, 72u);
    EXPECT_EQ(0, std::memcmp(&got.dataLength, inlineData, 16));
    // No scratch buffer was ever allocated, yet TRFreeObject below must still succeed for a record
    // without blocks.
    EXPECT_EQ(Scratch(h).buffer, nullptr);
    EXPECT_TRUE(TRFreeObject(h, &got.header.base));
    ExpectSentinelNext(h);
}

TEST_F(VariableRecordEdgeTest, SerialEventGeneralFormWithoutDataStillHoldsABlock) {
    KTRSerialEvent_t event{};
    travik::FillRecordHeader(event.header, 90, 72);
    WriteRecord(event);
    ExpectSentinelAt(64);

    HANDLE h = OpenForReading();
    KTRSerialEvent_t got;
    ASSERT_TRUE(ReadFirst(h, got));
    // With both lengths zero the first pointer still refers to a block while the second is null.
    // The record thus counts as one use of the scratch cache until it is freed.
    EXPECT_NE(got.data, nullptr);
    EXPECT_EQ(got.data2, nullptr);
    EXPECT_EQ(Scratch(h).inUse, 1u);
    EXPECT_TRUE(TRFreeObject(h, &got.header.base));
    EXPECT_EQ(Scratch(h).inUse, 0u);
}

TEST_F(VariableRecordEdgeTest, GlobalMarkerTextsShareOneBlock) {
    char group[] = "a", marker[] = "bc", description[] = "def";
    KTRGlobalMarker_t record{};
    // 88 bytes of record and 1 + 2 + 3 characters make 94 in memory. The file has 72 bytes in
    // place of the 88, so the same object states 78 there, and reading turns 78 back into 94.
    travik::FillRecordHeader(record.header, 96, 88 + 6);
    SetText(record.groupNameLength, record.groupName, group);
    SetText(record.markerNameLength, record.markerName, marker);
    SetText(record.descriptionLength, record.description, description);
    WriteRecord(record);

    const Bytes stream = Stream();
    EXPECT_EQ(stream[8], 78);
    // The texts lie end to end without terminators. Two padding bytes bring the object from 78 to
    // 80, but objectSize does not count them.
    EXPECT_EQ(Bytes(stream.begin() + 72, stream.begin() + 80),
              Bytes({'a', 'b', 'c', 'd', 'e', 'f', 0, 0}));
    ExpectSentinelAt(80);

    HANDLE h = OpenForReading();
    KTRGlobalMarker_t got;
    ASSERT_TRUE(ReadFirst(h, got));
    EXPECT_EQ(got.header.base.objectSize, 94u);
    EXPECT_STREQ(got.groupName, "a");
    EXPECT_STREQ(got.markerName, "bc");
    EXPECT_STREQ(got.description, "def");
    // In memory each text gets a terminator and starts on a multiple of 8: "a" needs 2 bytes and
    // takes 8, "bc" needs 3 and takes 8.
    EXPECT_EQ(got.markerName - got.groupName, 8);
    EXPECT_EQ(got.description - got.markerName, 8);
    EXPECT_TRUE(TRFreeObject(h, &got.header.base));
    ExpectSentinelNext(h);
}

TEST_F(VariableRecordEdgeTest, TestStructureWideTextsWithAnEmptyOne) {
    wchar_t executing[] = L"ab", text[] = L"c";
    KTRTestStructure_t record{};
    // The size counts bytes while the length fields count characters: three characters of 4 bytes
    // make 12. The expected numbers hold where wchar_t has 4 bytes.
    travik::FillRecordHeader(record.header, 118, 88 + 4 * 3);
    SetText(record.executingObjectNameLength, record.executingObjectName, executing);
    // The name's pointer stays null. With a length of zero that is accepted, and reading gives
    // back an empty text rather than null.
    record.nameLength = 0;
    SetText(record.textLength, record.text, text);
    WriteRecord(record);
    EXPECT_EQ(record.header.base.objectSize, 72u);

    const Bytes stream = Stream();
    EXPECT_EQ(stream[8], 72);
    EXPECT_EQ(Bytes(stream.begin() + 60, stream.begin() + 72),
              Bytes({'a', 0, 0, 0, 'b', 0, 0, 0, 'c', 0, 0, 0}));
    ExpectSentinelAt(72);

    HANDLE h = OpenForReading();
    KTRTestStructure_t got;
    ASSERT_TRUE(ReadFirst(h, got));
    EXPECT_EQ(got.header.base.objectSize, 100u);
    EXPECT_STREQ(got.executingObjectName, L"ab");
    EXPECT_STREQ(got.text, L"c");
    ASSERT_NE(got.name, nullptr);
    EXPECT_EQ(got.name[0], L'\0');
    // One block of 16 + 8 + 8 bytes: two characters and a terminator, then
    // a lone terminator, then one character and a terminator.
    EXPECT_EQ(reinterpret_cast<char*>(got.name) - reinterpret_cast<char*>(got.executingObjectName),
              16);
    EXPECT_EQ(reinterpret_cast<char*>(got.text) - reinterpret_cast<char*>(got.name), 8);
    EXPECT_TRUE(TRFreeObject(h, &got.header.base));
}

// An extended Ethernet frame whose file states `fieldsLength` bytes of fixed
// fields, with the frame length where the record has it and `dataLength`
// bytes of data.
Bytes EthernetExWithFields(uint16_t fieldsLength, uint32_t dataLength = 6) {
    // 34 is the 32-byte header plus the 2 bytes that state `fieldsLength`. With 40 bytes of fields
    // and 6 of data the object has 34 + 40 + 6 = 80 bytes.
    const uint32_t objectSize = 34 + fieldsLength + dataLength;
    Bytes b = ObjectBytes(120, objectSize);
    Put16(b, 32, fieldsLength);
    // Each field byte holds its own offset, so a field copied from the wrong place shows up in a
    // comparison.
    for (uint32_t i = 34; i < 34u + fieldsLength; ++i) b[i] = static_cast<uint8_t>(i);
    // The frame length sits at byte 54, which is bytes 20 and 21 of the fixed fields, so they must
    // be at least 22 bytes long to contain it.
    if (fieldsLength >= 22) Put16(b, 54, static_cast<uint16_t>(dataLength));
    for (uint32_t i = 0; i < dataLength; ++i) {
        b[34 + fieldsLength + i] = static_cast<uint8_t>(0xD0 + i);
    }
    return b;
}

TEST_F(VariableRecordEdgeTest, EthernetExPassesOverFixedFieldsItDoesNotKnow) {
    const Bytes object = EthernetExWithFields(40);
    WriteRawObject(object);

    HANDLE h = OpenForReading();
    KTREthernetFrameEx_t got;
    ASSERT_TRUE(ReadFirst(h, got));
    EXPECT_EQ(got.header.base.objectSize, 80u);
    EXPECT_EQ(got.structLength, 40);
    // The record knows 30 bytes of fixed fields, bytes 34 to 63. The other 10 stated bytes are
    // skipped, so the frame data is found at 34 + 40 = 74, not at 64.
    EXPECT_EQ(0, std::memcmp(reinterpret_cast<uint8_t*>(&got) + 34, &object[34], 30));
    ASSERT_EQ(got.frameLength, 6);
    ASSERT_NE(got.frameData, nullptr);
    EXPECT_EQ(0, std::memcmp(got.frameData, &object[74], 6));
    EXPECT_TRUE(TRFreeObject(h, &got.header.base));
    ExpectSentinelNext(h);
}

TEST_F(VariableRecordEdgeTest, EthernetExWithFixedFieldsShortOfTheFrameLengthIsRefused) {
    // The fields end at byte 54, just before the frame length, so nothing states how long the 6
    // data bytes behind them are.
    WriteRawObject(EthernetExWithFields(20));

    HANDLE h = OpenForReading();
    KTREthernetFrameEx_t got;
    EXPECT_FALSE(ReadFirst(h, got));
    // The refused read must not keep a scratch block, as the caller has no record to free. It must
    // also use up the object, so that the sentinel comes next.
    EXPECT_EQ(Scratch(h).inUse, 0u);
    ExpectSentinelNext(h);
}

TEST_F(VariableRecordEdgeTest, EthernetExWithFixedFieldsShortOfTheFrameLengthAndNoDataReads) {
    // Differs from the refused case only in having no data: the frame length, absent from the
    // file, is taken as 0, and that agrees with the 0 bytes left after the fields.
    const Bytes object = EthernetExWithFields(20, 0);
    WriteRawObject(object);

    HANDLE h = OpenForReading();
    KTREthernetFrameEx_t got;
    ASSERT_TRUE(ReadFirst(h, got));
    EXPECT_EQ(got.structLength, 20);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&got);
    EXPECT_EQ(0, std::memcmp(bytes + 34, &object[34], 20));
    EXPECT_EQ(Bytes(bytes + 54, bytes + 64), Bytes(10, 0))
        << "fields beyond L keep the cleared record";
    EXPECT_EQ(got.frameLength, 0);
    EXPECT_EQ(got.frameData, nullptr);
    EXPECT_TRUE(TRFreeObject(h, &got.header.base));
    ExpectSentinelNext(h);
}

TEST_F(VariableRecordEdgeTest, EthernetExWriterStatesItsThirtyBytes) {
    uint8_t frame[3] = {1, 2, 3};
    KTREthernetFrameEx_t record{};
    travik::FillRecordHeader(record.header, 121, 64 + 3);
    // Deliberately not 30: the writer has to put in the length itself, in the host's record as
    // well as in the file.
    record.structLength = 0;
    record.frameLength = 3;
    record.frameData = frame;
    WriteRecord(record);
    EXPECT_EQ(record.structLength, 30);
    const Bytes stream = Stream();
    EXPECT_EQ(stream[32], 30);
    EXPECT_EQ(stream[33], 0);
    // 34 + 30 + 3 = 67, with the sentinel directly behind it: no padding follows this object,
    // although 67 is not a multiple of 4.
    ExpectSentinelAt(67);
}

TEST_F(VariableRecordEdgeTest, TriggerConditionWithLongerFixedPartKeepsTheFieldsItKnows) {
    // The header states 20 bytes of fixed part: the 12 known ones, then 8
    // of a later layout.
    Bytes b = ObjectBytes(128, 32 + 20 + 3 + 4);
    // Bytes 20 and 21 of the header state the length of the fixed part in self-describing records.
    Put16(b, 20, 20);
    Put32(b, 32, 7);
    Put32(b, 36, 3);
    Put32(b, 40, 4);
    std::memset(&b[44], 0xCC, 8);
    // The texts start at 32 + 20 = 52. A reader that assumed the known 12 bytes would start at 44,
    // inside the 0xCC filler. The lengths 3 and 4 split the bytes into "abc" and "defg".
    std::memcpy(&b[52], "abcdefg", 7);
    WriteRawObject(b);

    HANDLE h = OpenForReading();
    KTRTriggerCondition_t got;
    ASSERT_TRUE(ReadFirst(h, got));
    EXPECT_EQ(got.state, 7u);
    EXPECT_EQ(got.reserved, 0u) << "bytes 44 to 51 of the object are ignored";
    EXPECT_STREQ(got.triggerBlockName, "abc");
    EXPECT_STREQ(got.triggerCondition, "defg");
    EXPECT_TRUE(TRFreeObject(h, &got.header.base));
    ExpectSentinelNext(h);
}

TEST_F(VariableRecordEdgeTest, DistributedObjectChangeWithoutFixedPartReadsAnEmptyPath) {
    // No fixed part: the 4 bytes behind the header are not the path length.
    Bytes b = ObjectBytes(132, 32 + 4);
    Put16(b, 20, 0);
    // A reader that ignored the stated length of zero would take this 5 for the path length,
    // though no bytes follow it.
    Put32(b, 32, 5);
    WriteRawObject(b);

    HANDLE h = OpenForReading();
    KTRDistributedObjectChange_t got;
    ASSERT_TRUE(ReadFirst(h, got));
    EXPECT_EQ(got.pathLength, 0u);
    ASSERT_NE(got.path, nullptr);
    EXPECT_STREQ(got.path, "");
    EXPECT_TRUE(TRFreeObject(h, &got.header.base));
    ExpectSentinelNext(h);
}

TEST_F(VariableRecordEdgeTest, AttributeEventWithoutSecondText) {
    char text1[] = "a", text3[] = "ccc", text4[] = "dd";
    KTRAttributeEvent_t record{};
    travik::FillRecordHeader(record.header, 131, 48 + 6);
    // Length of the fixed part: the four 4-byte text lengths at bytes 32 to 47. The texts follow
    // at 48, which is why objectSize is 48 + 6 and leaves the four pointers out.
    record.header.clientIndex = 16;
    SetText(record.text1Length, record.text1, text1);
    SetText(record.text3Length, record.text3, text3);
    SetText(record.text4Length, record.text4, text4);
    WriteRecord(record);
    const Bytes stream = Stream();
    EXPECT_EQ(Bytes(stream.begin() + 48, stream.begin() + 54),
              Bytes({'a', 'c', 'c', 'c', 'd', 'd'}));
    ExpectSentinelAt(54);

    HANDLE h = OpenForReading();
    KTRAttributeEvent_t got;
    ASSERT_TRUE(ReadFirst(h, got));
    EXPECT_STREQ(got.text1, "a");
    // The text was null when written but reads back as an empty string.
    ASSERT_NE(got.text2, nullptr);
    EXPECT_STREQ(got.text2, "");
    EXPECT_STREQ(got.text3, "ccc");
    EXPECT_STREQ(got.text4, "dd");
    EXPECT_TRUE(TRFreeObject(h, &got.header.base));
}

TEST_F(VariableRecordEdgeTest, SelfDescribingRecordWithFortyByteHeader) {
    Bytes b = ObjectBytes(124, 40 + 16 + 5, 40);
    // The 16 bytes of fixed part start behind the 40-byte header, so the fields are at 40 to 55
    // and the texts at 56.
    Put16(b, 20, 16);
    for (size_t i = 24; i < 40; ++i) b[i] = static_cast<uint8_t>(0x30 + i);
    Put32(b, 40, 0x11223344);
    Put32(b, 44, 0x55667788);
    Put32(b, 48, 2);
    Put32(b, 52, 3);
    std::memcpy(&b[56], "hiabc", 5);
    WriteRawObject(b);

    HANDLE h = OpenForReading();
    KTRCommunicationObject_t got;
    ASSERT_TRUE(ReadFirst(h, got));
    // The record has room for a 32-byte header only. Its bytes up to 31 are kept, the 8 extra ones
    // are passed over, and the fields still come from byte 40.
    EXPECT_EQ(0, std::memcmp(reinterpret_cast<uint8_t*>(&got) + 16, &b[16], 16));
    EXPECT_EQ(got.communicationObjectType, 0x11223344u);
    EXPECT_EQ(got.reserved, 0x55667788u);
    EXPECT_STREQ(got.name, "hi");
    EXPECT_STREQ(got.data, "abc");
    EXPECT_EQ(got.data - got.name, 8);
    EXPECT_TRUE(TRFreeObject(h, &got.header.base));
    ExpectSentinelNext(h);
}

TEST_F(VariableRecordEdgeTest, EthernetRxErrorCountsItsFixedPartNotItsRecord) {
    uint8_t frame[5] = {9, 8, 7, 6, 5};
    KTREthernetRxError_t record{};
    // 64 + 5 = 69 counts the record with its pointer. This type is checked against 52 bytes of
    // fixed part plus the frame, 57 here, so the write reports failure.
    travik::FillRecordHeader(record.header, 102, 64 + 5);
    record.frameDataLength = 5;
    record.frameData = frame;
    WriteFile([&](HANDLE h) {
        EXPECT_FALSE(TRWriteObject(h, &record.header.base))
            << "the memory convention of other types";
    });
    // Refused by the size check, but appended: frame and padding included.
    const Bytes refused = Stream();
    // The refused object keeps the size the host stated, 69, although its frame ends at byte 57.
    EXPECT_EQ(refused[8], 69);
    EXPECT_EQ(Bytes(refused.begin() + 52, refused.begin() + 58), Bytes({9, 8, 7, 6, 5, 0}));

    ScratchFile second;
    // Set anew to the size the check expects. A second file is used so that the refused object
    // does not precede this one.
    record.header.base.objectSize = 52 + 5;
    HANDLE h = TRCreateFile(second.c_str(), TRAVIK_ACCESS_WRITE);
    ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
    ASSERT_TRUE(TRSetWriteOptions(h, 0, 0));
    EXPECT_TRUE(TRWriteObject(h, &record.header.base));
    EXPECT_EQ(record.header.base.objectSize, 57u);
    ASSERT_TRUE(TRCloseHandle(h));
    const Bytes file = travik_test::ReadBytes(second.path());
    ASSERT_GE(file.size(), kFirstObject + 58);
    EXPECT_EQ(Bytes(file.begin() + kFirstObject + 52, file.begin() + kFirstObject + 58),
              Bytes({9, 8, 7, 6, 5, 0}));
}

TEST_F(VariableRecordEdgeTest, WritingARecordTwiceWithoutResettingItsSizeFails) {
    char name[] = "n";
    KTREnvironmentVariable_t record{};
    // 57 in memory becomes 49 in the file's convention, and the first write leaves 49 in the
    // record. The second write starts from that and fails its size check, so a host that reuses a
    // record has to set objectSize again before each write.
    travik::FillRecordHeader(record.header, 6, 56 + 1);
    SetText(record.nameLength, record.name, name);
    WriteFile([&](HANDLE h) {
        EXPECT_TRUE(TRWriteObject(h, &record.header.base));
        EXPECT_FALSE(TRWriteObject(h, &record.header.base));
    });
}

// A block with a length but no buffer fails the write: nothing of the
// object stays appended, and the host's record keeps its pointers, with
// objectSize in the file's convention. The attribute event's second text
// alone is optional: it is left out, and the size check fails the object
// whose objectSize counted it, which stays appended.
struct NullBlockCase {
    std::string name;
    uint32_t type;
    uint32_t objectSize;                                 // as the host sets it
    std::vector<std::pair<uint32_t, uint32_t>> lengths;  // offset, u32 value
    std::vector<uint32_t> pointers;                      // set to data; the others null
    uint32_t appended;                                   // bytes that stay in the stream
    // What the host's record holds after the failed write, such as 53 for an environment variable
    // that was passed in with 61.
    uint32_t objectSizeAfter;
};

// Lets GoogleTest print a case by its name instead of its raw bytes. It has to be in the namespace
// of NullBlockCase to be found.
void PrintTo(const NullBlockCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<NullBlockCase> NullBlockCases() {
    // Each record has a length above zero whose pointer is left null. In the first row the lengths
    // are 3 and 2, the pointer at 48 is set and the one at 40 is not. A null pointer with length
    // 0, as for the second text in the third-text rows, does not end the write. In the last row
    // the texts count 1 + 3 + 1 + 1 = 6, but without the second only 48 + 3 = 51 bytes are
    // appended while objectSize stays 54.
    return {
        {"EnvironmentVariableName", 6, 56 + 5, {{32, 3}, {36, 2}}, {48}, 0, 53},
        {"EnvironmentVariableData", 6, 56 + 5, {{32, 3}, {36, 2}}, {40}, 0, 53},
        {"GlobalMarkerSecondText", 96, 88 + 6, {{48, 1}, {52, 2}, {56, 3}}, {64, 80}, 0, 78},
        {"SerialEventSecondBlock", 90, 72 + 7, {{48, 5}, {52, 2}}, {56}, 0, 71},
        {"VttControlData", 117, 48 + 2, {{34, 2}}, {}, 0, 42},
        {"TestStructureThirdText", 118, 88 + 12, {{48, 2}, {52, 0}, {56, 1}}, {64}, 0, 72},
        {"CommunicationObjectName", 124, 48 + 5, {{40, 2}, {44, 3}}, {56}, 0, 53},
        {"AttributeEventThirdText", 131, 48 + 2, {{32, 1}, {40, 1}}, {48}, 0, 50},
        {"AttributeEventSecondTextLeftOut",
         131,
         48 + 6,
         {{32, 1}, {36, 3}, {40, 1}, {44, 1}},
         {48, 64, 72},
         48 + 3,
         54},
    };
}

// The base fixture is already a Test, so the parameter comes in through WithParamInterface rather
// than TestWithParam, which would add a second Test base.
class NullBlockTest : public VariableRecordEdgeTest,
                      public ::testing::WithParamInterface<NullBlockCase> {};

TEST_P(NullBlockTest, EndsTheWriteAtThatBlock) {
    const NullBlockCase& c = GetParam();
    static const char kData[16] = "abcdefghijklmno";
    // One zeroed buffer stands for all record types: pointers a case does not list are null. The
    // highest pointer offset is 80, so 96 bytes are enough, and the alignment suits the 8-byte
    // fields.
    alignas(8) uint8_t record[96] = {};
    auto* header = reinterpret_cast<KTRObjectHeader_t*>(record);
    travik::FillRecordHeader(*header, c.type, c.objectSize);
    // These types state the length of their fixed part here; in the cases used it is 16 bytes.
    if (c.type >= 124) header->clientIndex = 16;
    for (const auto& length : c.lengths) {
        // Copied bytewise because an offset need not be a multiple of 4, as with 34.
        std::memcpy(record + length.first, &length.second, 4);
    }
    const char* data = kData;
    for (uint32_t offset : c.pointers) std::memcpy(record + offset, &data, sizeof data);
    // Taken before the write, with only objectSize replaced. The comparison at the end thus also
    // fails if the write leaves any pointer or length changed.
    Bytes expected(record, record + sizeof record);
    std::memcpy(&expected[8], &c.objectSizeAfter, 4);

    WriteFile([&](HANDLE h) {
        // The statistic grows as objects are appended to the buffer, so the difference across the
        // call is what stayed in the stream. It is taken inside the body, before WriteFile adds
        // the sentinel.
        const uint64_t before = static_cast<KTRFile*>(h)->statistics.uncompressedFileSize;
        EXPECT_FALSE(TRWriteObject(h, &header->base));
        EXPECT_EQ(static_cast<KTRFile*>(h)->statistics.uncompressedFileSize - before, c.appended);
    });
    EXPECT_EQ(Bytes(record, record + sizeof record), expected);
}

INSTANTIATE_TEST_SUITE_P(Records, NullBlockTest, ::testing::ValuesIn(NullBlockCases()),
                         [](const ::testing::TestParamInfo<NullBlockCase>& info) {
                             // The case names become part of the test names, so they must be
                             // unique and made of letters and digits.
                             return info.param.name;
                         });

}  // namespace
