// The input is a log file: open it for reading and use every reading
// function on it.
#include <cstddef>
#include <cstdint>

#include "FileInput.h"
#include "FuzzSupport.h"
#include "travik.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = travik_fuzz::ScratchPath("read.tlog");
    if (!travik_fuzz::WriteInputFile(path, data, size)) return 0;
    travik_fuzz::ReadFile(path);
    return 0;
}
