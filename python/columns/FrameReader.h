// Reads the frames of one kind from a log file into a frame table, through
// the library's public interface only. Calls no Python: the module runs it
// with the interpreter lock released.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "FrameKinds.h"
#include "FrameTable.h"

namespace travik_columns {

struct FrameFilter {
    std::optional<std::vector<uint32_t>> channels;  // sorted; none: every channel
    std::optional<std::vector<uint32_t>> ids;       // sorted; without the extended bit
    uint64_t startNs = 0;  // frames at or after; found with the time seek when not 0
    std::optional<uint64_t> stopNs;  // reading ends at the first frame at or after it
};

enum class ReadResult { More, End, Damaged, NoMemory };

class FrameReader {
public:
    FrameReader(Kind kind, FrameFilter filter);
    ~FrameReader();
    FrameReader(const FrameReader&) = delete;
    FrameReader& operator=(const FrameReader&) = delete;

    bool Open(const std::string& path);
    void Close();

    // Appends up to maxRows frames: More when the table is full, End when the
    // frames of the range have all been read, Damaged when an object could
    // not be read (damagedType() tells its type).
    ReadResult Read(size_t maxRows, FrameTable& table);

    uint32_t damagedType() const { return damagedType_; }
    // The session's count of objects read, 0 when it cannot be had.
    uint32_t ObjectsRead() const;
    // The object count of the file header, 0 when it cannot be had.
    uint32_t ObjectCount() const;

private:
    bool Wanted(const Frame& frame) const;

    Kind kind_;
    FrameFilter filter_;
    void* handle_ = nullptr;
    bool sought_ = false;
    bool ended_ = false;
    uint32_t damagedType_ = 0;
};

}  // namespace travik_columns
