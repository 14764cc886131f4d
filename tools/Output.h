// Where a subcommand writes its text: standard output, or a file given with
// -o that is replaced only when the whole output was written.
#pragma once

#include <cstdio>
#include <string>

namespace travik_cli {

class OutputFile {
public:
    // An empty path or "-" means standard output.
    explicit OutputFile(const std::string& path);
    ~OutputFile();  // removes an unfinished file
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    void Line(const std::string& text);
    // Flushes and closes; fails (status 1) when anything could not be written.
    void Finish();

private:
    std::string path_;
    std::string temporary_;
    std::FILE* file_;
    bool finished_ = false;
};

}  // namespace travik_cli
