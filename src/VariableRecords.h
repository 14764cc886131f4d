// The variable-length records, one line per type number:
//
//   X(type, Record, firstPointer, fixedSize, kind, twin fields...)
//
// Record is the public record and KTRStream::Record its layout in the file
// (KTRStream.h); firstPointer is its first buffer pointer, fixedSize the
// length of its fixed part in the file, kind one of the RecordKinds below.
// The twin fields lie at the same offset in the file as in memory.
//
// The type table, the compile-time checks of the twins below and the tool's
// field decoder are all made from this list; a new record type is one line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "FormatConstants.h"
#include "KTRStream.h"

// clang-format off
#define TRAVIK_VARIABLE_RECORDS(X)                                                               \
    X(6, KTREnvironmentVariable_t, name, 48, Padded, nameLength, dataLength, name)               \
    X(7, KTREnvironmentVariable_t, name, 48, Padded, nameLength, dataLength, name)               \
    X(8, KTREnvironmentVariable_t, name, 48, Padded, nameLength, dataLength, name)               \
    X(9, KTREnvironmentVariable_t, name, 48, Padded, nameLength, dataLength, name)               \
    X(32, KTRMOSTPkt_t, pktData, 64, Padded, pktDataLength)                                      \
    X(33, KTRMOSTPkt2_t, pktData, 72, Padded, pktDataLength)                                     \
    X(65, KTRAppText_t, text, 48, Padded, source, textLength)                                    \
    X(69, KTRMOSTAllocTab_t, tableData, 48, Padded, length)                                      \
    X(71, KTREthernetFrame_t, payload, 64, Padded, payloadLength, payload)                       \
    X(72, KTRSystemVariable_t, name, 64, Padded, nameLength, dataLength, name)                   \
    X(76, KTRMOST150Message_t, msg, 72, Padded, msgLength)                                       \
    X(77, KTRMOST150Pkt_t, msg, 72, Padded, msgLength)                                           \
    X(78, KTRMOSTEthernetPkt_t, pktData, 88, Padded, pktDataLength, pktData)                     \
    X(79, KTRMOST150MessageFragment_t, firstData, 80, Padded, validDataLength)                   \
    X(80, KTRMOST150PktFragment_t, firstData, 80, Padded, validDataLength)                       \
    X(81, KTRMOSTEthernetPktFragment_t, firstData, 88, Padded, validDataLength)                  \
    X(83, KTRMOST150AllocTab_t, tableData, 56, Padded, length, tableData)                        \
    X(84, KTRMOST50Message_t, msg, 72, Padded, msgLength)                                        \
    X(85, KTRMOST50Pkt_t, msg, 72, Padded, msgLength)                                            \
    X(90, KTRSerialEvent_t, data, 64, Padded, flags, dataLength, data2Length, data)              \
    X(92, KTREventComment_t, text, 48, Padded, textLength, text)                                 \
    X(93, KTRWlanFrame_t, frameData, 48, Padded, frameLength)                                    \
    X(96, KTRGlobalMarker_t, groupName, 72, Padded,                                              \
      groupNameLength, markerNameLength, descriptionLength, groupName)                           \
    X(97, KTRAfdxFrame_t, data, 72, Padded, dataLength)                                          \
    X(102, KTREthernetRxError_t, frameData, 52, PlainPadded, frameDataLength)                    \
    X(117, KTRVttCtrl_t, data, 40, PaddedUnpadded, dataLength)                                   \
    X(118, KTRTestStructure_t, executingObjectName, 60, Plain,                                   \
      executingObjectNameLength, nameLength, textLength)                                         \
    X(119, KTRDiagRequestInterpretation_t, ecuQualifier, 56, Plain,                              \
      ecuQualifierLength, variantQualifierLength, serviceQualifierLength)                        \
    X(120, KTREthernetFrameEx_t, frameData, 64, Plain, structLength, frameLength)                \
    X(121, KTREthernetFrameEx_t, frameData, 64, Plain, structLength, frameLength)                \
    X(122, KTREthernetErrorEx_t, frameData, 64, Plain, structLength, frameLength)                \
    X(123, KTREthernetErrorEx_t, frameData, 64, Plain, structLength, frameLength)                \
    X(124, KTRCommunicationObject_t, name, travik::kObjectHeaderSize + 16, Plain,                \
      nameLength, dataLength)                                                                    \
    X(128, KTRTriggerCondition_t, triggerBlockName, travik::kObjectHeaderSize + 12, Plain,       \
      state, triggerBlockNameLength, triggerConditionLength)                                     \
    X(130, KTRDistributedObjectMember_t, path, travik::kObjectHeaderSize + 16, Plain,            \
      pathLength, dataLength)                                                                    \
    X(131, KTRAttributeEvent_t, text1, travik::kObjectHeaderSize + 16, Plain,                    \
      text1Length, text4Length)                                                                  \
    X(132, KTRDistributedObjectChange_t, path, travik::kObjectHeaderSize + 4, Plain, pathLength)
