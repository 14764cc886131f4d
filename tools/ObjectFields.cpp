/*
 * Turns one object record in memory into a list of named values and renders that list as text or
 * JSON. DecodeFields() picks a decoder by object type and record size, then tries the table of
 * variable-length layouts, and otherwise shows the body as hex. Each value is a string tagged with
 * a kind, and the renderers quote by that kind alone, so a decoder must choose it with both
 * outputs in mind. ObjectText() and ObjectJson() put time, type, name and size in front of the
 * fields.
 */
#include "ObjectFields.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "Cli.h"
#include "Format.h"
#include "FormatConstants.h"
#include "TextNumbers.h"
#include "TypeNames.h"
#include "VariableRecords.h"

namespace travik_cli {

namespace {

// How AddBlock() shows the bytes: Text as a string when it is printable and as hex otherwise, Raw
// as hex in every case, Wide converted from wchar_t to UTF-8.
enum class Block { Text, Raw, Wide };

// One data block of a variable-length record: its length field and pointer,
// at their offsets in the memory record.
struct BlockField {
    // The key in the output; null marks an unused slot of the layout.
    const char* name;
    uint32_t lengthOffset;
    uint32_t lengthWidth;  // 2 or 4 bytes
    uint32_t pointerOffset;
    Block kind;
};

constexpr size_t kMostBlocks = 4;
constexpr uint32_t kSerialEventType = 90;

// One layout serves an inclusive range of types that share a record, such as 6 to 9 for
// KTREnvironmentVariable_t.
struct VariableLayout {
    uint32_t firstType;
    uint32_t lastType;
    BlockField blocks[kMostBlocks];  // ended by a null name where fewer
};

// A length field by its record's name: offset and width; a pointer field:
// its offset. The offsets follow the public records, so a change of one of
// them carries over.
#define FIELD(Record, field) \
    static_cast<uint32_t>(offsetof(Record, field)), static_cast<uint32_t>(sizeof(Record::field))
#define POINTER(Record, field) static_cast<uint32_t>(offsetof(Record, field))

// FindLayout() takes the first range that holds a type, so the ranges must not overlap; their
// order does not matter otherwise. FIELD fills two members of a BlockField, lengthOffset and
// lengthWidth, which is why an entry seems to have one value too few. Blocks appear in the output
// in the order given here, and the first one must be the block whose pointer comes first in the
// record.
constexpr VariableLayout kVariableLayouts[] = {
    {6,
     9,
     {{"name", FIELD(KTREnvironmentVariable_t, nameLength), POINTER(KTREnvironmentVariable_t, name),
       Block::Text},
      {"value", FIELD(KTREnvironmentVariable_t, dataLength),
       POINTER(KTREnvironmentVariable_t, data), Block::Text}}},
    {32,
     32,
     {{"data", FIELD(KTRMOSTPkt_t, pktDataLength), POINTER(KTRMOSTPkt_t, pktData), Block::Raw}}},
    {33,
     33,
     {{"data", FIELD(KTRMOSTPkt2_t, pktDataLength), POINTER(KTRMOSTPkt2_t, pktData), Block::Raw}}},
    {65, 65, {{"text", FIELD(KTRAppText_t, textLength), POINTER(KTRAppText_t, text), Block::Text}}},
    {69,
     69,
     {{"data", FIELD(KTRMOSTAllocTab_t, length), POINTER(KTRMOSTAllocTab_t, tableData),
       Block::Raw}}},
    {71,
     71,
     {{"payload", FIELD(KTREthernetFrame_t, payloadLength), POINTER(KTREthernetFrame_t, payload),
       Block::Raw}}},
    {72,
     72,
     {{"name", FIELD(KTRSystemVariable_t, nameLength), POINTER(KTRSystemVariable_t, name),
       Block::Text},
      {"value", FIELD(KTRSystemVariable_t, dataLength), POINTER(KTRSystemVariable_t, data),
       Block::Text}}},
    {76,
     77,
     {{"data", FIELD(KTRMOST150Message_t, msgLength), POINTER(KTRMOST150Message_t, msg),
       Block::Raw}}},
    {78,
     78,
     {{"data", FIELD(KTRMOSTEthernetPkt_t, pktDataLength), POINTER(KTRMOSTEthernetPkt_t, pktData),
       Block::Raw}}},
    {79,
     80,
     {{"data", FIELD(KTRMOST150MessageFragment_t, validDataLength),
       POINTER(KTRMOST150MessageFragment_t, firstData), Block::Raw}}},
    {81,
     81,
     {{"data", FIELD(KTRMOSTEthernetPktFragment_t, validDataLength),
       POINTER(KTRMOSTEthernetPktFragment_t, firstData), Block::Raw}}},
    {83,
     83,
     {{"data", FIELD(KTRMOST150AllocTab_t, length), POINTER(KTRMOST150AllocTab_t, tableData),
       Block::Raw}}},
    {84,
     85,
     {{"data", FIELD(KTRMOST50Message_t, msgLength), POINTER(KTRMOST50Message_t, msg),
       Block::Raw}}},
    {92,
     92,
     {{"text", FIELD(KTREventComment_t, textLength), POINTER(KTREventComment_t, text),
       Block::Text}}},
    {93,
     93,
     {{"frame", FIELD(KTRWlanFrame_t, frameLength), POINTER(KTRWlanFrame_t, frameData),
       Block::Raw}}},
    {96,
     96,
     {{"group", FIELD(KTRGlobalMarker_t, groupNameLength), POINTER(KTRGlobalMarker_t, groupName),
       Block::Text},
      {"marker", FIELD(KTRGlobalMarker_t, markerNameLength), POINTER(KTRGlobalMarker_t, markerName),
       Block::Text},
      {"description", FIELD(KTRGlobalMarker_t, descriptionLength),
       POINTER(KTRGlobalMarker_t, description), Block::Text}}},
    {97,
     97,
     {{"data", FIELD(KTRAfdxFrame_t, dataLength), POINTER(KTRAfdxFrame_t, data), Block::Raw}}},
    {102,
     102,
     {{"frame", FIELD(KTREthernetRxError_t, frameDataLength),
       POINTER(KTREthernetRxError_t, frameData), Block::Raw}}},
    {117,
     117,
     {{"data", FIELD(KTRVttCtrl_t, dataLength), POINTER(KTRVttCtrl_t, data), Block::Raw}}},
    {118,
     118,
     {{"executingObject", FIELD(KTRTestStructure_t, executingObjectNameLength),
       POINTER(KTRTestStructure_t, executingObjectName), Block::Wide},
      {"name", FIELD(KTRTestStructure_t, nameLength), POINTER(KTRTestStructure_t, name),
       Block::Wide},
      {"text", FIELD(KTRTestStructure_t, textLength), POINTER(KTRTestStructure_t, text),
       Block::Wide}}},
    {119,
     119,
     {{"ecu", FIELD(KTRDiagRequestInterpretation_t, ecuQualifierLength),
       POINTER(KTRDiagRequestInterpretation_t, ecuQualifier), Block::Text},
      {"variant", FIELD(KTRDiagRequestInterpretation_t, variantQualifierLength),
       POINTER(KTRDiagRequestInterpretation_t, variantQualifier), Block::Text},
      {"service", FIELD(KTRDiagRequestInterpretation_t, serviceQualifierLength),
       POINTER(KTRDiagRequestInterpretation_t, serviceQualifier), Block::Text}}},
    {120,
     123,
     {{"frame", FIELD(KTREthernetFrameEx_t, frameLength), POINTER(KTREthernetFrameEx_t, frameData),
       Block::Raw}}},
    {124,
     124,
     {{"name", FIELD(KTRCommunicationObject_t, nameLength), POINTER(KTRCommunicationObject_t, name),
       Block::Text},
      {"data", FIELD(KTRCommunicationObject_t, dataLength), POINTER(KTRCommunicationObject_t, data),
       Block::Text}}},
    {128,
     128,
     {{"block", FIELD(KTRTriggerCondition_t, triggerBlockNameLength),
       POINTER(KTRTriggerCondition_t, triggerBlockName), Block::Text},
      {"condition", FIELD(KTRTriggerCondition_t, triggerConditionLength),
       POINTER(KTRTriggerCondition_t, triggerCondition), Block::Text}}},
    {130,
     130,
     {{"path", FIELD(KTRDistributedObjectMember_t, pathLength),
       POINTER(KTRDistributedObjectMember_t, path), Block::Text},
      {"data", FIELD(KTRDistributedObjectMember_t, dataLength),
       POINTER(KTRDistributedObjectMember_t, data), Block::Text}}},
    {131,
     131,
     {{"text1", FIELD(KTRAttributeEvent_t, text1Length), POINTER(KTRAttributeEvent_t, text1),
       Block::Text},
      {"text2", FIELD(KTRAttributeEvent_t, text2Length), POINTER(KTRAttributeEvent_t, text2),
       Block::Text},
      {"text3", FIELD(KTRAttributeEvent_t, text3Length), POINTER(KTRAttributeEvent_t, text3),
       Block::Text},
      {"text4", FIELD(KTRAttributeEvent_t, text4Length), POINTER(KTRAttributeEvent_t, text4),
       Block::Text}}},
    {132,
     132,
     {{"path", FIELD(KTRDistributedObjectChange_t, pathLength),
       POINTER(KTRDistributedObjectChange_t, path), Block::Text}}},
};

#undef FIELD
#undef POINTER

// The table against the library's list of variable-length records: each
// layout's types are such records and every such record has a layout but
// the serial event (type 90, whose inline form keeps its data in the fixed
// part, shown as the body), its first block is the record's first pointer,
// and each length field lies in the fixed part that the file holds.
constexpr bool LayoutMatchesRecord(const VariableLayout& layout, uint32_t type) {
    const travik::VariableRecordShape* shape = travik::FindVariableRecord(type);
    if (!shape || layout.blocks[0].pointerOffset != shape->firstPointer) return false;
    for (const BlockField& block : layout.blocks) {
        // The whole length field must fit, not just its start: with a fixed size of 40, a 4-byte
        // length at offset 36 passes and one at 38 does not.
        if (block.name && block.lengthOffset + block.lengthWidth > shape->fixedSize) return false;
    }
    return true;
}

// Used both by the compile-time check and for each record at run time. Null means that the type
// has no layout, which sends DecodeFields() on to the hex body.
constexpr const VariableLayout* FindLayout(uint32_t type) {
    for (const VariableLayout& layout : kVariableLayouts) {
        if (type >= layout.firstType && type <= layout.lastType) return &layout;
    }
    return nullptr;
}

// The check runs both ways. The first loop tries each type of a range, since 76 to 77 needs a
// matching record shape for both; the second finds a shape that was added to the library without a
// layout here.
constexpr bool LayoutsMatchRecords() {
    for (const VariableLayout& layout : kVariableLayouts) {
        for (uint32_t type = layout.firstType; type <= layout.lastType; ++type) {
            if (!LayoutMatchesRecord(layout, type)) return false;
        }
    }
    for (const travik::VariableRecordShape& shape : travik::kVariableRecordShapes) {
        if (!FindLayout(shape.type) && shape.type != kSerialEventType) return false;
    }
    return true;
}
static_assert(LayoutsMatchRecords(), "one layout for each variable-length record");

// Copies the bytes instead of casting the address, so the read does not depend on the alignment of
// the offset or on the type the memory was declared with.
template <typename T>
T At(const uint8_t* record, uint32_t offset) {
    T value;
    std::memcpy(&value, record + offset, sizeof value);
    return value;
}

std::string Number(uint64_t value) {
    return std::to_string(value);
}

std::string HexNumber(uint64_t value) {
    std::string text = "0x";
    AppendHex(text, value);
    return text;
}

// Number fields go into JSON without quotes, and JSON has no form for NaN or infinity, so those
// become null. The text output shows the same word.
std::string Decimal(double value) {
    if (!std::isfinite(value)) return "null";
    return GeneralDecimal(value, 9);
}

// Six pairs of digits and five colons make 17 characters. The string is built from the range
// between text and at, so no terminator is needed.
std::string Mac(const uint8_t* bytes) {
    char text[18];
    char* at = text;
    for (int i = 0; i < 6; ++i) {
        if (i > 0) *at++ = ':';
        at = PutHexBytes(at, bytes + i, 1);
    }
    return std::string(text, at);
}

// Refuses control bytes below 0x20 other than tab, line feed and carriage return. A zero byte is
// among those refused, so a text whose length counts its terminator is shown as hex. Bytes from
// 0x80 up pass, whether or not they form UTF-8; the quoting in JsonString() deals with them.
bool Printable(const uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (bytes[i] < 0x20 && bytes[i] != '\t' && bytes[i] != '\n' && bytes[i] != '\r') {
            return false;
        }
    }
    return true;
}

// Works on the record as it lies in memory, where the block is reached through a pointer stored in
// the record itself. That memory must still be held when this runs; the field gets its own copy as
// a string, so the list may outlive the record. hexLimit shortens hex only, and texts are kept
// whole.
void AddBlock(const uint8_t* record, const BlockField& block, size_t hexLimit,
              std::vector<Field>& fields) {
    const uint32_t length = block.lengthWidth == 2 ? At<uint16_t>(record, block.lengthOffset)
                                                   : At<uint32_t>(record, block.lengthOffset);
    const auto* data = At<const uint8_t*>(record, block.pointerOffset);
    // An empty block still adds its field, so the keys for a type do not depend on the content. An
    // empty Text or Wide block is of kind Text and thus appears as a quoted empty string.
    if (!data || length == 0) {
        fields.push_back(
            {block.name, "", block.kind == Block::Raw ? Field::Kind::Hex : Field::Kind::Text});
        return;
    }
    if (block.kind == Block::Wide) {
        // The length counts wide characters here, not bytes.
        const auto* wide = reinterpret_cast<const wchar_t*>(data);
        fields.push_back({block.name, Utf8FromWide(std::wstring(wide, length)), Field::Kind::Text});
    } else if (block.kind == Block::Text && Printable(data, length)) {
        fields.push_back({block.name, std::string(reinterpret_cast<const char*>(data), length),
                          Field::Kind::Text});
    } else {
        // Reached by Raw blocks and by Text blocks that are not printable. A text field can
        // therefore change its kind from one record to the next.
        fields.push_back({block.name, Hex(data, length, hexLimit), Field::Kind::Hex});
    }
}

// The result tells whether the type has a layout, not whether a block held data. When it is false
// nothing has been added, and the caller relies on that to show the body instead.
bool AddVariableBlocks(const uint8_t* record, uint32_t type, size_t hexLimit,
                       std::vector<Field>& fields) {
    const VariableLayout* layout = FindLayout(type);
    if (!layout) return false;
    for (const BlockField& block : layout->blocks) {
        if (block.name) AddBlock(record, block, hexLimit, fields);
    }
    return true;
}

// The low 29 bits are the identifier and the bits above them are flags: 0x98FEF100 gives the id
// 0x18FEF100. The field "extended" is added only when the flag is set, so a reader must take its
// absence as a standard id.
void CanId(uint32_t id, std::vector<Field>& fields) {
    const bool extended = (id & travik::kCanExtendedId) != 0;
    fields.push_back({"id", HexNumber(id & 0x1FFFFFFFu), Field::Kind::Word});
    if (extended) fields.push_back({"extended", "1", Field::Kind::Number});
}

// Type 86 is read through the record of type 1 as well, so the two records must agree in the
// fields used here.
void DecodeCan(const uint8_t* r, std::vector<Field>& fields) {
    const auto& frame = *reinterpret_cast<const KTRCANMessage_t*>(r);
    fields.push_back({"channel", Number(frame.channel), Field::Kind::Number});
    fields.push_back({"dir", frame.flags & 1 ? "Tx" : "Rx", Field::Kind::Word});
    CanId(frame.id, fields);
    fields.push_back({"dlc", Number(frame.dlc), Field::Kind::Number});
    // A remote frame requests data and carries none, so "remote" takes the place of "data"
    // whatever the dlc says.
    if (frame.flags & 0x80) {
        fields.push_back({"remote", "1", Field::Kind::Number});
    } else {
        // A classic CAN frame holds at most 8 bytes although its dlc can go up to 15. With a dlc
        // of 12 the field "dlc" shows 12 and "data" has 8 bytes.
        fields.push_back(
            {"data", Hex(frame.data, frame.dlc < 8 ? frame.dlc : 8), Field::Kind::Hex});
    }
}

void DecodeCanFd(const uint8_t* r, size_t hexLimit, std::vector<Field>& fields) {
    const auto& frame = *reinterpret_cast<const KTRCANFDMessage_t*>(r);
    fields.push_back({"channel", Number(frame.channel), Field::Kind::Number});
    fields.push_back({"dir", frame.flags & 1 ? "Tx" : "Rx", Field::Kind::Word});
    CanId(frame.id, fields);
    fields.push_back({"dlc", Number(frame.dlc), Field::Kind::Number});
    fields.push_back({"fdFlags", HexNumber(frame.canFdFlags), Field::Kind::Word});
    // The byte count comes from validDataBytes because a CAN FD dlc above 8 is a code and not a
    // length: 13 stands for 32 bytes and 15 for 64. The limit of 64 is the longest CAN FD payload.
    const size_t length = frame.validDataBytes < 64 ? frame.validDataBytes : 64;
    fields.push_back({"data", Hex(frame.data, length, hexLimit), Field::Kind::Hex});
}

// Differs from DecodeCanFd() in that the direction has a field of its own here and is not a bit of
// the flags.
void DecodeCanFd64(const uint8_t* r, size_t hexLimit, std::vector<Field>& fields) {
    const auto& frame = *reinterpret_cast<const KTRCANFDMessage64_t*>(r);
    fields.push_back({"channel", Number(frame.channel), Field::Kind::Number});
    fields.push_back({"dir", frame.dir ? "Tx" : "Rx", Field::Kind::Word});
    CanId(frame.id, fields);
    fields.push_back({"dlc", Number(frame.dlc), Field::Kind::Number});
    fields.push_back({"flags", HexNumber(frame.flags), Field::Kind::Word});
    const size_t length = frame.validDataBytes < 64 ? frame.validDataBytes : 64;
    fields.push_back({"data", Hex(frame.data, length, hexLimit), Field::Kind::Hex});
}

void DecodeCanErrorExt(const uint8_t* r, std::vector<Field>& fields) {
    const auto& frame = *reinterpret_cast<const KTRCANErrorFrameExt_t*>(r);
    fields.push_back({"channel", Number(frame.channel), Field::Kind::Number});
    // Shown as stored, without the split into identifier and flag that CanId() makes.
    fields.push_back({"id", HexNumber(frame.id), Field::Kind::Word});
    fields.push_back({"dlc", Number(frame.dlc), Field::Kind::Number});
    fields.push_back({"data", Hex(frame.data, frame.dlc < 8 ? frame.dlc : 8), Field::Kind::Hex});
}

void DecodeLin(const uint8_t* r, std::vector<Field>& fields) {
    const auto& frame = *reinterpret_cast<const KTRLINMessage_t*>(r);
    fields.push_back({"channel", Number(frame.channel), Field::Kind::Number});
    fields.push_back({"dir", frame.dir ? "Tx" : "Rx", Field::Kind::Word});
    fields.push_back({"id", HexNumber(frame.id), Field::Kind::Word});
    fields.push_back({"dlc", Number(frame.dlc), Field::Kind::Number});
    fields.push_back({"data", Hex(frame.data, frame.dlc < 8 ? frame.dlc : 8), Field::Kind::Hex});
}

// Adds only the fixed part; DecodeFields() appends the payload from the layout table. The field
// "length" gives the full payload length even where hexLimit cuts the hex short.
void DecodeEthernet(const uint8_t* r, std::vector<Field>& fields) {
    const auto& frame = *reinterpret_cast<const KTREthernetFrame_t*>(r);
    fields.push_back({"channel", Number(frame.channel), Field::Kind::Number});
    fields.push_back({"dir", frame.dir ? "Tx" : "Rx", Field::Kind::Word});
    fields.push_back({"source", Mac(frame.sourceAddress), Field::Kind::Word});
    fields.push_back({"destination", Mac(frame.destinationAddress), Field::Kind::Word});
    fields.push_back({"ethertype", HexNumber(frame.type), Field::Kind::Word});
    fields.push_back({"length", Number(frame.payloadLength), Field::Kind::Number});
}

void DecodeGps(const uint8_t* r, std::vector<Field>& fields) {
    const auto& fix = *reinterpret_cast<const KTRGPSEvent_t*>(r);
    fields.push_back({"channel", Number(fix.channel), Field::Kind::Number});
    fields.push_back({"latitude", Decimal(fix.latitude), Field::Kind::Number});
    fields.push_back({"longitude", Decimal(fix.longitude), Field::Kind::Number});
    fields.push_back({"altitude", Decimal(fix.altitude), Field::Kind::Number});
    fields.push_back({"speed", Decimal(fix.speed), Field::Kind::Number});
    fields.push_back({"course", Decimal(fix.course), Field::Kind::Number});
}

void DecodeAppText(const uint8_t* r, std::vector<Field>& fields) {
    const auto& text = *reinterpret_cast<const KTRAppText_t*>(r);
    fields.push_back({"source", Number(text.source), Field::Kind::Number});
    // For this source reserved1 packs two numbers into one field, parted by the mask and the
    // shift. For other sources it is left out of the output.
    if (text.source == TRAVIK_APPTEXT_METADATA) {
        fields.push_back({"remaining", Number(text.reserved1 & travik::kMetadataRemainingMask),
                          Field::Kind::Number});
        fields.push_back({"recordType", Number(text.reserved1 >> travik::kMetadataTypeShift),
                          Field::Kind::Number});
    }
}

}  // namespace

