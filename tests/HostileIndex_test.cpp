// Damaged and hostile index sections. A file of known layout is written
// with stored containers, its index section is replaced by crafted bytes,
// and the file must still open; the lists read from it and the time seek
// that uses them must behave as stated, inside their buffers and without
// leaks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "FormatConstants.h"
#include "IndexLists.h"
#include "LayoutBytes.h"
#include "NumberedEvent.h"
#include "ReadSession.h"
#include "TestFiles.h"
#include "travik.h"
#include "travikfile.h"

namespace travik_test {
namespace {

constexpr uint32_t kEventSize = sizeof(NumberedEvent);

// Base header, then 48 bytes that imitate a container header and its data.
struct Decoy {
    KTRObjectHeaderBase_t base;
    uint8_t body[48];
};

constexpr uint32_t kEventCount = 5000;
constexpr uint32_t kBufferSize = travik::kContainerData;
constexpr uint64_t kFirstContainer = travik::kFileHeaderSize;
constexpr uint64_t kSecondContainer = kFirstContainer + travik::kContainerHeaderSize + kBufferSize;
constexpr uint32_t kTarget = 3000;  // an event in the first container

uint64_t TimeOf(uint64_t sequence) {
    return sequence * 1000;
}

Bytes Join(const std::vector<Bytes>& parts) {
    Bytes out;
    for (const Bytes& part : parts) Append(out, part);
    return out;
}

Bytes Cut(Bytes bytes, size_t length) {
    bytes.resize(length);
    return bytes;
}

// Data of the first kind-0 object: list header (length, entry length,
// interval), then the entries.
Bytes IndexList(const std::vector<Entry>& entries, uint16_t entryLength = 24,
                uint16_t headerLength = 8) {
    Bytes out = IndexListHeader(1000, entryLength, headerLength);
    for (const Entry& e : entries) Append(out, IndexEntry(e));
    return out;
}

Bytes PositionList(const std::vector<KTRPosition>& positions, uint32_t entryLength = 16,
                   uint32_t headerLength = 12) {
    Bytes out =
        PositionListHeader(static_cast<uint32_t>(positions.size()), entryLength, headerLength);
    for (const KTRPosition& p : positions) Append(out, PositionEntry(p));
    return out;
}

NumberedEvent MakeEvent(uint32_t sequence) {
    return MakeNumberedEvent(sequence, TRAVIK_TIME_ONE_NANS, TimeOf(sequence));
}

// Imitations of containers that must be refused.
std::vector<Bytes> DecoyContainers() {
    std::vector<Bytes> decoys;
    Bytes tail(16, 0x5A);
    Bytes runsPastTheFile = ContainerHeader(0, 16, 16);
    Patch<uint32_t>(runsPastTheFile, 8, 0x7FFFFFF0u);
    Bytes inflatesTooFar = ContainerHeader(2, 16, 0xFFFFFF00u);
    Bytes storedLongerThanStated = ContainerHeader(0, 16, 8);
    Bytes doesNotInflate = ContainerHeader(2, 16, 64);
    Bytes wrongHeaderSize = ContainerHeader(0, 16, 16);
    Patch<uint16_t>(wrongHeaderSize, 4, 32);
    for (Bytes decoy : {runsPastTheFile, inflatesTooFar, storedLongerThanStated, doesNotInflate,
                        wrongHeaderSize}) {
        Append(decoy, tail);
        decoys.push_back(decoy);
    }
    return decoys;
}

// 5000 events 1 µs apart in two stored containers, then the decoys.
class HostileIndexTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ScratchFile written;
        WriteSession writer(written.path());
        ASSERT_TRUE(TRSetWriteOptions(writer.handle(), 0, 0));
        for (uint32_t i = 0; i < kEventCount; ++i) {
            NumberedEvent event = MakeEvent(i);
            ASSERT_TRUE(TRWriteObject(writer.handle(), &event.header.base));
        }
        for (const Bytes& imitation : DecoyContainers()) {
            Decoy decoy{};
            decoy.base = {TRAVIK_OBJECT_SIGNATURE, travik::kBaseHeaderSize, 1, sizeof decoy, 53};
            std::memcpy(decoy.body, imitation.data(), sizeof decoy.body);
            ASSERT_TRUE(TRWriteObject(writer.handle(), &decoy.base));
        }
        ASSERT_TRUE(writer.Close());
        const Bytes bytes = ReadBytes(written.path());
        data_ = new Bytes(bytes.begin(), bytes.begin() + Get<uint64_t>(bytes, kIndexOffsetAt));
    }
    static void TearDownTestSuite() { delete data_; }

