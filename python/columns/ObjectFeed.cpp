/*
 * A producer thread seeks to the start time, fills batches with the records of the wanted types
 * and queues them; the consumer takes them with Next and gives them back with Recycle. One mutex
 * guards the queue, the spare batches and the cancel flag, and one condition variable wakes both
 * sides. The queue is bounded, so a slow consumer holds the producer back. The batch that has its
 * end result set is the final one, and Next must not be called after it.
 */
#include "ObjectFeed.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <system_error>

#include "travik.h"

namespace travik_columns {

namespace {

constexpr size_t kBatchBytes = 256 * 1024;
constexpr size_t kBatchesAhead = 4;

// Rounds up to a multiple of 8: 13 becomes 16, while 16 and 0 stay as they are.
constexpr size_t Padded(size_t bytes) {
    return (bytes + 7) & ~size_t{7};
}

// A batch is filled while it holds less than kBatchBytes, so it has room
// for that and one record of the largest kind with its payload.
constexpr size_t kBatchCapacity =
    kBatchBytes + sizeof(RecordEntry) + kRecordBytes + Padded(UINT16_MAX);

// Gives nanoseconds whichever unit the object uses: a stamp of 5 in ten-microsecond units becomes
// 50000.
uint64_t TimeOf(const KTRObjectHeader_t& header) {
    return header.objectFlags & TRAVIK_TIME_TEN_MICS ? header.objectTimeStamp * 10000
                                                      : header.objectTimeStamp;
}

}  // namespace

ObjectFeed::ObjectFeed(void* handle, Kind kind, uint64_t startNs, std::optional<uint64_t> stopNs)
    : handle_(handle), kind_(kind), startNs_(startNs), stopNs_(stopNs) {}

ObjectFeed::~ObjectFeed() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the mutex, so that a Push which has just tested the flag and is about to wait
        // cannot miss the notification.
        cancelled_ = true;
    }
    changed_.notify_all();
    // The thread uses the members of this object, so it has to end before they are destroyed.
    if (thread_.joinable()) thread_.join();
}

bool ObjectFeed::Start() {
    try {
        thread_ = std::thread(&ObjectFeed::Run, this);
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

std::unique_ptr<RecordBatch> ObjectFeed::Next() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !ready_.empty(); });
    std::unique_ptr<RecordBatch> batch = std::move(ready_.front());
    ready_.pop_front();
    // Wakes a Push that waits for room in the queue.
    changed_.notify_all();
    return batch;
}

void ObjectFeed::Recycle(std::unique_ptr<RecordBatch> batch) {
    // Only the size is reset. A batch with its end result set must therefore not come back here;
    // FrameReader keeps that one.
    batch->size = 0;
    std::lock_guard<std::mutex> lock(mutex_);
    // Nobody needs waking: EmptyBatch allocates a batch when no spare one is there.
    spare_.push_back(std::move(batch));
}

std::unique_ptr<RecordBatch> ObjectFeed::EmptyBatch() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!spare_.empty()) {
            std::unique_ptr<RecordBatch> batch = std::move(spare_.back());
            spare_.pop_back();
            return batch;
        }
    }
    auto batch = std::make_unique<RecordBatch>();
    // Plain new leaves the bytes uninitialised, which saves clearing the whole capacity; readers
    // stay below size.
    batch->bytes.reset(new uint8_t[kBatchCapacity]);
    return batch;
}

void ObjectFeed::Push(std::unique_ptr<RecordBatch> batch) {
    std::unique_lock<std::mutex> lock(mutex_);
    // After a cancel the batch is queued even beyond the limit, so the thread can go on to its end
    // and be joined.
    changed_.wait(lock, [this] { return cancelled_ || ready_.size() < kBatchesAhead; });
    ready_.push_back(std::move(batch));
    changed_.notify_all();
}

