// The bus families a frame table holds: which object types each one reads,
// its columns, and how a record becomes a frame and a frame a record.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "Column.h"

namespace travik_columns {

enum class Kind { Can, CanFd, Lin, Ethernet, Error };

bool KindNamed(const std::string& name, Kind& kind);
bool CarriesType(Kind kind, uint32_t objectType);
// The size of the record of an object type a kind carries.
size_t RecordSizeOf(uint32_t objectType);
// Whether write_frames can write frames of this kind.
bool Writable(Kind kind);

// What one object gives: the values the filters look at and a row's fields.
// Each member has the width of its columns (a LIN identifier is the low byte
// of id), so that a row is stored by copying members.
struct Frame {
    uint64_t timeNs = 0;
    uint16_t channel = 0;
    uint32_t id = 0;  // without the extended bit
    bool extended = false;
    bool remote = false;
    bool fd = false;
    bool brs = false;
    bool esi = false;
    uint8_t direction = 0;  // 0 received, 1 transmitted
    uint8_t dlc = 0;
    uint8_t length = 0;  // data bytes the frame carries
    const uint8_t* data = nullptr;
    uint8_t ecc = 0;
    uint16_t position = 0;
    uint16_t checksum = 0;
    uint64_t source = 0;  // MAC addresses as 48-bit numbers, first byte highest
    uint64_t destination = 0;
    uint16_t ethertype = 0;
    uint16_t tpid = 0;
    uint16_t tci = 0;
    const uint8_t* payload = nullptr;
    uint16_t payloadLength = 0;
};

// The member of Frame a column holds.
enum class Field {
    TimeNs, Channel, Id, Extended, Remote, Fd, Brs, Esi, Direction, Dlc, Length, Data,
    Ecc, Position, Checksum, Source, Destination, Ethertype, Tpid, Tci, PayloadLength,
};

struct ColumnLayout {
    const char* name;
    Element element;
    size_t width;
    Field field;
};

// Where a field lies in a Frame. A column's values are the first bytes of
// its member (the host is little-endian, as the library requires).
constexpr size_t OffsetOf(Field field) {
    switch (field) {
        case Field::TimeNs: return offsetof(Frame, timeNs);
        case Field::Channel: return offsetof(Frame, channel);
        case Field::Id: return offsetof(Frame, id);
        case Field::Extended: return offsetof(Frame, extended);
        case Field::Remote: return offsetof(Frame, remote);
        case Field::Fd: return offsetof(Frame, fd);
        case Field::Brs: return offsetof(Frame, brs);
        case Field::Esi: return offsetof(Frame, esi);
        case Field::Direction: return offsetof(Frame, direction);
        case Field::Dlc: return offsetof(Frame, dlc);
        case Field::Length: return offsetof(Frame, length);
        case Field::Data: return offsetof(Frame, data);
        case Field::Ecc: return offsetof(Frame, ecc);
        case Field::Position: return offsetof(Frame, position);
        case Field::Checksum: return offsetof(Frame, checksum);
        case Field::Source: return offsetof(Frame, source);
        case Field::Destination: return offsetof(Frame, destination);
        case Field::Ethertype: return offsetof(Frame, ethertype);
        case Field::Tpid: return offsetof(Frame, tpid);
        case Field::Tci: return offsetof(Frame, tci);
        case Field::PayloadLength: return offsetof(Frame, payloadLength);
    }
    return 0;
}

// The columns of each kind, in table order. Ethernet tables add two more:
// "payload_offsets" (rows + 1 int64) and "payload" (the bytes).
constexpr std::array<ColumnLayout, 12> CanColumns(size_t dataBytes) {
    using E = Element;
    using F = Field;
    return {{{"time_ns", E::Int64, 1, F::TimeNs},     {"channel", E::UInt16, 1, F::Channel},
             {"id", E::UInt32, 1, F::Id},             {"extended", E::Bool, 1, F::Extended},
             {"remote", E::Bool, 1, F::Remote},       {"fd", E::Bool, 1, F::Fd},
             {"brs", E::Bool, 1, F::Brs},             {"esi", E::Bool, 1, F::Esi},
             {"direction", E::UInt8, 1, F::Direction}, {"dlc", E::UInt8, 1, F::Dlc},
             {"length", E::UInt8, 1, F::Length},      {"data", E::UInt8, dataBytes, F::Data}}};
}
inline constexpr auto kCanColumns = CanColumns(8);
inline constexpr auto kCanFdColumns = CanColumns(64);
inline constexpr std::array<ColumnLayout, 8> kLinColumns = {{
    {"time_ns", Element::Int64, 1, Field::TimeNs},
    {"channel", Element::UInt16, 1, Field::Channel},
    {"id", Element::UInt8, 1, Field::Id},
    {"direction", Element::UInt8, 1, Field::Direction},
    {"dlc", Element::UInt8, 1, Field::Dlc},
    {"length", Element::UInt8, 1, Field::Length},
    {"checksum", Element::UInt16, 1, Field::Checksum},
    {"data", Element::UInt8, 8, Field::Data}}};
inline constexpr std::array<ColumnLayout, 9> kEthernetColumns = {{
    {"time_ns", Element::Int64, 1, Field::TimeNs},
    {"channel", Element::UInt16, 1, Field::Channel},
    {"direction", Element::UInt8, 1, Field::Direction},
    {"source", Element::UInt64, 1, Field::Source},
    {"destination", Element::UInt64, 1, Field::Destination},
    {"ethertype", Element::UInt16, 1, Field::Ethertype},
    {"tpid", Element::UInt16, 1, Field::Tpid},
    {"tci", Element::UInt16, 1, Field::Tci},
    {"length", Element::UInt16, 1, Field::PayloadLength}}};
inline constexpr std::array<ColumnLayout, 9> kErrorColumns = {{
    {"time_ns", Element::Int64, 1, Field::TimeNs},
    {"channel", Element::UInt16, 1, Field::Channel},
    {"id", Element::UInt32, 1, Field::Id},
    {"extended", Element::Bool, 1, Field::Extended},
    {"ecc", Element::UInt8, 1, Field::Ecc},
    {"position", Element::UInt16, 1, Field::Position},
    {"dlc", Element::UInt8, 1, Field::Dlc},
    {"length", Element::UInt8, 1, Field::Length},
    {"data", Element::UInt8, 64, Field::Data}}};

// The columns of a kind as a range.
struct ColumnList {
    const ColumnLayout* first;
    size_t count;
    const ColumnLayout* begin() const { return first; }
    const ColumnLayout* end() const { return first + count; }
    size_t size() const { return count; }
    const ColumnLayout& operator[](size_t i) const { return first[i]; }
};
ColumnList ColumnsOf(Kind kind);
bool HasPayload(Kind kind);

// Large enough for the record of every type a kind reads or writes.
constexpr size_t kRecordBytes = 256;

// The data block of an Ethernet record (types 71, 120 and 121) as the
// record states it; a length of 0 for other records.
void PayloadOf(const uint8_t* record, const uint8_t*& data, size_t& length);

// Decodes a record of a type the kind carries, whose object header is the
// 32-byte one; data points into the record, the payload into `block`, the
// record's data block as PayloadOf gave it (copied elsewhere, maybe).
void Decode(Kind kind, const uint8_t* record, const uint8_t* block, Frame& frame);

// Fills `record` (kRecordBytes, zeroed) with the object of a frame; the
// payload of an Ethernet frame stays where the frame points.
void Encode(Kind kind, const Frame& frame, uint8_t* record);

}  // namespace travik_columns
