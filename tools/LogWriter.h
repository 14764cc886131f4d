// A log file being written through the library. Unless Close() completes
// it, the file is removed again, so that a failed import or repair leaves
// nothing half-made behind.
#pragma once

#include <string>

#include "travik.h"

namespace travik_cli {

class LogWriter {
public:
    explicit LogWriter(const std::string& path);  // fails (status 1) when it cannot create the file
    ~LogWriter();
    LogWriter(const LogWriter&) = delete;
    LogWriter& operator=(const LogWriter&) = delete;

    HANDLE handle() const { return handle_; }
    void Write(KTRObjectHeaderBase_t* object);  // fails when the library refuses the object
    void Close();                               // writes index, comments and final header

private:
    std::string path_;
    HANDLE handle_;
};

// The tool's own application id and version, for the files it makes.
void SetToolApplication(HANDLE file);

}  // namespace travik_cli
