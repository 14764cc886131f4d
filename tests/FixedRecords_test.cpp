// Fixed-size records: the library copies them by the size their header states,
// byte for byte in both directions, whatever the type, and adds no padding.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "FormatConstants.h"
#include "TestFiles.h"
#include "travik.h"
#include "travikfile.h"

namespace {

using travik_test::ScratchFile;

// Runs pairs of type and size through the write, peek, read, free and skip calls and compares raw
// bytes at each end. Record builds the patterned bytes, WriteFile stores them with a CAN frame
// behind, and the tests then look either at the inflated container or at what a reopened handle
// returns. The trailing frame makes a wrong byte count visible: one byte too many or too few and
// it no longer reads back whole as the last object. The table tests tie kFixedRows to
// GetStaticSize and to the write operations in gEvents, so the list must change together with the
// library's own table.
struct FixedRow {
    uint32_t type;
    uint32_t size;  // objectSize to write; for a host record, the size of its structure
};

template <typename Record>
constexpr FixedRow Row(uint32_t type) {
    // The size comes from the structure a host compiles against, so a changed layout changes both
    // the bytes written and the sizes expected without an edit to the table.
    return {type, static_cast<uint32_t>(sizeof(Record))};
}

// Every row of the fixed family, with the record a host uses for it.
constexpr FixedRow kFixedRows[] = {
    Row<KTRObjectHeaderBase_t>(0),
    Row<KTRCANMessage_t>(1),
    Row<KTRCANErrorFrame_t>(2),
    Row<KTRCANOverloadFrame_t>(3),
    Row<KTRCANDriverStatistic_t>(4),
    Row<KTRAppTrigger_t>(5),
    Row<KTRObjectHeaderBase_t>(10),
    Row<KTRLINMessage_t>(11),
    Row<KTRLINCRCError_t>(12),
    Row<KTRLINDLCInfo_t>(13),
    Row<KTRLINReceiveError_t>(14),
    Row<KTRLINSendError_t>(15),
    Row<KTRLINSlaveTimeout_t>(16),
    Row<KTRLINSchedulerModeChange_t>(17),
    Row<KTRLINSyncError_t>(18),
    Row<KTRLINBaudrateEvent_t>(19),
    Row<KTRLINSleepModeEvent_t>(20),
    Row<KTRLINWakeupEvent_t>(21),
    Row<KTRMOSTSpy_t>(22),
    Row<KTRMOSTCtrl_t>(23),
    Row<KTRMOSTLightLock_t>(24),
    Row<KTRMOSTStatistic_t>(25),
    Row<KTRBEANMessage_t>(26),
    Row<KTRBEANError_t>(27),
    Row<KTRBEANStatistic_t>(28),
    Row<KTRFLEXRAYData_t>(29),
    Row<KTRFLEXRAYSync_t>(30),
    Row<KTRCANDriverError_t>(31),
    Row<KTRMOSTHWMode_t>(34),
    Row<KTRMOSTReg_t>(35),
    Row<KTRMOSTGenReg_t>(36),
    Row<KTRMOSTNetState_t>(37),
    Row<KTRMOSTDataLost_t>(38),
    Row<KTRMOSTTrigger_t>(39),
    Row<KTRFLEXRAYV6StartCycleEvent_t>(40),
    Row<KTRFLEXRAYV6Message_t>(41),
    Row<KTRLINChecksumInfo_t>(42),
    Row<KTRLINSpikeEvent_t>(43),
    Row<KTRCANDriverHwSync_t>(44),
    Row<KTRFLEXRAYStatusEvent_t>(45),
    Row<KTRGPSEvent_t>(46),
    Row<KTRFLEXRAYVFrError_t>(47),
    Row<KTRFLEXRAYVFrStatus_t>(48),
    Row<KTRFLEXRAYVFrStartCycle_t>(49),
    Row<KTRFLEXRAYVFrReceiveMsg_t>(50),
    Row<KTRRealtimeClock_t>(51),
    Row<KTRObjectHeaderBase_t>(52),
    Row<KTRObjectHeaderBase_t>(53),
    Row<KTRLINStatisticEvent_t>(54),
    Row<KTRJ1708Message_t>(55),
    Row<KTRJ1708Message_t>(56),
    Row<KTRLINMessage2_t>(57),
    Row<KTRLINSendError2_t>(58),
    Row<KTRLINSyncError2_t>(59),
    Row<KTRLINCRCError2_t>(60),
    Row<KTRLINReceiveError2_t>(61),
    Row<KTRLINWakeupEvent2_t>(62),
    Row<KTRLINSpikeEvent2_t>(63),
    Row<KTRLINLongDomSignalEvent_t>(64),
    Row<KTRFLEXRAYVFrReceiveMsgEx_t>(66),
    Row<KTRMOSTStatisticEx_t>(67),
    Row<KTRMOSTTxLight_t>(68),
    Row<KTRMOSTStress_t>(70),
    Row<KTRCANErrorFrameExt_t>(73),
    Row<KTRCANDriverErrorExt_t>(74),
    Row<KTRLINLongDomSignalEvent2_t>(75),
    Row<KTRMOSTSystemEvent_t>(82),
    Row<KTRCANMessage2_t>(86),
    Row<KTRLINUnexpectedWakeup_t>(87),
    Row<KTRLINShortOrSlowResponse_t>(88),
    Row<KTRLINDisturbanceEvent_t>(89),
    Row<KTRDriverOverrun_t>(91),
    Row<KTRWlanStatistic_t>(94),
    Row<KTRMOSTEcl_t>(95),
    Row<KTRAfdxStatistic_t>(98),
    Row<KTRKLineStatusEvent_t>(99),
    Row<KTRCANFDMessage_t>(100),
    Row<KTRCANFDMessage64_t>(101),
    Row<KTREthernetStatus_t>(103),
    Row<KTRCANFDErrorFrame64_t>(104),
    Row<KTRLINShortOrSlowResponse2_t>(105),
    Row<KTRAfdxStatus_t>(106),
    Row<KTRAfdxBusStatistic_t>(107),
    Row<KTRVideoSync_t>(108),
    Row<KTRAfdxErrorEvent_t>(109),
    Row<KTRA429Error_t>(110),
    Row<KTRA429Status_t>(111),
    Row<KTRA429BusStatistic_t>(112),
    Row<KTRA429Message_t>(113),
    Row<KTREthernetStatistic_t>(114),
    Row<KTRMetaData_t>(115),
    Row<KTRClockEvent_t>(116),
    Row<KTRDataLostBegin_t>(125),
    Row<KTRDataLostEnd_t>(126),
    Row<KTRWaterMarkEvent_t>(127),
    Row<KTRCANSettingsChanged_t>(129),
    Row<KTREthernetPhyState_t>(133),
};

using travik::kContainerHeaderSize;
using travik::kFileHeaderSize;

// These are the types whose rows name KTRObjectHeaderBase_t. Record gives them a header size of 16
// even when a body follows, so {52, 48} is a 16-byte header with 32 bytes of body.
bool HasBareHeader(uint32_t type) {
    return type == 0 || type == 10 || type == 52 || type == 53;
}

// A host record of exactly size bytes (so that the sanitizer sees any write
// beyond it), zeroed.
class Record {
public:
    // The patterned constructor delegates here, so the buffer already exists when it starts to
    // fill it. Used alone, this makes an empty record to read into.
    explicit Record(uint32_t size) : size_(size), bytes_(new uint8_t[size]()) {}

