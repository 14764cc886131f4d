/*
 * Turns fuzzer inputs into log files and back. ShapeOf splits an input at its footer into head,
 * hole length and tail, InputOf joins such parts into an input again, and WriteInputFile puts the
 * split parts on disk. The footer's numbers are copied as they lie in memory in both directions.
 */
#include "FileInput.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace travik_fuzz {

FileShape ShapeOf(const uint8_t* data, size_t size) {
    FileShape shape;
    if (size >= kHoleFooterSize &&
        std::memcmp(data + size - sizeof kHoleMagic, kHoleMagic, sizeof kHoleMagic) == 0) {
        const uint8_t* footer = data + size - kHoleFooterSize;
        uint32_t tailLength = 0;
        std::memcpy(&tailLength, footer, 4);
        std::memcpy(&shape.holeLength, footer + 4, 8);
        shape.holeLength = std::min(shape.holeLength, kLongestHole);
        const size_t body = size - kHoleFooterSize;
        // A footer may claim more than the input holds: 120 bytes of input leave a body of 100, so
        // a claimed tail of 1000 becomes 100 and the head is empty.
        tailLength = static_cast<uint32_t>(std::min<size_t>(tailLength, body));
        shape.head.assign(data, data + body - tailLength);
        shape.tail.assign(data + body - tailLength, data + body);
        return shape;
    }
    shape.head.assign(data, data + size);
    return shape;
}

std::vector<uint8_t> InputOf(const FileShape& shape) {
    std::vector<uint8_t> input = shape.head;
    if (shape.holeLength == 0 && shape.tail.empty()) return input;
    input.insert(input.end(), shape.tail.begin(), shape.tail.end());
    const auto tailLength = static_cast<uint32_t>(shape.tail.size());
    const auto* length = reinterpret_cast<const uint8_t*>(&tailLength);
    input.insert(input.end(), length, length + 4);
    const auto* hole = reinterpret_cast<const uint8_t*>(&shape.holeLength);
    input.insert(input.end(), hole, hole + 8);
    input.insert(input.end(), kHoleMagic, kHoleMagic + sizeof kHoleMagic);
    return input;
}

bool WriteInputFile(const std::string& path, const uint8_t* data, size_t size) {
    const FileShape shape = ShapeOf(data, size);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    bool ok = shape.head.empty() ||
              std::fwrite(shape.head.data(), 1, shape.head.size(), file) == shape.head.size();
    if (shape.holeLength != 0 || !shape.tail.empty()) {
        const auto holeEnd = static_cast<off_t>(shape.head.size() + shape.holeLength);
        // The flush must come first, since ftruncate works on the descriptor and knows nothing of
        // buffered head bytes. It extends the file to holeEnd, so a hole counts even without a
        // tail.
        ok = ok && std::fflush(file) == 0 && ftruncate(fileno(file), holeEnd) == 0 &&
             fseeko(file, holeEnd, SEEK_SET) == 0;
        ok = ok && (shape.tail.empty() || std::fwrite(shape.tail.data(), 1, shape.tail.size(),
                                                      file) == shape.tail.size());
    }
    // fclose stands first so that the file is closed after a failure too.
    return std::fclose(file) == 0 && ok;
}

}  // namespace travik_fuzz
