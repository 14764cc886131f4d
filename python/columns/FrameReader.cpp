#include "FrameReader.h"

#include <algorithm>
#include <utility>

#include "travik.h"

namespace travik_columns {

namespace {

bool Contains(const std::optional<std::vector<uint32_t>>& set, uint32_t value) {
    return !set || std::binary_search(set->begin(), set->end(), value);
}

bool Statistics(void* handle, KTRFileStatistics_t& statistics) {
    statistics = KTRFileStatistics_t{};
    statistics.statisticsSize = sizeof statistics;
    return handle != nullptr && TRGetFileStatistics(handle, &statistics);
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
    if (handle_ != nullptr) TRCloseHandle(std::exchange(handle_, nullptr));
}

uint32_t FrameReader::ObjectsRead() const {
    KTRFileStatistics_t statistics;
    return Statistics(handle_, statistics) ? statistics.objectsRead : 0;
}

uint32_t FrameReader::ObjectCount() const {
    KTRFileStatistics_t statistics;
    return Statistics(handle_, statistics) ? statistics.objectCount : 0;
}

bool FrameReader::Wanted(const Frame& frame) const {
    return frame.timeNs >= filter_.startNs && Contains(filter_.channels, frame.channel) &&
           Contains(filter_.ids, frame.id);
}

ReadResult FrameReader::Read(size_t maxRows, FrameTable& table) {
    if (handle_ == nullptr || ended_) return ReadResult::End;
    if (!sought_) {
        sought_ = true;
        if (filter_.startNs != 0 && !TRSeekTime(handle_, filter_.startNs, nullptr, nullptr, 0)) {
            ended_ = true;
            return ReadResult::End;
        }
    }
    alignas(8) uint8_t record[kRecordBytes];
    auto* header = reinterpret_cast<KTRObjectHeaderBase_t*>(record);
    Frame frame;
    while (table.rows() < maxRows) {
        if (!TRPeekObject(handle_, header)) {
            ended_ = true;
            return ReadResult::End;
        }
        if (!CarriesType(kind_, header->objectType)) {
            if (TRSkipObject(handle_, header)) continue;
            damagedType_ = header->objectType;
            return ReadResult::Damaged;
        }
        // The library clears the record behind the header up to the size
        // given: the record's own size, or the object's when it is longer.
        const size_t size = std::min(
            sizeof record, std::max<size_t>(header->objectSize, RecordSizeOf(header->objectType)));
        if (!TRReadObjectSecure(handle_, header, size)) {
            damagedType_ = header->objectType;
            return ReadResult::Damaged;
        }
        // The records describe objects with the 32-byte header; others carry
        // fields the records do not show.
        const bool decodable = header->headerSize == sizeof(KTRObjectHeader_t);
        if (decodable) Decode(kind_, record, frame);
        bool added = true;
        const bool past = decodable && filter_.stopNs && frame.timeNs >= *filter_.stopNs;
        if (decodable && !past && Wanted(frame)) added = table.Add(frame);
        TRFreeObject(handle_, header);
        if (past) {
            ended_ = true;
            return ReadResult::End;
        }
        if (!added) return ReadResult::NoMemory;
    }
    return ReadResult::More;
}

}  // namespace travik_columns
