// The named fields of every record of the public header, as the Python
// package decodes them: one table made from the header by
// python/make_layouts.py, and the values of an object's fields read by it.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "travik.h"

namespace travik_cli {

enum class BlockKind { Text, Raw, Wide };

struct RecordField {
    const char* name;
    uint16_t offset;
    char format;  // struct format: B b c H h I i Q q d
    uint16_t count;
};

struct RecordBlock {
    const char* name;
    uint16_t lengthOffset;
    char lengthFormat;  // H or I
    uint16_t pointerOffset;
    BlockKind kind;
};

struct RecordLayout {
    uint32_t type;
    const char* name;
    std::vector<RecordField> fields;
    std::vector<RecordBlock> blocks;
};

// Null for a type the header describes no record of.
const RecordLayout* LayoutOf(uint32_t type);
const RecordField* FieldOf(const RecordLayout& layout, const char* name);

// The value of one integer item of a field (item < count), read from a
// record of `size` bytes; nothing when the record is too short.
std::optional<uint64_t> IntegerAt(const uint8_t* record, size_t size, const RecordField& field,
                                  size_t item = 0);

// Stores `value` in an integer field, cut to the field's width.
void SetIntegerAt(uint8_t* record, size_t size, const RecordField& field, uint64_t value);

// A record decoded field by field only when it has the 32-byte header.
bool HasFullHeader(const KTRObjectHeaderBase_t& record);

}  // namespace travik_cli
