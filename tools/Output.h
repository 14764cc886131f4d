// Where a subcommand writes its text: standard output ("-"), or a file that
// takes its name only when the whole output was written (SafeOutput.h).
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "SafeOutput.h"

namespace travik_cli {

// Standard output through one large buffer, unless it is a terminal, where
// someone waits for each line. Call before anything is written to it.
void BufferStandardOutput();

class OutputFile {
public:
    // Refuses an output that is the same file as one of `inputs`.
    OutputFile(const std::string& path, const std::vector<std::string>& inputs);
    ~OutputFile();  // an unfinished file never takes the final name
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    void Line(const std::string& text);
    // Flushes and closes; fails (status 1) when anything could not be written.
    void Finish();

private:
    SafeOutput output_;
    std::unique_ptr<char[]> buffer_;  // outlives file_, which writes through it
    std::FILE* file_;
};

}  // namespace travik_cli
