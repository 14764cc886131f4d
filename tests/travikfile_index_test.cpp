// The file index: entries made while writing, the type-115 objects stored at
// closing (compared byte for byte with objects built here from their layout),
// and the lists read back at opening.
//
// Files are written with stored containers (level 0), so every container is
// 32 header bytes + 131072 data bytes and the stored bytes can be read
// straight from the file.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "FormatConstants.h"
#include "IndexLists.h"
#include "LayoutBytes.h"
#include "NumberedEvent.h"
#include "ReadSession.h"
#include "Session.h"
#include "TestFiles.h"
#include "travik.h"
#include "travikfile.h"

namespace travik_test {
namespace {

constexpr uint32_t kEventSize = sizeof(NumberedEvent);
static_assert(kEventSize == 40, "test record layout");

constexpr uint32_t kBufferSize = travik::kContainerData;
constexpr uint64_t kDataStart = travik::kFileHeaderSize;
constexpr uint64_t kStoredContainerLength = travik::kContainerHeaderSize + kBufferSize;

struct EventTime {
    uint32_t flags;
    uint64_t stamp;
};
using Timing = std::function<EventTime(uint64_t sequence)>;

EventTime TenNanosecondsApart(uint64_t sequence) {
    return {TRAVIK_TIME_ONE_NANS, sequence * 10};
}

uint64_t Nanoseconds(EventTime time) {
    return (time.flags & TRAVIK_TIME_TEN_MICS) ? time.stamp * 10000 : time.stamp;
}

// ---- bytes -----------------------------------------------------------------

// Cuts a list into objects of at most 2000 data bytes; only the first
// object starts with the list header, and no entry is split.
void AppendList(Bytes& objects, uint16_t listKind, Bytes data, const std::vector<Bytes>& entries,
                EventTime last) {
    for (const Bytes& entry : entries) {
        if (data.size() + entry.size() > 2000) {
            const Bytes object = MetaDataObject(listKind, data, last.flags, last.stamp);
            objects.insert(objects.end(), object.begin(), object.end());
            data.clear();
        }
        data.insert(data.end(), entry.begin(), entry.end());
    }
    if (!data.empty()) {
        const Bytes object = MetaDataObject(listKind, data, last.flags, last.stamp);
        objects.insert(objects.end(), object.begin(), object.end());
    }
}

Bytes ExpectedIndexSection(const std::vector<Entry>& index, uint32_t interval,
                           const std::vector<KTRPosition>& metadataPositions, EventTime last) {
    Bytes objects;
    std::vector<Bytes> entries;
    for (const Entry& e : index) entries.push_back(IndexEntry(e));
    AppendList(objects, 0, IndexListHeader(interval), entries, last);

    entries.clear();
    for (const KTRPosition& p : metadataPositions) entries.push_back(PositionEntry(p));
    AppendList(objects, 1, PositionListHeader(static_cast<uint32_t>(metadataPositions.size())),
               entries, last);
    return StoredContainer(objects);
}

// ---- files of numbered 40-byte events ---------------------------------------

// Where event `sequence` begins. A full buffer is emitted only when the next
// byte comes, so an event that starts a container is noted at the end of
// the previous one.
KTRPosition PositionOf(uint64_t sequence) {
    uint64_t container = sequence * kEventSize / kBufferSize;
    uint64_t offset = sequence * kEventSize % kBufferSize;
    if (offset == 0 && container > 0) {
        --container;
        offset = kBufferSize;
    }
    return {kDataStart + container * kStoredContainerLength, static_cast<uint32_t>(offset)};
}

// The entries for the events at the given ascending sequence numbers, each
// with the largest time up to and including its event.
std::vector<Entry> EntriesFor(const std::vector<uint64_t>& sequences, const Timing& timing) {
    std::vector<Entry> entries;
    uint64_t largest = 0;
    uint64_t next = 0;
    for (const uint64_t sequence : sequences) {
        for (; next <= sequence; ++next) largest = std::max(largest, Nanoseconds(timing(next)));
        const KTRPosition p = PositionOf(sequence);
        entries.push_back({largest, p.containerPosition, p.containerOffset, 0});
    }
    return entries;
}

NumberedEvent MakeEvent(uint32_t sequence, EventTime time) {
    return MakeNumberedEvent(sequence, time.flags, time.stamp);
}

// What the writer held just before closing.
struct Written {
    std::vector<Entry> index;
    uint64_t indexInterval = 0;
    std::vector<KTRPosition> metadataPositions;
    EventTime last{};
};

Written WriteEvents(const std::string& path, uint32_t count, const Timing& timing,
                    const std::vector<KTRPosition>& metadataPositions = {}) {
    Written written;
    WriteSession session(path);
    EXPECT_TRUE(TRSetWriteOptions(session.handle(), 0, 0));
    for (uint32_t i = 0; i < count; ++i) {
        NumberedEvent event = MakeEvent(i, timing(i));
        if (!TRWriteObject(session.handle(), &event.header.base)) {
            ADD_FAILURE() << "write " << i;
            break;
        }
    }
    // The positions of metadata records as the metadata writer would note them.
    session->metadataPositions = metadataPositions;
    written.index = session->index;
    written.indexInterval = session->indexInterval;
    written.metadataPositions = metadataPositions;
    if (count > 0) written.last = timing(count - 1);
    EXPECT_TRUE(session.Close());
    return written;
}

// The stored index section equals the expected one, sits right after the
// data and is followed only by the comment section.
void ExpectIndexSection(const std::string& path, uint64_t dataBytes, const Bytes& expected) {
    const Bytes file = ReadBytes(path);
    const uint64_t containers = (dataBytes + kBufferSize - 1) / kBufferSize;
    const uint64_t lastData = dataBytes - (containers - 1) * kBufferSize;
    const uint64_t indexOffset =
        kDataStart + (containers - 1) * kStoredContainerLength + 32 + lastData + (lastData & 3);
    ASSERT_EQ(Get<uint64_t>(file, kIndexOffsetAt), indexOffset);
    const uint32_t indexSize = Get<uint32_t>(file, kIndexSizeAt);
    ASSERT_EQ(indexSize, expected.size());
    ASSERT_LE(indexOffset + indexSize, file.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), file.begin() + indexOffset));
    EXPECT_EQ(indexOffset + indexSize + Get<uint32_t>(file, kCommentSizeAt), file.size());
}

