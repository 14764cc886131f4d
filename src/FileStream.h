// The stream through which every byte of a log file passes. Counts come
// back through out-parameters and positions are LARGE_INTEGER values, the
// way the interface's Windows-style callers expect.
#pragma once

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

#include "travik.h"

class IFileStream {
public:
    virtual ~IFileStream() = default;
    // Reads up to count bytes. Meeting the end of the file is not a failure:
    // bytesRead then tells how many bytes came.
    virtual bool Read(void* buffer, uint32_t count, uint32_t& bytesRead) = 0;
    virtual bool Write(const void* buffer, uint32_t count, uint32_t& bytesWritten) = 0;
    // Flushes to the operating system; only flags 0 on a stream opened for
    // writing alone does anything.
    virtual bool Commit(uint32_t flags) = 0;
    // origin: 0 start, 1 current, 2 end. A seek by 0 from the current
    // position asks for the position.
    virtual bool Seek(LARGE_INTEGER offset, uint32_t origin, ULARGE_INTEGER* newPosition) = 0;
};

class KFileStream : public IFileStream {
public:
    // Opens path (UTF-8) for the access value: read needs an existing file,
    // write creates or empties it, modify opens an existing one for both.
    // Write and modify take an advisory exclusive lock (flock) on the file
    // first, held until the stream is destroyed; when another stream holds
    // it, nothing is opened and the file is not touched.
    KFileStream(const std::string& path, uint32_t access);
    ~KFileStream() override;
    KFileStream(const KFileStream&) = delete;
    KFileStream& operator=(const KFileStream&) = delete;

    bool IsOpen() const;

    bool Read(void* buffer, uint32_t count, uint32_t& bytesRead) override;
    bool Write(const void* buffer, uint32_t count, uint32_t& bytesWritten) override;
    bool Commit(uint32_t flags) override;
    bool Seek(LARGE_INTEGER offset, uint32_t origin, ULARGE_INTEGER* newPosition) override;

private:
    bool Usable() const;

    uint32_t accessMode;
    std::unique_ptr<std::fstream> file;
    int lockDescriptor = -1;  // holds the lock of a write or modify stream
};
