// A session lives from a successful create to its close: a refused create
// leaves no block behind, a close releases everything whatever it reports,
// and a close whose stream fails says so without losing what reached the file.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "FaultInjection.h"
#include "LayoutBytes.h"
#include "TestFiles.h"
#include "travik.h"

namespace travik_test {
namespace {

using travik_fault::LiveAllocations;
using travik_fault::PlanStreamFault;
using travik_fault::StreamEffect;
using travik_fault::StreamFault;

// Checks what opening and closing a session leave behind, in live allocations and in the file. A
// table of refused creates and a loop over the access modes compare the allocation count before
// and after. The parameterized test writes objects in two portions, makes one kind of stream call
// fail during the close, then reopens the file to see what survived. Faults are planned
// process-wide, so each test that plans one clears the plan before it looks at the file.
Bytes OneObjectFile() {
    Bytes bytes = FileHeaderBytes();
    Append(bytes, MakeObject(1, 48, 1));
    return bytes;
}

struct RefusedCreate {
    const char* name;
    Bytes content;  // empty: the path does not exist
    std::function<HANDLE(const std::string&)> create;
};

std::vector<RefusedCreate> RefusedCreates() {
    const Bytes whole = OneObjectFile();
    // Only the 32-bit field at offset 4 differs from a file that opens, so the refusal can come
    // from nothing else.
    Bytes headerSizeEight = whole;
    Put32(headerSizeEight, 4, 8);
    return {
        {"access value 0", OneObjectFile(),
         [](const std::string& p) { return TRCreateFile(p.c_str(), 0); }},
        {"read bit and another", OneObjectFile(),
         [](const std::string& p) { return TRCreateFile(p.c_str(), 0x80000001); }},
        {"first extra string",
         {},
         [](const std::string& p) {
             // The path is free and the access is write, so this case also shows that a refused
             // create makes no file.
             return TRCreateFileEx(p.c_str(), TRAVIK_ACCESS_WRITE, "x", nullptr);
         }},
        {"null path",
         {},
         [](const std::string&) { return TRCreateFileW(nullptr, TRAVIK_ACCESS_WRITE); }},
        {"missing file",
         {},
         [](const std::string& p) { return TRCreateFile(p.c_str(), TRAVIK_ACCESS_READ); }},
        {"seven bytes", Bytes(whole.begin(), whole.begin() + 7),
         [](const std::string& p) { return TRCreateFile(p.c_str(), TRAVIK_ACCESS_MODIFY); }},
        {"header size 8", headerSizeEight,
         [](const std::string& p) { return TRCreateFile(p.c_str(), TRAVIK_ACCESS_READ); }},
    };
}

TEST(SessionLifetime, RefusedCreateLeavesNothingBehind) {
    for (const RefusedCreate& c : RefusedCreates()) {
        SCOPED_TRACE(c.name);
        ScratchFile file;
        if (!c.content.empty()) WriteBytes(file.path(), c.content);
        const int64_t before = LiveAllocations();
        EXPECT_EQ(TRAVIK_INVALID_HANDLE, c.create(file.path()));
        EXPECT_EQ(before, LiveAllocations());
        // One check covers both kinds of case: a prepared file is still there, and a path that was
        // free stays free.
        EXPECT_EQ(!c.content.empty(), FileExists(file.path()));
        if (!c.content.empty()) {
            EXPECT_EQ(c.content, ReadBytes(file.path()));
        }
    }
}

TEST(SessionLifetime, CloseReleasesTheSessionInEveryMode) {
    ScratchFile file;
    WriteBytes(file.path(), OneObjectFile());
    // Write comes last because it makes a file of its own, while read and modify need the prepared
    // one.
    for (uint32_t access : {TRAVIK_ACCESS_READ, TRAVIK_ACCESS_MODIFY, TRAVIK_ACCESS_WRITE}) {
        SCOPED_TRACE(access);
        const int64_t before = LiveAllocations();
        HANDLE h = TRCreateFile(file.c_str(), access);
        ASSERT_NE(TRAVIK_INVALID_HANDLE, h);
        // Without this rise, the equal counts after the close would prove nothing about the
        // session's memory.
        EXPECT_GT(LiveAllocations(), before);
        EXPECT_EQ(1, TRCloseHandle(h));
        EXPECT_EQ(before, LiveAllocations());
    }
}

// A write session with 10 objects in a flushed container and 5 more
// buffered; then the fault is planned and the session closed.
struct ClosingFault {
    const char* name;
    StreamFault fault;
    // What the header on disk then states as the object count, or -1 when
    // the header is still the one written at creation.
    int headerObjectCount;
};

// In each trigger the number is the call that fails and the flag says whether later ones fail too.
// The last case fails a single write, so the header can still be rewritten, and it counts 10
// objects, not 15.
const ClosingFault kClosingFaults[] = {
    {"PositionQueryFails", {travik_fault::kPositionQuery, StreamEffect::Eio, {1, true}}, -1},
    {"SeekToTheHeaderFails", {travik_fault::kSeek, StreamEffect::Eio, {1, true}}, -1},
    {"LastContainerFails", {travik_fault::kWrite, StreamEffect::Eio, {1, false}}, 10},
};

class ClosingFaultTest : public ::testing::TestWithParam<ClosingFault> {};

TEST_P(ClosingFaultTest, CloseReportsItReleasesTheSessionAndKeepsTheFlushedObjects) {
    const ClosingFault& c = GetParam();
    ScratchFile file;
    std::vector<Bytes> written;
    for (uint32_t i = 0; i < 15; ++i) {
        written.push_back(MakeObject(1, 48, i, kObjectHeaderSize, TRAVIK_TIME_ONE_NANS, i));
    }
    const int64_t before = LiveAllocations();
    // This plan fails nothing, but a stream is wrapped for faults only if a plan exists when it
    // opens.
    PlanStreamFault({travik_fault::kEveryCall, StreamEffect::Eio, {}});
    HANDLE h = TRCreateFile(file.c_str(), TRAVIK_ACCESS_WRITE);
    ASSERT_NE(TRAVIK_INVALID_HANDLE, h);
    for (uint32_t i = 0; i < 15; ++i) {
        ASSERT_EQ(1, TRWriteObject(h, AsHeader(written[i])));
        // Index 9 is the tenth object: ten reach the file here and the other five wait in the
        // buffer.
        if (i == 9) {
            ASSERT_EQ(1, TRFlushFileBuffers(h, 1));
        }
    }
    // Planned only now, so that call 1 is the first one of its kind that closing makes.
    PlanStreamFault(c.fault);
    EXPECT_EQ(0, TRCloseHandle(h));
    EXPECT_TRUE(travik_fault::StreamFaultStruck());
    PlanStreamFault({});
    // The close returned 0, yet the session's memory must be back.
    EXPECT_EQ(before, LiveAllocations());

    const Bytes bytes = ReadBytes(file.path());
    // Guards the header slice below, which would run past the end of a shorter file.
    ASSERT_GE(bytes.size(), kFileHeaderBytes);
    if (c.headerObjectCount < 0) {
        EXPECT_EQ(FileHeaderBytes(), Bytes(bytes.begin(), bytes.begin() + kFileHeaderBytes));
    } else {
        EXPECT_EQ(static_cast<uint32_t>(c.headerObjectCount), Get32(bytes, travik::kObjectCountAt));
    }
    h = TRCreateFile(file.c_str(), TRAVIK_ACCESS_READ);
    ASSERT_NE(TRAVIK_INVALID_HANDLE, h);
    const std::vector<Bytes> objects = ReadAllObjects(h);
    // Where the header could not be updated, the last container may have reached the file, so any
    // count from 10 is accepted. The loop then compares only indexes that both lists have.
    ASSERT_GE(objects.size(), 10u);
    for (size_t i = 0; i < objects.size() && i < written.size(); ++i) {
        EXPECT_EQ(written[i], objects[i]) << "object " << i;
    }
    if (c.headerObjectCount >= 0) {
        EXPECT_EQ(10u, objects.size());
    }
    EXPECT_EQ(1, TRCloseHandle(h));
}

// These names become part of the test names, which is why they hold no spaces, unlike those of the
// refused creates.
INSTANTIATE_TEST_SUITE_P(Faults, ClosingFaultTest, ::testing::ValuesIn(kClosingFaults),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SessionLifetime, ReadSessionClosesWithOneWhenEveryStreamCallFails) {
    ScratchFile file;
    WriteBytes(file.path(), OneObjectFile());
    PlanStreamFault({travik_fault::kEveryCall, StreamEffect::Eio, {}});
    HANDLE h = TRCreateFile(file.c_str(), TRAVIK_ACCESS_READ);
    ASSERT_NE(TRAVIK_INVALID_HANDLE, h);
    // Every stream call fails from here on, but a read session has no output to lose, so its close
    // still returns 1.
    PlanStreamFault({travik_fault::kEveryCall, StreamEffect::Eio, {1, true}});
    EXPECT_EQ(1, TRCloseHandle(h));
    PlanStreamFault({});
    EXPECT_EQ(OneObjectFile(), ReadBytes(file.path()));
}

}  // namespace
}  // namespace travik_test
