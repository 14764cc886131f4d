// Variable-length records: a fixed part followed by data blocks whose
// lengths the record states.
//
// Writing appends the fixed part (the pointer fields among its bytes as
// zero), the blocks back to back and, for padded layouts, (sum of the block
// lengths) AND 3 zero bytes. Reading fills the fixed part, then obtains one
// buffer block for all of the record's data blocks, lent from the session's
// scratch block when it is free and taken from the heap otherwise, and
// reads the blocks into it.
//
// Lengths come from the file and are not trusted. A record whose fixed part
// and blocks do not fit in its objectSize, or whose buffer block would
// reach 2^31 bytes, is refused before anything is allocated, and what is
// left of it is passed over as skipping it would, so that the next peek
// finds the next object. A failed read leaves the pointer fields null, so
// that freeing such a record by mistake releases nothing.
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>

#include "VariableRecords.h"
#include "travikfile.h"

namespace {

// capacity is 32 bits, and growing takes the next power of two above the
// need, so a buffer block stays below 2^31 bytes.
constexpr uint64_t kBlockLimit = uint64_t(1) << 31;
constexpr uint32_t kLargestFixedPart = 88;

// Zero bytes that a read appends behind a block.
constexpr uint32_t kRaw = 0;
constexpr uint32_t kText = 1;
constexpr uint32_t kWideText = sizeof(wchar_t);

// One data block of a record: the address of its pointer field, its length
// in bytes and its terminator.
struct DataBlock {
    void* pointerField;
    uint64_t length;
    uint32_t terminator;
};

template <typename T>
DataBlock Raw(T** field, uint64_t length) {
    return {field, length, kRaw};
}
template <typename T>
DataBlock Text(T** field, uint64_t length) {
    return {field, length, kText};
}
DataBlock WideText(wchar_t** field, uint32_t characters) {
    return {field, uint64_t(characters) * sizeof(wchar_t), kWideText};
}

uint8_t* LoadPointer(const DataBlock& block) {
    uint8_t* pointer;
    std::memcpy(&pointer, block.pointerField, sizeof pointer);
    return pointer;
}
void StorePointer(const DataBlock& block, uint8_t* pointer) {
    std::memcpy(block.pointerField, &pointer, sizeof pointer);
}
void ClearPointers(const DataBlock* blocks, size_t count) {
    for (size_t i = 0; i < count; ++i) StorePointer(blocks[i], nullptr);
}

// The data blocks of each record, in file order; lengths as the record
// holds them now.
std::array<DataBlock, 2> BlocksOf(KTREnvironmentVariable_t* r) {
    return {{Text(&r->name, r->nameLength), Text(&r->data, r->dataLength)}};
}
std::array<DataBlock, 2> BlocksOf(KTRSystemVariable_t* r) {
    return {{Text(&r->name, r->nameLength), Text(&r->data, r->dataLength)}};
}
std::array<DataBlock, 1> BlocksOf(KTRMOSTPkt_t* r) {
    return {{Raw(&r->pktData, r->pktDataLength)}};
}
std::array<DataBlock, 1> BlocksOf(KTRMOSTPkt2_t* r) {
    return {{Raw(&r->pktData, r->pktDataLength)}};
}
std::array<DataBlock, 1> BlocksOf(KTRAppText_t* r) {
    return {{Text(&r->text, r->textLength)}};
}
std::array<DataBlock, 1> BlocksOf(KTRMOSTAllocTab_t* r) {
    return {{Raw(&r->tableData, r->length)}};
}
std::array<DataBlock, 1> BlocksOf(KTREthernetFrame_t* r) {
    return {{Raw(&r->payload, r->payloadLength)}};
}
std::array<DataBlock, 1> BlocksOf(KTRMOST150Message_t* r) {
    return {{Raw(&r->msg, r->msgLength)}};
}
std::array<DataBlock, 1> BlocksOf(KTRMOSTEthernetPkt_t* r) {
    return {{Raw(&r->pktData, r->pktDataLength)}};
}
std::array<DataBlock, 1> BlocksOf(KTRMOST150MessageFragment_t* r) {
    return {{Raw(&r->firstData, r->validDataLength)}};
}
std::array<DataBlock, 1> BlocksOf(KTRMOSTEthernetPktFragment_t* r) {
    return {{Raw(&r->firstData, r->validDataLength)}};
}
std::array<DataBlock, 1> BlocksOf(KTRMOST150AllocTab_t* r) {
    return {{Raw(&r->tableData, r->length)}};
}
std::array<DataBlock, 1> BlocksOf(KTREventComment_t* r) {
    return {{Text(&r->text, r->textLength)}};
}
std::array<DataBlock, 1> BlocksOf(KTRWlanFrame_t* r) {
    return {{Raw(&r->frameData, r->frameLength)}};
}
std::array<DataBlock, 1> BlocksOf(KTRAfdxFrame_t* r) {
    return {{Raw(&r->data, r->dataLength)}};
}
// Block 2 of a serial event exists only when its length is not 0.
std::array<DataBlock, 2> BlocksOf(KTRSerialEvent_t* r) {
    return {{Raw(&r->data, r->dataLength), Raw(&r->data2, r->data2Length)}};
}
std::array<DataBlock, 3> BlocksOf(KTRGlobalMarker_t* r) {
    return {{Text(&r->groupName, r->groupNameLength), Text(&r->markerName, r->markerNameLength),
             Text(&r->description, r->descriptionLength)}};
}
std::array<DataBlock, 1> BlocksOf(KTRVttCtrl_t* r) {
    return {{Raw(&r->data, r->dataLength)}};
}
std::array<DataBlock, 1> BlocksOf(KTREthernetRxError_t* r) {
    return {{Raw(&r->frameData, r->frameDataLength)}};
}
std::array<DataBlock, 3> BlocksOf(KTRTestStructure_t* r) {
    return {{WideText(&r->executingObjectName, r->executingObjectNameLength),
             WideText(&r->name, r->nameLength), WideText(&r->text, r->textLength)}};
}
std::array<DataBlock, 3> BlocksOf(KTRDiagRequestInterpretation_t* r) {
    return {{Text(&r->ecuQualifier, r->ecuQualifierLength),
             Text(&r->variantQualifier, r->variantQualifierLength),
             Text(&r->serviceQualifier, r->serviceQualifierLength)}};
}
std::array<DataBlock, 1> BlocksOf(KTREthernetFrameEx_t* r) {
    return {{Raw(&r->frameData, r->frameLength)}};
}

// Lends the scratch block when it is free, first growing it unless it is
// larger than the need (a lent block never moves): a 128-byte block lent
// for 100 bytes is regrown to 256 for 128. A block for a second record
// comes from the heap.
uint8_t* ObtainBlock(KScratchCache& scratch, uint32_t size) {
    if (scratch.inUse) return new (std::nothrow) uint8_t[size];
    if (scratch.capacity <= size) {
        delete[] scratch.buffer;
        scratch.capacity = 0;
        const uint32_t grown = travik::PowerOfTwoAbove(size);
        scratch.buffer = new (std::nothrow) uint8_t[grown];
        if (!scratch.buffer) return nullptr;
        scratch.capacity = grown;
    }
    scratch.inUse = 1;
    return scratch.buffer;
}

// Passes over what is left of a refused object, the padding included, as
// skipping it would; fixed parts are multiples of 4, so the padding is
// objectSize AND 3.
bool Refuse(KTRFile& file, uint32_t objectSize, uint64_t consumed, bool padded) {
    if (consumed <= objectSize && file.Skip(objectSize - static_cast<uint32_t>(consumed)) &&
        padded) {
        file.Skip(objectSize & 3);
    }
    return false;
}

bool WriteFixedPart(KTRFile& file, const void* record, uint32_t fixedSize, const DataBlock* blocks,
                    size_t count) {
    uint8_t fixedPart[kLargestFixedPart];
    std::memcpy(fixedPart, record, fixedSize);
    for (size_t i = 0; i < count; ++i) {
        const auto offset = static_cast<const uint8_t*>(blocks[i].pointerField) -
                            static_cast<const uint8_t*>(record);
        if (offset < fixedSize) std::memset(fixedPart + offset, 0, sizeof(void*));
    }
    return file.Write(0, fixedPart, fixedSize);
}

bool WriteBlocks(KTRFile& file, const DataBlock* blocks, size_t count, bool padded) {
    uint64_t sum = 0;
    for (size_t i = 0; i < count; ++i) {
        if (blocks[i].length > UINT32_MAX) return false;
        if (!file.Write(0, LoadPointer(blocks[i]), static_cast<uint32_t>(blocks[i].length))) {
            return false;
        }
        sum += blocks[i].length;
    }
    return !padded || file.WritePad(static_cast<uint32_t>(sum & 3));
}

// Reads the blocks that follow a fixed part of fixedSize bytes into one
// buffer block, and the padding behind them.
bool ReadBlocks(KTRFile& file, uint32_t objectSize, uint64_t fixedSize, const DataBlock* blocks,
                size_t count, bool padded) {
    uint64_t end = fixedSize;
    for (size_t i = 0; i < count; ++i) end += blocks[i].length;
    if (end > objectSize) {
        ClearPointers(blocks, count);
        return Refuse(file, objectSize, fixedSize, padded);
    }
    // Each length is below objectSize, so length plus terminator fits 32 bits.
    uint32_t sizes[4] = {};
    for (size_t i = 0; i < count; ++i) {
        sizes[i] = static_cast<uint32_t>(blocks[i].length + blocks[i].terminator);
    }
    uint8_t* starts[4] = {};
    if (!file.AllocationHelper(&starts[0], sizes[0], &starts[1], sizes[1], &starts[2], sizes[2],
                               &starts[3], sizes[3])) {
        ClearPointers(blocks, count);
        return Refuse(file, objectSize, fixedSize, padded);
    }
    bool ok = true;
    for (size_t i = 0; i < count && ok; ++i) {
        const auto length = static_cast<uint32_t>(blocks[i].length);
        StorePointer(blocks[i], starts[i]);
        ok = file.Read(0, starts[i], length);
        std::memset(starts[i] + length, 0, blocks[i].terminator);
    }
    if (ok && padded) ok = file.ReadPad(static_cast<uint32_t>((end - fixedSize) & 3));
    if (!ok) {
        file.DeallocationHelper(starts[0]);
        ClearPointers(blocks, count);
    }
    return ok;
}

// Fills the record from offset 16 to the end of its fixed part in the file;
// an object too short for that is refused.
template <typename Twin, typename Record>
bool ReadFixedPart(KTRFile& file, Record* record) {
    const uint32_t objectSize = record->header.base.objectSize;
    if (objectSize < sizeof(Twin))
        return Refuse(file, objectSize, travik::kBaseHeaderSize, travik::PaddedInFile<Twin>());
    return file.Read(0, reinterpret_cast<uint8_t*>(record) + travik::kBaseHeaderSize,
                     sizeof(Twin) - travik::kBaseHeaderSize);
}

// The blocks behind the fixed part; a lone raw block of length 0 takes no
// buffer and reads back as a null pointer.
template <typename Record>
bool ReadData(KTRFile& file, Record* record, uint64_t fixedSize, bool padded) {
    const auto blocks = BlocksOf(record);
    if (blocks.size() == 1 && blocks[0].terminator == kRaw && blocks[0].length == 0) {
        StorePointer(blocks[0], nullptr);
        return true;
    }
    return ReadBlocks(file, record->header.base.objectSize, fixedSize, blocks.data(), blocks.size(),
                      padded);
}

template <typename Twin, typename Record>
bool WriteRecord(KTRFile& file, Record* record) {
    static_assert(sizeof(Twin) <= kLargestFixedPart, "fixed part fits the copy");
    const auto blocks = BlocksOf(record);
    return WriteFixedPart(file, record, sizeof(Twin), blocks.data(), blocks.size()) &&
           WriteBlocks(file, blocks.data(), blocks.size(), travik::PaddedInFile<Twin>());
}

template <typename Twin, typename Record>
bool ReadRecord(KTRFile& file, Record* record) {
    if (!ReadFixedPart<Twin>(file, record)) {
        const auto blocks = BlocksOf(record);
        ClearPointers(blocks.data(), blocks.size());
        return false;
    }
    return ReadData(file, record, sizeof(Twin), travik::PaddedInFile<Twin>());
}

// Records that convert objectSize themselves, by the pointers that the file
// does not hold. A read converts once the fixed part is in, whether the
// blocks can be read or not.
template <typename Twin, typename Record>
constexpr uint32_t kOwnAdjustment = sizeof(Record) - sizeof(Twin);

template <typename Twin, typename Record>
bool WriteConverting(KTRFile& file, Record* record) {
    record->header.base.objectSize -= kOwnAdjustment<Twin, Record>;
    return WriteRecord<Twin>(file, record);
}

template <typename Twin, typename Record>
bool ReadConverting(KTRFile& file, Record* record) {
    if (!ReadFixedPart<Twin>(file, record)) {
        const auto blocks = BlocksOf(record);
        ClearPointers(blocks.data(), blocks.size());
        return false;
    }
    const bool ok = ReadData(file, record, sizeof(Twin), travik::PaddedInFile<Twin>());
    record->header.base.objectSize += kOwnAdjustment<Twin, Record>;
    return ok;
}

// The first pointer field holds the start of the record's buffer block.
template <typename Record>
bool FreeRecord(KTRFile& file, Record* record) {
    file.DeallocationHelper(LoadPointer(BlocksOf(record)[0]));
    return true;
}

bool SerialInline(const KTRSerialEvent_t* r) {
    return (r->flags & (TRAVIK_SERIAL_SINGLE_BYTE | TRAVIK_SERIAL_COMPACT_BYTES)) != 0;
}
size_t SerialBlockCount(const KTRSerialEvent_t* r) {
    return r->data2Length != 0 ? 2 : 1;
}

}  // namespace

