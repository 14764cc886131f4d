// Writing and reading objects through the exported functions: objects
// across containers, explicit flushes, the running statistics, short caller
// records, and calls that a session's mode does not allow.
#include <gtest/gtest.h>

#include <ostream>

#include "ForwardingStream.h"
#include "LayoutBytes.h"
#include "NumberedEvent.h"
#include "TestFiles.h"
#include "travik.h"
#include "travikfile.h"

namespace travik_test {
namespace {

// Keeps one scratch file and one handle to it and moves the pair through a life cycle: Create
// opens a write session, Write adds objects, Close or Reopen ends the session so that buffered
// objects go out, and Reopen then reads the same path from its start. The tests compare what comes
// back with the objects they wrote, with containers built directly with zlib, and with the running
// statistics. Some also reach through the handle into the session object to read or alter its
// internal state. The handle must be TRAVIK_INVALID_HANDLE whenever no session is open, because
// both Reopen and TearDown decide by it whether to close.
class ObjectStreamTest : public ::testing::Test {
protected:
    // Closes the session when a test ends with it still open, also after a fatal assertion has cut
    // the test short. The result is not checked, so a test that cares about closing must call
    // Close or TRCloseHandle itself.
    void TearDown() override {
        if (handle != TRAVIK_INVALID_HANDLE) TRCloseHandle(handle);
    }

    // A fatal assertion in a helper leaves the helper and not the test that called it, so after a
    // failed open the test body still runs on with the invalid handle.
    void Create() {
        handle = TRCreateFile(file.c_str(), TRAVIK_ACCESS_WRITE);
        ASSERT_NE(handle, TRAVIK_INVALID_HANDLE);
    }
    // Takes the object by value because the exported call wants a mutable header pointer; the
    // caller's copy stays untouched and can serve as the expected value later.
    void Write(Bytes object) { ASSERT_TRUE(TRWriteObject(handle, AsHeader(object))); }
    void Close() {
        ASSERT_TRUE(TRCloseHandle(handle));
        handle = TRAVIK_INVALID_HANDLE;
    }
    // Closing first sends the write buffer out and completes the file. On a read session the same
    // call serves as a rewind: the new session starts again at the first object with objectsRead
    // at 0.
    void Reopen() {
        if (handle != TRAVIK_INVALID_HANDLE) Close();
        handle = TRCreateFile(file.c_str(), TRAVIK_ACCESS_READ);
        ASSERT_NE(handle, TRAVIK_INVALID_HANDLE);
    }
    // Writes the objects into a new file and opens it for reading.
    void WriteFile(const std::vector<Bytes>& objects) {
        Create();
        for (const Bytes& object : objects) Write(object);
        Reopen();
    }
    // The handle is the address of the session object itself, which lets tests see fields that no
    // exported function returns.
    KTRFile* Session() const { return static_cast<KTRFile*>(handle); }

