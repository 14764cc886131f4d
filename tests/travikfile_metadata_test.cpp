// Application metadata: opaque records cut into type-65 chunks of at most
// 2048 bytes between the host's objects, found again through the positions
// stored with the index.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "FormatConstants.h"
#include "LayoutBytes.h"
#include "LittleEndian.h"
#include "NumberedEvent.h"
#include "TestFiles.h"
#include "travik.h"
#include "travikfile.h"

namespace {

using travik::Load16;
using travik::Load32;
using travik::Load64;
using travik::Store32;
using travik::Store64;
using travik_test::MakeNumberedFrame;
using travik_test::ReadBytes;
using travik_test::ScratchFile;
using travik_test::WriteBytes;
using Bytes = std::vector<uint8_t>;

using travik_test::kIndexOffsetAt;
using travik_test::kObjectCountAt;

// Bytes that do not compress to nothing, different for every seed.
Bytes RecordData(size_t length, uint32_t seed) {
    Bytes data(length);
    // Unsigned arithmetic wraps, so the same seed gives the same bytes on every run. The added 1
    // keeps seed 0 from starting at state 0. Each byte comes from bits 16 to 23 because the low
    // bits of such a generator repeat after short cycles.
    uint32_t state = seed * 2654435761u + 1;
    for (uint8_t& byte : data) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<uint8_t>(state >> 16);
    }
    return data;
}

void Put32(Bytes& out, uint32_t value) {
    uint8_t bytes[4];
    Store32(bytes, 0, value);
    out.insert(out.end(), bytes, bytes + 4);
}

// One chunk object as it lies in the file, padding included; with another
// source, a text object of another kind.
Bytes ChunkObject(const uint8_t* text, uint32_t length, uint32_t remaining, uint8_t type,
                  uint32_t source = 2) {
    Bytes object = {'L', 'O', 'B', 'J', 32, 0, 1, 0};
    // The size field leaves the padding out, so whoever steps to the next object has to add length
    // & 3 itself, as DataObjects does.
    Put32(object, 48 + length);
    Put32(object, 65);
    Put32(object, 0);
    Put32(object, 0);
    object.insert(object.end(), 8, 0);
    Put32(object, source);
    // The word at offset 36 shares its 32 bits: the low 24 hold the bytes left, this chunk
    // included, and the top 8 the record type. 2952 bytes left of type 2 give 0x02000B88. A
    // remaining count of 2^24 or more would run into the type.
    Put32(object, remaining | uint32_t(type) << 24);
    Put32(object, length);
    Put32(object, 0);
    object.insert(object.end(), text, text + length);
    // The padding is the length modulo 4, not the distance to the next multiple of 4: a text of 5
    // bytes gets 1 byte and one of 3 bytes gets 3, so both objects take 54 bytes in the file.
    object.insert(object.end(), length & 3, 0);
    return object;
}

struct Record {
    Bytes data;
    uint8_t type;
    bool operator==(const Record& other) const { return data == other.data && type == other.type; }
};

// gtest finds this overload through the argument's type and uses it in failure messages, which
// then show size and type instead of raw bytes. Without the cast to int the type would be printed
// as a character.
void PrintTo(const Record& record, std::ostream* out) {
    *out << record.data.size() << " bytes of type " << int(record.type);
}

// An object of the data part, found by walking its containers.
struct DataObject {
    // Place of the object's first byte. An object that runs over into the next container is not
    // contiguous in the file, so adding an offset to this value holds only while the object stays
    // within one container.
    uint64_t fileOffset;  // valid for stored containers only
    Bytes bytes;          // with the padding of a text object
};

