// A session object that was never opened has no stream and no buffers: the
// primitives that need them fail without touching anything.
#include <gtest/gtest.h>

#include "travikfile.h"

namespace {

TEST(UnopenedSession, HasNoPositionRewritesNoHeaderAndBuffersNothing) {
    KTRFile session;
    uint64_t position = 7;
    EXPECT_FALSE(session.CurrentStreamPosition(position));
    EXPECT_EQ(position, 7u);
    EXPECT_FALSE(session.RewriteHeader());
    const uint8_t bytes[4] = {1, 2, 3, 4};
    uint32_t written = 9;
    EXPECT_FALSE(session.WriteToCache(bytes, sizeof bytes, written));
    EXPECT_EQ(written, 0u);
    EXPECT_TRUE(session.WriteToCache(bytes, 0, written)) << "nothing to take";
}

}  // namespace
