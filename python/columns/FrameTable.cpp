#include "FrameTable.h"

#include <algorithm>
#include <cstring>

namespace travik_columns {

namespace {

void Store(uint8_t* to, Element element, uint64_t value) {
    switch (SizeOf(element)) {
        case 8: std::memcpy(to, &value, 8); break;
        case 4: {
            const auto narrow = static_cast<uint32_t>(value);
            std::memcpy(to, &narrow, 4);
            break;
        }
        case 2: {
            const auto narrow = static_cast<uint16_t>(value);
            std::memcpy(to, &narrow, 2);
            break;
        }
        default: *to = static_cast<uint8_t>(value); break;
    }
}

}  // namespace

uint64_t FieldValue(const Frame& frame, Field field) {
    switch (field) {
        case Field::TimeNs: return frame.timeNs;
        case Field::Channel: return frame.channel;
        case Field::Id: return frame.id;
        case Field::Extended: return frame.extended;
        case Field::Remote: return frame.remote;
        case Field::Fd: return frame.fd;
        case Field::Brs: return frame.brs;
        case Field::Esi: return frame.esi;
        case Field::Direction: return frame.direction;
        case Field::Dlc: return frame.dlc;
        case Field::Length: return frame.length;
        case Field::Ecc: return frame.ecc;
        case Field::Position: return frame.position;
        case Field::Checksum: return frame.checksum;
        case Field::Source: return frame.source;
        case Field::Destination: return frame.destination;
        case Field::Ethertype: return frame.ethertype;
        case Field::Tpid: return frame.tpid;
        case Field::Tci: return frame.tci;
        case Field::PayloadLength: return frame.payloadLength;
        case Field::Data: return 0;
    }
    return 0;
}

void SetField(Frame& frame, Field field, uint64_t value) {
    const auto u8 = static_cast<uint8_t>(value);
    const auto u16 = static_cast<uint16_t>(value);
    switch (field) {
        case Field::TimeNs: frame.timeNs = value; break;
        case Field::Channel: frame.channel = static_cast<uint32_t>(value); break;
        case Field::Id: frame.id = static_cast<uint32_t>(value); break;
        case Field::Extended: frame.extended = value != 0; break;
        case Field::Remote: frame.remote = value != 0; break;
        case Field::Fd: frame.fd = value != 0; break;
        case Field::Brs: frame.brs = value != 0; break;
        case Field::Esi: frame.esi = value != 0; break;
        case Field::Direction: frame.direction = u8; break;
        case Field::Dlc: frame.dlc = u8; break;
        case Field::Length: frame.length = u8; break;
        case Field::Ecc: frame.ecc = u8; break;
        case Field::Position: frame.position = u16; break;
        case Field::Checksum: frame.checksum = u16; break;
        case Field::Source: frame.source = value; break;
        case Field::Destination: frame.destination = value; break;
        case Field::Ethertype: frame.ethertype = u16; break;
        case Field::Tpid: frame.tpid = u16; break;
        case Field::Tci: frame.tci = u16; break;
        case Field::PayloadLength: frame.payloadLength = u16; break;
        case Field::Data: break;
    }
}

FrameTable::FrameTable(Kind kind, size_t expectedRows)
    : kind_(kind), specs_(ColumnsOf(kind)), expected_(std::max<size_t>(expectedRows, 1)) {
    for (const ColumnSpec& spec : specs_) columns_.emplace_back(spec.name, spec.element, spec.width);
    if (HasPayload(kind)) {
        columns_.emplace_back("payload_offsets", Element::Int64, 1);
        columns_.emplace_back("payload", Element::UInt8, 1);
    }
}

size_t FrameTable::CountOf(size_t column) const {
    if (column < specs_.size()) return rows_;
    return column == specs_.size() ? rows_ + 1 : payloadBytes_;
}

bool FrameTable::Grow() {
    const size_t rows = capacity_ == 0 ? expected_ : capacity_ * 2;
    for (size_t i = 0; i < specs_.size(); ++i) {
        if (!columns_[i].Reserve(rows)) return false;
    }
    if (HasPayload(kind_)) {
        Column& offsets = columns_[specs_.size()];
        if (!offsets.Reserve(rows + 1)) return false;
        if (capacity_ == 0) std::memset(offsets.Row(0), 0, sizeof(int64_t));
    }
    capacity_ = rows;
    return true;
}

bool FrameTable::Add(const Frame& frame) {
    if (rows_ == capacity_ && !Grow()) return false;
    for (size_t i = 0; i < specs_.size(); ++i) {
        const ColumnSpec& spec = specs_[i];
        uint8_t* to = columns_[i].Row(rows_);
        if (spec.field == Field::Data) {
            const size_t length = std::min<size_t>(frame.length, spec.width);
            if (length > 0) std::memcpy(to, frame.data, length);
            std::memset(to + length, 0, spec.width - length);
        } else {
            Store(to, spec.element, FieldValue(frame, spec.field));
        }
    }
    if (HasPayload(kind_)) {
        Column& payload = columns_.back();
        const size_t needed = payloadBytes_ + frame.payloadLength;
        if (needed > payloadCapacity_) {
            const size_t grown = std::max(needed, payloadCapacity_ * 2 + 4096);
            if (!payload.Reserve(grown)) return false;
            payloadCapacity_ = grown;
        }
        if (frame.payloadLength > 0)
            std::memcpy(payload.Row(payloadBytes_), frame.payload, frame.payloadLength);
        payloadBytes_ = needed;
        const auto end = static_cast<int64_t>(payloadBytes_);
        std::memcpy(columns_[specs_.size()].Row(rows_ + 1), &end, sizeof end);
    }
    ++rows_;
    return true;
}

}  // namespace travik_columns
