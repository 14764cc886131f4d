// A plain log file made of objects as they lie in a file (header and body
// bytes with their padding), for the library to read back: repair passes
// what it salvaged through one, so that the library turns each object into
// its record exactly as from the original. A file header with no trailer,
// then the objects in deflated containers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace travik_cli {

class ScratchLog {
public:
    // Writes to `descriptor`, which stays open; `name` is for messages.
    ScratchLog(int descriptor, std::string name);

    void Append(const uint8_t* bytes, size_t count);
    // Writes the last container; fails (status 1) when any write failed.
    void Finish();

private:
    void WriteContainer();
    void Write(const void* bytes, size_t count);

    int descriptor_;
    std::string name_;
    std::vector<uint8_t> pending_;
    std::vector<uint8_t> compressed_;
    bool failed_ = false;
    int cause_ = 0;  // errno of the failure
};

}  // namespace travik_cli
