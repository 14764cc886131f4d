// One-shot zlib compression of a log container's data, and its inverse.
#pragma once

#include <zlib.h>

#include <cstdint>

struct libdeflate_decompressor;

// The compressor states a session keeps for all its containers. Making a
// deflate state allocates about 256 KiB whose pages are faulted in anew
// each time; resetting one (deflateReset) for the next container gives the
// same bytes as a new state at the same level. A state that fails is
// dropped, and the next container makes a new one.
class CompressorStates {
public:
    CompressorStates() = default;
    ~CompressorStates();
    CompressorStates(const CompressorStates&) = delete;
    CompressorStates& operator=(const CompressorStates&) = delete;

    z_stream deflateStream{};
    bool deflateReady = false;  // deflateStream is set up for deflateLevel
    int deflateLevel = 0;
    libdeflate_decompressor* decompressor = nullptr;  // made at the first inflate

    void EndDeflate();
};

// Deflates source in one call with the given flush mode (the library passes
// Z_FINISH) in zlib format with the default window and memory level, so the
// output is byte for byte what zlib's one-shot compress2 gives at that level.
// The session's deflate state is made on first use or for another level,
// else reset. Returns 0 (Z_OK) or the zlib error code, also when the state
// cannot be made or reset; outLength receives the bytes made.
int compress_zlib(CompressorStates& states, uint8_t* destination, uint32_t destinationLength,
                  const uint8_t* source, uint32_t sourceLength, int level, int flush,
                  uint32_t* outLength);

// Inflates one complete zlib stream in one call, with libdeflate when the
// library is built with it, else with zlib. Returns 0 only when the stream
// ended inside the input; otherwise a zlib error code (Z_BUF_ERROR when the
// output ran out first, or with zlib the input). outLength receives the bytes
// made, inLength (when given) the bytes of input that the stream took.
// libdeflate's decompressor is the session's, made at the first container.
int uncompress_zlib(CompressorStates& states, uint8_t* destination, uint32_t destinationLength,
                    const uint8_t* source, uint32_t sourceLength, uint32_t* outLength,
                    uint32_t* inLength = nullptr);
