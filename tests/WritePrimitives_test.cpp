// Write primitives at their edges: the unbuffered form (bit 0 of the flags)
// sends the bytes straight to the stream and counts them in both file
// sizes; a data block too long for any object, or with a length but no
// buffer, fails the write.
#include <gtest/gtest.h>

#include <vector>

#include "FormatConstants.h"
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

// A wide text's length in bytes is four times its count of characters: a
// count of 2^30 makes 2^32 bytes, which no block of an object can hold. Cut
// to 32 bits it would write nothing and still announce the text.
TEST(WideTextBlock, OfFourGibibytesIsRefused) {
    ScratchFile file;
    HANDLE h = TRCreateFile(file.c_str(), TRAVIK_ACCESS_WRITE);
    ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
    auto* session = static_cast<KTRFile*>(h);
    wchar_t text[2] = {L'x', 0};
    KTRTestStructure_t record{};
    record.header.base = {TRAVIK_OBJECT_SIGNATURE, travik::kObjectHeaderSize, 1,
                          static_cast<uint32_t>(sizeof record), 118};
    record.executingObjectNameLength = 1u << 30;
    record.executingObjectName = text;
    record.name = text;
    record.text = text;
    const uint32_t buffered = session->writeCache->getCachedByteCount();
    EXPECT_FALSE(TRWriteObject(h, &record.header.base));
    EXPECT_EQ(session->writeCache->getCachedByteCount(), buffered);
    EXPECT_EQ(session->statistics.objectCount, 0u);
    TRCloseHandle(h);
}

// A text with a length but no buffer fails its write, also when it is too
// long for the room left in the write buffer and would go on into the next
// container.
TEST(NullBlockWrite, LongerThanTheRoomLeftFails) {
    ScratchFile file;
    HANDLE h = TRCreateFile(file.c_str(), TRAVIK_ACCESS_WRITE);
    ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
    auto* session = static_cast<KTRFile*>(h);
    std::vector<uint8_t> frame(48, 0);
    auto* header = reinterpret_cast<KTRObjectHeaderBase_t*>(frame.data());
    *header = {TRAVIK_OBJECT_SIGNATURE, travik::kObjectHeaderSize, 1, 48, 1};
    while (session->writeCache->getCacheSize() - session->writeCache->getCachedByteCount() > 1000) {
        ASSERT_TRUE(TRWriteObject(h, header));
    }
    const uint32_t objects = session->statistics.objectCount;
    KTRAppText_t text{};
    text.header.base = {TRAVIK_OBJECT_SIGNATURE, travik::kObjectHeaderSize, 1,
                        static_cast<uint32_t>(sizeof text + 2000), 65};
    text.textLength = 2000;
    text.text = nullptr;
    EXPECT_FALSE(TRWriteObject(h, &text.header.base));
    EXPECT_EQ(session->statistics.objectCount, objects);
    TRCloseHandle(h);
}

}  // namespace
}  // namespace travik_test
