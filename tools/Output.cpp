#include "Output.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Cli.h"

namespace travik_cli {

namespace {

// Lines are small and many: a large buffer makes one write of many.
constexpr size_t kBufferSize = size_t(1) << 20;

}  // namespace

void BufferStandardOutput() {
    static char buffer[kBufferSize];
    static bool buffered = false;
    if (buffered || isatty(STDOUT_FILENO)) return;
    buffered = true;
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
}

OutputFile::OutputFile(const std::string& path, const std::vector<std::string>& inputs)
    : output_(path, inputs, Destination::TextOrStandardOutput) {
    if (output_.descriptor() == STDOUT_FILENO) {
        BufferStandardOutput();
        file_ = stdout;
        return;
    }
    // The stream gets a descriptor of its own; the output closes its one.
    const int descriptor = dup(output_.descriptor());
    file_ = descriptor < 0 ? nullptr : fdopen(descriptor, "wb");
    if (!file_) {
        if (descriptor >= 0) close(descriptor);
        Fail(path, std::string("cannot write: ") + std::strerror(errno));
    }
    buffer_ = std::make_unique<char[]>(kBufferSize);
    std::setvbuf(file_, buffer_.get(), _IOFBF, kBufferSize);
}

OutputFile::~OutputFile() {
    if (file_ && file_ != stdout) std::fclose(file_);
}

void OutputFile::Line(const std::string& text) {
    // One thread writes: the stream's lock would cost more than the copy.
    fwrite_unlocked(text.data(), 1, text.size(), file_);
    fputc_unlocked('\n', file_);
}

void OutputFile::Finish() {
    const std::string shown = file_ == stdout ? "standard output" : output_.finalName();
    const bool written = std::fflush(file_) == 0 && !std::ferror(file_);
    const int cause = errno;
    if (file_ != stdout) {
        const bool closed = std::fclose(file_) == 0;
        file_ = nullptr;
        if (written && !closed) Fail(shown, std::string("cannot write: ") + std::strerror(errno));
    }
    if (!written) Fail(shown, std::string("cannot write: ") + std::strerror(cause));
    output_.Commit();
}

}  // namespace travik_cli
