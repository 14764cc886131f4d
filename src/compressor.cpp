/*
 * Turns one buffer into a zlib stream or back, each in a single library call. Compression borrows
 * the z_stream in the caller's CompressorStates, where deflateReady tells whether it holds memory
 * to be ended and deflateLevel whether a reset is enough. Inflating uses either libdeflate or a
 * zlib stream that lives for one call, chosen by the build, and both report zlib codes. Calls that
 * share a CompressorStates must not overlap.
 */
#include "compressor.h"

#include <zlib.h>

#include <cstdlib>

#include "FaultSeams.h"

#ifdef TRAVIK_INFLATE_LIBDEFLATE
#include <libdeflate.h>
#endif

namespace {

#ifdef TRAVIK_FAULT_SEAMS

// zlib's own allocation, but for the seam.
voidpf Allocate(voidpf, uInt items, uInt size) {
    if (travik::seams::AllocationFails()) return Z_NULL;
    // The cast comes first, so the product is formed in size_t; two uInt factors alone could wrap
    // at 32 bits.
    return std::malloc(size_t(items) * size);
}

void Release(voidpf, voidpf block) {
    std::free(block);
}

void UseAllocator(z_stream& stream) {
    stream.zalloc = Allocate;
    stream.zfree = Release;
}

#else

// Leaves zalloc and zfree as the zeroed stream has them: zlib takes null there as the request for
// its own allocator.
void UseAllocator(z_stream&) {}

#endif

// The whole input and output of one call.
void SetBuffers(z_stream& stream, const uint8_t* source, uint32_t sourceLength,
                uint8_t* destination, uint32_t destinationLength) {
    stream.next_in = const_cast<Bytef*>(source);
    stream.avail_in = sourceLength;
    stream.next_out = destination;
    stream.avail_out = destinationLength;
}

}  // namespace

CompressorStates::~CompressorStates() {
    EndDeflate();
#ifdef TRAVIK_INFLATE_LIBDEFLATE
    if (decompressor) libdeflate_free_decompressor(decompressor);
#endif
}

void CompressorStates::EndDeflate() {
    // Clearing the flag along with the stream makes a second call do nothing, so the destructor
    // can follow a failure that already ended it.
    if (deflateReady) deflateEnd(&deflateStream);
    deflateReady = false;
}

int compress_zlib(CompressorStates& states, uint8_t* destination, uint32_t destinationLength,
                  const uint8_t* source, uint32_t sourceLength, int level, int flush,
                  uint32_t* outLength) {
    z_stream& stream = states.deflateStream;
    // A state made for level 6 and asked for level 9 is ended here, so the else branch below
    // builds a new one.
    if (states.deflateReady && states.deflateLevel != level) states.EndDeflate();
    int result;
    if (states.deflateReady) {
        result = deflateReset(&stream);
        if (result != Z_OK) states.EndDeflate();
    } else {
        stream = z_stream{};
        UseAllocator(stream);
        result = deflateInit_(&stream, level, ZLIB_VERSION, static_cast<int>(sizeof(z_stream)));
        states.deflateReady = result == Z_OK;
        states.deflateLevel = level;
    }
    if (result != Z_OK) return result;
    SetBuffers(stream, source, sourceLength, destination, destinationLength);
    result = deflate(&stream, flush);
    if (outLength) *outLength = static_cast<uint32_t>(stream.total_out);
    // Under Z_FINISH only Z_STREAM_END is success: Z_OK then means the output filled up before the
    // stream was complete, which becomes Z_BUF_ERROR below. Other flush modes do not end the
    // stream, so Z_OK suffices.
    if (result == Z_STREAM_END || (result == Z_OK && flush != Z_FINISH)) return Z_OK;
    states.EndDeflate();
    return result == Z_OK ? Z_BUF_ERROR : result;
}

#ifdef TRAVIK_INFLATE_LIBDEFLATE

// libdeflate inflates a whole buffer about twice as fast as zlib. It accepts
// what zlib's one-shot inflate accepts: a complete zlib stream (header,
// deflate data, Adler-32) that ends within the input and fits the output;
// a stream cut short, damaged or too long for the output fails.
int uncompress_zlib(CompressorStates& states, uint8_t* destination, uint32_t destinationLength,
                    const uint8_t* source, uint32_t sourceLength, uint32_t* outLength,
                    uint32_t* inLength) {
    // A decompressor keeps nothing from one stream to the next.
    if (!states.decompressor) {
        if (travik::seams::AllocationFails()) return Z_MEM_ERROR;
        states.decompressor = libdeflate_alloc_decompressor();
        if (!states.decompressor) return Z_MEM_ERROR;
    }
    // Both counts start at 0, so a failure that leaves them unset reports 0 bytes. Passing
    // &produced also lets a stream shorter than the destination succeed.
    size_t consumed = 0;
    size_t produced = 0;
    const libdeflate_result result =
        libdeflate_zlib_decompress_ex(states.decompressor, source, sourceLength, destination,
                                      destinationLength, &consumed, &produced);
    if (outLength) *outLength = static_cast<uint32_t>(produced);
    if (inLength) *inLength = static_cast<uint32_t>(consumed);
    if (result == LIBDEFLATE_SUCCESS) return Z_OK;
    return result == LIBDEFLATE_INSUFFICIENT_SPACE ? Z_BUF_ERROR : Z_DATA_ERROR;
}

#else

int uncompress_zlib(CompressorStates&, uint8_t* destination, uint32_t destinationLength,
                    const uint8_t* source, uint32_t sourceLength, uint32_t* outLength,
                    uint32_t* inLength) {
    z_stream stream{};
    UseAllocator(stream);
    int result = inflateInit_(&stream, ZLIB_VERSION, static_cast<int>(sizeof(z_stream)));
    if (result != Z_OK) return result;
    SetBuffers(stream, source, sourceLength, destination, destinationLength);
    result = inflate(&stream, Z_FINISH);
    if (outLength) *outLength = static_cast<uint32_t>(stream.total_out);
    if (inLength) *inLength = static_cast<uint32_t>(stream.total_in);
    inflateEnd(&stream);
    if (result == Z_STREAM_END) return Z_OK;
    // Z_NEED_DICT passes through here and is positive, so callers must compare with Z_OK rather
    // than test for a negative code.
    return result == Z_OK ? Z_BUF_ERROR : result;
}

#endif
