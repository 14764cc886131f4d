#include "Output.h"

#include <cerrno>
#include <cstring>

#include "Cli.h"

namespace travik_cli {

OutputFile::OutputFile(const std::string& path) : path_(path) {
    if (path.empty() || path == "-") {
        file_ = stdout;
        return;
    }
    temporary_ = path + ".part";
    file_ = std::fopen(temporary_.c_str(), "wb");
    if (!file_) Fail(path, std::string("cannot create: ") + std::strerror(errno));
}

OutputFile::~OutputFile() {
    if (file_ == stdout || finished_) return;
    std::fclose(file_);
    std::remove(temporary_.c_str());
}

void OutputFile::Line(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), file_);
    std::fputc('\n', file_);
}

void OutputFile::Finish() {
    const std::string shown = file_ == stdout ? "standard output" : path_;
    if (file_ == stdout) {
        if (std::fflush(stdout) != 0 || std::ferror(stdout)) Fail(shown, "cannot write");
        return;
    }
    finished_ = true;
    const bool written = std::fflush(file_) == 0 && !std::ferror(file_);
    const bool closed = std::fclose(file_) == 0;
    if (!written || !closed || std::rename(temporary_.c_str(), path_.c_str()) != 0) {
        std::remove(temporary_.c_str());
        Fail(shown, std::string("cannot write: ") + std::strerror(errno));
    }
}

}  // namespace travik_cli
