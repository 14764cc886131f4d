/*
 * Finds the layout of a record type and reads or changes its integer fields in raw record bytes.
 * LayoutOf gives the table entry for a type, FieldOf one of its fields by name, and IntegerAt and
 * SetIntegerAt work from that field's offset and format. The pointers from LayoutOf lead into a
 * static table that is built on first use and not changed afterwards.
 */
#include "RecordLayouts.h"

#include <cstring>

#include "FormatConstants.h"

namespace travik_cli {

namespace {

const std::vector<RecordLayout>& Layouts() {
    static const std::vector<RecordLayout> layouts = {
#include "RecordLayouts.inc"
    };
    return layouts;
}

size_t WidthOf(char format) {
    switch (format) {
        case 'H':
        case 'h': return 2;
        case 'I':
        case 'i': return 4;
        case 'Q':
        case 'q':
        case 'd': return 8;
        default: return 1;
    }
}

}  // namespace

const RecordLayout* LayoutOf(uint32_t type) {
    static const std::vector<const RecordLayout*> byType = [] {
        std::vector<const RecordLayout*> table;
        for (const RecordLayout& layout : Layouts()) {
            // Indexed by type, with null in the gaps: types 1 and 5 alone would give six slots,
            // four of them null.
            if (table.size() <= layout.type) table.resize(layout.type + 1, nullptr);
            table[layout.type] = &layout;
        }
        return table;
    }();
    return type < byType.size() ? byType[type] : nullptr;
}

const RecordField* FieldOf(const RecordLayout& layout, const char* name) {
    for (const RecordField& field : layout.fields)
        if (std::strcmp(field.name, name) == 0) return &field;
    return nullptr;
}

std::optional<uint64_t> IntegerAt(const uint8_t* record, size_t size, const RecordField& field,
                                  size_t item) {
    const size_t width = WidthOf(field.format);
    const size_t at = field.offset + item * width;
    if (at + width > size || field.format == 'd') return std::nullopt;
    uint64_t value = 0;
    std::memcpy(&value, record + at, width);
    // Signed fields widen with their sign, as two's complement.
    const bool isSigned = field.format == 'b' || field.format == 'h' || field.format == 'i';
    // A 'b' byte of 0xFE has bit 7 set, so the upper 56 bits are filled and the result reads as
    // -2.
    if (isSigned && width < 8 && (value >> (width * 8 - 1)) & 1) value |= ~0ull << (width * 8);
    return value;
}

// Writes the first item only; a record too short or a 'd' field is left as it is, without notice.
void SetIntegerAt(uint8_t* record, size_t size, const RecordField& field, uint64_t value) {
    const size_t width = WidthOf(field.format);
    if (field.offset + width > size || field.format == 'd') return;
    std::memcpy(record + field.offset, &value, width);
}

bool HasFullHeader(const KTRObjectHeaderBase_t& record) {
    return record.headerSize == travik::kObjectHeaderSize &&
           record.objectSize >= travik::kObjectHeaderSize;
}

}  // namespace travik_cli
