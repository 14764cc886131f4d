/*
 * Creates a log file through the library, passes objects to it and completes it. SafeOutput
 * supplies the path to write to and the final name; Close() must succeed before the output is
 * committed, and a writer destroyed without Close() only closes its handle.
 */
#include "LogWriter.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "Cli.h"

namespace travik_cli {

namespace {

constexpr uint8_t kToolApplicationId = 84;
constexpr char kThreadsVariable[] = "TRAVIK_THREADS";

// Creates the file with TRAVIK_THREADS set to threads for the call alone,
// so that the process's environment stays as it was.
HANDLE CreateWithThreads(const std::string& path, unsigned threads) {
    if (threads == 0) return TRCreateFile(path.c_str(), TRAVIK_ACCESS_WRITE);
    const char* before = std::getenv(kThreadsVariable);
    // Copied, because the pointer from getenv may no longer hold the old value after setenv.
    const std::optional<std::string> kept =
        before ? std::optional<std::string>(before) : std::nullopt;
    setenv(kThreadsVariable, std::to_string(threads).c_str(), 1);
    const HANDLE handle = TRCreateFile(path.c_str(), TRAVIK_ACCESS_WRITE);
    if (kept) {
        setenv(kThreadsVariable, kept->c_str(), 1);
    } else {
        unsetenv(kThreadsVariable);
    }
    return handle;
}

}  // namespace

LogWriter::LogWriter(const std::string& path, const std::vector<std::string>& inputs,
                     unsigned threads)
    : output_(path, inputs), handle_(CreateWithThreads(output_.path(), threads)) {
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
    // Cleared before the result is looked at, so that the destructor does not close the handle a
    // second time.
    handle_ = TRAVIK_INVALID_HANDLE;
    if (!closed) Fail(output_.finalName(), "cannot complete the file");
    output_.Commit();
}

// A version "1.4.2" gives 1, 4 and 2; parts that sscanf cannot read stay 0, and each is cut to
// eight bits.
void SetToolApplication(HANDLE file) {
    unsigned major = 0, minor = 0, build = 0;
    std::sscanf(TRAVIK_VERSION, "%u.%u.%u", &major, &minor, &build);
    TRSetApplication(file, kToolApplicationId, static_cast<uint8_t>(major),
                     static_cast<uint8_t>(minor), static_cast<uint8_t>(build));
}

}  // namespace travik_cli
