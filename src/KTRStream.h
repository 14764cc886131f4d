// KTRStream: the file layout of the variable-length records.
//
// Each twin is the fixed part of its record as it lies in the file, in front
// of the data blocks: the first sizeof(twin) bytes of the memory record, with
// any pointer field inside them written as zero. The memory record is larger
// by its trailing pointers; for the padded records that difference is the
// size adjustment between the host's objectSize and the file's. Own fields
// that the library only carries are opaque bytes here.
//
// The self-describing records (types 124 to 132) have as twin the 32-byte
// header and the fixed part the library writes, whose length the header
// states in clientIndex. VariableRecords.h tells which type has which twin,
// which twins are padded, and checks the twins against the memory records.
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
    KTRObjectHeader_t header;
    uint32_t nameLength;
    uint32_t dataLength;
    uint8_t name[8];  // the name pointer's place, zero in the file
};

struct KTRSystemVariable_t {
    KTRObjectHeader_t header;
    uint8_t ownFields[16];
    uint32_t nameLength;
    uint32_t dataLength;
    uint8_t name[8];
};

struct KTRMOSTPkt_t {
    KTRObjectHeader_t header;
    uint8_t ownFields[24];
    uint32_t pktDataLength;
    uint8_t gap[4];
};

struct KTRMOSTPkt2_t {
    KTRObjectHeader_t header;
    uint8_t ownFields[32];
    uint32_t pktDataLength;
    uint8_t gap[4];
};

struct KTRAppText_t {
    KTRObjectHeader_t header;
    uint32_t source;
    uint32_t reserved1;
    uint32_t textLength;
    uint8_t gap[4];
};

struct KTRMOSTAllocTab_t {
    KTRObjectHeader_t header;
    uint8_t ownFields[10];
    uint16_t length;
    uint8_t gap[4];
};

struct KTREthernetFrame_t {
    KTRObjectHeader_t header;
    uint8_t ownFields[22];
    uint16_t payloadLength;
    uint8_t payload[8];
};

struct KTRMOST150Message_t {
    KTRObjectHeader_t header;
    uint8_t ownFields[32];
    uint32_t msgLength;
    uint8_t gap[4];
};
using KTRMOST50Message_t = KTRMOST150Message_t;
using KTRMOST150Pkt_t = KTRMOST150Message_t;
using KTRMOST50Pkt_t = KTRMOST150Message_t;

struct KTRMOSTEthernetPkt_t {
    KTRObjectHeader_t header;
    uint8_t ownFields[44];
    uint32_t pktDataLength;
    uint8_t pktData[8];
};

struct KTRMOST150MessageFragment_t {
    KTRObjectHeader_t header;
    uint8_t ownFields[40];
    uint32_t validDataLength;
    uint8_t gap[4];
};
using KTRMOST150PktFragment_t = KTRMOST150MessageFragment_t;

struct KTRMOSTEthernetPktFragment_t {
    KTRObjectHeader_t header;
    uint8_t ownFields[48];
    uint32_t validDataLength;
    uint8_t gap[4];
};

struct KTRMOST150AllocTab_t {
    KTRObjectHeader_t header;
    uint8_t ownFields[14];
    uint16_t length;
    uint8_t tableData[8];
};

struct KTREventComment_t {
    KTRObjectHeader_t header;
    uint32_t commentedEventType;
    uint32_t textLength;
    uint8_t text[8];
};

struct KTRWlanFrame_t {
    KTRObjectHeader_t header;
    uint8_t ownFields[10];
    uint16_t frameLength;
    uint8_t gap[4];
};

struct KTRAfdxFrame_t {
    KTRObjectHeader_t header;
    uint8_t ownFields[32];
    uint16_t dataLength;
    uint8_t gap[6];
};

// In the inline form the last 16 bytes hold the event's data instead.
struct KTRSerialEvent_t {
    KTRObjectHeader_t header;
    uint32_t flags;
    uint8_t ownFields[12];
    uint32_t dataLength;
    uint32_t data2Length;
    uint8_t data[8];
};

struct KTRGlobalMarker_t {
    KTRObjectHeader_t header;
    uint8_t ownFields[16];
    uint32_t groupNameLength;
    uint32_t markerNameLength;
    uint32_t descriptionLength;
    uint8_t gap[4];
    uint8_t groupName[8];
};

struct KTRVttCtrl_t {
    KTRObjectHeader_t header;
    uint8_t ownFields1[2];
    uint16_t dataLength;
    uint8_t ownFields2[4];
};

struct KTREthernetRxError_t {
    KTRObjectHeader_t header;
    uint8_t ownFields1[12];
    uint16_t frameDataLength;
    uint8_t ownFields2[6];
};

struct KTRTestStructure_t {
    KTRObjectHeader_t header;
    uint8_t ownFields[16];
    uint32_t executingObjectNameLength;
    uint32_t nameLength;
    uint32_t textLength;
};

struct KTRDiagRequestInterpretation_t {
    KTRObjectHeader_t header;
    uint8_t ownFields[12];
    uint32_t ecuQualifierLength;
    uint32_t variantQualifierLength;
    uint32_t serviceQualifierLength;
};

// structLength counts the bytes of
// fixed fields after it; other writers may store more than these 30.
struct KTREthernetFrameEx_t {
    static constexpr uint16_t kFixedFieldsLength = 30;
    KTRObjectHeader_t header;
    uint16_t structLength;
    uint8_t ownFields1[20];
    uint16_t frameLength;
    uint8_t ownFields2[8];
};
using KTREthernetErrorEx_t = KTREthernetFrameEx_t;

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

}  // namespace KTRStream