    ScratchFile file;
    HANDLE handle = TRAVIK_INVALID_HANDLE;
};

// --- Objects across containers ---------------------------------------------

TEST_F(ObjectStreamTest, ObjectsAcrossTwoAndThreeContainersReadBackWhole) {
    // 100000 + 200000 bytes: the second object runs through the whole second
    // buffer into the third; the third crosses no boundary.
    const std::vector<Bytes> objects = {MakeObject(1, 100000, 1), MakeObject(1, 200000, 2),
                                        MakeObject(300, 500, 3), MakeObject(1, 70000, 4)};
    // The stream is 370500 bytes long. The second object spans bytes 100000 to 300000: 31072 of
    // them complete the first buffer of 131072, 131072 fill the second and 37856 open the third.
    // The last two objects end at 370500, short of the third buffer's end at 393216, hence three
    // containers.
    WriteFile(objects);
    const Bytes bytes = ReadBytes(file.path());
    // The header's value at offset 72 bounds the walk, so that containers lying behind the host's
    // objects are not counted.
    const auto containers = ParseContainers(bytes, kFileHeaderBytes, Get64(bytes, 72));
    ASSERT_EQ(containers.size(), 3u);

    KTRObjectHeaderBase_t header{};
    for (size_t i = 0; i < objects.size(); ++i) {
        SCOPED_TRACE("object " + std::to_string(i));
        ASSERT_TRUE(TRPeekObject(handle, &header));
        Bytes object(header.objectSize);
        // The read expects the peeked header at the start of the caller's record, so it is copied
        // there before the call.
        std::memcpy(object.data(), &header, sizeof header);
        ASSERT_TRUE(TRReadObjectSecure(handle, AsHeader(object), object.size()));
        EXPECT_EQ(FirstDifference(object, 0, objects[i], 0, objects[i].size()), -1);
        // The second object ends in the third container, so reading it must have moved the
        // session's container position there, past the second container that it used up whole.
        if (i == 1) {
            EXPECT_EQ(Session()->positionOfLastContainer, containers[2].offset);
        }
    }
    EXPECT_FALSE(TRPeekObject(handle, &header));
}

TEST_F(ObjectStreamTest, SkippingAnObjectAcrossContainersLandsOnTheNextObject) {
    const std::vector<Bytes> objects = {MakeObject(1, 100000, 1), MakeObject(1, 200000, 2),
                                        MakeObject(1, 600, 3)};
    WriteFile(objects);
    KTRObjectHeaderBase_t header{};
    // The second skip starts at byte 100000 of the stream and must end at 300000, which means
    // leaving the first container, passing the whole second one and stopping 37856 bytes into the
    // third.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(TRPeekObject(handle, &header));
        ASSERT_TRUE(TRSkipObject(handle, &header));
    }
    EXPECT_EQ(ReadAllObjects(handle), std::vector<Bytes>{objects[2]});
}

// --- Explicit flushes -------------------------------------------------------

struct FlushCase {
    // Bit 1 asks for the buffer to go out as a container, bit 2 for a commit; a value with any
    // higher bit set is refused.
    uint32_t flags;
    BOOL result;
    bool writesContainer;
    // When false, the bytes on disk are not looked at; the test does not prove that no commit took
    // place.
    bool commits;
};

class FlushFlagsTest : public ObjectStreamTest, public ::testing::WithParamInterface<FlushCase> {};

// One object of 100 bytes stays in the write buffer, so the file size starts as the bare file
// header and grows only if the flush emits a container. Closing in Reopen sends out whatever the
// flush left behind, and reading back exactly one object shows that it was neither lost nor
// written twice.
TEST_P(FlushFlagsTest, FlushDoesWhatItsFlagsAsk) {
    const FlushCase& c = GetParam();
    Create();
    const Bytes object = MakeObject(1, 100, 7);
    Write(object);
    ASSERT_EQ(Statistics(handle).fileSize, kFileHeaderBytes);

    EXPECT_EQ(TRFlushFileBuffers(handle, c.flags), c.result);
    EXPECT_EQ(Session()->objectCountAtLastFlush, c.writesContainer ? 1u : 0u);
    const uint64_t fileSize = Statistics(handle).fileSize;
    // No write options were set, so the session compresses at level 6, and the control container
    // has to use the same level to match byte for byte.
    const Bytes container = ExpectedContainer(object.data(), object.size(), 6);
    EXPECT_EQ(fileSize, kFileHeaderBytes + (c.writesContainer ? container.size() : 0));
    if (c.commits) {
        const Bytes onDisk = ReadBytes(file.path());
        // Fatal on purpose: the comparison below indexes the file's bytes with range-checked
        // access and would throw on a shorter file.
        ASSERT_EQ(onDisk.size(), fileSize) << "committed to the operating system";
        if (c.writesContainer) {
            EXPECT_EQ(FirstDifference(onDisk, kFileHeaderBytes, container, 0, container.size()),
                      -1);
        }
    }
    Reopen();
    EXPECT_EQ(ReadAllObjects(handle), std::vector<Bytes>{object}) << "written once in any case";
}

// The value 5 combines a known bit with an unknown one: the call fails as a whole and its known
// bit has no effect, so no container appears.
INSTANTIATE_TEST_SUITE_P(
    Flags, FlushFlagsTest,
    ::testing::Values(FlushCase{0, 1, false, false}, FlushCase{1, 1, true, false},
                      FlushCase{2, 1, false, true}, FlushCase{3, 1, true, true},
                      FlushCase{4, 0, false, false}, FlushCase{5, 0, false, false},
                      FlushCase{0xFFFFFFFF, 0, false, false}),
    [](const auto& info) { return "Flags" + std::to_string(info.param.flags); });

// --- Statistics -------------------------------------------------------------

TEST_F(ObjectStreamTest, StatisticsFollowEveryWrittenObject) {
    Create();
    // Metadata objects (type 115) are written but never counted; a large
    // object makes the buffer go out in its middle.
    struct Step {
        uint32_t type;
        uint32_t size;
        uint16_t headerSize;
        bool counted;
    };
    // The running totals are 100, 164, 180, 220, 150220, 152268, 283340 and 283360 bytes. They
    // cross 131072 in the fifth object and 262144 in the seventh. Six of the eight objects are
    // counted.
    const Step steps[] = {{1, 100, 32, true},
                          {115, 64, 32, false},
                          {52, 16, 16, true},
                          {300, 40, 32, true},
                          {1, 150000, 32, true},
                          {115, 2048, 32, false},
                          {1, travik::kContainerData, 40, true},
                          {53, 20, 16, true}};
    Bytes objectBytes;
    uint32_t counted = 0;
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE("step " + std::to_string(i));
        const Step& step = steps[i];
        const Bytes object =
            MakeObject(step.type, step.size, static_cast<uint32_t>(i), step.headerSize);
        Write(object);
        Append(objectBytes, object);
        counted += step.counted;

        // The number of buffers that have gone out so far. A buffer that is exactly full stays
        // until another byte arrives, hence the subtraction: 131072 bytes give 0 containers and
        // 131073 give 1. After the fifth step, 150220 bytes give 1.
        const size_t containers = (objectBytes.size() - 1) / kBlockSize;
        const Bytes emitted = ExpectedContainers(
            Bytes(objectBytes.begin(), objectBytes.begin() + containers * kBlockSize), 6);
        const KTRFileStatistics_t statistics = Statistics(handle);
        EXPECT_EQ(statistics.objectCount, counted);
        // The uncompressed size grows at once with each object, buffered or not, and by 32 more
        // for each container header emitted; after the fifth step it is the file header plus
        // 150220 plus 32. Padding is not part of it, whereas the file size below holds only
        // emitted containers, compressed and padded.
        EXPECT_EQ(statistics.uncompressedFileSize,
                  kFileHeaderBytes + objectBytes.size() + containers * kContainerHeaderBytes);
        EXPECT_EQ(statistics.fileSize, kFileHeaderBytes + emitted.size());
    }
    // Flag 3 both emits the rest of the buffer and commits it, without which the size on disk
    // could lag behind the statistics.
    ASSERT_TRUE(TRFlushFileBuffers(handle, 3));
    EXPECT_EQ(Statistics(handle).fileSize, ReadBytes(file.path()).size());

