/*
 * Does by hand the least work a trace file costs, namely file access, zlib or libdeflate and plain
 * copies, as a floor to hold the library against. LoadStoredStream takes an uncompressed file
 * apart into blocks, which WriteFloor compresses and writes out as containers. ReadFloor and
 * ReadStoredFloor walk the containers of a file and can copy out each object, including those that
 * span two containers. LoadStoredIndex decodes the sections behind the index offset, and
 * InflateContainersAt inflates single containers at given offsets.
 */
#include "ZlibFloor.h"

#include <zlib.h>

#include <cstddef>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

#ifdef TRAVIK_BENCH_LIBDEFLATE
#include <libdeflate.h>
#endif

#include "FieldOffsets.h"
#include "FormatConstants.h"

namespace travik_bench {

namespace {

using travik::kBaseHeaderSize;
using travik::kCompressionMethodAt;
using travik::kContainerHeaderSize;
using travik::kFileHeaderSize;
using travik::kIndexOffsetAt;
using travik::kListLengthAt;
using travik::kMetaDataFixedSize;
using travik::kObjectSizeAt;
using travik::kObjectTypeAt;
using travik::kObjectVersionAt;
using travik::kTypeContainer;
using travik::kTypeMetaData;
using travik::kUncompressedSizeAt;
// Both the size of one file read and the most uncompressed data the readers accept in a container.
constexpr uint32_t kBlockSize = travik::kContainerData;

// Keeps the copies of the read floor from being optimised away.
volatile uint8_t gSink;

// The loads go through memcpy because fields in a byte buffer need not be aligned. They take the
// host's byte order.
uint16_t Load16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
uint32_t Load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
uint64_t Load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The padded records among those the trace writes (environment variables,
// texts, Ethernet frames) are followed in the file by objectSize AND 3 zero
// bytes; all others take exactly objectSize bytes.
uint32_t StoredLength(uint32_t objectSize, uint32_t objectType) {
    // The padding is the remainder itself and does not round up to a multiple of 4: 49 bytes take
    // 50, 50 take 52 and 51 take 54.
    const bool padded =
        (objectType >= 6 && objectType <= 9) || objectType == 65 || objectType == 71;
    return padded ? objectSize + (objectSize & 3) : objectSize;
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    // A file shorter than its header counts as unreadable, so callers can use the header without
    // checking again.
    return bytes.size() >= kFileHeaderSize;
}

// Inflates containers with the chosen decoder. One libdeflate decompressor serves all calls of an
// instance and is freed with it, which is why copies are forbidden.
class Inflater {
public:
    explicit Inflater(Decoder decoder) : decoder(decoder) {
#ifdef TRAVIK_BENCH_LIBDEFLATE
        // If this returns null, each Inflate call reports failure.
        if (decoder == Decoder::Libdeflate) libdeflate = libdeflate_alloc_decompressor();
#endif
    }
    ~Inflater() {
#ifdef TRAVIK_BENCH_LIBDEFLATE
        if (libdeflate) libdeflate_free_decompressor(libdeflate);
#endif
    }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    // Inflates one zlib stream to exactly outLength bytes.
    bool Inflate(uint8_t* out, uint32_t outLength, const uint8_t* in, uint32_t inLength) {
        if (decoder == Decoder::Zlib) {
            // On entry the room in the output, on return the bytes made; a stream that ends early
            // is refused by the comparison.
            uLongf produced = outLength;
            return uncompress(out, &produced, in, inLength) == Z_OK && produced == outLength;
        }
#ifdef TRAVIK_BENCH_LIBDEFLATE
        // With null in place of the produced length, libdeflate itself reports an error unless the
        // output is filled exactly.
        return libdeflate && libdeflate_zlib_decompress(libdeflate, in, inLength, out, outLength,
                                                        nullptr) == LIBDEFLATE_SUCCESS;
#else
        return false;
#endif
    }

private:
    Decoder decoder;
#ifdef TRAVIK_BENCH_LIBDEFLATE
    libdeflate_decompressor* libdeflate = nullptr;
#endif
};

// File bytes in 128 KiB reads, as the library's read buffer takes them.
class RawReader {
public:
    explicit RawReader(const std::string& path)
        : file(path, std::ios::binary), buffer(new uint8_t[kBlockSize]) {}

    // Copies the next length bytes, or passes over them when destination is null. With 10 bytes
    // left in the buffer and 32 wanted, it takes 10, refills and takes 22. False means the file
    // ended or could not be read; the bytes taken until then are not given back.
    bool Take(uint8_t* destination, uint32_t length) {
        while (length > 0) {
            if (position == count) {
                file.read(reinterpret_cast<char*>(buffer.get()), kBlockSize);
                // The last read is usually short and puts the stream in a failed state, but its
                // bytes still count. The read after it yields 0 and ends Take.
                count = static_cast<uint32_t>(file.gcount());
                position = 0;
                if (count == 0) return false;
            }
            const uint32_t n = length < count - position ? length : count - position;
            if (destination) {
                std::memcpy(destination, buffer.get() + position, n);
                destination += n;
            }
            position += n;
            length -= n;
        }
        return true;
    }

    // The next length bytes where they lie in the buffer, or null (and
    // nothing taken) when they do not lie there whole; they stay valid until
    // the next Take.
    const uint8_t* TakeInPlace(uint32_t length) {
        // Never refills, so an exhausted buffer also gives null for a length above 0, and the
        // caller falls back to Take.
        if (count - position < length) return nullptr;
        const uint8_t* at = buffer.get() + position;
        position += length;
        return at;
    }

private:
    std::ifstream file;
    std::unique_ptr<uint8_t[]> buffer;
    // position never exceeds count, so the difference of the two cannot wrap.
    uint32_t position = 0;
    uint32_t count = 0;
};

}  // namespace

bool HaveLibdeflate() {
#ifdef TRAVIK_BENCH_LIBDEFLATE
    return true;
#else
    return false;
#endif
}

// Accepts only containers with compression method 0, up to the end of the file, and keeps their
// data without header or padding. On failure, stream may already hold the header and some blocks.
bool LoadStoredStream(const std::string& path, StoredStream& stream) {
    std::vector<uint8_t> file;
    if (!ReadWholeFile(path, file)) return false;
    stream.header.assign(file.begin(), file.begin() + kFileHeaderSize);
    stream.blocks.clear();
    for (size_t at = kFileHeaderSize; at < file.size();) {
        if (file.size() - at < kContainerHeaderSize) return false;
        const uint8_t* container = file.data() + at;
        const uint32_t objectSize = Load32(container + kObjectSizeAt);
        // Wraps when objectSize is smaller than the header, but is used only after the check below
        // has refused that case.
        const uint32_t dataLength = objectSize - kContainerHeaderSize;
        if (Load32(container + kObjectTypeAt) != kTypeContainer ||
            Load32(container + kCompressionMethodAt) != 0 || objectSize < kContainerHeaderSize ||
            file.size() - at < objectSize) {
            return false;
        }
        stream.blocks.emplace_back(container + kContainerHeaderSize, container + objectSize);
        at += objectSize + (dataLength & 3);
    }
    return true;
}

bool WriteFloor(const StoredStream& stream, int level, const std::string& path) {
    std::fstream file(path, std::ios::out | std::ios::trunc | std::ios::binary);
    const auto* header = reinterpret_cast<const char*>(stream.header.data());
    file.write(header, kFileHeaderSize);
    // The 4096 extra bytes leave room for blocks that zlib cannot shrink, whose output is slightly
    // longer than the input.
    std::vector<uint8_t> out(kBlockSize + 4096);
    static const char kZeros[4] = {};
    for (const std::vector<uint8_t>& block : stream.blocks) {
        // compress2 reads the room from this variable and stores the result's length in it, so it
        // is set anew for every block.
        uLongf dataLength = out.size();
        if (level == 0) {
            std::memcpy(out.data(), block.data(), block.size());
            dataLength = block.size();
        } else if (compress2(out.data(), &dataLength, block.data(), block.size(), level) != Z_OK) {
            return false;
        }
        uint32_t container[8] = {};
        std::memcpy(&container[0], "LOBJ", 4);
        container[1] = 16 | (1u << 16);  // headerSize 16, headerVersion 1
        // Counts header and data but not the padding, which readers work out again from the data
        // length.
        container[2] = static_cast<uint32_t>(dataLength) + kContainerHeaderSize;
        container[3] = kTypeContainer;
        container[4] = level == 0 ? 0 : 2;
        container[6] = static_cast<uint32_t>(block.size());
        file.write(reinterpret_cast<const char*>(container), sizeof container);
        file.write(reinterpret_cast<const char*>(out.data()), dataLength);
        if (dataLength & 3) file.write(kZeros, dataLength & 3);
    }
    // Writes the same header bytes a second time at the front, so the floor also bears a seek back
    // and a second header write.
    file.seekp(0);
    file.write(header, kFileHeaderSize);
    return file.good();
}

// Inflates container after container and, with copyObjects, copies each object into one record
// buffer. Without it, only the inflating is done and objects stays 0. An index offset of 0 means
// that containers run to the end of the file.
bool ReadFloor(const std::string& path, Decoder decoder, bool copyObjects, uint64_t& objects) {
    RawReader raw(path);
    Inflater inflater(decoder);
    uint8_t header[kFileHeaderSize];
    if (!raw.Take(header, kFileHeaderSize)) return false;
    const uint64_t indexOffset = Load64(header + kIndexOffsetAt);

    // The object that runs over the end of a container waits at the front of
    // the window until the next container is inflated behind it.
    constexpr uint32_t kLongestObject = 65536;
    std::vector<uint8_t> compressed(kBlockSize + 4096);
    // Room for the part of an object carried over plus one full container behind it.
    std::vector<uint8_t> window(kLongestObject + kBlockSize);
    alignas(8) static uint8_t record[kLongestObject];
    uint32_t waiting = 0;
    uint8_t checksum = 0;
    objects = 0;
    for (uint64_t offset = kFileHeaderSize; indexOffset == 0 || offset < indexOffset;) {
        uint8_t container[kContainerHeaderSize];
        // A file that ends here, even inside a container header, ends the loop without an error.
        if (!raw.Take(container, sizeof container)) break;
        // An objectSize below the header length wraps to a huge value, which the check below
        // refuses.
        const uint32_t dataLength = Load32(container + kObjectSizeAt) - kContainerHeaderSize;
        const uint32_t size = Load32(container + kUncompressedSizeAt);
        if (dataLength > compressed.size() || size > kBlockSize) return false;
        // Data that lies whole in the read buffer is inflated there, as the
        // library does; only data that spans two reads is gathered first.
        const uint8_t* data = raw.TakeInPlace(dataLength);
        if (!data) {
            if (!raw.Take(compressed.data(), dataLength)) return false;
            data = compressed.data();
        }
        // The order matters: data may point into the read buffer and is valid only until the next
        // Take, so the padding is skipped after inflating.
        if (!inflater.Inflate(window.data() + waiting, size, data, dataLength) ||
            !raw.Take(nullptr, dataLength & 3)) {
            return false;
        }
        offset += kContainerHeaderSize + dataLength + (dataLength & 3);
        // waiting is still 0 here, so the next container overwrites this one at the front of the
        // window.
        if (!copyObjects) continue;

        const uint32_t held = waiting + size;
        uint32_t at = 0;
        while (held - at >= kBaseHeaderSize) {
            const uint8_t* object = window.data() + at;
            const uint32_t objectSize = Load32(object + kObjectSizeAt);
            const uint32_t length = StoredLength(objectSize, Load32(object + kObjectTypeAt));
            // The lower bound also makes sure that at advances with each object; the upper one
            // keeps the copy within record.
            if (objectSize < kBaseHeaderSize || objectSize > kLongestObject) return false;
            // The length includes the padding, so an object whose padding is still to come waits
            // as well.
            if (held - at < length) break;
            std::memcpy(record, object, objectSize);
            checksum ^= record[objectSize - 1];
            ++objects;
            at += length;
        }
        // If a container ends 40 bytes into a 48-byte object, these 40 move to the front and the
        // next container is inflated at offset 40, which completes the object. memmove is needed
        // as the two ranges may overlap.
        waiting = held - at;
        std::memmove(window.data(), window.data() + at, waiting);
    }
    gSink = checksum;
    return true;
}

// The counterpart of ReadFloor for files with uncompressed containers. It needs no window, as
// objects are gathered straight from the read buffer into record.
bool ReadStoredFloor(const std::string& path, uint64_t& objects) {
    RawReader raw(path);
    uint8_t header[kFileHeaderSize];
    if (!raw.Take(header, kFileHeaderSize)) return false;
    const uint64_t indexOffset = Load64(header + kIndexOffsetAt);

    constexpr uint32_t kLongestObject = 65536;
    alignas(8) static uint8_t record[kLongestObject];
    uint64_t offset = kFileHeaderSize;
    uint32_t left = 0;  // data bytes of the current container not yet taken
    uint32_t pad = 0;   // padding behind them
    // The next length object bytes, into destination (or passed over for a
    // null one), from as many containers as they span.
    const auto take = [&](uint8_t* destination, uint32_t length) {
        while (length > 0) {
            if (left == 0) {
                uint8_t container[kContainerHeaderSize];
                // The padding of the container before is skipped only now, when another container
                // is due, so a last container without its padding does no harm.
                if ((indexOffset != 0 && offset >= indexOffset) || !raw.Take(nullptr, pad) ||
                    !raw.Take(container, sizeof container) ||
                    Load32(container + kCompressionMethodAt) != 0) {
                    return false;
                }
                left = Load32(container + kObjectSizeAt) - kContainerHeaderSize;
                pad = left & 3;
                offset += kContainerHeaderSize + left + pad;
                // Goes round again instead of copying at once, as the new container may hold no
                // data.
                continue;
            }
            // A 48-byte object with 16 bytes left in its container is taken as 16, then 32 from
            // the next one.
            const uint32_t n = length < left ? length : left;
            if (!raw.Take(destination, n)) return false;
            if (destination) destination += n;
            left -= n;
            length -= n;
        }
        return true;
    };
    uint8_t checksum = 0;
    objects = 0;
    // The base header comes first because it holds the size of the rest. When it cannot be taken
    // whole, the loop ends and the run counts as complete; a failure later in an object returns
    // false.
    while (take(record, kBaseHeaderSize)) {
        const uint32_t objectSize = Load32(record + kObjectSizeAt);
        if (objectSize < kBaseHeaderSize || objectSize > kLongestObject) return false;
        const uint32_t length = StoredLength(objectSize, Load32(record + kObjectTypeAt));
        // Adds the rest behind the base header already in record, then passes over the padding.
        if (!take(record + kBaseHeaderSize, objectSize - kBaseHeaderSize) ||
            !take(nullptr, length - objectSize)) {
            return false;
        }
        checksum ^= record[objectSize - 1];
        ++objects;
    }
    gSink = checksum;
    return true;
}

// Measures the file reads alone: one byte of each block is copied and the rest passed over in the
// buffer. It returns true even when nothing could be read.
bool ReadFileBytes(const std::string& path) {
    RawReader raw(path);
    uint8_t byte = 0;
    while (raw.Take(&byte, 1) && raw.Take(nullptr, kBlockSize - 1)) {
    }
    gSink = byte;
    return true;
}

bool LoadStoredIndex(const std::string& path, StoredIndex& index) {
    // Only the trailing sections, from the index offset in the header on.
    std::ifstream stream(path, std::ios::binary);
    uint8_t header[kFileHeaderSize];
    stream.read(reinterpret_cast<char*>(header), sizeof header);
    const uint64_t indexOffset = Load64(header + kIndexOffsetAt);
    // The stream is tested first, as the header holds no file data if the read fell short. An
    // offset within the file header, such as 0, means there is no index to load.
    if (!stream || indexOffset < kFileHeaderSize) return false;
    stream.seekg(static_cast<std::streamoff>(indexOffset));
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(stream)),
                                    std::istreambuf_iterator<char>());

