// The file header: what opening reads from headers of every size, the
// defaults a new file gets, the statistics handed to the host and the
// setters that change the header of a file being written.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "travik.h"
#include "travikfile.h"

namespace {

using travik_test::MakePipeWithReader;
using travik_test::ReadBytes;
using travik_test::ScratchFile;
using travik_test::WriteBytes;
using Bytes = std::vector<uint8_t>;
using travik::kFileHeaderSize;

// Stores the low `width` bytes of `value`, lowest byte first, so 5050600 (0x4D10E8) in 4 bytes
// becomes E8 10 4D 00. It overwrites in place and never grows the vector, so offset + width must
// already lie within it.
void Put(Bytes& bytes, size_t offset, uint64_t value, size_t width) {
    for (size_t i = 0; i < width; ++i) bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Eight 16-bit fields fill the 16 bytes exactly; fewer leave zeros at the end, and a ninth would
// write past the vector. The year 2021 (0x07E5) is stored as E5 07.
Bytes SystemTimeBytes(std::initializer_list<uint16_t> fields) {
    Bytes bytes(16);
    size_t offset = 0;
    for (uint16_t field : fields) {
        Put(bytes, offset, field, 2);
        offset += 2;
    }
    return bytes;
}

// The header fields that opening copies into the statistics: where each lies
// in the header and in the statistics record, and the value these tests give it.
struct CopiedField {
    const char* name;
    size_t headerOffset;
    size_t statisticsOffset;
    // Its length doubles as the width of the field, which decides whether a short header covers
    // the field completely.
    Bytes value;
};

// The same table fills the header images and the expected statistics, so a field added here is
// both written and checked. It is built once, on the first call.
const std::vector<CopiedField>& CopiedFields() {
    static const std::vector<CopiedField> fields = {
        {"applicationId", 12, 4, {0x21}},
        {"applicationMajor", 14, 5, {0x22}},
        {"applicationMinor", 15, 6, {0x23}},
        {"applicationBuild", 36, 7, {0x24}},
        {"fileSize", 16, 8, {0x45, 0x23, 0x01, 0, 0, 0, 0, 0}},
        {"uncompressedFileSize", 24, 16, {0x21, 0x43, 0x05, 0, 0, 0, 0, 0}},
        {"objectCount", 32, 24, {77, 0, 0, 0}},
        {"measurementStartTime", 40, 32, SystemTimeBytes({2021, 6, 2, 1, 12, 30, 15, 250})},
        {"lastObjectTime", 56, 48, SystemTimeBytes({2021, 6, 2, 1, 13, 0, 0, 5})},
    };
    return fields;
}

// A full header image with the given size field and every copied
// field set; the trailing section offsets stay 0.
Bytes HeaderImage(uint32_t headerSize) {
    Bytes image(kFileHeaderSize, 0);
    std::memcpy(image.data(), "LOGG", 4);
    Put(image, 4, headerSize, 4);
    Put(image, 8, 5050600, 4);
    // The compression level sits between applicationId at 12 and applicationMajor at 14. It is not
    // among the copied fields, so it is set by hand.
    image[13] = 6;
    for (const CopiedField& field : CopiedFields()) {
        std::copy(field.value.begin(), field.value.end(), image.begin() + field.headerOffset);
    }
    return image;
}

// A CAN frame outside any container: the reader takes raw objects too.
Bytes FrameObject() {
    Bytes object(48, 0);
    std::memcpy(object.data(), "LOBJ", 4);
    Put(object, 4, 32, 2);  // headerSize
    Put(object, 6, 1, 2);   // headerVersion
    Put(object, 8, 48, 4);  // objectSize
    Put(object, 12, 1, 4);  // objectType
    Put(object, 16, TRAVIK_TIME_ONE_NANS, 4);
    Put(object, 24, 123456, 8);
    object[36] = 8;  // dlc
    return object;
}

// The file as a writer with this header size would lay it out: as much of
// the image as the size covers, filler up to the size, then one object.
Bytes FileWithHeaderSize(uint32_t headerSize) {
    const Bytes image = HeaderImage(headerSize);
    // The limit keeps the copy inside the 144-byte image when the size is larger. With size 9 the
    // file gets the signature, the size field and just the first byte of the number at offset 8.
    Bytes bytes(image.begin(), image.begin() + std::min<size_t>(headerSize, kFileHeaderSize));
    // The filler is not zero, so a read or a rewrite that strays past the image shows up in a
    // comparison.
    if (headerSize > kFileHeaderSize) bytes.resize(headerSize, 0xEE);
    const Bytes object = FrameObject();
    bytes.insert(bytes.end(), object.begin(), object.end());
    return bytes;
}

// The statistics a read session must report for a header of that size:
// only fields the header covers completely are known.
Bytes ExpectedStatistics(uint32_t headerSize) {
    Bytes statistics(136, 0);
    // The record's own size comes from the caller and not from the header, so it is expected even
    // when no field is covered.
    Put(statistics, 0, 136, 4);
    for (const CopiedField& field : CopiedFields()) {
        // A field counts only if its last byte is inside the header. applicationId ends at 13, so
        // sizes 9 and 12 yield no field at all; lastObjectTime ends at 72, so 128 already yields
        // every one.
        if (field.headerOffset + field.value.size() > headerSize) continue;
        std::copy(field.value.begin(), field.value.end(),
                  statistics.begin() + field.statisticsOffset);
    }
    return statistics;
}

// The size has to be set before the call because the getter copies no more bytes than it
// announces. A failed call is reported with EXPECT, since ASSERT cannot be used in a function that
// returns a value.
Bytes StatisticsBytes(HANDLE handle) {
    KTRFileStatistics_t statistics{};
    statistics.statisticsSize = sizeof statistics;
    EXPECT_EQ(1, TRGetFileStatistics(handle, &statistics));
    const auto* raw = reinterpret_cast<const uint8_t*>(&statistics);
    return Bytes(raw, raw + sizeof statistics);
}

Bytes HeaderImageOf(HANDLE handle) {
    // The handle is the session object itself, so the cast reaches the header held in memory,
    // which may differ from the one on disk.
    const auto* raw = reinterpret_cast<const uint8_t*>(&static_cast<KTRFile*>(handle)->fileHeader);
    return Bytes(raw, raw + sizeof(KTRFileHeader));
}

// There is no range check here: the caller must know that offset + length fits, which is why tests
// assert the file size before slicing.
Bytes Slice(const Bytes& bytes, size_t offset, size_t length) {
    return Bytes(bytes.begin() + offset, bytes.begin() + offset + length);
}

class HeaderTest : public testing::Test {
protected:
    // The content is written anew before each open, so a loop can use the one scratch path for all
    // its cases.
    HANDLE Open(const Bytes& content, uint32_t access) {
        WriteBytes(file.path(), content);
        return TRCreateFile(file.c_str(), access);
    }

    ScratchFile file;
};

TEST_F(HeaderTest, AcceptedHeaderSizes) {
    // 9 is the smallest size taken, as 8 is among the rejected ones. 143, 144 and 145 lie around
    // the end of the image, and 200 adds 56 bytes of filler.
    for (uint32_t headerSize : {9u, 12u, 128u, 143u, 144u, 145u, 200u}) {
        SCOPED_TRACE(headerSize);
        const Bytes content = FileWithHeaderSize(headerSize);
        HANDLE handle = Open(content, TRAVIK_ACCESS_READ);
        ASSERT_NE(TRAVIK_INVALID_HANDLE, handle);

        EXPECT_EQ(ExpectedStatistics(headerSize), StatisticsBytes(handle));
        // The image holds what the header covers, zeros beyond it.
        const size_t covered = std::min<size_t>(headerSize, kFileHeaderSize);
        Bytes image(kFileHeaderSize, 0);
        std::copy(content.begin(), content.begin() + covered, image.begin());
        EXPECT_EQ(image, HeaderImageOf(handle));

        // The first object lies right behind the header, whatever its size.
        const KTRFile* session = static_cast<KTRFile*>(handle);
        EXPECT_EQ(headerSize, session->positionOfLastContainer);
        EXPECT_EQ(headerSize, session->dataStartPosition.containerPosition);
        EXPECT_EQ(0u, session->dataStartPosition.containerOffset);
        KTRObjectHeaderBase_t peeked{};
        ASSERT_EQ(1, TRPeekObject(handle, &peeked));
        const auto* raw = reinterpret_cast<const uint8_t*>(&peeked);
        EXPECT_EQ(Slice(FrameObject(), 0, 16), Bytes(raw, raw + 16));
        EXPECT_EQ(1, TRCloseHandle(handle));
    }
}

// A stored container (method 0) holding the frame, 32 + 48 bytes.
Bytes StoredContainer() {
    Bytes container(32, 0);
    std::memcpy(container.data(), "LOBJ", 4);
    // This field says 16, yet the stored data begins at byte 32; the container's own fields take
    // up the 16 bytes between.
    Put(container, 4, 16, 2);       // headerSize
    Put(container, 6, 1, 2);        // headerVersion
    Put(container, 8, 32 + 48, 4);  // objectSize
    Put(container, 12, 10, 4);      // objectType
    Put(container, 24, 48, 4);      // uncompressedDataSize
    const Bytes object = FrameObject();
    container.insert(container.end(), object.begin(), object.end());
    return container;
}

TEST_F(HeaderTest, ContainerRightBehindTheHeader) {
    for (uint32_t headerSize : {9u, 128u, 144u, 200u}) {
        SCOPED_TRACE(headerSize);
        Bytes content = FileWithHeaderSize(headerSize);
        // Removes the 48-byte frame that the helper appended, so that the container starts exactly
        // at headerSize.
        content.resize(content.size() - 48);
        const Bytes container = StoredContainer();
        content.insert(content.end(), container.begin(), container.end());
        HANDLE handle = Open(content, TRAVIK_ACCESS_READ);
        ASSERT_NE(TRAVIK_INVALID_HANDLE, handle);

        KTRObjectHeaderBase_t peeked{};
        ASSERT_EQ(1, TRPeekObject(handle, &peeked));
        const auto* raw = reinterpret_cast<const uint8_t*>(&peeked);
        // The peek must deliver the frame inside, with object type 1, and not the container around
        // it, whose type is 10.
        EXPECT_EQ(Slice(FrameObject(), 0, 16), Bytes(raw, raw + 16));
        EXPECT_EQ(headerSize, static_cast<KTRFile*>(handle)->positionOfLastContainer);
        EXPECT_EQ(1, TRCloseHandle(handle));
    }
}

struct RejectedHeader {
    std::string name;
    Bytes content;
};

std::vector<RejectedHeader> RejectedHeaders() {
    Bytes wrongSignature = FileWithHeaderSize(kFileHeaderSize);
    wrongSignature[3] = 'X';
    Bytes lowerCase = FileWithHeaderSize(kFileHeaderSize);
    std::memcpy(lowerCase.data(), "logg", 4);
    Bytes shortHeader = FileWithHeaderSize(kFileHeaderSize);
    shortHeader.resize(100);
    Bytes shortExtra = FileWithHeaderSize(200);
    // The 144 bytes of the image are complete here; only 30 of the 56 extra bytes promised by the
    // size field are missing.
    shortExtra.resize(170);
    Bytes hugeSize = FileWithHeaderSize(kFileHeaderSize);
    Put(hugeSize, 4, 0x7FFFFFFF, 4);
    std::vector<RejectedHeader> cases = {
        {"empty file", {}},
        {"7 bytes", Slice(FileWithHeaderSize(kFileHeaderSize), 0, 7)},
        {"wrong signature", wrongSignature},
        {"lower-case signature", lowerCase},
        {"header shorter than its size", shortHeader},
        {"extra header bytes missing", shortExtra},
        {"size beyond the file", hugeSize},
    };
    // 8 would cover just the signature and the size field and is still refused. The two largest
    // values would turn negative if they were taken as signed.
    for (uint32_t size : {0u, 4u, 7u, 8u, 0x80000000u, 0xFFFFFFFFu}) {
        Bytes content = FileWithHeaderSize(kFileHeaderSize);
        Put(content, 4, size, 4);
        cases.push_back({"header size field " + std::to_string(size), content});
    }
    return cases;
}

TEST_F(HeaderTest, RejectedHeadersFailAndLeaveTheFileAlone) {
    for (const RejectedHeader& c : RejectedHeaders()) {
        for (uint32_t access : {TRAVIK_ACCESS_READ, TRAVIK_ACCESS_MODIFY}) {
            SCOPED_TRACE(testing::Message() << c.name << ", access " << std::hex << access);
            EXPECT_EQ(TRAVIK_INVALID_HANDLE, Open(c.content, access));
            // This matters most for the modify access, which could write: a refused file must keep
            // every byte.
            EXPECT_EQ(c.content, ReadBytes(file.path()));
        }
    }
}

TEST_F(HeaderTest, NewFileGetsTheDefaultHeader) {
    HANDLE handle = TRCreateFile(file.c_str(), TRAVIK_ACCESS_WRITE);
    ASSERT_NE(TRAVIK_INVALID_HANDLE, handle);

    // On disk as soon as the file is open, without any flush by the host.
    Bytes expected(kFileHeaderSize, 0);
    std::memcpy(expected.data(), "LOGG", 4);
    Put(expected, 4, kFileHeaderSize, 4);
    Put(expected, 8, 5050600, 4);
    expected[13] = 6;
    // The file is read while the handle is still open, so the header cannot have come from
    // closing.
    EXPECT_EQ(expected, ReadBytes(file.path()));
    EXPECT_EQ(1, TRCloseHandle(handle));
}

TEST_F(HeaderTest, FileThatCannotTakeTheHeaderIsNotOpened) {
    // A device that accepts the open but refuses every byte written.
    if (!std::ifstream("/dev/full")) GTEST_SKIP() << "no /dev/full";
    EXPECT_EQ(TRAVIK_INVALID_HANDLE, TRCreateFile("/dev/full", TRAVIK_ACCESS_WRITE));
}

TEST_F(HeaderTest, PipeIsNotOpenedForWriting) {
    // The header of a file that has no position could never be rewritten.
    const int reader = MakePipeWithReader(file.path());
    // Opening a pipe for writing needs a reader at the other end; without one the open would block
    // or fail for a reason other than the one tested.
    ASSERT_GE(reader, 0);
    EXPECT_EQ(TRAVIK_INVALID_HANDLE, TRCreateFile(file.c_str(), TRAVIK_ACCESS_WRITE));
    uint8_t buffer[kFileHeaderSize];
    // A read of 0 means end of file: nothing is buffered and no writer still holds the pipe open.
    EXPECT_EQ(0, read(reader, buffer, sizeof buffer)) << "no byte went into the pipe";
    close(reader);
}

// The caller's record of statisticsSize bytes; the library may fill at most
// its first 136.
struct LargeStatistics {
    KTRFileStatistics_t record;
    uint8_t beyond[64];
};
// Padding between or after the members would shift the bytes compared with the 200-byte vector
// below.
static_assert(sizeof(LargeStatistics) == 200, "caller record of 200 bytes");

void ExpectStatisticsCopy(HANDLE handle, const Bytes& expected) {
    using Getter = BOOL (*)(HANDLE, KTRFileStatistics_t*);
    const Getter kGetters[] = {TRGetFileStatistics, TRGetFileStatisticsEx};
    for (Getter getter : kGetters) {
        for (uint32_t size : {0u, 48u, 136u, 200u}) {
            SCOPED_TRACE(testing::Message()
                         << (getter == TRGetFileStatistics ? "" : "Ex ") << size);
            LargeStatistics caller;
            // The pattern marks every byte the library leaves alone. With size 48 the copy must
            // stop right before lastObjectTime; with size 200 the last 64 bytes must still be
            // 0xA5.
            std::memset(&caller, 0xA5, sizeof caller);
            caller.record.statisticsSize = size;
            ASSERT_EQ(1, getter(handle, &caller.record));

            const auto* raw = reinterpret_cast<const uint8_t*>(&caller);
            const size_t filled = std::min<size_t>(size, 136);
            Bytes want(200, 0xA5);
            std::copy(expected.begin(), expected.begin() + filled, want.begin());
            // The expected bytes begin with 136, but the caller's own size must survive the call.
            // With size 0 this field is the only part that differs from the pattern.
            Put(want, 0, size, 4);
            EXPECT_EQ(want, Bytes(raw, raw + sizeof caller));
        }
    }
}

TEST_F(HeaderTest, StatisticsOfAReadSessionCopyAtMost136Bytes) {
    HANDLE handle = Open(FileWithHeaderSize(kFileHeaderSize), TRAVIK_ACCESS_READ);
    ASSERT_NE(TRAVIK_INVALID_HANDLE, handle);
    ExpectStatisticsCopy(handle, ExpectedStatistics(kFileHeaderSize));
    EXPECT_EQ(1, TRCloseHandle(handle));
}

TEST_F(HeaderTest, StatisticsOfANewFile) {
    HANDLE handle = TRCreateFile(file.c_str(), TRAVIK_ACCESS_WRITE);
    ASSERT_NE(TRAVIK_INVALID_HANDLE, handle);
    // SYSTEMTIME puts the day of the week before the day, so this is Tuesday, 1 June 2021, at
    // 12:00.
    const SYSTEMTIME start{2021, 6, 2, 1, 12, 0, 0, 0};
    ASSERT_EQ(1, TRSetMeasurementStartTime(handle, &start));

    // The start time goes to the header only; the statistics keep zeros.
    Bytes expected(136, 0);
    Put(expected, 0, 136, 4);
    Put(expected, 8, kFileHeaderSize, 8);   // fileSize
    Put(expected, 16, kFileHeaderSize, 8);  // uncompressedFileSize
    ExpectStatisticsCopy(handle, expected);
    EXPECT_EQ(1, TRCloseHandle(handle));
}

TEST_F(HeaderTest, GettersRefuseANullRecord) {
    HANDLE handle = TRCreateFile(file.c_str(), TRAVIK_ACCESS_WRITE);
    ASSERT_NE(TRAVIK_INVALID_HANDLE, handle);
    EXPECT_EQ(0, TRGetFileStatistics(handle, nullptr));
    EXPECT_EQ(0, TRGetFileStatisticsEx(handle, nullptr));
    EXPECT_EQ(1, TRCloseHandle(handle));
}

TEST_F(HeaderTest, SettersChangeHeaderOfANewFile) {
    HANDLE handle = TRCreateFile(file.c_str(), TRAVIK_ACCESS_WRITE);
    ASSERT_NE(TRAVIK_INVALID_HANDLE, handle);
    const SYSTEMTIME start{2021, 6, 2, 1, 12, 0, 0, 0};
    EXPECT_EQ(0, TRSetMeasurementStartTime(handle, nullptr));
    EXPECT_EQ(1, TRSetMeasurementStartTime(handle, &start));
    EXPECT_EQ(1, TRSetApplication(handle, 0x31, 0x32, 0x33, 0x34));
    // The four application values are neighbours in the statistics, whereas in the header the
    // compression level comes after the first and the build lies apart at byte 36.
    EXPECT_EQ(Bytes({0x31, 0x32, 0x33, 0x34}), Slice(StatisticsBytes(handle), 4, 4));
    EXPECT_EQ(1, TRCloseHandle(handle));

    const Bytes bytes = ReadBytes(file.path());
    ASSERT_GE(bytes.size(), 144u);
    // The 6 in second place shows that setting the application left the default compression level
    // untouched.
    EXPECT_EQ(Bytes({0x31, 6, 0x32, 0x33}), Slice(bytes, 12, 4));
    EXPECT_EQ(0x34, bytes[36]);
    EXPECT_EQ(SystemTimeBytes({2021, 6, 2, 1, 12, 0, 0, 0}), Slice(bytes, 40, 16));
}

TEST_F(HeaderTest, CompressionLevelIsLimitedToNine) {
    struct Case {
        uint32_t requested;
        uint8_t stored;
    };
    // 256 would become 0 if it were cut to a byte before being limited, so the limit has to be
    // applied to the full 32-bit value.
    const Case kCases[] = {{0, 0},  {1, 1},  {5, 5},   {8, 8},         {9, 9},
                           {10, 9}, {12, 9}, {256, 9}, {0xFFFFFFFF, 9}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.requested);
        HANDLE handle = TRCreateFile(file.c_str(), TRAVIK_ACCESS_WRITE);
        ASSERT_NE(TRAVIK_INVALID_HANDLE, handle);
        ASSERT_EQ(1, TRSetWriteOptions(handle, c.requested, 0));
        ASSERT_EQ(1, TRCloseHandle(handle));
        const Bytes bytes = ReadBytes(file.path());
        ASSERT_GE(bytes.size(), 144u);
        EXPECT_EQ(c.stored, bytes[13]);
    }
}

// Only the bytes the header's size covers are written back, at most the
// the kFileHeaderSize bytes of the image; filler behind a longer header stays.
TEST_F(HeaderTest, RewriteCoversTheHeaderSizeAtMost144Bytes) {
    for (uint32_t headerSize : {128u, 144u, 200u}) {
        SCOPED_TRACE(headerSize);
        const Bytes content = FileWithHeaderSize(headerSize);
        HANDLE handle = Open(content, TRAVIK_ACCESS_MODIFY);
        ASSERT_NE(TRAVIK_INVALID_HANDLE, handle);
        auto* session = static_cast<KTRFile*>(handle);
        // The two sizes are set in the statistics and not in the header image: the rewrite has to
        // carry them over to header offsets 16 and 24.
        session->statistics.fileSize = 0x1122334455667788u;
        session->statistics.uncompressedFileSize = 0x0102030405060708u;
        session->fileHeader.commentSize = 0x77;
        // This is the last byte of the image, at offset 143, and so tells whether the rewrite
        // reaches the full 144 bytes.
        session->fileHeader.reserved2[55] = 0x99;
        ASSERT_TRUE(session->RewriteHeader());
        EXPECT_EQ(1, TRCloseHandle(handle));

        Bytes want = content;
        Put(want, 16, 0x1122334455667788u, 8);
        Put(want, 24, 0x0102030405060708u, 8);
        Put(want, 84, 0x77, 4);
        // With a 128-byte header, offset 143 is already byte 15 of the first object, and writing
        // the image in full would damage it.
        if (headerSize >= kFileHeaderSize) want[kFileHeaderSize - 1] = 0x99;
        EXPECT_EQ(want, ReadBytes(file.path()));
    }
}

TEST_F(HeaderTest, SettersRefuseReadAndModifySessions) {
    const Bytes content = FileWithHeaderSize(kFileHeaderSize);
    for (uint32_t access : {TRAVIK_ACCESS_READ, TRAVIK_ACCESS_MODIFY}) {
        SCOPED_TRACE(access);
        HANDLE handle = Open(content, access);
        ASSERT_NE(TRAVIK_INVALID_HANDLE, handle);
        // Both snapshots are taken before the setters run, so a setter that returns 0 but still
        // changes something is caught.
        const Bytes statistics = StatisticsBytes(handle);
        const Bytes image = HeaderImageOf(handle);

        const SYSTEMTIME start{2030, 1, 2, 1, 0, 0, 0, 0};
        EXPECT_EQ(0, TRSetApplication(handle, 9, 9, 9, 9));
        EXPECT_EQ(0, TRSetWriteOptions(handle, 1, 1));
        EXPECT_EQ(0, TRSetMeasurementStartTime(handle, &start));
        EXPECT_EQ(0, TRSetMeasurementStartTime(handle, nullptr));

        EXPECT_EQ(statistics, StatisticsBytes(handle));
        EXPECT_EQ(image, HeaderImageOf(handle));
        EXPECT_EQ(0u, static_cast<KTRFile*>(handle)->writeOptionFlags);
        EXPECT_EQ(1, TRCloseHandle(handle));
        // Checked after closing, so that a header written back by the close of a modify session
        // would be noticed too.
        EXPECT_EQ(content, ReadBytes(file.path()));
    }
}

}  // namespace
