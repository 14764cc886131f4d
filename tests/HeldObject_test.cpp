// The object that a time seek or a timestamp peek holds back: it counts in
// objectsRead once the host reads or skips it, like every other object, and
// the timestamp peek gives its time for exactly the header versions that
// carry one.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "LayoutBytes.h"
#include "TestFiles.h"
#include "travik.h"
#include "travikfile.h"

namespace travik_test {
namespace {

constexpr uint32_t kObjects = 100;
constexpr uint32_t kFrameSize = 48;

Bytes Frame(uint32_t n, uint16_t version = 1, uint32_t type = 1) {
    Bytes frame =
        MakeObject(type, kFrameSize, n, kObjectHeaderSize, TRAVIK_TIME_ONE_NANS, 1000ull * n);
    Put16(frame, 6, version);
    return frame;
}

void WriteFrames(const std::string& path, const std::vector<Bytes>& frames) {
    HANDLE h = TRCreateFile(path.c_str(), TRAVIK_ACCESS_WRITE);
    ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
    for (Bytes frame : frames) ASSERT_TRUE(TRWriteObject(h, AsHeader(frame)));
    ASSERT_TRUE(TRCloseHandle(h));
}

uint32_t ObjectsRead(HANDLE h) {
    return Statistics(h).objectsRead;
}

// Peeks and reads the next object; returns it, or nothing.
Bytes ReadNext(HANDLE h) {
    KTRObjectHeaderBase_t header{};
    if (!TRPeekObject(h, &header)) return {};
    Bytes record(header.objectSize);
    *AsHeader(record) = header;
    if (!TRReadObjectSecure(h, AsHeader(record), record.size())) return {};
    return record;
}

class HeldObjectTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<Bytes> frames;
        for (uint32_t n = 0; n < kObjects; ++n) frames.push_back(Frame(n));
        WriteFrames(file_.path(), frames);
        h_ = TRCreateFile(file_.c_str(), TRAVIK_ACCESS_READ);
        ASSERT_NE(h_, TRAVIK_INVALID_HANDLE);
    }
    void TearDown() override { TRCloseHandle(h_); }

    ScratchFile file_;
    HANDLE h_ = TRAVIK_INVALID_HANDLE;
};

TEST_F(HeldObjectTest, SoughtObjectCountsWhenItIsRead) {
    ASSERT_EQ(TRSeekTime(h_, 50000, nullptr, nullptr, 0), 1);
    EXPECT_EQ(ObjectsRead(h_), 50u) << "the held object is not read yet";
    EXPECT_EQ(ReadNext(h_), Frame(50));
    EXPECT_EQ(ObjectsRead(h_), 51u);
    EXPECT_EQ(ReadNext(h_), Frame(51));
    EXPECT_EQ(ObjectsRead(h_), 52u);
}

// An object of a type the library does not interpret is held back and
// handed over the same way.
TEST(HeldObjectBeyondTheTypeTable, SoughtObjectIsHandedOverAndCounts) {
    constexpr uint32_t kType = 200;
    ScratchFile file;
    std::vector<Bytes> frames;
    for (uint32_t n = 0; n < kObjects; ++n) frames.push_back(Frame(n, 1, kType));
    WriteFrames(file.path(), frames);
    HANDLE h = TRCreateFile(file.c_str(), TRAVIK_ACCESS_READ);
    ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
    ASSERT_EQ(TRSeekTime(h, 50000, nullptr, nullptr, 0), 1);
    EXPECT_EQ(ReadNext(h), Frame(50, 1, kType));
    EXPECT_EQ(ObjectsRead(h), 51u);
    EXPECT_EQ(ReadNext(h), Frame(51, 1, kType));
    TRCloseHandle(h);
}

TEST_F(HeldObjectTest, SoughtObjectCountsWhenItIsSkipped) {
    ASSERT_EQ(TRSeekTime(h_, 50000, nullptr, nullptr, 0), 1);
    KTRObjectHeaderBase_t header{};
    ASSERT_TRUE(TRPeekObject(h_, &header));
    ASSERT_TRUE(TRSkipObject(h_, &header));
    EXPECT_EQ(ObjectsRead(h_), 51u);
    EXPECT_EQ(ReadNext(h_), Frame(51));
    EXPECT_EQ(ObjectsRead(h_), 52u);
}