// Unpacks the data containers with zlib and splits their content into
// objects; for stored containers it also tells where each object lies.
std::vector<DataObject> DataObjects(const Bytes& file) {
    Bytes data;
    std::vector<uint64_t> fileOffsets;  // of every data byte, stored containers only
    // The walk ends where the index begins, so it needs a file closed with its index. After
    // RemoveIndexOffset the value is 0 and the result would be empty.
    const uint64_t end = Load64(file.data(), kIndexOffsetAt);
    for (uint64_t at = travik::kFileHeaderSize; at < end;) {
        EXPECT_EQ(Load32(file.data(), at + 12), 10u);
        const uint32_t objectSize = Load32(file.data(), at + 8);
        const uint32_t uncompressed = Load32(file.data(), at + 24);
        const uint8_t* payload = file.data() + at + 32;
        // Zero at offset 16 marks a stored payload, which is copied as it is; any other value is
        // unpacked as a zlib stream of objectSize - 32 bytes.
        if (Load32(file.data(), at + 16) == 0) {
            data.insert(data.end(), payload, payload + uncompressed);
            for (uint32_t i = 0; i < uncompressed; ++i) fileOffsets.push_back(at + 32 + i);
        } else {
            Bytes inflated(uncompressed);
            uLongf length = uncompressed;
            EXPECT_EQ(uncompress(inflated.data(), &length, payload, objectSize - 32), Z_OK);
            data.insert(data.end(), inflated.begin(), inflated.end());
            // Fills up with zeros so that fileOffsets keeps one entry for each byte of data; the
            // lookup by position further down relies on the two having equal length. Zero also
            // tells the caller that no file position is known.
            fileOffsets.resize(data.size(), 0);
        }
        // Containers are padded by the same size & 3 rule: one of 47 bytes is followed by 3 more,
        // and the next starts 50 bytes on.
        at += objectSize + (objectSize & 3);
    }
    std::vector<DataObject> objects;
    // Objects are split only after all containers have been joined, because an object may begin in
    // one container and end in the next. Fewer than 16 bytes at the end cannot hold the size and
    // type fields and are ignored.
    for (size_t at = 0; at + 16 <= data.size();) {
        uint32_t size = Load32(data.data(), at + 8);
        // The padding of a text object follows from its text length at offset 40, not from its
        // object size. Objects of other types are taken to have none.
        if (Load32(data.data(), at + 12) == 65) size += Load32(data.data(), at + 40) & 3;
        objects.push_back({fileOffsets[at], Bytes(data.begin() + static_cast<long>(at),
                                                  data.begin() + static_cast<long>(at + size))});
        at += size;
    }
    return objects;
}

// Enumeration callback; userData must point to a vector of Record. The bytes are copied so that
// the record outlives the call, and the return value 1 asks for the next one.
int Collect(const char* data, uint32_t length, uint8_t type, void* userData) {
    auto* records = static_cast<std::vector<Record>*>(userData);
    records->push_back({Bytes(data, data + length), type});
    return 1;
}

int StopAfterTwo(const char*, uint32_t, uint8_t, void* userData) {
    // Counts before comparing: the first call makes 1 and returns 1, the second makes 2 and
    // returns 0. The caller's counter must therefore start at 0.
    return ++*static_cast<int*>(userData) < 2;
}

class MetadataTest : public ::testing::Test {
protected:
    HANDLE Open(uint32_t access) { return TRCreateFile(file.c_str(), access); }

    // Writes frames ('F') and the records in turn ('R') in the order given.
    void Write(const std::string& order, const std::vector<Record>& records, uint32_t level = 6) {
        HANDLE handle = Open(TRAVIK_ACCESS_WRITE);
        ASSERT_NE(handle, TRAVIK_INVALID_HANDLE);
        // Level 0 gives stored containers, which the tests that patch bytes in place depend on;
        // with compressed ones DataObjects reports no file positions.
        ASSERT_TRUE(TRSetWriteOptions(handle, level, 0));
        uint32_t frames = 0;
        size_t next = 0;
        for (const char step : order) {
            if (step == 'F') {
                KTRCANMessage_t frame = MakeNumberedFrame(frames++);
                ASSERT_TRUE(TRWriteObject(handle, &frame.header.base));
            } else if (step == 'R') {
                // Each 'R' takes the next record, so records beyond the number of 'R' steps stay
                // unwritten. Too many 'R' steps make at() throw, which gtest reports as a failure.
                const Record& record = records.at(next++);
                ASSERT_TRUE(
                    TRWriteMetadata(handle, reinterpret_cast<const char*>(record.data.data()),
                                    static_cast<uint32_t>(record.data.size()), record.type));
            } else {
                // Any other character, '/' in these tests, flushes, which closes the current
                // container: "R/R/RF" puts each record into a container of its own.
                ASSERT_TRUE(TRFlushFileBuffers(handle, 1));
            }
        }
        ASSERT_TRUE(TRCloseHandle(handle));
    }

    void WriteFourRecords() {
        Write("RRRR", {{RecordData(10, 1), 1},
                       {RecordData(10, 2), 2},
                       {RecordData(10, 3), 3},
                       {RecordData(10, 4), 4}});
    }

    // A callback that returns 0 at its second call ends the enumeration,
    // which succeeds.
    void ExpectTheEnumerationToStopAfterTwo() {
        HANDLE handle = Open(TRAVIK_ACCESS_READ);
        ASSERT_NE(handle, TRAVIK_INVALID_HANDLE);
        int calls = 0;
        EXPECT_TRUE(TREnumMetadata(handle, StopAfterTwo, &calls));
        EXPECT_EQ(calls, 2);
        TRCloseHandle(handle);
    }

