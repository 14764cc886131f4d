// The read primitive of the variable-length readers at its edges: with bit 0
// of the flags it reads straight from the stream, past the read buffer,
// where a null destination passes over the bytes and a length of 0 reads
// nothing.
#include <gtest/gtest.h>

#include "LayoutBytes.h"
#include "TestFiles.h"
#include "travik.h"
#include "travikfile.h"

namespace travik_test {
namespace {

// A file header and then bytes that tell their own offset: byte i of the
// file is i * 7 mod 251 behind the header, so more than a read buffer of them.
class DirectRead : public ::testing::Test {
protected:
    static uint8_t ByteAt(uint64_t offset) { return static_cast<uint8_t>(offset * 7 % 251); }
    void SetUp() override {
        Bytes bytes = FileHeaderBytes(0);
        for (uint64_t at = bytes.size(); at < kFileHeaderBytes + 2 * kBlockSize; ++at) {
            bytes.push_back(ByteAt(at));
        }
        length_ = bytes.size();
        WriteBytes(file_.path(), bytes);
        h_ = TRCreateFile(file_.c_str(), TRAVIK_ACCESS_READ);
        ASSERT_NE(h_, TRAVIK_INVALID_HANDLE);
        session_ = static_cast<KTRFile*>(h_);
        ASSERT_TRUE(session_->CurrentStreamPosition(at_));
        ASSERT_LT(at_ + 200, length_);
    }
    void TearDown() override { TRCloseHandle(h_); }

    Bytes Expected(uint64_t from, size_t count) {
        Bytes expected;
        for (uint64_t at = from; at < from + count; ++at) expected.push_back(ByteAt(at));
        return expected;
    }

    ScratchFile file_;
    HANDLE h_ = TRAVIK_INVALID_HANDLE;
    KTRFile* session_ = nullptr;
    uint64_t length_ = 0;
    uint64_t at_ = 0;  // the stream's position once the read buffer was filled
};

TEST_F(DirectRead, ReadsAndPassesOverTheStreamPastTheBuffer) {
    const uint8_t* buffered =
        session_->readCache->getCacheForCompressor() + session_->readCache->getCurrentPosition();
    const Bytes next(buffered, buffered + 8);
    Bytes got(8);
    ASSERT_TRUE(session_->Read(1, got.data(), 8));
    EXPECT_EQ(got, Expected(at_, 8));
    EXPECT_TRUE(session_->Read(1, nullptr, 100));
    EXPECT_TRUE(session_->Read(1, got.data(), 0));
    ASSERT_TRUE(session_->Read(1, got.data(), 8));
    EXPECT_EQ(got, Expected(at_ + 108, 8));
}

TEST_F(DirectRead, FailsWhenTheFileEndsBeforeTheLastByte) {
    const uint64_t left = length_ - at_;
    EXPECT_TRUE(session_->Read(1, nullptr, static_cast<uint32_t>(left - 4)));
    Bytes got(8);
    EXPECT_FALSE(session_->Read(1, got.data(), 8));
}

}  // namespace
}  // namespace travik_test
