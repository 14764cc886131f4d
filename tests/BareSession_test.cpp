// A session whose buffers are missing (opening failed part-way, or a
// session built by hand) refuses what needs them instead of reaching for
// them: each operation with its access mode set and no buffer behind it.
#include <gtest/gtest.h>

#include <memory>

#include "travik.h"
#include "travikfile.h"

namespace travik_test {
namespace {

std::unique_ptr<KTRFile> BareSession(uint32_t accessMode) {
    auto session = std::make_unique<KTRFile>();
    session->accessMode = accessMode;
    return session;
}

TEST(BareSession, WritersWithoutAWriteBufferWriteNothing) {
    auto session = BareSession(TRAVIK_ACCESS_WRITE);
    const char data[4] = {1, 2, 3, 4};
    EXPECT_FALSE(session->WriteAppMetadata(data, sizeof data, 1));
    EXPECT_TRUE(session->metadataPositions.empty());
    EXPECT_FALSE(session->WriteLoggingComment());
    // Nothing to emit is no failure.
    EXPECT_TRUE(session->StreamFlush());
    EXPECT_EQ(session->statistics.fileSize, 0u);
    EXPECT_EQ(session->statistics.uncompressedFileSize, 0u);
}

TEST(BareSession, EnumerationWithoutAContainerBufferIsRefused) {
    auto session = BareSession(TRAVIK_ACCESS_READ);
    int calls = 0;
    const TREnumMetadataCallback count = [](const char*, uint32_t, uint8_t, void* user) {
        ++*static_cast<int*>(user);
        return 1;
    };
    EXPECT_FALSE(session->EnumAppMetadata(count, &calls));
    EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace travik_test
