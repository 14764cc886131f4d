#include "RawFile.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "Cli.h"
#include "FormatLimits.h"

namespace travik_cli {

namespace {

constexpr uint32_t kFileSignature = TRAVIK_FILE_SIGNATURE;
constexpr uint32_t kObjectSignature = TRAVIK_OBJECT_SIGNATURE;
constexpr uint32_t kMethodStored = 0;
constexpr uint32_t kMethodDeflate = 2;
// Deflate cannot expand more than this; a container claiming more is damaged.
constexpr uint64_t kMaxInflateRatio = 1032;
constexpr uint64_t kInflateSlack = 1024;

SYSTEMTIME LoadTime(const uint8_t* bytes) {
    SYSTEMTIME time;
    std::memcpy(&time, bytes, sizeof time);
    return time;
}

std::string At(uint64_t offset) {
    return std::to_string(offset);
}

bool Inflate(const std::vector<uint8_t>& compressed, std::vector<uint8_t>& data, std::string& why) {
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) {
        why = "zlib cannot start";
        return false;
    }
    uint8_t spare = 0;
    stream.next_in = const_cast<Bytef*>(compressed.data());
    stream.avail_in = static_cast<uInt>(compressed.size());
    stream.next_out = data.empty() ? &spare : data.data();
    stream.avail_out = static_cast<uInt>(data.size());
    const int result = inflate(&stream, Z_FINISH);
    const uLong produced = stream.total_out;
    const uInt leftOver = stream.avail_in;
    const char* message = stream.msg;
    why = message ? message : "";
    inflateEnd(&stream);
    if (result == Z_STREAM_END && produced == data.size() && leftOver == 0) return true;
    if (result == Z_STREAM_END && produced != data.size()) {
        why = "inflates to " + std::to_string(produced) + " bytes, not the " +
              std::to_string(data.size()) + " its header states";
    } else if (result == Z_STREAM_END) {
        why = std::to_string(leftOver) + " bytes follow the end of the zlib stream";
    } else if (result == Z_BUF_ERROR || result == Z_OK) {
        why = "the zlib stream yields more than the " + std::to_string(data.size()) +
              " bytes its header states, or ends early";
    } else {
        why = "the zlib stream is damaged" + (why.empty() ? "" : " (" + why + ")");
    }
    return false;
}

bool IsPaddedType(uint32_t type) {
    switch (type) {
        case 6:
        case 7:
        case 8:
        case 9:
        case 32:
        case 33:
        case 65:
        case 69:
        case 71:
        case 72:
        case 76:
        case 77:
        case 78:
        case 79:
        case 80:
        case 81:
        case 83:
        case 84:
        case 85:
        case 90:
        case 92:
        case 93:
        case 96:
        case 97:
        case 102: return true;
        default: return false;
    }
}

}  // namespace

RawFile::RawFile(const std::string& path) : path_(path) {
    file_ = std::fopen(path.c_str(), "rb");
    if (!file_) Fail(path, std::string("cannot open: ") + std::strerror(errno));
    if (fseeko(file_, 0, SEEK_END) != 0) {
        std::fclose(file_);
        Fail(path, "cannot find its length");
    }
    length_ = static_cast<uint64_t>(ftello(file_));
}

RawFile::~RawFile() {
    std::fclose(file_);
}

bool RawFile::ReadAt(uint64_t offset, void* bytes, size_t count) {
    if (offset > length_ || count > length_ - offset) return false;
    if (count == 0) return true;
    if (fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0) return false;
    return std::fread(bytes, 1, count, file_) == count;
}

bool RawFile::ReadHeader(FileHeader& header, Damage& damage) {
    uint8_t bytes[kFileHeaderSize] = {};
    if (!ReadAt(0, bytes, 8)) {
        damage = {0, "the file is shorter than a file header"};
        return false;
    }
    header.signature = Load<uint32_t>(bytes);
    header.headerSize = Load<uint32_t>(bytes + 4);
    if (header.signature != kFileSignature) {
        damage = {0, "no \"LOGG\" signature: not a log file"};
        return false;
    }
    if (header.headerSize <= 8 || header.headerSize > length_) {
        damage = {4, "header size " + std::to_string(header.headerSize) + " is impossible"};
        return false;
    }
    // Fields beyond a short header count as zero.
    ReadAt(0, bytes, std::min(header.headerSize, kFileHeaderSize));
    header.apiNumber = Load<uint32_t>(bytes + 8);
    header.applicationId = bytes[12];
    header.compressionLevel = bytes[13];
    header.applicationMajor = bytes[14];
    header.applicationMinor = bytes[15];
    header.fileSize = Load<uint64_t>(bytes + 16);
    header.uncompressedFileSize = Load<uint64_t>(bytes + 24);
    header.objectCount = Load<uint32_t>(bytes + 32);
    header.applicationBuild = bytes[36];
    header.measurementStartTime = LoadTime(bytes + 40);
    header.lastObjectTime = LoadTime(bytes + 56);
    header.indexOffset = Load<uint64_t>(bytes + 72);
    header.indexSize = Load<uint32_t>(bytes + 80);
    header.commentSize = Load<uint32_t>(bytes + 84);
    return true;
}

