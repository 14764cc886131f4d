// The object-type table: for every type number 0 to 133 the five operations
// that the object stream applies to an object of that type. Types above 133
// follow the generic rule, which is the fixed family's.
#include <cstddef>

#include "KTRStream.h"
#include "travikfile.h"

using namespace travik;

namespace {

// Fixed family: the record is objectSize opaque bytes.
uint64_t FixedStaticSize(const KTRObjectHeaderBase_t* header) {
    return header->objectSize;
}
int FixedWrite(KTRFile* file, KTRObjectHeaderBase_t* record) {
    return file->WriteRecordBytes(record);
}
int BodySkip(KTRFile* file, uint32_t bodyLength) {
    return file->Skip(bodyLength);
}
int FixedRead(KTRFile* file, KTRObjectHeaderBase_t* record) {
    return file->Read(0, reinterpret_cast<uint8_t*>(record) + kBaseHeaderSize,
                      record->objectSize - kBaseHeaderSize);
}
int FixedFree(KTRFile*, KTRObjectHeaderBase_t*) {
    return 1;
}

// The body, then the padding that follows the trailing data: since every
// fixed part is a multiple of 4, the padding is the body length AND 3.
int PaddedSkip(KTRFile* file, uint32_t bodyLength) {
    return file->Skip(bodyLength) && file->Skip(bodyLength & 3);
}

template <typename Record>
uint64_t RecordStaticSize(const KTRObjectHeaderBase_t*) {
    return sizeof(Record);
}

// Padded family: the host fills objectSize in the memory convention, which
// is larger than the file's by Adjust.
template <typename Record, uint32_t Adjust>
int PaddedWrite(KTRFile* file, KTRObjectHeaderBase_t* record) {
    record->objectSize -= Adjust;
    return file->WriteDynamicObject(reinterpret_cast<Record*>(record));
}
template <typename Record, uint32_t Adjust>
int PaddedRead(KTRFile* file, KTRObjectHeaderBase_t* record) {
    const bool ok = file->ReadDynamicObject(reinterpret_cast<Record*>(record));
    record->objectSize += Adjust;
    return ok;
}

template <typename Record>
int PlainWrite(KTRFile* file, KTRObjectHeaderBase_t* record) {
    return file->WriteDynamicObject(reinterpret_cast<Record*>(record));
}
template <typename Record>
int PlainRead(KTRFile* file, KTRObjectHeaderBase_t* record) {
    return file->ReadDynamicObject(reinterpret_cast<Record*>(record));
}
template <typename Record>
int DynamicFree(KTRFile* file, KTRObjectHeaderBase_t* record) {
    return file->FreeDynamicObject(reinterpret_cast<Record*>(record));
}

constexpr KTREventRow Fixed(uint64_t type) {
    return {type, FixedStaticSize, FixedWrite, BodySkip, FixedRead, FixedFree, KTREventRow::Fixed, 0};
}

// FirstPointer: offset of the record's first buffer pointer, which is all
// that freeing the record looks at (with the fields before it).
// The size adjustment comes from the record's twin (KTRStream.h).
template <typename Record, size_t FirstPointer>
constexpr KTREventRow Padded(uint64_t type) {
    constexpr uint32_t Adjust = KTRStream::kAdjustment<Record>;
    return {type,           RecordStaticSize<Record>, PaddedWrite<Record, Adjust>,
            PaddedSkip,     PaddedRead<Record, Adjust>, DynamicFree<Record>,
            KTREventRow::Padded, static_cast<uint32_t>(FirstPointer + 8)};
}

// A padded record whose file layout has no padding after its data.
template <typename Record, size_t FirstPointer>
constexpr KTREventRow PaddedUnpadded(uint64_t type) {
    KTREventRow row = Padded<Record, FirstPointer>(type);
    row.Skip = BodySkip;
    return row;
}

template <typename Record, size_t FirstPointer>
constexpr KTREventRow Plain(uint64_t type) {
    return {type,     RecordStaticSize<Record>, PlainWrite<Record>, BodySkip, PlainRead<Record>,
            DynamicFree<Record>, KTREventRow::Plain, static_cast<uint32_t>(FirstPointer + 8)};
}

// A plain record whose file layout is padded like the padded family's.
template <typename Record, size_t FirstPointer>
constexpr KTREventRow PlainPadded(uint64_t type) {
    KTREventRow row = Plain<Record, FirstPointer>(type);
    row.Skip = PaddedSkip;
    return row;
}

#define PTR(Record, field) offsetof(Record, field)

}  // namespace