    std::vector<Record> Enumerate() {
        HANDLE handle = Open(TRAVIK_ACCESS_READ);
        EXPECT_NE(handle, TRAVIK_INVALID_HANDLE);
        std::vector<Record> records;
        // The ASSERT macros return without a value and so cannot be used in a function that
        // returns the records. An expectation notes the failure, and this line keeps the invalid
        // handle from being used.
        if (handle == TRAVIK_INVALID_HANDLE) return records;
        EXPECT_TRUE(TREnumMetadata(handle, Collect, &records));
        TRCloseHandle(handle);
        return records;
    }

    void RemoveIndexOffset() {
        Bytes bytes = ReadBytes(file.path());
        // Clears only the header field that leads to the index; the index itself stays in the
        // file. Call this after the file has been closed, since closing is what completes the file
        // on disk.
        Store64(bytes.data(), kIndexOffsetAt, 0);
        WriteBytes(file.path(), bytes);
    }

    ScratchFile file;
};

struct ChunkCase {
    uint32_t length;
    uint8_t type;
    // Expected chunks in file order. The first number counts the bytes from this chunk to the end
    // of the record, so it starts at the full length and drops by 2048 with each chunk.
    std::vector<std::pair<uint32_t, uint32_t>> chunks;  // remaining, text length
};

void PrintTo(const ChunkCase& param, std::ostream* out) {
    *out << param.length;
}

class MetadataChunkTest : public MetadataTest, public ::testing::WithParamInterface<ChunkCase> {};

TEST_P(MetadataChunkTest, RecordIsCutIntoChunksOfAtMost2048Bytes) {
    const ChunkCase& chunkCase = GetParam();
    const Record record{RecordData(chunkCase.length, chunkCase.length), chunkCase.type};
    // A frame on either side shows that the chunks lie exactly between their neighbours:
    // objects[0] is the first frame, chunk i is objects[i + 1], and the last frame accounts for
    // the other one in the + 2.
    Write("FRF", {record});

    const Bytes bytes = ReadBytes(file.path());
    const std::vector<DataObject> objects = DataObjects(bytes);
    ASSERT_EQ(objects.size(), chunkCase.chunks.size() + 2);
    uint32_t offset = 0;
    for (size_t i = 0; i < chunkCase.chunks.size(); ++i) {
        SCOPED_TRACE(i);
        const auto [remaining, length] = chunkCase.chunks[i];
        EXPECT_EQ(objects[i + 1].bytes,
                  ChunkObject(record.data.data() + offset, length, remaining, record.type));
        offset += length;
    }
    // Chunks are objects of the recording.
    EXPECT_EQ(Load32(bytes.data(), kObjectCountAt), chunkCase.chunks.size() + 2);

    EXPECT_EQ(Enumerate(), std::vector<Record>{record});
}

// The lengths sit around the chunk limit: 2048 must not leave an empty second chunk and 2049
// leaves one of a single byte. For 5000, 5000 - 2048 = 2952 and 2952 - 2048 = 904. Type 0xFF fills
// all eight bits above the remaining count.
INSTANTIATE_TEST_SUITE_P(
    Lengths, MetadataChunkTest,
    ::testing::Values(ChunkCase{1, 0, {{1, 1}}}, ChunkCase{2048, 3, {{2048, 2048}}},
                      ChunkCase{2049, 0xFF, {{2049, 2048}, {1, 1}}},
                      ChunkCase{5000, 7, {{5000, 2048}, {2952, 2048}, {904, 904}}}),
    [](const auto& info) { return std::to_string(info.param.length); });

TEST_F(MetadataTest, ChunksCountWhileWriting) {
    HANDLE handle = Open(TRAVIK_ACCESS_WRITE);
    ASSERT_NE(handle, TRAVIK_INVALID_HANDLE);
    const Bytes data = RecordData(5000, 1);
    ASSERT_TRUE(TRWriteMetadata(handle, reinterpret_cast<const char*>(data.data()), 5000, 1));
    KTRFileStatistics_t statistics{};
    // The size has to be filled in before the call, as it tells the library which structure the
    // caller passes.
    statistics.statisticsSize = sizeof statistics;
    ASSERT_TRUE(TRGetFileStatistics(handle, &statistics));
    EXPECT_EQ(statistics.objectCount, 3u);
    // 144 header bytes, three chunk fixed parts, the record, 904 & 3 = 0 padding.
    EXPECT_EQ(statistics.uncompressedFileSize, 144u + 3 * 48 + 5000);
    TRCloseHandle(handle);
}