    // A record to write: a valid header and a pattern that differs from byte
    // to byte and from seed to seed.
    Record(uint32_t type, uint32_t objectSize, uint8_t seed) : Record(objectSize) {
        // The step of 7 is odd, so values repeat only after 256 bytes and a shifted copy shows at
        // once: seed 0x21 gives 0x21, 0x28, 0x2F. The pattern has to come before the header
        // fields, which overwrite its first bytes. The fields are stored without a size check, so
        // objectSize must be at least 16.
        for (uint32_t i = 0; i < size_; ++i) bytes_[i] = static_cast<uint8_t>(seed + 7 * i);
        KTRObjectHeaderBase_t& base = *header();
        base.signature = TRAVIK_OBJECT_SIGNATURE;
        // A record under 32 bytes has no room for the full header, so it falls back to 16;
        // otherwise the fields set further down would land beyond the buffer. {200, 40} gets 32,
        // {53, 48} gets 16 because of its type.
        base.headerSize = HasBareHeader(type) || objectSize < 32 ? 16 : 32;
        base.headerVersion = 1;
        base.objectSize = objectSize;
        base.objectType = type;
        // Only the full header has these fields. In a bare record the same bytes belong to the
        // body and keep the pattern.
        if (base.headerSize == travik::kObjectHeaderSize) {
            auto* full = reinterpret_cast<KTRObjectHeader_t*>(bytes_.get());
            full->objectFlags = TRAVIK_TIME_ONE_NANS;
            full->clientIndex = 0;
            full->objectVersion = 0;
            full->objectTimeStamp = 1000u * seed;
        }
    }