TEST_F(HeldObjectTest, ObjectReadAheadForItsTimeCountsOnceWhenItIsRead) {
    ASSERT_EQ(ReadNext(h_), Frame(0));
    KTRObjectHeaderBase_t header{};
    ASSERT_TRUE(TRPeekObject(h_, &header));
    uint64_t time = 0;
    ASSERT_TRUE(TRPeekTimestamp(h_, &header, &time));
    EXPECT_EQ(time, 1000u);
    EXPECT_EQ(ObjectsRead(h_), 1u);
    Bytes record(kFrameSize);
    *AsHeader(record) = header;
    ASSERT_TRUE(TRReadObjectSecure(h_, AsHeader(record), record.size()));
    EXPECT_EQ(record, Frame(1));
    EXPECT_EQ(ObjectsRead(h_), 2u);
}

// Header versions 1 to 3 carry the time fields; others do not, and their
// object stays held back all the same.
struct VersionCase {
    uint16_t version;
    bool hasTime;
};

class TimestampPeekVersion : public ::testing::TestWithParam<VersionCase> {};

TEST_P(TimestampPeekVersion, GivesTheTimeOnlyForVersionsWithTimeFields) {
    ScratchFile file;
    WriteFrames(file.path(), {Frame(7, GetParam().version), Frame(8)});
    HANDLE h = TRCreateFile(file.c_str(), TRAVIK_ACCESS_READ);
    ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
    KTRObjectHeaderBase_t header{};
    ASSERT_TRUE(TRPeekObject(h, &header));
    uint64_t time = 1;
    EXPECT_EQ(TRPeekTimestamp(h, &header, &time), GetParam().hasTime ? 1 : 0);
    EXPECT_EQ(time, GetParam().hasTime ? 7000u : 1u);
    EXPECT_EQ(static_cast<KTRFile*>(h)->preReadPending, 1u);
    EXPECT_EQ(ReadNext(h), Frame(7, GetParam().version));
    EXPECT_EQ(ReadNext(h), Frame(8));
    EXPECT_TRUE(TRCloseHandle(h));
}

INSTANTIATE_TEST_SUITE_P(BelowAtAndAboveTheBounds, TimestampPeekVersion,
                         ::testing::Values(VersionCase{0, false}, VersionCase{1, true},
                                           VersionCase{2, true}, VersionCase{3, true},
                                           VersionCase{4, false}),
                         [](const ::testing::TestParamInfo<VersionCase>& info) {
                             return "version" + std::to_string(info.param.version);
                         });

// An object that the search could not read is not counted: the search goes
// on behind it and holds the object it finds.
TEST(HeldObjectCount, LeavesOutAnObjectTheSearchCouldNotRead) {
    // A text whose length reaches past its object is refused when read.
    Bytes text = MakeObject(65, 56, 0, kObjectHeaderSize, TRAVIK_TIME_ONE_NANS, 2000);
    Put32(text, 32, 0);
    Put32(text, 40, 100);
    ScratchFile file;
    Bytes bytes = FileHeaderBytes(0);
    Append(bytes, Frame(1));
    Append(bytes, text);
    Append(bytes, Frame(3));
    WriteBytes(file.path(), bytes);
    HANDLE h = TRCreateFile(file.c_str(), TRAVIK_ACCESS_READ);
    ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
    ASSERT_EQ(TRSeekTime(h, 3000, nullptr, nullptr, 0), 1);
    EXPECT_EQ(ObjectsRead(h), 1u) << "the first frame only";
    EXPECT_EQ(ReadNext(h), Frame(3));
    EXPECT_EQ(ObjectsRead(h), 2u);
    EXPECT_TRUE(TRCloseHandle(h));
}