    Reopen();
    const Bytes bytes = ReadBytes(file.path());
    const KTRFileStatistics_t statistics = Statistics(handle);
    EXPECT_EQ(statistics.fileSize, bytes.size());
    EXPECT_EQ(statistics.objectCount, counted);
    EXPECT_EQ(Get32(bytes, 32), counted);
    uint64_t uncompressed = kFileHeaderBytes;
    // This walk runs to the end of the file instead of the offset in the header, so it takes in
    // the containers that closing added behind the host's objects as well.
    const auto containers = ParseContainers(bytes, kFileHeaderBytes, bytes.size());
    ASSERT_FALSE(containers.empty());
    // The walk stops silently at anything that is not a container. Ending exactly at the file's
    // end shows that it missed nothing, which the sum below depends on.
    EXPECT_EQ(EndOf(containers.back()), bytes.size());
    for (const ContainerInfo& c : containers)
        uncompressed += kContainerHeaderBytes + c.uncompressedDataSize;
    EXPECT_EQ(statistics.uncompressedFileSize, uncompressed);

    // All eight written objects come back, the two of type 115 included; those two are left out of
    // objectsRead, which ends at 6.
    EXPECT_EQ(ReadAllObjects(handle).size(), std::size(steps));
    EXPECT_EQ(Statistics(handle).objectsRead, counted) << "metadata objects are not counted";

    // A fresh session, since the count of the reading pass would otherwise add to that of the
    // skipping pass.
    Reopen();
    KTRObjectHeaderBase_t header{};
    size_t skipped = 0;
    while (TRPeekObject(handle, &header) && TRSkipObject(handle, &header)) ++skipped;
    EXPECT_EQ(skipped, std::size(steps));
    EXPECT_EQ(Statistics(handle).objectsRead, counted) << "nor are skipped metadata objects";
}

