// What closing writes after the host's last object (the index part, the
// comment part and metadata records) leaves the header's time of the last
// object alone, and the three trailing sizes add up to the file.
#include <gtest/gtest.h>

#include <cstring>

#include "LayoutBytes.h"
#include "TestFiles.h"
#include "travik.h"

namespace travik_test {
namespace {

using travik::kCommentSizeAt;
using travik::kIndexOffsetAt;
using travik::kIndexSizeAt;
using travik::kLastObjectTimeAt;

struct TrailerCase {
    const char* name;
    uint32_t objects;     // the last has time stamp 150000 in 10 µs units
    uint32_t attributes;  // comment attributes set before closing
    bool metadata;        // one metadata record before the objects, listed in the index part
};

class TrailerAfterTheLastObject : public ::testing::TestWithParam<TrailerCase> {};

TEST_P(TrailerAfterTheLastObject, LeavesTheLastObjectTime) {
    const TrailerCase& c = GetParam();
    ScratchFile file;
    HANDLE h = TRCreateFile(file.c_str(), TRAVIK_ACCESS_WRITE);
    ASSERT_NE(TRAVIK_INVALID_HANDLE, h);
    const SYSTEMTIME start{2021, 6, 2, 1, 12, 0, 0, 0};
    ASSERT_EQ(1, TRSetMeasurementStartTime(h, &start));
    if (c.metadata) {
        ASSERT_EQ(1, TRWriteMetadata(h, "meta", 4, 1));
    }
    for (uint32_t i = 0; i < c.objects; ++i) {
        const uint64_t stamp = 150000 - (c.objects - 1 - i);
        Bytes object = MakeObject(1, 48, i, kObjectHeaderSize, TRAVIK_TIME_TEN_MICS, stamp);
        ASSERT_EQ(1, TRWriteObject(h, AsHeader(object)));
    }
    for (uint32_t a = 0; a < c.attributes; ++a) {
        const std::wstring name = L"name" + std::to_wstring(a);
        ASSERT_EQ(1, TRSetCommentAttributeString(h, name.c_str(), L"value"));
    }
    ASSERT_EQ(1, TRCloseHandle(h));

    const Bytes bytes = ReadBytes(file.path());
    ASSERT_GE(bytes.size(), kFileHeaderBytes);
    SYSTEMTIME last;
    std::memcpy(&last, bytes.data() + kLastObjectTimeAt, sizeof last);
    const SYSTEMTIME expected{2021, 6, 2, 1, 12, 0, 1, 500};
    EXPECT_EQ(0, std::memcmp(&expected, &last, sizeof last));
    EXPECT_EQ(
        Get64(bytes, kIndexOffsetAt) + Get32(bytes, kIndexSizeAt) + Get32(bytes, kCommentSizeAt),
        bytes.size());
    EXPECT_GT(Get32(bytes, kIndexSizeAt), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, TrailerAfterTheLastObject,
                         ::testing::Values(TrailerCase{"Attributes", 3, 2, false},
                                           TrailerCase{"IndexEntriesAndAttributes", 2500, 3, false},
                                           TrailerCase{"MetadataListedInTheIndex", 3, 1, true},
                                           TrailerCase{"IndexOnly", 2500, 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace travik_test