// The order of the branches matters: a decoder for the type comes first, then the layout table,
// then the plain body. A record of type 1 that is too short for its decoder has no layout either,
// so it ends up as "body".
std::vector<Field> DecodeFields(const KTRObjectHeaderBase_t& record, size_t hexLimit) {
    const auto* r = reinterpret_cast<const uint8_t*>(&record);
    const uint32_t type = record.objectType;
    std::vector<Field> fields;
    // Limited to the object size so that the subtraction for the body cannot wrap: a header size
    // of 32 in an object of 20 bytes gives 20, and no body is shown.
    const uint32_t headerSize =
        record.headerSize < record.objectSize ? record.headerSize : record.objectSize;
    // The decoders read the record through structures that begin with the full object header, so a
    // shorter header would shift the fields they expect.
    const bool full = headerSize >= travik::kObjectHeaderSize;
    // A fixed record is only decoded field by field when it is as long as
    // today's record; shorter ones from other writers show as hex.
    const auto fits = [&](size_t size) { return full && record.objectSize >= size; };
    if ((type == 1 && fits(sizeof(KTRCANMessage_t))) ||
        (type == 86 && fits(sizeof(KTRCANMessage2_t)))) {
        DecodeCan(r, fields);
    } else if (type == 100 && fits(sizeof(KTRCANFDMessage_t))) {
        DecodeCanFd(r, hexLimit, fields);
    } else if (type == 101 && fits(sizeof(KTRCANFDMessage64_t))) {
        DecodeCanFd64(r, hexLimit, fields);
    } else if (type == 73 && fits(sizeof(KTRCANErrorFrameExt_t))) {
        DecodeCanErrorExt(r, fields);
    } else if (type == 11 && fits(sizeof(KTRLINMessage_t))) {
        DecodeLin(r, fields);
    } else if (type == 46 && fits(sizeof(KTRGPSEvent_t))) {
        DecodeGps(r, fields);
    } else if (type == 71 && full) {
        DecodeEthernet(r, fields);
        // The result can be ignored: type 71 has a layout, as has type 65 below.
        AddVariableBlocks(r, type, hexLimit, fields);
    } else if (type == 65 && full) {
        DecodeAppText(r, fields);
        AddVariableBlocks(r, type, hexLimit, fields);
    } else if (full && AddVariableBlocks(r, type, hexLimit, fields)) {
        // the blocks say what the record holds
    } else if (record.objectSize > headerSize) {
        // Also the path of the serial event, type 90, which has no layout on purpose. An object
        // that consists of its header alone gives an empty list.
        fields.push_back({"body", Hex(r + headerSize, record.objectSize - headerSize, hexLimit),
                          Field::Kind::Hex});
    }
    return fields;
}

