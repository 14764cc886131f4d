// How an input of fuzz_read and fuzz_modify becomes a log file. Most inputs
// are the file's bytes. An input may end in a hole footer instead, which
// lets a fuzzer input of a few kilobytes stand for a file of gigabytes:
//
//   input := head tail u32 tailLength u64 holeLength "TRVKHOLE"
//   file  := head, holeLength zero bytes (a hole, which takes no room), tail
//
// so that containers and sections can lie beyond 4 GiB, and stored data can
// claim megabytes that the file really holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace travik_fuzz {

constexpr char kHoleMagic[8] = {'T', 'R', 'V', 'K', 'H', 'O', 'L', 'E'};
constexpr size_t kHoleFooterSize = 4 + 8 + sizeof kHoleMagic;
// Far enough to cross 4 GiB with room to spare; more only costs time.
constexpr uint64_t kLongestHole = uint64_t(6) << 30;

struct FileShape {
    std::vector<uint8_t> head;
    uint64_t holeLength = 0;
    std::vector<uint8_t> tail;
};

// The shape an input stands for; an input without a footer is all head.
FileShape ShapeOf(const uint8_t* data, size_t size);
// The input that stands for the shape.
std::vector<uint8_t> InputOf(const FileShape& shape);

// Writes the file that the input stands for.
bool WriteInputFile(const std::string& path, const uint8_t* data, size_t size);

}  // namespace travik_fuzz
