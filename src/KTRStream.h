// KTRStream: the file layout of the variable-length records.
//
// Each twin is the fixed part of its record as it lies in the file, in front
// of the data blocks: the first sizeof(twin) bytes of the memory record, with
// any pointer field inside them written as zero. The memory record is larger
// by its trailing pointers; for the padded records that difference is the
// size adjustment between the host's objectSize and the file's. Own fields
// that the library only carries are opaque bytes here. kPadded tells whether
// (sum of the block lengths) AND 3 zero bytes follow the blocks in the file.
//
// The self-describing records (types 124 to 132) have no fixed padding rule:
// their twin is the 32-byte header and the fixed part the library writes,
// whose length the header states in clientIndex.
#pragma once

#include <cstddef>
#include <cstdint>

#include "travik.h"

namespace KTRStream {

// The 32-byte object header with the time stamp split in two, so that the
// twins need only 4-byte alignment and their size is exactly their length in
// the file.
struct KTRObjectHeader_t {
    uint32_t signature;
    uint16_t headerSize;
    uint16_t headerVersion;
    uint32_t objectSize;
    uint32_t objectType;
    uint32_t objectFlags;
    uint16_t clientIndex;
    uint16_t objectVersion;
    uint32_t objectTimeStampLow;
    uint32_t objectTimeStampHigh;
};
static_assert(sizeof(KTRObjectHeader_t) == sizeof(::KTRObjectHeader_t), "header twin");
static_assert(offsetof(KTRObjectHeader_t, clientIndex) ==
                  offsetof(::KTRObjectHeader_t, clientIndex),
              "header twin");

struct KTREnvironmentVariable_t {
    static constexpr bool kPadded = true;
    KTRObjectHeader_t header;
    uint32_t nameLength;
    uint32_t dataLength;
    uint8_t name[8];  // the name pointer's place, zero in the file
};

struct KTRSystemVariable_t {
    static constexpr bool kPadded = true;
    KTRObjectHeader_t header;
    uint8_t ownFields[16];
    uint32_t nameLength;
    uint32_t dataLength;
    uint8_t name[8];
};

struct KTRMOSTPkt_t {
    static constexpr bool kPadded = true;
    KTRObjectHeader_t header;
    uint8_t ownFields[24];
    uint32_t pktDataLength;
    uint8_t gap[4];
};

struct KTRMOSTPkt2_t {
    static constexpr bool kPadded = true;
    KTRObjectHeader_t header;
    uint8_t ownFields[32];
    uint32_t pktDataLength;
    uint8_t gap[4];
};

struct KTRAppText_t {
    static constexpr bool kPadded = true;
    KTRObjectHeader_t header;
    uint32_t source;
    uint32_t reserved1;
    uint32_t textLength;
    uint8_t gap[4];
};

struct KTRMOSTAllocTab_t {
    static constexpr bool kPadded = true;
    KTRObjectHeader_t header;
    uint8_t ownFields[10];
    uint16_t length;
    uint8_t gap[4];
};

struct KTREthernetFrame_t {
    static constexpr bool kPadded = true;
    KTRObjectHeader_t header;
    uint8_t ownFields[22];
    uint16_t payloadLength;
    uint8_t payload[8];
};

// Also the layout of KTRMOST50Message_t, KTRMOST150Pkt_t and KTRMOST50Pkt_t.
struct KTRMOST150Message_t {
    static constexpr bool kPadded = true;
    KTRObjectHeader_t header;
    uint8_t ownFields[32];
    uint32_t msgLength;
    uint8_t gap[4];
};

struct KTRMOSTEthernetPkt_t {
    static constexpr bool kPadded = true;
    KTRObjectHeader_t header;
    uint8_t ownFields[44];
    uint32_t pktDataLength;
    uint8_t pktData[8];
};

// Also the layout of KTRMOST150PktFragment_t.
struct KTRMOST150MessageFragment_t {
    static constexpr bool kPadded = true;
    KTRObjectHeader_t header;
    uint8_t ownFields[40];
    uint32_t validDataLength;
    uint8_t gap[4];
};

struct KTRMOSTEthernetPktFragment_t {
    static constexpr bool kPadded = true;
    KTRObjectHeader_t header;
    uint8_t ownFields[48];
    uint32_t validDataLength;
    uint8_t gap[4];
};

struct KTRMOST150AllocTab_t {
    static constexpr bool kPadded = true;
    KTRObjectHeader_t header;
    uint8_t ownFields[14];
    uint16_t length;
    uint8_t tableData[8];
};

struct KTREventComment_t {
    static constexpr bool kPadded = true;
    KTRObjectHeader_t header;
    uint32_t commentedEventType;
    uint32_t textLength;
    uint8_t text[8];
};

struct KTRWlanFrame_t {
    static constexpr bool kPadded = true;
    KTRObjectHeader_t header;
    uint8_t ownFields[10];
    uint16_t frameLength;
    uint8_t gap[4];
};

struct KTRAfdxFrame_t {
    static constexpr bool kPadded = true;
    KTRObjectHeader_t header;
    uint8_t ownFields[32];
    uint16_t dataLength;
    uint8_t gap[6];
};

// In the inline form the last 16 bytes hold the event's data instead.
struct KTRSerialEvent_t {
    static constexpr bool kPadded = true;
    KTRObjectHeader_t header;
    uint32_t flags;
    uint8_t ownFields[12];
    uint32_t dataLength;
    uint32_t data2Length;
    uint8_t data[8];
};

struct KTRGlobalMarker_t {
    static constexpr bool kPadded = true;
    KTRObjectHeader_t header;
    uint8_t ownFields[16];
    uint32_t groupNameLength;
    uint32_t markerNameLength;
    uint32_t descriptionLength;
    uint8_t gap[4];
    uint8_t groupName[8];
};

struct KTRVttCtrl_t {
    static constexpr bool kPadded = false;
    KTRObjectHeader_t header;
    uint8_t ownFields1[2];
    uint16_t dataLength;
    uint8_t ownFields2[4];
};

struct KTREthernetRxError_t {
    static constexpr bool kPadded = true;
    KTRObjectHeader_t header;
    uint8_t ownFields1[12];
    uint16_t frameDataLength;
    uint8_t ownFields2[6];
};

struct KTRTestStructure_t {
    static constexpr bool kPadded = false;
    KTRObjectHeader_t header;
    uint8_t ownFields[16];
    uint32_t executingObjectNameLength;
    uint32_t nameLength;
    uint32_t textLength;
};

struct KTRDiagRequestInterpretation_t {
    static constexpr bool kPadded = false;
    KTRObjectHeader_t header;
    uint8_t ownFields[12];
    uint32_t ecuQualifierLength;
    uint32_t variantQualifierLength;
    uint32_t serviceQualifierLength;
};

// Also the layout of KTREthernetErrorEx_t. structLength counts the bytes of
// fixed fields after it; other writers may store more than these 30.
struct KTREthernetFrameEx_t {
    static constexpr bool kPadded = false;
    static constexpr uint16_t kFixedFieldsLength = 30;
    KTRObjectHeader_t header;
    uint16_t structLength;
    uint8_t ownFields1[20];
    uint16_t frameLength;
    uint8_t ownFields2[8];
};

struct KTRCommunicationObject_t {
    KTRObjectHeader_t header;
    uint8_t ownFields[8];
    uint32_t nameLength;
    uint32_t dataLength;
};

struct KTRTriggerCondition_t {
    KTRObjectHeader_t header;
    uint32_t state;
    uint32_t triggerBlockNameLength;
    uint32_t triggerConditionLength;
};

struct KTRDistributedObjectMember_t {
    KTRObjectHeader_t header;
    uint8_t ownFields[8];
    uint32_t pathLength;
    uint32_t dataLength;
};

struct KTRAttributeEvent_t {
    KTRObjectHeader_t header;
    uint32_t text1Length;
    uint32_t text2Length;
    uint32_t text3Length;
    uint32_t text4Length;
};

struct KTRDistributedObjectChange_t {
    KTRObjectHeader_t header;
    uint32_t pathLength;
};

// The twin of a memory record whose objectSize the type table converts:
// TwinOf<::Record>::type. Records that share a layout (typedefs of one
// another) share the twin.
template <typename Record>
struct TwinOf;

// What the memory record is larger than its fixed part in the file: the
// adjustment between the host's objectSize and the file's, which the type
// table applies.
template <typename Record>
constexpr uint32_t kAdjustment = sizeof(Record) - sizeof(typename TwinOf<Record>::type);

}  // namespace KTRStream