TEST_F(MetadataTest, EnumerationInWritingOrderLeavesTheReadPositionAlone) {
    const std::vector<Record> records = {
        {RecordData(100, 1), 1},
        {RecordData(200000, 2), 2},  // crosses container boundaries
        {RecordData(3, 3), 3},
    };
    Write("FRFRFRF", records);

    HANDLE handle = Open(TRAVIK_ACCESS_READ);
    ASSERT_NE(handle, TRAVIK_INVALID_HANDLE);
    // Read frame 0, the chunk of record 0 and frame 1.
    for (int i = 0; i < 3; ++i) {
        uint8_t object[64] = {};
        ASSERT_TRUE(TRPeekObject(handle, reinterpret_cast<KTRObjectHeaderBase_t*>(object)));
        auto* header = reinterpret_cast<KTRObjectHeaderBase_t*>(object);
        ASSERT_TRUE(TRReadObjectSecure(handle, header, sizeof object));
        TRFreeObject(handle, header);
    }
    KTRFileStatistics_t before{};
    before.statisticsSize = sizeof before;
    // Taken before both enumerations, so that the later comparison with one read in between shows
    // that neither of them counted its own reading.
    ASSERT_TRUE(TRGetFileStatistics(handle, &before));

    std::vector<Record> found;
    ASSERT_TRUE(TREnumMetadata(handle, Collect, &found));
    EXPECT_EQ(found, records);

    // Between a peek and its read, too.
    KTRAppText_t chunk;
    std::memset(&chunk, 0, sizeof chunk);
    // Two frames and the single chunk of record 0 have been read, so this peek meets the first of
    // the 98 chunks of record 1. The enumeration that follows must keep the peeked header valid
    // for the read after it.
    ASSERT_TRUE(TRPeekObject(handle, &chunk.header.base));
    ASSERT_EQ(chunk.header.base.objectType, 65u);
    found.clear();
    ASSERT_TRUE(TREnumMetadata(handle, Collect, &found));
    EXPECT_EQ(found, records);
    ASSERT_TRUE(TRReadObjectSecure(handle, &chunk.header.base, sizeof chunk));
    EXPECT_EQ(chunk.source, 2u);
    EXPECT_EQ(chunk.reserved1, 200000u | 2u << 24);
    ASSERT_EQ(chunk.textLength, 2048u);
    EXPECT_EQ(Bytes(chunk.text, chunk.text + 2048),
              Bytes(records[1].data.begin(), records[1].data.begin() + 2048));
    // Comes after the comparison because the text belongs to the object that was read and is given
    // up here.
    TRFreeObject(handle, &chunk.header.base);

    KTRFileStatistics_t after{};
    after.statisticsSize = sizeof after;
    ASSERT_TRUE(TRGetFileStatistics(handle, &after));
    EXPECT_EQ(after.objectsRead, before.objectsRead + 1);

    // The rest of the file: 97 more chunks of record 1, frame 2, record 2, frame 3.
    std::vector<uint32_t> types;
    uint8_t object[64];
    auto* header = reinterpret_cast<KTRObjectHeaderBase_t*>(object);
    // The peek fails at the end of the file, which ends the loop. Of the 98 chunks of record 1 one
    // has been read: 97 full chunks make 198656 bytes, and the last carries the remaining 1344.
    while (TRPeekObject(handle, header)) {
        ASSERT_TRUE(TRSkipObject(handle, header));
        types.push_back(header->objectType);
    }
    std::vector<uint32_t> expected(97, 65);
    expected.insert(expected.end(), {1, 65, 1});
    EXPECT_EQ(types, expected);
    TRCloseHandle(handle);
}

// More records than one index object has room for positions.
TEST_F(MetadataTest, ManyRecordsComeBackInWritingOrder) {
    std::vector<Record> records;
    std::string order;
    for (uint32_t i = 0; i < 300; ++i) {
        // Lengths run from 1 to 2094, so the records from i = 293 on need two chunks. The type
        // wraps at 256 and repeats from there, but length and data still tell the records apart.
        records.push_back({RecordData(1 + i * 7, i), static_cast<uint8_t>(i)});
        order += "FR";
    }
    Write(order, records);
    EXPECT_EQ(Enumerate(), records);
}

TEST_F(MetadataTest, CallbackReturningZeroEndsTheEnumerationWithSuccess) {
    WriteFourRecords();
    ExpectTheEnumerationToStopAfterTwo();
}

