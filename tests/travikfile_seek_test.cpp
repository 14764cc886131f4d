// Time seek and timestamp peek: the search from the best index entry, its
// progress reports, and the held-back object that the next peek, read or
// skip delivers or drops.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "FormatConstants.h"
#include "LayoutBytes.h"
#include "NumberedEvent.h"
#include "ReadSession.h"
#include "TestFiles.h"
#include "travik.h"
#include "travikfile.h"

namespace {

using travik_test::ReadBytes;
using travik_test::ScratchFile;
using travik_test::WriteBytes;
using Bytes = std::vector<uint8_t>;

using travik_test::NumberedEvent;

constexpr uint32_t kEventCount = 100000;
constexpr uint64_t kSpacingNs = 1000;
using travik_test::kIndexOffsetAt;
using travik_test::kObjectCountAt;

// Event n lies at n * 1000 ns, so times rise strictly and a target in nanoseconds maps to exactly
// one event.
uint64_t TimeOf(uint64_t sequence) {
    return sequence * kSpacingNs;
}

// The writer makes entries for events 1000, 2001, 3002, ...
uint64_t EntryEvent(uint64_t entry) {
    return 1000 + 1001 * entry;
}
// The last event is 99999, and (99999 - 1000) / 1001 rounds down to 98; the added 1 counts entry
// 0. The last entry, number 98, thus belongs to event 1000 + 1001 * 98 = 99098.
constexpr uint64_t kEntryCount = (kEventCount - 1 - 1000) / 1001 + 1;  // 99

NumberedEvent MakeEvent(uint32_t sequence, uint32_t flags, uint64_t stamp) {
    return travik_test::MakeNumberedEvent(sequence, flags, stamp);
}

void WriteEvents(const std::string& path, const std::vector<NumberedEvent>& events) {
    HANDLE file = TRCreateFile(path.c_str(), TRAVIK_ACCESS_WRITE);
    ASSERT_NE(file, TRAVIK_INVALID_HANDLE);
    // The loop copies each event, because the write call takes a pointer to non-const while the
    // list is const.
    for (NumberedEvent event : events) ASSERT_TRUE(TRWriteObject(file, &event.header.base));
    ASSERT_TRUE(TRCloseHandle(file));
}

struct ProgressLog {
    std::vector<float> values;
    size_t cancelAtCall = 0;  // 0: never
};

int RecordProgress(void* userData, float progress) {
    auto* log = static_cast<ProgressLog*>(userData);
    log->values.push_back(progress);
    // The value is stored before the comparison, so the first call sees size 1. The size is never
    // 0 here, which is why a cancelAtCall of 0 never cancels.
    return log->values.size() == log->cancelAtCall ? 1 : 0;
}

class SeekSession : public travik_test::ReadSession {
public:
    using ReadSession::ReadSession;
    int Seek(uint64_t target, ProgressLog* log = nullptr, uint16_t intervalMs = 0) {
        // Without a log the callback is null as well, since RecordProgress writes through the user
        // data it is given.
        return TRSeekTime(handle(), target, log, log ? RecordProgress : nullptr, intervalMs);
    }
};

// 100000 events 1 µs apart, with an index of 99 entries.
class TimeSeekTest : public ::testing::Test {
protected:
    // Runs once per suite, not per test, because writing 100000 events is slow. Fixtures derived
    // from this one are suites of their own and write the file again. The tests share it, so one
    // that needs other bytes must alter a copy.
    static void SetUpTestSuite() {
        path_ = new ScratchFile();
        std::vector<NumberedEvent> events;
        for (uint32_t i = 0; i < kEventCount; ++i) {
            events.push_back(MakeEvent(i, TRAVIK_TIME_ONE_NANS, TimeOf(i)));
        }
        WriteEvents(path_->path(), events);
    }
    static void TearDownTestSuite() { delete path_; }