    KTRObjectHeaderBase_t* header() {
        return reinterpret_cast<KTRObjectHeaderBase_t*>(bytes_.get());
    }
    uint8_t* bytes() { return bytes_.get(); }
    uint32_t size() const { return size_; }
    // The length is not checked against size_, so a caller must not ask for more than the record
    // holds.
    std::vector<uint8_t> Prefix(uint32_t length) const {
        return std::vector<uint8_t>(bytes_.get(), bytes_.get() + length);
    }
    std::vector<uint8_t> All() const { return Prefix(size_); }

private:
    uint32_t size_;
    std::unique_ptr<uint8_t[]> bytes_;
};

// Little-endian, so the bytes 30 00 00 00 give 48. The last byte is widened to unsigned before its
// shift because a value of 0x80 or more would reach the sign bit of an int. The caller makes sure
// that four bytes exist at the offset.
uint32_t Load32At(const std::vector<uint8_t>& bytes, size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t(bytes[at + 3]) << 24;
}

// The object bytes of the first container behind the file header, inflated
// with zlib directly.
std::vector<uint8_t> FirstContainerData(const std::string& path) {
    const std::vector<uint8_t> file = travik_test::ReadBytes(path);
    // The size is tested before any field is loaded, as Load32At does no checking. ASSERT macros
    // work only in functions returning void, so a failure is recorded by hand and an empty vector
    // goes back, which then fails the caller's comparison too.
    if (file.size() < kFileHeaderSize + kContainerHeaderSize) {
        ADD_FAILURE() << "no container in " << path;
        return {};
    }
    // Counted from the start of the container, objectSize lies at 8, the type at 12, the
    // compression method at 16 and the uncompressed size at 24.
    EXPECT_EQ(Load32At(file, kFileHeaderSize), TRAVIK_OBJECT_SIGNATURE);
    EXPECT_EQ(Load32At(file, kFileHeaderSize + 12), 10u);
    EXPECT_EQ(Load32At(file, kFileHeaderSize + 16), 2u) << "a deflated container";
    // The container's objectSize counts its own header as well, so the deflated data is what
    // remains without it.
    const uint32_t packed = Load32At(file, kFileHeaderSize + 8) - kContainerHeaderSize;
    if (file.size() < kFileHeaderSize + kContainerHeaderSize + packed) {
        ADD_FAILURE() << "container cut off";
        return {};
    }
    uLongf length = Load32At(file, kFileHeaderSize + 24);
    std::vector<uint8_t> data(length);
    // uncompress takes the room available in length and leaves the number of bytes produced there,
    // so data is first sized by the container's claim and then cut to the real amount.
    const int result = uncompress(data.data(), &length,
                                  file.data() + kFileHeaderSize + kContainerHeaderSize, packed);
    EXPECT_EQ(result, Z_OK);
    data.resize(length);
    return data;
}

// Writes the objects into a new file and closes it.
void WriteFile(const ScratchFile& file, std::vector<Record*> records) {
    // The records stay with the caller. A failed ASSERT leaves only this function, so a test that
    // calls it directly carries on after the failure.
    HANDLE handle = TRCreateFile(file.c_str(), TRAVIK_ACCESS_WRITE);
    ASSERT_NE(handle, TRAVIK_INVALID_HANDLE);
    for (Record* record : records) {
        EXPECT_TRUE(TRWriteObject(handle, record->header()))
            << "type " << record->header()->objectType;
    }
    ASSERT_TRUE(TRCloseHandle(handle));
}

// Peeks the next object and reads it, as a host does, into a record of size
// bytes. Returns what TRReadObjectSecure returned.
BOOL PeekAndRead(HANDLE handle, Record& into) {
    KTRObjectHeaderBase_t peeked;
    // With no object left the result is 0 and the host's record is untouched.
    if (!TRPeekObject(handle, &peeked)) return 0;
    // The copy is limited to the smaller of the two sizes, so a record shorter than the 16-byte
    // header is not overrun. The record's size then goes to the read as its limit, which is how an
    // object longer than the host's structure gets cut.
    std::memcpy(into.bytes(), &peeked, into.size() < sizeof peeked ? into.size() : sizeof peeked);
    return TRReadObjectSecure(handle, into.header(), into.size());
}

// A CAN frame behind the object under test shows whether the reader took
// exactly that object's bytes.
Record Follower() {
    // Each call builds a new record from the same seed, so the frame written and the frame
    // expected are equal without sharing memory.
    return Record(1, sizeof(KTRCANMessage_t), 0x5A);
}

// Call this only once the object in front has been read or skipped. The record read into starts
// zeroed, so matching bytes must have come from the file, and the failing peek shows that nothing
// is left behind the frame.
void ExpectFollowerAndEnd(HANDLE handle) {
    Record follower = Follower();
    Record read(follower.size());
    ASSERT_TRUE(PeekAndRead(handle, read));
    EXPECT_EQ(read.All(), follower.All());
    KTRObjectHeaderBase_t peeked;
    EXPECT_FALSE(TRPeekObject(handle, &peeked));
}

// The list holds exactly the types whose record is their objectSize bytes:
// every type up to 133 that it leaves out has a record of its own size,
// whatever objectSize the header gives.
TEST(FixedRecordTable, ListsEveryTypeWhoseRecordIsItsObjectSize) {
    std::set<uint32_t> listed;
    for (const FixedRow& row : kFixedRows) listed.insert(row.type);
    // The set is counted rather than the array, so a row entered twice cannot hide a missing one.
    EXPECT_EQ(listed.size(), 97u);
    for (uint32_t type = 0; type <= 133; ++type) {
        bool followsObjectSize = true;
        // One size would not be enough: a type with its own structure of exactly 16 bytes would
        // pass for a fixed one. A constant cannot equal both 16 and 4093, and 4093, no multiple of
        // 4, also exposes rounding.
        for (uint32_t objectSize : {16u, 4093u}) {
            KTRObjectHeaderBase_t header{TRAVIK_OBJECT_SIGNATURE, travik::kObjectHeaderSize, 1,
                                         objectSize, type};
            followsObjectSize = followsObjectSize && GetStaticSize(&header) == objectSize;
        }
        // The comparison works both ways: it fails for a listed type that ignores objectSize and
        // for an unlisted type that follows it.
        EXPECT_EQ(followsObjectSize, listed.count(type) == 1) << "type " << type;
    }
}

// A fixed row's own Write operation appends the record byte for byte, as
// the object stream's write of such a record does.
TEST(FixedRecordTable, RowWriteAppendsTheRecordByteForByte) {
    ScratchFile file;
    HANDLE h = TRCreateFile(file.c_str(), TRAVIK_ACCESS_WRITE);
    ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
    auto* session = static_cast<KTRFile*>(h);
    // Type 10 takes part here, although TRWriteObject refuses it, because the row's operation is
    // called directly.
    for (const FixedRow& row : kFixedRows) {
        SCOPED_TRACE(row.type);
        std::vector<uint8_t> record(row.size);
        for (size_t i = 0; i < record.size(); ++i) record[i] = static_cast<uint8_t>(row.type + i);
        auto* header = reinterpret_cast<KTRObjectHeaderBase_t*>(record.data());
        *header = {TRAVIK_OBJECT_SIGNATURE, travik::kBaseHeaderSize, 1, row.size, row.type};
        const uint32_t before = session->writeCache->getCachedByteCount();
        // The record is looked up at the offset the cache had reached before the write, so it must
        // fit behind what is already there. If the table outgrows the cache, the test stops here
        // instead of comparing the wrong bytes.
        ASSERT_LE(before + row.size, session->writeCache->getCacheSize());
        EXPECT_EQ(gEvents[row.type].Write(session, header), 1);
        // Growth by exactly row.size rules out padding, and the ASSERT keeps the comparison from
        // reading bytes that were never appended.
        ASSERT_EQ(session->writeCache->getCachedByteCount(), before + row.size);
        const uint8_t* appended = session->writeCache->getCacheForCompressor() + before;
        EXPECT_EQ(std::vector<uint8_t>(appended, appended + row.size), record);
    }
    TRCloseHandle(h);
}

TEST(FixedRecordStaticSize, IsTheObjectSizeForFixedAndUnknownTypes) {
    std::vector<uint32_t> types;
    for (const FixedRow& row : kFixedRows) types.push_back(row.type);
    // Types beyond the last row count as fixed too. The largest 32-bit value would run far outside
    // the table if it were used as an index without a bound.
    types.insert(types.end(), {134, 200, 0xFFFFFFFFu});
    for (uint32_t type : types) {
        for (uint32_t objectSize : {16u, 40u, 4093u}) {
            // Only a header exists here, with no body behind it, so the answer has to come from
            // its fields even when it states 4093 bytes.
            KTRObjectHeaderBase_t header{TRAVIK_OBJECT_SIGNATURE, travik::kObjectHeaderSize, 1,
                                         objectSize, type};
            EXPECT_EQ(GetStaticSize(&header), objectSize) << "type " << type;
        }
    }
}

TEST(FixedRecordStaticSize, IsTheRecordSizeForVariableTypes) {
    const FixedRow variable[] = {
        Row<KTREnvironmentVariable_t>(6),
        Row<KTREnvironmentVariable_t>(9),
        Row<KTRMOSTPkt_t>(32),
        Row<KTRAppText_t>(65),
        Row<KTRGlobalMarker_t>(96),
        Row<KTREthernetRxError_t>(102),
        Row<KTRVttCtrl_t>(117),
        Row<KTRTestStructure_t>(118),
        Row<KTREthernetFrameEx_t>(121),
        Row<KTRDistributedObjectChange_t>(132),
    };
    for (const FixedRow& row : variable) {
        // A claim below, at and above the structure's size must all give the structure's size;
        // here row.size is the expected answer, not a length to write.
        for (uint32_t objectSize : {16u, row.size, 5000u}) {
            KTRObjectHeaderBase_t header{TRAVIK_OBJECT_SIGNATURE, travik::kObjectHeaderSize, 1,
                                         objectSize, row.type};
            EXPECT_EQ(GetStaticSize(&header), row.size) << "type " << row.type;
        }
    }
    KTRObjectHeaderBase_t environment{TRAVIK_OBJECT_SIGNATURE, travik::kObjectHeaderSize, 1, 1000,
                                      6};
    // The literal pins the structure's layout, which the loop cannot do since it takes its
    // expectation from sizeof. The stated 1000 bytes have no effect.
    EXPECT_EQ(GetStaticSize(&environment), 56u);
}

class FixedRoundTrip : public ::testing::TestWithParam<FixedRow> {
protected:
    FixedRoundTrip() : record_(GetParam().type, GetParam().size, Seed()), follower_(Follower()) {}

