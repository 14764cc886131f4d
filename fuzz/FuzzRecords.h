// The memory records of the variable-length object types as a host sees
// them: for each type the record's size, the objectSize it has before its
// data blocks, where each block's length and pointer lie, and whether the
// header states the length of its fixed part (self-describing records).
// Taken from the public header alone, like any host would.
#pragma once

#include <cstddef>
#include <cstdint>

#include "travik.h"

namespace travik_fuzz {

// A length field counts units, not bytes, so a block takes length times unit bytes: a length of 5
// with unit 4 means 20 bytes. Both offsets count from the start of the whole record, header
// included, which lets code reach the fields through a plain byte pointer without knowing the
// struct.
struct BlockField {
    uint32_t lengthOffset;
    uint32_t lengthWidth;  // 2 or 4 bytes
    uint32_t pointerOffset;
    uint32_t unit;  // bytes per length unit: 4 for wide texts
};

// An object with true sizes states baseObjectSize plus the bytes of its blocks as its objectSize:
// a type 65 record with a 10-byte text states 56 + 10 = 66. recordSize is another number, the
// struct's size in memory, and does not grow with the blocks.
struct RecordLayout {
    uint32_t type;
    uint32_t recordSize;
    // Written by hand in the table, while recordSize and the offsets follow the struct through
    // sizeof and offsetof. After a change to a struct this number has to be checked separately.
    uint32_t baseObjectSize;  // objectSize without the blocks
    uint32_t blockCount;
    // Entries from blockCount on are zero and must not be used. Blocks have to be listed by rising
    // pointer offset: TouchBlocks stops at the first pointer that does not fit into the record,
    // and ReadOne looks at blocks[0] alone to decide whether there is data to free.
    BlockField blocks[4];
    // Where it is not 0 it equals baseObjectSize minus a 32-byte header: 48 gives 16, 44 gives 12
    // and 36 gives 4.
    uint16_t clientIndex;  // self-describing: the fixed part after the header, else 0
};

// The initializers are positional, so their order must match the members of BlockField. The width
// comes from the declared length field, which keeps 2-byte and 4-byte lengths apart without
// stating them in the rows.
#define TRF_BLOCK(Record, length, pointer, unit) \
    { offsetof(Record, length), sizeof(Record::length), offsetof(Record, pointer), unit }
#define TRF_BYTES(Record, length, pointer) TRF_BLOCK(Record, length, pointer, 1)

// clang-format off
inline constexpr RecordLayout kRecordLayouts[] = {
    {6, sizeof(KTREnvironmentVariable_t), 56, 2, {TRF_BYTES(KTREnvironmentVariable_t, nameLength, name), TRF_BYTES(KTREnvironmentVariable_t, dataLength, data)}, 0},
    {7, sizeof(KTREnvironmentVariable_t), 56, 2, {TRF_BYTES(KTREnvironmentVariable_t, nameLength, name), TRF_BYTES(KTREnvironmentVariable_t, dataLength, data)}, 0},
    {8, sizeof(KTREnvironmentVariable_t), 56, 2, {TRF_BYTES(KTREnvironmentVariable_t, nameLength, name), TRF_BYTES(KTREnvironmentVariable_t, dataLength, data)}, 0},
    {9, sizeof(KTREnvironmentVariable_t), 56, 2, {TRF_BYTES(KTREnvironmentVariable_t, nameLength, name), TRF_BYTES(KTREnvironmentVariable_t, dataLength, data)}, 0},
    {32, sizeof(KTRMOSTPkt_t), 72, 1, {TRF_BYTES(KTRMOSTPkt_t, pktDataLength, pktData)}, 0},
    {33, sizeof(KTRMOSTPkt2_t), 80, 1, {TRF_BYTES(KTRMOSTPkt2_t, pktDataLength, pktData)}, 0},
    {65, sizeof(KTRAppText_t), 56, 1, {TRF_BYTES(KTRAppText_t, textLength, text)}, 0},
    {69, sizeof(KTRMOSTAllocTab_t), 56, 1, {TRF_BYTES(KTRMOSTAllocTab_t, length, tableData)}, 0},
    {71, sizeof(KTREthernetFrame_t), 64, 1, {TRF_BYTES(KTREthernetFrame_t, payloadLength, payload)}, 0},
    {72, sizeof(KTRSystemVariable_t), 72, 2, {TRF_BYTES(KTRSystemVariable_t, nameLength, name), TRF_BYTES(KTRSystemVariable_t, dataLength, data)}, 0},
    {76, sizeof(KTRMOST150Message_t), 80, 1, {TRF_BYTES(KTRMOST150Message_t, msgLength, msg)}, 0},
    {77, sizeof(KTRMOST150Pkt_t), 80, 1, {TRF_BYTES(KTRMOST150Pkt_t, msgLength, msg)}, 0},
    {78, sizeof(KTRMOSTEthernetPkt_t), 88, 1, {TRF_BYTES(KTRMOSTEthernetPkt_t, pktDataLength, pktData)}, 0},
    {79, sizeof(KTRMOST150MessageFragment_t), 88, 1, {TRF_BYTES(KTRMOST150MessageFragment_t, validDataLength, firstData)}, 0},
    {80, sizeof(KTRMOST150PktFragment_t), 88, 1, {TRF_BYTES(KTRMOST150PktFragment_t, validDataLength, firstData)}, 0},
    {81, sizeof(KTRMOSTEthernetPktFragment_t), 96, 1, {TRF_BYTES(KTRMOSTEthernetPktFragment_t, validDataLength, firstData)}, 0},
    {83, sizeof(KTRMOST150AllocTab_t), 56, 1, {TRF_BYTES(KTRMOST150AllocTab_t, length, tableData)}, 0},
    {84, sizeof(KTRMOST50Message_t), 80, 1, {TRF_BYTES(KTRMOST50Message_t, msgLength, msg)}, 0},
    {85, sizeof(KTRMOST50Pkt_t), 80, 1, {TRF_BYTES(KTRMOST50Pkt_t, msgLength, msg)}, 0},
    {90, sizeof(KTRSerialEvent_t), 72, 2, {TRF_BYTES(KTRSerialEvent_t, dataLength, data), TRF_BYTES(KTRSerialEvent_t, data2Length, data2)}, 0},
    {92, sizeof(KTREventComment_t), 48, 1, {TRF_BYTES(KTREventComment_t, textLength, text)}, 0},
    {93, sizeof(KTRWlanFrame_t), 56, 1, {TRF_BYTES(KTRWlanFrame_t, frameLength, frameData)}, 0},
    {96, sizeof(KTRGlobalMarker_t), 88, 3, {TRF_BYTES(KTRGlobalMarker_t, groupNameLength, groupName), TRF_BYTES(KTRGlobalMarker_t, markerNameLength, markerName), TRF_BYTES(KTRGlobalMarker_t, descriptionLength, description)}, 0},
    {97, sizeof(KTRAfdxFrame_t), 80, 1, {TRF_BYTES(KTRAfdxFrame_t, dataLength, data)}, 0},
    {102, sizeof(KTREthernetRxError_t), 52, 1, {TRF_BYTES(KTREthernetRxError_t, frameDataLength, frameData)}, 0},
    {117, sizeof(KTRVttCtrl_t), 48, 1, {TRF_BYTES(KTRVttCtrl_t, dataLength, data)}, 0},
    {118, sizeof(KTRTestStructure_t), 88, 3, {TRF_BLOCK(KTRTestStructure_t, executingObjectNameLength, executingObjectName, 4), TRF_BLOCK(KTRTestStructure_t, nameLength, name, 4), TRF_BLOCK(KTRTestStructure_t, textLength, text, 4)}, 0},
    {119, sizeof(KTRDiagRequestInterpretation_t), 80, 3, {TRF_BYTES(KTRDiagRequestInterpretation_t, ecuQualifierLength, ecuQualifier), TRF_BYTES(KTRDiagRequestInterpretation_t, variantQualifierLength, variantQualifier), TRF_BYTES(KTRDiagRequestInterpretation_t, serviceQualifierLength, serviceQualifier)}, 0},
    {120, sizeof(KTREthernetFrameEx_t), 64, 1, {TRF_BYTES(KTREthernetFrameEx_t, frameLength, frameData)}, 0},
    {121, sizeof(KTREthernetFrameEx_t), 64, 1, {TRF_BYTES(KTREthernetFrameEx_t, frameLength, frameData)}, 0},
    {122, sizeof(KTREthernetErrorEx_t), 64, 1, {TRF_BYTES(KTREthernetErrorEx_t, frameLength, frameData)}, 0},
    {123, sizeof(KTREthernetErrorEx_t), 64, 1, {TRF_BYTES(KTREthernetErrorEx_t, frameLength, frameData)}, 0},
    {124, sizeof(KTRCommunicationObject_t), 48, 2, {TRF_BYTES(KTRCommunicationObject_t, nameLength, name), TRF_BYTES(KTRCommunicationObject_t, dataLength, data)}, 16},
    {128, sizeof(KTRTriggerCondition_t), 44, 2, {TRF_BYTES(KTRTriggerCondition_t, triggerBlockNameLength, triggerBlockName), TRF_BYTES(KTRTriggerCondition_t, triggerConditionLength, triggerCondition)}, 12},
    {130, sizeof(KTRDistributedObjectMember_t), 48, 2, {TRF_BYTES(KTRDistributedObjectMember_t, pathLength, path), TRF_BYTES(KTRDistributedObjectMember_t, dataLength, data)}, 16},
    {131, sizeof(KTRAttributeEvent_t), 48, 4, {TRF_BYTES(KTRAttributeEvent_t, text1Length, text1), TRF_BYTES(KTRAttributeEvent_t, text2Length, text2), TRF_BYTES(KTRAttributeEvent_t, text3Length, text3), TRF_BYTES(KTRAttributeEvent_t, text4Length, text4)}, 16},
    {132, sizeof(KTRDistributedObjectChange_t), 36, 1, {TRF_BYTES(KTRDistributedObjectChange_t, pathLength, path)}, 4},
};
// clang-format on

#undef TRF_BYTES
#undef TRF_BLOCK

// WriteVariable reduces one program byte modulo this count, so with the 37 rows here a byte of 40
// picks index 3, type 9. Adding or moving rows changes what existing inputs select, and beyond 256
// rows a single byte could no longer reach them all.
inline constexpr size_t kRecordLayoutCount = sizeof kRecordLayouts / sizeof kRecordLayouts[0];

// The layout of a variable-length type, or null for a type whose record is
// its objectSize bytes.
inline const RecordLayout* LayoutOf(uint32_t type) {
    for (const RecordLayout& layout : kRecordLayouts) {
        // A type number occurs once in the table, so the first match is the only one. The result
        // points into the constant table: it stays valid for the whole run and is not to be freed.
        if (layout.type == type) return &layout;
    }
    return nullptr;
}

// A serial event in the inline form keeps its data in the fixed part.
inline bool SerialInline(const uint8_t* record) {
    // The record must reach past the flags field; TouchBlocks tests the size before it calls. The
    // copy avoids a misaligned access into a byte buffer.
    uint32_t flags;
    __builtin_memcpy(&flags, record + offsetof(KTRSerialEvent_t, flags), sizeof flags);
    // Either bit is enough. TouchBlocks and WriteVariable then leave the table's length and
    // pointer fields alone, since they describe no separate block.
    return (flags & (TRAVIK_SERIAL_SINGLE_BYTE | TRAVIK_SERIAL_COMPACT_BYTES)) != 0;
}

}  // namespace travik_fuzz
