// The input language of fuzz_write: a sequence of host calls, each an
// operation byte followed by its fields in little-endian order. Past the end
// of the input every field reads as zero. The seed generator writes
// programs in the same language.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "travik.h"

namespace travik_fuzz {

enum WriteOp : uint8_t {
    // u32 type, u8 header kind (0: 16, 1: 32, 2: 40, else u16 headerSize
    // follows), u16 objectSize (below 2048), u8 signature kind (0: "LOBJ",
    // else u32 follows), then the objectSize - 16 bytes behind the header.
    kOpFixed,
    // u8 layout, u8 header kind (0: 32, else u16 headerSize follows), u8
    // size kind (0, 1: as the layout says, 2: off by an i8 that follows, 3:
    // u32 that follows), u8 clientIndex kind (0: as the layout says, else u16
    // follows), the record's bytes, then for each block u16 length (below
    // 1025) and u8 (1: a null pointer when empty) and its bytes.
    kOpVariable,
    // Writes the last variable-length record again as the last write left it.
    kOpRepeat,
    kOpFlush,        // u8 flags
    kOpMetadata,     // u16 length (below 5000), u8 type, the bytes
    kOpComment,      // u8 name and u8 value length in characters, then u32 characters
    kOpOptions,      // u8 level, u8 flags
    kOpApplication,  // u8 id, major, minor, build, 16 bytes of start time
    kOpQuery,        // statistics, and reading calls that a write session refuses
    kOpCount
};

class ProgramReader {
public:
    ProgramReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool AtEnd() const { return at_ >= size_; }
    uint8_t U8() { return static_cast<uint8_t>(Take(1)); }
    uint16_t U16() { return static_cast<uint16_t>(Take(2)); }
    uint32_t U32() { return static_cast<uint32_t>(Take(4)); }
    void Bytes(uint8_t* to, size_t count) {
        const size_t have = at_ < size_ ? size_ - at_ : 0;
        const size_t taken = count < have ? count : have;
        if (taken) std::memcpy(to, data_ + at_, taken);
        if (count > taken) std::memset(to + taken, 0, count - taken);
        at_ += taken;
    }

private:
    uint64_t Take(size_t width) {
        uint64_t value = 0;
        for (size_t i = 0; i < width && at_ < size_; ++i)
            value |= uint64_t(data_[at_++]) << (8 * i);
        return value;
    }
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

class ProgramWriter {
public:
    ProgramWriter& U8(uint8_t v) { return Put(v, 1); }
    ProgramWriter& U16(uint16_t v) { return Put(v, 2); }
    ProgramWriter& U32(uint32_t v) { return Put(v, 4); }
    ProgramWriter& Fill(size_t count, uint8_t seed) {
        for (size_t i = 0; i < count; ++i) bytes.push_back(static_cast<uint8_t>(seed + i * 7));
        return *this;
    }
    std::vector<uint8_t> bytes;

private:
    ProgramWriter& Put(uint64_t v, size_t width) {
        for (size_t i = 0; i < width; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
        return *this;
    }
};

// Runs the program against h, a session opened for writing; at most a few
// hundred calls, however long the input.
void RunWriteProgram(HANDLE h, const uint8_t* data, size_t size);

}  // namespace travik_fuzz