// ---- writing ------------------------------------------------------------------

// A write session of a scratch file, for the tests that look into the
// writer's state as it goes.
class FileIndexWriteTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(session_.handle(), TRAVIK_INVALID_HANDLE); }

    ScratchFile path_;
    WriteSession session_{path_.path()};
};

TEST(FileIndexSectionTest, ThousandObjectsGiveAnEmptyIndex) {
    ScratchFile path;
    const Written written = WriteEvents(path.path(), 1000, TenNanosecondsApart);
    EXPECT_TRUE(written.index.empty());
    // One kind-0 object with just the list header, one kind-1 with just its header.
    ExpectIndexSection(path.path(), 1000 * kEventSize,
                       ExpectedIndexSection({}, 1000, {}, TenNanosecondsApart(999)));
}

struct PeakCase {
    const char* name;
    EventTime peak;
};
void PrintTo(const PeakCase& c, std::ostream* os) {
    *os << c.name;
}

class FirstEntryTest : public ::testing::TestWithParam<PeakCase> {};

INSTANTIATE_TEST_SUITE_P(Peaks, FirstEntryTest,
                         ::testing::Values(PeakCase{"Nanoseconds", {TRAVIK_TIME_ONE_NANS, 50000}},
                                           PeakCase{"TenMicroseconds", {TRAVIK_TIME_TEN_MICS, 5}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Event 400 carries 50000 ns, later than event 1000 (10000 ns): the first
// entry, made for the 1001st event, holds the largest time so far.
TEST_P(FirstEntryTest, The1001stObjectGetsTheLargestTimeSoFar) {
    const EventTime peak = GetParam().peak;
    const Timing timing = [peak](uint64_t i) { return i == 400 ? peak : TenNanosecondsApart(i); };
    ScratchFile path;
    const Written written = WriteEvents(path.path(), 1001, timing);
    const std::vector<Entry> expected = {{50000, kDataStart, 1000 * kEventSize, 0}};
    ExpectSameEntries(written.index, expected);
    ExpectIndexSection(path.path(), 1001 * kEventSize,
                       ExpectedIndexSection(expected, 1000, {}, timing(1000)));
}

TEST_F(FileIndexWriteTest, ThousandObjectsMakeNoEntryAndTheNextThousandAndOneMakeOne) {
    for (uint32_t i = 0; i < 3003; ++i) {
        NumberedEvent event = MakeEvent(i, TenNanosecondsApart(i));
        ASSERT_TRUE(TRWriteObject(session_.handle(), &event.header.base));
        const size_t expected = i < 1000 ? 0 : i < 2001 ? 1 : i < 3002 ? 2 : 3;
        ASSERT_EQ(session_->index.size(), expected) << i;
    }
}

// An event that starts exactly where a full buffer ends is noted at the end
// of that buffer's container; a reader moved there goes on into the next one.
TEST_F(FileIndexWriteTest, EntryAtAFullBufferPointsAtTheEndOfItsContainer) {
    struct SizedEvent {
        KTRObjectHeader_t header;
        uint32_t sequence;
        uint8_t payload[3200];
    };
    ASSERT_TRUE(TRSetWriteOptions(session_.handle(), 0, 0));
    // 999 events of 128 bytes and one of 3200 fill the buffer to its end.
    auto event = std::make_unique<SizedEvent>();
    for (uint32_t i = 0; i < 1010; ++i) {
        const NumberedEvent small = MakeEvent(i, TenNanosecondsApart(i));
        std::memset(event.get(), 0, sizeof *event);
        std::memcpy(event.get(), &small, sizeof small);
        event->header.base.objectSize = i < 999 ? 128 : i == 999 ? 3200 : kEventSize;
        ASSERT_TRUE(TRWriteObject(session_.handle(), &event->header.base));
    }
    const std::vector<Entry> index = session_->index;
    ASSERT_TRUE(session_.Close());
    ExpectSameEntries(index, {{10000, kDataStart, kBufferSize, 0}});

    ReadSession reader(path_.path());
    ASSERT_TRUE(reader->MoveToRestorePoint(KTRPosition{kDataStart, kBufferSize}));
    EXPECT_EQ(reader.ReadNext(), 1000);
    EXPECT_EQ(reader.ReadNext(), 1001);
}

// A recording of Count events ten nanoseconds apart, written once for all
// the tests of a suite.
template <uint32_t Count>
class RecordingTest : public ::testing::Test {
protected:
    static constexpr uint32_t kCount = Count;

    static void SetUpTestSuite() {
        path_ = new ScratchFile();
        written_ = new Written(WriteEvents(path_->path(), kCount, TenNanosecondsApart));
    }
    static void TearDownTestSuite() {
        delete written_;
        delete path_;
    }

    static ScratchFile* path_;
    static Written* written_;
};
template <uint32_t Count>
ScratchFile* RecordingTest<Count>::path_ = nullptr;
template <uint32_t Count>
Written* RecordingTest<Count>::written_ = nullptr;

// 84 entries: 83 fill the first object (8 + 83 * 24 = 2000 bytes), the 84th
// goes alone into a second one without list header.
class EightyFourEntriesTest : public RecordingTest<1000 + 1001 * 83 + 1> {
protected:
    static std::vector<Entry> Expected() {
        std::vector<uint64_t> sequences;
        for (uint64_t j = 0; j < 84; ++j) sequences.push_back(1000 + 1001 * j);
        return EntriesFor(sequences, TenNanosecondsApart);
    }
};

TEST_F(EightyFourEntriesTest, WriterNotesOneEntryEvery1001Objects) {
    ExpectSameEntries(written_->index, Expected());
    EXPECT_EQ(written_->indexInterval, 1000u);
}

TEST_F(EightyFourEntriesTest, StoredAsTwoKindZeroObjects) {
    const Bytes expected =
        ExpectedIndexSection(Expected(), 1000, {}, TenNanosecondsApart(kCount - 1));
    // Container header, then kind 0 with 2000 data bytes, kind 0 with 24, kind 1 with 12.
    ASSERT_EQ(expected.size(), 32u + 2048 + 72 + 60);
    ExpectIndexSection(path_->path(), uint64_t(kCount) * kEventSize, expected);
}

TEST_F(EightyFourEntriesTest, ReaderGetsTheSameList) {
    ReadSession reader(path_->path());
    ExpectSameEntries(reader->index, written_->index);
    EXPECT_TRUE(reader->metadataPositions.empty());
    // A reader does not take over the stored interval.
    EXPECT_EQ(reader->indexInterval, 1000u);
}

TEST_F(EightyFourEntriesTest, EveryEntryLeadsToItsObject) {
    ReadSession reader(path_->path());
    ASSERT_EQ(reader->index.size(), 84u);
    for (size_t j = 84; j-- > 0;) {
        const Entry& entry = reader->index[j];
        ASSERT_TRUE(
            reader->MoveToRestorePoint(KTRPosition{entry.containerPosition, entry.containerOffset}))
            << j;
        EXPECT_EQ(reader.ReadNext(), 1000 + 1001 * int64_t(j)) << j;
    }
}

TEST_F(EightyFourEntriesTest, HostReadingStopsWhereTheIndexBegins) {
    ReadSession reader(path_->path());
    uint32_t count = 0;
    NumberedEvent event;
    while (TRPeekObject(reader.handle(), &event.header.base)) {
        ASSERT_NE(event.header.base.objectType, 115u) << count;
        ASSERT_TRUE(TRSkipObject(reader.handle(), &event.header.base));
        ++count;
    }
    EXPECT_EQ(count, kCount);
    EXPECT_GE(reader->positionOfLastContainer, reader->fileHeader.indexOffset);
    EXPECT_FALSE(TRPeekObject(reader.handle(), &event.header.base));
    EXPECT_EQ(reader->statistics.objectsRead, kCount);
}

struct HeaderPatch {
    const char* name;
    size_t at;
    uint64_t value;
    size_t width;
    bool indexRead;
};
void PrintTo(const HeaderPatch& c, std::ostream* os) {
    *os << c.name;
}

class IndexHeaderPatchTest : public EightyFourEntriesTest,
                             public ::testing::WithParamInterface<HeaderPatch> {};

INSTANTIATE_TEST_SUITE_P(
    Headers, IndexHeaderPatchTest,
    ::testing::Values(HeaderPatch{"OlderWriter", kApiNumberAt, 4010599, 4, false},
                      HeaderPatch{"FirstWriterWithIndex", kApiNumberAt, 4010600, 4, true},
                      HeaderPatch{"NoIndexOffset", kIndexOffsetAt, 0, 8, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(IndexHeaderPatchTest, IndexIsReadOnlyFromWritersThatStoreOne) {
    const HeaderPatch& patch = GetParam();
    Bytes bytes = ReadBytes(path_->path());
    if (patch.width == 4) {
        Patch<uint32_t>(bytes, patch.at, static_cast<uint32_t>(patch.value));
    } else {
        Patch<uint64_t>(bytes, patch.at, patch.value);
    }
    ScratchFile patched;
    WriteBytes(patched.path(), bytes);

    ReadSession reader(patched.path());
    EXPECT_EQ(reader->index.size(), patch.indexRead ? 84u : 0u);
    EXPECT_TRUE(reader->metadataPositions.empty());
    EXPECT_EQ(reader.ReadNext(), 0);
    // Loading the index again says whether the file has one.
    EXPECT_EQ(reader->ReadIndex(), patch.indexRead);
}

// 1001 entries drop to the 500 at odd places; the interval doubles, so the
// next entries come every 2001 objects.
constexpr uint64_t kHalvingObject = 1000 + 1001 * 1000;

class HalvedIndexTest : public RecordingTest<kHalvingObject + 2 * 2001 + 1> {
protected:
    static std::vector<Entry> Expected() {
        std::vector<uint64_t> sequences;
        for (uint64_t j = 1; j < 1001; j += 2) sequences.push_back(1000 + 1001 * j);
        sequences.push_back(kHalvingObject + 2001);
        sequences.push_back(kHalvingObject + 2 * 2001);
        return EntriesFor(sequences, TenNanosecondsApart);
    }
};

TEST_F(HalvedIndexTest, KeepsTheOddEntriesAndThenOneEvery2001Objects) {
    ExpectSameEntries(written_->index, Expected());
    EXPECT_EQ(written_->indexInterval, 2000u);
}

TEST_F(HalvedIndexTest, StoredListCarriesTheDoubledInterval) {
    ExpectIndexSection(path_->path(), uint64_t(kCount) * kEventSize,
                       ExpectedIndexSection(Expected(), 2000, {}, TenNanosecondsApart(kCount - 1)));
}

TEST_F(HalvedIndexTest, ReaderGetsTheSameList) {
    ReadSession reader(path_->path());
    ExpectSameEntries(reader->index, written_->index);
    EXPECT_EQ(reader->indexInterval, 1000u);
    for (const size_t j : {size_t(0), size_t(250), size_t(501)}) {
        const Entry& entry = reader->index.at(j);
        ASSERT_TRUE(reader->MoveToRestorePoint(
            KTRPosition{entry.containerPosition, entry.containerOffset}));
        EXPECT_EQ(uint64_t(reader.ReadNext()),
                  j < 500 ? 1000 + 1001 * (2 * j + 1) : kHalvingObject + 2001 * (j - 499));
    }
}

// A record of the base header alone has no time fields; it must be read no
// further than its 16 bytes and contributes no time.
TEST_F(FileIndexWriteTest, ObjectsWithoutTimeFieldsAreReadOnlyAsFarAsTheyGo) {
    for (uint32_t i = 0; i < 1001; ++i) {
        auto bare = std::make_unique<KTRObjectHeaderBase_t>();
        *bare = {TRAVIK_OBJECT_SIGNATURE, travik::kBaseHeaderSize, 1, 16, 53};
        ASSERT_TRUE(TRWriteObject(session_.handle(), bare.get()));
    }
    ExpectSameEntries(session_->index, {{0, kDataStart, 1000 * 16, 0}});
}

// The time fields end at byte 32: an object of 32 bytes or more gives its
// time to the index, a shorter one gives none.
struct TimedSizeCase {
    uint32_t objectSize;
    bool timed;
};

class IndexTimeOfShortObjects : public FileIndexWriteTest,
                                public ::testing::WithParamInterface<TimedSizeCase> {};

TEST_P(IndexTimeOfShortObjects, StartsAtTheObjectSizeThatHoldsTheTimeFields) {
    const uint32_t size = GetParam().objectSize;
    for (uint32_t i = 0; i < 1001; ++i) {
        std::vector<uint8_t> object(size, 0);
        auto* header = reinterpret_cast<KTRObjectHeaderBase_t*>(object.data());
        *header = {TRAVIK_OBJECT_SIGNATURE, static_cast<uint16_t>(size < 32 ? 16 : 32), 1, size,
                   53};
        if (size >= 32) {
            reinterpret_cast<KTRObjectHeader_t*>(header)->objectFlags = TRAVIK_TIME_ONE_NANS;
            reinterpret_cast<KTRObjectHeader_t*>(header)->objectTimeStamp = 7 + i;
        }
        ASSERT_TRUE(TRWriteObject(session_.handle(), header));
    }
    // The 1001st object makes the entry, with the largest time so far: its own.
    ExpectSameEntries(session_->index,
                      {{GetParam().timed ? 7u + 1000 : 0u, kDataStart, 1000 * size, 0}});
}

INSTANTIATE_TEST_SUITE_P(BelowAndAtTheTimeFields, IndexTimeOfShortObjects,
                         ::testing::Values(TimedSizeCase{31, false}, TimedSizeCase{32, true}),
                         [](const ::testing::TestParamInfo<TimedSizeCase>& info) {
                             return std::to_string(info.param.objectSize) + "bytes";
                         });

// The halving repeats whenever the index is full again: 1001 entries at an
// interval of 2000 become 500 at 4000.
TEST_F(FileIndexWriteTest, NextHalvingDoublesTheIntervalAgain) {
    // The state after 1000 entries, the last ones made every 2001 objects.
    for (uint64_t j = 0; j < 1000; ++j) session_->index.push_back({j, kDataStart, uint32_t(j), 0});
    session_->indexInterval = 2000;
    session_->indexCountdown = 0;

    NumberedEvent event = MakeEvent(0, TenNanosecondsApart(0));
    ASSERT_TRUE(TRWriteObject(session_.handle(), &event.header.base));
    ASSERT_EQ(session_->index.size(), 500u);
    EXPECT_EQ(session_->indexInterval, 4000u);
    EXPECT_EQ(session_->index.front().timeStamp, 1u);
    EXPECT_EQ(session_->index.back().timeStamp, 999u);
    for (uint32_t i = 0; i < 4000; ++i)
        ASSERT_TRUE(TRWriteObject(session_.handle(), &event.header.base));
    EXPECT_EQ(session_->index.size(), 500u);
    ASSERT_TRUE(TRWriteObject(session_.handle(), &event.header.base));
    EXPECT_EQ(session_->index.size(), 501u);
    session_->index.clear();  // the invented entries point nowhere
}

// 125 metadata positions: 124 after the 12-byte list header (1996 bytes),
// then one more alone.
TEST(FileIndexSectionTest, MetadataPositionsAreStoredAsKindOneListAndReadBack) {
    std::vector<KTRPosition> positions;
    for (uint32_t i = 0; i < 125; ++i) positions.push_back({kDataStart + 1000 * i, 40 * i});
    ScratchFile path;
    const Written written = WriteEvents(path.path(), 10, TenNanosecondsApart, positions);
    const Bytes expected = ExpectedIndexSection({}, 1000, positions, TenNanosecondsApart(9));
    ASSERT_EQ(expected.size(), 32u + 56 + (48 + 1996) + (48 + 16));
    ExpectIndexSection(path.path(), 10 * kEventSize, expected);

    ReadSession reader(path.path());
    ExpectSamePositions(reader->metadataPositions, positions);
    EXPECT_TRUE(reader->index.empty());
}

// Objects after the first take 125 positions, 2000 bytes exactly; the
// 126th begins another object.
struct PositionCountCase {
    uint32_t positions;
    std::vector<uint32_t> objectDataLengths;
};

class MetadataPositionObjects : public ::testing::TestWithParam<PositionCountCase> {};

TEST_P(MetadataPositionObjects, FillEachObjectUpTo2000Bytes) {
    std::vector<KTRPosition> positions;
    for (uint32_t i = 0; i < GetParam().positions; ++i) positions.push_back({kDataStart + i, i});
    ScratchFile path;
    WriteEvents(path.path(), 10, TenNanosecondsApart, positions);
    const Bytes expected = ExpectedIndexSection({}, 1000, positions, TenNanosecondsApart(9));
    uint64_t size = 32 + 56;  // the container header and the kind-0 object
    for (uint32_t length : GetParam().objectDataLengths) size += 48 + length;
    ASSERT_EQ(expected.size(), size);
    ExpectIndexSection(path.path(), 10 * kEventSize, expected);
    ReadSession reader(path.path());
    ExpectSamePositions(reader->metadataPositions, positions);
}

INSTANTIATE_TEST_SUITE_P(BelowAtAndAboveAFullObject, MetadataPositionObjects,
                         ::testing::Values(PositionCountCase{248, {1996, 1984}},
                                           PositionCountCase{249, {1996, 2000}},
                                           PositionCountCase{250, {1996, 2000, 16}}),
                         [](const ::testing::TestParamInfo<PositionCountCase>& info) {
                             return std::to_string(info.param.positions) + "positions";
                         });

TEST_F(FileIndexWriteTest, SwitchedOffItWritesNothingAndReportsNoFailure) {
    NumberedEvent event = MakeEvent(0, TenNanosecondsApart(0));
    ASSERT_TRUE(TRWriteObject(session_.handle(), &event.header.base));
    session_->writeIndexEnabled = 0;
    const uint32_t buffered = session_->writeCache->getCachedByteCount();
    EXPECT_TRUE(session_->WriteIndex());
    EXPECT_EQ(session_->writeCache->getCachedByteCount(), buffered);
    EXPECT_EQ(session_->statistics.objectCount, 1u);
}

TEST_F(FileIndexWriteTest, ObjectsTheLibraryWritesItselfMakeNoEntries) {
    for (uint32_t i = 0; i < 1500; ++i) {
        NumberedEvent event = MakeEvent(i, TenNanosecondsApart(i));
        ASSERT_TRUE(session_->WriteObject(&event.header.base, false));
    }
    EXPECT_TRUE(session_->index.empty());
    EXPECT_EQ(session_->indexCountdown, 1000u);
}

}  // namespace
}  // namespace travik_test
