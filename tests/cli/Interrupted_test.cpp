// import, export and repair stopped by SIGINT, SIGTERM or SIGKILL at several
// points: the output's name is either absent or holds the complete output,
// and after SIGINT and SIGTERM no temporary file is left beside it.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "CliHarness.h"
#include "TestFiles.h"

namespace {

using travik_test::ReadBytes;
using travik_test::ScratchDirectory;

// Starts the tool with `arguments`, its output streams going nowhere.
pid_t Start(const std::vector<std::string>& arguments) {
    // The parent returns here with the child's pid, or with -1 if fork failed; the lines below run
    // only in the child.
    const pid_t pid = fork();
    if (pid != 0) return pid;
    const int nowhere = open("/dev/null", O_RDWR);
    dup2(nowhere, STDIN_FILENO);
    dup2(nowhere, STDOUT_FILENO);
    dup2(nowhere, STDERR_FILENO);
    // argv points into the caller's strings without copying them. They stay valid until execv
    // replaces the process, and execv needs the closing null pointer.
    std::vector<char*> argv{const_cast<char*>("travik")};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(TRAVIK_TOOL, argv.data());
    // Reached only if execv failed. _exit skips the exit handlers and stream flushing that the
    // child inherited from the test process.
    _exit(127);
}

struct Ending {
    bool exited;
    int code;  // exit status, or the signal that ended it
};

// Blocks until the child ends and reaps it. If waitpid fails, the code is -1, which is neither a
// success nor a signal number.
Ending Wait(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return {false, -1};
    if (WIFEXITED(status)) return {true, WEXITSTATUS(status)};
    return {false, WTERMSIG(status)};
}

// The inputs are made once for the suite and only read by the commands. Log and Candump
// dereference inputs_, so they may be called only between set-up and tear-down.
class InterruptedTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        inputs_ = new ScratchDirectory("inputs");
        ASSERT_EQ(travik_cli_test::Tool("demo " + travik_cli_test::Quote(Log())).status, 0);
        // The candump input is exported from the demo recording, so this must come after demo.
        ASSERT_EQ(travik_cli_test::Tool("export " + travik_cli_test::Quote(Log()) +
                                        " --format candump -o " + travik_cli_test::Quote(Candump()))
                      .status,
                  0);
    }
    static void TearDownTestSuite() {
        delete inputs_;
        inputs_ = nullptr;
    }
    static std::string Log() { return *inputs_ / "drive.tlog"; }
    static std::string Candump() { return *inputs_ / "drive.log"; }

    static ScratchDirectory* inputs_;
};
ScratchDirectory* InterruptedTest::inputs_ = nullptr;

TEST_F(InterruptedTest, TheOutputIsAbsentOrCompleteAndSigintLeavesNoTemporaryFile) {
    ScratchDirectory outputs("outputs");
    const std::string out = outputs / "out";
    const struct {
        const char* name;
        std::vector<std::string> arguments;
    } commands[] = {
        {"import", {"import", "candump", Candump(), "-o", out}},
        {"export", {"export", Log(), "--format", "csv", "-o", out}},
        {"repair", {"repair", Log(), out}},
    };
    for (const auto& command : commands) {
        // An undisturbed run supplies the reference bytes. The comparison below relies on the same
        // command producing identical output each time.
        ASSERT_EQ(Wait(Start(command.arguments)).code, 0) << command.name;
        const std::vector<uint8_t> complete = ReadBytes(out);
        ASSERT_FALSE(complete.empty());
        for (int signal : {SIGINT, SIGTERM, SIGKILL}) {
            // The delays spread the signal from start-up to late in the run; a command that
            // finishes first is accepted as well.
            for (int delayMs : {1, 15, 60, 250}) {
                SCOPED_TRACE(std::string(command.name) + ", signal " + std::to_string(signal) +
                             " after " + std::to_string(delayMs) + " ms");
                // Clears the reference or the previous round's output, so a file found under this
                // name afterwards comes from this run.
                std::remove(out.c_str());
                const pid_t pid = Start(command.arguments);
                std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
                // The child has not been waited for yet, so its pid cannot have been reused even
                // if it has already ended; the signal cannot reach another process.
                kill(pid, signal);
                const Ending ending = Wait(pid);
                const bool finished = ending.exited && ending.code == 0;
                if (signal != SIGKILL && !finished) {
                    // Stopped before its handler was set, or by the handler:
                    // 130 for SIGINT, 143 for SIGTERM.
                    EXPECT_TRUE(!ending.exited || ending.code == 128 + signal) << ending.code;
                }
                if (travik_test::FileExists(out)) {
                    EXPECT_TRUE(ReadBytes(out) == complete) << "a partial output under its name";
                    EXPECT_TRUE(finished);
                }
                std::vector<std::string> names = outputs.Names();
                if (signal == SIGKILL) {
                    // Only the temporary file can remain; it goes before the next round.
                    for (const std::string& name : names) {
                        // SIGKILL cannot be caught, so the tool has no chance to clean up.
                        // Leftovers are removed here because the next round lists the directory
                        // again.
                        if (name != "out") std::remove((outputs / name).c_str());
                    }
                } else {
                    std::vector<std::string> expected;
                    if (finished) expected.push_back("out");
                    // Comparing the whole listing catches a leftover temporary file whatever its
                    // name: the directory must be empty, or hold just out after a finished run.
                    EXPECT_EQ(names, expected);
                }
            }
        }
        // The next command must not find this one's output in place.
        std::remove(out.c_str());
    }
}

}  // namespace
