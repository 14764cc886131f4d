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

// A text object claiming textLength bytes; its text is the seeded payload.
Bytes TextObject(uint32_t textLength) {
    Bytes text = MakeObject(65, 48 + textLength, 5);
    Put32(text, 32, 0);
    Put32(text, 40, textLength);
    return text;
}

// What reading the first object of a file as a text left.
struct TextRead {
    bool read;
    bool textNull;
    uint32_t scratchCapacity;
    uint32_t scratchInUse;
};

TextRead ReadTheText(const Bytes& fileBytes) {
    ScratchFile file;
    WriteBytes(file.path(), fileBytes);
    HANDLE h = TRCreateFile(file.c_str(), TRAVIK_ACCESS_READ);
    EXPECT_NE(h, TRAVIK_INVALID_HANDLE);
    KTRAppText_t record{};
    EXPECT_TRUE(TRPeekObject(h, &record.header.base));
    TextRead result{};
    result.read = TRReadObjectSecure(h, &record.header.base, sizeof record) != 0;
    result.textNull = record.text == nullptr;
    const KScratchCache& scratch = static_cast<KTRFile*>(h)->objectScratch;
    result.scratchCapacity = scratch.capacity;
    result.scratchInUse = scratch.inUse;
    if (result.read) TRFreeObject(h, &record.header.base);
    EXPECT_TRUE(TRCloseHandle(h));
    return result;
}

// Measuring what the following containers hold walks at most as many
// headers as an object of the largest size spans in 4 KiB containers;
// behind that the size bound alone limits the claim. A text claiming a
// mebibyte over thousands of 4-byte containers gets its buffer, and its read
// then fails where the data end, with nothing lent.
TEST(SplitObjects, MeasuringStopsAfterTheLongestWalk) {
    constexpr uint32_t kClaimed = 1u << 20;
    constexpr uint32_t kContainers = travik::kLargestObject / 4096 + 4;
    const Bytes text = TextObject(kClaimed);
    Bytes bytes = FileHeaderBytes(0);
    Append(bytes, StoredContainer(Bytes(text.begin(), text.begin() + 48)));
    for (uint32_t n = 0; n < kContainers; ++n) {
        Append(bytes, StoredContainer(Bytes(text.begin() + 48 + 4 * n, text.begin() + 52 + 4 * n)));
    }
    const TextRead result = ReadTheText(bytes);
    EXPECT_FALSE(result.read);
    EXPECT_GT(result.scratchCapacity, kClaimed) << "the claim was taken after the walk";
    EXPECT_EQ(result.scratchInUse, 0u);
}

// A text that begins in a container followed by anything but a container:
// its rest is nowhere, and it is refused before its buffer is taken.
TEST(SplitObjects, TextWhoseContainerIsFollowedByNoContainerIsRefused) {
    const Bytes text = TextObject(1000);
    Bytes bytes = FileHeaderBytes(0);
    Append(bytes, StoredContainer(Bytes(text.begin(), text.begin() + 100)));
    Append(bytes, Bytes(text.begin() + 100, text.end()));
    const TextRead result = ReadTheText(bytes);
    EXPECT_FALSE(result.read);
    EXPECT_TRUE(result.textNull);
    EXPECT_EQ(result.scratchCapacity, 0u) << "no buffer was taken";
}

}  // namespace
}  // namespace travik_test