// A record that begins where a full write buffer ends: its position names
// the end of one container, and reading it goes on into the next.
TEST_F(MetadataTest, RecordBeginningBehindAFullWriteBuffer) {
    HANDLE handle = Open(TRAVIK_ACCESS_WRITE);
    ASSERT_NE(handle, TRAVIK_INVALID_HANDLE);
    struct Wide {
        KTRObjectHeader_t header;
        uint8_t payload[32];
    } wide;
    std::memset(&wide, 0, sizeof wide);
    wide.header.base = {TRAVIK_OBJECT_SIGNATURE, travik::kObjectHeaderSize, 1, sizeof wide, 1};
    // Objects of 64 bytes divide the container size without remainder: 2048 of them make 131072
    // bytes. The record written next then starts exactly at the end of the buffer rather than
    // somewhere inside it.
    for (uint32_t i = 0; i < travik::kContainerData / 64; ++i) {
        ASSERT_TRUE(TRWriteObject(handle, &wide.header.base));
    }
    const Record record{RecordData(5000, 9), 9};
    ASSERT_TRUE(
        TRWriteMetadata(handle, reinterpret_cast<const char*>(record.data.data()), 5000, 9));
    KTRCANMessage_t frame = MakeNumberedFrame(0);
    ASSERT_TRUE(TRWriteObject(handle, &frame.header.base));
    ASSERT_TRUE(TRCloseHandle(handle));

    // Guards the setup: offset 24 of the first container holds its uncompressed size. Any other
    // value would mean that the record does not begin on the boundary and the check below proves
    // less.
    ASSERT_EQ(Load32(ReadBytes(file.path()).data(), travik::kFileHeaderSize + 24),
              131072u);  // the first container
    EXPECT_EQ(Enumerate(), std::vector<Record>{record});
}

// Without an index the records are found by reading from the start, which
// ends at the first object that is not text.
struct ScanCase {
    const char* order;
    size_t recordsFound;
};

void PrintTo(const ScanCase& param, std::ostream* out) {
    *out << param.order;
}

class MetadataScanTest : public MetadataTest, public ::testing::WithParamInterface<ScanCase> {};

TEST_P(MetadataScanTest, WithoutIndexOnlyRecordsBeforeTheFirstOtherObjectAreFound) {
    std::vector<Record> records;
    // Each record is longer than 2048 bytes and takes two chunks, so the scan also has to join
    // chunks, and in "R/R/FR" to go on into the next container.
    for (uint8_t i = 0; i < 3; ++i) records.push_back({RecordData(3000 + i, i), i});
    Write(GetParam().order, records);
    RemoveIndexOffset();
    const std::vector<Record> found = Enumerate();
    EXPECT_EQ(found,
              std::vector<Record>(records.begin(),
                                  records.begin() + static_cast<long>(GetParam().recordsFound)));
}

INSTANTIATE_TEST_SUITE_P(Orders, MetadataScanTest,
                         ::testing::Values(ScanCase{"RRFR", 2}, ScanCase{"FRRR", 0},
                                           ScanCase{"RRR", 3}, ScanCase{"R/R/FR", 2}),
                         [](const auto& info) {
                             // gtest accepts only letters, digits and underscores in the name of a
                             // parameterized test, so the flush marks have to be replaced.
                             std::string name = info.param.order;
                             std::replace(name.begin(), name.end(), '/', '_');
                             return name;
                         });

// A callback that returns 0 ends a scan without an index the same way.
TEST_F(MetadataTest, CallbackReturningZeroEndsAScanWithoutIndex) {
    WriteFourRecords();
    RemoveIndexOffset();
    ExpectTheEnumerationToStopAfterTwo();
}

TEST_F(MetadataTest, WritingOutsideWriteModeFailsAndWritesNothing) {
    Write("FRF", {{RecordData(10, 1), 1}});
    const Bytes before = ReadBytes(file.path());
    const char data[3] = {1, 2, 3};
    for (const uint32_t access : {TRAVIK_ACCESS_READ, TRAVIK_ACCESS_MODIFY}) {
        HANDLE handle = Open(access);
        ASSERT_NE(handle, TRAVIK_INVALID_HANDLE);
        EXPECT_FALSE(TRWriteMetadata(handle, data, sizeof data, 1));
        TRCloseHandle(handle);
        // Compared after closing, so that a change made while the session is being closed would
        // show up as well.
        EXPECT_EQ(ReadBytes(file.path()), before);
    }
}

TEST_F(MetadataTest, GatesRefuseMissingArgumentsOnValidHandles) {
    HANDLE handle = Open(TRAVIK_ACCESS_WRITE);
    ASSERT_NE(handle, TRAVIK_INVALID_HANDLE);
    const char data[3] = {1, 2, 3};
    EXPECT_FALSE(TRWriteMetadata(handle, nullptr, 3, 1));
    EXPECT_FALSE(TRWriteMetadata(handle, data, 0, 1));
    std::vector<Record> found;
    EXPECT_FALSE(TREnumMetadata(handle, Collect, &found));  // not a reading session
    KTRFileStatistics_t statistics{};
    statistics.statisticsSize = sizeof statistics;
    ASSERT_TRUE(TRGetFileStatistics(handle, &statistics));
    // The refused calls must leave nothing behind: no object counted, and no size beyond the 144
    // bytes of the file header.
    EXPECT_EQ(statistics.objectCount, 0u);
    EXPECT_EQ(statistics.uncompressedFileSize, 144u);
    ASSERT_TRUE(TRCloseHandle(handle));

    handle = Open(TRAVIK_ACCESS_READ);
    ASSERT_NE(handle, TRAVIK_INVALID_HANDLE);
    EXPECT_FALSE(TREnumMetadata(handle, nullptr, &found));
    // A file without records is not an error: the enumeration succeeds and the callback is never
    // called.
    EXPECT_TRUE(TREnumMetadata(handle, Collect, &found));
    EXPECT_TRUE(found.empty());
    TRCloseHandle(handle);
}