    static uint64_t IndexOffset() { return data_->size(); }
    // File offset of the imitation container inside decoy k.
    static uint64_t DecoyAt(uint32_t k) {
        const uint64_t stream = uint64_t(kEventCount) * kEventSize + k * sizeof(Decoy);
        return kSecondContainer + 32 + (stream - kBufferSize) + sizeof(KTRObjectHeaderBase_t);
    }

    // The data as written, followed by the given index section.
    void WriteWithIndexSection(const Bytes& section) {
        Bytes bytes = *data_;
        Append(bytes, section);
        Patch<uint32_t>(bytes, kIndexSizeAt, static_cast<uint32_t>(section.size()));
        Patch<uint32_t>(bytes, kCommentSizeAt, 0);
        WriteBytes(path_.path(), bytes);
    }
    void WriteWithIndexObjects(const std::vector<Bytes>& objects) {
        Bytes data;
        for (const Bytes& object : objects) Append(data, object);
        WriteWithIndexSection(StoredContainer(data));
    }

    static Bytes* data_;
    ScratchFile path_;
};
Bytes* HostileIndexTest::data_ = nullptr;

TEST_F(HostileIndexTest, LayoutIsAsPlanned) {
    ASSERT_EQ(Get<uint32_t>(*data_, kFirstContainer + 8),
              travik::kContainerHeaderSize + kBufferSize);
    ASSERT_EQ(Get<uint32_t>(*data_, kSecondContainer + 12), 10u);
    for (uint32_t k = 0; k < DecoyContainers().size(); ++k) {
        EXPECT_EQ(Get<uint32_t>(*data_, DecoyAt(k) + 12), 10u) << k;
    }
}

// ---- reading the lists --------------------------------------------------------

const std::vector<Entry> kTwoEntries = {{TimeOf(1000), kFirstContainer, 40000, 0},
                                        {TimeOf(2001), kFirstContainer, 80040, 0}};
const std::vector<KTRPosition> kTwoPositions = {{kFirstContainer, 40}, {kSecondContainer, 80}};

struct ListCase {
    std::string name;
    std::vector<Bytes> objects;
    std::vector<Entry> index;
    std::vector<KTRPosition> positions;
};

Bytes WithSize(Bytes object, uint32_t objectSize) {
    Patch<uint32_t>(object, 8, objectSize);
    object.resize(objectSize, 0);
    return object;
}

Bytes WithDataLength(Bytes object, uint16_t dataLength) {
    Patch<uint16_t>(object, 46, dataLength);
    return object;
}