// The session notes the object count at the moment a buffer goes out. An object still being copied
// then is not yet included, so the noted count covers only objects that lie whole in containers.
TEST_F(ObjectStreamTest, CountAtTheLastFlushIsTheOneThatReachedAContainer) {
    Create();
    Write(MakeObject(1, 100, 1));
    Write(MakeObject(1, 100, 2));
    EXPECT_EQ(Session()->objectCountAtLastFlush, 0u);
    ASSERT_TRUE(TRFlushFileBuffers(handle, 1));
    EXPECT_EQ(Session()->objectCountAtLastFlush, 2u);
    // The buffer goes out inside the fourth object, which is not yet counted
    // then, and 100 bytes of it start the next buffer.
    Write(MakeObject(1, 100, 3));
    Write(MakeObject(1, kBlockSize, 4));
    EXPECT_EQ(Session()->objectCountAtLastFlush, 3u);
    // The 100 bytes left over from the fourth object and the first 130972 of the fifth make a full
    // buffer. It goes out while four objects are complete, although five are counted once the call
    // returns.
    Write(MakeObject(1, kBlockSize, 5));
    EXPECT_EQ(Session()->objectCountAtLastFlush, 4u);
    EXPECT_EQ(Statistics(handle).objectCount, 5u);
}

TEST_F(ObjectStreamTest, HeaderCountsOnlyObjectsThatReachedAContainer) {
    Create();
    Write(MakeObject(1, 100, 1));
    Write(MakeObject(1, 100, 2));
    ASSERT_TRUE(TRFlushFileBuffers(handle, 1));
    // The end of the one container that will succeed; the three objects written next total 300
    // bytes and stay in the buffer.
    const uint64_t dataEnd = Statistics(handle).fileSize;
    for (uint32_t i = 3; i <= 5; ++i) Write(MakeObject(1, 100, i));
    // A level zlib refuses: every later container fails to compress, and
    // closing reports the objects it lost.
    Session()->fileHeader.compressionLevel = 10;
    EXPECT_FALSE(TRCloseHandle(handle));
    // The session is gone although closing reported failure. Close would have asserted success, so
    // the test calls the exported function and resets the handle itself, which keeps TearDown from
    // closing it again.
    handle = TRAVIK_INVALID_HANDLE;

    const Bytes bytes = ReadBytes(file.path());
    // The header holds the count noted at the last successful flush, 2, and not the 5 objects the
    // session accepted.
    EXPECT_EQ(Get32(bytes, 32), 2u);
    // Nothing was added behind the good container, and the file size stored at offset 16 agrees
    // with the real one.
    EXPECT_EQ(bytes.size(), dataEnd);
    EXPECT_EQ(Get64(bytes, 16), dataEnd);
}

TEST_F(ObjectStreamTest, WriteOptionCommitsAfterEveryObjectThatWasWritten) {
    Create();
    // Put between the session and its file stream, the wrapper counts the commits that pass
    // through it.
    auto* counter = new ForwardingStream(Session()->stream);
    Session()->stream = counter;

    // An environment variable without its name cannot be written; one that
    // claims a byte more than its lengths is written but fails the size
    // test, which comes after the commit.
    char name[] = "speed";
    KTREnvironmentVariable_t variable{};
    variable.header.base.signature = TRAVIK_OBJECT_SIGNATURE;
    variable.header.base.headerSize = kObjectHeaderSize;
    variable.header.base.headerVersion = 1;
    variable.header.base.objectType = 6;
    variable.nameLength = sizeof name - 1;
    struct Step {
        const char* what;
        uint32_t writeOptionFlags;
        char* name;
        uint32_t extraSize;
        BOOL result;
        // The running total since the wrapper was put in, not the commits of this step alone.
        int commits;
    };
    // With the option set, the total moves from 0 to 1 for the good record, stays at 1 when
    // nothing could be written, and rises to 2 for the record that was written but then reported
    // as failed. Clearing the option keeps it at 2 although the write succeeds.
    const Step steps[] = {
        {"written", 1, name, 0, 1, 1},
        {"not written", 1, nullptr, 0, 0, 1},
        {"size mismatch", 1, name, 1, 0, 2},
        {"option cleared", 0, name, 0, 1, 2},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        ASSERT_TRUE(TRSetWriteOptions(handle, 6, step.writeOptionFlags));
        variable.name = step.name;
        // The size the writer accepts is 56 plus the name's length, here 61; the extra byte makes
        // it 62.
        variable.header.base.objectSize = 56 + variable.nameLength + step.extraSize;
        EXPECT_EQ(TRWriteObject(handle, &variable.header.base), step.result);
        EXPECT_EQ(counter->commits, step.commits);
    }

    // A fixed-size record goes into the write buffer by a shorter way; the
    // option commits it all the same.
    KTRCANMessage_t frame = travik_test::MakeNumberedFrame(1);
    for (const uint32_t option : {1u, 0u}) {
        SCOPED_TRACE(option);
        const int before = counter->commits;
        ASSERT_TRUE(TRSetWriteOptions(handle, 6, option));
        EXPECT_TRUE(TRWriteObject(handle, &frame.header.base));
        // The option's value doubles as the expected increase: one commit for 1, none for 0.
        EXPECT_EQ(counter->commits, before + static_cast<int>(option));
    }
}

