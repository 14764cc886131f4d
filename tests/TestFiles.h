// Small helpers the tests share: scratch files and raw file bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace travik_test {

// A fresh path under a per-process scratch directory; the file is removed
// when the object goes away.
class ScratchFile {
public:
    explicit ScratchFile(const std::string& name = "file.tlog");
    ~ScratchFile();
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;
    const std::string& path() const { return path_; }
    const char* c_str() const { return path_.c_str(); }

private:
    std::string path_;
};

std::vector<uint8_t> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
bool FileExists(const std::string& path);
// Writes each piece at its offset and leaves holes between them, which
// take no room on disk and read as zeros; the file is length bytes long.
struct Piece {
    uint64_t offset;
    std::vector<uint8_t> bytes;
};
void WriteSparse(const std::string& path, const std::vector<Piece>& pieces, uint64_t length);

// Makes path a named pipe and opens its reading end without blocking, so a
// writer can open it; returns the reading end's descriptor, or -1.
int MakePipeWithReader(const std::string& path);

}  // namespace travik_test
