// The object-type table: for every type number 0 to 133 the five operations
// that the object stream applies to an object of that type. Types above 133
// follow the generic rule, which is the fixed family's.
#include <array>
#include <cstddef>

#include "VariableRecords.h"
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
    return {type,      FixedStaticSize, FixedWrite,         BodySkip,
            FixedRead, FixedFree,       KTREventRow::Fixed, 0};
}

// FirstPointer: offset of the record's first buffer pointer, which is all
// that freeing the record looks at (with the fields before it). The size
// adjustment is what the memory record is larger than its twin.
template <typename Record, typename Twin, size_t FirstPointer>
constexpr KTREventRow Variable(uint64_t type, RecordKind kind) {
    constexpr uint32_t Adjust = sizeof(Record) - sizeof(Twin);
    return {type,
            RecordStaticSize<Record>,
            kind.convertsSize ? PaddedWrite<Record, Adjust> : PlainWrite<Record>,
            kind.paddedInFile ? PaddedSkip : BodySkip,
            kind.convertsSize ? PaddedRead<Record, Adjust> : PlainRead<Record>,
            DynamicFree<Record>,
            kind.convertsSize ? KTREventRow::Padded : KTREventRow::Plain,
            static_cast<uint32_t>(FirstPointer + 8)};
}

// Every type starts as a fixed row; the variable-length records' lines
// replace theirs.
constexpr std::array<KTREventRow, kLastTableType + 1> MakeTable() {
    std::array<KTREventRow, kLastTableType + 1> rows{};
    for (uint64_t type = 0; type <= kLastTableType; ++type) rows[type] = Fixed(type);
#define TRAVIK_TABLE_ROW(type, Record, firstPointer, fixedSize, kind, ...)            \
    rows[type] = Variable<Record, KTRStream::Record, offsetof(Record, firstPointer)>( \
        type, record_kinds::kind);
    TRAVIK_VARIABLE_RECORDS(TRAVIK_TABLE_ROW)
#undef TRAVIK_TABLE_ROW
    return rows;
}

}  // namespace

constexpr std::array<KTREventRow, kLastTableType + 1> gEvents = MakeTable();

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
