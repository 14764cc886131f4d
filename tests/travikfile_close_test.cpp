// Closing sessions: the last-object time of a written file, a file closed
// right after creation, and a read session that leaves its file alone.
#include <gtest/gtest.h>

#include <cstdio>

#include "LayoutBytes.h"
#include "TestFiles.h"
#include "travik.h"

namespace travik_test {
namespace {

// Takes the day of the week last, though SYSTEMTIME keeps it third, between month and day, so a
// case reads as date, time, weekday. The weekday is stored as given, right or wrong, which lets a
// case start from a false one.
SYSTEMTIME Time(uint16_t year, uint16_t month, uint16_t day, uint16_t hour, uint16_t minute,
                uint16_t second, uint16_t milliseconds, uint16_t dayOfWeek) {
    return {year, month, dayOfWeek, day, hour, minute, second, milliseconds};
}

// Copies the 16 bytes out of the file image with memcpy, since the offset into the byte vector
// promises no alignment for a struct access. The caller must have enough bytes behind the offset;
// nothing is checked here.
SYSTEMTIME SystemTimeAt(const Bytes& bytes, size_t offset) {
    SYSTEMTIME t;
    std::memcpy(&t, bytes.data() + offset, sizeof t);
    return t;
}

// Times are compared as text so that a failing case prints two readable dates. The weekday is part
// of the text, so a wrong one fails the comparison as well.
std::string Show(const SYSTEMTIME& t) {
    char text[64];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u.%03u (day %u)", t.wYear,
                  t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds, t.wDayOfWeek);
    return text;
}

// One object to write, reduced to what can influence the last-object time. Flag 1 counts the time
// stamp in units of ten microseconds and flag 2 in nanoseconds: 150000 with flag 1 and 1500000000
// with flag 2 are both 1.5 s.
struct TimedObject {
    uint16_t headerSize;
    uint32_t flags;
    uint64_t timeStamp;
    // Type 1 unless a case says otherwise; the metadata case sets 115 to show that such an object
    // does not move the time.
    uint32_t type = 1;
};

// The start time goes in through the API, the objects are written in the listed order, and the
// expected time is what the closed file's header must hold.
struct LastObjectTimeCase {
    const char* name;
    SYSTEMTIME start;
    std::vector<TimedObject> objects;
    SYSTEMTIME expected;
};

const SYSTEMTIME kJuneFirst = Time(2021, 6, 1, 12, 0, 0, 0, 2);
// The start plus 1.5 s, the result shared by the cases whose deciding time stamp amounts to that.
const SYSTEMTIME kJuneFirstPlus1500 = Time(2021, 6, 1, 12, 0, 1, 500, 2);

std::vector<LastObjectTimeCase> LastObjectTimeCases() {
    // The sum is normalized as a calendar date. 5000 ms in the start plus 1.5 s gives
    // 12:00:06.500; 23:59:59.900 plus 250 ms gives 00:00:00.150 on the next day, here also the
    // next year. 30 February 2020 becomes 1 March, as that February had 29 days. An all-zero start
    // stays all zero whatever the time stamp.
    return {
        {"TenMicrosecondUnit", kJuneFirst, {{32, 1, 150000}}, kJuneFirstPlus1500},
        {"NanosecondUnit", kJuneFirst, {{32, 2, 1500000000}}, kJuneFirstPlus1500},
        {"BothBitsMeanTenMicroseconds", kJuneFirst, {{32, 3, 150000}}, kJuneFirstPlus1500},
        {"NeitherBitGivesTheStart", kJuneFirst, {{32, 0, 150000}}, kJuneFirst},
        {"FortyByteHeader", kJuneFirst, {{40, 1, 150000}}, kJuneFirstPlus1500},
        {"YearZeroLeavesAllZero", SYSTEMTIME{}, {{32, 1, 150000}}, SYSTEMTIME{}},
        {"ThirtiethOfFebruaryRollsOver",
         Time(2020, 2, 30, 8, 0, 0, 0, 0),
         {{32, 1, 0}},
         Time(2020, 3, 1, 8, 0, 0, 0, 0)},
        {"MillisecondsBeyondASecondCarry",
         Time(2021, 6, 1, 12, 0, 0, 5000, 2),
         {{32, 1, 150000}},
         Time(2021, 6, 1, 12, 0, 6, 500, 2)},
        {"ThirteenthMonthRollsIntoTheNextYear",
         Time(2021, 13, 1, 8, 0, 0, 0, 0),
         {{32, 1, 0}},
         Time(2022, 1, 1, 8, 0, 0, 0, 6)},
        {"DayOfWeekIsRecomputed",
         Time(2021, 6, 1, 12, 0, 0, 0, 5),
         {{32, 1, 150000}},
         kJuneFirstPlus1500},
        {"CarryIntoTheNextDay",
         Time(2021, 12, 31, 23, 59, 59, 900, 5),
         {{32, 2, 250000000}},
         Time(2022, 1, 1, 0, 0, 0, 150, 6)},
        // Before 1970 the nanoseconds are negative: milliseconds must still
        // come out between 0 and 999, in the right second.
        {"BeforeNineteenSeventy",
         Time(1960, 1, 1, 0, 0, 0, 250, 0),
         {{32, 2, 500000000}},
         Time(1960, 1, 1, 0, 0, 0, 750, 5)},
        {"LastObjectCounts", kJuneFirst, {{32, 1, 900000}, {32, 1, 150000}}, kJuneFirstPlus1500},
        // The 16-byte header carries what would read as flags 1 and a large
        // time stamp at offsets 16 and 24.
        {"SixteenByteHeaderLeavesIt",
         kJuneFirst,
         {{32, 1, 150000}, {16, 1, 90000000}},
         kJuneFirstPlus1500},
        {"MetadataObjectLeavesIt",
         kJuneFirst,
         {{32, 1, 150000}, {32, 1, 90000000, 115}},
         kJuneFirstPlus1500},
        {"NoObjectGivesTheStart", kJuneFirst, {}, kJuneFirst},
    };
}

void PrintTo(const LastObjectTimeCase& c, std::ostream* os) {
    *os << c.name;
}

class LastObjectTimeTest : public ::testing::TestWithParam<LastObjectTimeCase> {};

TEST_P(LastObjectTimeTest, HeaderCarriesStartPlusTheLastTimeStamp) {
    const LastObjectTimeCase& c = GetParam();
    ScratchFile file;
    HANDLE h = TRCreateFile(file.c_str(), TRAVIK_ACCESS_WRITE);
    ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
    ASSERT_TRUE(TRSetMeasurementStartTime(h, &c.start));
    for (const TimedObject& o : c.objects) {
        Bytes object = MakeObject(o.type, 48, 1, kObjectHeaderSize, o.flags, o.timeStamp);
        // Overwrites only the stated header size. The flags and the time stamp stay in the bytes,
        // so a 16-byte header still has them behind it, where a writer that ignored the size would
        // pick them up.
        Put16(object, 4, o.headerSize);
        ASSERT_TRUE(TRWriteObject(h, AsHeader(object)));
    }
    // The time is looked up in the file only after closing, which completes the header.
    ASSERT_TRUE(TRCloseHandle(h));

    const Bytes bytes = ReadBytes(file.path());
    EXPECT_EQ(Show(SystemTimeAt(bytes, 56)), Show(c.expected));
    // The start must be stored unnormalized: month 13 or 5000 ms stay in this field even though
    // the last-object time is carried over.
    EXPECT_EQ(Show(SystemTimeAt(bytes, 40)), Show(c.start)) << "start stays as given";
}

INSTANTIATE_TEST_SUITE_P(Cases, LastObjectTimeTest, ::testing::ValuesIn(LastObjectTimeCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ClosingTest, FileClosedRightAfterCreationHoldsNoObjects) {
    ScratchFile file;
    HANDLE h = TRCreateFile(file.c_str(), TRAVIK_ACCESS_WRITE);
    ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
    ASSERT_TRUE(TRCloseHandle(h));

    const Bytes bytes = ReadBytes(file.path());
    // Even without objects a container is written: an empty one at level 6, the level expected in
    // the header below.
    const Bytes empty = ExpectedContainer(nullptr, 0, 6);
    // Guards the fixed-offset reads that follow and the comparison of the container's bytes.
    ASSERT_GE(bytes.size(), kFileHeaderBytes + empty.size());
    EXPECT_EQ(Get32(bytes, kApiNumberAt), kApiNumber);
    EXPECT_EQ(bytes[13], 6) << "compressionLevel";
    EXPECT_EQ(Get32(bytes, 32), 0u) << "objectCount";
    EXPECT_EQ(Get64(bytes, 16), bytes.size()) << "fileSize";
    // The index follows the empty container directly, so its offset is the header's length plus
    // that container's.
    EXPECT_EQ(Get64(bytes, 72), kFileHeaderBytes + empty.size()) << "indexOffset";
    EXPECT_EQ(FirstDifference(bytes, kFileHeaderBytes, empty, 0, empty.size()), -1);

    h = TRCreateFile(file.c_str(), TRAVIK_ACCESS_READ);
    ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
    EXPECT_EQ(Statistics(h).objectCount, 0u);
    EXPECT_EQ(Statistics(h).fileSize, bytes.size());
    KTRObjectHeaderBase_t header{};
    EXPECT_FALSE(TRPeekObject(h, &header));
    EXPECT_TRUE(TRCloseHandle(h));
}

// How far a reader gets before it closes.
enum class ReadUntil { Nothing, MiddleOfAnObject, AfterSomeObjects, TheEnd };

class ReadSessionCloseTest : public ::testing::TestWithParam<ReadUntil> {};

TEST_P(ReadSessionCloseTest, ReturnsOneAndLeavesTheFileUnchanged) {
    ScratchFile file;
    HANDLE h = TRCreateFile(file.c_str(), TRAVIK_ACCESS_WRITE);
    ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
    // Forty objects of 5000 bytes, so that stopping after 30 leaves ten unread.
    for (uint32_t i = 0; i < 40; ++i) {
        Bytes object = MakeObject(1, 5000, i, kObjectHeaderSize, 1, i);
        ASSERT_TRUE(TRWriteObject(h, AsHeader(object)));
    }
    ASSERT_TRUE(TRCloseHandle(h));
    const Bytes before = ReadBytes(file.path());

    h = TRCreateFile(file.c_str(), TRAVIK_ACCESS_READ);
    ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
    Bytes record(5000);
    switch (GetParam()) {
        case ReadUntil::Nothing: break;
        // Only the header is taken, so the session closes with an object begun but not read.
        case ReadUntil::MiddleOfAnObject: ASSERT_TRUE(TRPeekObject(h, AsHeader(record))); break;
        case ReadUntil::AfterSomeObjects:
            for (int i = 0; i < 30; ++i) {
                // The peek puts the header at the front of the record, and the read then completes
                // the same buffer.
                ASSERT_TRUE(TRPeekObject(h, AsHeader(record)));
                ASSERT_TRUE(TRReadObjectSecure(h, AsHeader(record), record.size()));
            }
            break;
        case ReadUntil::TheEnd: EXPECT_EQ(ReadAllObjects(h).size(), 40u); break;
    }
    EXPECT_EQ(TRCloseHandle(h), 1);
    // Compares the whole file, so a header rewritten by the reader's close would show too.
    EXPECT_EQ(ReadBytes(file.path()), before);
}

INSTANTIATE_TEST_SUITE_P(Points, ReadSessionCloseTest,
                         ::testing::Values(ReadUntil::Nothing, ReadUntil::MiddleOfAnObject,
                                           ReadUntil::AfterSomeObjects, ReadUntil::TheEnd));

}  // namespace
}  // namespace travik_test
