/*
 * Gathers object bytes into blocks of kContainerData bytes, deflates each block into one container
 * and writes it behind a plain file header. Block edges take no notice of object edges, so an
 * object may begin in one container and end in the next. Append fills pending_, WriteContainer
 * builds the container in compressed_, and Write sends it to the descriptor. A failed write is
 * only remembered, so Finish must be the last call: it flushes the partly filled block and reports
 * the failure.
 */
#include "ScratchLog.h"

#include <zlib.h>

#include <cerrno>
#include <cstring>

#include "Cli.h"
#include "RawFile.h"
#include "SafeOutput.h"

namespace travik_cli {

namespace {

using travik::kApiNumber;
using travik::kContainerData;
using travik::kMethodDeflate;
// The file is read once and removed: speed matters more than its size.
constexpr int kLevel = 1;

template <typename T>
void Store(uint8_t* bytes, T value) {
    std::memcpy(bytes, &value, sizeof value);
}

}  // namespace

ScratchLog::ScratchLog(int descriptor, std::string name)
    : descriptor_(descriptor), name_(std::move(name)) {
    KTRFileHeader header{};
    header.signature = travik::kFileSignature;
    header.headerSize = kFileHeaderSize;
    header.apiNumber = kApiNumber;
    header.compressionLevel = kLevel;
    Write(reinterpret_cast<const uint8_t*>(&header), sizeof header);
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
    // When the total is a multiple of kContainerData nothing is pending, and no empty container is
    // written.
    if (!pending_.empty()) WriteContainer();
    if (failed_) Fail(name_, std::string("cannot write a temporary file: ") + std::strerror(cause_));
}

void ScratchLog::WriteContainer() {
    uLongf length = compressBound(static_cast<uLong>(pending_.size()));
    // The 3 extra bytes leave room for the largest padding added below.
    compressed_.resize(kContainerHeaderSize + length + 3);
    if (compress2(compressed_.data() + kContainerHeaderSize, &length, pending_.data(),
                  static_cast<uLong>(pending_.size()), kLevel) != Z_OK) {
        failed_ = true;
        cause_ = ENOMEM;
        return;
    }
    const auto objectSize = static_cast<uint32_t>(kContainerHeaderSize + length);
    uint8_t* head = compressed_.data();
    KTRContainer_t container{};
    container.base.signature = travik::kObjectSignature;
    container.base.headerSize = kBaseHeaderSize;
    container.base.headerVersion = 1;
    container.base.objectSize = objectSize;
    container.base.objectType = kTypeContainer;
    container.compressionMethod = kMethodDeflate;
    container.uncompressedDataSize = static_cast<uint32_t>(pending_.size());
    std::memcpy(head, &container, sizeof container);
    // The padding is the size modulo 4, the amount Salvage.cpp skips after a container, not a fill
    // up to a multiple of 4: a container of 1003 bytes gets 3 more and ends at 1006.
    const uint32_t padding = objectSize & 3;
    std::memset(head + objectSize, 0, padding);
    Write(head, objectSize + padding);
    pending_.clear();
}

void ScratchLog::Write(const void* bytes, size_t count) {
    // After the first failure nothing more is written, so cause_ keeps the errno of that failure.
    if (!failed_ && !WriteAll(descriptor_, bytes, count)) {
        failed_ = true;
        cause_ = errno;
    }
}

}  // namespace travik_cli
