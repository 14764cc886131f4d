// Fixed records whatever header they carry, and the operations of a fixed
// row on a session that has neither a write nor a read buffer: the record
// goes straight to the stream and comes straight back from it, by the size
// its header states.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FileStream.h"
#include "LayoutBytes.h"
#include "TestFiles.h"
#include "travik.h"
#include "travikfile.h"

namespace {

using travik_test::Bytes;
using travik_test::ScratchFile;

Bytes FixedRecord(uint32_t type, uint32_t objectSize, uint32_t seed) {
    return travik_test::MakeObject(type, objectSize, seed, travik::kBaseHeaderSize);
}

KTRObjectHeaderBase_t* Header(Bytes& record) {
    return travik_test::AsHeader(record);
}

// The header size and version a host gives a fixed record are its own: the
// record is written and read back byte for byte with them, and the object
// behind it still reads.
TEST(FixedRecordHeader, AnySizeAndVersionIsCarriedThrough) {
    struct HeaderFields {
        uint16_t size;
        uint16_t version;
    };
    for (const HeaderFields header : {HeaderFields{8, 1}, HeaderFields{16, 0}, HeaderFields{32, 9},
                                      HeaderFields{40, 0xFFFF}, HeaderFields{48, 3}}) {
        SCOPED_TRACE(std::to_string(header.size) + "/" + std::to_string(header.version));
        Bytes can = FixedRecord(1, sizeof(KTRCANMessage_t), header.size);
        travik_test::Put16(can, 4, header.size);
        travik_test::Put16(can, 6, header.version);
        Bytes follower = FixedRecord(200, 20, 1);
        ScratchFile file;
        HANDLE h = TRCreateFile(file.c_str(), TRAVIK_ACCESS_WRITE);
        ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
        Bytes written = can;
        EXPECT_TRUE(TRWriteObject(h, Header(written)));
        EXPECT_EQ(written, can);
        EXPECT_TRUE(TRWriteObject(h, Header(follower)));
        ASSERT_TRUE(TRCloseHandle(h));

        h = TRCreateFile(file.c_str(), TRAVIK_ACCESS_READ);
        ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
        EXPECT_EQ(travik_test::ReadAllObjects(h), (std::vector<Bytes>{can, follower}));
        TRCloseHandle(h);
    }
}

class UnbufferedFixedRow : public ::testing::Test {
protected:
    void SetUp() override {
        travik_test::WriteBytes(file_.path(), {});
        session_.stream = new KFileStream(file_.path(), TRAVIK_ACCESS_MODIFY);
        ASSERT_EQ(session_.readCache, nullptr);
        ASSERT_EQ(session_.writeCache, nullptr);
    }

    bool ReadBaseHeader(Bytes& record) {
        uint32_t got = 0;
        return session_.stream->Read(record.data(), 16, got) && got == 16;
    }
    uint64_t Position() {
        ULARGE_INTEGER position{};
        LARGE_INTEGER zero{};
        EXPECT_TRUE(session_.stream->Seek(zero, 1, &position));
        return position.QuadPart;
    }
    void Rewind() {
        LARGE_INTEGER zero{};
        ASSERT_TRUE(session_.stream->Seek(zero, 0, nullptr));
    }

    ScratchFile file_;
    KTRFile session_;
};

TEST_F(UnbufferedFixedRow, WriteCountsWhatTheStreamTookInBothSizes) {
    Bytes can = FixedRecord(1, sizeof(KTRCANMessage_t), 3);
    Bytes odd = FixedRecord(52, 49, 9);
    EXPECT_EQ(gEvents[1].Write(&session_, Header(can)), 1);
    EXPECT_EQ(gEvents[52].Write(&session_, Header(odd)), 1);
    EXPECT_EQ(session_.statistics.fileSize, can.size() + odd.size());
    EXPECT_EQ(session_.statistics.uncompressedFileSize, can.size() + odd.size());
    EXPECT_EQ(Position(), can.size() + odd.size()) << "no padding follows a fixed record";

    Bytes expected = can;
    expected.insert(expected.end(), odd.begin(), odd.end());
    Rewind();
    Bytes inFile(expected.size() + 1);
    uint32_t got = 0;
    ASSERT_TRUE(session_.stream->Read(inFile.data(), static_cast<uint32_t>(inFile.size()), got));
    inFile.resize(got);
    EXPECT_EQ(inFile, expected);
}

TEST_F(UnbufferedFixedRow, ReadTakesTheBodyAndSkipSeeksOverIt) {
    Bytes can = FixedRecord(1, sizeof(KTRCANMessage_t), 3);
    Bytes odd = FixedRecord(52, 49, 9);
    Bytes bare = FixedRecord(0, 16, 0);
    Bytes file = can;
    file.insert(file.end(), odd.begin(), odd.end());
    file.insert(file.end(), bare.begin(), bare.end());
    uint32_t written = 0;
    ASSERT_TRUE(session_.stream->Write(file.data(), static_cast<uint32_t>(file.size()), written));
    Rewind();

    Bytes read(can.size(), 0);
    ASSERT_TRUE(ReadBaseHeader(read));
    EXPECT_EQ(gEvents[1].Read(&session_, Header(read)), 1);
    EXPECT_EQ(read, can);
    EXPECT_EQ(gEvents[1].Free(&session_, Header(read)), 1);
    EXPECT_EQ(read, can) << "freeing a fixed record changes nothing";

    Bytes skipped(16);
    ASSERT_TRUE(ReadBaseHeader(skipped));
    EXPECT_EQ(gEvents[52].Skip(&session_, Header(skipped)->objectSize - 16), 1);
    EXPECT_EQ(Position(), can.size() + odd.size());

    // A bare header: nothing to read or skip, and nothing is.
    Bytes empty(16);
    ASSERT_TRUE(ReadBaseHeader(empty));
    EXPECT_EQ(gEvents[0].Read(&session_, Header(empty)), 1);
    EXPECT_EQ(gEvents[0].Skip(&session_, 0), 1);
    EXPECT_EQ(Position(), file.size());

    // Behind the last byte a body cannot arrive whole.
    Bytes beyond = FixedRecord(1, sizeof(KTRCANMessage_t), 0);
    EXPECT_EQ(gEvents[1].Read(&session_, Header(beyond)), 0);
}

}  // namespace