std::vector<ListCase> ListCases() {
    const Bytes index = MetaDataObject(0, IndexList(kTwoEntries));
    const Bytes positions = MetaDataObject(1, PositionList(kTwoPositions));
    const NumberedEvent event = MakeEvent(0);
    const Bytes eventBytes(reinterpret_cast<const uint8_t*>(&event),
                           reinterpret_cast<const uint8_t*>(&event) + sizeof event);
    Bytes shortEntries;
    Put<uint16_t>(shortEntries, 8);
    Put<uint16_t>(shortEntries, 16);
    Put<uint32_t>(shortEntries, 1000);
    for (const Entry& e : kTwoEntries) {
        const Bytes entry = IndexEntry(e);
        shortEntries.insert(shortEntries.end(), entry.begin(), entry.begin() + 16);
    }
    Bytes partialLast = IndexList({kTwoEntries[0]});
    const Bytes second = IndexEntry(kTwoEntries[1]);
    partialLast.insert(partialLast.end(), second.begin(), second.begin() + 6);
    // The object holds the whole second entry, but its data length ends
    // inside it: an entry begun within the data is taken whole.
    const uint16_t straddlingLength = static_cast<uint16_t>(partialLast.size());
    Bytes straddling = IndexList(kTwoEntries);
    straddling = WithDataLength(MetaDataObject(0, straddling), straddlingLength);

    return {
        {"Intact", {index, positions}, kTwoEntries, kTwoPositions},
        {"ObjectLargerThan2048BytesEndsTheLists",
         {index, WithSize(MetaDataObject(0, {}), 2100), positions},
         kTwoEntries,
         {}},
        {"ObjectShorterThanItsFixedPartEndsTheLists",
         {index, WithSize(MetaDataObject(0, {}), 40), positions},
         kTwoEntries,
         {}},
        {"DataLengthBeyondTheObjectEndsTheLists",
         {index, WithDataLength(MetaDataObject(0, IndexEntry(kTwoEntries[0])), 48), positions},
         kTwoEntries,
         {}},
        {"ZeroIndexEntryLengthTakesNoEntries",
         {MetaDataObject(0, IndexList(kTwoEntries, 0)), positions},
         {},
         kTwoPositions},
        {"ZeroPositionEntryLengthTakesNoEntries",
         {index, MetaDataObject(1, PositionList(kTwoPositions, 0))},
         kTwoEntries,
         {}},
        {"ListHeaderLongerThanTheDataTakesNoEntries",
         {MetaDataObject(0, IndexList(kTwoEntries, 24, 3000)), positions},
         {},
         kTwoPositions},
        {"ShortEntriesAreZeroFilled",
         {MetaDataObject(0, shortEntries), positions},
         {{kTwoEntries[0].timeStamp, kFirstContainer, 0, 0},
          {kTwoEntries[1].timeStamp, kFirstContainer, 0, 0}},
         kTwoPositions},
        {"PartialLastEntryIsZeroFilled",
         {MetaDataObject(0, partialLast), positions},
         {kTwoEntries[0], {kTwoEntries[1].timeStamp & 0xFFFFFFFFFFFFull, 0, 0, 0}},
         kTwoPositions},
        {"EntryBegunInsideTheDataIsTakenWhole",
         {straddling, positions},
         kTwoEntries,
         kTwoPositions},
        {"PositionListHeaderLengthCountsSixteenBits",
         {index, MetaDataObject(1, PositionList(kTwoPositions, 16, 0x1000C))},
         kTwoEntries,
         kTwoPositions},
        {"ObjectOfAnotherTypeEndsTheLists", {index, eventBytes, positions}, kTwoEntries, {}},
        {"UnknownListKindIsPassedOver",
         {index, MetaDataObject(7, Bytes(100, 0xEE)), positions},
         kTwoEntries,
         kTwoPositions},
        // The list header of a list's first object rules the objects that
        // continue it; a first object that yields no entry leaves the next
        // one to begin the list again.
        {"ContinuingObjectsKeepTheFirstListHeader",
         {MetaDataObject(0, Join({IndexListHeader(1000, 16, 8), Cut(IndexEntry(kTwoEntries[0]), 16)})),
          MetaDataObject(
              0, Join({Cut(IndexEntry(kTwoEntries[1]), 16), Cut(IndexEntry(kTwoEntries[0]), 16)})),
          MetaDataObject(
              1, Join({PositionListHeader(2, 12, 12), Cut(PositionEntry(kTwoPositions[0]), 12)})),
          MetaDataObject(1, Join({Cut(PositionEntry(kTwoPositions[1]), 12),
                                  Cut(PositionEntry(kTwoPositions[0]), 12)}))},
         {{kTwoEntries[0].timeStamp, kFirstContainer, 0, 0},
          {kTwoEntries[1].timeStamp, kFirstContainer, 0, 0},
          {kTwoEntries[0].timeStamp, kFirstContainer, 0, 0}},
         {kTwoPositions[0], kTwoPositions[1], kTwoPositions[0]}},
        {"EmptyFirstObjectLeavesTheListToTheNext",
         {MetaDataObject(0, IndexList({})), index, MetaDataObject(1, PositionList({})), positions},
         kTwoEntries,
         kTwoPositions},
        {"LongerEntriesAreCutToTheirFields",
         {MetaDataObject(0, Join({IndexListHeader(1000, 32, 8), IndexEntry(kTwoEntries[0]),
                                  Bytes(8, 0xEE), IndexEntry(kTwoEntries[1]), Bytes(8, 0xEE)})),
          MetaDataObject(
              1, Join({PositionListHeader(2, 20, 12), PositionEntry(kTwoPositions[0]), Bytes(4, 0xEE),
                       PositionEntry(kTwoPositions[1]), Bytes(4, 0xEE)}))},
         kTwoEntries,
         kTwoPositions},
        {"EntriesBeginWhereTheListHeaderSaysItEnds",
         {MetaDataObject(0, Join({IndexListHeader(1000, 24, 12), Bytes(4, 0xEE),
                                  IndexEntry(kTwoEntries[0]), IndexEntry(kTwoEntries[1])})),
          MetaDataObject(
              1, Join({PositionListHeader(2, 16, 16), Bytes(4, 0xEE), PositionEntry(kTwoPositions[0]),
                       PositionEntry(kTwoPositions[1])}))},
         kTwoEntries,
         kTwoPositions},
        {"PositionCountIsNotUsed",
         {index,
          MetaDataObject(1, Join({PositionListHeader(0, 16, 12), PositionEntry(kTwoPositions[0]),
                                  PositionEntry(kTwoPositions[1])}))},
         kTwoEntries,
         kTwoPositions},
        // An entry length beyond 16 bits leaves no second entry in the data;
        // the list must end there, not wrap around to its start.
        {"PositionEntryLengthBeyondSixteenBitsTakesOneEntry",
         {index, MetaDataObject(1, PositionList(kTwoPositions, 0x10000))},
         kTwoEntries,
         {kTwoPositions[0]}},
    };
}

