// A session that writes or modifies a file holds a lock on it: a second
// writing or modifying session is refused and leaves the file alone, reading
// sessions are never refused. Two handles in one process here; the tool's
// tests run the writer in another process.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ChildProcess.h"
#include "TestFiles.h"
#include "travik.h"

namespace {

using travik_test::ReadBytes;
using travik_test::ScratchFile;

// Tests who may open a file while another session holds it, and what an open that is refused
// leaves behind. WriteClosed makes a complete file of numbered objects, the tests then open
// further handles on it, and ObjectsRead counts the objects a fresh reading session can walk
// through. A refusal is thus checked twice, by the invalid handle and by the file's bytes before
// and after. The last test has a paused child process as the holder instead of a handle in this
// process.
constexpr uint32_t kObjects = 3000;

// A closed file of kObjects numbered objects.
void WriteClosed(const std::string& path) {
    HANDLE file = TRCreateFile(path.c_str(), TRAVIK_ACCESS_WRITE);
    ASSERT_NE(file, TRAVIK_INVALID_HANDLE);
    for (uint32_t n = 0; n < kObjects; ++n) {
        travik_test::Bytes object = travik_test::Numbered(n, 48);
        ASSERT_TRUE(TRWriteObject(file, travik_test::AsHeader(object)));
    }
    ASSERT_TRUE(TRCloseHandle(file));
}

// Walks the file by peeking at each header and skipping its object until one of the two calls
// fails. A file that does not open also gives 0; each caller expects more than that, so such a
// failure still shows.
uint32_t ObjectsRead(const std::string& path) {
    HANDLE file = TRCreateFile(path.c_str(), TRAVIK_ACCESS_READ);
    if (file == TRAVIK_INVALID_HANDLE) return 0;
    uint32_t count = 0;
    KTRObjectHeaderBase_t peeked;
    while (TRPeekObject(file, &peeked) && TRSkipObject(file, &peeked)) ++count;
    TRCloseHandle(file);
    return count;
}

TEST(FileLock, ASecondWriterOrModifierIsRefusedAndTheFileIsUntouched) {
    for (uint32_t holder : {TRAVIK_ACCESS_WRITE, TRAVIK_ACCESS_MODIFY}) {
        for (uint32_t second : {TRAVIK_ACCESS_WRITE, TRAVIK_ACCESS_MODIFY}) {
            SCOPED_TRACE(std::to_string(holder) + " then " + std::to_string(second));
            ScratchFile path;
            WriteClosed(path.path());
            HANDLE first = TRCreateFile(path.c_str(), holder);
            ASSERT_NE(first, TRAVIK_INVALID_HANDLE);
            // Opening for writing has emptied the 3000-object file, so this holder puts one object
            // in and flushes it before the snapshot is taken.
            if (holder == TRAVIK_ACCESS_WRITE) {
                travik_test::Bytes object = travik_test::Numbered(0, 48);
                ASSERT_TRUE(TRWriteObject(first, travik_test::AsHeader(object)));
                ASSERT_TRUE(TRFlushFileBuffers(first, 3));
            }
            const std::vector<uint8_t> before = ReadBytes(path.path());

            EXPECT_EQ(TRCreateFile(path.c_str(), second), TRAVIK_INVALID_HANDLE);
            EXPECT_TRUE(ReadBytes(path.path()) == before) << "the refused session changed it";
            HANDLE reader = TRCreateFile(path.c_str(), TRAVIK_ACCESS_READ);
            EXPECT_NE(reader, TRAVIK_INVALID_HANDLE) << "reading is never refused";
            if (reader != TRAVIK_INVALID_HANDLE) TRCloseHandle(reader);

            EXPECT_TRUE(TRCloseHandle(first));
            // One object for a writing holder, 3000 for a modifying one. Counted before the open
            // below, which empties the file when second is the write access.
            EXPECT_EQ(ObjectsRead(path.path()), holder == TRAVIK_ACCESS_WRITE ? 1u : kObjects);
            // Closing released the lock.
            HANDLE after = TRCreateFile(path.c_str(), second);
            EXPECT_NE(after, TRAVIK_INVALID_HANDLE);
            if (after != TRAVIK_INVALID_HANDLE) TRCloseHandle(after);
        }
    }
}

TEST(FileLock, AReadingSessionTakesNoLock) {
    ScratchFile path;
    WriteClosed(path.path());
    HANDLE reader = TRCreateFile(path.c_str(), TRAVIK_ACCESS_READ);
    ASSERT_NE(reader, TRAVIK_INVALID_HANDLE);
    HANDLE modifier = TRCreateFile(path.c_str(), TRAVIK_ACCESS_MODIFY);
    EXPECT_NE(modifier, TRAVIK_INVALID_HANDLE);
    if (modifier != TRAVIK_INVALID_HANDLE) TRCloseHandle(modifier);
    TRCloseHandle(reader);
}

TEST(FileLock, AWriterInAnotherProcessKeepsItsFile) {
    ScratchFile path;
    travik_test::PausedRecording writer(path.path(), kObjects);
    ASSERT_TRUE(writer.paused());
    const std::vector<uint8_t> before = ReadBytes(path.path());
    EXPECT_EQ(TRCreateFile(path.c_str(), TRAVIK_ACCESS_WRITE), TRAVIK_INVALID_HANDLE);
    EXPECT_EQ(TRCreateFile(path.c_str(), TRAVIK_ACCESS_MODIFY), TRAVIK_INVALID_HANDLE);
    EXPECT_TRUE(ReadBytes(path.path()) == before);
    // Only a lower bound while the writer is paused; the full 3000 are due once Finish has
    // returned.
    EXPECT_GT(ObjectsRead(path.path()), 0u);
    EXPECT_EQ(writer.Finish(), 0);
    EXPECT_EQ(ObjectsRead(path.path()), kObjects);
}

}  // namespace
