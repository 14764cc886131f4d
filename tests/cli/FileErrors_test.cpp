// Every subcommand names the cause when it cannot use the file it is given:
// a missing file, no permission, a directory, an empty file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "CliHarness.h"
#include "TestFiles.h"

namespace {

using travik_cli_test::Quote;
using travik_cli_test::Result;
using travik_cli_test::Tool;
using travik_test::ScratchDirectory;

// Builds four unusable paths in one scratch directory and runs a table of command templates
// against them, comparing exit status 1 and the whole of stderr. import candump runs apart from
// the table because it words the empty file differently. Since import and repair are given the
// same output path, the existence check closing each round covers both.
TEST(FileErrors, EachCauseHasItsOwnMessageInEverySubcommand) {
    ScratchDirectory dir;
    const std::string missing = dir / "missing.tlog";
    const std::string directory = dir / "sub";
    const std::string empty = dir / "empty.tlog";
    const std::string locked = dir / "locked.tlog";
    ASSERT_EQ(mkdir(directory.c_str(), 0777), 0);
    travik_test::WriteBytes(empty, {});
    travik_test::WriteBytes(locked, {'L', 'O', 'G', 'G'});
    // Mode 0 makes opening fail for an ordinary user; the bytes written above keep this file from
    // also being an empty one.
    ASSERT_EQ(chmod(locked.c_str(), 0), 0);
    const std::string out = dir / "out";

    const struct {
        std::string path;
        std::string message;
    } files[] = {
        {missing, "cannot open: No such file or directory"},
        {directory, "is a directory, not a file"},
        {empty, "the file is empty (0 bytes)"},
        {locked, "cannot open: Permission denied"},
    };
    const std::string commands[] = {"info {}",  "dump {}",          "export {} --format csv",
                                    "attr {}",  "attr {} Name",     "attr {} Name Value",
                                    "meta {}",  "repair {} " + out, "verify {}"};
    for (const auto& file : files) {
        // Permissions do not stop root.
        if (file.path == locked && geteuid() == 0) continue;
        for (std::string command : commands) {
            // The loop variable is a copy, so the template keeps its {} for the next file.
            command.replace(command.find("{}"), 2, Quote(file.path));
            const Result result = Tool(command);
            EXPECT_EQ(result.status, 1) << command;
            // rfind with position 0 tests for a prefix. For the empty file, verify must print
            // "damaged at offset 0: the file is empty (0 bytes)" after the path.
            const std::string verifyPrefix =
                command.rfind("verify", 0) == 0 && file.path == empty ? "damaged at offset 0: " : "";
            EXPECT_EQ(result.err, "travik: " + file.path + ": " + verifyPrefix + file.message + "\n")
                << command;
        }
        const Result import = Tool("import candump " + Quote(file.path) + " -o " + Quote(out));
        EXPECT_EQ(import.status, 1);
        const std::string expected = file.path == empty ? "holds no frames" : file.message;
        EXPECT_EQ(import.err, "travik: " + file.path + ": " + expected + "\n");
        EXPECT_FALSE(travik_test::FileExists(out));
    }
}

}  // namespace
