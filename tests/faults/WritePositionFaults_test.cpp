// The writer takes the stream's position behind every container it emits:
// where the next container, and an index entry for it, go. When the
// position cannot be had, the write that emitted the container fails and
// the session takes no more writes, but what reached the file reads back.
#include <gtest/gtest.h>

#include <vector>

#include "FaultInjection.h"
#include "LayoutBytes.h"
#include "TestFiles.h"
#include "travik.h"
#include "travikfile.h"

namespace travik_test {
namespace {

using travik_fault::PlanStreamFault;

KTRFile* Session(HANDLE h) {
    return static_cast<KTRFile*>(h);
}

TEST(WritePositionFault, WriteThatEmittedAContainerFailsWhenThePositionBehindItCannotBeHad) {
    constexpr uint32_t kFillerSize = 1024;
    ScratchFile file;
    PlanStreamFault({travik_fault::kEveryCall, travik_fault::StreamEffect::Eio, {}});
    HANDLE h = TRCreateFile(file.c_str(), TRAVIK_ACCESS_WRITE);
    ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
    ASSERT_EQ(Session(h)->containerWorkers, nullptr);
    ASSERT_TRUE(TRSetWriteOptions(h, 0, 0));
    // Objects that fill the write buffer exactly: the next object's first
    // byte emits it.
    std::vector<Bytes> fillers;
    for (uint32_t n = 0; n < Session(h)->bufferSize / kFillerSize; ++n) {
        fillers.push_back(MakeObject(200, kFillerSize, n));
        ASSERT_TRUE(TRWriteObject(h, AsHeader(fillers.back())));
    }
    Bytes next = MakeObject(200, 64, 999);
    PlanStreamFault({travik_fault::kPositionQuery, travik_fault::StreamEffect::Eio, {1, false}});
    EXPECT_FALSE(TRWriteObject(h, AsHeader(next)));
    EXPECT_TRUE(travik_fault::StreamFaultStruck());
    PlanStreamFault({});
    EXPECT_FALSE(TRWriteObject(h, AsHeader(next)));
    EXPECT_FALSE(TRCloseHandle(h));

    h = TRCreateFile(file.c_str(), TRAVIK_ACCESS_READ);
    ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
    EXPECT_EQ(ReadAllObjects(h), fillers);
    EXPECT_TRUE(TRCloseHandle(h));
}

}  // namespace
}  // namespace travik_test
