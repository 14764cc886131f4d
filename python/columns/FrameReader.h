// Reads the frames of one kind from a log file into a frame table, through
// the library's public interface only: an ObjectFeed reads the records on
// its own thread, this side decodes and filters them into the columns.
// Calls no Python: the module runs it with the interpreter lock released.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FrameKinds.h"
#include "FrameTable.h"
#include "ObjectFeed.h"

namespace travik_columns {

struct FrameFilter {
    std::optional<std::vector<uint32_t>> channels;  // sorted; none: every channel
    std::optional<std::vector<uint32_t>> ids;       // sorted; without the extended bit
    uint64_t startNs = 0;  // frames at or after; found with the time seek when not 0
    std::optional<uint64_t> stopNs;  // reading ends at the first frame at or after it
};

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
    // The session's count of objects read when reading ended.
    uint32_t objectsRead() const { return objectsRead_; }

private:
    ReadResult Fill(size_t maxRows, FrameTable& table);
    bool Wanted(const Frame& frame) const;

    Kind kind_;
    FrameFilter filter_;
    void* handle_ = nullptr;
    std::unique_ptr<ObjectFeed> feed_;
    std::unique_ptr<RecordBatch> batch_;
    size_t position_ = 0;  // of the next record in batch_
    std::optional<ReadResult> ended_;
    uint32_t damagedType_ = 0;
    uint32_t objectsRead_ = 0;
};

}  // namespace travik_columns
