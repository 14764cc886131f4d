// The input is a program of host calls (WriteProgram.h): records of every
// family with sound and unsound sizes, flushes, metadata, comment attributes
// and options go into a new file, which is then closed and read back.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "WriteProgram.h"
#include "travik.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = travik_fuzz::ScratchPath("write.tlog");
    HANDLE h = TRCreateFile(path.c_str(), TRAVIK_ACCESS_WRITE);
    if (h == TRAVIK_INVALID_HANDLE) return 0;
    travik_fuzz::RunWriteProgram(h, data, size);
    TRCloseHandle(h);

    travik_fuzz::ReadFile(path);
    return 0;
}
