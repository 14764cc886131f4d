// Runs the programs of WriteProgram.h against a session opened for writing.
#include "WriteProgram.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "FormatConstants.h"
#include "FuzzRecords.h"

namespace travik_fuzz {

namespace {

constexpr uint32_t kMaxFixedSize = 2048;
constexpr uint32_t kMaxBlockLength = 1024;
constexpr uint32_t kMaxMetadataLength = 5000;
constexpr int kMaxCalls = 400;

// Writes the low bytes of the value, which relies on a little-endian host. The width may be at
// most 8, and a 64-bit objectSize stored with width 4 loses its upper half.
void Store(uint8_t* record, uint32_t offset, uint64_t value, uint32_t width) {
    std::memcpy(record + offset, &value, width);
}

void FillHeader(ProgramReader& in, uint8_t* record, uint32_t type, uint16_t headerSize) {
    KTRObjectHeaderBase_t base{};
    base.signature = in.U8() == 0 ? TRAVIK_OBJECT_SIGNATURE : in.U32();
    base.headerSize = headerSize;
    base.headerVersion = 1;
    base.objectType = type;
    std::memcpy(record, &base, sizeof base);
}

// A record of the fixed family, or of any type number the program names;
// the buffer holds objectSize bytes and at least the header it states.
void WriteFixed(HANDLE h, ProgramReader& in) {
    // A drawn type of 65 has a layout and so becomes 65 + 65536 = 65601, which has none.
    uint32_t type = in.U32();
    // A variable-length type number would make the library follow pointers
    // taken from the program's bytes; above 133 every type is opaque.
    if (LayoutOf(type)) type |= 0x10000;
    const uint8_t headerKind = in.U8();
    // Only the byte values 0, 1 and 2 pick a real header size; the other 253 take any 16-bit
    // number, including ones larger than the object.
    const uint16_t headerSize = headerKind == 0   ? travik::kBaseHeaderSize
                                : headerKind == 1 ? travik::kObjectHeaderSize
                                : headerKind == 2 ? sizeof(KTRObjectHeader2_t)
                                                  : in.U16();
    const uint32_t objectSize = in.U16() % kMaxFixedSize;
    // The floor of 40 leaves room for the base header and the size field when both drawn numbers
    // are small, even for an objectSize of 0.
    std::vector<uint8_t> record(std::max<uint32_t>({objectSize, 40, headerSize}));
    FillHeader(in, record.data(), type, headerSize);
    if (objectSize > travik::kBaseHeaderSize) {
        in.Bytes(record.data() + travik::kBaseHeaderSize, objectSize - travik::kBaseHeaderSize);
    }
    Store(record.data(), 8, objectSize, 4);
    TRWriteObject(h, reinterpret_cast<KTRObjectHeaderBase_t*>(record.data()));
}

// The last variable-length record with its blocks, kept for kOpRepeat.
struct VariableRecord {
    // Holds raw pointers into the vectors of blocks, so the two must be replaced together and live
    // equally long.
    std::vector<uint8_t> record;
    std::vector<std::vector<uint8_t>> blocks;
};

void WriteVariable(HANDLE h, ProgramReader& in, VariableRecord& last) {
    const RecordLayout& layout = kRecordLayouts[in.U8() % kRecordLayoutCount];
    const uint16_t headerSize = in.U8() == 0 ? 32 : in.U16();
    // Kinds 0 and 1 keep the true size, 2 shifts it by -128 to 127, and 3 replaces it with any
    // 32-bit number. This gives correct sizes half of the kinds and near misses a quarter.
    const uint8_t sizeKind = in.U8() % 4;
    const int8_t sizeOffset = sizeKind == 2 ? static_cast<int8_t>(in.U8()) : 0;
    const uint32_t statedSize = sizeKind == 3 ? in.U32() : 0;
    const uint16_t clientIndex = in.U8() == 0 ? layout.clientIndex : in.U16();

    last.record.assign(layout.recordSize, 0);
    uint8_t* record = last.record.data();
    FillHeader(in, record, layout.type, headerSize);
    in.Bytes(record + travik::kBaseHeaderSize, layout.recordSize - travik::kBaseHeaderSize);
    Store(record, 6, 1, 2);
    // Must follow the fill from the program's bytes, which would otherwise overwrite it.
    Store(record, 20, clientIndex, 2);

    uint64_t objectSize = layout.baseObjectSize;
    last.blocks.assign(layout.blockCount, {});
    // Can be decided only now, since the flags come from the bytes just filled in. An inline
    // record gets no blocks and its size starts from the bare 72.
    const bool inline90 = layout.type == 90 && SerialInline(record);
    for (uint32_t i = 0; i < layout.blockCount && !inline90; ++i) {
        const BlockField& field = layout.blocks[i];
        uint32_t length = in.U16() % (kMaxBlockLength + 1);
        if (field.lengthWidth == 2) length &= 0xFFFF;
        const bool nullWhenEmpty = in.U8() == 1;
        std::vector<uint8_t>& block = last.blocks[i];
        block.resize(size_t(length) * field.unit);
        in.Bytes(block.data(), block.size());
        Store(record, field.lengthOffset, length, field.lengthWidth);
        // An empty block is passed either as null or as a real address with length 0. The array is
        // static because kOpRepeat writes the record again after this function has returned.
        static const uint8_t kNothing[1] = {};
        const uint8_t* pointer = !block.empty() ? block.data() : nullWhenEmpty ? nullptr : kNothing;
        // Replaces the program's bytes in the pointer field, so that the library is given an
        // address of real storage or null, never an arbitrary one.
        std::memcpy(record + field.pointerOffset, &pointer, sizeof pointer);
        objectSize += block.size();
    }
    // A negative offset works through unsigned wraparound: 66 with -4 gives 62, and 56 with -100
    // is stored as 4294967252.
    if (sizeKind == 2) objectSize += sizeOffset;
    if (sizeKind == 3) objectSize = statedSize;
    Store(record, 8, objectSize, 4);
    TRWriteObject(h, reinterpret_cast<KTRObjectHeaderBase_t*>(record));
}

void WriteMetadata(HANDLE h, ProgramReader& in) {
    const uint32_t length = in.U16() % kMaxMetadataLength;
    const uint8_t type = in.U8();
    // At least one element, so that data() gives a real address even when the length passed on is
    // 0.
    std::vector<char> data(std::max<uint32_t>(length, 1));
    in.Bytes(reinterpret_cast<uint8_t*>(data.data()), length);
    TRWriteMetadata(h, data.data(), length, type);
}

std::vector<wchar_t> WideString(ProgramReader& in, uint32_t characters) {
    // The extra element stays 0 and ends the text. A zero drawn earlier simply makes the string
    // shorter.
    std::vector<wchar_t> text(characters + 1, 0);
    for (uint32_t i = 0; i < characters; ++i) text[i] = static_cast<wchar_t>(in.U32());
    return text;
}

void SetComment(HANDLE h, ProgramReader& in) {
    const uint8_t nameLength = in.U8();
    const uint8_t valueLength = in.U8();
    const std::vector<wchar_t> name = WideString(in, nameLength);
    const std::vector<wchar_t> value = WideString(in, valueLength);
    TRSetCommentAttributeString(h, name.data(), value.data());
}

void SetApplication(HANDLE h, ProgramReader& in) {
    // Drawn one by one into variables because the order in which call arguments are evaluated is
    // unspecified; with two draws in one call, the same input could mean different programs.
    const uint8_t id = in.U8();
    const uint8_t major = in.U8();
    const uint8_t minor = in.U8();
    TRSetApplication(h, id, major, minor, in.U8());
    SYSTEMTIME start{};
    in.Bytes(reinterpret_cast<uint8_t*>(&start), sizeof start);
    TRSetMeasurementStartTime(h, &start);
}

// Reading calls and statistics on a session that writes.
void Query(HANDLE h) {
    KTRFileStatistics_t statistics{};
    statistics.statisticsSize = sizeof statistics;
    TRGetFileStatistics(h, &statistics);
    KTRObjectHeaderBase_t header{};
    TRPeekObject(h, &header);
    uint32_t point = 0;
    TRSetRestorePoint(h, &point);
    TRSeekTime(h, 0, nullptr, nullptr, 0);
    uint32_t count = 0;
    TRGetNumCommentAttributes(h, &count);
}

}  // namespace

// The caller opens the session and closes it. The order and width of the draws are the format of
// the input, so changing them gives saved inputs another meaning. The last variable record lives
// across the whole loop, and the call limit bounds the run however long the input is.
void RunWriteProgram(HANDLE h, const uint8_t* data, size_t size) {
    ProgramReader in(data, size);
    VariableRecord last;
    for (int call = 0; call < kMaxCalls && !in.AtEnd(); ++call) {
        switch (in.U8() % kOpCount) {
            case kOpFixed: WriteFixed(h, in); break;
            case kOpVariable: WriteVariable(h, in, last); break;
            case kOpRepeat:
                // Empty until the first kOpVariable; a repeat before that does nothing.
                if (!last.record.empty()) {
                    TRWriteObject(h, reinterpret_cast<KTRObjectHeaderBase_t*>(last.record.data()));
                }
                break;
            case kOpFlush: TRFlushFileBuffers(h, in.U8()); break;
            case kOpMetadata: WriteMetadata(h, in); break;
            case kOpComment: SetComment(h, in); break;
            case kOpOptions: {
                const uint8_t level = in.U8();
                TRSetWriteOptions(h, level, in.U8());
                break;
            }
            case kOpApplication: SetApplication(h, in); break;
            case kOpQuery: Query(h); break;
        }
    }
}

}  // namespace travik_fuzz
