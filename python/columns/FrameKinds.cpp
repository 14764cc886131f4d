/*
 * Translates between the fixed-size records of bus log objects and one flat Frame. Reading goes by
 * object type: CarriesType tells whether a kind takes an object, PayloadOf finds the data block of
 * an Ethernet record, and Decode fills the Frame. Its data and payload remain pointers into the
 * caller's buffers, which must outlive it. Writing goes by kind: Encode builds one fixed object
 * type for each writable kind and copies the record into the caller's buffer. Nothing is allocated
 * or remembered between calls.
 */
#include "FrameKinds.h"

#include <algorithm>
#include <cstring>

#include "FormatConstants.h"
#include "RecordHeader.h"
#include "travik.h"

namespace travik_columns {

namespace {

using travik::kCanExtendedId;
using travik::kCanFdLegacyBrs;
using travik::kCanFdLegacyEdl;
using travik::kCanFdLegacyEsi;
using travik::kCanRemote;
using travik::kCanTransmitted;

// Copies the record out rather than casting the pointer, because the bytes need not be aligned for
// Record. All sizeof(Record) bytes must be readable.
template <typename Record>
Record As(const uint8_t* bytes) {
    Record record;
    std::memcpy(&record, bytes, sizeof record);
    return record;
}

// Records keep the extended flag inside the identifier. It is split off here, and Encode puts it
// back.
void TakeId(uint32_t id, Frame& frame) {
    frame.extended = (id & kCanExtendedId) != 0;
    frame.id = id & ~kCanExtendedId;
}

// Bytes 0, 0, 0, 0, 1, 2 give 1 << 8 | 2 = 258.
uint64_t MacNumber(const uint8_t* address) {
    uint64_t number = 0;
    for (int i = 0; i < 6; ++i) number = number << 8 | address[i];
    return number;
}

// Reverses MacNumber by peeling off the low byte and filling from the end: 258 gives 0, 0, 0, 0,
// 1, 2. Bits above the 48th are dropped.
void MacBytes(uint64_t number, uint8_t* address) {
    for (int i = 5; i >= 0; --i, number >>= 8) address[i] = static_cast<uint8_t>(number);
}

// The minimum is taken before narrowing, so a count of 200 with a limit of 64 gives 64. The limit
// itself must fit in a byte.
uint8_t Bounded(unsigned value, unsigned most) {
    return static_cast<uint8_t>(std::min(value, most));
}

uint16_t BigEndian16(const uint8_t* bytes) {
    return static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
}

// A frame as it went over the wire (types 120 and 121): destination, source,
// an optional 802.1Q tag, the ethertype, then the payload. A frame too short
// for its header is all payload.
void RawFrame(const uint8_t* bytes, uint16_t length, Frame& frame) {
    // Two 6-byte addresses and the 2-byte ethertype.
    constexpr size_t kHeader = 14;
    constexpr size_t kTag = 4;
    constexpr uint16_t kVlanTpid = 0x8100;
    size_t header = 0;
    if (length >= kHeader) {
        frame.destination = MacNumber(bytes);
        frame.source = MacNumber(bytes + 6);
        frame.ethertype = BigEndian16(bytes + 12);
        header = kHeader;
        // A tag pushes the real ethertype back by 4 bytes. In a tagged frame of 60 bytes, bytes 12
        // and 13 hold 0x8100, 14 and 15 the tci, 16 and 17 the ethertype, which leaves 42 bytes of
        // payload. With only 14 to 17 bytes the tag is cut off, so 0x8100 stays as the ethertype
        // and tpid stays 0.
        if (frame.ethertype == kVlanTpid && length >= kHeader + kTag) {
            frame.tpid = kVlanTpid;
            frame.tci = BigEndian16(bytes + 14);
            frame.ethertype = BigEndian16(bytes + 16);
            header = kHeader + kTag;
        }
    }
    frame.payload = bytes + header;
    // header is raised only after length was checked against it, so this cannot go below zero.
    frame.payloadLength = static_cast<uint16_t>(length - header);
}

// Leaves frame.data to Decode: record is a temporary copy, and a pointer into it would dangle.
void Classic(const KTRCANMessage_t& record, Frame& frame) {
    frame.channel = record.channel;
    TakeId(record.id, frame);
    frame.direction = record.flags & kCanTransmitted;
    frame.remote = (record.flags & kCanRemote) != 0;
    frame.dlc = record.dlc;
    // A remote frame has no data bytes even when its dlc is not 0. For other frames a dlc of 9 to
    // 15 still means 8 bytes.
    frame.length = frame.remote ? 0 : Bounded(record.dlc, 8);
}

void CanFd(const KTRCANFDMessage_t& record, Frame& frame) {
    frame.channel = record.channel;
    TakeId(record.id, frame);
    frame.direction = record.flags & kCanTransmitted;
    frame.dlc = record.dlc;
    frame.fd = (record.canFdFlags & TRAVIK_CANFD_EDL) != 0;
    // An FD dlc is a code, not a byte count (15 stands for 64 bytes), so the length comes from
    // validDataBytes. A classic frame in the same record goes by its dlc, as in Classic.
    if (frame.fd) {
        frame.brs = (record.canFdFlags & TRAVIK_CANFD_BRS) != 0;
        frame.esi = (record.canFdFlags & TRAVIK_CANFD_ESI) != 0;
        frame.length = Bounded(record.validDataBytes, 64);
    } else {
        frame.remote = (record.flags & kCanRemote) != 0;
        frame.length = frame.remote ? 0 : Bounded(record.dlc, 8);
    }
}

void CanFd64(const KTRCANFDMessage64_t& record, Frame& frame) {
    frame.channel = record.channel;
    TakeId(record.id, frame);
    frame.direction = record.dir != 0;
    frame.dlc = record.dlc;
    // A payload longer than 8 bytes is an FD frame whatever the flags say.
    frame.fd =
        (record.flags & (TRAVIK_CANFD_EDL | kCanFdLegacyEdl)) != 0 || record.validDataBytes > 8;
    // Either of two flag bits counts, but only on an FD frame, so a classic frame never shows brs
    // or esi.
    frame.brs = frame.fd && (record.flags & (TRAVIK_CANFD_BRS | kCanFdLegacyBrs)) != 0;
    frame.esi = frame.fd && (record.flags & (TRAVIK_CANFD_ESI | kCanFdLegacyEsi)) != 0;
    // When fd is false, validDataBytes is already 8 or less by the test above; the limit of 64 is
    // the one that cuts.
    frame.length = Bounded(record.validDataBytes, frame.fd ? 64 : 8);
}

// Types 11 and 57 hold the same LIN fields at other places, the checksum
// under another name.
template <typename Record>
void Lin(const uint8_t* bytes, uint16_t Record::*checksum, Frame& frame) {
    const auto record = As<Record>(bytes);
    frame.channel = record.channel;
    frame.id = record.id;
    frame.direction = record.dir != 0;
    frame.dlc = record.dlc;
    frame.length = Bounded(record.dlc, 8);
    // The pointer to member lets one body read crc from one struct and checksum from the other.
    frame.checksum = record.*checksum;
    // Points into the caller's bytes and not into the local copy, which ends with this call.
    frame.data = bytes + offsetof(Record, data);
}

template <typename Record>
void Put(const Record& record, uint8_t* bytes) {
    static_assert(sizeof(Record) <= kRecordBytes, "a record larger than the buffer");
    // Writes only the record's own size; the rest of the buffer stays as the caller left it.
    std::memcpy(bytes, &record, sizeof record);
}

}  // namespace

// The match is exact, including case. For an unknown name kind is left untouched.
bool KindNamed(const std::string& name, Kind& kind) {
    static const std::pair<const char*, Kind> kNames[] = {{"can", Kind::Can},
                                                          {"canfd", Kind::CanFd},
                                                          {"lin", Kind::Lin},
                                                          {"ethernet", Kind::Ethernet},
                                                          {"error", Kind::Error}};
    for (const auto& [known, value] : kNames) {
        if (name == known) {
            kind = value;
            return true;
        }
    }
    return false;
}

// Can and CanFd overlap: classic objects (1 and 86) appear in both tables, while 100 and 101 are
// read only as CanFd, even when they hold a classic frame.
bool CarriesType(Kind kind, uint32_t objectType) {
    switch (kind) {
        case Kind::Can: return objectType == 1 || objectType == 86;
        case Kind::CanFd:
            return objectType == 1 || objectType == 86 || objectType == 100 || objectType == 101;
        case Kind::Lin: return objectType == 11 || objectType == 57;
        case Kind::Ethernet: return objectType == 71 || objectType == 120 || objectType == 121;
        case Kind::Error: return objectType == 2 || objectType == 73 || objectType == 104;
    }
    return false;
}

size_t RecordSizeOf(uint32_t objectType) {
    switch (objectType) {
        case 1: return sizeof(KTRCANMessage_t);
        case 86: return sizeof(KTRCANMessage2_t);
        case 100: return sizeof(KTRCANFDMessage_t);
        case 101: return sizeof(KTRCANFDMessage64_t);
        case 11: return sizeof(KTRLINMessage_t);
        case 57: return sizeof(KTRLINMessage2_t);
        case 71: return sizeof(KTREthernetFrame_t);
        case 120:
        case 121: return sizeof(KTREthernetFrameEx_t);
        case 2: return sizeof(KTRCANErrorFrame_t);
        case 73: return sizeof(KTRCANErrorFrameExt_t);
        case 104: return sizeof(KTRCANFDErrorFrame64_t);
        // A type not listed gets the size of the whole record buffer.
        default: return kRecordBytes;
    }
}

// Must agree with Encode, which leaves the buffer untouched for Error.
bool Writable(Kind kind) {
    return kind != Kind::Error;
}

// Ethernet payloads vary in length from frame to frame, so they cannot be a column of fixed width
// as the data bytes are.
bool HasPayload(Kind kind) {
    return kind == Kind::Ethernet;
}

// The lists point into constant arrays that live as long as the program, so callers may keep them.
ColumnList ColumnsOf(Kind kind) {
    switch (kind) {
        case Kind::Can: return {kCanColumns.data(), kCanColumns.size()};
        case Kind::CanFd: return {kCanFdColumns.data(), kCanFdColumns.size()};
        case Kind::Lin: return {kLinColumns.data(), kLinColumns.size()};
        case Kind::Ethernet: return {kEthernetColumns.data(), kEthernetColumns.size()};
        case Kind::Error: return {kErrorColumns.data(), kErrorColumns.size()};
    }
    return {kCanColumns.data(), kCanColumns.size()};
}

void PayloadOf(const uint8_t* bytes, const uint8_t*& data, size_t& length) {
    data = nullptr;
    length = 0;
    switch (As<KTRObjectHeader_t>(bytes).base.objectType) {
        case 71: {
            const auto record = As<KTREthernetFrame_t>(bytes);
            data = record.payload;
            // A length without a pointer counts as 0. Decode applies the same rule, so both agree
            // on how many bytes the block has.
            length = data != nullptr ? record.payloadLength : 0;
            break;
        }
        case 120:
        case 121: {
            const auto record = As<KTREthernetFrameEx_t>(bytes);
            data = record.frameData;
            length = data != nullptr ? record.frameLength : 0;
            break;
        }
        default: break;
    }
}

// The kind is not used: the object type in the header alone decides how the bytes are read.
void Decode(Kind, const uint8_t* bytes, const uint8_t* block, Frame& frame) {
    const auto header = As<KTRObjectHeader_t>(bytes);
    // Clears what an earlier record left in a reused Frame, since each case sets only some
    // members.
    frame = Frame{};
    // With the flag set one tick is 10 microseconds, so a stamp of 250 becomes 2500000 ns.
    // Otherwise the stamp is taken as nanoseconds.
    frame.timeNs = header.objectFlags & TRAVIK_TIME_TEN_MICS ? header.objectTimeStamp * 10000
                                                             : header.objectTimeStamp;
    switch (header.base.objectType) {
        case 1:
        case 86:
            // Type 86 is read through the struct of type 1, which relies on both having the same
            // layout up to the end of data.
            Classic(As<KTRCANMessage_t>(bytes), frame);
            frame.data = bytes + offsetof(KTRCANMessage_t, data);
            break;
        case 100:
            CanFd(As<KTRCANFDMessage_t>(bytes), frame);
            frame.data = bytes + offsetof(KTRCANFDMessage_t, data);
            break;
        case 101:
            CanFd64(As<KTRCANFDMessage64_t>(bytes), frame);
            frame.data = bytes + offsetof(KTRCANFDMessage64_t, data);
            break;
        // The member pointer also selects the Record type that Lin is built for.
        case 11: Lin(bytes, &KTRLINMessage_t::crc, frame); break;
        case 57: Lin(bytes, &KTRLINMessage2_t::checksum, frame); break;
        case 71: {
            const auto record = As<KTREthernetFrame_t>(bytes);
            frame.channel = record.channel;
            frame.direction = record.dir != 0;
            frame.source = MacNumber(record.sourceAddress);
            frame.destination = MacNumber(record.destinationAddress);
            frame.ethertype = record.type;
            frame.tpid = record.tpid;
            frame.tci = record.tci;
            // record.payload serves only as a null test; the bytes are read from block, which may
            // be a copy at another address.
            frame.payload = block;
            frame.payloadLength = record.payload != nullptr ? record.payloadLength : 0;
            break;
        }
        case 120:
        case 121: {
            const auto record = As<KTREthernetFrameEx_t>(bytes);
            frame.channel = record.channel;
            frame.direction = record.dir != 0;
            // These records hold the whole wire frame in their block, so addresses, tag and
            // ethertype are parsed from there.
            RawFrame(block, record.frameData != nullptr ? record.frameLength : 0, frame);
            break;
        }
        // Only time and channel are taken from this type; data stays null and length 0.
        case 2: frame.channel = As<KTRCANErrorFrame_t>(bytes).channel; break;
        case 73: {
            const auto record = As<KTRCANErrorFrameExt_t>(bytes);
            frame.channel = record.channel;
            TakeId(record.id, frame);
            frame.ecc = record.ecc;
            frame.position = record.position;
            frame.dlc = record.dlc;
            frame.length = Bounded(record.dlc, 8);
            frame.data = bytes + offsetof(KTRCANErrorFrameExt_t, data);
            break;
        }
        case 104: {
            const auto record = As<KTRCANFDErrorFrame64_t>(bytes);
            frame.channel = record.channel;
            TakeId(record.id, frame);
            frame.ecc = record.ecc;
            frame.position = record.errorPosition;
            frame.dlc = record.dlc;
            frame.length = Bounded(record.validDataBytes, 64);
            frame.data = bytes + offsetof(KTRCANFDErrorFrame64_t, data);
            break;
        }
        default: break;
    }
}

void Encode(Kind kind, const Frame& frame, uint8_t* bytes) {
    // frame.id must come without the flag bit, or a standard frame would be written as extended.
    const uint32_t id = frame.id | (frame.extended ? kCanExtendedId : 0);
    const auto channel = static_cast<uint16_t>(frame.channel);
    switch (kind) {
        case Kind::Can: {
            KTRCANMessage_t record{};
            // Can frames are written as type 1, including those that were read from type 86.
            travik::FillRecordHeader(record.header, 1, sizeof record, frame.timeNs);
            record.channel = channel;
            record.flags = static_cast<uint8_t>((frame.direction ? kCanTransmitted : 0) |
                                                (frame.remote ? kCanRemote : 0));
            record.dlc = frame.dlc;
            record.id = id;
            // At most 8 bytes are copied, and record{} leaves those after a shorter payload at 0.
            std::memcpy(record.data, frame.data, std::min<size_t>(frame.length, 8));
            Put(record, bytes);
            break;
        }
        case Kind::CanFd: {
            KTRCANFDMessage_t record{};
            travik::FillRecordHeader(record.header, 100, sizeof record, frame.timeNs);
            record.channel = channel;
            record.flags = static_cast<uint8_t>((frame.direction ? kCanTransmitted : 0) |
                                                (frame.remote ? kCanRemote : 0));
            record.dlc = frame.dlc;
            record.id = id;
            record.canFdFlags = static_cast<uint8_t>((frame.fd ? TRAVIK_CANFD_EDL : 0) |
                                                     (frame.brs ? TRAVIK_CANFD_BRS : 0) |
                                                     (frame.esi ? TRAVIK_CANFD_ESI : 0));
            record.validDataBytes = frame.length;
            std::memcpy(record.data, frame.data, std::min<size_t>(frame.length, 64));
            Put(record, bytes);
            break;
        }
        case Kind::Lin: {
            KTRLINMessage_t record{};
            travik::FillRecordHeader(record.header, 11, sizeof record, frame.timeNs);
            record.channel = channel;
            // A LIN identifier is the low byte of id; higher bits are dropped.
            record.id = static_cast<uint8_t>(frame.id);
            record.dlc = frame.dlc;
            std::memcpy(record.data, frame.data, std::min<size_t>(frame.length, 8));
            record.crc = frame.checksum;
            record.dir = frame.direction;
            Put(record, bytes);
            break;
        }
        case Kind::Ethernet: {
            KTREthernetFrame_t record{};
            // The object size counts the payload although the record holds only a pointer to it:
            // 100 payload bytes give sizeof record + 100.
            travik::FillRecordHeader(record.header, 71, sizeof record + frame.payloadLength,
                                     frame.timeNs);
            MacBytes(frame.source, record.sourceAddress);
            record.channel = channel;
            MacBytes(frame.destination, record.destinationAddress);
            record.dir = frame.direction;
            record.type = frame.ethertype;
            record.tpid = frame.tpid;
            record.tci = frame.tci;
            record.payloadLength = frame.payloadLength;
            // The field is a non-const pointer, hence the cast; nothing here writes through it.
            // The payload must stay alive for as long as the record is used.
            record.payload = const_cast<uint8_t*>(frame.payload);
            Put(record, bytes);
            break;
        }
        case Kind::Error: break;
    }
}

}  // namespace travik_columns
