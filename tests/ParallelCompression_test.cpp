// Containers deflated on worker threads: TRAVIK_THREADS asks for them, and
// the file is byte for byte the one a single thread writes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ContainerWorkers.h"
#include "LayoutBytes.h"
#include "ParallelRecording.h"
#include "TestFiles.h"
#include "travik.h"
#include "travikfile.h"

namespace travik_test {
namespace {

struct WantedCase {
    const char* value;
    unsigned workers;
};

// Only digits count: a sign, a space, a suffix or a fraction turns workers off instead of being
// read in part. Leading zeros are allowed, so "0003" is 3. Values above 64 are capped, also the
// 20-digit one, which does not fit 64 bits and must not wrap round to a small number. "1" gives 0,
// the same as no request.
TEST(ParallelCompressionWanted, ReadsAPlainNumberOfTwoOrMore) {
    const WantedCase cases[] = {
        {nullptr, 0}, {"", 0},     {"0", 0},   {"1", 0},    {"2", 2},
        {"8", 8},     {"64", 64},  {"65", 64}, {"0003", 3}, {"99999999999999999999", 64},
        {"-4", 0},    {"+4", 0},   {" 4", 0},  {"4 ", 0},   {"4x", 0},
        {"0x10", 0},  {"four", 0}, {"2.5", 0},
    };
    for (const WantedCase& c : cases) {
        EXPECT_EQ(travik::ContainerWorkersWanted(c.value), c.workers)
            << (c.value ? c.value : "(unset)");
    }
}

// `results` holds the recording's return values in order, with that of closing last.
struct Written {
    std::vector<int> results;
    Bytes file;
};

// `asked` is created before the recording and lives until the function returns, so the request is
// in place while the file is written. The bytes are read before `file` goes out of scope.
Written WriteWith(const char* threads, uint32_t level) {
    WorkerThreads asked(threads);
    ScratchFile file;
    Written written;
    written.results = WriteBusyRecording(file.path(), level);
    written.file = ReadBytes(file.path());
    return written;
}

class SameFileAsOneThread : public ::testing::TestWithParam<uint32_t> {};

TEST_P(SameFileAsOneThread, WithTwoThreeOrEightWorkers) {
    // The single-threaded file is the reference. It has to close properly and hold more than 25
    // containers, so that even eight workers get several each and could finish them out of order.
    const Written alone = WriteWith(nullptr, GetParam());
    ASSERT_EQ(alone.results.back(), 1) << "closing";
    ASSERT_GT(ParseContainers(alone.file, kFileHeaderBytes, alone.file.size()).size(), 25u);
    for (const char* threads : {"2", "3", "8"}) {
        SCOPED_TRACE(std::string("TRAVIK_THREADS=") + threads);
        const Written parallel = WriteWith(threads, GetParam());
        EXPECT_EQ(parallel.results, alone.results);
        // The sizes are settled first because the comparison below runs over one length only. -1
        // means that no difference was found; otherwise the result helps to locate it.
        ASSERT_EQ(parallel.file.size(), alone.file.size());
        EXPECT_EQ(FirstDifference(parallel.file, 0, alone.file, 0, alone.file.size()), -1);
    }
}

// These are compression levels: in zlib, 0 stores without compressing, 1 is the fastest and 6 the
// usual default.
INSTANTIATE_TEST_SUITE_P(ParallelCompression, SameFileAsOneThread, ::testing::Values(0u, 1u, 6u));

// The handle is a pointer to the session object, which lets the tests look at and change its inner
// state. Use it only while the handle is open.
KTRFile* Session(HANDLE h) {
    return static_cast<KTRFile*>(h);
}

TEST(ParallelCompressionStart, OnlyForAWrittenFileThatAsksForThem) {
    ScratchFile file;
    {
        // The inner scope ends this request before the loop below makes its own. The write session
        // comes first as it creates the file that read and modify need.
        WorkerThreads asked("4");
        HANDLE h = TRCreateFile(file.c_str(), TRAVIK_ACCESS_WRITE);
        ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
        EXPECT_NE(Session(h)->containerWorkers, nullptr);
        ASSERT_TRUE(TRCloseHandle(h));
        for (uint32_t access : {TRAVIK_ACCESS_READ, TRAVIK_ACCESS_MODIFY}) {
            h = TRCreateFile(file.c_str(), access);
            ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
            EXPECT_EQ(Session(h)->containerWorkers, nullptr) << access;
            TRCloseHandle(h);
        }
    }
    // The cast gives the list one element type; a bare nullptr beside string literals would not
    // compile. "many" is not a number and so counts as no request.
    for (const char* off : {static_cast<const char*>(nullptr), "1", "many"}) {
        WorkerThreads asked(off);
        HANDLE h = TRCreateFile(file.c_str(), TRAVIK_ACCESS_WRITE);
        ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
        EXPECT_EQ(Session(h)->containerWorkers, nullptr) << (off ? off : "(unset)");
        TRCloseHandle(h);
    }
}

// The workers' file is complete only once closed, but a flush puts all of
// it so far into the file, where another session reads it.
TEST(ParallelCompressionFlush, PutsEveryContainerHandedOverIntoTheFile) {
    WorkerThreads asked("3");
    ScratchFile file;
    HANDLE h = TRCreateFile(file.c_str(), TRAVIK_ACCESS_WRITE);
    ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
    std::vector<Bytes> written;
    for (uint32_t n = 0; n < 20000; ++n) {
        written.push_back(MakeObject(1, 48, n, kObjectHeaderSize, TRAVIK_TIME_ONE_NANS, n));
        ASSERT_TRUE(TRWriteObject(h, AsHeader(written.back())));
    }
    ASSERT_TRUE(TRFlushFileBuffers(h, 3));
    // The size the open session reports must already match the file on disk, with no container
    // still waiting in a worker.
    EXPECT_EQ(Statistics(h).fileSize, ReadBytes(file.path()).size());
    HANDLE reader = TRCreateFile(file.c_str(), TRAVIK_ACCESS_READ);
    ASSERT_NE(reader, TRAVIK_INVALID_HANDLE);
    // The writer is still open here, so what the reader finds was put there by the flush and not
    // by closing.
    EXPECT_EQ(ReadAllObjects(reader), written);
    TRCloseHandle(reader);
    ASSERT_TRUE(TRCloseHandle(h));
}

// A container the workers cannot deflate (no zlib level 42 exists, and the
// session's level is set here behind the interface's back) is lost as one
// that cannot be written: reported, and nothing from it on is in the file.
TEST(ParallelCompressionFlush, ReportsAContainerThatCouldNotBeDeflated) {
    WorkerThreads asked("2");
    ScratchFile file;
    HANDLE h = TRCreateFile(file.c_str(), TRAVIK_ACCESS_WRITE);
    ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
    // Objects of 64 bytes fill a block exactly, so container borders fall between objects and the
    // number that survives can be stated exactly.
    constexpr uint32_t kPerContainer = kBlockSize / 64;
    std::vector<Bytes> written;
    for (uint32_t n = 0; n < 5 * kPerContainer; ++n) {
        // By now the first object of the third container is written and the first two containers
        // are full. They keep the valid level, and the third is the first to fail.
        if (n == 2 * kPerContainer + 1) Session(h)->fileHeader.compressionLevel = 42;
        written.push_back(MakeObject(1, 64, n, kObjectHeaderSize, TRAVIK_TIME_ONE_NANS, n));
        // The result is left unchecked because the failure happens on another thread, at no fixed
        // point between these calls.
        TRWriteObject(h, AsHeader(written.back()));
    }
    EXPECT_EQ(TRFlushFileBuffers(h, 1), 0);
    // Closing has to fail as well: the error stays with the session after the flush has reported
    // it.
    EXPECT_EQ(TRCloseHandle(h), 0);
    HANDLE reader = TRCreateFile(file.c_str(), TRAVIK_ACCESS_READ);
    ASSERT_NE(reader, TRAVIK_INVALID_HANDLE);
    written.resize(2 * kPerContainer);
    EXPECT_EQ(ReadAllObjects(reader), written);
    // The object count must cover only what is in the file, two containers' worth and not the five
    // that were handed in.
    EXPECT_EQ(Statistics(reader).objectCount, written.size());
    TRCloseHandle(reader);
}

}  // namespace
}  // namespace travik_test
