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

}  // namespace
}  // namespace travik_test
