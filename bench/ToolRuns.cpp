#include "ToolRuns.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

namespace travik_bench {

namespace {

// rchar of a process that has ended but is not yet reaped.
uint64_t BytesRead(pid_t pid) {
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    std::string field;
    uint64_t value = 0;
    while (io >> field >> value) {
        if (field == "rchar:") return value;
    }
    return 0;
}

// VmHWM of a running process: the peak resident size of its program, not of
// the copy of this process that fork made (which the kernel's ru_maxrss of
// the child still counts).
uint64_t PeakKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string field;
    while (status >> field) {
        if (field == "VmHWM:") {
            uint64_t kib = 0;
            status >> kib;
            return kib;
        }
    }
    return 0;
}

}  // namespace

bool RunCommand(const std::vector<std::string>& arguments, bool untilFirstLine,
                CommandFigures& figures) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    int output[2];
    if (pipe(output) != 0) return false;

    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        dup2(output[1], STDOUT_FILENO);
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) dup2(null, STDERR_FILENO);
        close(output[0]);
        close(output[1]);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(output[1]);

    figures = CommandFigures();
    bool lineSeen = false;
    char chunk[4096];
    ssize_t got;
    while ((got = read(output[0], chunk, sizeof chunk)) > 0) {
        for (ssize_t i = 0; i < got && !lineSeen; ++i) {
            if (chunk[i] == '\n') {
                lineSeen = true;
                figures.peakKiB = PeakKiB(pid);
                if (untilFirstLine) {
                    figures.seconds =
                        std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
                            .count();
                }
            } else {
                figures.firstLine += chunk[i];
            }
        }
    }
    close(output[0]);

    // Waiting without reaping keeps the process's counters readable.
    siginfo_t info{};
    if (waitid(P_PID, pid, &info, WEXITED | WNOWAIT) != 0) return false;
    if (!untilFirstLine) {
        figures.seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    figures.bytesRead = BytesRead(pid);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && (lineSeen || !untilFirstLine);
}

}  // namespace travik_bench