TEST_F(HostileIndexTest, ListsAreTakenAsFarAsTheyCanBeParsed) {
    for (const ListCase& c : ListCases()) {
        SCOPED_TRACE(c.name);
        WriteWithIndexObjects(c.objects);
        ReadSession reader(path_.path());
        ASSERT_NE(reader.handle(), TRAVIK_INVALID_HANDLE);
        ExpectSameEntries(reader->index, c.index);
        ExpectSamePositions(reader->metadataPositions, c.positions);
        // Reading begins at the first object whatever the lists held.
        EXPECT_EQ(reader.ReadNext(), 0);
    }
}

struct SectionCase {
    std::string name;
    Bytes section;
    uint64_t indexOffset;  // 0: where the data ends
};

TEST_F(HostileIndexTest, UnreadableIndexSectionLeavesTheListsEmpty) {
    const Bytes index = MetaDataObject(0, IndexList(kTwoEntries));
    Bytes truncated = StoredContainer(index);
    truncated.resize(truncated.size() - 10);
    const std::vector<SectionCase> cases = {
        {"NotAnObject", Bytes(64, 0xA5), 0},
        {"ContainerCutShort", truncated, 0},
        {"OffsetBeyondTheFile", StoredContainer(index), 1u << 30},
        {"OffsetInsideAnObject", StoredContainer(index), kFirstContainer + 32 + 20},
    };
    for (const SectionCase& c : cases) {
        SCOPED_TRACE(c.name);
        WriteWithIndexSection(c.section);
        if (c.indexOffset != 0) {
            Bytes bytes = ReadBytes(path_.path());
            Patch<uint64_t>(bytes, kIndexOffsetAt, c.indexOffset);
            WriteBytes(path_.path(), bytes);
        }
        ReadSession reader(path_.path());
        ASSERT_NE(reader.handle(), TRAVIK_INVALID_HANDLE);
        EXPECT_TRUE(reader->index.empty());
        EXPECT_TRUE(reader->metadataPositions.empty());
        EXPECT_EQ(reader.ReadNext(), 0);
        EXPECT_EQ(reader.ReadNext(), 1);
    }
}