// clang-format on

namespace travik {

// Whether the type table converts objectSize between the host's convention
// (the memory record and its data) and the file's (the twin and its data),
// and whether (sum of the block lengths) AND 3 zero bytes follow the blocks.
struct RecordKind {
    bool convertsSize;
    bool paddedInFile;
};
namespace record_kinds {
constexpr RecordKind Padded{true, true};
constexpr RecordKind PaddedUnpadded{true, false};
constexpr RecordKind PlainPadded{false, true};
constexpr RecordKind Plain{false, false};
}  // namespace record_kinds

// The padding rule of a twin, from the lines that name it: 1 padded, 0 not,
// -1 for a twin that no line names.
template <typename Twin>
constexpr int PaddingOf() {
    int padded = -1;
#define TRAVIK_PADDING_OF(type, Record, firstPointer, fixedSize, kind, ...) \
    if (std::is_same<Twin, KTRStream::Record>::value) padded = record_kinds::kind.paddedInFile;
    TRAVIK_VARIABLE_RECORDS(TRAVIK_PADDING_OF)
#undef TRAVIK_PADDING_OF
    return padded;
}

template <typename Twin>
constexpr bool PaddedInFile() {
    static_assert(PaddingOf<Twin>() >= 0, "every twin has a line in the list");
    return PaddingOf<Twin>() == 1;
}

}  // namespace travik

// Compile-time checks of every line against the twins: the fixed part's
// length, the twin fields' offsets, and where objectSize is not converted,
// that the pointers lie behind the fixed part.
#define TRAVIK_TWIN_FIELD(Record, field)                                           \
    static_assert(offsetof(KTRStream::Record, field) == offsetof(::Record, field), \
                  #Record "::" #field " offset");
#define TRAVIK_EACH_1(M, R, a) M(R, a)
#define TRAVIK_EACH_2(M, R, a, ...) M(R, a) TRAVIK_EACH_1(M, R, __VA_ARGS__)
#define TRAVIK_EACH_3(M, R, a, ...) M(R, a) TRAVIK_EACH_2(M, R, __VA_ARGS__)
#define TRAVIK_EACH_4(M, R, a, ...) M(R, a) TRAVIK_EACH_3(M, R, __VA_ARGS__)
#define TRAVIK_EACH_PICK(_1, _2, _3, _4, NAME, ...) NAME
#define TRAVIK_EACH(M, R, ...)                                                                   \
    TRAVIK_EACH_PICK(__VA_ARGS__, TRAVIK_EACH_4, TRAVIK_EACH_3, TRAVIK_EACH_2, TRAVIK_EACH_1, _) \
    (M, R, __VA_ARGS__)
#define TRAVIK_TWIN_CHECK(type, Record, firstPointer, fixedSize, kind, ...)                     \
    static_assert(sizeof(KTRStream::Record) == (fixedSize), #Record " fixed part in the file"); \
    static_assert(travik::record_kinds::kind.convertsSize ||                                    \
                      offsetof(::Record, firstPointer) >= sizeof(KTRStream::Record),            \
                  #Record " pointers behind the fixed part");                                   \
    TRAVIK_EACH(TRAVIK_TWIN_FIELD, Record, __VA_ARGS__)
TRAVIK_VARIABLE_RECORDS(TRAVIK_TWIN_CHECK)
#undef TRAVIK_TWIN_CHECK
#undef TRAVIK_EACH
#undef TRAVIK_EACH_PICK
#undef TRAVIK_EACH_4
#undef TRAVIK_EACH_3
#undef TRAVIK_EACH_2
#undef TRAVIK_EACH_1
#undef TRAVIK_TWIN_FIELD

namespace travik {

// What the tool and the checks need of one line, at run time or compile time.
struct VariableRecordShape {
    uint32_t type;
    uint32_t fixedSize;     // the fixed part in the file
    uint32_t firstPointer;  // offset of the first buffer pointer in memory
    bool paddedInFile;
};

#define TRAVIK_RECORD_SHAPE(type, Record, firstPointer, fixedSize, kind, ...)  \
    {type, fixedSize, static_cast<uint32_t>(offsetof(::Record, firstPointer)), \
     record_kinds::kind.paddedInFile},
constexpr VariableRecordShape kVariableRecordShapes[] = {
    TRAVIK_VARIABLE_RECORDS(TRAVIK_RECORD_SHAPE)};
#undef TRAVIK_RECORD_SHAPE

// The line of a type, or nullptr for a record of fixed layout.
constexpr const VariableRecordShape* FindVariableRecord(uint32_t type) {
    for (const VariableRecordShape& shape : kVariableRecordShapes) {
        if (shape.type == type) return &shape;
    }
    return nullptr;
}

}  // namespace travik
