// The session's byte buffer on its own: what a read or write takes at the
// ends of what it holds, and how it fills from a stream.
#include <gtest/gtest.h>

#include <vector>

#include "AccessMode.h"
#include "FileStream.h"
#include "KDataCache.h"
#include "TestFiles.h"

namespace travik_test {
namespace {

// Checks an eight-byte cache through its count of held bytes and its position. Writes and reads
// report the bytes they moved through their last argument and succeed when they moved at least
// one, so a short transfer counts as success. A write leaves the position behind the new bytes,
// while a load from a stream leaves it at 0.
TEST(DataCache, WritesUpToItsCapacityAndNoFurther) {
    KDataCache cache(8);
    const uint8_t bytes[] = {1, 2, 3, 4, 5};
    uint32_t put = 99;
    EXPECT_TRUE(cache.writeDataToCache(bytes, 5, put));
    EXPECT_EQ(put, 5u);
    EXPECT_TRUE(cache.writeDataToCache(bytes, 5, put));
    EXPECT_EQ(put, 3u) << "only the room that was left";
    EXPECT_EQ(cache.getCachedByteCount(), 8u);
    EXPECT_EQ(cache.getCurrentPosition(), 8u);
    // No call here can report 99, so the 0 expected below must have been stored by the refused
    // write.
    put = 99;
    EXPECT_FALSE(cache.writeDataToCache(bytes, 1, put)) << "full";
    EXPECT_EQ(put, 0u);
    KDataCache empty(8);
    EXPECT_FALSE(empty.writeDataToCache(nullptr, 1, put)) << "no source";
    EXPECT_EQ(empty.getCachedByteCount(), 0u);
}

TEST(DataCache, ReadsWhatItHoldsAndFailsWhenNothingIsLeft) {
    KDataCache cache(8);
    const uint8_t bytes[] = {1, 2, 3, 4, 5, 6, 7, 8};
    uint32_t got = 99;
    EXPECT_FALSE(cache.readDataFromCache(nullptr, 1, got)) << "nothing held yet";
    EXPECT_EQ(got, 0u);
    uint32_t put = 0;
    ASSERT_TRUE(cache.writeDataToCache(bytes, 8, put));
    // The write left the position at 8, where nothing is left to read.
    cache.setCurrentPosition(0);
    uint8_t out[3] = {};
    EXPECT_TRUE(cache.readDataFromCache(out, 3, got));
    EXPECT_EQ(got, 3u);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 3), (std::vector<uint8_t>{1, 2, 3}));
    // Without a destination the read still moves the position; of the 10 bytes asked for, 8 - 3 =
    // 5 are left.
    EXPECT_TRUE(cache.readDataFromCache(nullptr, 10, got)) << "passed over";
    EXPECT_EQ(got, 5u);
    EXPECT_EQ(cache.getCurrentPosition(), 8u);
    got = 99;
    EXPECT_FALSE(cache.readDataFromCache(out, 1, got));
    EXPECT_EQ(got, 0u);
}

TEST(DataCache, CountAndPositionStayWithinTheCapacity) {
    KDataCache cache(8);
    // One past the capacity is cut back to 8.
    cache.setCachedByteCount(9);
    cache.setCurrentPosition(9);
    EXPECT_EQ(cache.getCachedByteCount(), 8u);
    EXPECT_EQ(cache.getCurrentPosition(), 8u);
    cache.setCachedByteCount(8);
    cache.setCurrentPosition(7);
    EXPECT_EQ(cache.getCachedByteCount(), 8u);
    EXPECT_EQ(cache.getCurrentPosition(), 7u);
}

TEST(DataCache, FillsFromAStreamUpToTheEndOfTheFile) {
    KDataCache cache(8);
    EXPECT_FALSE(cache.loadCacheFromStream(nullptr));
    ScratchFile file;
    WriteBytes(file.path(), {9, 8, 7, 6, 5});
    KFileStream stream(file.path(), travik::kAccessRead);
    ASSERT_TRUE(stream.IsOpen());
    EXPECT_TRUE(cache.loadCacheFromStream(&stream));
    EXPECT_EQ(cache.getCachedByteCount(), 5u);
    EXPECT_EQ(cache.getCurrentPosition(), 0u);
    EXPECT_EQ(std::vector<uint8_t>(cache.getCacheForCompressor(), cache.getCacheForCompressor() + 5),
              (std::vector<uint8_t>{9, 8, 7, 6, 5}));
    // The first load stopped at the end of the file, so this one gets nothing and replaces the
    // count of 5 with 0.
    EXPECT_TRUE(cache.loadCacheFromStream(&stream)) << "no bytes is no failure";
    EXPECT_EQ(cache.getCachedByteCount(), 0u);
}

}  // namespace
}  // namespace travik_test
