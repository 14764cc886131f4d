// The columns that a read fills: one row per frame, and for Ethernet the
// payloads as one byte column with row offsets into it.
#pragma once

#include <cstddef>
#include <vector>

#include "Column.h"
#include "FrameKinds.h"

namespace travik_columns {

class FrameTable {
public:
    // expectedRows: the rows to make room for at first (the table grows).
    FrameTable(Kind kind, size_t expectedRows);

    // Appends a frame's row; false when no memory is left.
    bool Add(const Frame& frame);
    size_t rows() const { return rows_; }

    // The columns in table order (for Ethernet then "payload_offsets" and
    // "payload"), with the count of elements each holds.
    std::vector<Column>& columns() { return columns_; }
    size_t CountOf(size_t column) const;

    // Stores a frame's values as row `row` of columns that begin at `bases`.
    using StoreRow = void (*)(uint8_t* const* bases, size_t row, const Frame& frame);

private:
    bool Grow();
    bool AddPayload(const Frame& frame);

    Kind kind_;
    size_t fixedColumns_;
    StoreRow store_;
    std::vector<Column> columns_;
    std::vector<uint8_t*> bases_;
    size_t rows_ = 0;
    size_t capacity_ = 0;
    size_t expected_;
    size_t payloadBytes_ = 0;
    size_t payloadCapacity_ = 0;
};

}  // namespace travik_columns
