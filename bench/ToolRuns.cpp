#include "ToolRuns.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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

// VmHWM of a running process once it runs `program`: the peak resident size
// of that program, not of the copy of this process that fork made (which the
// kernel's ru_maxrss of the child still counts). 0 before the exec and after
// the end.
uint64_t PeakKiB(pid_t pid, const std::string& program) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string field;
    while (status >> field) {
        if (field == "Name:") {
            std::string name;
            status >> name;
            if (program.compare(0, 15, name) != 0) return 0;  // names are cut at 15
        } else if (field == "VmHWM:") {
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
    // The peak is read while the program runs, every 10 ms: once it has
    // ended its counters are gone.
    const std::string program = arguments[0].substr(arguments[0].rfind('/') + 1);
    pollfd readable{output[0], POLLIN, 0};
    for (;;) {
        poll(&readable, 1, 10);
        figures.peakKiB = std::max(figures.peakKiB, PeakKiB(pid, program));
        if (!(readable.revents & (POLLIN | POLLHUP | POLLERR))) continue;
        got = read(output[0], chunk, sizeof chunk);
        if (got <= 0) break;
        for (ssize_t i = 0; i < got && !lineSeen; ++i) {
            if (chunk[i] == '\n') {
                lineSeen = true;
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
