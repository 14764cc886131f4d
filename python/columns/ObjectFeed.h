// The reading half of a frame read, on a thread of its own: it peeks, reads
// and frees the objects of a kind's types through the library and hands
// their records over in batches, so that decoding them into columns on the
// caller's thread overlaps with the library's work. Calls no Python.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "FrameKinds.h"

namespace travik_columns {

enum class ReadResult { More, End, Damaged, NoMemory };

// Records one after the other, each as a RecordEntry, its record (padded
// to 8 bytes) and its payload (padded to 8 bytes).
struct RecordBatch {
    std::unique_ptr<uint8_t[]> bytes;
    size_t size = 0;
    // Set on the last batch: why reading ended, and the session's figures.
    std::optional<ReadResult> last;
    uint32_t damagedType = 0;
    uint32_t objectsRead = 0;
};

struct RecordEntry {
    uint32_t recordBytes;
    uint32_t payloadBytes;
};

class ObjectFeed {
public:
    // handle: an open session that only the feed uses from now on, until
    // the feed is destroyed. startNs: the time to seek to first (0: none);
    // reading ends at the first record at or after stopNs.
    ObjectFeed(void* handle, Kind kind, uint64_t startNs, std::optional<uint64_t> stopNs);
    ~ObjectFeed();
    ObjectFeed(const ObjectFeed&) = delete;
    ObjectFeed& operator=(const ObjectFeed&) = delete;

    // Starts the thread; false when it cannot be had.
    bool Start();
    // The next batch, waiting for it.
    std::unique_ptr<RecordBatch> Next();
    // Gives a batch whose records were taken back for the feed to fill again.
    void Recycle(std::unique_ptr<RecordBatch> batch);

private:
    void Run();
    void Fill(RecordBatch& batch);
    void Append(RecordBatch& batch, const uint8_t* record, size_t recordBytes);
    void Push(std::unique_ptr<RecordBatch> batch);
    std::unique_ptr<RecordBatch> EmptyBatch();

    void* handle_;
    Kind kind_;
    uint64_t startNs_;
    std::optional<uint64_t> stopNs_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::unique_ptr<RecordBatch>> ready_;
    std::vector<std::unique_ptr<RecordBatch>> spare_;
    bool cancelled_ = false;
    std::thread thread_;
};

}  // namespace travik_columns
