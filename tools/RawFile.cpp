/*
 * Walks a log file from raw bytes up to objects. RawFile gives bounded reads at file offsets,
 * ReadContainer turns one container into checked, uncompressed data, and ObjectStream joins the
 * data of successive containers and cuts it into objects. Next calls Pull for the bytes of an
 * object, and Pull calls EnterNext whenever the current container is used up. Problems in the
 * file's content come back as a Damage with an offset and a reason, while the RawFile constructor
 * ends in Fail.
 */
#include "RawFile.h"

#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "Cli.h"
#include "FileChecks.h"
#include "FormatChecks.h"
#include "FormatConstants.h"
#include "VariableRecords.h"

namespace travik_cli {

namespace {

using travik::kMethodDeflate;
using travik::kMethodStored;
using travik::kObjectSignature;
using travik::Refusal;

std::string At(uint64_t offset) {
    return std::to_string(offset);
}

// Succeeds only if the stream ends, fills `data` exactly and uses up the input; the caller sizes
// `data` to the claimed length beforehand. Z_FINISH does it in one call, so a stream yielding more
// than that stops with Z_BUF_ERROR.
bool Inflate(const std::vector<uint8_t>& compressed, std::vector<uint8_t>& data, std::string& why) {
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) {
        why = "zlib cannot start";
        return false;
    }
    // An empty vector may return a null pointer, which inflate refuses as an output even when
    // avail_out is 0.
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

}  // namespace

RawFile::RawFile(const std::string& path) : path_(path) {
    RequireReadable(path);
    file_ = std::fopen(path.c_str(), "rb");
    if (!file_) Fail(path, std::string("cannot open: ") + std::strerror(errno));
    if (fseeko(file_, 0, SEEK_END) != 0) {
        // Closed by hand, since the destructor does not run for an object whose constructor did
        // not finish.
        std::fclose(file_);
        Fail(path, "cannot find its length");
    }
    length_ = static_cast<uint64_t>(ftello(file_));
}

RawFile::~RawFile() {
    std::fclose(file_);
}

bool RawFile::ReadAt(uint64_t offset, void* bytes, size_t count) {
    // Subtracting, instead of adding offset and count, keeps a huge offset from wrapping round.
    // With length 100 and offset 90, a count of 10 passes and 11 fails.
    if (offset > length_ || count > length_ - offset) return false;
    if (count == 0) return true;
    if (fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0) return false;
    return std::fread(bytes, 1, count, file_) == count;
}

bool RawFile::ReadHeader(FileHeader& header, Damage& damage) {
    uint8_t bytes[kFileHeaderSize] = {};
    if (length_ == 0) {
        damage = {0, "the file is empty (0 bytes)"};
        return false;
    }
    // The first 8 bytes suffice to judge the signature and headerSize; the rest of the buffer
    // stays zero until headerSize tells how much more to read.
    if (!ReadAt(0, bytes, 8)) {
        damage = {0, "the file is shorter than a file header"};
        return false;
    }
    KTRFileHeader image;
    std::memcpy(&image, bytes, sizeof image);
    header.signature = image.signature;
    header.headerSize = image.headerSize;
    const Refusal refusal = travik::CheckFileHeaderStart(image);
    if (refusal == Refusal::FileSignature) {
        damage = {0, "no \"LOGG\" signature: not a log file"};
        return false;
    }
    // A header longer than the file is damage to the tool, which reads the
    // file as a whole.
    if (refusal == Refusal::FileHeaderSize || header.headerSize > length_) {
        damage = {offsetof(KTRFileHeader, headerSize),
                  "header size " + std::to_string(header.headerSize) + " is impossible"};
        return false;
    }
    // Fields beyond a short header count as zero.
    ReadAt(0, bytes, std::min(header.headerSize, kFileHeaderSize));
    std::memcpy(&image, bytes, sizeof image);
    header.apiNumber = image.apiNumber;
    header.applicationId = image.applicationId;
    header.compressionLevel = image.compressionLevel;
    header.applicationMajor = image.applicationMajor;
    header.applicationMinor = image.applicationMinor;
    header.fileSize = image.fileSize;
    header.uncompressedFileSize = image.uncompressedFileSize;
    header.objectCount = image.objectCount;
    header.applicationBuild = image.applicationBuild;
    header.measurementStartTime = image.measurementStartTime;
    header.lastObjectTime = image.lastObjectTime;
    header.indexOffset = image.indexOffset;
    header.indexSize = image.indexSize;
    header.commentSize = image.commentSize;
    return true;
}

// Fields of `container` are filled as the checks go, so after false it may be half set and should
// be dropped, as EnterNext does with its local one. Both data buffers are allocated only after the
// size checks.
bool ReadContainer(RawFile& file, uint64_t offset, Container& container, Damage& damage) {
    uint8_t head[kContainerHeaderSize];
    if (!file.ReadAt(offset, head, sizeof head)) {
        damage = {offset, "the file ends inside the container header at offset " + At(offset) +
                              ": it was cut short"};
        return false;
    }
    KTRContainer_t image;
    std::memcpy(&image, head, sizeof image);
    const uint16_t headerSize = image.base.headerSize;
    const uint32_t objectSize = image.base.objectSize;
    const uint32_t type = image.base.objectType;
    switch (travik::CheckContainerBase(image.base)) {
        case Refusal::None: break;
        case Refusal::NotAContainer:
            if (image.base.signature != kObjectSignature) {
                damage = {offset, "no object signature where a container begins"};
                return false;
            }
            if (type != kTypeContainer) {
                damage = {offset, "an object of type " + std::to_string(type) +
                                      " where a container belongs"};
                return false;
            }
            [[fallthrough]];
        default:
            damage = {offset, "container header with header size " + std::to_string(headerSize) +
                                  " and object size " + std::to_string(objectSize)};
            return false;
    }
    container.offset = offset;
    container.method = image.compressionMethod;
    if (image.base.headerVersion != 1 || image.reserved1 != 0 || image.reserved2 != 0) {
        damage = {offset, "container header with version " +
                              std::to_string(image.base.headerVersion) +
                              " or reserved fields that are not zero"};
        return false;
    }
    if (container.method != kMethodDeflate && container.method != kMethodStored) {
        damage = {offset, "a container of unknown method " + std::to_string(container.method)};
        return false;
    }
    container.uncompressedSize = image.uncompressedDataSize;
    container.storedLength = objectSize - kContainerHeaderSize;
    // The padding is the remainder itself, not the distance to the next multiple of four: an
    // objectSize of 1003 at offset 144 has 3 padding bytes and puts `next` at 1150, while a size
    // of 1001 has 1.
    const uint32_t padding = objectSize & 3;
    container.next = offset + objectSize + padding;
    if (container.next > file.length()) {
        damage = {offset, "the container of " + std::to_string(objectSize) +
                              " bytes runs past the end of the file at " + At(file.length()) +
                              ": it was cut short"};
        return false;
    }
    const bool deflated = container.method == kMethodDeflate;
    const Refusal claim = travik::CheckContainerClaim(image);
    // An InflateClaim that CanInflateTo accepts is not reported here but goes on to the last claim
    // check, as does any other refusal, unless the stored-size check catches it first.
    if (claim == Refusal::InflateClaim &&
        !travik::CanInflateTo(container.storedLength, container.uncompressedSize)) {
        damage = {offset, "the container claims " + std::to_string(container.uncompressedSize) +
                              " bytes, more than its data can inflate to"};
        return false;
    }
    // Stricter than the library, which reads a stored container holding less
    // than it claims: every writer stores exactly what it claims.
    if (!deflated && container.storedLength != container.uncompressedSize) {
        damage = {offset, "a stored container of " + std::to_string(container.storedLength) +
                              " bytes that claims " + std::to_string(container.uncompressedSize)};
        return false;
    }
    if (claim != Refusal::None) {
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

// Types without a variable record shape, unknown ones included, get no padding. For a padded type
// of objectSize 53, 37 bytes follow the base header and 37 & 3 gives 1.
uint32_t PaddingAfter(uint32_t type, uint32_t objectSize) {
    const travik::VariableRecordShape* record = travik::FindVariableRecord(type);
    return record && record->paddedInFile ? (objectSize - kBaseHeaderSize) & 3 : 0;
}

ObjectStream::ObjectStream(RawFile& file, uint64_t start, uint64_t end)
    : file_(file), next_(start), end_(end) {}

// False has two meanings, told apart by damage.what: empty at the end of the section, filled when
// the container is damaged. Callers must therefore pass in a cleared Damage. The container is read
// into a local first, so a failure leaves the stream's position and current data as they were.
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
    // Counts the container header as well as the data, so the total is more than the sum of the
    // inflated sizes.
    uncompressedBytes_ += kContainerHeaderSize + current_.uncompressedSize;
    return true;
}

// Takes the next `count` bytes of the joined data, crossing container borders as needed. `bytes`
// receives all of them, `capture` only until it holds captureLimit bytes in total; either may be
// null, and with both null the bytes are skipped. With 60 bytes left in a container, a count of
// 100 takes 60 there and 40 from the next.
bool ObjectStream::Pull(uint8_t* bytes, size_t count, std::vector<uint8_t>* capture,
                        size_t captureLimit, Damage& damage, const char* what) {
    while (count > 0) {
        if (used_ == current_.data.size()) {
            const uint64_t sectionEnd = next_;
            if (!EnterNext(damage)) {
                // Running out of containers is a normal end for Next, but here an object is still
                // incomplete, so it becomes damage.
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
            // The limit covers what earlier calls captured: with a limit of 48 and 16 header bytes
            // already kept, at most 32 more are taken.
            const size_t kept = std::min(part, captureLimit - capture->size());
            capture->insert(capture->end(), from, from + kept);
        }
        used_ += part;
        count -= part;
    }
    return true;
}

// Reads one object and leaves the position right after it and its padding. After Damaged the
// position may lie inside an object, so the stream should not be read further.
StreamResult ObjectStream::Next(RawObject& object, size_t captureLimit, Damage& damage) {
    damage = {};
    // Only between objects may the containers run out without damage. The loop also passes over
    // containers that hold no data.
    while (!entered_ || used_ == current_.data.size()) {
        if (!EnterNext(damage))
            return damage.what.empty() ? StreamResult::End : StreamResult::Damaged;
    }
    object.containerOffset = current_.offset;
    object.offsetInContainer = static_cast<uint32_t>(used_);
    object.bytes.clear();
    object.header = {};
    // The header is copied out of the captured bytes below, so enough of them must be kept even
    // when the caller asks for none.
    captureLimit = std::max<size_t>(captureLimit, sizeof object.header);
    if (!Pull(nullptr, kBaseHeaderSize, &object.bytes, captureLimit, damage, "an object header")) {
        return StreamResult::Damaged;
    }
    std::memcpy(&object.header, object.bytes.data(), kBaseHeaderSize);
    const KTRObjectHeaderBase_t& base = object.header.base;
    // Inflated bytes have no file offset of their own, so the Damage carries the container's
    // offset and the text gives the place within its data.
    const std::string where =
        "the object at offset " + std::to_string(object.offsetInContainer) + " of the container";
    if (base.signature != kObjectSignature) {
        damage = {object.containerOffset, where + " has no object signature"};
        return StreamResult::Damaged;
    }
    if (!travik::SizesCoverHeader(base)) {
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
    // A remainder by four is at most 3, so three bytes are enough; those not read stay zero and
    // pass the check.
    uint8_t paddingBytes[3] = {};
    if (!Pull(nullptr, base.objectSize - kBaseHeaderSize, &object.bytes, captureLimit, damage,
              "an object that began in an earlier container") ||
        !Pull(paddingBytes, padding, nullptr, 0, damage,
              "an object that began in an earlier container")) {
        return StreamResult::Damaged;
    }
    if (paddingBytes[0] != 0 || paddingBytes[1] != 0 || paddingBytes[2] != 0) {
        damage = {object.containerOffset, where + " is followed by padding that is not zero"};
        return StreamResult::Damaged;
    }
    // The smallest of what the object states as its header, what the struct holds and what was
    // captured, so a short header leaves the remaining fields zero.
    const size_t headerBytes =
        std::min<size_t>({base.headerSize, sizeof object.header, object.bytes.size()});
    if (headerBytes > kBaseHeaderSize) {
        std::memcpy(reinterpret_cast<uint8_t*>(&object.header) + kBaseHeaderSize,
                    object.bytes.data() + kBaseHeaderSize, headerBytes - kBaseHeaderSize);
    }
    return StreamResult::Object;
}

}  // namespace travik_cli
