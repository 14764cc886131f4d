// The index section's container cannot be written at closing: closing
// reports it, and goes on with the comment section and the header.
#include <gtest/gtest.h>

#include <string>

#include "FaultInjection.h"
#include "LayoutBytes.h"
#include "TestFiles.h"
#include "travik.h"

namespace travik_test {
namespace {

using travik_fault::PlanStreamFault;

TEST(IndexWriteFault, ClosingReportsItAndStillWritesTheCommentsAndTheHeader) {
    constexpr uint32_t kObjects = 10;
    ScratchFile file;
    PlanStreamFault({travik_fault::kEveryCall, travik_fault::StreamEffect::Eio, {}});
    HANDLE h = TRCreateFile(file.c_str(), TRAVIK_ACCESS_WRITE);
    ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
    for (uint32_t i = 0; i < kObjects; ++i) {
        Bytes frame = MakeObject(1, 48, i, kObjectHeaderSize, TRAVIK_TIME_ONE_NANS, 1000u * i);
        ASSERT_TRUE(TRWriteObject(h, AsHeader(frame)));
    }
    ASSERT_TRUE(TRFlushFileBuffers(h, 1));
    ASSERT_TRUE(TRSetCommentAttributeString(h, L"driver", L"Ada"));
    // Closing's first write is the index section's container.
    PlanStreamFault({travik_fault::kWrite, travik_fault::StreamEffect::Eio, {1, false}});
    EXPECT_FALSE(TRCloseHandle(h));
    EXPECT_TRUE(travik_fault::StreamFaultStruck());
    PlanStreamFault({});

    const Bytes bytes = ReadBytes(file.path());
    EXPECT_EQ(Get32(bytes, kObjectCountAt), kObjects) << "the header was rewritten";
    h = TRCreateFile(file.c_str(), TRAVIK_ACCESS_READ);
    ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
    EXPECT_EQ(ReadAllObjects(h).size(), kObjects);
    uint32_t count = 0;
    EXPECT_TRUE(TRGetNumCommentAttributes(h, &count));
    EXPECT_EQ(count, 1u) << "the comment section follows";
    TRCloseHandle(h);
}

}  // namespace
}  // namespace travik_test