// Behind the gates the session refuses the same missing arguments itself.
TEST_F(MetadataTest, SessionRefusesMissingArgumentsByItself) {
    HANDLE handle = Open(TRAVIK_ACCESS_WRITE);
    ASSERT_NE(handle, TRAVIK_INVALID_HANDLE);
    // The handle is the session object itself, so the cast reaches the methods without passing
    // through the checks of the exported functions.
    auto* session = static_cast<KTRFile*>(handle);
    const char data[3] = {1, 2, 3};
    EXPECT_FALSE(session->WriteAppMetadata(nullptr, 3, 1));
    EXPECT_FALSE(session->WriteAppMetadata(data, 0, 1));
    // A position noted before the arguments are checked would end up in the index without a record
    // behind it.
    EXPECT_EQ(session->metadataPositions.size(), 0u);
    ASSERT_TRUE(TRCloseHandle(handle));

    handle = Open(TRAVIK_ACCESS_READ);
    ASSERT_NE(handle, TRAVIK_INVALID_HANDLE);
    EXPECT_FALSE(static_cast<KTRFile*>(handle)->EnumAppMetadata(nullptr, nullptr));
    TRCloseHandle(handle);
}

TEST_F(MetadataTest, LargestRecordIsTakenAndOneByteMoreIsRefused) {
    HANDLE handle = Open(TRAVIK_ACCESS_WRITE);
    ASSERT_NE(handle, TRAVIK_INVALID_HANDLE);
    ASSERT_TRUE(TRSetWriteOptions(handle, 1, 0));
    // One byte more than the largest record. The remaining count has 24 bits, so 16777215 is the
    // largest length it can hold; 16777216 would already change the type in the top byte.
    const Bytes data = RecordData(16777216, 5);
    EXPECT_FALSE(TRWriteMetadata(handle, reinterpret_cast<const char*>(data.data()), 16777216, 5));
    EXPECT_FALSE(
        TRWriteMetadata(handle, reinterpret_cast<const char*>(data.data()), 0xFFFFFFFFu, 5));
    KTRFileStatistics_t statistics{};
    statistics.statisticsSize = sizeof statistics;
    ASSERT_TRUE(TRGetFileStatistics(handle, &statistics));
    EXPECT_EQ(statistics.objectCount, 0u);
    EXPECT_EQ(statistics.uncompressedFileSize, 144u);

    EXPECT_TRUE(TRWriteMetadata(handle, reinterpret_cast<const char*>(data.data()), 16777215, 5));
    ASSERT_TRUE(TRGetFileStatistics(handle, &statistics));
    // 16777215 bytes make 8191 full chunks and a last one of 2047 bytes.
    EXPECT_EQ(statistics.objectCount, 8192u);
    ASSERT_TRUE(TRCloseHandle(handle));

    const std::vector<Record> found = Enumerate();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].type, 5);
    EXPECT_TRUE(found[0].data == Bytes(data.begin(), data.end() - 1));
}

// Damage to the middle chunk of the second of three records; the
// enumeration passes over that record and delivers the others.
struct ChunkDamage {
    const char* what;
    // The bytes replace those already there, so the file keeps its length and everything behind
    // the chunk stays in place.
    size_t offset;  // into the chunk object
    Bytes bytes;
};

void PrintTo(const ChunkDamage& param, std::ostream* out) {
    *out << param.what;
}

class DamagedChunkTest : public MetadataTest, public ::testing::WithParamInterface<ChunkDamage> {};

TEST_P(DamagedChunkTest, DamagedRecordIsPassedOver) {
    const std::vector<Record> records = {
        {RecordData(100, 1), 1}, {RecordData(5000, 2), 2}, {RecordData(10, 3), 3}};
    // Level 0 keeps the containers stored, so that a position in the data is also a position in
    // the file and the chunk can be patched without packing it again.
    Write("FRFRFRF", records, 0);
    Bytes bytes = ReadBytes(file.path());
    uint64_t middle = 0;
    for (const DataObject& object : DataObjects(bytes)) {
        // The middle chunk is recognised by its type and its word at offset 36: 5000 - 2048 = 2952
        // bytes left of record type 2. Neither of the other two records is long enough to match.
        if (Load32(object.bytes.data(), 12) == 65 &&
            Load32(object.bytes.data(), 36) == (2952u | 2u << 24)) {
            middle = object.fileOffset;
        }
    }
    // No object can lie at position 0, where the file header is, so 0 means that the chunk was not
    // found.
    ASSERT_NE(middle, 0u);
    std::copy(GetParam().bytes.begin(), GetParam().bytes.end(),
              bytes.begin() + static_cast<long>(middle + GetParam().offset));
    WriteBytes(file.path(), bytes);

    // The first chunk of the damaged record is intact, yet no part of that record may be
    // delivered.
    EXPECT_EQ(Enumerate(), (std::vector<Record>{records[0], records[2]}));
}

