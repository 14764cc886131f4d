// The scratch block a session lends to the record it reads: grown to the
// next power of two above the need, never shrunk, lent to one record at a
// time; further records get heap blocks, and VTT control records always do.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "RecordHeader.h"
#include "TestFiles.h"
#include "travik.h"
#include "travikfile.h"

namespace {

using travik_test::ScratchFile;

// A test writes its records first, calls Reopen once, then reads them in the order written. An
// invalid handle marks a session that is not open, which is how TearDown knows what is left to
// close.
class ScratchBlockTest : public ::testing::Test {
protected:
    void SetUp() override {
        writer_ = TRCreateFile(path_.c_str(), TRAVIK_ACCESS_WRITE);
        ASSERT_NE(writer_, TRAVIK_INVALID_HANDLE);
    }
    void TearDown() override {
        if (writer_ != TRAVIK_INVALID_HANDLE) TRCloseHandle(writer_);
        if (reader_ != TRAVIK_INVALID_HANDLE) TRCloseHandle(reader_);
    }

    // Every payload byte equals the length (modulo 256), so a test can tell from the content which
    // packet it has been given.
    void WritePacket(uint32_t length) {
        std::vector<uint8_t> data(length, static_cast<uint8_t>(length));
        KTRMOSTPkt_t packet{};
        travik::FillRecordHeader(packet.header, 32, 72 + length);
        packet.pktDataLength = length;
        packet.pktData = data.data();
        EXPECT_TRUE(TRWriteObject(writer_, &packet.header.base));
    }
    // The name is stored without its terminator and nameLength does not count one. The data
    // pointer and its length stay zero, so the name is the record's only block.
    void WriteVariable(const char* name) {
        std::vector<char> text(name, name + std::strlen(name));
        KTREnvironmentVariable_t variable{};
        travik::FillRecordHeader(variable.header, 6, 56 + static_cast<uint32_t>(text.size()));
        variable.nameLength = static_cast<uint32_t>(text.size());
        variable.name = text.data();
        EXPECT_TRUE(TRWriteObject(writer_, &variable.header.base));
    }
    void WriteVtt(uint16_t length) {
        std::vector<uint8_t> data(length, 0x77);
        KTRVttCtrl_t control{};
        travik::FillRecordHeader(control.header, 117, 48 + length);
        control.dataLength = length;
        control.data = data.data();
        EXPECT_TRUE(TRWriteObject(writer_, &control.header.base));
    }

    // Closes the writer and opens the file for reading.
    void Reopen() {
        // The writer has to be closed before the file is complete enough to read. Its handle is
        // then reset so that TearDown does not close it a second time.
        ASSERT_TRUE(TRCloseHandle(writer_));
        writer_ = TRAVIK_INVALID_HANDLE;
        reader_ = TRCreateFile(path_.c_str(), TRAVIK_ACCESS_READ);
        ASSERT_NE(reader_, TRAVIK_INVALID_HANDLE);
    }
    // The record is cleared first, so no pointer from an earlier read survives in it. The peek
    // fills in the header that the read then works from.
    template <typename Record>
    void ReadNext(Record& record) {
        std::memset(&record, 0, sizeof record);
        ASSERT_TRUE(TRPeekObject(reader_, &record.header.base));
        ASSERT_TRUE(TRReadObjectSecure(reader_, &record.header.base, sizeof record));
    }
    template <typename Record>
    void Free(Record& record) {
        EXPECT_TRUE(TRFreeObject(reader_, &record.header.base));
    }
    // Refers into the open read session, so it can be used only after Reopen and as long as the
    // reader is open.
    KScratchCache& Scratch() { return static_cast<KTRFile*>(reader_)->objectScratch; }

