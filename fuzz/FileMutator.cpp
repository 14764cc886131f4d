// A mutator for inputs that are log files (FileInput.h). Besides libFuzzer's
// byte-level changes it knows the structures a reader checks: it sets the
// size, type and method fields of object and container headers and of the
// file header to values at and beyond the reader's limits, mutates the
// objects inside a deflated container and deflates them again, puts a
// deflate bomb in a container's place, and moves a part of the file behind
// a hole of gigabytes. Without it the fuzzer, whose inputs are at most 64
// KiB, would hardly ever meet a container that inflates to megabytes or a
// file longer than 4 GiB.
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <tuple>
#include <vector>

#include "FieldOffsets.h"
#include "FileInput.h"
#include "FormatConstants.h"

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

namespace {

using Bytes = std::vector<uint8_t>;
using travik::kApiNumberAt;
using travik::kCommentSizeAt;
using travik::kCompressionMethodAt;
using travik::kContainerHeaderSize;
using travik::kFileHeaderSize;
using travik::kFileSizeAt;
using travik::kIndexOffsetAt;
using travik::kIndexSizeAt;
using travik::kObjectSizeAt;
using travik::kObjectTypeAt;
using travik::kUncompressedSizeAt;
using travik_fuzz::FileShape;

uint32_t Load32(const Bytes& b, size_t at) {
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
void Store32(Bytes& b, size_t at, uint32_t v) {
    std::memcpy(b.data() + at, &v, 4);
}
void Store64(Bytes& b, size_t at, uint64_t v) {
    std::memcpy(b.data() + at, &v, 8);
}

class Mutation {
public:
    explicit Mutation(unsigned seed) : random_(seed) {}

    uint32_t Below(uint32_t n) { return n == 0 ? 0 : random_() % n; }

    // Sizes at the edges the reader checks.
    uint32_t EdgeSize(uint32_t current) {
        using travik::kLargestContainerData;
        using travik::kLargestObject;
        const uint32_t edges[] = {0,
                                  1,
                                  travik::kBaseHeaderSize - 1,
                                  travik::kBaseHeaderSize,
                                  travik::kObjectHeaderSize - 1,
                                  travik::kObjectHeaderSize,
                                  travik::kMetaDataFixedSize,
                                  travik::kContainerData,
                                  travik::kContainerData + 1,
                                  kLargestObject,
                                  kLargestObject + 1,
                                  kLargestContainerData,
                                  kLargestContainerData + 1,
                                  travik::kLargestDeflatedData,
                                  0x7FFFFF00u,
                                  0x80000000u,
                                  0xFFFFFFFFu,
                                  current + 1,
                                  current - 1,
                                  current + 4096,
                                  current * 2,
                                  static_cast<uint32_t>(random_())};
        return edges[Below(sizeof edges / sizeof edges[0])];
    }

    // Offsets of "LOBJ" in the bytes, containers first when asked.
    std::vector<size_t> Objects(const Bytes& b, bool containersOnly) {
        std::vector<size_t> found;
        for (size_t at = 0; at + kContainerHeaderSize <= b.size(); ++at) {
            if (std::memcmp(b.data() + at, "LOBJ", 4) != 0) continue;
            if (!containersOnly || Load32(b, at + kObjectTypeAt) == travik::kTypeContainer)
                found.push_back(at);
        }
        return found;
    }

    // One field of an object or container header.
    bool MutateObjectHeader(Bytes& b) {
        const std::vector<size_t> objects = Objects(b, false);
        if (objects.empty()) return false;
        const size_t at = objects[Below(static_cast<uint32_t>(objects.size()))];
        switch (Below(5)) {
            case 0: Store32(b, at + kObjectSizeAt, EdgeSize(Load32(b, at + kObjectSizeAt))); break;
            case 1: {
                const uint32_t types[] = {1, 6, 8, 10, 65, 71, 90, 115, 118, 133, 134, 200};
                Store32(b, at + kObjectTypeAt, types[Below(sizeof types / sizeof types[0])]);
                break;
            }
            case 2:
                Store32(b, at + 4,
                        (Load32(b, at + 4) & 0xFFFF0000u) | Below(3) * travik::kBaseHeaderSize);
                break;
            case 3: Store32(b, at + kCompressionMethodAt, Below(4)); break;  // a container's method
            default:
                Store32(b, at + kUncompressedSizeAt, EdgeSize(Load32(b, at + kUncompressedSizeAt)));
                break;  // its claim
        }
        return true;
    }

    // The sizes and offsets of the file header.
    bool MutateFileHeader(Bytes& b) {
        if (b.size() < kFileHeaderSize) return false;
        const std::vector<size_t> containers = Objects(b, true);
        const uint64_t somewhere =
            containers.empty() ? b.size()
                               : containers[Below(static_cast<uint32_t>(containers.size()))];
        switch (Below(5)) {
            case 0: Store64(b, kIndexOffsetAt, somewhere + Below(3) * (uint64_t(1) << 32)); break;
            case 1: Store32(b, kIndexSizeAt, EdgeSize(Load32(b, kIndexSizeAt))); break;
            case 2: Store32(b, kCommentSizeAt, EdgeSize(Load32(b, kCommentSizeAt))); break;
            case 3: Store64(b, kFileSizeAt, b.size() + EdgeSize(0)); break;
            default: {
                const uint32_t apis[] = {1999999, 2000000, 4010599, 4010600,
                                         5009999, 5010000, 5050600};
                Store32(b, kApiNumberAt, apis[Below(sizeof apis / sizeof apis[0])]);
                break;
            }
        }
        return true;
    }

    // Inflates a deflated container, mutates what it holds, deflates it again.
    bool MutateInsideContainer(Bytes& b, size_t maxSize) {
        std::vector<size_t> deflated;
        for (const size_t at : Objects(b, true)) {
            if (Load32(b, at + kCompressionMethodAt) == travik::kMethodDeflate &&
                Load32(b, at + kObjectSizeAt) >= kContainerHeaderSize &&
                at + Load32(b, at + kObjectSizeAt) <= b.size()) {
                deflated.push_back(at);
            }
        }
        if (deflated.empty()) return false;
        const size_t at = deflated[Below(static_cast<uint32_t>(deflated.size()))];
        const uint32_t objectSize = Load32(b, at + kObjectSizeAt);
        const uint32_t claimed = Load32(b, at + kUncompressedSizeAt);
        if (claimed > (1u << 20)) return false;
        Bytes inner(claimed + 4096);
        uLongf produced = inner.size();
        if (uncompress(inner.data(), &produced, b.data() + at + kContainerHeaderSize,
                       objectSize - kContainerHeaderSize) != Z_OK) {
            return false;
        }
        inner.resize(produced);
        if (Below(2) == 0 || !MutateObjectHeader(inner)) {
            const size_t used = inner.size();
            inner.resize(used + 64);
            inner.resize(LLVMFuzzerMutate(inner.data(), used, inner.size()));
        }
        return Replace(b, at, Deflate(inner, Below(10)), static_cast<uint32_t>(inner.size()), 2,
                       maxSize);
    }

    // A container of zeros, begun by the header of an object whose size is
    // at an edge, deflated; a bomb of megabytes is a few kilobytes.
    bool PlantBomb(Bytes& b, size_t maxSize) {
        const std::vector<size_t> containers = Objects(b, true);
        // Bombs of the largest size cost a fuzzer run 100 ms; they come
        // less often than smaller ones.
        const uint32_t lengths[] = {travik::kContainerData,
                                    travik::kContainerData,
                                    travik::kContainerData,
                                    1u << 20,
                                    1u << 20,
                                    travik::kLargestContainerData,
                                    travik::kLargestContainerData + 1};
        const uint32_t types[] = {1, 8, 65, 115, 200};
        const uint32_t length = lengths[Below(sizeof lengths / sizeof lengths[0])];
        const uint32_t type = types[Below(5)];
        const uint32_t size = Below(2) ? length : EdgeSize(length);
        const Bytes& bomb = Bomb(length, type, size);
        if (containers.empty()) {
            if (b.size() < kFileHeaderSize) return false;
            b.resize(kFileHeaderSize);
            return Replace(b, kFileHeaderSize, bomb, length, 2, maxSize, false);
        }
        return Replace(b, containers[Below(static_cast<uint32_t>(containers.size()))], bomb, length,
                       2, maxSize);
    }

    // Moves the part of the file from a container on behind a hole, or
    // changes the hole's length.
    bool MakeHole(FileShape& shape) {
        const uint64_t holes[] = {uint64_t(1) << 20,          travik::kLargestContainerData,
                                  uint64_t(1) << 31,          uint64_t(1) << 32,
                                  (uint64_t(1) << 32) + 4096, uint64_t(5) << 30};
        shape.holeLength = holes[Below(sizeof holes / sizeof holes[0])] + Below(64);
        if (!shape.tail.empty() && Below(2)) return true;
        const std::vector<size_t> containers = Objects(shape.head, true);
        if (containers.empty()) return true;
        const size_t at = containers[Below(static_cast<uint32_t>(containers.size()))];
        shape.tail.insert(shape.tail.begin(), shape.head.begin() + at, shape.head.end());
        shape.head.resize(at);
        return true;
    }

private:
    static Bytes Deflate(const Bytes& data, int level) {
        uLongf length = compressBound(data.size());
        Bytes out(length);
        static const uint8_t kNothing = 0;
        compress2(out.data(), &length, data.empty() ? &kNothing : data.data(), data.size(), level);
        return Bytes(out.begin(), out.begin() + static_cast<long>(length));
    }

    // Deflated piece by piece, so that the megabytes of zeros are never
    // held; a bomb is kept for the next time it is asked for.
    const Bytes& Bomb(uint32_t length, uint32_t type, uint32_t size) {
        static std::map<std::tuple<uint32_t, uint32_t, uint32_t>, Bytes> made;
        Bytes& bomb = made[{length, type, size}];
        if (!bomb.empty()) return bomb;
        Bytes piece(65536);
        std::memcpy(piece.data(), "LOBJ", 4);
        Store32(piece, 4, 0x00010020u);  // headerSize 32, version 1
        Store32(piece, 8, size);
        Store32(piece, 12, type);
        z_stream stream{};
        deflateInit(&stream, 9);
        Bytes out(65536);
        for (uint32_t left = length;;) {
            const uint32_t now = std::min<uint32_t>(left, static_cast<uint32_t>(piece.size()));
            stream.next_in = piece.data();
            stream.avail_in = now;
            left -= now;
            const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
            int result;
            do {
                if (stream.total_out + 1024 > out.size()) out.resize(out.size() * 2);
                stream.next_out = out.data() + stream.total_out;
                stream.avail_out = static_cast<uInt>(out.size() - stream.total_out);
                result = deflate(&stream, flush);
            } while (stream.avail_in != 0 || (flush == Z_FINISH && result != Z_STREAM_END));
            std::memset(piece.data(), 0, 32);
            if (left == 0) break;
        }
        out.resize(stream.total_out);
        deflateEnd(&stream);
        bomb.assign(out.begin(), out.end());
        return bomb;
    }

    // Puts a container of the data in place of the container at `at` (or
    // appends one), when the result fits.
    static bool Replace(Bytes& b, size_t at, const Bytes& data, uint32_t uncompressed,
                        uint32_t method, size_t maxSize, bool existing = true) {
        const size_t oldEnd =
            existing ? std::min<size_t>(b.size(), at + Load32(b, at + kObjectSizeAt) +
                                                      (Load32(b, at + kObjectSizeAt) & 3))
                     : at;
        Bytes container(kContainerHeaderSize + data.size() + (data.size() & 3));
        std::memcpy(container.data(), "LOBJ", 4);
        Store32(container, 4, 0x00010010u);  // headerSize 16, version 1
        Store32(container, kObjectSizeAt,
                static_cast<uint32_t>(kContainerHeaderSize + data.size()));
        Store32(container, kObjectTypeAt, travik::kTypeContainer);
        Store32(container, kCompressionMethodAt, method);
        Store32(container, kUncompressedSizeAt, uncompressed);
        std::copy(data.begin(), data.end(), container.begin() + kContainerHeaderSize);
        if (b.size() - (oldEnd - at) + container.size() > maxSize) return false;
        b.erase(b.begin() + at, b.begin() + oldEnd);
        b.insert(b.begin() + at, container.begin(), container.end());
        return true;
    }

    std::minstd_rand random_;
};

}  // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize,
                                          unsigned int seed) {
    Mutation mutation(seed);
    FileShape shape = travik_fuzz::ShapeOf(data, size);
    const size_t footer =
        shape.holeLength || !shape.tail.empty() ? travik_fuzz::kHoleFooterSize : 0;
    const size_t room =
        maxSize > footer + shape.tail.size() ? maxSize - footer - shape.tail.size() : 0;
    bool changed = false;
    // Half of the changes are libFuzzer's own.
    switch (mutation.Below(20)) {
        case 0:
        case 1:
        case 2: changed = mutation.MutateObjectHeader(shape.head); break;
        case 3:
        case 4: changed = mutation.MutateFileHeader(shape.head); break;
        case 5:
        case 6:
        case 7: changed = mutation.MutateInsideContainer(shape.head, room); break;
        case 8: changed = mutation.PlantBomb(shape.head, room); break;
        case 9: changed = mutation.MakeHole(shape); break;
        default: break;
    }
    if (!changed) return LLVMFuzzerMutate(data, size, maxSize);
    const Bytes input = travik_fuzz::InputOf(shape);
    if (input.size() > maxSize) return LLVMFuzzerMutate(data, size, maxSize);
    std::memcpy(data, input.data(), input.size());
    return input.size();
}