bool KTRFile::AllocationHelper(uint8_t** buffer1, uint32_t count1, uint8_t** buffer2,
                               uint32_t count2, uint8_t** buffer3, uint32_t count3,
                               uint8_t** buffer4, uint32_t count4) {
    uint8_t** const buffers[] = {buffer1, buffer2, buffer3, buffer4};
    const uint32_t counts[] = {count1, count2, count3, count4};
    uint64_t offsets[4] = {};
    uint64_t total = 0;
    for (int i = 0; i < 4; ++i) {
        offsets[i] = total;
        if (buffers[i]) total += (uint64_t(counts[i]) + 7) & ~uint64_t(7);
    }
    if (!buffer1 || total >= kBlockLimit) return false;
    uint8_t* const block = ObtainBlock(objectScratch, static_cast<uint32_t>(total));
    if (!block) return false;
    for (int i = 0; i < 4; ++i) {
        if (buffers[i]) *buffers[i] = block + offsets[i];
    }
    return true;
}

void KTRFile::DeallocationHelper(void* block) {
    if (!block) return;
    if (block == objectScratch.buffer) {
        objectScratch.inUse = 0;
        return;
    }
    delete[] static_cast<uint8_t*>(block);  // LCOV_EXCL_BR_LINE: null returned above
}

