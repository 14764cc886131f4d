// A recording cut off by the world around it: a child process writes until
// its file size limit (RLIMIT_FSIZE, SIGXFSZ ignored) fills the "disk", or
// is killed with SIGKILL while it records. Whatever the library reported as
// safely written must read back byte for byte.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "ChildProcess.h"
#include "ObjectStreamSamples.h"
#include "TestFiles.h"
#include "travik.h"

namespace travik_test {
namespace {

// Runs each recording in a child process and judges the file it leaves from the parent. The child
// writes objects numbered from 0 and sends counts through a descriptor; the value its function
// returns becomes the exit code. The parent waits for the child to end before it opens the file,
// then compares object i with a freshly made Numbered(i, size), so no expected data has to be
// kept. This constant bounds the writing loop if the limit or the kill does not end it.
constexpr uint32_t kMaxObjects = 200000;
// Exit codes that the parent can tell from 0 and from 13, which stands for a failed setrlimit.
constexpr int kNotOpened = 10;
constexpr int kNeverFull = 11;

// Position and content are checked together: a lost, doubled or swapped object shows at its index.
// A failed ASSERT leaves just this function, not the test that called it.
void ExpectNumbered(const std::vector<Bytes>& objects, uint32_t size) {
    for (uint32_t i = 0; i < objects.size(); ++i) {
        ASSERT_EQ(objects[i], Numbered(i, size)) << "object " << i;
    }
}

struct DiskFullCase {
    const char* name;
    uint32_t level;
    uint32_t objectSize;
    // In bytes. The header and one stored container take 131248 and a container alone 131104,
    // which leaves 144 for the header; 3 * 131104 + 143 is therefore one byte short of three whole
    // containers.
    rlim_t fileSizeLimit;
};

void PrintTo(const DiskFullCase& c, std::ostream* out) {
    *out << c.name;
}

class DiskFullTest : public ::testing::TestWithParam<DiskFullCase> {};

TEST_P(DiskFullTest, ReadsBackWhatTheHeaderStates) {
    const DiskFullCase c = GetParam();
    ScratchFile path;
    Child child = Start([&](int reports) {
        // The limit belongs to the process, so setting it in the child leaves the parent and the
        // later tests as they were.
        const rlimit limit{c.fileSizeLimit, c.fileSizeLimit};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 13;
        // By default the signal would end the process. When it is ignored, the write past the
        // limit fails with an error that the library can pass on.
        signal(SIGXFSZ, SIG_IGN);
        HANDLE h = TRCreateFile(path.c_str(), TRAVIK_ACCESS_WRITE);
        if (h == TRAVIK_INVALID_HANDLE) return kNotOpened;
        TRSetWriteOptions(h, c.level, 0);
        uint32_t written = 0;
        for (; written < kMaxObjects; ++written) {
            Bytes object = Numbered(written, c.objectSize);
            // A refused object is not counted, so written is the number of objects the library
            // accepted.
            if (!TRWriteObject(h, AsHeader(object))) break;
        }
        Report(reports, written);
        Report(reports, static_cast<uint32_t>(TRCloseHandle(h)));
        return written == kMaxObjects ? kNeverFull : 0;
    });
    ASSERT_GT(child.pid, 0);
    const std::vector<uint32_t> reports = Reports(child.reports);
    close(child.reports);
    ASSERT_EQ(ExitCode(child.pid), 0) << "the disk filled and closing returned";
    ASSERT_EQ(reports.size(), 2u);
    const uint32_t written = reports[0];
    EXPECT_EQ(reports[1], 0u) << "closing reports the file it could not complete";

    const Bytes file = ReadBytes(path.path());
    ASSERT_LE(file.size(), c.fileSizeLimit);
    HANDLE h = TRCreateFile(path.c_str(), TRAVIK_ACCESS_READ);
    ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
    const uint32_t stated = Statistics(h).objectCount;
    const std::vector<Bytes> objects = ReadAllObjects(h);
    TRCloseHandle(h);
    // Accepted objects may still have been in memory when the disk filled, so written is just an
    // upper bound.
    ASSERT_LE(objects.size(), written);
    ExpectNumbered(objects, c.objectSize);
    // A nonzero value at offset 72 marks a rewritten header, whose object count must then be
    // exact; otherwise the containers are the measure.
    if (Get64(file, 72) != 0) {
        EXPECT_EQ(objects.size(), stated) << "the header was rewritten";
    } else {
        uint64_t complete = 0;
        for (const ContainerInfo& container :
             ParseContainers(file, kFileHeaderBytes, file.size())) {
            // A container cut by the limit adds nothing. The division below rounds down, which
            // drops an object whose end lay in the cut container.
            if (EndOf(container) <= file.size()) complete += container.uncompressedDataSize;
        }
        EXPECT_EQ(objects.size(), complete / c.objectSize) << "the header was not rewritten";
    }
}

// 131248 bytes are the header and one stored container.
INSTANTIATE_TEST_SUITE_P(
    Limits, DiskFullTest,
    ::testing::Values(DiskFullCase{"StoredSecondContainerCut", 0, 48, 200000},
                      DiskFullCase{"StoredFirstContainerCut", 0, 48, 100000},
                      DiskFullCase{"StoredThirdContainerJustShort", 0, 48, 3 * 131104 + 143},
                      DiskFullCase{"DeflatedSmallObjects", 6, 48, 150000},
                      DiskFullCase{"DeflatedLargeObjects", 1, 1000, 400000},
                      DiskFullCase{"RoomForTheDataNotTheTrailer", 0, 48, 131248 + 40}),
    [](const auto& info) { return std::string(info.param.name); });

// A file too small for the header: no session, and no file left behind by
// the create that made it. A file that was there is kept, emptied as
// opening for writing always does.
struct NoRoomCase {
    const char* name;
    // The limits used, 97 and 100, both lie below the 144 bytes of the header.
    rlim_t fileSizeLimit;
    bool fileExisted;
};

void PrintTo(const NoRoomCase& c, std::ostream* out) {
    *out << c.name;
}

class NoRoomForTheHeaderTest : public ::testing::TestWithParam<NoRoomCase> {};

TEST_P(NoRoomForTheHeaderTest, MeansNoSessionAndNoFileMade) {
    const NoRoomCase& c = GetParam();
    ScratchFile path;
    // Longer than the limit, so the size check at the end fails if opening did not empty the file.
    if (c.fileExisted) WriteBytes(path.path(), Bytes(1000, 0x55));
    Child child = Start([&](int) {
        const rlimit limit{c.fileSizeLimit, c.fileSizeLimit};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 13;
        signal(SIGXFSZ, SIG_IGN);
        HANDLE h = TRCreateFile(path.c_str(), TRAVIK_ACCESS_WRITE);
        if (h == TRAVIK_INVALID_HANDLE) return kNotOpened;
        TRCloseHandle(h);
        return 0;
    });
    ASSERT_GT(child.pid, 0);
    close(child.reports);
    EXPECT_EQ(ExitCode(child.pid), kNotOpened);
    EXPECT_EQ(FileExists(path.path()), c.fileExisted);
    if (c.fileExisted) {
        // Part of the header may have been written before the limit was met, so the size need not
        // be 0.
        EXPECT_LE(ReadBytes(path.path()).size(), c.fileSizeLimit);
    }
}

INSTANTIATE_TEST_SUITE_P(Limits, NoRoomForTheHeaderTest,
                         ::testing::Values(NoRoomCase{"HundredBytes", 100, false},
                                           NoRoomCase{"NinetySevenBytes", 97, false},
                                           NoRoomCase{"NinetySevenBytesOverAnOldFile", 97, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The child flushes with TRFlushFileBuffers(3) every 64 objects and reports
// each completed flush; it is killed at a random moment. Every object before
// the last completed flush must read back.
class CrashTest : public ::testing::TestWithParam<uint32_t> {};

TEST_P(CrashTest, KilledRecordingKeepsEverythingFlushed) {
    constexpr uint32_t kFlushEvery = 64;
    constexpr uint32_t kObjectSize = 56;
    // A fixed seed for each level, 7919 for level 0 and 55433 for level 6, gives the same draws in
    // each run.
    std::mt19937 random(7919 * (GetParam() + 1));
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ScratchFile path;
        Child child = Start([&](int reports) {
            return RecordFlushing(path.path(), GetParam(), kObjectSize, kFlushEvery, kMaxObjects,
                                  reports);
        });
        ASSERT_GT(child.pid, 0);
        // Wait for some flushes, then a little longer, then kill.
        const uint32_t flushes = std::uniform_int_distribution<uint32_t>(1, 60)(random);
        uint32_t value = 0;
        for (uint32_t i = 0; i < flushes; ++i) {
            // The read blocks until the next report, so the child has made this many flushes; a
            // short read means that it has ended.
            if (read(child.reports, &value, sizeof value) != sizeof value) break;
        }
        const auto pause = std::uniform_int_distribution<int>(0, 3000)(random);
        std::this_thread::sleep_for(std::chrono::microseconds(pause));
        kill(child.pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child.pid, &status, 0), child.pid);
        // Reports sent before the kill are still in the pipe. With the child gone no more can
        // come, so the last one is final.
        const std::vector<uint32_t> later = Reports(child.reports);
        const uint32_t flushed = later.empty() ? value : later.back();
        close(child.reports);
        // The child may have written all its objects before the kill, which is accepted too.
        ASSERT_TRUE(WIFSIGNALED(status) || WEXITSTATUS(status) == 0) << WEXITSTATUS(status);

        HANDLE h = TRCreateFile(path.c_str(), TRAVIK_ACCESS_READ);
        ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
        const std::vector<Bytes> objects = ReadAllObjects(h);
        TRCloseHandle(h);
        EXPECT_GE(objects.size(), flushed);
        ExpectNumbered(objects, kObjectSize);
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, CrashTest, ::testing::Values(0u, 6u),
                         [](const auto& info) { return "Level" + std::to_string(info.param); });

}  // namespace
}  // namespace travik_test
