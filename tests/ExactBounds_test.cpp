// Each bound a structure has, met just below, exactly and just above: a
// record shorter than its object, an object shorter than its header, a
// header that carries its time fields or not, a file version that carries a
// field or not.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "FollowedObject.h"
#include "LayoutBytes.h"
#include "TestFiles.h"
#include "travik.h"
#include "travikfile.h"

namespace travik_test {
namespace {

// A file header and, right behind it, the given bytes as they are.
HANDLE OpenWithObjectBytes(const ScratchFile& file, const Bytes& objectBytes) {
    WriteBytes(file.path(), Concatenated(FileHeaderBytes(0), objectBytes));
    return TRCreateFile(file.c_str(), TRAVIK_ACCESS_READ);
}

// A record of a type the library does not interpret, read into a caller
// record of a given size: the record's first size bytes come back, and a
// read that fails leaves nothing but zeros behind the header.
struct OpaqueReadCase {
    const char* name;
    uint16_t headerSize;
    uint32_t objectSize;
    size_t bytesInFile;  // of the object; the file ends behind them
    size_t recordSize;
    bool read;
};

const OpaqueReadCase kOpaqueReads[] = {
    {"RecordOfTheHeaderAlone", 32, 100, 100, 16, true},
    {"RecordOneByteLongerThanTheHeader", 32, 100, 100, 17, true},
    {"RecordOneByteShort", 32, 100, 100, 99, true},
    {"RecordOfTheObjectSize", 32, 100, 100, 100, true},
    {"ObjectCutBehindWhatTheRecordTakes", 32, 100, 60, 40, false},
    {"ObjectCutInsideWhatTheRecordTakes", 32, 100, 30, 40, false},
    {"ObjectSizeOneBelowItsHeaderSize", 32, 31, 31, 20, false},
    {"ObjectSizeAtItsHeaderSize", 32, 32, 32, 20, true},
};

class OpaqueRecordRead : public ::testing::TestWithParam<OpaqueReadCase> {};

TEST_P(OpaqueRecordRead, GivesTheLeadingBytesOrZerosBehindTheHeader) {
    const OpaqueReadCase& c = GetParam();
    Bytes object = MakeObject(200, c.objectSize, 9, c.headerSize);
    ScratchFile file;
    HANDLE h = OpenWithObjectBytes(file, Bytes(object.begin(), object.begin() + c.bytesInFile));
    ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
    KTRObjectHeaderBase_t header{};
    ASSERT_TRUE(TRPeekObject(h, &header));

    Bytes record(c.recordSize, 0xEE);
    std::memcpy(record.data(), &header, sizeof header);
    EXPECT_EQ(TRReadObjectSecure(h, AsHeader(record), record.size()), c.read ? 1 : 0);
    Bytes expected(record.size(), 0);
    if (c.read) {
        std::copy(object.begin(), object.begin() + record.size(), expected.begin());
    } else {
        std::copy(object.begin(), object.begin() + kBaseHeaderSize, expected.begin());
    }
    EXPECT_EQ(record, expected);
    EXPECT_EQ(Statistics(h).objectsRead, c.read ? 1u : 0u);
    EXPECT_TRUE(TRCloseHandle(h));
}

INSTANTIATE_TEST_SUITE_P(ExactBounds, OpaqueRecordRead, ::testing::ValuesIn(kOpaqueReads),
                         [](const ::testing::TestParamInfo<OpaqueReadCase>& info) {
                             return std::string(info.param.name);
                         });

// The last object time is computed only from a start year of 1900 on; an
// earlier start leaves it as the writer made it, all zero. 1 January 1900
// was a Monday.
struct StartYearCase {
    uint16_t year;
    SYSTEMTIME lastObjectTime;
};

class StartYearAtClosing : public ::testing::TestWithParam<StartYearCase> {};

TEST_P(StartYearAtClosing, GivesALastObjectTimeFrom1900On) {
    ScratchFile file;
    HANDLE h = TRCreateFile(file.c_str(), TRAVIK_ACCESS_WRITE);
    ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
    const SYSTEMTIME start{GetParam().year, 1, 0, 1, 0, 0, 0, 0};
    ASSERT_TRUE(TRSetMeasurementStartTime(h, &start));
    Bytes frame = MakeObject(1, 48, 1, kObjectHeaderSize, TRAVIK_TIME_ONE_NANS, 5000000000ull);
    ASSERT_TRUE(TRWriteObject(h, AsHeader(frame)));
    ASSERT_TRUE(TRCloseHandle(h));

    h = TRCreateFile(file.c_str(), TRAVIK_ACCESS_READ);
    ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
    const SYSTEMTIME last = Statistics(h).lastObjectTime;
    const SYSTEMTIME& expected = GetParam().lastObjectTime;
    EXPECT_EQ(std::vector<uint16_t>({last.wYear, last.wMonth, last.wDayOfWeek, last.wDay,
                                     last.wHour, last.wMinute, last.wSecond, last.wMilliseconds}),
              std::vector<uint16_t>({expected.wYear, expected.wMonth, expected.wDayOfWeek,
                                     expected.wDay, expected.wHour, expected.wMinute,
                                     expected.wSecond, expected.wMilliseconds}));
    EXPECT_TRUE(TRCloseHandle(h));
}

INSTANTIATE_TEST_SUITE_P(ExactBounds, StartYearAtClosing,
                         ::testing::Values(StartYearCase{1899, {0, 0, 0, 0, 0, 0, 0, 0}},
                                           StartYearCase{1900, {1900, 1, 1, 1, 0, 0, 5, 0}},
                                           StartYearCase{1901, {1901, 1, 2, 1, 0, 0, 5, 0}}),
                         [](const ::testing::TestParamInfo<StartYearCase>& info) {
                             return "year" + std::to_string(info.param.year);
                         });

// A variable-length object no longer than its fixed part in the file: one
// byte word short of it is refused and passed over whole, so that the
// object behind it reads; exactly as long, it reads with no data.
struct FixedPartCase {
    const char* name;
    uint32_t type;
    uint32_t fixedPart;
    uint32_t objectSize;
    bool read;
};

// The fixed part of each variable-length layout in the file, as the format
// lays it out; the extended Ethernet frame and the self-describing records
// state theirs in the object and have tables of their own.
struct FixedPart {
    const char* name;
    uint32_t type;
    uint32_t bytes;
};

const FixedPart kLayouts[] = {
    {"EnvironmentInteger", 6, 48},
    {"EnvironmentFloat", 7, 48},
    {"EnvironmentString", 8, 48},
    {"EnvironmentData", 9, 48},
    {"MostPacket", 32, 64},
    {"MostPacket2", 33, 72},
    {"Text", 65, 48},
    {"MostAllocationTable", 69, 48},
    {"Ethernet", 71, 64},
    {"SystemVariable", 72, 64},
    {"Most150Message", 76, 72},
    {"MostEthernetPacket", 78, 88},
    {"Most150Fragment", 79, 80},
    {"MostEthernetFragment", 81, 88},
    {"Most150AllocationTable", 83, 56},
    {"SerialEvent", 90, 64},
    {"EventComment", 92, 48},
    {"Wlan", 93, 48},
    {"GlobalMarker", 96, 72},
    {"Afdx", 97, 72},
    {"EthernetReceiveError", 102, 52},
    {"VttControl", 117, 40},
    {"TestStructure", 118, 60},
    {"DiagnosticRequest", 119, 56},
};

std::vector<FixedPartCase> FixedPartCases() {
    std::vector<FixedPartCase> cases;
    for (const FixedPart& layout : kLayouts) {
        cases.push_back({layout.name, layout.type, layout.bytes, layout.bytes - 4, false});
        cases.push_back({layout.name, layout.type, layout.bytes, layout.bytes, true});
    }
    // The extended Ethernet frame's fields begin behind their 16-bit length
    // at byte 34; with a length of 0 the frame is empty and ends there.
    cases.push_back({"ExtendedEthernet", 120, 34, 33, false});
    cases.push_back({"ExtendedEthernet", 120, 34, 34, true});
    return cases;
}

class VariableObjectFixedPart : public ::testing::TestWithParam<FixedPartCase> {};

TEST_P(VariableObjectFixedPart, IsTheShortestObjectThatReads) {
    const FixedPartCase& c = GetParam();
    Bytes object = MakeObject(c.type, c.objectSize, 3);
    std::fill(object.begin() + 32, object.end(), 0);  // every length 0
    ScratchFile file;
    HANDLE h = OpenWithObjectBytes(file, Concatenated(object, FollowerFrame()));
    ASSERT_NE(h, TRAVIK_INVALID_HANDLE);

    KTRObjectHeaderBase_t header{};
    ASSERT_TRUE(TRPeekObject(h, &header));
    std::vector<uint64_t> record(64);  // larger than any of these records
    auto* object16 = reinterpret_cast<KTRObjectHeaderBase_t*>(record.data());
    *object16 = header;
    EXPECT_EQ(TRReadObjectSecure(h, object16, record.size() * 8), c.read ? 1 : 0);
    if (c.read) TRFreeObject(h, object16);
    ExpectOnlyTheFollowerLeftAndClose(h);
}

INSTANTIATE_TEST_SUITE_P(ExactBounds, VariableObjectFixedPart,
                         ::testing::ValuesIn(FixedPartCases()),
                         [](const ::testing::TestParamInfo<FixedPartCase>& info) {
                             return std::string(info.param.name) +
                                    (info.param.read ? "AtItsFixedPart" : "BelowItsFixedPart");
                         });

// A self-describing record (an attribute event) states its header size and,
// in clientIndex, the length of its fixed part; the texts follow. An object
// one byte short of what those and the text lengths add up to is refused.
struct SelfDescribingCase {
    const char* name;
    uint32_t lengths[4];
    uint32_t objectSize;
    bool read;
};

class SelfDescribingBounds : public ::testing::TestWithParam<SelfDescribingCase> {};

TEST_P(SelfDescribingBounds, TextsMustEndWithinTheObject) {
    const SelfDescribingCase& c = GetParam();
    Bytes object(std::max<uint32_t>(c.objectSize, 48), 0);
    std::memcpy(object.data(), "LOBJ", 4);
    Put16(object, 4, kObjectHeaderSize);
    Put16(object, 6, 1);
    Put32(object, 8, c.objectSize);
    Put32(object, 12, 131);
    Put16(object, 20, 16);  // the four text lengths
    const std::string texts = "abcdefghijklmnop";
    size_t at = 48;
    for (size_t i = 0; i < 4; ++i) {
        Put32(object, 32 + 4 * i, c.lengths[i]);
        for (uint32_t k = 0; k < c.lengths[i] && at < object.size(); ++k) object[at++] = texts[k];
    }
    object.resize(c.objectSize);
    ScratchFile file;
    HANDLE h = OpenWithObjectBytes(file, Concatenated(object, FollowerFrame()));
    ASSERT_NE(h, TRAVIK_INVALID_HANDLE);

    KTRAttributeEvent_t record{};
    ASSERT_TRUE(TRPeekObject(h, &record.header.base));
    EXPECT_EQ(TRReadObjectSecure(h, &record.header.base, sizeof record), c.read ? 1 : 0);
    if (c.read) {
        const char* read[4] = {record.text1, record.text2, record.text3, record.text4};
        for (size_t i = 0; i < 4; ++i) {
            ASSERT_NE(read[i], nullptr);
            EXPECT_EQ(std::string(read[i]), texts.substr(0, c.lengths[i])) << "text " << i + 1;
        }
        TRFreeObject(h, &record.header.base);
    } else {
        EXPECT_EQ(record.text1, nullptr);
    }
    ExpectOnlyTheFollowerLeftAndClose(h);
}

INSTANTIATE_TEST_SUITE_P(
    ExactBounds, SelfDescribingBounds,
    ::testing::Values(SelfDescribingCase{"TextsEndAtTheObjectEnd", {3, 0, 2, 0}, 53, true},
                      SelfDescribingCase{"TextsEndOneBytePastIt", {3, 0, 2, 0}, 52, false},
                      SelfDescribingCase{"NoTextsAndTheFixedPartEndsIt", {0, 0, 0, 0}, 48, true},
                      SelfDescribingCase{"FixedPartEndsOneBytePastIt", {0, 0, 0, 0}, 47, false}),
    [](const ::testing::TestParamInfo<SelfDescribingCase>& info) {
        return std::string(info.param.name);
    });

}  // namespace
}  // namespace travik_test