// --- Damage -------------------------------------------------------------------

TEST_F(ObjectStreamTest, BadSignatureFailsThePeekWithEightBytesTaken) {
    Create();
    Write(MakeObject(1, 100, 1));
    const Bytes notAnObject = {'N', 'O', 'T', 'L', 'O', 'B', 'J', '!', 0, 0, 0, 0, 0, 0, 0, 0};
    // Goes through the session's raw write because TRWriteObject would refuse such a header. The
    // bytes land in the same buffer as the objects around them, so all three share one container
    // and the positions below can be compared.
    ASSERT_TRUE(Session()->Write(0, notAnObject.data(), static_cast<uint32_t>(notAnObject.size())));
    Write(MakeObject(1, 100, 2));
    Reopen();

    Bytes record(100);
    ASSERT_TRUE(TRPeekObject(handle, AsHeader(record)));
    ASSERT_TRUE(TRReadObjectSecure(handle, AsHeader(record), record.size()));
    const uint32_t before = Session()->containerCache->getCurrentPosition();
    EXPECT_FALSE(TRPeekObject(handle, AsHeader(record)));
    // A peek checks the signature after taking the first 8 bytes and does not give them back, so
    // the position moves by 8 and not by the 16 of a whole base header.
    EXPECT_EQ(Session()->containerCache->getCurrentPosition(), before + 8);
}

// --- Where the host's objects end --------------------------------------------

// The host's reading stops at indexOffset only in files of writers that put
// an index there; in others the index objects are objects like any other.
struct TrailerCase {
    const char* name;
    // Written over the number in the finished file's header, to make the file look like the work
    // of another writer.
    uint32_t apiNumber;
    bool keepIndexOffset;
    bool stopsAtIndex;
};

void PrintTo(const TrailerCase& c, std::ostream* out) {
    *out << c.name;
}

class TrailerTest : public ObjectStreamTest, public ::testing::WithParamInterface<TrailerCase> {};

// Writes an ordinary file, changes only its header on disk and reads it again. The objects and the
// index behind them are the same in each case, so the header alone decides where reading stops.
TEST_P(TrailerTest, HostReadingStopsAtTheIndexOfWritersThatPutOneThere) {
    const TrailerCase& c = GetParam();
    const std::vector<Bytes> objects = {MakeObject(1, 100, 1), MakeObject(300, 60, 2)};
    Create();
    for (const Bytes& object : objects) Write(object);
    Close();
    Bytes bytes = ReadBytes(file.path());
    Put32(bytes, kApiNumberAt, c.apiNumber);
    if (!c.keepIndexOffset) Put64(bytes, kIndexOffsetAt, 0);
    WriteBytes(file.path(), bytes);

    Reopen();
    const std::vector<Bytes> read = ReadAllObjects(handle);
    // Fatal, because the range built next would run past the end of a shorter list.
    ASSERT_GE(read.size(), objects.size());
    EXPECT_EQ(std::vector<Bytes>(read.begin(), read.begin() + objects.size()), objects);
    if (c.stopsAtIndex) {
        EXPECT_EQ(read.size(), objects.size());
    } else {
        ASSERT_GT(read.size(), objects.size());
        EXPECT_EQ(Get32(read[objects.size()], 12), 115u) << "the index object";
    }
}