// A text length of 3000 would take in the whole last chunk of the record.
INSTANTIATE_TEST_SUITE_P(
    Damages, DamagedChunkTest,
    ::testing::Values(ChunkDamage{"not_a_text_object", 12, {66, 0, 0, 0}},
                      ChunkDamage{"no_signature", 0, {'X'}},
                      ChunkDamage{"object_larger_than_the_file", 8, {0xF0, 0xFF, 0xFF, 0x7F}},
                      ChunkDamage{"text_longer_than_the_object", 40, {0xB8, 0x0B, 0, 0}}),
    [](const auto& info) { return std::string(info.param.what); });

// The stored positions are read from the file. One that leads nowhere is
// passed over; a move that fails must not read from wherever reading was.
struct PositionDamage {
    const char* what;
    const char* order;
    bool keepContainer;  // else the container position below
    uint64_t container;
    // Counts in the unpacked data of the container, not in the file.
    uint32_t offset;
};

void PrintTo(const PositionDamage& param, std::ostream* out) {
    *out << param.what;
}

class DamagedPositionTest : public MetadataTest,
                            public ::testing::WithParamInterface<PositionDamage> {};

TEST_P(DamagedPositionTest, PositionThatLeadsNowhereIsPassedOver) {
    const PositionDamage& damage = GetParam();
    const std::vector<Record> records = {
        {RecordData(100, 1), 1}, {RecordData(5000, 2), 2}, {RecordData(10, 3), 3}};
    Write(damage.order, records, 0);
    Bytes bytes = ReadBytes(file.path());
    // The index section: one stored container, the kind-0 object (56 bytes),
    // then the kind-1 object whose list starts at its offset 48 + 12.
    const uint64_t list = Load64(bytes.data(), kIndexOffsetAt) + 32 + 56;
    ASSERT_EQ(Load32(bytes.data(), list + 12), 115u);
    ASSERT_EQ(Load16(bytes.data(), list + 22), 1u);
    // Each entry takes 16 bytes, with the container position in the first 8 and the offset in the
    // next 4. Skipping one entry leads to that of the second record.
    const uint64_t second = list + 48 + 12 + 16;
    if (!damage.keepContainer) Store64(bytes.data(), second, damage.container);
    Store32(bytes.data(), second + 8, damage.offset);
    WriteBytes(file.path(), bytes);

    EXPECT_EQ(Enumerate(), (std::vector<Record>{records[0], records[2]}));
}

// In "FRFRFRF" a frame follows the first record, so reading on after a failed move would find no
// record anyway. In "RRR" the second record follows directly, and reading on would deliver it;
// only this order exposes a move whose failure is ignored.
INSTANTIATE_TEST_SUITE_P(
    Positions, DamagedPositionTest,
    ::testing::Values(PositionDamage{"beyond_the_file", "FRFRFRF", false, uint64_t(1) << 40, 0},
                      PositionDamage{"file_header", "FRFRFRF", false, 0, 0},
                      PositionDamage{"offset_beyond_the_container", "FRFRFRF", true, 0, 0x7FFFFFFF},
                      PositionDamage{"not_at_a_record", "FRFRFRF", true, 0, 0},
                      PositionDamage{"beyond_the_file_records_adjacent", "RRR", false,
                                     uint64_t(1) << 40, 0},
                      PositionDamage{"file_header_records_adjacent", "RRR", false, 0, 0},
                      PositionDamage{"offset_beyond_records_adjacent", "RRR", true, 0, 0x7FFFFFFF}),
    [](const auto& info) { return std::string(info.param.what); });

