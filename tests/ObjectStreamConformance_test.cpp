// The object stream seen through the exported functions: header fields the
// host sets, the last object's time, which objects count, containers a
// reader refuses or passes through, what a container's data must give, the
// flag that the reading gates leave for restore points, and the object count
// the header keeps across flushes.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "LayoutBytes.h"
#include "TestFiles.h"
#include "travik.h"
#include "travikfile.h"

namespace travik_test {
namespace {

// A file of the given containers behind a header without trailing sections.
Bytes FileOf(const std::vector<Bytes>& containers) {
    Bytes file = FileHeaderBytes(0);
    for (const Bytes& container : containers) Append(file, container);
    return file;
}

Bytes Concatenated(const std::vector<Bytes>& objects) {
    Bytes bytes;
    for (const Bytes& object : objects) Append(bytes, object);
    return bytes;
}

class ObjectStreamConformance : public ::testing::Test {
protected:
    void TearDown() override {
        if (handle != TRAVIK_INVALID_HANDLE) {
            EXPECT_TRUE(TRCloseHandle(handle));
        }
    }
    void Create() {
        handle = TRCreateFile(file.c_str(), TRAVIK_ACCESS_WRITE);
        ASSERT_NE(handle, TRAVIK_INVALID_HANDLE);
        // Stored containers: the file holds the object bytes as they are.
        ASSERT_TRUE(TRSetWriteOptions(handle, 0, 0));
    }
    void Close() {
        ASSERT_TRUE(TRCloseHandle(handle));
        handle = TRAVIK_INVALID_HANDLE;
    }
    void Open(const Bytes& bytes) {
        WriteBytes(file.path(), bytes);
        Open();
    }
    void Open() {
        handle = TRCreateFile(file.c_str(), TRAVIK_ACCESS_READ);
        ASSERT_NE(handle, TRAVIK_INVALID_HANDLE);
    }
    KTRFile* Session() const { return static_cast<KTRFile*>(handle); }
    // The object bytes of the file's first container.
    Bytes FirstContainerData() const {
        const Bytes bytes = ReadBytes(file.path());
        const uint32_t dataLength = Get32(bytes, kFileHeaderBytes + 8) - kContainerHeaderBytes;
        const auto data = bytes.begin() + kFileHeaderBytes + kContainerHeaderBytes;
        return Bytes(data, data + dataLength);
    }

