// The bus families a frame table holds: which object types each one reads,
// its columns, and how a record becomes a frame and a frame a record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Column.h"

namespace travik_columns {

enum class Kind { Can, CanFd, Lin, Ethernet, Error };

bool KindNamed(const std::string& name, Kind& kind);
bool CarriesType(Kind kind, uint32_t objectType);
// Whether write_frames can write frames of this kind.
bool Writable(Kind kind);

// What one object gives: the values the filters look at and a row's fields.
struct Frame {
    uint64_t timeNs = 0;
    uint32_t channel = 0;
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

struct ColumnSpec {
    const char* name;
    Element element;
    size_t width;
    Field field;
};

// The columns of a kind, in table order. Ethernet tables add two more:
// "payload_offsets" (rows + 1 int64) and "payload" (the bytes).
const std::vector<ColumnSpec>& ColumnsOf(Kind kind);
bool HasPayload(Kind kind);

// Large enough for the record of every type a kind reads or writes.
constexpr size_t kRecordBytes = 256;

// Decodes a record of a type the kind carries, whose object header is the
// 32-byte one; data and payload point into the record or its data block.
void Decode(Kind kind, const uint8_t* record, Frame& frame);

// Fills `record` (kRecordBytes, zeroed) with the object of a frame; the
// payload of an Ethernet frame stays where the frame points.
void Encode(Kind kind, const Frame& frame, uint8_t* record);

}  // namespace travik_columns