#define TRAVIK_BLOCK_RECORD(Record)                           \
    bool KTRFile::WriteDynamicObject(Record* record) {        \
        return WriteRecord<KTRStream::Record>(*this, record); \
    }                                                         \
    bool KTRFile::ReadDynamicObject(Record* record) {         \
        return ReadRecord<KTRStream::Record>(*this, record);  \
    }                                                         \
    bool KTRFile::FreeDynamicObject(Record* record) {         \
        return FreeRecord(*this, record);                     \
    }
TRAVIK_BLOCK_RECORD(KTREnvironmentVariable_t)
TRAVIK_BLOCK_RECORD(KTRSystemVariable_t)
TRAVIK_BLOCK_RECORD(KTRMOSTPkt_t)
TRAVIK_BLOCK_RECORD(KTRMOSTPkt2_t)
TRAVIK_BLOCK_RECORD(KTRAppText_t)
TRAVIK_BLOCK_RECORD(KTRMOSTAllocTab_t)
TRAVIK_BLOCK_RECORD(KTREthernetFrame_t)
TRAVIK_BLOCK_RECORD(KTRMOST150Message_t)
TRAVIK_BLOCK_RECORD(KTRMOSTEthernetPkt_t)
TRAVIK_BLOCK_RECORD(KTRMOST150MessageFragment_t)
TRAVIK_BLOCK_RECORD(KTRMOSTEthernetPktFragment_t)
TRAVIK_BLOCK_RECORD(KTRMOST150AllocTab_t)
TRAVIK_BLOCK_RECORD(KTREventComment_t)
TRAVIK_BLOCK_RECORD(KTRWlanFrame_t)
TRAVIK_BLOCK_RECORD(KTRAfdxFrame_t)
TRAVIK_BLOCK_RECORD(KTRGlobalMarker_t)
TRAVIK_BLOCK_RECORD(KTREthernetRxError_t)
#undef TRAVIK_BLOCK_RECORD