    ScratchFile file;
    HANDLE handle = TRAVIK_INVALID_HANDLE;
};

// --- What the host writes goes in as it is ----------------------------------

// Header fields that no reader interprets are the host's business: an
// object goes into the file and comes back exactly as the host filled it
// in, whatever its header size and version say.
struct HostHeaderCase {
    const char* name;
    uint32_t type;
    uint16_t headerSize;
    uint16_t headerVersion;
    uint32_t objectSize;
};

void PrintTo(const HostHeaderCase& c, std::ostream* out) {
    *out << c.name;
}

class HostHeaderTest : public ObjectStreamConformance,
                       public ::testing::WithParamInterface<HostHeaderCase> {};

TEST_P(HostHeaderTest, IsWrittenCountedAndReadBackUnchanged) {
    const HostHeaderCase& c = GetParam();
    Bytes object = MakeObject(c.type, c.objectSize, 7, kObjectHeaderSize);
    Put16(object, 4, c.headerSize);
    Put16(object, 6, c.headerVersion);
    const Bytes next = MakeObject(1, 48, 8);
    Create();
    Bytes written = object;
    ASSERT_TRUE(TRWriteObject(handle, AsHeader(written)));
    EXPECT_EQ(written, object) << "the host's record is left as it was";
    Bytes second = next;
    ASSERT_TRUE(TRWriteObject(handle, AsHeader(second)));
    EXPECT_EQ(Statistics(handle).objectCount, 2u);
    Close();
    EXPECT_EQ(FirstContainerData(), Concatenated({object, next}));

    Open();
    EXPECT_EQ(ReadAllObjects(handle), (std::vector<Bytes>{object, next}));
    EXPECT_EQ(Statistics(handle).objectsRead, 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Headers, HostHeaderTest,
    ::testing::Values(HostHeaderCase{"HeaderSizeZero", 1, 0, 1, 48},
                      HostHeaderCase{"HeaderSizeEight", 200, 8, 1, 40},
                      HostHeaderCase{"HeaderSizeTwentyFour", 1, 24, 1, 48},
                      HostHeaderCase{"HeaderSizeOfTheWholeObject", 300, 48, 1, 48},
                      HostHeaderCase{"VersionZero", 1, 32, 0, 48},
                      HostHeaderCase{"VersionAllOnes", 1, 32, 0xFFFF, 48},
                      HostHeaderCase{"BareHeaderBeyondTheTable", 300, 16, 1, 16}),
    [](const auto& info) { return std::string(info.param.name); });

// --- The last object's time and which objects count --------------------------

// An object with flags and a time stamp at offsets 16 and 24 whatever its
// header size says.
Bytes TimedObject(uint32_t type, uint16_t headerSize, uint32_t flags, uint64_t timeStamp) {
    Bytes object = MakeObject(type, 48, 3, kObjectHeaderSize);
    Put16(object, 4, headerSize);
    Put32(object, 16, flags);
    Put64(object, 24, timeStamp);
    return object;
}

struct LastTimeCase {
    const char* name;
    uint32_t type;
    uint16_t headerSize;
    bool taken;
};

void PrintTo(const LastTimeCase& c, std::ostream* out) {
    *out << c.name;
}

class LastTimeTest : public ObjectStreamConformance,
                     public ::testing::WithParamInterface<LastTimeCase> {};

// Only a counted object with a 32- or 40-byte header has a time for the
// writer; the others leave the time of the object before them.
TEST_P(LastTimeTest, IsTakenFromCountedObjectsWithATimedHeader) {
    const LastTimeCase& c = GetParam();
    Create();
    Bytes first = TimedObject(1, kObjectHeaderSize, TRAVIK_TIME_TEN_MICS, 1000);
    ASSERT_TRUE(TRWriteObject(handle, AsHeader(first)));
    Bytes object = TimedObject(c.type, c.headerSize, TRAVIK_TIME_ONE_NANS, 5555);
    ASSERT_TRUE(TRWriteObject(handle, AsHeader(object)));
    EXPECT_EQ(Session()->lastObjectFlags, c.taken ? TRAVIK_TIME_ONE_NANS : TRAVIK_TIME_TEN_MICS);
    EXPECT_EQ(Session()->lastObjectTimestamp, c.taken ? 5555u : 1000u);
}

// Closing's tests cover the 16- and 40-byte headers and metadata objects.
INSTANTIATE_TEST_SUITE_P(Headers, LastTimeTest,
                         ::testing::Values(LastTimeCase{"ThirtyTwoBytes", 1, 32, true},
                                           LastTimeCase{"FortyBytesBeyondTheTable", 300, 40, true},
                                           LastTimeCase{"TwentyFourBytes", 1, 24, false},
                                           LastTimeCase{"FortyEightBytes", 1, 48, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// An application text counts for the writer only when its source is set,
// and only a counted one gives the last object's time; for the reader
// every object but a metadata object counts.
TEST_F(ObjectStreamConformance, ApplicationTextWithoutSourceIsWrittenButNotCounted) {
    struct Step {
        uint32_t source;
        uint64_t timeStamp;
        uint32_t objectCount;
        uint64_t lastTimeStamp;
    };
    const Step kSteps[] = {{0, 100, 0, 0}, {1, 101, 1, 101}, {0, 102, 1, 101}, {7, 103, 2, 103}};
    char text[] = "abcde";
    Create();
    for (const Step& step : kSteps) {
        SCOPED_TRACE(step.timeStamp);
        KTRAppText_t record{};
        std::memcpy(&record.header.base.signature, "LOBJ", 4);
        record.header.base.headerSize = kObjectHeaderSize;
        record.header.base.headerVersion = 1;
        record.header.base.objectSize = sizeof record + 5;
        record.header.base.objectType = 65;
        record.header.objectFlags = TRAVIK_TIME_ONE_NANS;
        record.header.objectTimeStamp = step.timeStamp;
        record.source = step.source;
        record.textLength = 5;
        record.text = text;
        const uint64_t before = Statistics(handle).uncompressedFileSize;
        ASSERT_TRUE(TRWriteObject(handle, &record.header.base));
        // 48 bytes of fixed part, 5 of text and 1 of padding.
        EXPECT_EQ(Statistics(handle).uncompressedFileSize, before + 54);
        EXPECT_EQ(Statistics(handle).objectCount, step.objectCount);
        EXPECT_EQ(Session()->lastObjectTimestamp, step.lastTimeStamp);
    }
    Close();
    Open();
    EXPECT_EQ(Statistics(handle).objectCount, 2u);
    EXPECT_EQ(ReadAllObjects(handle).size(), std::size(kSteps));
    EXPECT_EQ(Statistics(handle).objectsRead, std::size(kSteps));
}

// --- Containers a reader refuses or passes through ---------------------------

// A container header that is not one ends reading before anything is
// delivered.
struct RefusedContainerCase {
    const char* name;
    size_t at;  // field offset in the container header
    uint32_t width;
    uint32_t value;
};

void PrintTo(const RefusedContainerCase& c, std::ostream* out) {
    *out << c.name;
}

class RefusedContainerTest : public ObjectStreamConformance,
                             public ::testing::WithParamInterface<RefusedContainerCase> {};

TEST_P(RefusedContainerTest, EndsReadingAtOnce) {
    const RefusedContainerCase& c = GetParam();
    Bytes container = StoredContainer(MakeObject(1, 48, 1));
    if (c.width == 2) {
        Put16(container, c.at, static_cast<uint16_t>(c.value));
    } else {
        Put32(container, c.at, c.value);
    }
    Open(FileOf({container, StoredContainer(MakeObject(1, 48, 2))}));
    KTRObjectHeaderBase_t header{};
    EXPECT_FALSE(TRPeekObject(handle, &header));
    EXPECT_EQ(Statistics(handle).objectsRead, 0u);
}

INSTANTIATE_TEST_SUITE_P(Headers, RefusedContainerTest,
                         ::testing::Values(RefusedContainerCase{"Signature", 0, 4, 0x4A424F4Du},
                                           RefusedContainerCase{"HeaderSizeThirtyTwo", 4, 2, 32},
                                           RefusedContainerCase{"HeaderSizeZero", 4, 2, 0},
                                           RefusedContainerCase{"HeaderSizeFifteen", 4, 2, 15},
                                           RefusedContainerCase{"ObjectSizeThirtyOne", 8, 4, 31},
                                           RefusedContainerCase{"ObjectSizeSixteen", 8, 4, 16},
                                           RefusedContainerCase{"ObjectSizeZero", 8, 4, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// A container is entered only when the one before it has been read to its
// end: one whose header lies among the unread bytes of another is refused.
TEST_F(ObjectStreamConformance, ContainerInsideTheUnreadBytesOfAnotherIsRefused) {
    const Bytes object = MakeObject(1, 48, 1);
    Open(FileOf({StoredContainer(Concatenated({StoredContainer(object), object}))}));
    KTRObjectHeaderBase_t header{};
    EXPECT_FALSE(TRPeekObject(handle, &header));
    EXPECT_EQ(Statistics(handle).objectsRead, 0u);
}

// Containers of 5, 7 and 89 data bytes are followed by 1, 3 and 1 bytes of
// padding; an object that begins in the first and ends in the third reads
// back whole, and the reader is then in the third.
TEST_F(ObjectStreamConformance, ObjectAcrossPaddedContainersReadsWhole) {
    const Bytes object = MakeObject(300, 53, 1);
    const Bytes next = MakeObject(1, 48, 2);
    const Bytes third = Concatenated({Bytes(object.begin() + 12, object.end()), next});
    const Bytes file = FileOf({StoredContainer(Bytes(object.begin(), object.begin() + 5)),
                               StoredContainer(Bytes(object.begin() + 5, object.begin() + 12)),
                               StoredContainer(third)});
    constexpr uint64_t kSecond = kFileHeaderBytes + 32 + 5 + 1;
    constexpr uint64_t kThird = kSecond + 32 + 7 + 3;
    ASSERT_EQ(kSecond, kFileHeaderBytes + 38u);
    ASSERT_EQ(Get32(file, kSecond + 12), 10u);
    ASSERT_EQ(Get32(file, kThird + 12), 10u);
    ASSERT_EQ(file.size(), kThird + 32 + third.size() + 1);
    Open(file);

    Bytes record(object.size());
    ASSERT_TRUE(TRPeekObject(handle, AsHeader(record)));
    ASSERT_TRUE(TRReadObjectSecure(handle, AsHeader(record), record.size()));
    EXPECT_EQ(record, object);
    EXPECT_EQ(Session()->positionOfLastContainer, kThird);
    EXPECT_EQ(Session()->containerCache->getCurrentPosition(), object.size() - 12);
    EXPECT_EQ(ReadAllObjects(handle), std::vector<Bytes>{next});
}

// What a container states of its data against what the data give. Two
// objects of 48 bytes lie in it; the reader delivers them only when the
// data give exactly the bytes the container states.
struct ContainerDataCase {
    const char* name;
    uint32_t method;
    int32_t statedChange;  // added to the 96 object bytes as uncompressedDataSize
    Bytes trailing;        // behind the zlib stream, inside the data
    size_t cut;            // bytes taken off the end of the zlib stream
    bool read;
};

void PrintTo(const ContainerDataCase& c, std::ostream* out) {
    *out << c.name;
}

class ContainerDataTest : public ObjectStreamConformance,
                          public ::testing::WithParamInterface<ContainerDataCase> {};

TEST_P(ContainerDataTest, ObjectsComeOnlyFromDataThatGiveTheStatedBytes) {
    const ContainerDataCase& c = GetParam();
    const std::vector<Bytes> objects = {MakeObject(1, 48, 1), MakeObject(300, 48, 2)};
    const Bytes bytes = Concatenated(objects);
    Bytes data =
        c.method == travik::kMethodDeflate ? ContainerData(bytes.data(), bytes.size(), 6) : bytes;
    data.resize(data.size() - c.cut);
    Append(data, c.trailing);
    const uint32_t stated =
        static_cast<uint32_t>(static_cast<int32_t>(bytes.size()) + c.statedChange);
    Open(FileOf({ContainerBytes(data, c.method, stated)}));
    EXPECT_EQ(ReadAllObjects(handle), c.read ? objects : std::vector<Bytes>{});
}

INSTANTIATE_TEST_SUITE_P(
    Data, ContainerDataTest,
    ::testing::Values(ContainerDataCase{"Deflated", 2, 0, {}, 0, true},
                      ContainerDataCase{
                          "DeflatedWithBytesBehindTheStream", 2, 0, {1, 2, 3}, 0, true},
                      // More bytes stated than the stream gives: the rest would be stale.
                      ContainerDataCase{"DeflatedStatingMore", 2, 1, {}, 0, false},
                      ContainerDataCase{"DeflatedStatingLess", 2, -1, {}, 0, false},
                      ContainerDataCase{"DeflatedCutShort", 2, 0, {}, 1, false},
                      ContainerDataCase{"Stored", 0, 0, {}, 0, true},
                      ContainerDataCase{"AnyOtherMethodIsStored", 1, 0, {}, 0, true},
                      // A stored container holds what its data hold.
                      ContainerDataCase{"StoredStatingMoreThanItsData", 0, 1, {}, 0, true},
                      ContainerDataCase{"StoredStatingLessThanItsData", 0, -1, {}, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ObjectStreamConformance, FileOfTheHeaderAloneHasNoObject) {
    Open(FileOf({}));
    KTRObjectHeaderBase_t header{};
    EXPECT_FALSE(TRPeekObject(handle, &header));
    EXPECT_EQ(Statistics(handle).objectsRead, 0u);
}

// The read buffer is first loaded behind the file header. A container
// that ends 8 bytes before that load's end is followed by an object outside
// any container, whose header the look for a next container reads across
// the load: the reader goes back to where it was, and the object reads next.
TEST_F(ObjectStreamConformance, LookPastAContainerAcrossTheReadBufferEndLeavesTheNextObject) {
    constexpr uint32_t kEndBeforeLoad = 8;
    constexpr uint32_t kData = travik::kContainerData - 32 - kEndBeforeLoad;
    const Bytes large = MakeObject(1, kData, 1);
    const Bytes outside = MakeObject(300, 48, 2);
    Bytes bytes = FileOf({StoredContainer(large)});
    ASSERT_EQ(bytes.size(), kFileHeaderBytes + travik::kContainerData - kEndBeforeLoad);
    Append(bytes, outside);
    for (const bool skip : {false, true}) {
        SCOPED_TRACE(skip ? "skip" : "read");
        Open(bytes);
        Bytes record(large.size());
        ASSERT_TRUE(TRPeekObject(handle, AsHeader(record)));
        if (skip) {
            ASSERT_TRUE(TRSkipObject(handle, AsHeader(record)));
        } else {
            ASSERT_TRUE(TRReadObjectSecure(handle, AsHeader(record), record.size()));
            EXPECT_EQ(record, large);
        }
        EXPECT_EQ(Session()->positionOfLastContainer, kFileHeaderBytes);
        EXPECT_EQ(ReadAllObjects(handle), std::vector<Bytes>{outside});
        Close();
    }
}

// The host's objects end where the index section begins; the library's
// own readers read on into it.
TEST_F(ObjectStreamConformance, OwnReadersReadOnWhereTheHostsObjectsEnd) {
    const std::vector<Bytes> objects = {MakeObject(1, 48, 1), MakeObject(300, 40, 2)};
    Create();
    for (Bytes object : objects) {
        ASSERT_TRUE(TRWriteObject(handle, AsHeader(object)));
    }
    Close();
    const uint64_t indexOffset = Get64(ReadBytes(file.path()), kIndexOffsetAt);
    ASSERT_NE(indexOffset, 0u);
    Open();
    EXPECT_EQ(ReadAllObjects(handle), objects);
    EXPECT_EQ(Session()->positionOfLastContainer, indexOffset) << "the index container entered";
    KTRObjectHeaderBase_t header{};
    EXPECT_FALSE(TRPeekObject(handle, &header));
    ASSERT_TRUE(Session()->PeekObject(&header, false));
    EXPECT_EQ(header.objectType, travik::kTypeMetaData);
    EXPECT_FALSE(TRPeekObject(handle, &header)) << "nor after the library's own reader";
}

// --- The restore-point flag the reading gates leave ---------------------------

// The gates set the flag before the operation runs, so a failed operation
// leaves it set as well.
TEST_F(ObjectStreamConformance, ReadingGatesSetTheFlagAlsoWhenTheyFail) {
    Bytes unsound = MakeObject(1, 48, 1);
    Open(FileOf({StoredContainer(unsound)}));
    KTRObjectHeaderBase_t header{};
    ASSERT_TRUE(TRPeekObject(handle, &header));
    EXPECT_EQ(Session()->restorePointsCanBeSet, 0u);
    header.objectSize = 8;  // a size that no read or skip takes
    EXPECT_FALSE(TRSkipObject(handle, &header));
    EXPECT_EQ(Session()->restorePointsCanBeSet, 1u);
    Session()->restorePointsCanBeSet = 0;
    EXPECT_FALSE(TRReadObjectSecure(handle, &header, sizeof header));
    EXPECT_EQ(Session()->restorePointsCanBeSet, 1u);
    header.objectSize = 48;
    ASSERT_TRUE(TRSkipObject(handle, &header));
    EXPECT_FALSE(TRPeekObject(handle, &header)) << "the end of the file";
    EXPECT_EQ(Session()->restorePointsCanBeSet, 0u);
}

// --- Flushing a session that reads ---------------------------------------------

// A reading session has nothing to flush: every flag set the gate lets
// through succeeds, and the reading goes on where it was.
TEST_F(ObjectStreamConformance, FlushOnAReadingSessionSucceedsAndLeavesTheReadPosition) {
    const std::vector<Bytes> objects = {MakeObject(1, 48, 1), MakeObject(1, 60, 2),
                                        MakeObject(300, 40, 3), MakeObject(1, 48, 4),
                                        MakeObject(1, 48, 5)};
    Open(FileOf({StoredContainer(Concatenated(objects))}));
    std::vector<Bytes> read;
    for (uint32_t flags = 0; flags <= 4; ++flags) {
        SCOPED_TRACE(flags);
        Bytes record(100);
        ASSERT_TRUE(TRPeekObject(handle, AsHeader(record)));
        record.resize(AsHeader(record)->objectSize);
        ASSERT_TRUE(TRReadObjectSecure(handle, AsHeader(record), record.size()));
        read.push_back(record);
        const uint64_t container = Session()->positionOfLastContainer;
        const uint32_t position = Session()->containerCache->getCurrentPosition();
        EXPECT_EQ(TRFlushFileBuffers(handle, flags), flags <= 3 ? 1 : 0);
        EXPECT_EQ(Session()->positionOfLastContainer, container);
        EXPECT_EQ(Session()->containerCache->getCurrentPosition(), position);
    }
    EXPECT_EQ(read, objects);
}

// --- What the header counts after a flush -------------------------------------

class CountAfterFlushTest : public ObjectStreamConformance,
                            public ::testing::WithParamInterface<uint32_t> {};

// Three objects follow a flushed one; then a flush with the case's flags,
// and a last container that cannot be compressed. The header states the
// objects that reached the file: all four only when the flush emitted them.
// (A flush that emits nothing leaves the count of the last one that did.)
TEST_P(CountAfterFlushTest, HeaderStatesTheObjectsThatReachedTheFile) {
    const uint32_t flags = GetParam();
    const bool emitted = (flags & 1u) != 0;
    handle = TRCreateFile(file.c_str(), TRAVIK_ACCESS_WRITE);
    ASSERT_NE(handle, TRAVIK_INVALID_HANDLE);
    std::vector<Bytes> objects;
    for (uint32_t i = 0; i < 4; ++i) {
        objects.push_back(MakeObject(1, 100, i));
        Bytes written = objects.back();
        ASSERT_TRUE(TRWriteObject(handle, AsHeader(written)));
        if (i == 0) {
            ASSERT_TRUE(TRFlushFileBuffers(handle, 1));
        }
    }
    ASSERT_TRUE(TRFlushFileBuffers(handle, flags));
    EXPECT_EQ(Session()->objectCountAtLastFlush, emitted ? 4u : 1u);
    // A level zlib refuses: no container, index or comment section goes out.
    Session()->fileHeader.compressionLevel = 10;
    EXPECT_FALSE(TRCloseHandle(handle));
    handle = TRAVIK_INVALID_HANDLE;

    EXPECT_EQ(Get32(ReadBytes(file.path()), kObjectCountAt), emitted ? 4u : 1u);
    Open();
    const std::vector<Bytes> read = ReadAllObjects(handle);
    EXPECT_EQ(read, std::vector<Bytes>(objects.begin(), objects.begin() + (emitted ? 4 : 1)));
}

INSTANTIATE_TEST_SUITE_P(Flags, CountAfterFlushTest, ::testing::Values(0u, 1u, 2u, 3u),
                         [](const auto& info) { return "Flags" + std::to_string(info.param); });

}  // namespace
}  // namespace travik_test
