/*
 * Pulls batches of records from an ObjectFeed, decodes each record into a Frame and adds the
 * frames that pass the filter to the caller's table. Open has to succeed before Read, which
 * reports End without a handle. The feed and its thread start on the first Read; the batch, the
 * position in it and the end result persist between calls, so the next Read goes on at the next
 * record.
 */
#include "FrameReader.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "travik.h"

namespace travik_columns {

namespace {

// An absent set lets every value pass, while a present but empty one lets none pass.
bool Contains(const std::optional<std::vector<uint32_t>>& set, uint32_t value) {
    return !set || std::binary_search(set->begin(), set->end(), value);
}

}  // namespace

FrameReader::FrameReader(Kind kind, FrameFilter filter) : kind_(kind), filter_(std::move(filter)) {}

FrameReader::~FrameReader() {
    Close();
}

bool FrameReader::Open(const std::string& path) {
    HANDLE handle = TRCreateFile(path.c_str(), TRAVIK_ACCESS_READ);
    if (handle == TRAVIK_INVALID_HANDLE) return false;
    handle_ = handle;
    return true;
}

void FrameReader::Close() {
    feed_.reset();  // its thread ends before the session does
    if (handle_ != nullptr) TRCloseHandle(std::exchange(handle_, nullptr));
}

bool FrameReader::Wanted(const Frame& frame) const {
    return frame.timeNs >= filter_.startNs && Contains(filter_.channels, frame.channel) &&
           Contains(filter_.ids, frame.id);
}

ReadResult FrameReader::Read(size_t maxRows, FrameTable& table) {
    if (handle_ == nullptr) return ReadResult::End;
    try {
        if (!feed_) {
            feed_ = std::make_unique<ObjectFeed>(handle_, kind_, filter_.startNs, filter_.stopNs);
            // Setting the end result keeps Fill from entering its loop, so it never waits for a
            // thread that did not start.
            if (!feed_->Start()) ended_ = ReadResult::NoMemory;
        }
        return Fill(maxRows, table);
    } catch (const std::bad_alloc&) {
        ended_ = ReadResult::NoMemory;
        return *ended_;
    }
}

ReadResult FrameReader::Fill(size_t maxRows, FrameTable& table) {
    Frame frame;
    while (!ended_ && table.rows() < maxRows) {
        if (!batch_ || position_ == batch_->size) {
            // The last batch can still hold records, so its result counts only once they are used
            // up.
            if (batch_ && batch_->last) {
                ended_ = batch_->last;
                damagedType_ = batch_->damagedType;
                objectsRead_ = batch_->objectsRead;
                break;
            }
            if (batch_) feed_->Recycle(std::move(batch_));
            batch_ = feed_->Next();
            position_ = 0;
            continue;
        }
        const uint8_t* at = batch_->bytes.get() + position_;
        RecordEntry entry;
        std::memcpy(&entry, at, sizeof entry);
        const uint8_t* record = at + sizeof entry;
        // With an 8-byte entry, recordBytes 48 and payloadBytes 64, the next record begins 120
        // bytes further on.
        position_ += sizeof entry + entry.recordBytes + entry.payloadBytes;
        Decode(kind_, record, record + entry.recordBytes, frame);
        if (Wanted(frame) && !table.Add(frame)) ended_ = ReadResult::NoMemory;
    }
    return ended_ ? *ended_ : ReadResult::More;
}

}  // namespace travik_columns
