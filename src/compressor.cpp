#include "compressor.h"

#include <zlib.h>

int compress_zlib(uint8_t* destination, uint32_t destinationLength, const uint8_t* source,
                  uint32_t sourceLength, int level, int flush, uint32_t* outLength) {
    z_stream stream{};
    int result = deflateInit_(&stream, level, ZLIB_VERSION, static_cast<int>(sizeof(z_stream)));
    if (result != Z_OK) return result;
    stream.next_in = const_cast<Bytef*>(source);
    stream.avail_in = sourceLength;
    stream.next_out = destination;
    stream.avail_out = destinationLength;
    result = deflate(&stream, flush);
    if (outLength) *outLength = static_cast<uint32_t>(stream.total_out);
    deflateEnd(&stream);
    if (result == Z_STREAM_END || (result == Z_OK && flush != Z_FINISH)) return Z_OK;
    return result == Z_OK ? Z_BUF_ERROR : result;
}

int uncompress_zlib(uint8_t* destination, uint32_t destinationLength, const uint8_t* source,
                    uint32_t sourceLength, uint32_t* outLength) {
    z_stream stream{};
    int result = inflateInit_(&stream, ZLIB_VERSION, static_cast<int>(sizeof(z_stream)));
    if (result != Z_OK) return result;
    stream.next_in = const_cast<Bytef*>(source);
    stream.avail_in = sourceLength;
    stream.next_out = destination;
    stream.avail_out = destinationLength;
    result = inflate(&stream, Z_FINISH);
    if (outLength) *outLength = static_cast<uint32_t>(stream.total_out);
    inflateEnd(&stream);
    if (result == Z_STREAM_END) return Z_OK;
    return result == Z_OK ? Z_BUF_ERROR : result;
}