bool ReadContainer(RawFile& file, uint64_t offset, Container& container, Damage& damage) {
    uint8_t head[kContainerHeaderSize];
    if (!file.ReadAt(offset, head, sizeof head)) {
        damage = {offset, "the file ends inside the container header at offset " + At(offset) +
                              ": it was cut short"};
        return false;
    }
    const auto signature = Load<uint32_t>(head);
    const auto headerSize = Load<uint16_t>(head + 4);
    const auto objectSize = Load<uint32_t>(head + 8);
    const auto type = Load<uint32_t>(head + 12);
    if (signature != kObjectSignature) {
        damage = {offset, "no object signature where a container begins"};
        return false;
    }
    if (type != kTypeContainer) {
        damage = {offset,
                  "an object of type " + std::to_string(type) + " where a container belongs"};
        return false;
    }
    if (headerSize != 16 || objectSize < kContainerHeaderSize) {
        damage = {offset, "container header with header size " + std::to_string(headerSize) +
                              " and object size " + std::to_string(objectSize)};
        return false;
    }
    container.offset = offset;
    container.method = Load<uint32_t>(head + 16);
    if (Load<uint16_t>(head + 6) != 1 || Load<uint32_t>(head + 20) != 0 ||
        Load<uint32_t>(head + 28) != 0) {
        damage = {offset, "container header with version " +
                              std::to_string(Load<uint16_t>(head + 6)) +
                              " or reserved fields that are not zero"};
        return false;
    }
    if (container.method != kMethodDeflate && container.method != kMethodStored) {
        damage = {offset, "a container of unknown method " + std::to_string(container.method)};
        return false;
    }
    container.uncompressedSize = Load<uint32_t>(head + 24);
    container.storedLength = objectSize - kContainerHeaderSize;
    const uint32_t padding = objectSize & 3;
    container.next = offset + objectSize + padding;
    if (container.next > file.length()) {
        damage = {offset, "the container of " + std::to_string(objectSize) +
                              " bytes runs past the end of the file at " + At(file.length()) +
                              ": it was cut short"};
        return false;
    }
    const bool deflated = container.method == kMethodDeflate;
    if (deflated &&
        container.uncompressedSize > container.storedLength * kMaxInflateRatio + kInflateSlack) {
        damage = {offset, "the container claims " + std::to_string(container.uncompressedSize) +
                              " bytes, more than its data can inflate to"};
        return false;
    }
    if (!deflated && container.storedLength != container.uncompressedSize) {
        damage = {offset, "a stored container of " + std::to_string(container.storedLength) +
                              " bytes that claims " + std::to_string(container.uncompressedSize)};
        return false;
    }
    if (container.uncompressedSize > travik::kLargestContainerData ||
        (deflated && container.storedLength > travik::kLargestDeflatedData)) {
        damage = {offset, "a container of " + std::to_string(container.uncompressedSize) +
                              " bytes is more than any writer makes"};
        return false;
    }
    std::vector<uint8_t> stored(container.storedLength + padding);
    if (!file.ReadAt(offset + kContainerHeaderSize, stored.data(), stored.size())) {
        damage = {offset, "cannot read the container's data"};
        return false;
    }
    for (uint32_t i = 0; i < padding; ++i) {
        if (stored[container.storedLength + i] != 0) {
            damage = {offset + objectSize + i, "padding after a container is not zero"};
            return false;
        }
    }
    stored.resize(container.storedLength);
    if (!deflated) {
        container.data = std::move(stored);
        return true;
    }
    container.data.assign(container.uncompressedSize, 0);
    std::string why;
    if (!Inflate(stored, container.data, why)) {
        damage = {offset, "the container's data do not inflate: " + why};
        return false;
    }
    return true;
}

