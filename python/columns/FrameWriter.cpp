#include "FrameWriter.h"

#include <cstring>

#include "FrameTable.h"
#include "travik.h"

namespace travik_columns {

namespace {

uint64_t Load(const uint8_t* from, Element element) {
    switch (SizeOf(element)) {
        case 8: {
            uint64_t value;
            std::memcpy(&value, from, 8);
            return value;
        }
        case 4: {
            uint32_t value;
            std::memcpy(&value, from, 4);
            return value;
        }
        case 2: {
            uint16_t value;
            std::memcpy(&value, from, 2);
            return value;
        }
        default: return *from;
    }
}

}  // namespace

size_t WriteFrames(void* handle, Kind kind, const ColumnArrays& arrays, size_t rows) {
    const std::vector<ColumnSpec>& specs = ColumnsOf(kind);
    alignas(8) uint8_t record[kRecordBytes];
    Frame frame;
    for (size_t row = 0; row < rows; ++row) {
        frame = Frame{};
        for (size_t i = 0; i < specs.size(); ++i) {
            const ColumnSpec& spec = specs[i];
            const uint8_t* at = arrays.columns[i] + row * SizeOf(spec.element) * spec.width;
            if (spec.field == Field::Data) {
                frame.data = at;
            } else {
                SetField(frame, spec.field, Load(at, spec.element));
            }
        }
        if (HasPayload(kind)) {
            frame.payload = arrays.payload + arrays.payloadOffsets[row];
            frame.payloadLength =
                static_cast<uint16_t>(arrays.payloadOffsets[row + 1] - arrays.payloadOffsets[row]);
        }
        std::memset(record, 0, sizeof record);
        Encode(kind, frame, record);
        if (!TRWriteObject(handle, reinterpret_cast<KTRObjectHeaderBase_t*>(record))) return row;
    }
    return rows;
}

}  // namespace travik_columns
