// Reading and skipping plain objects where a container ends: an object
// whose body has bytes of its container behind it is taken where it lies;
// one whose body ends the container leaves the reader in the next
// container, as every read that empties a container does.
#include <gtest/gtest.h>

#include <cstring>

#include "LayoutBytes.h"
#include "TestFiles.h"
#include "travik.h"
#include "travikfile.h"

namespace travik_test {
namespace {

enum class Take { Read, Skip };

struct BoundaryCase {
    const char* name;
    // Whether a second object follows the first in the first container.
    bool followerInFirstContainer;
    Take take;
};

class PlainObjectAtContainerEnd : public ::testing::TestWithParam<BoundaryCase> {
protected:
    void TearDown() override {
        if (handle != TRAVIK_INVALID_HANDLE) TRCloseHandle(handle);
    }

    ScratchFile file;
    HANDLE handle = TRAVIK_INVALID_HANDLE;
};

TEST_P(PlainObjectAtContainerEnd, LeavesTheReaderInTheContainerThatHoldsWhatFollows) {
    const BoundaryCase& c = GetParam();
    Bytes first = MakeObject(1, 48, 1);
    Bytes follower = MakeObject(1, 40, 2);
    Bytes last = MakeObject(200, 64, 3);
    handle = TRCreateFile(file.c_str(), TRAVIK_ACCESS_WRITE);
    ASSERT_NE(handle, TRAVIK_INVALID_HANDLE);
    ASSERT_TRUE(TRWriteObject(handle, AsHeader(first)));
    if (c.followerInFirstContainer) {
        ASSERT_TRUE(TRWriteObject(handle, AsHeader(follower)));
    }
    ASSERT_TRUE(TRFlushFileBuffers(handle, 1));
    ASSERT_TRUE(TRWriteObject(handle, AsHeader(last)));
    ASSERT_TRUE(TRCloseHandle(handle));

    const Bytes bytes = ReadBytes(file.path());
    const auto containers = ParseContainers(bytes, kFileHeaderBytes, Get64(bytes, 72));
    ASSERT_EQ(containers.size(), 2u);
    const uint64_t secondContainer = containers[1].offset;

    handle = TRCreateFile(file.c_str(), TRAVIK_ACCESS_READ);
    ASSERT_NE(handle, TRAVIK_INVALID_HANDLE);
    auto* session = static_cast<KTRFile*>(handle);
    // A caller record larger than the object, full of old bytes.
    Bytes record(96, 0xEE);
    ASSERT_TRUE(TRPeekObject(handle, AsHeader(record)));
    if (c.take == Take::Read) {
        ASSERT_TRUE(TRReadObjectSecure(handle, AsHeader(record), record.size()));
        Bytes expected = first;
        expected.resize(record.size(), 0);
        EXPECT_EQ(record, expected);
    } else {
        ASSERT_TRUE(TRSkipObject(handle, AsHeader(record)));
    }
    EXPECT_EQ(Statistics(handle).objectsRead, 1u);
    const KTRPosition after = session->CurrentReadPosition();
    if (c.followerInFirstContainer) {
        EXPECT_EQ(after.containerPosition, kFileHeaderBytes);
        EXPECT_EQ(after.containerOffset, first.size());
    } else {
        EXPECT_EQ(after.containerPosition, secondContainer);
        EXPECT_EQ(after.containerOffset, 0u);
    }

    std::vector<Bytes> expectedRest = {last};
    if (c.followerInFirstContainer) expectedRest.insert(expectedRest.begin(), follower);
    EXPECT_EQ(ReadAllObjects(handle), expectedRest);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlainObjectAtContainerEnd,
    ::testing::Values(BoundaryCase{"ReadWithBytesBehind", true, Take::Read},
                      BoundaryCase{"ReadEndingTheContainer", false, Take::Read},
                      BoundaryCase{"SkipWithBytesBehind", true, Take::Skip},
                      BoundaryCase{"SkipEndingTheContainer", false, Take::Skip}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace travik_test
