// A recording that another process is still writing is left alone: attr,
// a modifying session and a second writing session are refused, and the
// recording completes with every object. A file that was never closed is
// not changed in place either.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ChildProcess.h"
#include "CliHarness.h"
#include "TestFiles.h"

namespace {

using travik_cli_test::Quote;
using travik_cli_test::Result;
using travik_cli_test::Tool;
using travik_test::ReadBytes;
using travik_test::ScratchFile;

constexpr uint32_t kObjects = 20000;

TEST(FileBeingWritten, AttrAModifierAndASecondWriterAreRefusedAndTheRecordingCompletes) {
    ScratchFile path;
    travik_test::PausedRecording writer(path.path(), kObjects);
    ASSERT_TRUE(writer.paused());
    const std::vector<uint8_t> before = ReadBytes(path.path());

    const Result attr = Tool("attr " + Quote(path.path()) + " Name Value");
    EXPECT_EQ(attr.status, 1);
    EXPECT_EQ(attr.err, "travik: " + path.path() + ": is being written by another program\n");
    EXPECT_EQ(TRCreateFile(path.c_str(), TRAVIK_ACCESS_MODIFY), TRAVIK_INVALID_HANDLE);
    EXPECT_EQ(TRCreateFile(path.c_str(), TRAVIK_ACCESS_WRITE), TRAVIK_INVALID_HANDLE);
    EXPECT_TRUE(ReadBytes(path.path()) == before);
    const Result info = Tool("info " + Quote(path.path()));
    EXPECT_EQ(info.status, 1);
    EXPECT_NE(info.out.find("\nwarning: another program is still writing it"), std::string::npos)
        << info.out;

    EXPECT_EQ(writer.Finish(), 0);
    const Result verify = Tool("verify " + Quote(path.path()));
    EXPECT_EQ(verify.status, 0) << verify.err;
    EXPECT_NE(verify.out.find("objects:    " + std::to_string(kObjects) + " "), std::string::npos)
        << verify.out;
    // Now that the writer is done, attr may change it.
    EXPECT_EQ(Tool("attr " + Quote(path.path()) + " Name Value").status, 0);
    EXPECT_EQ(Tool("attr " + Quote(path.path()) + " Name").out, "Value\n");
}

TEST(FileBeingWritten, AFileThatWasNeverClosedIsNotChangedInPlace) {
    ScratchFile path;
    const travik_test::Child writer = travik_test::Start([&](int reports) {
        close(reports);
        HANDLE file = TRCreateFile(path.c_str(), TRAVIK_ACCESS_WRITE);
        for (uint32_t n = 0; n < 1000; ++n) {
            travik_test::Bytes object = travik_test::Numbered(n, 48);
            TRWriteObject(file, travik_test::AsHeader(object));
        }
        TRFlushFileBuffers(file, 3);
        return 0;  // leaves without closing, as a crashed writer does
    });
    ASSERT_EQ(travik_test::ExitCode(writer.pid), 0);
    close(writer.reports);
    const std::vector<uint8_t> before = ReadBytes(path.path());

    const Result attr = Tool("attr " + Quote(path.path()) + " Name Value");
    EXPECT_EQ(attr.status, 1);
    EXPECT_EQ(attr.err, "travik: " + path.path() +
                            ": was never closed by its writer, so it cannot be changed in place; "
                            "travik repair " +
                            path.path() + " OUT makes a complete copy to change\n");
    EXPECT_TRUE(ReadBytes(path.path()) == before);
}

}  // namespace
