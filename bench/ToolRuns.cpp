#include "ToolRuns.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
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

}  // namespace

bool RunCommand(const std::vector<std::string>& arguments, bool untilFirstLine,
                CommandFigures& figures) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    int output[2];
    if (pipe(output) != 0) return false;

    // posix_spawn starts the child without a copy of this process's memory
    // (the benchmark holds a million objects), so its peak resident size is
    // the program's own.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, output[0]);
    posix_spawn_file_actions_addclose(&actions, output[1]);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        close(output[0]);
        close(output[1]);
        return false;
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
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    figures.peakKiB = static_cast<uint64_t>(usage.ru_maxrss);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && (lineSeen || !untilFirstLine);
}

}  // namespace travik_bench
