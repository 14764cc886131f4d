// Reading a log file through the library: the objects one after the other,
// each whole in a buffer that grows to the largest object, so that a file of
// any size is read in constant memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "travik.h"

namespace travik_cli {

class LogReader {
public:
    // Fails (status 1) when the library cannot open the file.
    explicit LogReader(const std::string& path);
    ~LogReader();
    LogReader(const LogReader&) = delete;
    LogReader& operator=(const LogReader&) = delete;

    // Reads the next object, releasing the previous one. False at the end of
    // the objects, or where the file is damaged (see StoppedEarly()).
    bool Next();
    // After Next() returned false: true when reading stopped on an object
    // the library could not read, or before the count the header states.
    bool StoppedEarly();
    // After Next() returned false on an object that the library refused to
    // read: passes over it; false when that is not possible.
    bool SkipRefused();

    const KTRObjectHeaderBase_t& object() const { return *record(); }
    const uint8_t* bytes() const { return reinterpret_cast<const uint8_t*>(buffer_.data()); }
    size_t capacity() const { return buffer_.size() * 8; }  // bytes of the buffer
    uint64_t TimeNs() const;

    // The first object at or after `ns`; false when there is none.
    bool SeekTime(uint64_t ns);
    KTRFileStatistics_t Statistics() const;
    HANDLE handle() const { return handle_; }
    const std::string& path() const { return path_; }

private:
    const KTRObjectHeaderBase_t* record() const {
        return reinterpret_cast<const KTRObjectHeaderBase_t*>(buffer_.data());
    }
    void Release();

    std::string path_;
    HANDLE handle_;
    std::vector<uint64_t> buffer_;  // 8-byte aligned, as the records require
    KTRObjectHeaderBase_t peeked_{};
    bool holding_ = false;
    bool readFailed_ = false;
    bool seeked_ = false;
    uint64_t latestNs_ = 0;  // the latest time of the objects read
};

// Nanoseconds since the measurement start of an object with the given header.
uint64_t ObjectTimeNs(const KTRObjectHeaderBase_t& object);

}  // namespace travik_cli
