#include "LogReader.h"

#include <cstring>

#include "Cli.h"
#include "FormatLimits.h"

namespace travik_cli {

namespace {
// Large enough for the record of every variable-length type.
constexpr size_t kSmallestBuffer = 128;
}  // namespace

uint64_t ObjectTimeNs(const KTRObjectHeaderBase_t& object) {
    if (object.headerSize < sizeof(KTRObjectHeader_t) ||
        object.objectSize < sizeof(KTRObjectHeader_t)) {
        return 0;
    }
    const auto& header = reinterpret_cast<const KTRObjectHeader_t&>(object);
    return (header.objectFlags & TRAVIK_TIME_TEN_MICS) ? header.objectTimeStamp * 10000
                                                       : header.objectTimeStamp;
}

LogReader::LogReader(const std::string& path)
    : path_(path),
      handle_(TRCreateFile(path.c_str(), TRAVIK_ACCESS_READ)),
      buffer_(kSmallestBuffer / 8) {
    if (handle_ == TRAVIK_INVALID_HANDLE) Fail(path, "cannot open it as a log file");
}

LogReader::~LogReader() {
    Release();
    TRCloseHandle(handle_);
}

void LogReader::Release() {
    if (holding_) TRFreeObject(handle_, reinterpret_cast<KTRObjectHeaderBase_t*>(buffer_.data()));
    holding_ = false;
}

bool LogReader::Next() {
    Release();
    KTRObjectHeaderBase_t peeked;
    if (!TRPeekObject(handle_, &peeked)) return false;
    // The library refuses to read a larger object; it is damage, not a
    // reason to allocate.
    if (peeked.objectSize > travik::kLargestObject) {
        readFailed_ = true;
        return false;
    }
    const size_t needed = peeked.objectSize > kSmallestBuffer ? peeked.objectSize : kSmallestBuffer;
    if (buffer_.size() * 8 < needed) buffer_.resize((needed + 7) / 8);
    auto* target = reinterpret_cast<KTRObjectHeaderBase_t*>(buffer_.data());
    std::memcpy(target, &peeked, sizeof peeked);
    if (!TRReadObjectSecure(handle_, target, buffer_.size() * 8)) {
        readFailed_ = true;
        return false;
    }
    holding_ = true;
    return true;
}

bool LogReader::StoppedEarly() {
    const KTRFileStatistics_t statistics = Statistics();
    // A time seek counts the objects it passes by the index interval, not one
    // by one, so after one only a failed read tells.
    return readFailed_ || (!seeked_ && statistics.objectsRead < statistics.objectCount);
}

uint64_t LogReader::TimeNs() const {
    return ObjectTimeNs(object());
}

bool LogReader::SeekTime(uint64_t ns) {
    Release();
    seeked_ = true;
    return TRSeekTime(handle_, ns, nullptr, nullptr, 1000) != 0;
}

KTRFileStatistics_t LogReader::Statistics() const {
    KTRFileStatistics_t statistics;
    std::memset(&statistics, 0, sizeof statistics);
    statistics.statisticsSize = sizeof statistics;
    TRGetFileStatistics(handle_, &statistics);
    return statistics;
}

}  // namespace travik_cli
