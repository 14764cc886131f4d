#include "TestFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace travik_test {

namespace {

// The process's directory, made on first use and removed when the process
// ends: every ScratchFile has removed its file by then. Child processes
// leave with _exit and never remove it.
class ScratchDirectoryOfProcess {
public:
    ScratchDirectoryOfProcess()
        : path(std::filesystem::temp_directory_path() /
               ("travik_tests_" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(path);
    }
    ~ScratchDirectoryOfProcess() {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
    ScratchDirectoryOfProcess(const ScratchDirectoryOfProcess&) = delete;
    ScratchDirectoryOfProcess& operator=(const ScratchDirectoryOfProcess&) = delete;

    const std::filesystem::path path;
};

std::string ScratchDirectory() {
    static const ScratchDirectoryOfProcess dir;
    return dir.path.string();
}

std::atomic<unsigned> counter{0};

}  // namespace

ScratchFile::ScratchFile(const std::string& name)
    : path_(ScratchDirectory() + "/" + std::to_string(counter++) + "_" + name) {
    std::filesystem::remove(path_);
}

ScratchFile::~ScratchFile() {
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    // A new file rather than the old one truncated: the file system writes a
    // truncated and rewritten file out to disk when it is closed, which makes
    // the tests that write thousands of damaged files wait on the disk.
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

void WriteSparse(const std::string& path, const std::vector<Piece>& pieces, uint64_t length) {
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        for (const Piece& piece : pieces) {
            out.seekp(static_cast<std::streamoff>(piece.offset));
            out.write(reinterpret_cast<const char*>(piece.bytes.data()),
                      static_cast<std::streamsize>(piece.bytes.size()));
        }
    }
    std::filesystem::resize_file(path, length);
}

bool FileExists(const std::string& path) {
    return std::filesystem::exists(path);
}

int MakePipeWithReader(const std::string& path) {
    if (mkfifo(path.c_str(), 0600) != 0) return -1;
    return open(path.c_str(), O_RDONLY | O_NONBLOCK);
}

}  // namespace travik_test