// The library's metadata records are never counted in objectsRead, also
// when a timestamp peek holds one back: taking it back out of the count
// would leave the count short by one, or wrap it.
TEST(HeldObjectCount, LeavesOutAHeldMetadataRecord) {
    const Bytes first = Frame(1);
    const Bytes second = Frame(2);
    Bytes objects = first;
    Append(objects, MetaDataObject(1, Bytes(8, 'm'), TRAVIK_TIME_ONE_NANS, 1500));
    Append(objects, second);
    Bytes bytes = FileHeaderBytes(0);
    Append(bytes, StoredContainer(objects));
    ScratchFile file;
    WriteBytes(file.path(), bytes);

    HANDLE h = TRCreateFile(file.c_str(), TRAVIK_ACCESS_READ);
    ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
    ASSERT_EQ(ReadNext(h), first);
    KTRObjectHeaderBase_t header{};
    ASSERT_TRUE(TRPeekObject(h, &header));
    ASSERT_EQ(header.objectType, travik::kTypeMetaData);
    uint64_t time = 0;
    TRPeekTimestamp(h, &header, &time);
    ASSERT_EQ(static_cast<KTRFile*>(h)->preReadPending, 1u);
    EXPECT_EQ(ObjectsRead(h), 1u);
    Bytes record(header.objectSize);
    *AsHeader(record) = header;
    ASSERT_TRUE(TRReadObjectSecure(h, AsHeader(record), record.size()));
    EXPECT_EQ(ObjectsRead(h), 1u);
    EXPECT_EQ(ReadNext(h), second);
    EXPECT_EQ(ObjectsRead(h), 2u);
    EXPECT_TRUE(TRCloseHandle(h));
}

// A held text read into a record too short to carry its text pointer: the
// host gets the leading bytes, and the text's buffer is given back at once,
// since the host could never hand it back.
TEST(HeldObjectRecord, TooShortForItsPointerGivesItsBufferBack) {
    ScratchFile file;
    HANDLE h = TRCreateFile(file.c_str(), TRAVIK_ACCESS_WRITE);
    ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
    std::string texts[] = {"first", "second", "third"};
    for (uint32_t n = 0; n < 3; ++n) {
        KTRAppText_t text{};
        text.textLength = static_cast<uint32_t>(texts[n].size());
        text.header.base = {TRAVIK_OBJECT_SIGNATURE, kObjectHeaderSize, 1,
                            static_cast<uint32_t>(sizeof text + text.textLength), 65};
        text.header.objectFlags = TRAVIK_TIME_ONE_NANS;
        text.header.objectTimeStamp = 1000u * (n + 1);
        text.text = texts[n].data();
        ASSERT_TRUE(TRWriteObject(h, &text.header.base));
    }
    ASSERT_TRUE(TRCloseHandle(h));

    h = TRCreateFile(file.c_str(), TRAVIK_ACCESS_READ);
    ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
    ASSERT_EQ(TRSeekTime(h, 2000, nullptr, nullptr, 0), 1);
    KTRAppText_t record{};
    ASSERT_TRUE(TRPeekObject(h, &record.header.base));
    constexpr size_t kShort = offsetof(KTRAppText_t, text);
    ASSERT_TRUE(TRReadObjectSecure(h, &record.header.base, kShort));
    EXPECT_EQ(record.header.objectTimeStamp, 2000u);
    EXPECT_EQ(record.textLength, texts[1].size());
    EXPECT_EQ(record.text, nullptr);
    EXPECT_EQ(static_cast<KTRFile*>(h)->objectScratch.inUse, 0u);
    EXPECT_EQ(ObjectsRead(h), 2u);

    ASSERT_TRUE(TRPeekObject(h, &record.header.base));
    ASSERT_TRUE(TRReadObjectSecure(h, &record.header.base, sizeof record));
    EXPECT_EQ(std::string(record.text, record.textLength), texts[2]);
    EXPECT_TRUE(TRFreeObject(h, &record.header.base));
    EXPECT_TRUE(TRCloseHandle(h));
}

}  // namespace
}  // namespace travik_test
