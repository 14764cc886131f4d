// A text larger than the read buffer, spread over several containers: the
// reader measures what the containers behind the first hold before it takes
// memory for the text, reading the headers it does not have buffered from
// the file, and the text reads back whole.
#include <gtest/gtest.h>

#include <vector>

#include "LayoutBytes.h"
#include "SampleRecording.h"
#include "TestFiles.h"
#include "travik.h"
#include "travikfile.h"

namespace travik_test {
namespace {

TEST(SplitObjects, TextOverThreeStoredContainersReadsWhole) {
    constexpr uint32_t kPart = 100000;
    constexpr uint32_t kTextLength = 3 * kPart - 48;
    Bytes object = MakeObject(65, 3 * kPart, 5);
    Put32(object, 32, 0);  // source: a plain text
    Put32(object, 40, kTextLength);
    const Bytes text(object.begin() + 48, object.end());
    const Bytes follower = MakeObject(1, 48, 6);
    Bytes bytes = FileHeaderBytes(0);
    for (uint32_t part = 0; part < 3; ++part) {
        Bytes data(object.begin() + part * kPart, object.begin() + (part + 1) * kPart);
        if (part == 2) Append(data, follower);
        Append(bytes, ContainerBytes(data, 0, static_cast<uint32_t>(data.size())));
    }
    ScratchFile file;
    WriteBytes(file.path(), bytes);
    HANDLE h = TRCreateFile(file.c_str(), TRAVIK_ACCESS_READ);
    ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
    const std::vector<Bytes> images = ReadObjectImages(h, 10);
    ASSERT_EQ(images.size(), 2u);
    ASSERT_GE(images[0].size(), text.size());
    EXPECT_EQ(Bytes(images[0].end() - text.size(), images[0].end()), text);
    EXPECT_EQ(images[1], follower);
    EXPECT_TRUE(TRCloseHandle(h));
}

// Measuring what the following containers hold walks at most as many
// headers as an object of the largest size spans in 4 KiB containers;
// behind that the size bound alone limits the claim. A text claiming a
// mebibyte over thousands of 4-byte containers gets its buffer, and its read
// then fails where the data end, with nothing lent.
TEST(SplitObjects, MeasuringStopsAfterTheLongestWalk) {
    constexpr uint32_t kClaimed = 1u << 20;
    constexpr uint32_t kContainers = travik::kLargestObject / 4096 + 4;
    Bytes text = MakeObject(65, 48 + kClaimed, 5);
    Put32(text, 32, 0);
    Put32(text, 40, kClaimed);
    Bytes bytes = FileHeaderBytes(0);
    Append(bytes, StoredContainer(Bytes(text.begin(), text.begin() + 48)));
    for (uint32_t n = 0; n < kContainers; ++n) {
        Append(bytes, StoredContainer(Bytes(text.begin() + 48 + 4 * n, text.begin() + 52 + 4 * n)));
    }
    ScratchFile file;
    WriteBytes(file.path(), bytes);
    HANDLE h = TRCreateFile(file.c_str(), TRAVIK_ACCESS_READ);
    ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
    KTRAppText_t record{};
    ASSERT_TRUE(TRPeekObject(h, &record.header.base));
    EXPECT_FALSE(TRReadObjectSecure(h, &record.header.base, sizeof record));
    const KScratchCache& scratch = static_cast<KTRFile*>(h)->objectScratch;
    EXPECT_GT(scratch.capacity, kClaimed) << "the claim was taken after the walk";
    EXPECT_EQ(scratch.inUse, 0u);
    EXPECT_TRUE(TRCloseHandle(h));
}

// A text that begins in a container followed by anything but a container:
// its rest is nowhere, and it is refused before its buffer is taken.
TEST(SplitObjects, TextWhoseContainerIsFollowedByNoContainerIsRefused) {
    Bytes text = MakeObject(65, 48 + 1000, 5);
    Put32(text, 32, 0);
    Put32(text, 40, 1000);
    Bytes bytes = FileHeaderBytes(0);
    Append(bytes, StoredContainer(Bytes(text.begin(), text.begin() + 100)));
    Append(bytes, Bytes(text.begin() + 100, text.end()));
    ScratchFile file;
    WriteBytes(file.path(), bytes);
    HANDLE h = TRCreateFile(file.c_str(), TRAVIK_ACCESS_READ);
    ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
    KTRAppText_t record{};
    ASSERT_TRUE(TRPeekObject(h, &record.header.base));
    EXPECT_FALSE(TRReadObjectSecure(h, &record.header.base, sizeof record));
    EXPECT_EQ(record.text, nullptr);
    EXPECT_EQ(static_cast<KTRFile*>(h)->objectScratch.capacity, 0u) << "no buffer was taken";
    EXPECT_TRUE(TRCloseHandle(h));
}

}  // namespace
}  // namespace travik_test