void ObjectFeed::Run() {
    // A failed seek is reported as an empty range: a single batch with End, no bytes and size 0.
    if (startNs_ != 0 && !TRSeekTime(handle_, startNs_, nullptr, nullptr, 0)) {
        auto batch = std::make_unique<RecordBatch>();
        batch->last = ReadResult::End;
        Push(std::move(batch));
        return;
    }
    for (;;) {
        {
            // The flag is tested between batches, so a cancel lets a Fill that is under way finish
            // first.
            std::lock_guard<std::mutex> lock(mutex_);
            if (cancelled_) return;
        }
        std::unique_ptr<RecordBatch> batch;
        try {
            batch = EmptyBatch();
            Fill(*batch);
        } catch (const std::bad_alloc&) {
            // The replacement carries only the result and needs no byte buffer, so it may still
            // fit when a full batch did not.
            batch = std::unique_ptr<RecordBatch>(new (std::nothrow) RecordBatch);
            if (batch == nullptr) return;  // the reader waits for nothing once cancelled
            batch->last = ReadResult::NoMemory;
        }
        if (batch->last) {
            // Fetched on this thread, which is the one using the session; the consumer gets only
            // the copied count.
            KTRFileStatistics_t statistics{};
            statistics.statisticsSize = sizeof statistics;
            if (TRGetFileStatistics(handle_, &statistics)) batch->objectsRead = statistics.objectsRead;
        }
        const bool last = batch->last.has_value();
        Push(std::move(batch));
        if (last) return;
    }
}

void ObjectFeed::Append(RecordBatch& batch, const uint8_t* record, size_t recordBytes) {
    const uint8_t* payload = nullptr;
    size_t payloadBytes = 0;
    if (HasPayload(kind_)) PayloadOf(record, payload, payloadBytes);
    // The entry holds the padded sizes, so a 44-byte record is entered as 48 and the payload, as
    // well as the next entry, starts on a multiple of 8.
    const RecordEntry entry{static_cast<uint32_t>(Padded(recordBytes)),
                            static_cast<uint32_t>(Padded(payloadBytes))};
    uint8_t* to = batch.bytes.get() + batch.size;
    batch.size += sizeof entry + entry.recordBytes + entry.payloadBytes;
    std::memcpy(to, &entry, sizeof entry);
    std::memcpy(to + sizeof entry, record, recordBytes);
    // The payload is copied now because Fill frees the object right after this call.
    if (payloadBytes > 0)
        std::memcpy(to + sizeof entry + entry.recordBytes, payload, payloadBytes);
}

void ObjectFeed::Fill(RecordBatch& batch) {
    alignas(8) uint8_t record[kRecordBytes];
    auto* header = reinterpret_cast<KTRObjectHeaderBase_t*>(record);
    while (batch.size < kBatchBytes) {
        if (!TRPeekObject(handle_, header)) {
            batch.last = ReadResult::End;
            return;
        }
        if (!CarriesType(kind_, header->objectType)) {
            if (TRSkipObject(handle_, header)) continue;
            batch.last = ReadResult::Damaged;
            batch.damagedType = header->objectType;
            return;
        }
        // The library clears the record behind the header up to the size
        // given: the record's own size, or the object's when it is longer.
        const size_t size = std::min(
            sizeof record, std::max<size_t>(header->objectSize, RecordSizeOf(header->objectType)));
        // The size is capped at the local buffer, so a longer object cannot be written past its
        // end.
        if (!TRReadObjectSecure(handle_, header, size)) {
            batch.last = ReadResult::Damaged;
            batch.damagedType = header->objectType;
            return;
        }
        // The records describe objects with the 32-byte header; others carry
        // fields the records do not show.
        bool past = false;
        if (header->headerSize == sizeof(KTRObjectHeader_t)) {
            const auto& full = *reinterpret_cast<const KTRObjectHeader_t*>(record);
            // The stop time itself is excluded: with a stop of 100, a record at 99 is kept and one
            // at 100 ends the reading.
            past = stopNs_ && TimeOf(full) >= *stopNs_;
            if (!past) Append(batch, record, size);
        }
        // Comes before the test for the end, so that the object that ends the range is freed too,
        // as are those with another header size.
        TRFreeObject(handle_, header);
        if (past) {
            batch.last = ReadResult::End;
            return;
        }
    }
}

}  // namespace travik_columns