// Only Text values are quoted, since they may contain the spaces that separate the fields: name="a
// b" value="". Numbers, words and hex appear bare.
std::string FieldsText(const std::vector<Field>& fields) {
    std::string text;
    for (const Field& field : fields) {
        if (!text.empty()) text.push_back(' ');
        text += field.name + "=";
        text += field.kind == Field::Kind::Text ? JsonString(field.value) : field.value;
    }
    return text;
}

std::string FieldsJson(const std::vector<Field>& fields) {
    std::string json = "{";
    for (const Field& field : fields) {
        if (json.size() > 1) json += ", ";
        json += JsonString(field.name) + ": ";
        // A Number value is copied as it is, so it must already be valid JSON: a decimal number or
        // null. Identifiers and flags in 0x form are of kind Word for this reason, as JSON has no
        // hex numbers.
        json += field.kind == Field::Kind::Number ? field.value : JsonString(field.value);
    }
    return json + "}";
}

}  // namespace travik_cli

namespace travik_cli {

// The time is passed in and not taken from the record, so the caller decides what it is relative
// to. An object without fields gives a line that ends with its size.
std::string ObjectText(uint64_t timeNs, const KTRObjectHeaderBase_t& record, size_t hexLimit) {
    // "%s %3u %-20s %5u"
    std::string line = Seconds(timeNs);
    line += ' ';
    AppendDecimal(line, record.objectType, 3, ' ');
    line += ' ';
    AppendLeftAligned(line, TypeName(record.objectType), 20);
    line += ' ';
    AppendDecimal(line, record.objectSize, 5, ' ');
    const std::string fields = FieldsText(DecodeFields(record, hexLimit));
    if (!fields.empty()) line += "  " + fields;
    return line;
}

std::string ObjectJson(uint64_t timeNs, uint64_t startEpochNs, const KTRObjectHeaderBase_t& record,
                       size_t hexLimit) {
    // A start of 0 means that the measurement start is not set. The key "utc" is then left out, as
    // adding the object's time to 0 would give a date in 1970.
    const std::string utc =
        startEpochNs ? ", \"utc\": " + JsonString(IsoTime(startEpochNs + timeNs)) : "";
    // Seconds() writes nine decimals, so 12000000500 ns becomes the JSON number 12.000000500 with
    // no digit lost in the text.
    return "{\"time\": " + Seconds(timeNs) + utc +
           ", \"type\": " + std::to_string(record.objectType) +
           ", \"name\": " + JsonString(TypeName(record.objectType)) +
           ", \"size\": " + std::to_string(record.objectSize) +
           ", \"fields\": " + FieldsJson(DecodeFields(record, hexLimit)) + "}";
}

}  // namespace travik_cli
