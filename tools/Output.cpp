#include "Output.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Cli.h"

namespace travik_cli {

OutputFile::OutputFile(const std::string& path, const std::vector<std::string>& inputs)
    : output_(path, inputs, Destination::TextOrStandardOutput) {
    if (output_.descriptor() == STDOUT_FILENO) {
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
}

OutputFile::~OutputFile() {
    if (file_ && file_ != stdout) std::fclose(file_);
}

void OutputFile::Line(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), file_);
    std::fputc('\n', file_);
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