// The fixed part in the file, and the memory record larger by the size
// adjustment of its objectSize; the record's twin for the type table.
#define TRAVIK_TWIN_SIZE(Record, fixed, adjust)                                             \
    template <>                                                                             \
    struct KTRStream::TwinOf<::Record> {                                                    \
        using type = KTRStream::Record;                                                     \
    };                                                                                      \
    static_assert(sizeof(KTRStream::Record) == (fixed), #Record " fixed part in the file"); \
    static_assert(KTRStream::kAdjustment<::Record> == (adjust), #Record " adjustment")
// The fixed part of a record whose objectSize needs no conversion: its
// pointers all lie behind the fixed part.
#define TRAVIK_TWIN_FIXED(Record, fixed, firstPointer)                                      \
    static_assert(sizeof(KTRStream::Record) == (fixed), #Record " fixed part in the file"); \
    static_assert(offsetof(::Record, firstPointer) >= sizeof(KTRStream::Record),            \
                  #Record " pointers behind the fixed part")
// A field lies at the same offset in the file as in memory.
#define TRAVIK_TWIN_FIELD(Record, field)                                           \
    static_assert(offsetof(KTRStream::Record, field) == offsetof(::Record, field), \
                  #Record "::" #field " offset")

TRAVIK_TWIN_SIZE(KTREnvironmentVariable_t, 48, 8);
TRAVIK_TWIN_FIELD(KTREnvironmentVariable_t, nameLength);
TRAVIK_TWIN_FIELD(KTREnvironmentVariable_t, dataLength);
TRAVIK_TWIN_FIELD(KTREnvironmentVariable_t, name);
TRAVIK_TWIN_SIZE(KTRSystemVariable_t, 64, 8);
TRAVIK_TWIN_FIELD(KTRSystemVariable_t, nameLength);
TRAVIK_TWIN_FIELD(KTRSystemVariable_t, dataLength);
TRAVIK_TWIN_FIELD(KTRSystemVariable_t, name);
TRAVIK_TWIN_SIZE(KTRMOSTPkt_t, 64, 8);
TRAVIK_TWIN_FIELD(KTRMOSTPkt_t, pktDataLength);
TRAVIK_TWIN_SIZE(KTRMOSTPkt2_t, 72, 8);
TRAVIK_TWIN_FIELD(KTRMOSTPkt2_t, pktDataLength);
TRAVIK_TWIN_SIZE(KTRAppText_t, 48, 8);
TRAVIK_TWIN_FIELD(KTRAppText_t, source);
TRAVIK_TWIN_FIELD(KTRAppText_t, textLength);
TRAVIK_TWIN_SIZE(KTRMOSTAllocTab_t, 48, 8);
TRAVIK_TWIN_FIELD(KTRMOSTAllocTab_t, length);
TRAVIK_TWIN_SIZE(KTREthernetFrame_t, 64, 0);
TRAVIK_TWIN_FIELD(KTREthernetFrame_t, payloadLength);
TRAVIK_TWIN_FIELD(KTREthernetFrame_t, payload);
TRAVIK_TWIN_SIZE(KTRMOST150Message_t, 72, 8);
TRAVIK_TWIN_FIELD(KTRMOST150Message_t, msgLength);
TRAVIK_TWIN_SIZE(KTRMOSTEthernetPkt_t, 88, 0);
TRAVIK_TWIN_FIELD(KTRMOSTEthernetPkt_t, pktDataLength);
TRAVIK_TWIN_FIELD(KTRMOSTEthernetPkt_t, pktData);
TRAVIK_TWIN_SIZE(KTRMOST150MessageFragment_t, 80, 8);
TRAVIK_TWIN_FIELD(KTRMOST150MessageFragment_t, validDataLength);
TRAVIK_TWIN_SIZE(KTRMOSTEthernetPktFragment_t, 88, 8);
TRAVIK_TWIN_FIELD(KTRMOSTEthernetPktFragment_t, validDataLength);
TRAVIK_TWIN_SIZE(KTRMOST150AllocTab_t, 56, 0);
TRAVIK_TWIN_FIELD(KTRMOST150AllocTab_t, length);
TRAVIK_TWIN_FIELD(KTRMOST150AllocTab_t, tableData);
TRAVIK_TWIN_SIZE(KTREventComment_t, 48, 0);
TRAVIK_TWIN_FIELD(KTREventComment_t, textLength);
TRAVIK_TWIN_FIELD(KTREventComment_t, text);
TRAVIK_TWIN_SIZE(KTRWlanFrame_t, 48, 8);
TRAVIK_TWIN_FIELD(KTRWlanFrame_t, frameLength);
TRAVIK_TWIN_SIZE(KTRAfdxFrame_t, 72, 8);
TRAVIK_TWIN_FIELD(KTRAfdxFrame_t, dataLength);
TRAVIK_TWIN_SIZE(KTRSerialEvent_t, 64, 8);
TRAVIK_TWIN_FIELD(KTRSerialEvent_t, flags);
TRAVIK_TWIN_FIELD(KTRSerialEvent_t, dataLength);
TRAVIK_TWIN_FIELD(KTRSerialEvent_t, data2Length);
TRAVIK_TWIN_FIELD(KTRSerialEvent_t, data);
TRAVIK_TWIN_SIZE(KTRGlobalMarker_t, 72, 16);
TRAVIK_TWIN_FIELD(KTRGlobalMarker_t, groupNameLength);
TRAVIK_TWIN_FIELD(KTRGlobalMarker_t, markerNameLength);
TRAVIK_TWIN_FIELD(KTRGlobalMarker_t, descriptionLength);
TRAVIK_TWIN_FIELD(KTRGlobalMarker_t, groupName);
TRAVIK_TWIN_SIZE(KTRVttCtrl_t, 40, 8);
TRAVIK_TWIN_FIELD(KTRVttCtrl_t, dataLength);
// Types 102, 118, 119 and 120 to 123 are plain: the type table does not
// convert their objectSize, but 118 and 119 convert it themselves by the
// difference between record and fixed part.
TRAVIK_TWIN_FIXED(KTREthernetRxError_t, 52, frameData);
TRAVIK_TWIN_FIELD(KTREthernetRxError_t, frameDataLength);
TRAVIK_TWIN_SIZE(KTRTestStructure_t, 60, 28);
TRAVIK_TWIN_FIELD(KTRTestStructure_t, executingObjectNameLength);
TRAVIK_TWIN_FIELD(KTRTestStructure_t, nameLength);
TRAVIK_TWIN_FIELD(KTRTestStructure_t, textLength);
TRAVIK_TWIN_SIZE(KTRDiagRequestInterpretation_t, 56, 24);
TRAVIK_TWIN_FIELD(KTRDiagRequestInterpretation_t, ecuQualifierLength);
TRAVIK_TWIN_FIELD(KTRDiagRequestInterpretation_t, variantQualifierLength);
TRAVIK_TWIN_FIELD(KTRDiagRequestInterpretation_t, serviceQualifierLength);
TRAVIK_TWIN_FIXED(KTREthernetFrameEx_t, 64, frameData);
TRAVIK_TWIN_FIELD(KTREthernetFrameEx_t, structLength);
TRAVIK_TWIN_FIELD(KTREthernetFrameEx_t, frameLength);
// Self-describing records: 32 header bytes and the fixed part P.
TRAVIK_TWIN_FIXED(KTRCommunicationObject_t, 32 + 16, name);
TRAVIK_TWIN_FIELD(KTRCommunicationObject_t, nameLength);
TRAVIK_TWIN_FIELD(KTRCommunicationObject_t, dataLength);
TRAVIK_TWIN_FIXED(KTRTriggerCondition_t, 32 + 12, triggerBlockName);
TRAVIK_TWIN_FIELD(KTRTriggerCondition_t, state);
TRAVIK_TWIN_FIELD(KTRTriggerCondition_t, triggerBlockNameLength);
TRAVIK_TWIN_FIELD(KTRTriggerCondition_t, triggerConditionLength);
TRAVIK_TWIN_FIXED(KTRDistributedObjectMember_t, 32 + 16, path);
TRAVIK_TWIN_FIELD(KTRDistributedObjectMember_t, pathLength);
TRAVIK_TWIN_FIELD(KTRDistributedObjectMember_t, dataLength);
TRAVIK_TWIN_FIXED(KTRAttributeEvent_t, 32 + 16, text1);
TRAVIK_TWIN_FIELD(KTRAttributeEvent_t, text1Length);
TRAVIK_TWIN_FIELD(KTRAttributeEvent_t, text4Length);
TRAVIK_TWIN_FIXED(KTRDistributedObjectChange_t, 32 + 4, path);
TRAVIK_TWIN_FIELD(KTRDistributedObjectChange_t, pathLength);

#undef TRAVIK_TWIN_SIZE
#undef TRAVIK_TWIN_FIXED
#undef TRAVIK_TWIN_FIELD
