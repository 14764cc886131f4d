// Memory and stream faults that a host with a callback learns of from the
// result alone: writing an object whose container must go out, and reading
// a variable-length record into buffers of its own. Only a container that
// cannot be given its memory is told to the host (OutOfMemoryMessages_test).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "AccessMode.h"
#include "CallbackHost.h"
#include "FaultInjection.h"
#include "FollowedObject.h"
#include "LayoutBytes.h"
#include "TestFiles.h"
#include "travik.h"
#include "travikfile.h"

namespace travik_test {
namespace {

enum class Fault { Allocation, StreamWrite };

void Plan(Fault fault, uint64_t at) {
    if (fault == Fault::Allocation) {
        travik_fault::PlanAllocationFault({at, false});
    } else {
        travik_fault::PlanStreamFault(
            {travik_fault::kWrite, travik_fault::StreamEffect::Eio, {at, false}});
    }
}

bool Struck(Fault fault) {
    return fault == Fault::Allocation ? travik_fault::AllocationFaultStruck()
                                      : travik_fault::StreamFaultStruck();
}

void Unplan() {
    travik_fault::PlanAllocationFault({});
    travik_fault::PlanStreamFault({});
}

class SilentWriteFault : public ::testing::TestWithParam<Fault> {};

// The object that makes the full buffer go out meets the fault, at each of
// the allocations or stream writes it makes in turn.
TEST_P(SilentWriteFault, ObjectThatNeedsAContainerGivesNoMessage) {
    for (uint64_t n = 1;; ++n) {
        SCOPED_TRACE("fault at " + std::to_string(n));
        ScratchFile file;
        TextReceiver receiver;
        // Streams are wrapped for faults when they open under a plan.
        travik_fault::PlanStreamFault({travik_fault::kWrite, travik_fault::StreamEffect::Eio, {}});
        HANDLE h = OpenWithReceiver(file.path(), travik::kAccessWrite, receiver);
        ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
        Bytes filler = MakeObject(1, kBlockSize - 100, 1);
        Bytes object = MakeObject(1, 200, 2);
        ASSERT_TRUE(TRWriteObject(h, AsHeader(filler)));

        Plan(GetParam(), n);
        const int written =
            travik_fault::InLibrary([&] { return TRWriteObject(h, AsHeader(object)); });
        const bool struck = Struck(GetParam());
        Unplan();
        TRCloseHandle(h);
        EXPECT_EQ(receiver.texts, std::vector<std::string>{});
        if (!struck) {
            EXPECT_TRUE(written);
            EXPECT_GE(n, 2u) << "the object's container is written";
            break;
        }
        EXPECT_FALSE(written);
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, SilentWriteFault,
                         ::testing::Values(Fault::Allocation, Fault::StreamWrite),
                         [](const auto& info) {
                             return std::string(info.param == Fault::Allocation ? "Allocation"
                                                                                : "StreamWrite");
                         });

// An environment variable with a 3-byte name and 2 bytes of value, padded
// by one byte, behind it a frame.
TEST(SilentReadFault, RecordWhoseBuffersCannotBeHadGivesNoMessage) {
    const Bytes variable = EnvironmentVariableObject("abc", {'d', 'e'});
    ScratchFile file;
    WriteBytes(file.path(), FileOfObjectAndFollower(variable));

    for (uint64_t n = 1;; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n));
        TextReceiver receiver;
        HANDLE h = OpenWithReceiver(file.path(), travik::kAccessRead, receiver);
        ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
        KTREnvironmentVariable_t record{};
        ASSERT_TRUE(TRPeekObject(h, &record.header.base));
        travik_fault::PlanAllocationFault({n, false});
        const int read = travik_fault::InLibrary(
            [&] { return TRReadObjectSecure(h, &record.header.base, sizeof record); });
        const bool struck = travik_fault::AllocationFaultStruck();
        travik_fault::PlanAllocationFault({});
        EXPECT_EQ(receiver.texts, std::vector<std::string>{});
        if (!struck) {
            EXPECT_TRUE(read);
            TRFreeObject(h, &record.header.base);
            TRCloseHandle(h);
            break;
        }
        EXPECT_FALSE(read);
        ExpectOnlyTheFollowerLeftAndClose(h);
        EXPECT_EQ(receiver.texts, std::vector<std::string>{});
    }
}

}  // namespace
}  // namespace travik_test
