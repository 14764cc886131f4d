// One-shot zlib compression of a log container's data, and its inverse.
#pragma once

#include <cstdint>

// Deflates source in one call with the given flush mode (the library passes
// Z_FINISH) in zlib format with the default window and memory level, so the
// output is byte for byte what zlib's one-shot compress2 gives at that level.
// Returns 0 (Z_OK) or the zlib error code; outLength receives the bytes made.
int compress_zlib(uint8_t* destination, uint32_t destinationLength, const uint8_t* source,
                  uint32_t sourceLength, int level, int flush, uint32_t* outLength);

// Inflates one complete zlib stream in one call, with libdeflate when the
// library is built with it, else with zlib. Returns 0 only when the stream
// ended inside the input; otherwise a zlib error code (Z_BUF_ERROR when the
// output ran out first, or with zlib the input). outLength receives the bytes
// made, inLength (when given) the bytes of input that the stream took.
int uncompress_zlib(uint8_t* destination, uint32_t destinationLength, const uint8_t* source,
                    uint32_t sourceLength, uint32_t* outLength, uint32_t* inLength = nullptr);
