/*
 * Turns each row of the column arrays back into a Frame, encodes it into a record and writes that
 * through the library, stopping at the first row refused.
 */
#include "FrameWriter.h"

#include <cstring>

#include "travik.h"

namespace travik_columns {

size_t WriteFrames(void* handle, Kind kind, const ColumnArrays& arrays, size_t rows) {
    const ColumnList layouts = ColumnsOf(kind);
    alignas(8) uint8_t record[kRecordBytes];
    Frame frame;
    for (size_t row = 0; row < rows; ++row) {
        frame = Frame{};
        auto* members = reinterpret_cast<uint8_t*>(&frame);
        for (size_t i = 0; i < layouts.size(); ++i) {
            const ColumnLayout& column = layouts[i];
            const size_t bytes = SizeOf(column.element);
            const uint8_t* at = arrays.columns[i] + row * bytes * column.width;
            if (column.field == Field::Data) {
                // The frame points into the caller's array without a copy, so the arrays must stay
                // valid until the call returns.
                frame.data = at;
            } else {
                std::memcpy(members + OffsetOf(column.field), at, bytes);
            }
        }
        if (HasPayload(kind)) {
            // Offsets 0, 60, 100 give row 1 the 40 bytes that begin at byte 60.
            frame.payload = arrays.payload + arrays.payloadOffsets[row];
            frame.payloadLength =
                static_cast<uint16_t>(arrays.payloadOffsets[row + 1] - arrays.payloadOffsets[row]);
        }
        // The rows share one record buffer; clearing it keeps bytes of the previous row out of
        // this one.
        std::memset(record, 0, sizeof record);
        Encode(kind, frame, record);
        if (!TRWriteObject(handle, reinterpret_cast<KTRObjectHeaderBase_t*>(record))) return row;
    }
    return rows;
}

}  // namespace travik_columns