// Index objects that lie in the file without a container around them are
// read all the same.
TEST_F(HostileIndexTest, IndexObjectsOutsideAContainerAreRead) {
    Bytes section = MetaDataObject(0, IndexList(kTwoEntries));
    Append(section, MetaDataObject(1, PositionList(kTwoPositions)));
    WriteWithIndexSection(section);
    ReadSession reader(path_.path());
    ASSERT_NE(reader.handle(), TRAVIK_INVALID_HANDLE);
    EXPECT_EQ(reader->index.size(), 2u);
    EXPECT_EQ(reader->metadataPositions.size(), 2u);
    EXPECT_EQ(reader.ReadNext(), 0);
}

// ---- seeking through hostile positions -------------------------------------

struct SeekCase {
    std::string name;
    std::vector<Entry> entries;
    int result;
    // With a result of 1, the object found; the search passes over no
    // entry unless it can move there.
    int64_t found;
    uint32_t objectsRead;
};

TEST_F(HostileIndexTest, SeekFallsBackToTheDataStartOrEndsWithZero) {
    // Positions checked against the section written below: it is a stored
    // container of one kind-0 object with the entries and an empty kind-1 object.
    const auto sectionLength = [](size_t entries) {
        const uint64_t data = (48 + 8 + 24 * entries) + (48 + 12);
        return 32 + data + (data & 3);
    };
    const uint64_t fileEnd = IndexOffset() + sectionLength(1);
    const uint64_t objectTen = kFirstContainer + 32 + 10 * kEventSize;
    const uint32_t fromStart = kTarget;
    const auto at = [](uint64_t position, uint32_t offset) {
        return std::vector<Entry>{{0, position, offset, 0}};
    };

    std::vector<SeekCase> cases = {
        {"Sound", at(kFirstContainer, 2000 * kEventSize), 1, kTarget, 1000 + kTarget - 2000},
        {"BeyondTheFile", at(fileEnd + 1000, 0), 1, kTarget, fromStart},
        {"LargestPosition", at(~0ull, 0), 1, kTarget, fromStart},
        {"EndOfTheFile", at(fileEnd, 0), 1, kTarget, fromStart},
        {"LastBytesOfTheFile", at(fileEnd - 3, 0), 1, kTarget, fromStart},
        {"FileHeader", at(0, 0), 1, kTarget, fromStart},
        {"InsideAContainerHeader", at(kFirstContainer + 4, 0), 1, kTarget, fromStart},
        {"InsideAnObject", at(objectTen + 20, 0), 1, kTarget, fromStart},
        {"OffsetIntoAnObjectOutsideAContainer", at(objectTen, 8), 1, kTarget, fromStart},
        {"OffsetBeyondTheContainerData", at(kFirstContainer, kBufferSize + 1), 1, kTarget,
         fromStart},
        // An object found at the position is read straight from the file.
        {"ObjectOutsideAContainer", at(objectTen, 0), 1, kTarget, 1000 + kTarget - 10},
        // The second container begins with the tail of an object that the
        // first one holds the start of.
        {"ContainerThatBeginsInsideAnObject", at(kSecondContainer, 0), 0, -1, 1000},
        {"OffsetInsideAnObject", at(kFirstContainer, 10 * kEventSize + 20), 0, -1, 1000},
        {"TheIndexSection", at(IndexOffset(), 0), 0, -1, 1000},
        // A sound entry first, then one that cannot be reached: the search
        // starts from the data start, not from the sound entry.
        {"UnreachableAfterSound",
         {{0, kFirstContainer, 1000 * kEventSize, 0}, {1, fileEnd + 1000, 0, 0}},
         1,
         kTarget,
         fromStart},
    };
    for (uint32_t k = 0; k < DecoyContainers().size(); ++k) {
        cases.push_back({"Decoy" + std::to_string(k), at(DecoyAt(k), 0), 1, kTarget, fromStart});
    }

    for (const SeekCase& c : cases) {
        SCOPED_TRACE(c.name);
        WriteWithIndexObjects(
            {MetaDataObject(0, IndexList(c.entries)), MetaDataObject(1, PositionList({}))});
        ASSERT_EQ(ReadBytes(path_.path()).size(), IndexOffset() + sectionLength(c.entries.size()));
        ReadSession reader(path_.path());
        ASSERT_NE(reader.handle(), TRAVIK_INVALID_HANDLE);
        ASSERT_EQ(reader->index.size(), c.entries.size());
        EXPECT_EQ(TRSeekTime(reader.handle(), TimeOf(kTarget), nullptr, nullptr, 0), c.result);
        EXPECT_EQ(reader.objectsRead(), c.objectsRead);
        if (c.result == 1) {
            EXPECT_EQ(reader.ReadNext(), c.found);
        }
        // A search from the data start is always possible afterwards.
        EXPECT_EQ(TRSeekTime(reader.handle(), 0, nullptr, nullptr, 0), 1);
        EXPECT_EQ(reader.ReadNext(), 0);
    }
}

