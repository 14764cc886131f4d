// The command-line tool's side of the benchmark: one run of the travik
// program, timed from the outside as a user sees it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace travik_bench {

struct CommandFigures {
    double seconds = 0;      // wall time until the first line came, or until the end
    uint64_t bytesRead = 0;  // bytes the program read from files and pipes in all
    uint64_t peakKiB = 0;    // the program's peak resident size when its first line came
    std::string firstLine;
};

// Runs the program with the arguments, its output on a pipe and its errors
// dropped. With untilFirstLine the time stops when the first line arrives
// (the program still runs to its end); otherwise when the program ends.
// False when it could not be started or did not end with status 0.
bool RunCommand(const std::vector<std::string>& arguments, bool untilFirstLine,
                CommandFigures& figures);

}  // namespace travik_bench
