// Files kept from an earlier build: a fixed recording written now must give
// the same bytes, and reading it must give the same objects. Any change of
// a byte the library writes shows here first.
//
// To take new golden files after a deliberate change of the format, run the
// tests with TRAVIK_TAKE_GOLDEN_FILES set: the files are written to
// tests/golden instead of being compared.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "NumberedEvent.h"
#include "SampleRecording.h"
#include "TestFiles.h"
#include "travik.h"

namespace {

using travik_test::Bytes;
using travik_test::ScratchFile;

std::string GoldenPath(const std::string& name) {
    return std::string(TRAVIK_GOLDEN_DIR) + "/" + name;
}

void ExpectGolden(const std::string& name, const Bytes& bytes) {
    if (std::getenv("TRAVIK_TAKE_GOLDEN_FILES")) {
        travik_test::WriteBytes(GoldenPath(name), bytes);
        return;
    }
    ASSERT_TRUE(travik_test::FileExists(GoldenPath(name))) << name;
    const Bytes golden = travik_test::ReadBytes(GoldenPath(name));
    ASSERT_EQ(bytes.size(), golden.size()) << name;
    for (size_t i = 0; i < bytes.size(); ++i) {
        ASSERT_EQ(bytes[i], golden[i]) << name << " differs at offset " << i;
    }
}

// The objects a reader gives back, each as its length in four bytes and
// its image.
Bytes Concatenated(const std::vector<Bytes>& objects) {
    Bytes all;
    for (const Bytes& object : objects) {
        const uint32_t length = static_cast<uint32_t>(object.size());
        const auto* lengthBytes = reinterpret_cast<const uint8_t*>(&length);
        all.insert(all.end(), lengthBytes, lengthBytes + sizeof length);
        all.insert(all.end(), object.begin(), object.end());
    }
    return all;
}

class GoldenRecordingTest : public ::testing::TestWithParam<uint32_t> {};

TEST_P(GoldenRecordingTest, FileAndObjectsAreAsBefore) {
    ScratchFile file;
    const travik_test::SampleRecording sample = travik_test::WriteSampleRecording(file.path(),
                                                                                   GetParam());
    const std::string level = "level" + std::to_string(GetParam());
    ExpectGolden(level + ".tlog", travik_test::ReadBytes(file.path()));
    // Every level gives back the same objects.
    ExpectGolden("sample.objects", Concatenated(sample.objects));
}

TEST_P(GoldenRecordingTest, RestorePointGivesTheSameObjectsAgain) {
    ScratchFile file;
    const travik_test::SampleRecording sample = travik_test::WriteSampleRecording(file.path(),
                                                                                   GetParam());
    ASSERT_GT(sample.objects.size(), 20u);
    HANDLE h = TRCreateFile(file.c_str(), TRAVIK_ACCESS_READ);
    ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
    // Into the third container, past the first metadata.
    const size_t before = 20;
    ASSERT_EQ(travik_test::ReadObjectImages(h, before).size(), before);
    uint32_t point = 0;
    ASSERT_TRUE(TRSetRestorePoint(h, &point));
    const std::vector<Bytes> rest = travik_test::ReadObjectImages(h, 10000);
    ASSERT_TRUE(TRMoveToRestorePoint(h, point));
    EXPECT_EQ(travik_test::ReadObjectImages(h, 10000), rest);
    ASSERT_TRUE(TRCloseHandle(h));
    EXPECT_EQ(rest, std::vector<Bytes>(sample.objects.begin() + before, sample.objects.end()));
}

TEST_P(GoldenRecordingTest, ModifiedAttributesAreAsBefore) {
    ScratchFile file;
    travik_test::WriteSampleRecording(file.path(), GetParam());
    HANDLE h = TRCreateFile(file.c_str(), TRAVIK_ACCESS_MODIFY);
    ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
    ASSERT_TRUE(TRSetCommentAttributeString(h, L"driver", L"Grace"));
    ASSERT_TRUE(TRSetCommentAttributeString(h, L"weather", L"rain"));
    ASSERT_TRUE(TRCloseHandle(h));
    ExpectGolden("level" + std::to_string(GetParam()) + "-modified.tlog",
                 travik_test::ReadBytes(file.path()));
}

INSTANTIATE_TEST_SUITE_P(Levels, GoldenRecordingTest, ::testing::Values(0u, 1u, 6u, 9u));

// Objects that run across containers: a full container and a part of the
// next, with objects cut at the boundary.
TEST(GoldenSpanningTest, ObjectsAcrossContainersAreAsBefore) {
    using Event = travik_test::NumberedEventOf<32>;
    ScratchFile file;
    HANDLE h = TRCreateFile(file.c_str(), TRAVIK_ACCESS_WRITE);
    ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
    ASSERT_TRUE(TRSetWriteOptions(h, 9, 0));
    for (uint32_t i = 0; i < 2000; ++i) {
        Event event = travik_test::MakeNumberedEvent<32>(i / 64, TRAVIK_TIME_TEN_MICS, i / 64);
        ASSERT_TRUE(TRWriteObject(h, &event.header.base));
    }
    ASSERT_TRUE(TRCloseHandle(h));
    ExpectGolden("spanning-level9.tlog", travik_test::ReadBytes(file.path()));
}

}  // namespace