    static ScratchFile* path_;
};
ScratchFile* TimeSeekTest::path_ = nullptr;

TEST_F(TimeSeekTest, FileHasTheExpectedIndex) {
    SeekSession reader(path_->path());
    ASSERT_EQ(reader->index.size(), kEntryCount);
    // The entry's time is the largest one it covers, here that of event 99098, or 99098000 ns. The
    // search relies on this to pass over entries.
    EXPECT_EQ(reader->index.back().timeStamp, TimeOf(EntryEvent(kEntryCount - 1)));
}

TEST_F(TimeSeekTest, TargetZeroFindsTheFirstObject) {
    SeekSession reader(path_->path());
    ASSERT_EQ(reader.Seek(0), 1);
    // The found object is held but not yet delivered, so it does not count as read.
    EXPECT_EQ(reader.objectsRead(), 0u);
    EXPECT_EQ(reader.ReadNext(), 0);
    EXPECT_EQ(reader.ReadNext(), 1);
}

struct TargetCase {
    uint64_t target;
    uint32_t found;
};
// gtest finds this overload by argument type and uses it to name the case in failure messages, in
// place of a dump of the raw bytes.
void PrintTo(const TargetCase& c, std::ostream* os) {
    *os << "target " << c.target << " finds " << c.found;
}

class SeekTargetTest : public TimeSeekTest, public ::testing::WithParamInterface<TargetCase> {};

// Targets on an event's time find that event and targets between two events find the later one: 1
// ns finds event 1 at 1000 ns, and 54320500 ns finds event 54321. The last case finds the last
// event, after which nothing follows.
INSTANTIATE_TEST_SUITE_P(
    Targets, SeekTargetTest,
    ::testing::Values(TargetCase{1, 1}, TargetCase{TimeOf(999), 999},
                      TargetCase{TimeOf(1000), 1000},
                      // Exactly the largest time of entry 1: the search starts at entry 0.
                      TargetCase{TimeOf(EntryEvent(1)), uint32_t(EntryEvent(1))},
                      TargetCase{TimeOf(EntryEvent(1)) + 1, uint32_t(EntryEvent(1)) + 1},
                      TargetCase{TimeOf(54321) - 500, 54321}, TargetCase{TimeOf(50000), 50000},
                      TargetCase{TimeOf(kEventCount - 1), kEventCount - 1}));

// The search starts at the last entry whose largest time is below the
// target, counting indexInterval (1000) objects per entry passed over, and
// reads on from there.
TEST_P(SeekTargetTest, FindsTheFirstObjectAtOrAfterTheTargetStartingFromTheIndex) {
    const TargetCase& c = GetParam();
    uint64_t entriesBelow = 0;
    // The comparison is strict, as an entry whose largest time equals the target may hold the
    // object sought. For target 2001000, the time of entry 1, only entry 0 is below.
    while (entriesBelow < kEntryCount && TimeOf(EntryEvent(entriesBelow)) < c.target)
        ++entriesBelow;
    // Event where reading begins: the one the last passed entry belongs to, or event 0 if none was
    // passed. For event 50000, entries 0 to 48 are below, so it is 1000 + 1001 * 48 = 49048.
    const uint64_t start = entriesBelow == 0 ? 0 : EntryEvent(entriesBelow - 1);

    SeekSession reader(path_->path());
    ASSERT_EQ(reader.Seek(c.target), 1);
    // The count is 1000 per entry passed plus the objects read before the found one. For event
    // 50000 that is 49000 + (50000 - 49048) = 49952, a little under the true number, since entries
    // lie 1001 events apart.
    EXPECT_EQ(reader.objectsRead(), entriesBelow * 1000 + (c.found - start));
    EXPECT_EQ(reader.ReadNext(), c.found);
    EXPECT_EQ(reader.ReadNext(), c.found + 1 < kEventCount ? int64_t(c.found) + 1 : -1);
}

TEST_F(TimeSeekTest, WithoutAnIndexTheSearchReadsFromTheDataStart) {
    Bytes bytes = ReadBytes(path_->path());
    // Clearing this field in a copy of the file is enough for the session to come up with an empty
    // index, while the events themselves stay as written.
    std::memset(bytes.data() + kIndexOffsetAt, 0, 8);
    ScratchFile unindexed;
    WriteBytes(unindexed.path(), bytes);

    SeekSession reader(unindexed.path());
    ASSERT_TRUE(reader->index.empty());
    ASSERT_EQ(reader.Seek(TimeOf(50000)), 1);
    // With no entries passed over, the count is exact: events 0 to 49999 were read and event 50000
    // is held.
    EXPECT_EQ(reader.objectsRead(), 50000u);
    EXPECT_EQ(reader.ReadNext(), 50000);
}

TEST_F(TimeSeekTest, SearchRestartsWhereverTheReaderIs) {
    SeekSession reader(path_->path());
    // Puts the reader far behind the target. A search that only read forward from here would miss
    // event 100.
    for (int i = 0; i < 5000; ++i) ASSERT_GE(reader.ReadNext(), 0);
    ASSERT_EQ(reader.Seek(TimeOf(100)), 1);
    EXPECT_EQ(reader.ReadNext(), 100);
}

TEST_F(TimeSeekTest, NewSearchDropsTheObjectHeldByThePreviousOne) {
    SeekSession reader(path_->path());
    // Leaves event 10 held. If the second search kept it, the next read would deliver 10 instead
    // of 20.
    ASSERT_EQ(reader.Seek(TimeOf(10)), 1);
    ASSERT_EQ(reader.Seek(TimeOf(20)), 1);
    EXPECT_EQ(reader.ReadNext(), 20);
    EXPECT_EQ(reader.ReadNext(), 21);
}

class BeyondTheEndTest : public TimeSeekTest, public ::testing::WithParamInterface<uint16_t> {};

// An interval of 0 allows calls all through the search; 65535 ms leaves room for hardly more than
// the first and the closing one. The checks below hold for both.
INSTANTIATE_TEST_SUITE_P(Intervals, BeyondTheEndTest, ::testing::Values(0, 65535));

TEST_P(BeyondTheEndTest, ReturnsZeroAndReportsAtTheStartAndAtTheEnd) {
    SeekSession reader(path_->path());
    ProgressLog log;
    // The target is 1000 ns past the last event, so the search reads to the end of the data and
    // finds nothing.
    EXPECT_EQ(reader.Seek(TimeOf(kEventCount), &log, GetParam()), 0);

    // At the start all 99 entries are passed over; at the end the objects
    // behind the last entry have been read as well.
    const uint64_t atStart = kEntryCount * 1000;
    // Reading starts at event 99098, so 100000 - 99098 = 902 objects follow, and the count ends at
    // 99000 + 902 = 99902. The reported fractions run from 0.99 to 0.99902.
    const uint64_t atEnd = atStart + kEventCount - EntryEvent(kEntryCount - 1);
    ASSERT_GE(log.values.size(), 2u);
    // The upper bound allows one call for each of the 902 objects read besides the first and the
    // closing call. How many really come depends on the clock, so no exact number is checked.
    EXPECT_LE(log.values.size(), 2 + kEventCount - EntryEvent(kEntryCount - 1));
    EXPECT_FLOAT_EQ(log.values.front(), static_cast<float>(atStart / double(kEventCount)));
    EXPECT_FLOAT_EQ(log.values.back(), static_cast<float>(atEnd / double(kEventCount)));
    for (size_t i = 1; i < log.values.size(); ++i) EXPECT_LE(log.values[i - 1], log.values[i]);
    EXPECT_EQ(reader.objectsRead(), atEnd);

    NumberedEvent event;
    // A search without a match holds nothing back and leaves the reader at the end of the data.
    EXPECT_FALSE(TRPeekObject(reader.handle(), &event.header.base));
}

TEST_F(TimeSeekTest, CallbackCancellingAtOnceStopsBeforeAnyObjectIsRead) {
    SeekSession reader(path_->path());
    ProgressLog log;
    // The first call comes after the index step and before reading, so a cancel there shows what
    // the index alone contributes.
    log.cancelAtCall = 1;
    EXPECT_EQ(reader.Seek(TimeOf(50000), &log, 0), 0);
    ASSERT_EQ(log.values.size(), 1u);
    // Entries 0 to 48 lie below the target: only the index skip is counted.
    EXPECT_EQ(reader.objectsRead(), 49000u);
    // 49 entries passed at 1000 objects each, over the 100000 objects the header counts.
    EXPECT_FLOAT_EQ(log.values[0], 0.49f);
    // The read position is the chosen entry's.
    EXPECT_EQ(reader.ReadNext(), int64_t(EntryEvent(48)));
}

TEST_F(TimeSeekTest, ProgressIsZeroWhenTheHeaderCountsNoObjects) {
    Bytes bytes = ReadBytes(path_->path());
    // Progress is a share of the object count in the file header. With that count cleared there is
    // nothing to divide by, and the reports must be exactly 0 rather than infinite or not a
    // number.
    std::memset(bytes.data() + kObjectCountAt, 0, 4);
    ScratchFile uncounted;
    WriteBytes(uncounted.path(), bytes);

    SeekSession reader(uncounted.path());
    ProgressLog log;
    EXPECT_EQ(reader.Seek(TimeOf(kEventCount), &log, 0), 0);
    ASSERT_GE(log.values.size(), 2u);
    for (const float value : log.values) EXPECT_EQ(value, 0.0f);
}

class HeldObjectTest : public TimeSeekTest, public ::testing::WithParamInterface<bool> {};

INSTANTIATE_TEST_SUITE_P(ReadOrSkip, HeldObjectTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Skip" : "Read"; });

// The found object is held back: peeks report it without reading on, the
// read delivers it or the skip drops it, and the object after it follows.
TEST_P(HeldObjectTest, NextPeekReadOrSkipDeliversOrDropsItThenTheFollowingObjectComes) {
    SeekSession reader(path_->path());
    ASSERT_EQ(reader.Seek(TimeOf(777)), 1);
    // Taken after the seek, when the reader already stands behind the held object. The offset must
    // not change during the peeks, which shows that they are answered from memory.
    const KTRPosition after = reader->CurrentReadPosition();
    NumberedEvent event;
    for (int peek = 0; peek < 2; ++peek) {
        // Cleared in both rounds, so that the type and size checked below come from this peek and
        // not from the one before.
        std::memset(&event, 0, sizeof event);
        ASSERT_TRUE(TRPeekObject(reader.handle(), &event.header.base));
        EXPECT_EQ(event.header.base.objectType, 1u);
        EXPECT_EQ(event.header.base.objectSize, sizeof event);
    }
    EXPECT_EQ(reader->CurrentReadPosition().containerOffset, after.containerOffset);
    if (GetParam()) {
        ASSERT_TRUE(TRSkipObject(reader.handle(), &event.header.base));
    } else {
        // A record larger than the held one gets zeros behind it.
        std::vector<uint8_t> record(sizeof event + 24, 0xA5);
        // The read is given the header from the peek, so its 16 bytes are copied into the larger
        // record first. The rest keeps the fill value 0xA5, which makes the zeros expected behind
        // the object visible.
        std::memcpy(record.data(), &event, 16);
        ASSERT_TRUE(TRReadObjectSecure(reader.handle(),
                                       reinterpret_cast<KTRObjectHeaderBase_t*>(record.data()),
                                       record.size()));
        std::memcpy(&event, record.data(), sizeof event);
        EXPECT_EQ(event.sequence, 777u);
        EXPECT_EQ(event.header.objectTimeStamp, TimeOf(777));
        EXPECT_EQ(std::vector<uint8_t>(record.begin() + sizeof event, record.end()),
                  std::vector<uint8_t>(24, 0));
    }
    // Both ways of taking the object must clear the mark. Were it left set, the next peek would
    // report event 777 again.
    EXPECT_EQ(reader->preReadPending, 0u);
    EXPECT_EQ(reader.ReadNext(), 778);
}

TEST_F(TimeSeekTest, PeekTimestampAfterASeekGivesTheTimeOfTheHeldObject) {
    SeekSession reader(path_->path());
    // 1 ns before event 4321 and after event 4320, so the search must settle on 4321.
    ASSERT_EQ(reader.Seek(TimeOf(4321) - 1), 1);
    const uint32_t objectsRead = reader.objectsRead();
    NumberedEvent event;
    ASSERT_TRUE(TRPeekObject(reader.handle(), &event.header.base));
    uint64_t time = 0;
    ASSERT_TRUE(TRPeekTimestamp(reader.handle(), &event.header.base, &time));
    EXPECT_EQ(time, TimeOf(4321));
    // The object was read ahead by the seek already, so asking for its time needs no further
    // reading and counts nothing.
    EXPECT_EQ(reader.objectsRead(), objectsRead);
    EXPECT_EQ(reader.ReadNext(), 4321);
}

TEST_F(TimeSeekTest, PeekTimestampTwiceGivesTheSameTimeAndReadsNothingTheSecondTime) {
    SeekSession reader(path_->path());
    ASSERT_EQ(reader.ReadNext(), 0);
    NumberedEvent event;
    ASSERT_TRUE(TRPeekObject(reader.handle(), &event.header.base));

    uint64_t first = 0;
    // The first call reads the rest of event 1 ahead and holds it. The count stays at 1, for event
    // 0, because a held object is not yet delivered.
    ASSERT_TRUE(TRPeekTimestamp(reader.handle(), &event.header.base, &first));
    EXPECT_EQ(first, TimeOf(1));
    EXPECT_EQ(reader.objectsRead(), 1u);
    const KTRPosition position = reader->CurrentReadPosition();
    uint64_t stream = 0;
    // The position in the stream is compared along with the container position, so that a read
    // from the file that left the container position alone would show as well.
    ASSERT_TRUE(reader->CurrentStreamPosition(stream));

    uint64_t second = 0;
    ASSERT_TRUE(TRPeekTimestamp(reader.handle(), &event.header.base, &second));
    EXPECT_EQ(second, first);
    EXPECT_EQ(reader.objectsRead(), 1u);
    EXPECT_EQ(reader->CurrentReadPosition().containerPosition, position.containerPosition);
    EXPECT_EQ(reader->CurrentReadPosition().containerOffset, position.containerOffset);
    uint64_t streamAfter = 0;
    ASSERT_TRUE(reader->CurrentStreamPosition(streamAfter));
    EXPECT_EQ(streamAfter, stream);

    // Event 1 is still delivered after two looks at its time, and exactly once.
    EXPECT_EQ(reader.ReadNext(), 1);
    EXPECT_EQ(reader.ReadNext(), 2);
}

TEST(TimeSeekUnitsTest, TenMicrosecondUnitsCountTenThousandNanoseconds) {
    ScratchFile path;
    WriteEvents(path.path(),
                {MakeEvent(0, TRAVIK_TIME_ONE_NANS, 100), MakeEvent(1, TRAVIK_TIME_TEN_MICS, 3)});
    SeekSession reader(path.path());
    // Event 1 is stamped 3 in units of ten microseconds, which is 3 * 10000 = 30000 ns. A target
    // of 30000 finds it and 30001 does not. Compared without conversion, 3 would lie below event
    // 0's 100.
    ASSERT_EQ(reader.Seek(30000), 1);
    EXPECT_EQ(reader.ReadNext(), 1);
    EXPECT_EQ(reader.Seek(30001), 0);

    ASSERT_EQ(reader.Seek(101), 1);
    NumberedEvent event;
    ASSERT_TRUE(TRPeekObject(reader.handle(), &event.header.base));
    uint64_t time = 0;
    ASSERT_TRUE(TRPeekTimestamp(reader.handle(), &event.header.base, &time));
    // The time comes back in nanoseconds, not as the 3 units stored in the object.
    EXPECT_EQ(time, 30000u);
}

// A header version without time fields: the object is read ahead and held,
// but it has no time to give.
TEST(TimeSeekUnitsTest, PeekTimestampOfAnObjectWithoutTimeFailsAndKeepsItHeld) {
    ScratchFile path;
    NumberedEvent versionless = MakeEvent(0, TRAVIK_TIME_ONE_NANS, 5);
    versionless.header.base.headerVersion = 4;
    WriteEvents(path.path(), {versionless, MakeEvent(1, TRAVIK_TIME_ONE_NANS, 6)});
    SeekSession reader(path.path());
    NumberedEvent event;
    ASSERT_TRUE(TRPeekObject(reader.handle(), &event.header.base));
    uint64_t time = 0;
    // Failure here does not mean that nothing happened: the object has been read ahead, and the
    // following read must still deliver it.
    EXPECT_FALSE(TRPeekTimestamp(reader.handle(), &event.header.base, &time));
    EXPECT_EQ(reader->preReadPending, 1u);
    EXPECT_EQ(reader.ReadNext(), 0);
    EXPECT_EQ(reader.ReadNext(), 1);
}

TEST(TimeSeekUnitsTest, PeekTimestampRefusesNullArguments) {
    ScratchFile path;
    WriteEvents(path.path(), {MakeEvent(0, TRAVIK_TIME_ONE_NANS, 5)});
    SeekSession reader(path.path());
    NumberedEvent event;
    ASSERT_TRUE(TRPeekObject(reader.handle(), &event.header.base));
    uint64_t time = 0;
    EXPECT_FALSE(TRPeekTimestamp(reader.handle(), nullptr, &time));
    EXPECT_FALSE(TRPeekTimestamp(reader.handle(), &event.header.base, nullptr));
    // The arguments are refused before anything is read ahead.
    EXPECT_EQ(reader->preReadPending, 0u);
    EXPECT_EQ(reader.ReadNext(), -1);  // the peek above left the position inside the object
}

// An object whose size does not cover its own header is never read ahead:
// a timestamp peek refuses it and a time search ends there as at the end of
// the data, although a later object would match.
struct ShortObjectCase {
    const char* name;
    // In both cases objectSize is below headerSize: 16 against 32, and 12 against 16. The second
    // is also too small for the 16 bytes of the base header.
    uint16_t headerSize;
    uint32_t objectSize;
};
void PrintTo(const ShortObjectCase& c, std::ostream* os) {
    *os << c.name;
}

class ShortObjectTest : public ::testing::TestWithParam<ShortObjectCase> {
protected:
    // Event 0, the short object, then event 2 (time 2000).
    void SetUp() override {
        const ShortObjectCase& c = GetParam();
        HANDLE writer = TRCreateFile(path_.c_str(), TRAVIK_ACCESS_WRITE);
        ASSERT_NE(writer, TRAVIK_INVALID_HANDLE);
        NumberedEvent event = MakeEvent(0, TRAVIK_TIME_ONE_NANS, 0);
        ASSERT_TRUE(TRWriteObject(writer, &event.header.base));
        NumberedEvent shortObject = MakeEvent(1, TRAVIK_TIME_ONE_NANS, 1000);
        shortObject.header.base.headerSize = c.headerSize;
        shortObject.header.base.objectSize = c.objectSize;
        // The exported function refuses such an object; a damaged file has it.
        ASSERT_TRUE(static_cast<KTRFile*>(writer)->WriteObject(&shortObject.header.base, true));
        // Lies past the 1500 ns that the search test asks for, so a search that stepped over the
        // short object would find it.
        event = MakeEvent(2, TRAVIK_TIME_ONE_NANS, 2000);
        ASSERT_TRUE(TRWriteObject(writer, &event.header.base));
        ASSERT_TRUE(TRCloseHandle(writer));
    }

    ScratchFile path_;
};

INSTANTIATE_TEST_SUITE_P(Sizes, ShortObjectTest,
                         ::testing::Values(ShortObjectCase{"ShorterThanItsHeader", 32, 16},
                                           ShortObjectCase{"ShorterThanTheBaseHeader", 16, 12}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(ShortObjectTest, TimestampPeekRefusesIt) {
    SeekSession reader(path_.path());
    ASSERT_EQ(reader.ReadNext(), 0);
    NumberedEvent event;
    ASSERT_TRUE(TRPeekObject(reader.handle(), &event.header.base));
    // Peeking such an object works and gives its stored size; the refusal comes from the timestamp
    // peek alone.
    ASSERT_EQ(event.header.base.objectSize, GetParam().objectSize);
    // An arbitrary start value that shows the refused call does not write the time.
    uint64_t time = 7;
    EXPECT_FALSE(TRPeekTimestamp(reader.handle(), &event.header.base, &time));
    EXPECT_EQ(time, 7u);
    EXPECT_EQ(reader->preReadPending, 0u);
    EXPECT_EQ(reader.objectsRead(), 1u);
}

TEST_P(ShortObjectTest, TimeSearchEndsAtIt) {
    SeekSession reader(path_.path());
    ProgressLog log;
    EXPECT_EQ(reader.Seek(1500, &log, 65535), 0);
    // The start and the closing call. The interval of 65535 ms keeps others out, so the number is
    // exact, and it shows that ending at a short object counts as a normal end and not as a
    // cancel.
    EXPECT_EQ(log.values.size(), 2u);
    EXPECT_EQ(reader->preReadPending, 0u);
    // Event 0 was read and passed; the short object is not counted.
    EXPECT_EQ(reader.objectsRead(), 1u);
}

// The read-ahead buffer grows to the smallest power of two above the object
// size and never shrinks.
struct BufferGrowthCase {
    const char* name;
    std::vector<uint32_t> objectSizes;
    // Strictly above the size, so 64 needs 128 while 48 fits in 64. In the last case 64 gives 128,
    // sizes 16 and 100 leave it there, and 129 raises it to 256.
    std::vector<uint32_t> capacities;  // after reading each object ahead
};
void PrintTo(const BufferGrowthCase& c, std::ostream* os) {
    *os << c.name;
}

class PreReadBufferTest : public ::testing::TestWithParam<BufferGrowthCase> {};

INSTANTIATE_TEST_SUITE_P(
    Sizes, PreReadBufferTest,
    ::testing::Values(BufferGrowthCase{"BaseHeaderOnly", {16}, {32}},
                      BufferGrowthCase{"ShorterThanTheTimeFields", {20}, {32}},
                      BufferGrowthCase{"FortyEight", {48}, {64}},
                      BufferGrowthCase{"PowerOfTwo", {64}, {128}},
                      BufferGrowthCase{"NeverShrinks", {64, 16, 100, 129}, {128, 128, 128, 256}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(PreReadBufferTest, GrowsToThePowerOfTwoAboveTheObjectSize) {
    const BufferGrowthCase& c = GetParam();
    ScratchFile path;
    HANDLE writer = TRCreateFile(path.c_str(), TRAVIK_ACCESS_WRITE);
    ASSERT_NE(writer, TRAVIK_INVALID_HANDLE);
    for (const uint32_t size : c.objectSizes) {
        Bytes object(size, 0x5A);
        // Objects below 32 bytes get a 16-byte header size, since a header size of 32 would exceed
        // the object and it would be refused as too short.
        KTRObjectHeaderBase_t base = {TRAVIK_OBJECT_SIGNATURE, uint16_t(size < 32 ? 16 : 32), 1,
                                      size, 1};
        std::memcpy(object.data(), &base, sizeof base);
        ASSERT_TRUE(TRWriteObject(writer, reinterpret_cast<KTRObjectHeaderBase_t*>(object.data())));
    }
    ASSERT_TRUE(TRCloseHandle(writer));

    SeekSession reader(path.path());
    for (size_t i = 0; i < c.objectSizes.size(); ++i) {
        SCOPED_TRACE(i);
        // Must hold the largest object of the cases, 129 bytes, because the read below is told
        // this size.
        uint8_t object[256] = {};
        auto* header = reinterpret_cast<KTRObjectHeaderBase_t*>(object);
        ASSERT_TRUE(TRPeekObject(reader.handle(), header));
        uint64_t time = 0;
        // The result is ignored on purpose: the smallest objects have no time to give, and what
        // matters is that the call reads the object ahead, which the next line checks.
        TRPeekTimestamp(reader.handle(), header, &time);
        ASSERT_EQ(reader->preReadPending, 1u);
        EXPECT_EQ(reader->preReadBuffer.capacity, c.capacities[i]);
        // Takes the held object, so that the next round reads a new one ahead into the same
        // buffer.
        ASSERT_TRUE(TRReadObjectSecure(reader.handle(), header, sizeof object));
        EXPECT_EQ(header->objectSize, c.objectSizes[i]);
    }
}

// A first progress call that lasts past the next millisecond tick makes the
// library call again right after the first object it reads, whatever
// intervalMs 0 would otherwise allow; a cancel there ends the search at once.
struct MidSearchCancelCase {
    const char* name;
    uint64_t target;
    size_t cancelAtCall;  // 0: never
    int result;
    // Progress calls expected in all. The first comes before reading and the second after object
    // 0; a closing third comes only if neither cancelled.
    size_t calls;
    int64_t next;  // object the host reads next
};
void PrintTo(const MidSearchCancelCase& c, std::ostream* os) {
    *os << c.name;
}

class MidSearchCancelTest : public ::testing::TestWithParam<MidSearchCancelCase> {};

// A cancel does not undo a match: with target 0, object 0 is held when the second call cancels, so
// the result is 1 and the host reads it next. With target 5 object 0 has been passed, so the
// result is 0 and object 1 comes next.
INSTANTIATE_TEST_SUITE_P(Cancels, MidSearchCancelTest,
                         ::testing::Values(
                             // The object read just before the cancelling call is the one found.
                             MidSearchCancelCase{"FoundThenCancelled", 0, 2, 1, 2, 0},
                             // Cancelled before the target: the position stays after object 0.
                             MidSearchCancelCase{"CancelledBeforeTheTarget", 5, 2, 0, 2, 1},
                             // Not cancelled: found, then the closing call.
                             MidSearchCancelCase{"FoundWithoutCancel", 0, 0, 1, 3, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

int SlowFirstProgress(void* userData, float progress) {
    auto* log = static_cast<ProgressLog*>(userData);
    // The log is empty only during the first call, as RecordProgress adds its value afterwards.
    // Sleeping must therefore come before recording.
    if (log->values.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(3));
    return RecordProgress(userData, progress);
}

TEST_P(MidSearchCancelTest, CancelEndsTheSearchWithoutTheClosingCall) {
    const MidSearchCancelCase& c = GetParam();
    ScratchFile path;
    std::vector<NumberedEvent> events;
    // Times are 0 to 9 ns. Ten events are too few for an index entry, the first of which belongs
    // to event 1000, so the search starts at object 0.
    for (uint32_t i = 0; i < 10; ++i) events.push_back(MakeEvent(i, TRAVIK_TIME_ONE_NANS, i));
    WriteEvents(path.path(), events);

    SeekSession reader(path.path());
    ProgressLog log;
    log.cancelAtCall = c.cancelAtCall;
    // Called directly because SeekSession::Seek has RecordProgress built in and could not pass the
    // slow callback.
    EXPECT_EQ(TRSeekTime(reader.handle(), c.target, &log, SlowFirstProgress, 0), c.result);
    EXPECT_EQ(log.values.size(), c.calls);
    // An object is held exactly when the search reports a match, so the result of 1 or 0 doubles
    // as the expected mark.
    EXPECT_EQ(reader->preReadPending, uint32_t(c.result));
    EXPECT_EQ(reader.ReadNext(), c.next);
}

// Held records with data blocks: what the read ahead allocated is given
// back however the held object ends. The host keeps the first record it
// read, so that the blocks of every later read come from the heap, where
// the leak checker sees them.
class HeldVariableRecordTest : public ::testing::Test {
protected:
    static constexpr char kName[] = "speed";
    static constexpr uint8_t kValue[4] = {1, 2, 3, 4};

    void SetUp() override {
        HANDLE file = TRCreateFile(path_.c_str(), TRAVIK_ACCESS_WRITE);
        ASSERT_NE(file, TRAVIK_INVALID_HANDLE);
        // Three records: the first is read in SetUp, and the tests hold the ones at 500 and 900 ns
        // by seeking to 200 and 600.
        for (const uint64_t stamp : {100, 500, 900}) {
            KTREnvironmentVariable_t variable;
            std::memset(&variable, 0, sizeof variable);
            // The object size covers the structure and the two blocks, 5 bytes of name and 4 of
            // data. The name's terminating zero is left out here and in nameLength.
            variable.header.base = {TRAVIK_OBJECT_SIGNATURE, travik::kObjectHeaderSize, 1,
                                    uint32_t(sizeof variable + 5 + sizeof kValue), 6};
            variable.header.objectFlags = TRAVIK_TIME_ONE_NANS;
            variable.header.objectTimeStamp = stamp;
            variable.nameLength = 5;
            variable.dataLength = sizeof kValue;
            // The structure has pointers to non-const, so the constants need the cast.
            variable.name = const_cast<char*>(kName);
            variable.data = const_cast<uint8_t*>(kValue);
            ASSERT_TRUE(TRWriteObject(file, &variable.header.base));
        }
        ASSERT_TRUE(TRCloseHandle(file));
        file_ = TRCreateFile(path_.c_str(), TRAVIK_ACCESS_READ);
        ASSERT_NE(file_, TRAVIK_INVALID_HANDLE);
        ASSERT_TRUE(TRPeekObject(file_, &kept_.header.base));
        ASSERT_TRUE(TRReadObjectSecure(file_, &kept_.header.base, sizeof kept_));
    }
    void TearDown() override {
        if (file_ == TRAVIK_INVALID_HANDLE) return;
        // Freed before closing, because the call needs the open handle. The close is checked too,
        // as it is the step that releases an object a test left held.
        EXPECT_TRUE(TRFreeObject(file_, &kept_.header.base));
        EXPECT_TRUE(TRCloseHandle(file_));
    }

    ScratchFile path_;
    HANDLE file_ = TRAVIK_INVALID_HANDLE;
    KTREnvironmentVariable_t kept_;
};

TEST_F(HeldVariableRecordTest, ClosingReleasesTheObjectHeldByASeek) {
    // Leaves the record at 500 ns held and ends. The test body checks no release itself: TearDown
    // closes the file, and a block left behind would show up in the leak checker.
    ASSERT_EQ(TRSeekTime(file_, 200, nullptr, nullptr, 0), 1);
}

TEST_F(HeldVariableRecordTest, ClosingReleasesTheObjectHeldByATimestampPeek) {
    KTREnvironmentVariable_t variable;
    ASSERT_TRUE(TRPeekObject(file_, &variable.header.base));
    uint64_t time = 0;
    // Reads the record at 500 ns ahead with its blocks and leaves it held for TearDown to close
    // over.
    ASSERT_TRUE(TRPeekTimestamp(file_, &variable.header.base, &time));
    EXPECT_EQ(time, 500u);
}

TEST_F(HeldVariableRecordTest, SkipAndNextSeekReleaseTheHeldObject) {
    ASSERT_EQ(TRSeekTime(file_, 200, nullptr, nullptr, 0), 1);
    // Drops the held record at 500 ns and holds the one at 900, so this covers release by a new
    // search. The skip below then releases the second one, which was the last record, and the
    // final peek fails.
    ASSERT_EQ(TRSeekTime(file_, 600, nullptr, nullptr, 0), 1);
    KTREnvironmentVariable_t variable;
    ASSERT_TRUE(TRPeekObject(file_, &variable.header.base));
    ASSERT_TRUE(TRSkipObject(file_, &variable.header.base));
    EXPECT_FALSE(TRPeekObject(file_, &variable.header.base));
}

TEST_F(HeldVariableRecordTest, ReadHandsTheHeldBlocksToTheHost) {
    ASSERT_EQ(TRSeekTime(file_, 200, nullptr, nullptr, 0), 1);
    KTREnvironmentVariable_t variable;
    ASSERT_TRUE(TRPeekObject(file_, &variable.header.base));
    ASSERT_TRUE(TRReadObjectSecure(file_, &variable.header.base, sizeof variable));
    EXPECT_EQ(variable.header.objectTimeStamp, 500u);
    // The lengths are asserted before the pointers are used, so a record without blocks ends the
    // test here instead of being read through.
    ASSERT_EQ(variable.nameLength, 5u);
    EXPECT_EQ(std::string(variable.name, 5), kName);
    ASSERT_EQ(variable.dataLength, sizeof kValue);
    EXPECT_EQ(std::memcmp(variable.data, kValue, sizeof kValue), 0);
    // Once the read has delivered the record, its blocks belong to the host, which must give them
    // back itself; closing the file does not stand in for this.
    EXPECT_TRUE(TRFreeObject(file_, &variable.header.base));
}

TEST(TimeSeekAccessTest, WriteAndModifySessionsNeitherSeekNorPeekTimestamps) {
    ScratchFile existing;
    WriteEvents(existing.path(), {MakeEvent(0, TRAVIK_TIME_ONE_NANS, 5)});
    for (const uint32_t access : {TRAVIK_ACCESS_WRITE, TRAVIK_ACCESS_MODIFY}) {
        SCOPED_TRACE(access);
        ScratchFile fresh;
        // Modify mode opens the file that holds an event, and write mode a fresh path, so the
        // existing file is not overwritten.
        const std::string& path = access == TRAVIK_ACCESS_WRITE ? fresh.path() : existing.path();
        HANDLE file = TRCreateFile(path.c_str(), access);
        ASSERT_NE(file, TRAVIK_INVALID_HANDLE);
        ProgressLog log;
        EXPECT_EQ(TRSeekTime(file, 0, &log, RecordProgress, 0), 0);
        // The refusal comes before the first progress report, so the callback never runs.
        EXPECT_TRUE(log.values.empty());
        // A complete header with a valid time, so that the access mode and not the argument is the
        // reason for the refusal.
        NumberedEvent event = MakeEvent(0, TRAVIK_TIME_ONE_NANS, 5);
        uint64_t time = 0;
        EXPECT_FALSE(TRPeekTimestamp(file, &event.header.base, &time));
        EXPECT_EQ(static_cast<KTRFile*>(file)->preReadPending, 0u);
        TRCloseHandle(file);
    }
}

}  // namespace
