// One file through its whole life, by every one of the 35 exported
// functions: written with application, options, start time, objects of the
// fixed, padded and plain families, metadata and attributes; read back with
// statistics, restore points, time seek and enumeration; modified; read
// again.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "FormatConstants.h"
#include "TestFiles.h"
#include "travik.h"

namespace {

using travik_test::ReadBytes;
using travik_test::ScratchFile;

// Takes one file through six sessions in a row: write, read, modify, read, a modify that changes
// nothing, and a last read. Each session depends on what the ones before it left in the file.
// WriteObjectNumber derives a record from its number alone and ExpectObjectNumber derives the
// expected values from the same number, so any object can be checked after a skip, a jump or a
// seek. Metadata and attributes are compared with the values that were written.
constexpr uint32_t kObjects = 2500;
// The metadata goes in right behind object 1200, so a reader meets its chunks before object 1201.
constexpr uint32_t kMetadataAfter = 1200;
constexpr uint32_t kMetadataLength = 3000;  // two chunks
constexpr uint8_t kMetadataType = 4;

// Room for any record this file holds.
union AnyRecord {
    // Overlays the front of the other members, so a peek can fill it and the type can be read
    // before it is known which member applies.
    KTRObjectHeaderBase_t base;
    KTRCANMessage_t frame;
    KTREnvironmentVariable_t variable;
    KTRDistributedObjectChange_t change;
    KTRAppText_t text;
};

KTRObjectHeader_t Header(uint32_t type, uint32_t objectSize, uint32_t number) {
    KTRObjectHeader_t header;
    // Clears the fields that are not set below, so that they do not carry chance values into the
    // file.
    std::memset(&header, 0, sizeof header);
    header.base = {TRAVIK_OBJECT_SIGNATURE, travik::kObjectHeaderSize, 1, objectSize, type};
    // With this unit object 2000 lies 2000 x 10 microseconds, or 20,000,000 nanoseconds, after the
    // start; the time seek below relies on that.
    header.objectFlags = TRAVIK_TIME_TEN_MICS;
    header.objectTimeStamp = number;  // 10 microseconds apart
    return header;
}

// The length varies with the number, from 10 characters for "variable.1" to 13 for
// "variable.1000", so the records that carry a name differ in size.
std::string NameOf(uint32_t number) {
    return "variable." + std::to_string(number);
}
std::string ValueOf(uint32_t number) {
    return std::to_string(number * 7);
}

// Object n is a frame, an environment variable or a distributed object
// change, in turn.
void WriteObjectNumber(HANDLE handle, uint32_t number) {
    // The record borrows pointers into these two strings, so they must live until TRWriteObject
    // has returned.
    const std::string name = NameOf(number);
    const std::string value = ValueOf(number);
    AnyRecord record;
    std::memset(&record, 0, sizeof record);
    switch (number % 3) {
        case 0:
            record.frame.header = Header(1, sizeof(KTRCANMessage_t), number);
            record.frame.id = number;
            record.frame.dlc = 8;
            // The low byte of the number fills all eight data bytes: object 300 holds 44 in each.
            std::memset(record.frame.data, static_cast<int>(number & 0xFF), 8);
            break;
        case 1:
            // 56 fixed bytes plus both strings without their terminating zeros. Object 1 has
            // "variable.1" and "7", which makes 56 + 10 + 1 = 67.
            record.variable.header =
                Header(6, static_cast<uint32_t>(56 + name.size() + value.size()), number);
            record.variable.nameLength = static_cast<uint32_t>(name.size());
            record.variable.dataLength = static_cast<uint32_t>(value.size());
            record.variable.name = const_cast<char*>(name.data());
            record.variable.data = reinterpret_cast<uint8_t*>(const_cast<char*>(value.data()));
            break;
        default:
            // 36 fixed bytes plus the path: 46 for object 2, whose path is "variable.2".
            record.change.header = Header(132, static_cast<uint32_t>(36 + name.size()), number);
            record.change.header.clientIndex = 4;
            record.change.pathLength = static_cast<uint32_t>(name.size());
            record.change.path = const_cast<char*>(name.data());
            break;
    }
    // An ASSERT in a helper leaves the helper alone; the writing loop goes on with the next
    // number.
    ASSERT_TRUE(TRWriteObject(handle, &record.base)) << number;
}

// Reads the next object, which must be object n, and frees it.
void ExpectObjectNumber(HANDLE handle, uint32_t number) {
    SCOPED_TRACE(number);
    AnyRecord record;
    std::memset(&record, 0, sizeof record);
    // The peek fills in the base header, which the read then takes as its input along with the
    // room in the whole union.
    ASSERT_TRUE(TRPeekObject(handle, &record.base));
    ASSERT_TRUE(TRReadObjectSecure(handle, &record.base, sizeof record));
    // The three record types share this header at their start, so the time stamp can be checked
    // before the type is looked at.
    const auto& header = reinterpret_cast<const KTRObjectHeader_t&>(record);
    EXPECT_EQ(header.objectTimeStamp, number);
    const std::string name = NameOf(number);
    switch (number % 3) {
        case 0:
            EXPECT_EQ(record.base.objectType, 1u);
            EXPECT_EQ(record.frame.id, number);
            // The eight bytes were written alike; the last one also shows that the data arrived to
            // its end.
            EXPECT_EQ(record.frame.data[7], number & 0xFF);
            break;
        case 1:
            EXPECT_EQ(record.base.objectType, 6u);
            // Compared as zero-terminated strings although the stored lengths leave the zero out,
            // so the reader must supply it. The same holds for data and path.
            EXPECT_EQ(record.variable.name, name);
            EXPECT_EQ(reinterpret_cast<const char*>(record.variable.data), ValueOf(number));
            break;
        default:
            EXPECT_EQ(record.base.objectType, 132u);
            EXPECT_EQ(record.change.path, name);
            break;
    }
    // Comes after the comparisons, because name, data and path point to memory that the read
    // supplied.
    EXPECT_TRUE(TRFreeObject(handle, &record.base));
}

// Reads the metadata chunks that lie between the objects.
void PassMetadataChunks(HANDLE handle) {
    for (int chunk = 0; chunk < 2; ++chunk) {
        AnyRecord record;
        ASSERT_TRUE(TRPeekObject(handle, &record.base));
        ASSERT_EQ(record.base.objectType, 65u);
        // A skip passes over the chunk without delivering its contents, so there is nothing to
        // free.
        ASSERT_TRUE(TRSkipObject(handle, &record.base));
    }
}

std::vector<uint8_t> MetadataRecord() {
    std::vector<uint8_t> data(kMetadataLength);
    // The factor 31 is odd, so the values repeat only after 256 bytes and most shifts or losses
    // show up. Byte 10 is 317, cut to 61.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 31 + 7);
    return data;
}

// Both vectors grow together in Collect: types[i] belongs to records[i].
struct Enumerated {
    std::vector<std::vector<uint8_t>> records;
    std::vector<uint8_t> types;
};

int Collect(const char* data, uint32_t length, uint8_t type, void* userData) {
    auto* found = static_cast<Enumerated*>(userData);
    // Copies the bytes, so that they outlast the callback.
    found->records.emplace_back(data, data + length);
    found->types.push_back(type);
    return 1;
}

int CountProgress(void* userData, float) {
    ++*static_cast<int*>(userData);
    // Returning 0 lets the seek go on; the test expects at least two calls and a seek that
    // succeeds.
    return 0;
}

std::wstring Attribute(HANDLE handle, const wchar_t* name) {
    wchar_t value[64];
    // The size is passed in bytes, not in characters.
    uint32_t size = sizeof value;
    // The marker keeps a missing attribute apart from one with an empty value.
    if (!TRGetCommentAttributeString(handle, name, value, &size)) return L"<missing>";
    return value;
}

KTRFileStatistics_t Statistics(HANDLE handle) {
    KTRFileStatistics_t statistics;
    std::memset(&statistics, 0, sizeof statistics);
    // The size has to be filled in before the call.
    statistics.statisticsSize = sizeof statistics;
    EXPECT_TRUE(TRGetFileStatistics(handle, &statistics));
    return statistics;
}

// The third value is the day of the week, counted from Sunday as 0, and the day of the month
// follows it: a Tuesday, the first, at 12:00.
const SYSTEMTIME kStart = {2021, 6, 2, 1, 12, 0, 0, 0};

TEST(EndToEndTest, EveryExportedFunctionOnOneFile) {
    ScratchFile file;
    // Turns each byte into one wide character, which gives the same path as long as it is plain
    // ASCII.
    const std::wstring widePath(file.path().begin(), file.path().end());
    const std::vector<uint8_t> metadata = MetadataRecord();

    // Writing.
    HANDLE handle = TRCreateFile(file.c_str(), TRAVIK_ACCESS_WRITE);
    ASSERT_NE(handle, TRAVIK_INVALID_HANDLE);
    ASSERT_TRUE(TRSetApplication(handle, 7, 1, 2, 3));
    ASSERT_TRUE(TRSetWriteOptions(handle, 9, 0));
    ASSERT_TRUE(TRSetMeasurementStartTime(handle, &kStart));
    for (uint32_t number = 0; number < kObjects; ++number) {
        WriteObjectNumber(handle, number);
        if (number == kMetadataAfter) {
            ASSERT_TRUE(TRWriteMetadata(handle, reinterpret_cast<const char*>(metadata.data()),
                                        kMetadataLength, kMetadataType));
        }
        if (number == 100) {
            // A flush in the middle of the recording must leave no trace in the objects read back
            // later.
            ASSERT_TRUE(TRFlushFileBuffers(handle, 3));
        }
    }
    ASSERT_TRUE(TRSetCommentAttributeString(handle, L"vehicle", L"Test car 1"));
    ASSERT_TRUE(TRSetCommentAttributeString(handle, L"driver", L"Ana"));
    // The two metadata chunks count as objects, which makes 2502.
    EXPECT_EQ(Statistics(handle).objectCount, kObjects + 2);
    ASSERT_EQ(TRCloseHandle(handle), 1);

    // Reading.
    handle = TRCreateFileEx(file.c_str(), TRAVIK_ACCESS_READ, nullptr, "ignored");
    ASSERT_NE(handle, TRAVIK_INVALID_HANDLE);
    const KTRFileStatistics_t statistics = Statistics(handle);
    KTRFileStatisticsEx_t statisticsEx;
    std::memset(&statisticsEx, 0, sizeof statisticsEx);
    statisticsEx.statisticsSize = sizeof statisticsEx;
    ASSERT_TRUE(TRGetFileStatisticsEx(handle, &statisticsEx));
    // Both structures were zeroed before their calls, so padding bytes cannot make them differ.
    EXPECT_EQ(std::memcmp(&statistics, &statisticsEx, sizeof statistics), 0);
    EXPECT_EQ(statistics.objectCount, kObjects + 2);
    EXPECT_EQ(statistics.applicationId, 7);
    EXPECT_EQ(statistics.applicationMajor, 1);
    EXPECT_EQ(statistics.applicationMinor, 2);
    EXPECT_EQ(statistics.applicationBuild, 3);
    EXPECT_EQ(statistics.fileSize, ReadBytes(file.path()).size());
    EXPECT_EQ(std::memcmp(&statistics.measurementStartTime, &kStart, sizeof kStart), 0);
    // The last object lies 2499 x 10 microseconds after the start.
    const SYSTEMTIME last = {2021, 6, 2, 1, 12, 0, 0, 24};
    // 2499 x 10 microseconds are 24.99 milliseconds. The structure holds whole milliseconds and
    // the fraction is cut off, so 24 is expected and not 25.
    EXPECT_EQ(std::memcmp(&statistics.lastObjectTime, &last, sizeof last), 0);

    ExpectObjectNumber(handle, 0);
    uint32_t afterFirst = 99;
    ASSERT_TRUE(TRSetRestorePoint(handle, &afterFirst));
    EXPECT_EQ(afterFirst, 0u);
    AnyRecord skipped;
    ASSERT_TRUE(TRPeekObject(handle, &skipped.base));
    EXPECT_FALSE(TRSetRestorePoint(handle, &afterFirst));  // inside an object
    // Finishes object 1, after which a restore point can be set again once object 2 has been read.
    ASSERT_TRUE(TRSkipObject(handle, &skipped.base));
    ExpectObjectNumber(handle, 2);
    uint32_t afterThird = 99;
    ASSERT_TRUE(TRSetRestorePoint(handle, &afterThird));
    EXPECT_EQ(afterThird, 1u);
    // Goes back to the place right behind object 0, so object 1, skipped before, is now read.
    ASSERT_TRUE(TRMoveToRestorePoint(handle, afterFirst));
    ExpectObjectNumber(handle, 1);
    ASSERT_TRUE(TRMoveToRestorePoint(handle, afterThird));
    ExpectObjectNumber(handle, 3);
    ASSERT_TRUE(TRClearAllRestorePoints(handle));
    EXPECT_FALSE(TRMoveToRestorePoint(handle, afterFirst));
    // Deliveries count, not distinct objects: 0, the skipped 1, 2, then 1 again and 3 make five.
    EXPECT_EQ(Statistics(handle).objectsRead, 5u);

    int progressCalls = 0;
    ASSERT_TRUE(TRSeekTime(handle, 2000 * 10000ull, &progressCalls, CountProgress, 0));
    EXPECT_GE(progressCalls, 2);
    AnyRecord found;
    ASSERT_TRUE(TRPeekObject(handle, &found.base));
    uint64_t foundTime = 0;
    ASSERT_TRUE(TRPeekTimestamp(handle, &found.base, &foundTime));
    EXPECT_EQ(foundTime, 2000 * 10000ull);

    // Attributes and metadata are read while the found object is held back;
    // it is still the next one delivered.
    uint32_t count = 0;
    ASSERT_TRUE(TRGetNumCommentAttributes(handle, &count));
    EXPECT_EQ(count, 2u);
    wchar_t name[16];
    uint32_t nameSize = sizeof name;
    ASSERT_TRUE(TRGetCommentAttributeName(handle, 0, name, &nameSize));
    // The attribute "vehicle" was set first, yet index 0 is "driver": the index does not follow
    // the order of setting.
    EXPECT_EQ(std::wstring(name), L"driver");
    EXPECT_EQ(Attribute(handle, L"vehicle"), L"Test car 1");

    Enumerated enumerated;
    ASSERT_TRUE(TREnumMetadata(handle, Collect, &enumerated));
    // The two chunks come back joined as one record of 3000 bytes.
    ASSERT_EQ(enumerated.records.size(), 1u);
    EXPECT_EQ(enumerated.records[0], metadata);
    EXPECT_EQ(enumerated.types[0], kMetadataType);
    ExpectObjectNumber(handle, 2000);
    ExpectObjectNumber(handle, 2001);

    AnyRecord unused;
    int64_t intOption = 0;
    char strOption[8];
    uint32_t strOptionSize = sizeof strOption;
    EXPECT_FALSE(TRReadObject(handle, &unused.base));
    EXPECT_FALSE(TRSetNotificationEvent(handle, nullptr));
    EXPECT_FALSE(TRSetProviderOptionInt(handle, "option", 1));
    EXPECT_FALSE(TRSetProviderOptionStr(handle, "option", "value"));
    EXPECT_FALSE(TRGetProviderOptionInt(handle, "option", &intOption));
    EXPECT_FALSE(TRGetProviderOptionStr(handle, "option", strOption, &strOptionSize));
    ASSERT_EQ(TRCloseHandle(handle), 1);

    // Modifying: one attribute changes; objects cannot be added.
    handle = TRCreateFileExW(widePath.c_str(), TRAVIK_ACCESS_MODIFY, L"", nullptr);
    ASSERT_NE(handle, TRAVIK_INVALID_HANDLE);
    EXPECT_EQ(Attribute(handle, L"driver"), L"Ana");
    ASSERT_TRUE(TRSetCommentAttributeString(handle, L"driver", L"Bo"));
    AnyRecord extra;
    std::memset(&extra, 0, sizeof extra);
    // A well-formed header, so that the mode of the session is the reason for the refusal.
    extra.frame.header = Header(1, sizeof(KTRCANMessage_t), 0);
    EXPECT_FALSE(TRWriteObject(handle, &extra.base));
    EXPECT_FALSE(TRFlushFileBuffers(handle, 1));
    ASSERT_EQ(TRCloseHandle(handle), 1);

    // Everything reads back from the modified file.
    handle = TRCreateFileW(widePath.c_str(), TRAVIK_ACCESS_READ);
    ASSERT_NE(handle, TRAVIK_INVALID_HANDLE);
    for (uint32_t number = 0; number < kObjects; ++number) {
        // Stops at the first wrong object. Without the macro the loop would go on and report a
        // failure for each object after it.
        ASSERT_NO_FATAL_FAILURE(ExpectObjectNumber(handle, number));
        if (number == kMetadataAfter) {
            ASSERT_NO_FATAL_FAILURE(PassMetadataChunks(handle));
        }
    }
    AnyRecord end;
    EXPECT_FALSE(TRPeekObject(handle, &end.base));
    const KTRFileStatistics_t afterModify = Statistics(handle);
    EXPECT_EQ(afterModify.objectsRead, kObjects + 2);
    EXPECT_EQ(afterModify.fileSize, ReadBytes(file.path()).size());
    EXPECT_EQ(Attribute(handle, L"driver"), L"Bo");
    EXPECT_EQ(Attribute(handle, L"vehicle"), L"Test car 1");
    // Collect appends, so the record from the earlier session has to go first, or the count below
    // would be 2.
    enumerated = {};
    ASSERT_TRUE(TREnumMetadata(handle, Collect, &enumerated));
    ASSERT_EQ(enumerated.records.size(), 1u);
    EXPECT_EQ(enumerated.records[0], metadata);
    ASSERT_EQ(TRCloseHandle(handle), 1);

    // A modify session that changes nothing, and a last look.
    const std::vector<uint8_t> modified = ReadBytes(file.path());
    handle = TRCreateFileEx2W(widePath.c_str(), TRAVIK_ACCESS_MODIFY, nullptr, L"ignored");
    ASSERT_NE(handle, TRAVIK_INVALID_HANDLE);
    EXPECT_EQ(Attribute(handle, L"driver"), L"Bo");
    ASSERT_EQ(TRCloseHandle(handle), 1);
    EXPECT_EQ(ReadBytes(file.path()), modified);

    handle = TRCreateFileEx2(file.c_str(), TRAVIK_ACCESS_READ, "", "");
    ASSERT_NE(handle, TRAVIK_INVALID_HANDLE);
    EXPECT_EQ(Statistics(handle).objectCount, kObjects + 2);
    ExpectObjectNumber(handle, 0);
    ASSERT_EQ(TRCloseHandle(handle), 1);
}

}  // namespace