#define TRAVIK_CONVERTING_RECORD(Record)                          \
    bool KTRFile::WriteDynamicObject(Record* record) {            \
        return WriteConverting<KTRStream::Record>(*this, record); \
    }                                                             \
    bool KTRFile::ReadDynamicObject(Record* record) {             \
        return ReadConverting<KTRStream::Record>(*this, record);  \
    }                                                             \
    bool KTRFile::FreeDynamicObject(Record* record) {             \
        return FreeRecord(*this, record);                         \
    }
TRAVIK_CONVERTING_RECORD(KTRTestStructure_t)
TRAVIK_CONVERTING_RECORD(KTRDiagRequestInterpretation_t)
#undef TRAVIK_CONVERTING_RECORD

// Serial event: in the inline form the data lives in the fixed part itself.
bool KTRFile::WriteDynamicObject(KTRSerialEvent_t* record) {
    using Twin = KTRStream::KTRSerialEvent_t;
    if (SerialInline(record)) return Write(0, record, sizeof(Twin));
    const auto blocks = BlocksOf(record);
    return WriteFixedPart(*this, record, sizeof(Twin), blocks.data(), blocks.size()) &&
           WriteBlocks(*this, blocks.data(), SerialBlockCount(record),
                       travik::PaddedInFile<Twin>());
}

