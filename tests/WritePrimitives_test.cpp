// The write primitive's unbuffered form: bit 0 of its flags sends the bytes
// straight to the stream, past the write buffer, and counts them in both
// file sizes.
#include <gtest/gtest.h>

#include "TestFiles.h"
#include "travik.h"
#include "travikfile.h"

namespace travik_test {
namespace {

class UnbufferedWrite : public ::testing::Test {
protected:
    void SetUp() override {
        h_ = TRCreateFile(file_.c_str(), TRAVIK_ACCESS_WRITE);
        ASSERT_NE(h_, TRAVIK_INVALID_HANDLE);
        session_ = static_cast<KTRFile*>(h_);
        fileSize_ = session_->statistics.fileSize;
        uncompressed_ = session_->statistics.uncompressedFileSize;
    }
    void TearDown() override { TRCloseHandle(h_); }

    void ExpectCounted(uint64_t bytes) {
        EXPECT_EQ(session_->statistics.fileSize, fileSize_ + bytes);
        EXPECT_EQ(session_->statistics.uncompressedFileSize, uncompressed_ + bytes);
        EXPECT_EQ(session_->writeCache->getCachedByteCount(), 0u) << "the buffer is passed by";
    }

    ScratchFile file_;
    HANDLE h_ = TRAVIK_INVALID_HANDLE;
    KTRFile* session_ = nullptr;
    uint64_t fileSize_ = 0;
    uint64_t uncompressed_ = 0;
};

TEST_F(UnbufferedWrite, GoesStraightToTheStream) {
    const uint8_t bytes[] = {'a', 'b', 'c', 'd', 'e'};
    uint64_t before = 0;
    ASSERT_TRUE(session_->CurrentStreamPosition(before));
    EXPECT_TRUE(session_->Write(1, bytes, sizeof bytes));
    uint64_t after = 0;
    ASSERT_TRUE(session_->CurrentStreamPosition(after));
    EXPECT_EQ(after, before + sizeof bytes);
    ExpectCounted(sizeof bytes);
}

TEST_F(UnbufferedWrite, OfNoBytesSucceedsAndOfNoDataFails) {
    const uint8_t byte = 0;
    EXPECT_TRUE(session_->Write(1, &byte, 0));
    EXPECT_FALSE(session_->Write(1, nullptr, 4));
    ExpectCounted(0);
}

}  // namespace
}  // namespace travik_test