    ScratchFile path_;
    HANDLE writer_ = TRAVIK_INVALID_HANDLE;
    HANDLE reader_ = TRAVIK_INVALID_HANDLE;
};

// The three lengths are chosen for an ordinary growth, a need that is itself a power of two, and a
// need smaller than the block already there.
TEST_F(ScratchBlockTest, GrowsToThePowerOfTwoAboveTheNeedAndNeverShrinks) {
    WritePacket(100);
    WritePacket(128);
    WritePacket(64);
    Reopen();

    KTRMOSTPkt_t packet;
    ReadNext(packet);
    EXPECT_EQ(Scratch().capacity, 128u);
    EXPECT_EQ(packet.pktData, Scratch().buffer);
    EXPECT_EQ(Scratch().inUse, 1u);
    Free(packet);
    EXPECT_EQ(Scratch().inUse, 0u);

    ReadNext(packet);
    // A need of exactly 128 does not fit the 128-byte block: the capacity goes to the power of two
    // strictly above it, 256.
    EXPECT_EQ(Scratch().capacity, 256u);
    EXPECT_EQ(packet.pktData, Scratch().buffer);
    // Taken after the growth, since the larger block may lie at another address.
    const uint8_t* grown = Scratch().buffer;
    EXPECT_EQ(packet.pktData[127], 128);
    Free(packet);

    ReadNext(packet);
    // 64 bytes alone would call for 128, yet capacity and address both stay as they were.
    EXPECT_EQ(Scratch().capacity, 256u);
    EXPECT_EQ(packet.pktData, grown);
    Free(packet);
    EXPECT_EQ(Scratch().inUse, 0u);
}

class HeldRecordsTest : public ScratchBlockTest, public ::testing::WithParamInterface<bool> {};

// Two records are held at once and given back in either order, then a third is read to see that
// the scratch block can be lent again.
TEST_P(HeldRecordsTest, SecondRecordGetsAHeapBlockAndEitherMayBeFreedFirst) {
    const bool firstFreedFirst = GetParam();
    WriteVariable("first");
    WriteVariable("second");
    WriteVariable("third");
    Reopen();

    KTREnvironmentVariable_t first, second, third;
    ReadNext(first);
    ReadNext(second);
    EXPECT_EQ(first.name, reinterpret_cast<char*>(Scratch().buffer));
    EXPECT_NE(second.name, reinterpret_cast<char*>(Scratch().buffer));
    // Both names are checked after the second read, which shows that it did not overwrite the
    // block lent to the first. The terminators these comparisons need were added on reading, as
    // the file holds none.
    EXPECT_STREQ(first.name, "first");
    EXPECT_STREQ(second.name, "second");
    if (firstFreedFirst) {
        Free(first);
        Free(second);
    } else {
        Free(second);
        // Giving back the heap block must not touch the lending count, because the first record
        // still points into the scratch block.
        EXPECT_EQ(Scratch().inUse, 1u);
        Free(first);
    }
    EXPECT_EQ(Scratch().inUse, 0u);

    ReadNext(third);
    EXPECT_EQ(third.name, reinterpret_cast<char*>(Scratch().buffer));
    Free(third);
}

INSTANTIATE_TEST_SUITE_P(FreeOrder, HeldRecordsTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "FirstFreedFirst" : "SecondFreedFirst";
                         });

// A caller record shorter than the type's record gets the leading bytes.
// One that does not hold the whole first pointer field could never give the
// block back, so the read gives it back itself and the scratch block is
// free for the next record instead of staying lent for good.
struct ShortVariableRecordCase {
    size_t size;
    bool holdsBlock;  // the caller's record holds the first pointer field
};

// Without this GoogleTest would print the case as raw bytes, padding included.
void PrintTo(const ShortVariableRecordCase& c, std::ostream* os) {
    *os << c.size << "-byte record";
}

class ShortVariableRecordTest : public ScratchBlockTest,
                                public ::testing::WithParamInterface<ShortVariableRecordCase> {};