// A file cut inside its data has no index left; the records before the cut
// are still found from the start.
TEST_F(MetadataTest, TruncatedFileKeepsTheRecordsBeforeTheCut) {
    const std::vector<Record> records = {
        {RecordData(100, 1), 1}, {RecordData(5000, 2), 2}, {RecordData(10, 3), 3}};
    Write("R/R/RF", records);
    Bytes bytes = ReadBytes(file.path());
    // The third container holds the last record.
    uint64_t at = travik::kFileHeaderSize;
    // Steps over the first two containers by their size and padding, which leaves at on the header
    // of the third.
    for (int i = 0; i < 2; ++i) {
        const uint32_t objectSize = Load32(bytes.data(), at + 8);
        at += objectSize + (objectSize & 3);
    }
    // Keeps the 32 header bytes of the third container and 8 bytes of its payload. The index
    // offset in the file header is unchanged and now points beyond the end of the file.
    bytes.resize(at + 40);
    WriteBytes(file.path(), bytes);
    EXPECT_EQ(Enumerate(), (std::vector<Record>{records[0], records[1]}));
}

// Texts of other sources between (and before) the chunks of a record are
// passed over; the chunks are joined, and the enumeration leaves reading
// and objectsRead as they were.
TEST_F(MetadataTest, ChunksAreJoinedAcrossTextsOfOtherSources) {
    const Bytes record = RecordData(3000, 4);
    const Bytes other = RecordData(8, 5);
    Bytes bytes = travik_test::FileHeaderBytes(0);
    // The objects are laid straight behind the file header, without containers. The text of 5
    // bytes has one byte of padding, so the second chunk is found only if that is stepped over.
    // The chunks carry 2048 + 952 = 3000 bytes.
    for (const Bytes& object :
         {ChunkObject(other.data(), 8, 0, 0, 1), ChunkObject(record.data(), 2048, 3000, 9),
          ChunkObject(other.data(), 5, 0, 0, 7), ChunkObject(record.data() + 2048, 952, 952, 9)}) {
        travik_test::Append(bytes, object);
    }
    // The frame is the first object that is not text and so ends the scan.
    KTRCANMessage_t frame = MakeNumberedFrame(0);
    bytes.insert(bytes.end(), reinterpret_cast<const uint8_t*>(&frame),
                 reinterpret_cast<const uint8_t*>(&frame) + sizeof frame);
    WriteBytes(file.path(), bytes);

    HANDLE handle = Open(TRAVIK_ACCESS_READ);
    ASSERT_NE(handle, TRAVIK_INVALID_HANDLE);
    std::vector<Record> found;
    ASSERT_TRUE(TREnumMetadata(handle, Collect, &found));
    EXPECT_EQ(found, (std::vector<Record>{{record, 9}}));
    EXPECT_EQ(static_cast<KTRFile*>(handle)->statistics.objectsRead, 0u);
    KTRAppText_t text;
    std::memset(&text, 0, sizeof text);
    ASSERT_TRUE(TRPeekObject(handle, &text.header.base));
    ASSERT_TRUE(TRReadObjectSecure(handle, &text.header.base, sizeof text));
    // Source 1 belongs to the very first object, so the enumeration has put reading back to the
    // start.
    EXPECT_EQ(text.source, 1u);
    TRFreeObject(handle, &text.header.base);
    TRCloseHandle(handle);
}

// A record without bytes is delivered by the scan of a file without index
// but passed over where the stored positions lead to it.
TEST_F(MetadataTest, EmptyRecordIsDeliveredOnlyByTheScan) {
    HANDLE handle = Open(TRAVIK_ACCESS_WRITE);
    ASSERT_NE(handle, TRAVIK_INVALID_HANDLE);
    auto* session = static_cast<KTRFile*>(handle);
    KTRAppText_t empty;
    std::memset(&empty, 0, sizeof empty);
    empty.header.base = {TRAVIK_OBJECT_SIGNATURE, travik::kObjectHeaderSize, 1, sizeof empty, 65};
    empty.source = TRAVIK_APPTEXT_METADATA;
    // No bytes left in the low 24 bits, and record type 3 above them.
    empty.reserved1 = 3u << 24;
    char nothing = 0;
    empty.text = &nothing;
    // Written through TRWriteObject, the record gets no position of its own, so one is added by
    // hand. This has to happen before the write: the byte count of the cache is then where the
    // object begins, and afterwards it would be where it ends.
    session->metadataPositions.push_back(
        {session->positionOfLastContainer, session->writeCache->getCachedByteCount()});
    ASSERT_TRUE(TRWriteObject(handle, &empty.header.base));
    const Record full{RecordData(10, 6), 4};
    ASSERT_TRUE(TRWriteMetadata(handle, reinterpret_cast<const char*>(full.data.data()), 10, 4));
    ASSERT_TRUE(TRCloseHandle(handle));

    // The same file is read twice, first through the stored positions and then, with the index
    // offset cleared, by the scan, so the differing results come from the way of finding records
    // alone.
    EXPECT_EQ(Enumerate(), std::vector<Record>{full});
    RemoveIndexOffset();
    EXPECT_EQ(Enumerate(), (std::vector<Record>{{{}, 3}, full}));
}

}  // namespace