// clang-format off
constexpr KTREventRow gEvents[kLastTableType + 1] = {
    Fixed(0), Fixed(1), Fixed(2), Fixed(3), Fixed(4), Fixed(5),
    Padded<KTREnvironmentVariable_t, PTR(KTREnvironmentVariable_t, name)>(6),
    Padded<KTREnvironmentVariable_t, PTR(KTREnvironmentVariable_t, name)>(7),
    Padded<KTREnvironmentVariable_t, PTR(KTREnvironmentVariable_t, name)>(8),
    Padded<KTREnvironmentVariable_t, PTR(KTREnvironmentVariable_t, name)>(9),
    Fixed(10), Fixed(11), Fixed(12), Fixed(13), Fixed(14), Fixed(15), Fixed(16), Fixed(17),
    Fixed(18), Fixed(19), Fixed(20), Fixed(21), Fixed(22), Fixed(23), Fixed(24), Fixed(25),
    Fixed(26), Fixed(27), Fixed(28), Fixed(29), Fixed(30), Fixed(31),
    Padded<KTRMOSTPkt_t, PTR(KTRMOSTPkt_t, pktData)>(32),
    Padded<KTRMOSTPkt2_t, PTR(KTRMOSTPkt2_t, pktData)>(33),
    Fixed(34), Fixed(35), Fixed(36), Fixed(37), Fixed(38), Fixed(39), Fixed(40), Fixed(41),
    Fixed(42), Fixed(43), Fixed(44), Fixed(45), Fixed(46), Fixed(47), Fixed(48), Fixed(49),
    Fixed(50), Fixed(51), Fixed(52), Fixed(53), Fixed(54), Fixed(55), Fixed(56), Fixed(57),
    Fixed(58), Fixed(59), Fixed(60), Fixed(61), Fixed(62), Fixed(63), Fixed(64),
    Padded<KTRAppText_t, PTR(KTRAppText_t, text)>(65),
    Fixed(66), Fixed(67), Fixed(68),
    Padded<KTRMOSTAllocTab_t, PTR(KTRMOSTAllocTab_t, tableData)>(69),
    Fixed(70),
    Padded<KTREthernetFrame_t, PTR(KTREthernetFrame_t, payload)>(71),
    Padded<KTRSystemVariable_t, PTR(KTRSystemVariable_t, name)>(72),
    Fixed(73), Fixed(74), Fixed(75),
    Padded<KTRMOST150Message_t, PTR(KTRMOST150Message_t, msg)>(76),
    Padded<KTRMOST150Pkt_t, PTR(KTRMOST150Pkt_t, msg)>(77),
    Padded<KTRMOSTEthernetPkt_t, PTR(KTRMOSTEthernetPkt_t, pktData)>(78),
    Padded<KTRMOST150MessageFragment_t, PTR(KTRMOST150MessageFragment_t, firstData)>(79),
    Padded<KTRMOST150PktFragment_t, PTR(KTRMOST150PktFragment_t, firstData)>(80),
    Padded<KTRMOSTEthernetPktFragment_t, PTR(KTRMOSTEthernetPktFragment_t, firstData)>(81),
    Fixed(82),
    Padded<KTRMOST150AllocTab_t, PTR(KTRMOST150AllocTab_t, tableData)>(83),
    Padded<KTRMOST50Message_t, PTR(KTRMOST50Message_t, msg)>(84),
    Padded<KTRMOST50Pkt_t, PTR(KTRMOST50Pkt_t, msg)>(85),
    Fixed(86), Fixed(87), Fixed(88), Fixed(89),
    Padded<KTRSerialEvent_t, PTR(KTRSerialEvent_t, data)>(90),
    Fixed(91),
    Padded<KTREventComment_t, PTR(KTREventComment_t, text)>(92),
    Padded<KTRWlanFrame_t, PTR(KTRWlanFrame_t, frameData)>(93),
    Fixed(94), Fixed(95),
    Padded<KTRGlobalMarker_t, PTR(KTRGlobalMarker_t, groupName)>(96),
    Padded<KTRAfdxFrame_t, PTR(KTRAfdxFrame_t, data)>(97),
    Fixed(98), Fixed(99), Fixed(100), Fixed(101),
    PlainPadded<KTREthernetRxError_t, PTR(KTREthernetRxError_t, frameData)>(102),
    Fixed(103), Fixed(104), Fixed(105), Fixed(106), Fixed(107), Fixed(108), Fixed(109),
    Fixed(110), Fixed(111), Fixed(112), Fixed(113), Fixed(114), Fixed(115), Fixed(116),
    PaddedUnpadded<KTRVttCtrl_t, PTR(KTRVttCtrl_t, data)>(117),
    Plain<KTRTestStructure_t, PTR(KTRTestStructure_t, executingObjectName)>(118),
    Plain<KTRDiagRequestInterpretation_t, PTR(KTRDiagRequestInterpretation_t, ecuQualifier)>(119),
    Plain<KTREthernetFrameEx_t, PTR(KTREthernetFrameEx_t, frameData)>(120),
    Plain<KTREthernetFrameEx_t, PTR(KTREthernetFrameEx_t, frameData)>(121),
    Plain<KTREthernetErrorEx_t, PTR(KTREthernetErrorEx_t, frameData)>(122),
    Plain<KTREthernetErrorEx_t, PTR(KTREthernetErrorEx_t, frameData)>(123),
    Plain<KTRCommunicationObject_t, PTR(KTRCommunicationObject_t, name)>(124),
    Fixed(125), Fixed(126), Fixed(127),
    Plain<KTRTriggerCondition_t, PTR(KTRTriggerCondition_t, triggerBlockName)>(128),
    Fixed(129),
    Plain<KTRDistributedObjectMember_t, PTR(KTRDistributedObjectMember_t, path)>(130),
    Plain<KTRAttributeEvent_t, PTR(KTRAttributeEvent_t, text1)>(131),
    Plain<KTRDistributedObjectChange_t, PTR(KTRDistributedObjectChange_t, path)>(132),
    Fixed(133),
};
// clang-format on

#undef PTR

namespace {

constexpr bool RowsInTypeOrder() {
    for (uint64_t type = 0; type <= kLastTableType; ++type) {
        if (gEvents[type].type != type) return false;
    }
    return true;
}
static_assert(RowsInTypeOrder(), "every row sits at its type number");

constexpr int CountFamily(KTREventRow::Family family) {
    int n = 0;
    for (const KTREventRow& row : gEvents) n += row.family == family;
    return n;
}
static_assert(CountFamily(KTREventRow::Fixed) == 97, "fixed rows");
static_assert(CountFamily(KTREventRow::Padded) == 25, "padded rows");
static_assert(CountFamily(KTREventRow::Plain) == 12, "plain rows");

}  // namespace

uint64_t GetStaticSize(const KTRObjectHeaderBase_t* header) {
    const uint32_t type = header->objectType;
    if (type > kLastTableType) return header->objectSize;
    return gEvents[type].StaticSize(header);
}
