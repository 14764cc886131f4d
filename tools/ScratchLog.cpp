#include "ScratchLog.h"

#include <zlib.h>

#include <cerrno>
#include <cstring>

#include "Cli.h"
#include "RawFile.h"
#include "SafeOutput.h"

namespace travik_cli {

namespace {

// As much as one container of the library holds.
constexpr size_t kContainerData = 131072;
constexpr uint32_t kApiNumber = 5050600;
constexpr uint32_t kMethodDeflate = 2;
// The file is read once and removed: speed matters more than its size.
constexpr int kLevel = 1;

template <typename T>
void Store(uint8_t* bytes, T value) {
    std::memcpy(bytes, &value, sizeof value);
}

}  // namespace

ScratchLog::ScratchLog(int descriptor, std::string name)
    : descriptor_(descriptor), name_(std::move(name)) {
    uint8_t header[kFileHeaderSize] = {};
    Store<uint32_t>(header, TRAVIK_FILE_SIGNATURE);
    Store<uint32_t>(header + 4, kFileHeaderSize);
    Store<uint32_t>(header + 8, kApiNumber);
    header[13] = kLevel;
    Write(header, sizeof header);
}

void ScratchLog::Append(const uint8_t* bytes, size_t count) {
    while (count > 0) {
        const size_t take = std::min(count, kContainerData - pending_.size());
        pending_.insert(pending_.end(), bytes, bytes + take);
        bytes += take;
        count -= take;
        if (pending_.size() == kContainerData) WriteContainer();
    }
}

void ScratchLog::Finish() {
    if (!pending_.empty()) WriteContainer();
    if (failed_) Fail(name_, std::string("cannot write a temporary file: ") + std::strerror(cause_));
}

void ScratchLog::WriteContainer() {
    uLongf length = compressBound(static_cast<uLong>(pending_.size()));
    compressed_.resize(kContainerHeaderSize + length + 3);
    if (compress2(compressed_.data() + kContainerHeaderSize, &length, pending_.data(),
                  static_cast<uLong>(pending_.size()), kLevel) != Z_OK) {
        failed_ = true;
        cause_ = ENOMEM;
        return;
    }
    const auto objectSize = static_cast<uint32_t>(kContainerHeaderSize + length);
    uint8_t* head = compressed_.data();
    std::memset(head, 0, kContainerHeaderSize);
    Store<uint32_t>(head, TRAVIK_OBJECT_SIGNATURE);
    Store<uint16_t>(head + 4, 16);
    Store<uint16_t>(head + 6, 1);
    Store<uint32_t>(head + 8, objectSize);
    Store<uint32_t>(head + 12, kTypeContainer);
    Store<uint32_t>(head + 16, kMethodDeflate);
    Store<uint32_t>(head + 24, static_cast<uint32_t>(pending_.size()));
    const uint32_t padding = objectSize & 3;
    std::memset(head + objectSize, 0, padding);
    Write(head, objectSize + padding);
    pending_.clear();
}

void ScratchLog::Write(const void* bytes, size_t count) {
    if (!failed_ && !WriteAll(descriptor_, bytes, count)) {
        failed_ = true;
        cause_ = errno;
    }
}

}  // namespace travik_cli