bool KTRFile::ReadDynamicObject(KTRSerialEvent_t* record) {
    using Twin = KTRStream::KTRSerialEvent_t;
    const bool fixedPartRead = ReadFixedPart<Twin>(*this, record);
    if (fixedPartRead && SerialInline(record)) return true;
    const auto blocks = BlocksOf(record);
    if (!fixedPartRead) {
        ClearPointers(blocks.data(), blocks.size());
        return false;
    }
    record->data2 = nullptr;
    // Block 1 gets its buffer even when both lengths are 0.
    return ReadBlocks(*this, record->header.base.objectSize, sizeof(Twin), blocks.data(),
                      SerialBlockCount(record), travik::PaddedInFile<Twin>());
}

bool KTRFile::FreeDynamicObject(KTRSerialEvent_t* record) {
    if (!SerialInline(record)) DeallocationHelper(record->data);
    return true;
}

// VTT control: its buffer never comes from the scratch block. It is a heap
// buffer of exactly the data's length, also when that is 0.
bool KTRFile::WriteDynamicObject(KTRVttCtrl_t* record) {
    return WriteRecord<KTRStream::KTRVttCtrl_t>(*this, record);
}

bool KTRFile::ReadDynamicObject(KTRVttCtrl_t* record) {
    using Twin = KTRStream::KTRVttCtrl_t;
    record->data = nullptr;
    if (!ReadFixedPart<Twin>(*this, record)) return false;
    const uint32_t objectSize = record->header.base.objectSize;
    const uint32_t length = record->dataLength;
    if (sizeof(Twin) + length > objectSize) return Refuse(*this, objectSize, sizeof(Twin), false);
    std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[length]);
    if (!data) return Refuse(*this, objectSize, sizeof(Twin), false);
    if (!Read(0, data.get(), length)) return false;
    record->data = data.release();
    return true;
}

bool KTRFile::FreeDynamicObject(KTRVttCtrl_t* record) {
    delete[] record->data;
    return true;
}

// Extended Ethernet layout: structLength states how many bytes of fixed
// fields follow it in the file. The reader takes the 30 it knows and passes
// over the rest. Fields too short to reach the frame length leave it as the
// record held it; such an object reads only when that length accounts for
// exactly the rest of the object, since other frame data could not be found.
bool KTRFile::WriteDynamicObject(KTREthernetFrameEx_t* record) {
    using Twin = KTRStream::KTREthernetFrameEx_t;
    record->structLength = Twin::kFixedFieldsLength;
    return WriteRecord<Twin>(*this, record);
}

bool KTRFile::ReadDynamicObject(KTREthernetFrameEx_t* record) {
    using Twin = KTRStream::KTREthernetFrameEx_t;
    constexpr uint32_t kFieldsStart = offsetof(Twin, structLength) + sizeof(uint16_t);
    constexpr uint32_t kShortestFields =
        offsetof(Twin, frameLength) + sizeof(uint16_t) - kFieldsStart;
    auto* bytes = reinterpret_cast<uint8_t*>(record);
    const uint32_t objectSize = record->header.base.objectSize;
    bool ok = false;
    if (objectSize < kFieldsStart) {
        Refuse(*this, objectSize, travik::kBaseHeaderSize, travik::PaddedInFile<Twin>());
    } else if (Read(0, bytes + travik::kBaseHeaderSize, kFieldsStart - travik::kBaseHeaderSize)) {
        const uint32_t fieldsLength = record->structLength;
        const uint64_t fixedSize = uint64_t(kFieldsStart) + fieldsLength;
        const uint32_t known = std::min<uint32_t>(fieldsLength, Twin::kFixedFieldsLength);
        if (fixedSize > objectSize) {
            Refuse(*this, objectSize, kFieldsStart, travik::PaddedInFile<Twin>());
        } else if (Read(0, bytes + kFieldsStart, known) && Skip(fieldsLength - known)) {
            if (fieldsLength < kShortestFields && fixedSize + record->frameLength != objectSize) {
                Refuse(*this, objectSize, fixedSize, travik::PaddedInFile<Twin>());
            } else {
                ok = ReadData(*this, record, fixedSize, travik::PaddedInFile<Twin>());
            }
        }
    }
    if (!ok) record->frameData = nullptr;
    return ok;
}

bool KTRFile::FreeDynamicObject(KTREthernetFrameEx_t* record) {
    return FreeRecord(*this, record);
}
