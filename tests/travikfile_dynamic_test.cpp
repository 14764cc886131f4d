// Variable-length records: every type written through TRWriteObject with
// data blocks of several lengths, its bytes in the file compared with a
// layout table, then read back and skipped.
//
// Files are written at compression level 0, so the container stores its
// data as it is and the object lies at file offset 144 + 32. A small object
// of a type without a row follows each record: finding it behind the record
// shows that reading and skipping consumed exactly the record's bytes.
//
// Then each record is split over two containers at every byte behind its
// base header, the second container one that cannot be unpacked: the read
// and the skip fail wherever the rest of the record lies.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "FormatConstants.h"
#include "LayoutBytes.h"
#include "TestFiles.h"
#include "travik.h"
#include "travikfile.h"

namespace {

using travik_test::ScratchFile;
using Bytes = std::vector<uint8_t>;

constexpr size_t kFirstObject = travik::kFileHeaderSize + travik::kContainerHeaderSize;
// The type has no row in AllRecords and the object carries no blocks, so its size is the same in
// memory and in the file and its bytes can be compared whole.
constexpr uint32_t kSentinelType = 200;
constexpr uint32_t kSentinelSize = 24;

// Raw blocks have no terminator, Text has one-byte units and one zero byte behind them, Wide has
// four-byte units and four zero bytes. The terminator is expected in memory after a read and is
// not part of the file's bytes.
enum class Kind { Raw, Text, Wide };

// Where a block's length and pointer lie in the memory record.
struct BlockLayout {
    // Offsets count from the start of the record, header included. The length is in units, so a
    // Wide length of 3 stands for 12 bytes.
    uint32_t lengthOffset;
    uint32_t lengthWidth;
    uint32_t pointerOffset;
    Kind kind;
    bool nullWhenEmpty;  // an empty block reads back as a null pointer
};

BlockLayout Raw(uint32_t lengthOffset, uint32_t width, uint32_t pointerOffset) {
    return {lengthOffset, width, pointerOffset, Kind::Raw, true};
}
// A raw block that reads back with a buffer even when it is empty.
BlockLayout RawKept(uint32_t lengthOffset, uint32_t width, uint32_t pointerOffset) {
    return {lengthOffset, width, pointerOffset, Kind::Raw, false};
}
BlockLayout Text(uint32_t lengthOffset, uint32_t pointerOffset) {
    return {lengthOffset, 4, pointerOffset, Kind::Text, false};
}
BlockLayout Wide(uint32_t lengthOffset, uint32_t pointerOffset) {
    return {lengthOffset, 4, pointerOffset, Kind::Wide, false};
}

struct RecordLayout {
    std::string name;
    uint32_t type;
    uint32_t recordSize;
    // A pointer field may lie inside this part, and then the file holds zeros in its place.
    // EthernetFrame has its pointer at 56 and a fixed part of 64, so bytes 56 to 63 are zero in
    // the file.
    uint32_t fixedPart;     // bytes of the record that lie in the file
    // This can be larger than fixedPart, because the host's size may count pointer fields that the
    // file leaves out.
    uint32_t hostSizeBase;  // the host's objectSize is this plus the block bytes
    // The zeros added number the block bytes modulo 4, which is not the fill up to the next
    // multiple of 4: 5 block bytes are followed by 1 zero, 7 by 3. Neither objectSize counts them.
    bool padded;
    std::vector<BlockLayout> blocks;
    // Counts the bytes behind the first 32 and is stored at offset 20. Zero means that the type
    // states no such value, and offset 20 then keeps its fill pattern.
    uint16_t statedFixedPart = 0;     // self-describing records: clientIndex
    // The 30 bytes are counted from behind the two-byte field itself: 32 + 2 + 30 = 64, the fixed
    // part of these records.
    bool writesStructLength = false;  // the writer stores 30 at offset 32
    bool generalSerialForm = false;   // flags at offset 32 select the blocks
};

// GoogleTest finds this by argument-dependent lookup and prints the name in failure messages
// instead of a dump of the struct's bytes.
void PrintTo(const RecordLayout& layout, std::ostream* os) {
    *os << layout.name;
}

// Leaves the last three members at their defaults; the helpers for special record families set
// them afterwards. The order of the blocks matters, as their data are expected in the file in this
// order.
RecordLayout Layout(std::string name, uint32_t type, uint32_t recordSize, uint32_t fixedPart,
                    uint32_t hostSizeBase, bool padded, std::vector<BlockLayout> blocks) {
    RecordLayout layout;
    layout.name = std::move(name);
    layout.type = type;
    layout.recordSize = recordSize;
    layout.fixedPart = fixedPart;
    layout.hostSizeBase = hostSizeBase;
    layout.padded = padded;
    layout.blocks = std::move(blocks);
    return layout;
}
// The file and the host use the same size here, so neither counts the pointers. With p = 16 the
// fixed part is 32 + 16 = 48, which is where the first pointer of CommunicationObject begins.
RecordLayout SelfDescribing(std::string name, uint32_t type, uint32_t recordSize, uint16_t p,
                            std::vector<BlockLayout> blocks) {
    RecordLayout layout = Layout(std::move(name), type, recordSize, 32 + p, 32 + p, false, blocks);
    layout.statedFixedPart = p;
    return layout;
}
RecordLayout EthernetEx(uint32_t type) {
    RecordLayout layout =
        Layout("EthernetEx" + std::to_string(type), type, 72, 64, 64, false, {Raw(54, 2, 64)});
    layout.writesStructLength = true;
    return layout;
}
// The two blocks differ when empty: the first still reads back with a buffer, the second as a null
// pointer.
RecordLayout Serial() {
    RecordLayout layout =
        Layout("SerialEvent", 90, 72, 64, 72, true, {RawKept(48, 4, 56), Raw(52, 4, 64)});
    layout.generalSerialForm = true;
    return layout;
}
// The first pointer, at 40, lies in the file as zeros, while the second, at 48, begins just behind
// the fixed part and is absent from it. The host's size base of 56 counts both.
RecordLayout EnvironmentVariable(uint32_t type) {
    return Layout("EnvironmentVariable" + std::to_string(type), type, 56, 48, 56, true,
                  {Text(32, 40), Text(36, 48)});
}
// The fixed part ends where the pointer begins, so the host's objectSize exceeds the file's by the
// 8 bytes of the pointer.
RecordLayout Most150(std::string name, uint32_t type) {
    return Layout(std::move(name), type, 80, 72, 80, true, {Raw(64, 4, 72)});
}
RecordLayout Most150Fragment(std::string name, uint32_t type) {
    return Layout(std::move(name), type, 88, 80, 88, true, {Raw(72, 4, 80)});
}

// Each row runs through both parameterised tests. The names become part of the test names, so they
// must be unique and consist of letters, digits and underscores; families that cover several types
// therefore append the type number.
std::vector<RecordLayout> AllRecords() {
    return {
        EnvironmentVariable(6),
        EnvironmentVariable(7),
        EnvironmentVariable(8),
        EnvironmentVariable(9),
        Layout("MOSTPkt", 32, 72, 64, 72, true, {Raw(56, 4, 64)}),
        Layout("MOSTPkt2", 33, 80, 72, 80, true, {Raw(64, 4, 72)}),
        Layout("AppText", 65, 56, 48, 56, true, {Text(40, 48)}),
        Layout("MOSTAllocTab", 69, 56, 48, 56, true, {Raw(42, 2, 48)}),
        Layout("EthernetFrame", 71, 64, 64, 64, true, {Raw(54, 2, 56)}),
        Layout("SystemVariable", 72, 72, 64, 72, true, {Text(48, 56), Text(52, 64)}),
        Most150("MOST150Message", 76),
        Most150("MOST150Pkt", 77),
        Layout("MOSTEthernetPkt", 78, 88, 88, 88, true, {Raw(76, 4, 80)}),
        Most150Fragment("MOST150MessageFragment", 79),
        Most150Fragment("MOST150PktFragment", 80),
        Layout("MOSTEthernetPktFragment", 81, 96, 88, 96, true, {Raw(80, 4, 88)}),
        Layout("MOST150AllocTab", 83, 56, 56, 56, true, {Raw(46, 2, 48)}),
        Most150("MOST50Message", 84),
        Most150("MOST50Pkt", 85),
        Serial(),
        Layout("EventComment", 92, 48, 48, 48, true, {Text(36, 40)}),
        Layout("WlanFrame", 93, 56, 48, 56, true, {Raw(42, 2, 48)}),
        Layout("GlobalMarker", 96, 88, 72, 88, true, {Text(48, 64), Text(52, 72), Text(56, 80)}),
        Layout("AfdxFrame", 97, 80, 72, 80, true, {Raw(64, 2, 72)}),
        Layout("EthernetRxError", 102, 64, 52, 52, true, {Raw(44, 2, 56)}),
        Layout("VttCtrl", 117, 48, 40, 48, false, {RawKept(34, 2, 40)}),
        Layout("TestStructure", 118, 88, 60, 88, false, {Wide(48, 64), Wide(52, 72), Wide(56, 80)}),
        Layout("DiagRequestInterpretation", 119, 80, 56, 80, false,
               {Text(44, 56), Text(48, 64), Text(52, 72)}),
        EthernetEx(120),
        EthernetEx(121),
        EthernetEx(122),
        EthernetEx(123),
        SelfDescribing("CommunicationObject", 124, 64, 16, {Text(40, 48), Text(44, 56)}),
        SelfDescribing("TriggerCondition", 128, 64, 12, {Text(36, 48), Text(40, 56)}),
        SelfDescribing("DistributedObjectMember", 130, 64, 16, {Text(40, 48), Text(44, 56)}),
        SelfDescribing("AttributeEvent", 131, 80, 16,
                       {Text(32, 48), Text(36, 56), Text(40, 64), Text(44, 72)}),
        SelfDescribing("DistributedObjectChange", 132, 48, 4, {Text(32, 40)}),
    };
}

// Works byte by byte, so neither the alignment of p nor the byte order of the machine matters. The
// width must not exceed 8. The bytes 04 01 give 0x0104, which is 260.
uint64_t GetLE(const uint8_t* p, uint32_t width) {
    uint64_t v = 0;
    for (uint32_t i = 0; i < width; ++i) v |= uint64_t(p[i]) << (8 * i);
    return v;
}
// Keeps the low `width` bytes and drops the rest without notice, so a value for a two-byte length
// must not exceed 65535.
void PutLE(uint8_t* p, uint32_t width, uint64_t v) {
    for (uint32_t i = 0; i < width; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
// The copy avoids reading a pointer through a cast byte address, which the language's aliasing
// rules do not allow in general.
const uint8_t* GetPointer(const uint8_t* record, uint32_t offset) {
    const uint8_t* p;
    std::memcpy(&p, record + offset, sizeof p);
    return p;
}
void PutPointer(uint8_t* record, uint32_t offset, const uint8_t* p) {
    std::memcpy(record + offset, &p, sizeof p);
}

uint32_t UnitBytes(const BlockLayout& block) {
    return block.kind == Kind::Wide ? 4 : 1;
}
uint32_t TerminatorBytes(const BlockLayout& block) {
    return block.kind == Kind::Raw ? 0 : UnitBytes(block);
}

// A memory record with 8-byte alignment for its pointer fields.
class Record {
public:
    // Rounds up to whole words and leaves at least one spare byte: 88 bytes take 12 words, which
    // is 96 bytes. The storage starts as zeros and is not resized later, so pointers into it stay
    // valid as long as the record lives.
    explicit Record(uint32_t size) : words_(size / 8 + 1, 0) {}
    uint8_t* bytes() { return reinterpret_cast<uint8_t*>(words_.data()); }
    KTRObjectHeaderBase_t* header() {
        return reinterpret_cast<KTRObjectHeaderBase_t*>(words_.data());
    }

private:
    std::vector<uint64_t> words_;
};

Bytes SentinelBytes() {
    // The fill value remains in the 8 bytes behind the 16-byte header, which gives the comparison
    // after a read some content to check.
    Bytes s(kSentinelSize, 0x5A);
    std::memcpy(s.data(), "LOBJ", 4);
    PutLE(&s[4], 2, 16);
    PutLE(&s[6], 2, 1);
    PutLE(&s[8], 4, kSentinelSize);
    PutLE(&s[12], 4, kSentinelType);
    return s;
}

// One record of a layout with the given length field values, its blocks'
// contents, and what the file must hold for it.
class Sample {
public:
    // The order of steps matters: the pattern goes in first, the meaningful fields overwrite it,
    // and the size and the snapshot come last because they depend on the blocks. The layout is
    // held by reference and must outlive the sample.
    Sample(const RecordLayout& layout, const std::vector<uint32_t>& lengths)
        : layout_(layout), lengths_(lengths), record_(layout.recordSize) {
        uint8_t* r = record_.bytes();
        for (uint32_t i = 16; i < layout.recordSize; ++i) {
            // Since 7 is odd, the values repeat only after 256 offsets, so no two pattern bytes of
            // a record are equal and a shifted field shows up. For type 90, offset 40 gets 280 +
            // 90 = 370, stored as 114.
            r[i] = static_cast<uint8_t>(i * 7 + layout.type);
        }
        std::memcpy(r, "LOBJ", 4);
        PutLE(r + 4, 2, 32);
        PutLE(r + 6, 2, 1);
        PutLE(r + 12, 4, layout.type);
        PutLE(r + 16, 4, TRAVIK_TIME_ONE_NANS);
        PutLE(r + 24, 8, 1000);
        // Replaces the pattern, because the reader takes the extent of the fixed fields of these
        // records from here.
        if (layout.statedFixedPart) PutLE(r + 20, 2, layout.statedFixedPart);
        if (layout.generalSerialForm) PutLE(r + 32, 4, 1);
        for (size_t b = 0; b < layout.blocks.size(); ++b) {
            const BlockLayout& block = layout.blocks[b];
            Bytes data(size_t(lengths[b]) * UnitBytes(block));
            for (size_t j = 0; j < data.size(); ++j) {
                // The block index enters the value so that swapped blocks are noticed: block 0
                // starts with 5, block 1 with 22 and block 2 with 39.
                data[j] = static_cast<uint8_t>(j * 31 + b * 17 + 5);
            }
            // Counts bytes and not units, as both objectSize conventions do.
            blockBytes_ += static_cast<uint32_t>(data.size());
            data_.push_back(std::move(data));
            PutLE(r + block.lengthOffset, block.lengthWidth, lengths[b]);
            // The pointer stays valid when data_ grows later, because moving an inner vector keeps
            // its buffer. A copy of the sample would still point into the first sample's buffers.
            PutPointer(r, block.pointerOffset, data_[b].empty() ? nullptr : data_[b].data());
        }
        PutLE(r + 8, 4, hostObjectSize());
        // Taken before any write, since TRWriteObject changes objectSize in the host's record.
        original_.assign(r, r + layout.recordSize);
    }

    // With lengths 2 and 3, an EnvironmentVariable record has 56 + 5 = 61 for the host and 48 + 5
    // = 53 in the file. One padding byte follows there, so it takes up 54 bytes.
    uint32_t hostObjectSize() const { return layout_.hostSizeBase + blockBytes_; }
    uint32_t fileObjectSize() const { return layout_.fixedPart + blockBytes_; }
    KTRObjectHeaderBase_t* header() { return record_.header(); }
    const Bytes& original() const { return original_; }
    const Bytes& data(size_t block) const { return data_[block]; }
    uint32_t length(size_t block) const { return lengths_[block]; }

    bool InPointerField(uint32_t offset) const {
        for (const BlockLayout& block : layout_.blocks) {
            // Takes pointers to be 8 bytes wide, as the offsets in the layout table do.
            if (offset >= block.pointerOffset && offset < block.pointerOffset + 8) return true;
        }
        return false;
    }

    // The record as the file must hold it, from the layout table.
    Bytes ExpectedObject() const {
        // The snapshot holds real addresses in its pointer fields, which is why the loop below has
        // to clear those that fall inside the fixed part.
        Bytes object(original_.begin(), original_.begin() + layout_.fixedPart);
        PutLE(&object[8], 4, fileObjectSize());
        for (uint32_t i = 0; i < layout_.fixedPart; ++i) {
            if (InPointerField(i)) object[i] = 0;
        }
        if (layout_.writesStructLength) PutLE(&object[32], 2, 30);
        // The blocks follow one another without gaps or terminators; padding comes once, behind
        // the last one.
        for (const Bytes& data : data_) object.insert(object.end(), data.begin(), data.end());
        if (layout_.padded) object.insert(object.end(), blockBytes_ & 3, 0);
        return object;
    }

    // The own fields a read must deliver: the fixed part as the host filled it.
    Bytes ExpectedFixedFields() const {
        // Pointer fields still hold the host's addresses here, so the caller has to leave them out
        // of the comparison.
        Bytes fields(original_.begin(), original_.begin() + layout_.fixedPart);
        if (layout_.writesStructLength) PutLE(&fields[32], 2, 30);
        return fields;
    }

private:
    const RecordLayout& layout_;
    std::vector<uint32_t> lengths_;
    Record record_;
    std::vector<Bytes> data_;
    uint32_t blockBytes_ = 0;
    Bytes original_;
};

// The length field values of the cases: every block takes each of 0 to 5,
// then one block at a time takes a large length.
std::vector<std::vector<uint32_t>> LengthCases(const RecordLayout& layout) {
    // At least one block is required, because n - 1 serves as an index below.
    const size_t n = layout.blocks.size();
    std::vector<std::vector<uint32_t>> cases;
    for (uint32_t k = 0; k < 6; ++k) {
        std::vector<uint32_t> lengths(n);
        // The offset by b gives neighbouring blocks different lengths, so an empty block also
        // stands beside a filled one: for two blocks, k = 5 gives 5 and 0. Single-block layouts
        // meet each of the four padding remainders.
        for (size_t b = 0; b < n; ++b) lengths[b] = static_cast<uint32_t>((k + b) % 6);
        cases.push_back(lengths);
    }
    // The large length goes to the first and then the last block while the others stay at 1. With
    // a single block both are the same, hence the break.
    for (size_t large : {size_t(0), n - 1}) {
        std::vector<uint32_t> lengths(n, 1);
        const BlockLayout& block = layout.blocks[large];
        // A two-byte field gets its maximum. A four-byte field gets 70000 bytes, which is 17500
        // units for Wide, so a byte count cut to 16 bits would be noticed.
        lengths[large] = block.lengthWidth == 2 ? 65535 : 70000 / UnitBytes(block);
        cases.push_back(lengths);
        if (n == 1) break;
    }
    return cases;
}

std::string Describe(const std::vector<uint32_t>& lengths) {
    std::string text = "lengths";
    for (uint32_t length : lengths) text += " " + std::to_string(length);
    return text;
}

class VariableRecordTest : public ::testing::TestWithParam<RecordLayout> {
protected:
    // A failed ASSERT leaves only this function, so the caller has to look at HasFatalFailure
    // before it uses the file.
    void WriteFile(Sample& sample) {
        HANDLE h = TRCreateFile(path_.c_str(), TRAVIK_ACCESS_WRITE);
        ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
        // Set before the first write so that the container is stored unpacked and CheckFileBytes
        // can compare at fixed offsets.
        ASSERT_TRUE(TRSetWriteOptions(h, 0, 0));
        EXPECT_TRUE(TRWriteObject(h, sample.header()));
        Bytes sentinel = SentinelBytes();
        EXPECT_TRUE(TRWriteObject(h, reinterpret_cast<KTRObjectHeaderBase_t*>(sentinel.data())));
        EXPECT_TRUE(TRCloseHandle(h));
    }

    void CheckFileBytes(const Sample& sample) {
        Bytes expected = sample.ExpectedObject();
        const Bytes sentinel = SentinelBytes();
        expected.insert(expected.end(), sentinel.begin(), sentinel.end());
        const Bytes file = travik_test::ReadBytes(path_.path());
        // Guards the slice below, which would otherwise run past the end of a short file.
        ASSERT_GE(file.size(), kFirstObject + expected.size());
        EXPECT_EQ(GetLE(&file[travik::kFileHeaderSize + travik::kBaseHeaderSize], 4), 0u)
            << "stored container";
        // The length must match exactly, so surplus bytes behind the sentinel count as an error
        // too.
        EXPECT_EQ(GetLE(&file[travik::kFileHeaderSize + 24], 4), expected.size())
            << "container data length";
        const Bytes actual(file.begin() + kFirstObject,
                           file.begin() + kFirstObject + expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            // Stops at the first difference and names its offset, which tells more than a
            // comparison of whole vectors would print.
            ASSERT_EQ(actual[i], expected[i]) << "object byte " << i;
        }
    }

    void CheckReadBack(const Sample& sample) {
        const RecordLayout& layout = GetParam();
        HANDLE h = TRCreateFile(path_.c_str(), TRAVIK_ACCESS_READ);
        ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
        Record got(layout.recordSize);
        // The peek fills in the header with the file's objectSize, and the read is then given the
        // same record. After the read the size must follow the host's convention, which is why it
        // is checked twice with different values.
        ASSERT_TRUE(TRPeekObject(h, got.header()));
        EXPECT_EQ(got.header()->objectType, layout.type);
        EXPECT_EQ(got.header()->objectSize, sample.fileObjectSize());
        ASSERT_TRUE(TRReadObjectSecure(h, got.header(), layout.recordSize));
        EXPECT_EQ(got.header()->objectSize, sample.hostObjectSize());

        const uint8_t* r = got.bytes();
        const Bytes fields = sample.ExpectedFixedFields();
        // Starts behind the base header, whose type and size are checked separately. Pointer
        // fields are passed over because the reader's addresses differ from the host's.
        for (uint32_t i = 16; i < layout.fixedPart; ++i) {
            if (sample.InPointerField(i)) continue;
            ASSERT_EQ(r[i], fields[i]) << "record byte " << i;
        }
        for (size_t b = 0; b < layout.blocks.size(); ++b) {
            const BlockLayout& block = layout.blocks[b];
            SCOPED_TRACE("block " + std::to_string(b));
            EXPECT_EQ(GetLE(r + block.lengthOffset, block.lengthWidth), sample.length(b));
            const uint8_t* p = GetPointer(r, block.pointerOffset);
            // Text, Wide and kept Raw blocks must deliver a buffer even at length 0; for text it
            // then holds just the terminator.
            if (sample.length(b) == 0 && block.nullWhenEmpty) {
                EXPECT_EQ(p, nullptr);
                continue;
            }
            ASSERT_NE(p, nullptr);
            const Bytes& data = sample.data(b);
            // The test for empty data comes first because data() of an empty vector may be null,
            // which memcmp must not be given.
            EXPECT_TRUE(data.empty() || std::memcmp(p, data.data(), data.size()) == 0);
            // For a Wide block of 2 units, bytes 8 to 11 must be zero.
            for (uint32_t t = 0; t < TerminatorBytes(block); ++t) EXPECT_EQ(p[data.size() + t], 0);
        }
        // Comes after the block checks, since the buffers must not be used once they are freed.
        EXPECT_TRUE(TRFreeObject(h, got.header()));
        ExpectSentinelNext(h);
        TRCloseHandle(h);
    }

    void CheckSkip(const Sample& sample) {
        HANDLE h = TRCreateFile(path_.c_str(), TRAVIK_ACCESS_READ);
        ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
        // Skipping needs no room for the whole record, just the base header that the peek filled
        // in.
        KTRObjectHeaderBase_t header{};
        ASSERT_TRUE(TRPeekObject(h, &header));
        EXPECT_EQ(header.objectSize, sample.fileObjectSize());
        EXPECT_TRUE(TRSkipObject(h, &header));
        ExpectSentinelNext(h);
        TRCloseHandle(h);
    }

    static void ExpectSentinelNext(HANDLE h) {
        Bytes next(kSentinelSize);
        auto* header = reinterpret_cast<KTRObjectHeaderBase_t*>(next.data());
        ASSERT_TRUE(TRPeekObject(h, header));
        EXPECT_EQ(header->objectType, kSentinelType);
        ASSERT_TRUE(TRReadObjectSecure(h, header, next.size()));
        // Compares the sentinel whole, header included, so a position that is off by a few bytes
        // cannot pass on the type alone.
        EXPECT_EQ(next, SentinelBytes());
    }

    ScratchFile path_;
};

TEST_P(VariableRecordTest, WritesLayoutReadsBackAndSkips) {
    const RecordLayout& layout = GetParam();
    // Each round writes the scratch file anew at the same path.
    for (const std::vector<uint32_t>& lengths : LengthCases(layout)) {
        SCOPED_TRACE(Describe(lengths));
        Sample sample(layout, lengths);
        WriteFile(sample);
        if (HasFatalFailure()) return;

        // The host keeps its record; only objectSize is now in the file's
        // convention (and the extended Ethernet layout notes its 30 bytes).
        Bytes expectedRecord = sample.original();
        PutLE(&expectedRecord[8], 4, sample.fileObjectSize());
        if (layout.writesStructLength) PutLE(&expectedRecord[32], 2, 30);
        const auto* after = reinterpret_cast<const uint8_t*>(sample.header());
        // Covers the full record, so the writer must also leave the host's pointers and the
        // remaining fields unchanged.
        EXPECT_EQ(Bytes(after, after + layout.recordSize), expectedRecord);

        CheckFileBytes(sample);
        CheckReadBack(sample);
        CheckSkip(sample);
        // Each check returns only from itself on a fatal failure, so all three run before the loop
        // stops.
        if (HasFatalFailure()) return;
    }
}

// A file whose first container holds the record's first `cut` bytes and
// whose second claims the rest but holds data that do not inflate.
Bytes SplitAt(const Bytes& object, size_t cut) {
    Bytes file = travik_test::FileHeaderBytes(0);
    travik_test::Append(file,
                        travik_test::StoredContainer(Bytes(object.begin(), object.begin() + cut)));
    const Bytes unsound = {0x78, 0x9C, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    travik_test::Append(file,
                        travik_test::ContainerBytes(unsound, travik::kMethodDeflate,
                                                    static_cast<uint32_t>(object.size() - cut)));
    return file;
}

TEST_P(VariableRecordTest, ReadAndSkipFailWhereTheRestCannotBeUnpacked) {
    const RecordLayout& layout = GetParam();
    std::vector<uint32_t> lengths;
    // Gives 3, 7, 11 and 15, so each block is filled and cuts fall inside it. The padded layouts
    // also get padding: sums of 3, 10 and 21 leave 3, 2 and 1 zeros, so a cut inside the padding
    // is tried as well.
    for (size_t b = 0; b < layout.blocks.size(); ++b) lengths.push_back(3 + 4 * uint32_t(b));
    Sample sample(layout, lengths);
    const Bytes object = sample.ExpectedObject();
    // Starting at the base header size lets the peek succeed from the first container. The last
    // cut leaves one byte for the second container.
    for (size_t cut = travik::kBaseHeaderSize; cut < object.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        travik_test::WriteBytes(path_.path(), SplitAt(object, cut));
        // Reading and skipping each get a fresh handle, because a failed attempt leaves its handle
        // at the end of reading.
        for (const bool skip : {false, true}) {
            HANDLE h = TRCreateFile(path_.c_str(), TRAVIK_ACCESS_READ);
            ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
            Record got(layout.recordSize);
            ASSERT_TRUE(TRPeekObject(h, got.header()));
            EXPECT_EQ(got.header()->objectType, layout.type);
            if (skip) {
                EXPECT_FALSE(TRSkipObject(h, got.header()));
            } else {
                EXPECT_FALSE(TRReadObjectSecure(h, got.header(), layout.recordSize));
            }
            // Looks inside the handle's own structure: buffers borrowed for the blocks before the
            // failure must have been given back.
            EXPECT_EQ(static_cast<KTRFile*>(h)->objectScratch.inUse, 0u) << "nothing stays lent";
            EXPECT_EQ(travik_test::Statistics(h).objectsRead, 0u);
            EXPECT_FALSE(TRPeekObject(h, got.header())) << "reading ends at the refused container";
            EXPECT_TRUE(TRCloseHandle(h));
        }
        // Checked after both modes have run, so one bad cut reports both results without repeating
        // the failure for each later cut.
        if (HasFailure()) return;
    }
}

// An extended Ethernet frame whose fixed fields are 10 bytes longer than the
// reader knows passes over them; where they lie in a container that cannot
// be unpacked, the read fails.
TEST(ExtendedEthernetSplit, ReadFailsWhereTheUnknownFieldsCannotBePassedOver) {
    constexpr uint32_t kFields = 40;
    // The fields begin at 34, behind the two-byte length at 32, and 4 data bytes follow them: 34 +
    // 40 + 4 = 78 bytes.
    Bytes object(34 + kFields + 4, 0);
    std::memcpy(object.data(), "LOBJ", 4);
    PutLE(&object[4], 2, 32);
    PutLE(&object[6], 2, 1);
    PutLE(&object[8], 4, static_cast<uint32_t>(object.size()));
    PutLE(&object[12], 4, 120);
    PutLE(&object[32], 2, kFields);
    // The frame's data length, which matches the 4 bytes at the end of the object.
    PutLE(&object[54], 2, 4);
    ScratchFile path;
    // The cut at 69 leaves five of the ten unknown bytes in the first container. The other five
    // and the 4 data bytes, 9 in total, lie in the second.
    travik_test::WriteBytes(path.path(), SplitAt(object, 34 + 30 + 5));
    HANDLE h = TRCreateFile(path.c_str(), TRAVIK_ACCESS_READ);
    ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
    Record got(sizeof(KTREthernetFrameEx_t));
    ASSERT_TRUE(TRPeekObject(h, got.header()));
    EXPECT_FALSE(TRReadObjectSecure(h, got.header(), sizeof(KTREthernetFrameEx_t)));
    // After the failed read the record must not hold a pointer to a buffer that has gone back to
    // the scratch store.
    EXPECT_EQ(reinterpret_cast<KTREthernetFrameEx_t*>(got.bytes())->frameData, nullptr);
    EXPECT_EQ(static_cast<KTRFile*>(h)->objectScratch.inUse, 0u);
    EXPECT_TRUE(TRCloseHandle(h));
}

// The generator uses the layout's name as the test name suffix, so a failing type can be
// recognised and selected by name instead of by index.
INSTANTIATE_TEST_SUITE_P(AllTypes, VariableRecordTest, ::testing::ValuesIn(AllRecords()),
                         [](const ::testing::TestParamInfo<RecordLayout>& info) {
                             return info.param.name;
                         });

}  // namespace