    std::vector<uint8_t> trailer;
    for (size_t at = 0; file.size() - at >= kContainerHeaderSize;) {
        const uint8_t* container = file.data() + at;
        const uint32_t objectSize = Load32(container + kObjectSizeAt);
        const uint32_t dataLength = objectSize - kContainerHeaderSize;
        const uint32_t size = Load32(container + kUncompressedSizeAt);
        if (objectSize < kContainerHeaderSize || file.size() - at < objectSize) return false;
        const size_t start = trailer.size();
        // The sections are joined into one run of bytes, so that metadata objects spanning
        // containers can be decoded in one piece.
        trailer.resize(start + size);
        uLongf produced = size;
        if (Load32(container + kCompressionMethodAt) == 0) {
            std::memcpy(trailer.data() + start, container + kContainerHeaderSize, size);
        } else if (uncompress(trailer.data() + start, &produced, container + kContainerHeaderSize,
                              dataLength) != Z_OK) {
            return false;
        }
        at += objectSize + (dataLength & 3);
    }

    index = StoredIndex();
    // Both lengths stay 0 until the first record of their kind, which begins with the offset of
    // its entries and the entry length. Later records of the kind hold entries from their first
    // byte and reuse the length.
    uint32_t indexEntryLength = 0;
    uint32_t positionEntryLength = 0;
    for (size_t at = 0; trailer.size() - at >= kMetaDataFixedSize;) {
        const uint8_t* object = trailer.data() + at;
        if (Load32(object + kObjectTypeAt) != kTypeMetaData) break;
        const uint16_t kind = Load16(object + kObjectVersionAt);
        const uint32_t dataLength = Load16(object + kListLengthAt);
        const uint8_t* data = object + kMetaDataFixedSize;
        uint32_t offset = 0;
        if (kind == 0) {
            if (indexEntryLength == 0) {
                offset = Load16(data);
                indexEntryLength = Load16(data + 2);
            }
            // Each entry needs 20 bytes, 8 + 8 + 4, but the step is the stored entry length, so
            // longer entries are read by their first 20 bytes.
            for (; offset + 20 <= dataLength; offset += indexEntryLength) {
                index.entries.push_back(
                    {Load64(data + offset), Load64(data + offset + 8), Load32(data + offset + 16)});
            }
        } else if (kind == 1) {
            if (positionEntryLength == 0) {
                offset = Load32(data);
                positionEntryLength = Load32(data + 8);
            }
            // An entry must have 12 bytes left, of which the first 8, the container's position,
            // are kept.
            for (; offset + 12 <= dataLength; offset += positionEntryLength) {
                index.metadataContainers.push_back(Load64(data + offset));
            }
        }
        at += Load32(object + kObjectSizeAt);
    }
    return true;
}

// Each offset must point at a container header; the order is free, as every container is sought on
// its own. The output is overwritten each time, since only the work counts.
bool InflateContainersAt(const std::string& path, const std::vector<uint64_t>& offsets,
                         Decoder decoder) {
    std::ifstream file(path, std::ios::binary);
    Inflater inflater(decoder);
    std::vector<uint8_t> compressed(kBlockSize + 4096);
    std::vector<uint8_t> data(kBlockSize);
    for (const uint64_t offset : offsets) {
        uint8_t container[kContainerHeaderSize];
        file.seekg(static_cast<std::streamoff>(offset));
        file.read(reinterpret_cast<char*>(container), sizeof container);
        const uint32_t dataLength = Load32(container + kObjectSizeAt) - kContainerHeaderSize;
        const uint32_t size = Load32(container + kUncompressedSizeAt);
        // One test of the stream covers the seek and the header read, and it comes before the two
        // lengths are compared with the buffers.
        if (!file || dataLength > compressed.size() || size > data.size()) return false;
        file.read(reinterpret_cast<char*>(compressed.data()), dataLength);
        if (!file || !inflater.Inflate(data.data(), size, compressed.data(), dataLength)) {
            return false;
        }
    }
    return true;
}

}  // namespace travik_bench