    // Every test gets its own scratch file, written and closed before the body runs.
    void SetUp() override { WriteFile(file_, {&record_, &follower_}); }

    // The cast keeps the low byte: type 1 gives 14, type 20 gives 261 and so 5. As 13 is odd,
    // types below 256 all get different seeds.
    static uint8_t Seed() { return static_cast<uint8_t>(GetParam().type * 13 + 1); }

    // The caller owns the handle and closes it. The check is an EXPECT because the function
    // returns a value.
    HANDLE Reopen() {
        HANDLE handle = TRCreateFile(file_.c_str(), TRAVIK_ACCESS_READ);
        EXPECT_NE(handle, TRAVIK_INVALID_HANDLE);
        return handle;
    }

    ScratchFile file_;
    Record record_;
    Record follower_;
};

// The library's reader is left out, so an error made alike in writing and reading cannot cancel
// itself out. For {1, 49} the follower has to start at offset 49, not at 52.
TEST_P(FixedRoundTrip, FileHoldsExactlyTheRecordBytes) {
    std::vector<uint8_t> expected = record_.All();
    const std::vector<uint8_t> follower = follower_.All();
    expected.insert(expected.end(), follower.begin(), follower.end());
    EXPECT_EQ(FirstContainerData(file_.path()), expected);
}

TEST_P(FixedRoundTrip, ReadsBackByteForByte) {
    HANDLE handle = Reopen();
    Record read(record_.size());
    ASSERT_TRUE(PeekAndRead(handle, read));
    EXPECT_EQ(read.All(), record_.All());

    // Freeing comes before the follower is read, so this also shows that it does not move the read
    // position.
    EXPECT_TRUE(TRFreeObject(handle, read.header()));
    EXPECT_EQ(read.All(), record_.All()) << "freeing a fixed record changes nothing";

    ExpectFollowerAndEnd(handle);
    TRCloseHandle(handle);
}

// Skipping gets only the peeked header. For {0, 48} the 32 bytes of body must go too, though the
// type's structure is the header alone, or the follower would be read from the wrong place.
TEST_P(FixedRoundTrip, SkipPassesOverTheWholeBody) {
    HANDLE handle = Reopen();
    KTRObjectHeaderBase_t peeked;
    ASSERT_TRUE(TRPeekObject(handle, &peeked));
    EXPECT_EQ(peeked.objectType, GetParam().type);
    EXPECT_EQ(peeked.objectSize, GetParam().size);
    ASSERT_TRUE(TRSkipObject(handle, &peeked));
    ExpectFollowerAndEnd(handle);
    TRCloseHandle(handle);
}

std::vector<FixedRow> RoundTripCases() {
    std::vector<FixedRow> cases;
    // Type 10 is the container; hosts cannot write it (see below).
    for (const FixedRow& row : kFixedRows) {
        if (row.type != 10) cases.push_back(row);
    }
    // Bare headers with a body, a type the table has no row for, and lengths
    // that are no multiple of 4 (no padding follows a fixed object).
    cases.insert(cases.end(),
                 {{0, 48}, {52, 48}, {53, 48}, {200, 40}, {1, 49}, {46, 83}, {200, 42}});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryFixedType, FixedRoundTrip, ::testing::ValuesIn(RoundTripCases()),
                         [](const ::testing::TestParamInfo<FixedRow>& info) {
                             // Test names must be unique and hold only letters, digits and
                             // underscores. The size is part of the name because types such as 52
                             // and 200 occur with more than one length.
                             return "Type" + std::to_string(info.param.type) + "Size" +
                                    std::to_string(info.param.size);
                         });

TEST(FixedRecordWrite, HostContainerIsRefusedAndTheFileStaysReadable) {
    ScratchFile file;
    Record container(10, 48, 3);
    Record follower = Follower();
    HANDLE handle = TRCreateFile(file.c_str(), TRAVIK_ACCESS_WRITE);
    ASSERT_NE(handle, TRAVIK_INVALID_HANDLE);
    // The refusal must leave no bytes behind: the follower is written through the same handle and
    // has to come back as the first and only object.
    EXPECT_FALSE(TRWriteObject(handle, container.header()));
    EXPECT_TRUE(TRWriteObject(handle, follower.header()));
    ASSERT_TRUE(TRCloseHandle(handle));

    handle = TRCreateFile(file.c_str(), TRAVIK_ACCESS_READ);
    ASSERT_NE(handle, TRAVIK_INVALID_HANDLE);
    ExpectFollowerAndEnd(handle);
    TRCloseHandle(handle);
}

// An object written with another length than the reader's structure.
struct SizeMismatch {
    uint32_t type;
    uint32_t objectSize;
    uint32_t hostSize;
};

class FixedSizeMismatch : public ::testing::TestWithParam<SizeMismatch> {};

TEST_P(FixedSizeMismatch, HostGetsWhatFitsAndTheNextObjectStillReads) {
    const SizeMismatch& c = GetParam();
    ScratchFile file;
    Record written(c.type, c.objectSize, 0x21);
    Record follower = Follower();
    WriteFile(file, {&written, &follower});

    HANDLE handle = TRCreateFile(file.c_str(), TRAVIK_ACCESS_READ);
    ASSERT_NE(handle, TRAVIK_INVALID_HANDLE);
    Record read(c.hostSize);
    // The buffer starts zeroed, so without this fill a reader that never cleared the tail would
    // look as if it had.
    std::memset(read.bytes(), 0xEE, read.size());
    ASSERT_TRUE(PeekAndRead(handle, read));
    if (c.objectSize >= c.hostSize) {
        // The header is part of the prefix and arrives unchanged. For {200, 100, 40} the host gets
        // 40 bytes whose objectSize still says 100, and the other 60 are passed over.
        EXPECT_EQ(read.All(), written.Prefix(c.hostSize));
    } else {
        // A shorter object: the rest of the host's record is cleared.
        std::vector<uint8_t> expected = written.All();
        expected.resize(c.hostSize, 0);
        EXPECT_EQ(read.All(), expected);
    }
    ExpectFollowerAndEnd(handle);
    TRCloseHandle(handle);
}

// The edges are one byte past the structure for type 46, a host record that holds the bare header
// alone for type 52, and a single byte of body behind a 32-byte header for type 114.
INSTANTIATE_TEST_SUITE_P(LongerAndShorter, FixedSizeMismatch,
                         ::testing::Values(
                             // Newer writers: the object is longer than the host's structure.
                             SizeMismatch{1, sizeof(KTRCANMessage_t) + 16, sizeof(KTRCANMessage_t)},
                             SizeMismatch{100, 2000, sizeof(KTRCANFDMessage_t)},
                             SizeMismatch{46, sizeof(KTRGPSEvent_t) + 1, sizeof(KTRGPSEvent_t)},
                             SizeMismatch{52, 48, sizeof(KTRObjectHeaderBase_t)},
                             SizeMismatch{200, 100, 40},
                             // Older writers: the object is shorter (a CAN frame without its data).
                             SizeMismatch{1, 40, sizeof(KTRCANMessage_t)},
                             SizeMismatch{114, 33, sizeof(KTREthernetStatistic_t)}));

}  // namespace
