/*
 * Stores frames as typed columns: Add writes one row through a function chosen once for the kind,
 * and Grow enlarges the columns together when they are full. That function writes through raw
 * column pointers, which Grow must refresh after each reservation. For kinds with a payload the
 * bytes go one after the other into the last column, and the offsets column holds one entry more
 * than there are rows, so that row r spans offsets[r] to offsets[r + 1].
 */
#include "FrameTable.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace travik_columns {

namespace {

// One column's value of a row; the column's layout is known when compiling,
// so a row costs a few stores, not a loop over a table.
template <const auto& Layouts, size_t I>
void StoreValue(uint8_t* base, size_t row, const Frame& frame) {
    constexpr ColumnLayout column = Layouts[I];
    constexpr size_t bytes = SizeOf(column.element);
    // In a column of width 64 with one-byte elements, row 3 begins at byte 192.
    uint8_t* to = base + row * bytes * column.width;
    if constexpr (column.field == Field::Data) {
        // Data longer than the column is cut and shorter data is filled up with zeros: 8 bytes in
        // a column of width 64 leave 56 zero bytes.
        const size_t length = std::min<size_t>(frame.length, column.width);
        if (length > 0) std::memcpy(to, frame.data, length);
        std::memset(to + length, 0, column.width - length);
    } else {
        std::memcpy(to, reinterpret_cast<const uint8_t*>(&frame) + OffsetOf(column.field), bytes);
    }
}

template <const auto& Layouts, size_t... I>
void StoreValues(uint8_t* const* bases, size_t row, const Frame& frame, std::index_sequence<I...>) {
    (StoreValue<Layouts, I>(bases[I], row, frame), ...);
}

template <const auto& Layouts>
void StoreRowOf(uint8_t* const* bases, size_t row, const Frame& frame) {
    StoreValues<Layouts>(bases, row, frame, std::make_index_sequence<Layouts.size()>{});
}

FrameTable::StoreRow StoreRowFor(Kind kind) {
    switch (kind) {
        case Kind::Can: return StoreRowOf<kCanColumns>;
        case Kind::CanFd: return StoreRowOf<kCanFdColumns>;
        case Kind::Lin: return StoreRowOf<kLinColumns>;
        case Kind::Ethernet: return StoreRowOf<kEthernetColumns>;
        case Kind::Error: return StoreRowOf<kErrorColumns>;
    }
    return StoreRowOf<kCanColumns>;
}

}  // namespace

// At least one row is expected, because a first Grow to zero rows would leave Add without room for
// its row.
FrameTable::FrameTable(Kind kind, size_t expectedRows)
    : kind_(kind), fixedColumns_(ColumnsOf(kind).size()), store_(StoreRowFor(kind)),
      expected_(std::max<size_t>(expectedRows, 1)) {
    for (const ColumnLayout& column : ColumnsOf(kind)) columns_.emplace_back(column.name, column.element, column.width);
    if (HasPayload(kind)) {
        columns_.emplace_back("payload_offsets", Element::Int64, 1);
        columns_.emplace_back("payload", Element::UInt8, 1);
    }
    bases_.resize(fixedColumns_);
}

size_t FrameTable::CountOf(size_t column) const {
    if (column < fixedColumns_) return rows_;
    return column == fixedColumns_ ? rows_ + 1 : payloadBytes_;
}

bool FrameTable::Grow() {
    // With 1000 expected rows the capacity goes 1000, 2000, 4000.
    const size_t rows = capacity_ == 0 ? expected_ : capacity_ * 2;
    for (size_t i = 0; i < fixedColumns_; ++i) {
        if (!columns_[i].Reserve(rows)) return false;
        bases_[i] = columns_[i].data();
    }
    if (HasPayload(kind_)) {
        Column& offsets = columns_[fixedColumns_];
        if (!offsets.Reserve(rows + 1)) return false;
        // AddPayload writes only the end offset of a row, at index rows_ + 1, so the start of row
        // 0 has to be set here.
        if (capacity_ == 0) std::memset(offsets.Row(0), 0, sizeof(int64_t));
    }
    capacity_ = rows;
    return true;
}

bool FrameTable::AddPayload(const Frame& frame) {
    Column& payload = columns_.back();
    const size_t needed = payloadBytes_ + frame.payloadLength;
    if (needed > payloadCapacity_) {
        // The first 100 bytes reserve 4096; when 4200 are needed, the capacity becomes 4096 * 2 +
        // 4096 = 12288.
        const size_t grown = std::max(needed, payloadCapacity_ * 2 + 4096);
        if (!payload.Reserve(grown)) return false;
        payloadCapacity_ = grown;
    }
    if (frame.payloadLength > 0)
        std::memcpy(payload.Row(payloadBytes_), frame.payload, frame.payloadLength);
    payloadBytes_ = needed;
    const auto end = static_cast<int64_t>(payloadBytes_);
    std::memcpy(columns_[fixedColumns_].Row(rows_ + 1), &end, sizeof end);
    return true;
}

bool FrameTable::Add(const Frame& frame) {
    if (rows_ == capacity_ && !Grow()) return false;
    store_(bases_.data(), rows_, frame);
    // The row is counted only after its payload is stored, so a failure here leaves rows() as it
    // was.
    if (HasPayload(kind_) && !AddPayload(frame)) return false;
    ++rows_;
    return true;
}

}  // namespace travik_columns
