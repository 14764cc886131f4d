// A log file being written through the library. It is made under a
// temporary name (SafeOutput.h) and takes its own name only when Close()
// completes it, so that a failed or interrupted import, repair or demo
// leaves nothing half-made behind.
#pragma once

#include <string>
#include <vector>

#include "SafeOutput.h"
#include "travik.h"

namespace travik_cli {

class LogWriter {
public:
    // Refuses an output that is the same file as one of `inputs` (status 2);
    // fails (status 1), naming the cause, when it cannot create the file.
    // threads (ThreadsOption) deflate it; 0 leaves that to the environment.
    LogWriter(const std::string& path, const std::vector<std::string>& inputs,
              unsigned threads = 0);
    ~LogWriter();
    LogWriter(const LogWriter&) = delete;
    LogWriter& operator=(const LogWriter&) = delete;

    HANDLE handle() const { return handle_; }
    void Write(KTRObjectHeaderBase_t* object);  // fails when the library refuses the object
    // Writes index, comments and final header, then gives the file its name.
    void Close();

private:
    SafeOutput output_;
    HANDLE handle_;
};

// The tool's own application id and version, for the files it makes.
void SetToolApplication(HANDLE file);

}  // namespace travik_cli