// An index that lists more entries than any writer makes is taken up to the
// reader's bound of 65536 entries and no further: the memory a hostile
// index can claim stays bounded.
TEST_F(HostileIndexTest, IndexListIsTakenUpToItsBound) {
    constexpr size_t kEntriesTaken = 65536;
    constexpr size_t kFirstObjectEntries = (2000 - 8) / 24;
    constexpr size_t kEntriesPerObject = 2000 / 24;
    constexpr size_t kObjectsPerContainer = 60;
    const auto entryAt = [](size_t n) {
        return Entry{TimeOf(n), kFirstContainer, static_cast<uint32_t>(n % kEventCount), 0};
    };
    std::vector<Entry> first;
    for (size_t n = 0; n < kFirstObjectEntries; ++n) first.push_back(entryAt(n));
    std::vector<Bytes> objects{MetaDataObject(0, IndexList(first))};
    for (size_t n = kFirstObjectEntries; n <= kEntriesTaken;) {
        Bytes data;
        for (size_t k = 0; k < kEntriesPerObject; ++k, ++n) Append(data, IndexEntry(entryAt(n)));
        objects.push_back(MetaDataObject(0, data));
    }
    Bytes section;
    for (size_t at = 0; at < objects.size(); at += kObjectsPerContainer) {
        Bytes data;
        for (size_t k = at; k < std::min(objects.size(), at + kObjectsPerContainer); ++k) {
            Append(data, objects[k]);
        }
        Append(section, StoredContainer(data));
    }
    WriteWithIndexSection(section);
    ReadSession reader(path_.path());
    const std::vector<Entry>& index = reader->index;
    ASSERT_EQ(index.size(), kEntriesTaken);
    EXPECT_EQ(index.front().timeStamp, TimeOf(0));
    EXPECT_EQ(index.back().timeStamp, TimeOf(kEntriesTaken - 1));
    EXPECT_EQ(reader.ReadNext(), 0);
}

}  // namespace
}  // namespace travik_test
