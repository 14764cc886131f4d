// A write buffer with only `room` bytes left, on a file that takes no more
// bytes from then on. A variable-length record written then goes in whole
// where it fits, and where it does not, the part that would emit a container
// fails (fixed part, a block or the padding), the write returns 0 and the
// host's record is as the write leaves it on success. Closing, which first
// emits what the buffer holds, fails; the file keeps what the last flush put
// there, byte for byte.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "FaultInjection.h"
#include "LayoutBytes.h"
#include "TestFiles.h"
#include "travik.h"

namespace travik_test {
namespace {

using travik_fault::PlanStreamFault;

void Stamp(KTRObjectHeader_t& header, uint32_t type, uint32_t objectSize) {
    header.base = {TRAVIK_OBJECT_SIGNATURE, 32, 1, objectSize, type};
    header.objectFlags = TRAVIK_TIME_ONE_NANS;
}

// A record of one type: it is made afresh for each write, and streamBytes is
// what it takes in the object stream, padding included.
struct WriteCase {
    std::string name;
    uint32_t streamBytes;
    std::function<void(std::vector<uint64_t>& record)> make;
};

void PrintTo(const WriteCase& c, std::ostream* os) {
    *os << c.name;
}

char gName[] = "abc";
char gValue[] = "de";

std::vector<WriteCase> Cases() {
    return {
        // 48 fixed bytes, 5 bytes of blocks, 1 of padding (5 AND 3).
        {"EnvironmentVariable", 54,
         [](std::vector<uint64_t>& words) {
             auto* r = reinterpret_cast<KTREnvironmentVariable_t*>(words.data());
             Stamp(r->header, 6, sizeof *r + 5);
             r->nameLength = 3;
             r->dataLength = 2;
             r->name = gName;
             r->data = reinterpret_cast<uint8_t*>(gValue);
         }},
        // 48 fixed bytes, then the texts, no padding.
        {"AttributeEvent", 53,
         [](std::vector<uint64_t>& words) {
             auto* r = reinterpret_cast<KTRAttributeEvent_t*>(words.data());
             Stamp(r->header, 131, 48 + 5);
             r->header.clientIndex = 16;
             r->text1Length = 3;
             r->text2Length = 2;
             r->text1 = gName;
             r->text2 = gValue;
             r->text3 = gName;
             r->text4 = gName;
         }},
    };
}

// A session that has flushed one object and then filled its write buffer up
// to room bytes; flushed is the file as the flush left it. The file takes
// no more bytes from now on.
HANDLE NearlyFullWriter(const ScratchFile& file, uint32_t room, Bytes& flushed) {
    PlanStreamFault({travik_fault::kEveryCall, travik_fault::StreamEffect::Eio, {}});
    HANDLE h = TRCreateFile(file.c_str(), TRAVIK_ACCESS_WRITE);
    if (h == TRAVIK_INVALID_HANDLE) return h;
    Bytes first = MakeObject(1, 48, 1, kObjectHeaderSize, TRAVIK_TIME_ONE_NANS, 10);
    EXPECT_TRUE(TRWriteObject(h, AsHeader(first)));
    EXPECT_TRUE(TRFlushFileBuffers(h, 3));
    flushed = ReadBytes(file.path());
    Bytes filler = MakeObject(200, kBlockSize - room, 2);
    EXPECT_TRUE(TRWriteObject(h, AsHeader(filler)));
    PlanStreamFault({travik_fault::kWrite, travik_fault::StreamEffect::Eio, {1, true}});
    return h;
}

// Closing alone: the buffer's container cannot be emitted.
TEST(NearlyFullWriteBuffer, ClosingFailsAndLeavesTheFlushedFile) {
    for (uint32_t room = 1; room <= 160; room += 53) {
        SCOPED_TRACE("room " + std::to_string(room));
        ScratchFile file;
        Bytes flushed;
        HANDLE h = NearlyFullWriter(file, room, flushed);
        ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
        EXPECT_FALSE(TRCloseHandle(h));
        EXPECT_TRUE(travik_fault::StreamFaultStruck());
        PlanStreamFault({});
        EXPECT_EQ(ReadBytes(file.path()), flushed);
    }
}

class RecordWriteFault : public ::testing::TestWithParam<WriteCase> {};

TEST_P(RecordWriteFault, RecordThatNeedsAContainerFailsWhereTheFileTakesNoMore) {
    const WriteCase& c = GetParam();
    // The record as a successful write leaves it.
    std::vector<uint64_t> written(16);
    {
        ScratchFile file;
        HANDLE h = TRCreateFile(file.c_str(), TRAVIK_ACCESS_WRITE);
        ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
        c.make(written);
        ASSERT_TRUE(TRWriteObject(h, reinterpret_cast<KTRObjectHeaderBase_t*>(written.data())));
        TRCloseHandle(h);
    }
    for (uint32_t room = 0; room <= c.streamBytes + 4; ++room) {
        SCOPED_TRACE("room " + std::to_string(room));
        ScratchFile file;
        Bytes flushed;
        HANDLE h = NearlyFullWriter(file, room, flushed);
        ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
        std::vector<uint64_t> record(16);
        c.make(record);
        const int result =
            TRWriteObject(h, reinterpret_cast<KTRObjectHeaderBase_t*>(record.data()));
        EXPECT_EQ(result, room >= c.streamBytes ? 1 : 0);
        EXPECT_EQ(travik_fault::StreamFaultStruck(), room < c.streamBytes);
        EXPECT_EQ(record, written) << "pointers restored, objectSize converted";
        EXPECT_FALSE(TRCloseHandle(h));
        PlanStreamFault({});
        EXPECT_EQ(ReadBytes(file.path()), flushed);
        if (HasFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, RecordWriteFault, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace travik_test