// Whatever the caller's record size, the scratch block must be free again at the end: either the
// read has already returned it, or the caller does so through the pointer it received.
TEST_P(ShortVariableRecordTest, FirstPointerOutsideTheRecordGivesTheBlockBack) {
    const ShortVariableRecordCase c = GetParam();
    WriteVariable("short");
    WriteVariable("next");
    Reopen();

    // The buffer has room for the full record although the read is told a smaller size, and the
    // 0xCC pattern makes any write beyond that size visible. The alignment lets the same bytes
    // serve as a header.
    alignas(8) uint8_t bytes[sizeof(KTREnvironmentVariable_t)];
    std::memset(bytes, 0xCC, sizeof bytes);
    auto* header = reinterpret_cast<KTRObjectHeaderBase_t*>(bytes);
    ASSERT_TRUE(TRPeekObject(reader_, header));
    ASSERT_TRUE(TRReadObjectSecure(reader_, header, c.size));
    // The header still states the full size from the file, 56 + 5 = 61, and not the shortened size
    // of the caller's record.
    EXPECT_EQ(header->objectSize, 56u + 5u);
    for (size_t i = c.size; i < sizeof bytes; ++i) ASSERT_EQ(bytes[i], 0xCC) << "byte " << i;
    // The length can be checked only when the record reaches the start of the following field,
    // dataLength, and so holds all of nameLength.
    if (c.size >= offsetof(KTREnvironmentVariable_t, dataLength)) {
        uint32_t nameLength;
        std::memcpy(&nameLength, bytes + offsetof(KTREnvironmentVariable_t, nameLength), 4);
        EXPECT_EQ(nameLength, 5u);
    }
    if (c.holdsBlock) {
        char* name;
        // The pointer is copied out of the byte buffer instead of being read through a record
        // type, as the record is incomplete.
        std::memcpy(&name, bytes + offsetof(KTREnvironmentVariable_t, name), sizeof name);
        EXPECT_EQ(name, reinterpret_cast<char*>(Scratch().buffer));
        EXPECT_EQ(std::string(name, 5), "short");
        EXPECT_EQ(Scratch().inUse, 1u);
        EXPECT_TRUE(TRFreeObject(reader_, header));
    }
    EXPECT_EQ(Scratch().inUse, 0u);

    KTREnvironmentVariable_t next;
    ReadNext(next);
    EXPECT_EQ(next.name, reinterpret_cast<char*>(Scratch().buffer));
    EXPECT_STREQ(next.name, "next");
    Free(next);
}

// Size 16 is the bare base header and 32 the full one. 44 cuts through the name pointer, 48 is the
// first size here that holds it whole, and 55 stops one byte short of the 56 that precede the name
// in the object size.
INSTANTIATE_TEST_SUITE_P(Sizes, ShortVariableRecordTest,
                         ::testing::Values(ShortVariableRecordCase{16, false},
                                           ShortVariableRecordCase{32, false},
                                           ShortVariableRecordCase{44, false},
                                           ShortVariableRecordCase{48, true},
                                           ShortVariableRecordCase{55, true}),
                         [](const ::testing::TestParamInfo<ShortVariableRecordCase>& info) {
                             // The size is the whole test name suffix, so no two cases may share a
                             // size.
                             return "Size" + std::to_string(info.param.size);
                         });

// The control records are read with the scratch block not yet allocated and later with it lent, so
// both states are covered.
TEST_F(ScratchBlockTest, VttControlAlwaysHasAHeapBufferOfItsOwn) {
    WriteVtt(5);
    WriteVtt(0);
    WriteVariable("held");
    WriteVtt(3);
    Reopen();

    KTRVttCtrl_t control;
    ReadNext(control);
    EXPECT_EQ(Scratch().inUse, 0u);
    // No earlier record has needed the scratch block, so a null buffer shows that the control
    // record did not even cause it to be allocated.
    EXPECT_EQ(Scratch().buffer, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(control.data, control.data + 5), std::vector<uint8_t>(5, 0x77));
    Free(control);

    ReadNext(control);
    // A data length of 0 still yields a non-null pointer.
    EXPECT_NE(control.data, nullptr);
    Free(control);

    KTREnvironmentVariable_t held;
    ReadNext(held);
    ReadNext(control);
    EXPECT_NE(control.data, Scratch().buffer);
    Free(control);
    EXPECT_EQ(Scratch().inUse, 1u) << "freeing the control record leaves the scratch block lent";
    Free(held);
    EXPECT_EQ(Scratch().inUse, 0u);
}

// The record is deliberately left unfreed. TearDown closes the reader while the lending count is
// still 1, so the release happens there, after the test body.
TEST_F(ScratchBlockTest, ClosingReleasesABlockStillLent) {
    WriteVariable("kept");
    Reopen();
    KTREnvironmentVariable_t kept;
    ReadNext(kept);
    EXPECT_EQ(Scratch().inUse, 1u);
    // No free: the session's end releases the scratch block (the leak
    // checker of the sanitizer build sees to it).
}

}  // namespace