uint32_t PaddingAfter(uint32_t type, uint32_t objectSize) {
    return IsPaddedType(type) ? (objectSize - 16) & 3 : 0;
}

ObjectStream::ObjectStream(RawFile& file, uint64_t start, uint64_t end)
    : file_(file), next_(start), end_(end) {}

bool ObjectStream::EnterNext(Damage& damage) {
    if (next_ >= end_) return false;
    Container container;
    if (!ReadContainer(file_, next_, container, damage)) return false;
    if (container.next > end_) {
        damage = {next_, "the container reaches past the end of its section at " + At(end_)};
        return false;
    }
    if (entered_) {
        previousOffset_ = current_.offset;
        previousSize_ = static_cast<uint32_t>(current_.data.size());
    }
    entered_ = true;
    current_ = std::move(container);
    used_ = 0;
    next_ = current_.next;
    ++containerCount_;
    uncompressedBytes_ += kContainerHeaderSize + current_.uncompressedSize;
    return true;
}

bool ObjectStream::Pull(uint8_t* bytes, size_t count, std::vector<uint8_t>* capture,
                        size_t captureLimit, Damage& damage, const char* what) {
    while (count > 0) {
        if (used_ == current_.data.size()) {
            const uint64_t sectionEnd = next_;
            if (!EnterNext(damage)) {
                if (damage.what.empty()) {
                    damage = {sectionEnd, sectionEnd == file_.length()
                                              ? std::string("the file ends inside ") + what +
                                                    ": it was cut short"
                                              : std::string("the section ends inside ") + what};
                }
                return false;
            }
            continue;
        }
        const size_t part = std::min(count, current_.data.size() - used_);
        const uint8_t* from = current_.data.data() + used_;
        if (bytes) {
            std::memcpy(bytes, from, part);
            bytes += part;
        }
        if (capture && capture->size() < captureLimit) {
            const size_t kept = std::min(part, captureLimit - capture->size());
            capture->insert(capture->end(), from, from + kept);
        }
        used_ += part;
        count -= part;
    }
    return true;
}

StreamResult ObjectStream::Next(RawObject& object, size_t captureLimit, Damage& damage) {
    damage = {};
    while (!entered_ || used_ == current_.data.size()) {
        if (!EnterNext(damage))
            return damage.what.empty() ? StreamResult::End : StreamResult::Damaged;
    }
    object.containerOffset = current_.offset;
    object.offsetInContainer = static_cast<uint32_t>(used_);
    object.bytes.clear();
    object.header = {};
    captureLimit = std::max<size_t>(captureLimit, sizeof object.header);
    if (!Pull(nullptr, 16, &object.bytes, captureLimit, damage, "an object header")) {
        return StreamResult::Damaged;
    }
    std::memcpy(&object.header, object.bytes.data(), 16);
    const KTRObjectHeaderBase_t& base = object.header.base;
    const std::string where =
        "the object at offset " + std::to_string(object.offsetInContainer) + " of the container";
    if (base.signature != kObjectSignature) {
        damage = {object.containerOffset, where + " has no object signature"};
        return StreamResult::Damaged;
    }
    if (base.objectSize < 16 || base.objectSize < base.headerSize) {
        damage = {object.containerOffset,
                  where + " has an impossible size " + std::to_string(base.objectSize)};
        return StreamResult::Damaged;
    }
    if (base.objectType == kTypeContainer) {
        damage = {object.containerOffset, where + " is a container inside a container"};
        return StreamResult::Damaged;
    }
    const uint32_t padding = PaddingAfter(base.objectType, base.objectSize);
    object.totalSize = base.objectSize + padding;
    uint8_t paddingBytes[3] = {};
    if (!Pull(nullptr, base.objectSize - 16, &object.bytes, captureLimit, damage,
              "an object that began in an earlier container") ||
        !Pull(paddingBytes, padding, nullptr, 0, damage,
              "an object that began in an earlier container")) {
        return StreamResult::Damaged;
    }
    if (paddingBytes[0] != 0 || paddingBytes[1] != 0 || paddingBytes[2] != 0) {
        damage = {object.containerOffset, where + " is followed by padding that is not zero"};
        return StreamResult::Damaged;
    }
    const size_t headerBytes =
        std::min<size_t>({base.headerSize, sizeof object.header, object.bytes.size()});
    if (headerBytes > 16) {
        std::memcpy(reinterpret_cast<uint8_t*>(&object.header) + 16, object.bytes.data() + 16,
                    headerBytes - 16);
    }
    return StreamResult::Object;
}

}  // namespace travik_cli
