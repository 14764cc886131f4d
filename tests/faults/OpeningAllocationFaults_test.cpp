// Each allocation that opening a file for reading or modifying makes fails
// in turn, with a host callback in place. The one for the container buffer
// is told to the host as the out-of-memory message of opening; every failure
// leaves the session unopened or opened whole, and nothing leaks, the lock on
// the file included.
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>

#include "FaultInjection.h"
#include "LayoutBytes.h"
#include "TestFiles.h"
#include "travik.h"
#include "travikfile.h"

namespace travik_test {
namespace {

constexpr char kOutOfMemory[] = "Out of memory in travik.dll. Log file could not be opened.";

// Notes what it is told without allocating: it runs inside the library call.
class MessageReceiver : public ITRCallback {
public:
    int Message(int type, int level, const char* text) override {
        ++count;
        lastType = type;
        lastLevel = level;
        lastIsOutOfMemory = std::strcmp(text, kOutOfMemory) == 0;
        return 0;
    }
    int count = 0;
    int lastType = 0;
    int lastLevel = 0;
    bool lastIsOutOfMemory = false;
};

class OpeningAllocationFault : public ::testing::TestWithParam<uint32_t> {};

TEST_P(OpeningAllocationFault, ContainerBufferFailureIsToldToTheHost) {
    ScratchFile file;
    Bytes bytes = FileHeaderBytes();
    Append(bytes, MakeObject(1, 48, 1));
    WriteBytes(file.path(), bytes);
    const std::wstring path(file.path().begin(), file.path().end());

    int messagesSeen = 0;
    for (uint64_t n = 1;; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n));
        MessageReceiver receiver;
        const int64_t liveBefore = travik_fault::LiveAllocations();
        auto* session = new KTRFile();
        travik_fault::PlanAllocationFault({n, false});
        int opened = 0;
        try {
            opened = travik_fault::InLibrary([&] {
                return session->CreateFile(nullptr, path.c_str(), GetParam(), nullptr, nullptr,
                                           &receiver);
            });
        } catch (const std::bad_alloc&) {
            opened = -1;  // the create functions turn this into a failed create
        }
        const bool struck = travik_fault::AllocationFaultStruck();
        travik_fault::PlanAllocationFault({});
        if (!struck) {
            EXPECT_EQ(opened, 1);
            EXPECT_EQ(receiver.count, 0);
            EXPECT_EQ(session->CloseHandle(), 1);
            break;
        }
        if (receiver.count != 0) {
            ++messagesSeen;
            EXPECT_EQ(receiver.count, 1);
            EXPECT_EQ(receiver.lastType, 2);
            EXPECT_EQ(receiver.lastLevel, 2);
            EXPECT_TRUE(receiver.lastIsOutOfMemory);
            EXPECT_EQ(opened, 0);
            EXPECT_EQ(session->containerCache, nullptr);
        }
        if (opened == 1) {
            EXPECT_EQ(session->CloseHandle(), 1);
        } else {
            delete session;
        }
        EXPECT_EQ(travik_fault::LiveAllocations(), liveBefore);
    }
    EXPECT_GE(messagesSeen, 1) << "the container buffer is allocated while opening";
    EXPECT_EQ(ReadBytes(file.path()), bytes);
}

INSTANTIATE_TEST_SUITE_P(Modes, OpeningAllocationFault,
                         ::testing::Values(TRAVIK_ACCESS_READ, TRAVIK_ACCESS_MODIFY),
                         [](const auto& info) {
                             return std::string(info.param == TRAVIK_ACCESS_READ ? "Read"
                                                                                 : "Modify");
                         });

// A create that fails for want of memory leaves no lock behind on a file
// that exists: the next writer or modifier in the process opens it.
TEST(FailedCreate, LeavesAnExistingFileToTheNextWriter) {
    for (const uint32_t access : {TRAVIK_ACCESS_WRITE, TRAVIK_ACCESS_MODIFY}) {
        SCOPED_TRACE(access);
        ScratchFile file;
        Bytes bytes = FileHeaderBytes();
        Append(bytes, MakeObject(1, 48, 1));
        WriteBytes(file.path(), bytes);
        for (uint64_t n = 1;; ++n) {
            SCOPED_TRACE("allocation " + std::to_string(n));
            travik_fault::PlanAllocationFault({n, false});
            HANDLE h = travik_fault::InLibrary([&] { return TRCreateFile(file.c_str(), access); });
            const bool struck = travik_fault::AllocationFaultStruck();
            travik_fault::PlanAllocationFault({});
            if (h != TRAVIK_INVALID_HANDLE) {
                EXPECT_EQ(TRCloseHandle(h), 1);
            }
            if (!struck) break;
            h = TRCreateFile(file.c_str(), access);
            ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
            EXPECT_EQ(TRCloseHandle(h), 1);
        }
    }
}

}  // namespace
}  // namespace travik_test
