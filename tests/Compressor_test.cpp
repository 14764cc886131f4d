// One-shot deflate of a container's data: success only when the whole
// stream fitted the output, so that a container is never cut short.
#include "compressor.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> Noise(size_t length) {
    std::vector<uint8_t> bytes(length);
    uint32_t state = 12345;
    for (uint8_t& b : bytes) {
        state = state * 1103515245u + 12345u;
        b = static_cast<uint8_t>(state >> 24);
    }
    return bytes;
}

struct DeflateCase {
    const char* name;
    size_t room;  // output bytes beyond the input length
    int flush;
    bool fits;
};

class CompressZlib : public ::testing::TestWithParam<DeflateCase> {};

TEST_P(CompressZlib, SucceedsOnlyWithTheWholeStreamInTheOutput) {
    const std::vector<uint8_t> input = Noise(4000);
    std::vector<uint8_t> output(input.size() + GetParam().room);
    uint32_t made = 0;
    CompressorStates states;
    const int result =
        compress_zlib(states, output.data(), static_cast<uint32_t>(output.size()), input.data(),
                      static_cast<uint32_t>(input.size()), 6, GetParam().flush, &made);
    if (!GetParam().fits) {
        EXPECT_NE(result, Z_OK);
        return;
    }
    ASSERT_EQ(result, Z_OK);
    if (GetParam().flush != Z_FINISH) return;
    // What was made is one complete zlib stream of the input.
    std::vector<uint8_t> back(input.size());
    uLongf backLength = static_cast<uLongf>(back.size());
    ASSERT_EQ(uncompress(back.data(), &backLength, output.data(), made), Z_OK);
    back.resize(backLength);
    EXPECT_EQ(back, input);
}

// Noise does not shrink: deflate needs a few bytes more than the input.
INSTANTIATE_TEST_SUITE_P(Output, CompressZlib,
                         ::testing::Values(DeflateCase{"Ample", 4096, Z_FINISH, true},
                                           DeflateCase{"TooSmall", 0, Z_FINISH, false},
                                           DeflateCase{"NoFinishAsked", 4096, Z_NO_FLUSH, true}),
                         [](const ::testing::TestParamInfo<DeflateCase>& info) {
                             return std::string(info.param.name);
                         });

// No output room at all: deflate cannot move, and its own error comes back,
// whether the stream was to be finished or not.
TEST(CompressZlibErrors, NoOutputRoomGivesTheBufferError) {
    const std::vector<uint8_t> input = Noise(100);
    uint8_t output[1];
    for (const int flush : {Z_FINISH, Z_NO_FLUSH}) {
        SCOPED_TRACE(flush);
        uint32_t made = 7;
        CompressorStates states;
        EXPECT_EQ(compress_zlib(states, output, 0, input.data(), 100, 6, flush, &made),
                  Z_BUF_ERROR);
        EXPECT_EQ(made, 0u);
        EXPECT_FALSE(states.deflateReady) << "a state that failed is dropped";
    }
}

// Callers that need no counts pass null for them.
TEST(CompressZlibCounts, NullCountsAreLeftOut) {
    const std::vector<uint8_t> input = Noise(1000);
    std::vector<uint8_t> packed(2000);
    CompressorStates states;
    ASSERT_EQ(compress_zlib(states, packed.data(), 2000, input.data(), 1000, 6, Z_FINISH, nullptr),
              Z_OK);
    uint32_t made = 0;
    ASSERT_EQ(compress_zlib(states, packed.data(), 2000, input.data(), 1000, 6, Z_FINISH, &made),
              Z_OK);
    std::vector<uint8_t> back(1000);
    EXPECT_EQ(uncompress_zlib(states, back.data(), 1000, packed.data(), made, nullptr, nullptr),
              Z_OK);
    EXPECT_EQ(back, input);
}

}  // namespace
