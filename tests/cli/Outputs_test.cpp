// Every subcommand that writes a file keeps the user's files safe: an output
// that is an input is refused, an output takes its name only when complete,
// a link given as the output is replaced, not written through.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "CliHarness.h"
#include "TestFiles.h"

namespace {

using travik_cli_test::Quote;
using travik_cli_test::Result;
using travik_cli_test::Tool;
using travik_test::ReadBytes;
using travik_test::ScratchDirectory;
using travik_test::WriteBytes;

// Runs the tool in scratch directories and judges it by its exit status, its error text, the names
// left in the directory and the bytes behind them. A row of kWriters holds a command template:
// MakeInput lays down an input of the right kind, Fill puts quoted paths into the template and
// Tool runs the result. The first three tests loop over these rows and start each turn with a
// fresh directory, so no turn sees another's files. Listings are compared as well as bytes,
// because a forgotten temporary file would show up only as an extra name. The last two tests bring
// their own command lines.
std::vector<uint8_t> Text(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Both lines are well-formed frames. The failure test appends a bad third line to them, so that
// the import has good input before it meets the error.
const char kCandump[] =
    "(1714979289.251000) can0 100#0001040910192431\n"
    "(1714979289.252000) can1 1A0#DEADBEEF\n";

// A writing subcommand: its command line with {IN}, {OUT} and {DIR} to
// fill in, the output's name in the directory, and whether its input is a
// candump log rather than a log file.
struct Writer {
    // Shown in failure traces and also compared as text: "meta --extract" and "repair" are special
    // cases below, so renaming such a row changes what the tests do with it.
    const char* name;
    // The placeholders stand without quotes, because Fill adds them.
    const char* command;
    // The listings below expect this name after "input" and before "target", so the name in a new
    // row has to fit between them.
    const char* outName;
    bool candumpInput;
};
// The cut row carries "--from 0" because cut without a range is a usage error; starting at 0 sets
// no real limit.
const Writer kWriters[] = {
    {"import", "import candump {IN} -o {OUT}", "out.tlog", true},
    {"export", "export {IN} --format candump -o {OUT}", "out.log", false},
    {"export csv", "export {IN} --format csv --output {OUT}", "out.csv", false},
    {"repair", "repair {IN} {OUT}", "out.tlog", false},
    {"cut", "cut {IN} -o {OUT} --from 0", "out.tlog", false},
    {"merge", "merge {IN} -o {OUT}", "out.tlog", false},
    {"export pcap", "export {IN} --format pcap -o {OUT}", "out.pcap", false},
    // The first record of the sample extracts to this name.
    {"meta --extract", "meta {IN} --extract {DIR}", "record-0-type-5.bin", false},
};

std::string Fill(std::string command, const std::string& in, const std::string& out,
                 const std::string& dir) {
    for (const auto& [key, value] :
         {std::pair<std::string, std::string>{"{IN}", in}, {"{OUT}", out}, {"{DIR}", dir}}) {
        // Replaces the first occurrence and no more, so a template can name a placeholder once.
        // One that is absent is skipped, as {OUT} is for meta --extract.
        const size_t at = command.find(key);
        if (at != std::string::npos) command.replace(at, key.size(), Quote(value));
    }
    return command;
}

void MakeInput(const Writer& writer, const std::string& path) {
    if (writer.candumpInput) {
        WriteBytes(path, Text(kCandump));
    } else {
        travik_cli_test::WriteSample(path, 3000);
    }
}

// The values index kSpellingNames, so the two lists must keep the same order.
enum class Spelling { SameName, OtherSpelling, HardLink, SymbolicLink };
const char* const kSpellingNames[] = {"the same name", "another spelling", "a hard link",
                                      "a symlink"};

TEST(SafeOutputs, AnOutputThatIsAnInputIsRefusedAndTheInputStaysAsItWas) {
    for (const Writer& writer : kWriters) {
        for (Spelling spelling : {Spelling::SameName, Spelling::OtherSpelling, Spelling::HardLink,
                                  Spelling::SymbolicLink}) {
            SCOPED_TRACE(std::string(writer.name) + " with " +
                         kSpellingNames[static_cast<int>(spelling)]);
            ScratchDirectory dir;
            const std::string out = dir / writer.outName;
            std::string in = out;
            std::string inGiven = in;
            switch (spelling) {
                case Spelling::SameName: break;
                // "<dir>/./out.tlog" and "<dir>/out.tlog" differ as text but name one file, so
                // comparing the two strings would not be enough to refuse this.
                case Spelling::OtherSpelling: inGiven = dir.path() + "/./" + writer.outName; break;
                case Spelling::HardLink: in = dir / "input"; break;
                case Spelling::SymbolicLink: in = dir / "input"; break;
            }
            MakeInput(writer, in);
            if (spelling == Spelling::HardLink) {
                ASSERT_EQ(link(in.c_str(), out.c_str()), 0);
            } else if (spelling == Spelling::SymbolicLink) {
                ASSERT_EQ(symlink(in.c_str(), out.c_str()), 0);
            }
            // Taken once the input and any link are in place and before the tool runs, so that a
            // later difference can come only from the tool.
            const std::vector<std::string> before = dir.Names();
            const std::vector<uint8_t> bytes = ReadBytes(in);

            const Result result = Tool(Fill(writer.command, inGiven, out, dir.path()));
            // Status 2 is also what usage errors give; a run that starts and then fails gives 1.
            EXPECT_EQ(result.status, 2) << result.err;
            EXPECT_EQ(result.err, "travik: " + out + ": is the same file as " + inGiven + "\n");
            EXPECT_TRUE(ReadBytes(in) == bytes);
            EXPECT_EQ(dir.Names(), before);
        }
    }
}

TEST(SafeOutputs, ASymlinkGivenAsTheOutputIsReplacedAndItsTargetKept) {
    for (const Writer& writer : kWriters) {
        if (std::string(writer.name) == "meta --extract") continue;  // never replaces
        SCOPED_TRACE(writer.name);
        ScratchDirectory dir;
        const std::string in = dir / "input";
        MakeInput(writer, in);
        const std::string target = dir / "target";
        WriteBytes(target, Text("keep me\n"));
        const std::string out = dir / writer.outName;
        // The target exists and has known content, so writing through the link would succeed and
        // show up as changed bytes.
        ASSERT_EQ(symlink(target.c_str(), out.c_str()), 0);

        const Result result = Tool(Fill(writer.command, in, out, dir.path()));
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_TRUE(ReadBytes(target) == Text("keep me\n"));
        struct stat status {};
        // lstat looks at the name itself. stat would follow a link that is still there, find the
        // regular target and let the check below pass.
        ASSERT_EQ(lstat(out.c_str(), &status), 0);
        EXPECT_TRUE(S_ISREG(status.st_mode));
        EXPECT_EQ(dir.Names(), (std::vector<std::string>{"input", writer.outName, "target"}));
    }
}

TEST(SafeOutputs, AFailedRunLeavesAnExistingOutputAsItWasAndNoTemporaryFile) {
    for (const Writer& writer : kWriters) {
        if (std::string(writer.name) == "meta --extract") continue;  // its input is read first
        SCOPED_TRACE(writer.name);
        ScratchDirectory dir;
        const std::string in = dir / "input";
        // Damage that makes each of them fail, export only after it began to write.
        if (writer.candumpInput) {
            // The two good frames come first, so the import fails at the third line and not at the
            // start.
            WriteBytes(in, Text(std::string(kCandump) + "not a frame\n"));
        } else {
            travik_cli_test::WriteSample(in, 3000);
            std::vector<uint8_t> bytes = ReadBytes(in);
            // A changed byte in the data would not do here: repair salvages such files and ends
            // with status 0.
            if (std::string(writer.name) == "repair") {
                bytes.resize(100);  // repair fails on a cut header
            } else {
                // An XOR with a value other than zero is certain to change the byte.
                bytes[bytes.size() / 3] ^= 0x55;
            }
            WriteBytes(in, bytes);
        }
        const std::string out = dir / writer.outName;
        WriteBytes(out, Text("old output\n"));

        const Result result = Tool(Fill(writer.command, in, out, dir.path()));
        EXPECT_EQ(result.status, 1) << result.err;
        EXPECT_TRUE(ReadBytes(out) == Text("old output\n"));
        // A temporary file left by the failed run would be a third name here.
        EXPECT_EQ(dir.Names(), (std::vector<std::string>{"input", writer.outName}));
    }
}

TEST(SafeOutputs, AnOutputThatCannotBeMadeSaysWhy) {
    ScratchDirectory dir;
    const std::string log = dir / "in.log";
    WriteBytes(log, Text(kCandump));
    // An absent parent directory, a directory and a device. All three give status 1, not the 2 of
    // an output that is also an input.
    const struct {
        std::string arguments;
        std::string error;
    } cases[] = {
        {"demo " + Quote(dir / "missing/d.tlog"),
         "travik: " + (dir / "missing/d.tlog") + ": cannot create: No such file or directory\n"},
        {"import candump " + Quote(log) + " -o " + Quote(dir.path()),
         "travik: " + dir.path() + ": is a directory\n"},
        {"demo /dev/null", "travik: /dev/null: is not a regular file\n"},
    };
    for (const auto& c : cases) {
        const Result result = Tool(c.arguments);
        EXPECT_EQ(result.status, 1) << c.arguments;
        EXPECT_EQ(result.err, c.error);
    }
    // A text output that is a device is written to, not replaced.
    const Result toNull = Tool("export " + Quote(log) + " --format csv -o /dev/null");
    // Rules out status 2 and nothing more; what counts is that /dev/null is still a character
    // device afterwards.
    EXPECT_NE(toNull.status, 2) << toNull.err;
    struct stat status {};
    ASSERT_EQ(stat("/dev/null", &status), 0);
    EXPECT_TRUE(S_ISCHR(status.st_mode));
}

TEST(SafeOutputs, MetaExtractNeverOverwritesAFileOrWritesThroughALink) {
    ScratchDirectory dir;
    const std::string in = dir / "in.tlog";
    travik_cli_test::WriteSample(in, 100);
    const std::string records = dir / "records";
    // This run has to succeed, since the next one repeats the command to meet the file it left
    // behind.
    ASSERT_EQ(Tool("meta " + Quote(in) + " --extract " + Quote(records)).status, 0);
    EXPECT_TRUE(ReadBytes(records + "/record-0-type-5.bin") == Text("channel map"));

    const Result again = Tool("meta " + Quote(in) + " --extract " + Quote(records));
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.err, "travik: " + records +
                             "/record-0-type-5.bin: exists already and is not overwritten\n");

    const std::string target = dir / "target";
    WriteBytes(target, Text("keep me\n"));
    const std::string linked = dir / "linked";
    // Made by hand, so that a link already waits under the name that the first extracted record
    // takes.
    ASSERT_EQ(mkdir(linked.c_str(), 0777), 0);
    ASSERT_EQ(symlink(target.c_str(), (linked + "/record-0-type-5.bin").c_str()), 0);
    const Result throughLink = Tool("meta " + Quote(in) + " --extract " + Quote(linked));
    EXPECT_EQ(throughLink.status, 1);
    EXPECT_NE(throughLink.err.find("exists already and is not overwritten"), std::string::npos);
    EXPECT_TRUE(ReadBytes(target) == Text("keep me\n"));
}

}  // namespace
