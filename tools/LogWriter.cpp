#include "LogWriter.h"

#include <cstdio>

#include "Cli.h"

namespace travik_cli {

namespace {
constexpr uint8_t kToolApplicationId = 84;
}  // namespace

LogWriter::LogWriter(const std::string& path, const std::vector<std::string>& inputs)
    : output_(path, inputs), handle_(TRCreateFile(output_.path().c_str(), TRAVIK_ACCESS_WRITE)) {
    if (handle_ == TRAVIK_INVALID_HANDLE) Fail(path, "cannot create it as a log file");
}

LogWriter::~LogWriter() {
    if (handle_ != TRAVIK_INVALID_HANDLE) TRCloseHandle(handle_);
}

void LogWriter::Write(KTRObjectHeaderBase_t* object) {
    if (!TRWriteObject(handle_, object)) {
        Fail(output_.finalName(),
             "cannot write an object of type " + std::to_string(object->objectType));
    }
}

void LogWriter::Close() {
    const BOOL closed = TRCloseHandle(handle_);
    handle_ = TRAVIK_INVALID_HANDLE;
    if (!closed) Fail(output_.finalName(), "cannot complete the file");
    output_.Commit();
}

void SetToolApplication(HANDLE file) {
    unsigned major = 0, minor = 0, build = 0;
    std::sscanf(TRAVIK_VERSION, "%u.%u.%u", &major, &minor, &build);
    TRSetApplication(file, kToolApplicationId, static_cast<uint8_t>(major),
                     static_cast<uint8_t>(minor), static_cast<uint8_t>(build));
}

}  // namespace travik_cli