// The numbers 4010600 and 4010599 lie on either side of the limit from which the offset is
// respected. An offset of 0 means there is nothing to stop at, even with the current number.
INSTANTIATE_TEST_SUITE_P(Headers, TrailerTest,
                         ::testing::Values(TrailerCase{"Ours", kApiNumber, true, true},
                                           TrailerCase{"FirstWithIndex", 4010600, true, true},
                                           TrailerCase{"OlderWriter", 4010599, true, false},
                                           TrailerCase{"NoIndexOffset", kApiNumber, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Caller records shorter than the object ---------------------------------

constexpr uint8_t kGuard = 0xA5;

struct ShortRecordCase {
    uint32_t type;
    uint32_t objectSize;
    // The record size the caller states. It is at least 16 here, since the peek writes a whole
    // base header into the same buffer.
    size_t callerSize;
};

class ShortRecordTest : public ObjectStreamTest,
                        public ::testing::WithParamInterface<ShortRecordCase> {};

// The read must deliver the first callerSize bytes, leave the 64 guard bytes behind them alone and
// still consume the rest of the object, or the next peek would start in the middle of its payload.
TEST_P(ShortRecordTest, FillsExactlyTheCallerRecordAndMovesToTheNextObject) {
    const ShortRecordCase& c = GetParam();
    const Bytes object = MakeObject(c.type, c.objectSize, 1);
    const Bytes next = MakeObject(1, 60, 2);
    WriteFile({object, next});

    Bytes buffer(c.callerSize + 64, kGuard);
    ASSERT_TRUE(TRPeekObject(handle, AsHeader(buffer)));
    EXPECT_TRUE(TRReadObjectSecure(handle, AsHeader(buffer), c.callerSize));
    EXPECT_EQ(FirstDifference(buffer, 0, object, 0, c.callerSize), -1);
    EXPECT_EQ(FirstDifference(buffer, c.callerSize, Bytes(64, kGuard), 0, 64), -1) << "guard zone";
    EXPECT_EQ(ReadAllObjects(handle), std::vector<Bytes>{next});
    // Both objects are read, the second one by ReadAllObjects, but a first object of type 115 does
    // not count.
    EXPECT_EQ(Statistics(handle).objectsRead, c.type == 115 ? 1u : 2u);
}

// The sizes cover a record with no room beyond the base header (16), one byte more (17) and one
// byte less than the object (99). In the last case the 199000 bytes that do not fit run on into
// the second container.
INSTANTIATE_TEST_SUITE_P(Records, ShortRecordTest,
                         ::testing::Values(ShortRecordCase{1, 100, 16}, ShortRecordCase{1, 100, 17},
                                           ShortRecordCase{1, 100, 48}, ShortRecordCase{1, 100, 99},
                                           ShortRecordCase{300, 100, 48},
                                           ShortRecordCase{115, 100, 48},
                                           ShortRecordCase{1, 200000, 1000}));

TEST_F(ObjectStreamTest, RecordBelowTheBaseHeaderIsNeverWrittenBeyond) {
    std::vector<Bytes> objects;
    // Each size from 0 to 15 uses up two objects: one to read and one to check the position with.
    // The types change in pairs, so even sizes read type 1 and odd sizes type 300.
    for (uint32_t i = 0; i < 32; ++i) objects.push_back(MakeObject(i % 4 < 2 ? 1 : 300, 80, i));
    WriteFile(objects);
    for (size_t size = 0; size < 16; ++size) {
        SCOPED_TRACE("size " + std::to_string(size));
        Bytes buffer(64, kGuard);
        ASSERT_TRUE(TRPeekObject(handle, AsHeader(buffer)));
        // Taken after the peek, which fills 16 bytes whatever size is tested; only changes made by
        // the read itself can then show up as differences.
        const Bytes before = buffer;
        // The result is left open here. What counts is that no byte at or beyond the stated size
        // changes and that the stream moves on to the next object.
        TRReadObjectSecure(handle, AsHeader(buffer), size);
        EXPECT_EQ(FirstDifference(buffer, size, before, size, before.size() - size), -1);
        Bytes header(16);
        ASSERT_TRUE(TRPeekObject(handle, AsHeader(header)));
        EXPECT_EQ(FirstDifference(header, 0, objects[2 * size + 1], 0, 16), -1) << "next object";
        // Passes the object just checked, so that the next round begins at an even index again.
        ASSERT_TRUE(TRSkipObject(handle, AsHeader(header)));
    }
}

// --- Calls the session's mode does not allow --------------------------------

TEST_F(ObjectStreamTest, HostContainerObjectIsRefusedAndNothingIsWritten) {
    Create();
    const Bytes first = MakeObject(1, 100, 1);
    const Bytes second = MakeObject(1, 100, 2);
    Write(first);
    const KTRFileStatistics_t before = Statistics(handle);
    // Type 10 is the container type, which the writer alone may produce.
    Bytes container = MakeObject(10, 64, 3, kBaseHeaderSize);
    EXPECT_FALSE(TRWriteObject(handle, AsHeader(container)));
    const KTRFileStatistics_t after = Statistics(handle);
    EXPECT_EQ(after.objectCount, before.objectCount);
    EXPECT_EQ(after.uncompressedFileSize, before.uncompressedFileSize);
    EXPECT_EQ(after.fileSize, before.fileSize);
    Write(second);
    Reopen();
    EXPECT_EQ(ReadAllObjects(handle), (std::vector<Bytes>{first, second}));
    const Bytes bytes = ReadBytes(file.path());
    const auto containers = ParseContainers(bytes, kFileHeaderBytes, Get64(bytes, 72));
    ASSERT_EQ(containers.size(), 1u);
    // Exactly 200 bytes: any part of the refused 64-byte object left in the buffer would show up
    // here.
    EXPECT_EQ(containers[0].uncompressedDataSize, first.size() + second.size());
}

// Headers that every reader refuses are refused by the writer too: written,
// they would end the reading of the file where they lie.
struct UnreadableHeaderCase {
    const char* name;
    uint32_t signature;
    uint16_t headerSize;
    uint32_t objectSize;
};

void PrintTo(const UnreadableHeaderCase& c, std::ostream* out) {
    *out << c.name;
}

class UnreadableHeaderTest : public ObjectStreamTest,
                             public ::testing::WithParamInterface<UnreadableHeaderCase> {};

// Starts from a valid object and overwrites the three header fields under test. The 100 objects
// written afterwards show that the refusal left no stray bytes in the stream, as reading would
// stop or go astray at them.
TEST_P(UnreadableHeaderTest, IsRefusedWithNothingWrittenAndNothingCounted) {
    const UnreadableHeaderCase& c = GetParam();
    Create();
    std::vector<Bytes> objects = {MakeObject(1, 48, 1)};
    Write(objects[0]);
    const KTRFileStatistics_t before = Statistics(handle);
    Bytes unreadable = MakeObject(1, 64, 2);
    Put32(unreadable, 0, c.signature);
    Put16(unreadable, 4, c.headerSize);
    Put32(unreadable, 8, c.objectSize);
    EXPECT_FALSE(TRWriteObject(handle, AsHeader(unreadable)));
    const KTRFileStatistics_t after = Statistics(handle);
    EXPECT_EQ(after.objectCount, before.objectCount);
    EXPECT_EQ(after.uncompressedFileSize, before.uncompressedFileSize);
    for (uint32_t i = 0; i < 100; ++i) {
        objects.push_back(MakeObject(1, 48, 10 + i));
        Write(objects.back());
    }
    Reopen();
    EXPECT_EQ(ReadAllObjects(handle), objects);
}

// Sizes 8 and 0 lie below the 16-byte base header. In the third case 48 would be enough for that,
// but the object claims a header of 65535 bytes, longer than itself.
INSTANTIATE_TEST_SUITE_P(
    Headers, UnreadableHeaderTest,
    ::testing::Values(
        UnreadableHeaderCase{"SizeBelowTheBaseHeader", TRAVIK_OBJECT_SIGNATURE, 32, 8},
        UnreadableHeaderCase{"SizeZero", TRAVIK_OBJECT_SIGNATURE, 32, 0},
        UnreadableHeaderCase{"SizeBelowItsHeader", TRAVIK_OBJECT_SIGNATURE, 65535, 48},
        UnreadableHeaderCase{"SignatureNotAnObject", 0x584A424Cu, 32, 64}),
    [](const auto& info) { return std::string(info.param.name); });

// An object that fails, after the buffer has been filled with objects to
// the given number of bytes. When part of it went out in a container it
// cannot be taken back: the session fails, takes no more writes, and
// closing keeps the objects before it readable and reports the loss. When
// the full buffer went out before its first byte, it is taken back and the
// recording goes on.
struct FailedObjectCase {
    const char* name;
    // The last filler object takes the remainder, 52 bytes for 131052 and 72 for 131072. A new
    // value must leave a remainder of 0 or one large enough for the 32-byte header that MakeObject
    // writes.
    uint32_t filled;
    bool sessionFails;
};

void PrintTo(const FailedObjectCase& c, std::ostream* out) {
    *out << c.name;
}

class FailedObjectTest : public ObjectStreamTest,
                         public ::testing::WithParamInterface<FailedObjectCase> {};

TEST_P(FailedObjectTest, IsTakenBackUnlessPartOfItReachedTheFile) {
    const FailedObjectCase& c = GetParam();
    Create();
    ASSERT_TRUE(TRSetWriteOptions(handle, 0, 0));
    std::vector<Bytes> objects;
    uint32_t filled = 0;
    for (uint32_t i = 0; filled < c.filled; ++i) {
        const uint32_t size = std::min(1000u, c.filled - filled);
        objects.push_back(MakeObject(1, size, i));
        Write(objects.back());
        filled += size;
    }
    // Its 48-byte fixed part goes in first; the name has no buffer.
    KTREnvironmentVariable_t variable{};
    variable.header.base = {TRAVIK_OBJECT_SIGNATURE, kObjectHeaderSize, 1, 56 + 3, 6};
    variable.nameLength = 3;
    EXPECT_FALSE(TRWriteObject(handle, &variable.header.base));

    Bytes later = MakeObject(1, 48, 1);
    // The two values must differ: a healthy session returns 1 against false, a failed one 0
    // against true. The same pattern holds for the next three calls, so a failed session refuses
    // even a flush with no flags.
    EXPECT_NE(TRWriteObject(handle, AsHeader(later)), c.sessionFails);
    EXPECT_NE(TRWriteMetadata(handle, "x", 1, 1), c.sessionFails);
    EXPECT_NE(TRFlushFileBuffers(handle, 0), c.sessionFails);
    EXPECT_NE(TRCloseHandle(handle), c.sessionFails);
    if (!c.sessionFails) objects.push_back(later);
    // The handle was closed above whatever the result, so the file is opened directly; Reopen
    // would try to close it a second time.
    handle = TRCreateFile(file.c_str(), TRAVIK_ACCESS_READ);
    ASSERT_NE(handle, TRAVIK_INVALID_HANDLE);
    std::vector<Bytes> read = ReadAllObjects(handle);
    if (!c.sessionFails) read.pop_back();  // the metadata chunk
    EXPECT_EQ(read.size(), objects.size());
    EXPECT_TRUE(read == objects);
}

// With 20 bytes of room, the first 20 of the 48 fixed bytes complete the buffer and leave with it
// before the missing name is noticed. With a full buffer, that buffer leaves first and all 48
// bytes sit in the new one, where they can still be dropped.
INSTANTIATE_TEST_SUITE_P(Places, FailedObjectTest,
                         ::testing::Values(FailedObjectCase{"CrossingTheBufferEnd", kBlockSize - 20,
                                                            true},
                                           FailedObjectCase{"AfterAFullBuffer", kBlockSize, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Tries the forbidden write before the first peek and again after each object, so a refusal that
// moved the read position would spoil the next object. Comparing the whole file at the end shows
// that neither the attempts nor closing changed a byte.
TEST_F(ObjectStreamTest, WriteOnAReadSessionFailsAndReadingGoesOn) {
    const std::vector<Bytes> objects = {MakeObject(1, 100, 1), MakeObject(300, 50, 2),
                                        MakeObject(1, 80, 3)};
    WriteFile(objects);
    const Bytes bytes = ReadBytes(file.path());
    Bytes intruder = MakeObject(1, 40, 9);
    EXPECT_FALSE(TRWriteObject(handle, AsHeader(intruder)));

    std::vector<Bytes> read;
    KTRObjectHeaderBase_t header{};
    while (TRPeekObject(handle, &header)) {
        Bytes object(header.objectSize);
        std::memcpy(object.data(), &header, sizeof header);
        ASSERT_TRUE(TRReadObjectSecure(handle, AsHeader(object), object.size()));
        read.push_back(object);
        EXPECT_FALSE(TRWriteObject(handle, AsHeader(intruder)));
    }
    EXPECT_EQ(read, objects);
    Close();
    EXPECT_EQ(ReadBytes(file.path()), bytes);
}

TEST_F(ObjectStreamTest, ReadingCallsOnAWriteSessionFailAndWritingGoesOn) {
    Create();
    const Bytes first = MakeObject(1, 100, 1);
    const Bytes second = MakeObject(1, 300, 2);
    Write(first);
    Bytes record = first;  // a plausible header, as if a peek had delivered it
    KTRObjectHeaderBase_t header{};
    EXPECT_FALSE(TRPeekObject(handle, &header));
    EXPECT_FALSE(TRSkipObject(handle, AsHeader(record)));
    EXPECT_FALSE(TRReadObjectSecure(handle, AsHeader(record), record.size()));
    // The failed read still cleared the record behind its header.
    Bytes cleared(record.size(), 0);
    // The 16 header bytes the caller passed in remain, and the other 84 become zero.
    std::memcpy(cleared.data(), first.data(), 16);
    EXPECT_EQ(record, cleared);
    // A record size below the base header fails as well.
    EXPECT_FALSE(TRReadObjectSecure(handle, AsHeader(record), 8));
    EXPECT_EQ(Statistics(handle).objectsRead, 0u);
    // The refused calls must not have disturbed the write buffer, which still holds the first
    // object; both objects are expected back in order.
    Write(second);
    ASSERT_TRUE(TRFlushFileBuffers(handle, 3));
    EXPECT_EQ(Statistics(handle).fileSize, ReadBytes(file.path()).size());
    Reopen();
    EXPECT_EQ(ReadAllObjects(handle), (std::vector<Bytes>{first, second}));
}

}  // namespace
}  // namespace travik_test
