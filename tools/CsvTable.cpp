/*
 * Lays records out as CSV rows whose columns depend on the record types announced beforehand.
 * AddType builds the column list and the map from name to position, and HeaderLine and Row read
 * them. All types therefore have to be added before the header is written, or later rows would
 * have more cells than it. Row finds each field's cell through the map and takes the value from
 * the raw record bytes by the layout of the type.
 */
#include "CsvTable.h"

#include <cmath>
#include <cstring>

#include "Cli.h"
#include "Format.h"
#include "RecordLayouts.h"
#include "TextNumbers.h"
#include "TypeNames.h"

namespace travik_cli {

namespace {

constexpr const char* kCommonColumns[] = {"time", "time_ns", "utc", "type", "type_name", "size"};
constexpr size_t kCommonCount = sizeof kCommonColumns / sizeof kCommonColumns[0];

std::string Decimal(double value) {
    return GeneralDecimal(value, 17);
}

// A field as the Python package's rows give it: byte arrays as hex, char
// arrays as text up to their first zero, other arrays as space-separated
// numbers.
std::string FieldValue(const uint8_t* record, size_t size, const RecordField& field) {
    // A single 'B' is a number and goes on to the loop below; only an array of them becomes hex.
    if (field.format == 'c' || (field.format == 'B' && field.count > 1)) {
        const size_t end = field.offset + field.count;
        // A field that reaches past the buffer gives an empty cell, not a partial value.
        if (end > size) return "";
        const auto* bytes = record + field.offset;
        if (field.format == 'B') return Hex(bytes, field.count);
        const size_t length = strnlen(reinterpret_cast<const char*>(bytes), field.count);
        return std::string(reinterpret_cast<const char*>(bytes), length);
    }
    std::string value;
    for (size_t item = 0; item < field.count; ++item) {
        if (item) value.push_back(' ');
        if (field.format == 'd') {
            const size_t at = field.offset + item * 8;
            if (at + 8 > size) return "";
            double number;
            // Copied rather than read through a cast pointer, so the field needs no alignment.
            std::memcpy(&number, record + at, 8);
            value += Decimal(number);
            continue;
        }
        const auto number = IntegerAt(record, size, field, item);
        if (!number) return "";
        const bool isSigned = field.format == 'b' || field.format == 'h' || field.format == 'i' ||
                              field.format == 'q';
        // The same 64 bits print differently by sign: all ones are -1 as int64_t but
        // 18446744073709551615 unsigned.
        value += isSigned ? std::to_string(static_cast<int64_t>(*number)) : std::to_string(*number);
    }
    return value;
}

// Reads a length and a pointer out of the record and follows the pointer, so the data it points to
// must still be in memory. For Wide blocks the length counts wchar_t units, for the others bytes.
std::string BlockValue(const uint8_t* record, size_t size, const RecordBlock& block) {
    const size_t lengthWidth = block.lengthFormat == 'H' ? 2 : 4;
    if (block.lengthOffset + lengthWidth > size || block.pointerOffset + 8u > size) return "";
    // Starts at zero because a two-byte length fills only the lower half on a little-endian
    // machine.
    uint32_t length = 0;
    std::memcpy(&length, record + block.lengthOffset, lengthWidth);
    const uint8_t* data = nullptr;
    std::memcpy(&data, record + block.pointerOffset, sizeof data);
    if (!data || length == 0) return "";
    switch (block.kind) {
        case BlockKind::Raw: return Hex(data, length);
        case BlockKind::Wide:
            return Utf8FromWide(std::wstring(reinterpret_cast<const wchar_t*>(data), length));
        case BlockKind::Text: break;
    }
    return std::string(reinterpret_cast<const char*>(data), length);
}

// AddType and Row both name columns through this function; if one did not, a field called "type"
// would miss its column "field_type".
std::string ColumnOf(const char* field) {
    for (const char* common : kCommonColumns)
        if (std::strcmp(common, field) == 0) return std::string("field_") + field;
    return field;
}

}  // namespace

void CsvTable::AddType(uint32_t type) {
    if (columns_.empty()) {
        for (const char* name : kCommonColumns) {
            columnOf_[name] = columns_.size();
            columns_.push_back(name);
        }
    }
    const RecordLayout* layout = LayoutOf(type);
    // A type without a layout still leaves the common columns in place.
    if (!layout) return;
    const auto add = [&](const char* field) {
        const std::string name = ColumnOf(field);
        // The insertion succeeds only for a new name, so types with a field of the same name share
        // one column. The size before push_back is the new column's position.
        if (columnOf_.emplace(name, columns_.size()).second) columns_.push_back(name);
    };
    for (const RecordField& field : layout->fields) add(field.name);
    for (const RecordBlock& block : layout->blocks) add(block.name);
}

std::string CsvTable::HeaderLine() const {
    std::string line;
    for (const std::string& column : columns_) line += (line.empty() ? "" : ",") + column;
    return line;
}

std::string CsvTable::Row(uint64_t timeNs, uint64_t startEpochNs,
                          const KTRObjectHeaderBase_t& record, size_t size) const {
    // At least one AddType call must have come before, since the first six cells are filled
    // without a check.
    std::vector<std::string> cells(columns_.size());
    cells[0] = Seconds(timeNs);
    cells[1] = std::to_string(timeNs);
    if (startEpochNs) cells[2] = IsoTime(startEpochNs + timeNs);
    cells[3] = std::to_string(record.objectType);
    cells[4] = TypeName(record.objectType);
    cells[5] = std::to_string(record.objectSize);
    const RecordLayout* layout = LayoutOf(record.objectType);
    if (layout && HasFullHeader(record)) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
        const auto put = [&](const char* field, std::string value) {
            const auto column = columnOf_.find(ColumnOf(field));
            // Fields of a type that was not added have no column and are dropped, unless another
            // type brought the same name.
            if (column != columnOf_.end()) cells[column->second] = std::move(value);
        };
        for (const RecordField& field : layout->fields)
            put(field.name, FieldValue(bytes, size, field));
        for (const RecordBlock& block : layout->blocks)
            put(block.name, BlockValue(bytes, size, block));
    }
    std::string line;
    for (size_t i = 0; i < cells.size(); ++i) {
        if (i) line.push_back(',');
        line += i < kCommonCount ? cells[i] : CsvField(cells[i]);
    }
    return line;
}

}  // namespace travik_cli
