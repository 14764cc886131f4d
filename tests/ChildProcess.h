// A recording in a forked child process: the tests that kill a writer or
// fill its disk run it there and learn through a pipe how far it got.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

namespace travik_test {

// Runs child in a forked process that reports to the parent through a pipe
// and leaves with _exit(result).
struct Child {
    pid_t pid = -1;
    int reports = -1;
};
template <typename Body>
Child Start(Body child) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        _exit(child(fds[1]));
    }
    close(fds[1]);
    return {pid, fds[0]};
}

inline void Report(int fd, uint32_t value) {
    if (write(fd, &value, sizeof value) != sizeof value) _exit(12);
}

// What the child reported and the parent has not read yet, up to its end.
inline std::vector<uint32_t> Reports(int fd) {
    std::vector<uint32_t> values;
    uint32_t value = 0;
    while (read(fd, &value, sizeof value) == sizeof value) values.push_back(value);
    return values;
}

inline int ExitCode(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace travik_test
