/*
 * Converts CAN frames to and from the SocketCAN packet layout, and Ethernet objects to and from
 * raw Ethernet packets. The two directions of each pair mirror each other, and nothing is kept
 * between calls. The functions that take packets check the length first and, when they return
 * false, leave the reason in `why`. CAN data is copied into the frame, while an Ethernet record
 * made here points into the packet, which must therefore outlive it.
 */
#include "PcapFrames.h"

#include <algorithm>
#include <cstring>

namespace travik_cli {

namespace {

// The flags in the identifier word of a Linux CAN frame.
constexpr uint32_t kSocketCanExtended = 0x80000000u;
constexpr uint32_t kSocketCanRemote = 0x40000000u;
constexpr uint32_t kSocketCanError = 0x20000000u;
// The flags byte of a CAN FD frame.
constexpr uint8_t kSocketCanBrs = 0x01;
constexpr uint8_t kSocketCanEsi = 0x02;
constexpr uint8_t kSocketCanFdf = 0x04;
// Four bytes of identifier and flags, the length at 4, the FD flags at 5 and two unused bytes; the
// data starts at 8. This makes packets of 16 bytes for classic CAN and 72 for FD.
constexpr size_t kSocketCanHeader = 8;
constexpr size_t kClassicPacket = kSocketCanHeader + 8;
constexpr size_t kFdPacket = kSocketCanHeader + 64;
constexpr uint16_t kVlanTpid = 0x8100;

// The pcap form of SocketCAN has the identifier word in big-endian order, whatever the host's
// order is.
void PutBigEndian32(uint8_t* at, uint32_t value) {
    at[0] = uint8_t(value >> 24);
    at[1] = uint8_t(value >> 16);
    at[2] = uint8_t(value >> 8);
    at[3] = uint8_t(value);
}
uint32_t BigEndian32(const uint8_t* at) {
    return uint32_t(at[0]) << 24 | uint32_t(at[1]) << 16 | uint32_t(at[2]) << 8 | at[3];
}
void PutBigEndian16(std::vector<uint8_t>& packet, uint16_t value) {
    packet.push_back(uint8_t(value >> 8));
    packet.push_back(uint8_t(value));
}
uint16_t BigEndian16(const uint8_t* at) {
    return uint16_t(at[0] << 8 | at[1]);
}

}  // namespace

std::vector<uint8_t> SocketCanPacket(const CanFrame& frame) {
    // The packet has the full size of its format whatever the data length, and the bytes behind
    // the data stay 0. An extended frame 0x18DA00F1 with 3 bytes starts 98 DA 00 F1 03 and is 16
    // bytes long.
    std::vector<uint8_t> packet(frame.fd ? kFdPacket : kClassicPacket, 0);
    uint32_t id = frame.id;
    if (frame.error) id |= kSocketCanError;
    if (frame.extended) id |= kSocketCanExtended;
    if (frame.remote) id |= kSocketCanRemote;
    PutBigEndian32(packet.data(), id);
    packet[4] = frame.length;
    if (frame.fd) {
        packet[5] = uint8_t(kSocketCanFdf | ((frame.fdFlags & kCanFdBrs) ? kSocketCanBrs : 0) |
                            ((frame.fdFlags & kCanFdEsi) ? kSocketCanEsi : 0));
    }
    // A remote frame keeps its stated length in byte 4, but its data area stays 0.
    if (!frame.remote)
        std::memcpy(packet.data() + kSocketCanHeader, frame.data,
                    std::min<size_t>(frame.length, 64));
    return packet;
}

bool CanFrameOfPacket(const uint8_t* bytes, size_t length, CanFrame& frame, std::string& why) {
    frame = CanFrame{};
    if (length < kSocketCanHeader) {
        why = "a CAN packet of " + std::to_string(length) + " bytes is too short";
        return false;
    }
    const uint32_t id = BigEndian32(bytes);
    // The packet size decides too, so a 72-byte packet without the FD flag is still read as FD.
    frame.fd = (bytes[5] & kSocketCanFdf) != 0 || length == kFdPacket;
    frame.error = (id & kSocketCanError) != 0;
    // In an error frame the low 29 bits describe the error, so they are all kept and the extended
    // flag is ignored.
    frame.extended = !frame.error && (id & kSocketCanExtended) != 0;
    // CAN FD has no remote frames, so the bit is ignored there.
    frame.remote = !frame.fd && (id & kSocketCanRemote) != 0;
    frame.id = id & (frame.extended || frame.error ? 0x1FFFFFFFu : 0x7FFu);
    frame.length = bytes[4];
    if (frame.fd) {
        frame.fdFlags = uint8_t(((bytes[5] & kSocketCanBrs) ? kCanFdBrs : 0) |
                                ((bytes[5] & kSocketCanEsi) ? kCanFdEsi : 0));
    }
    const size_t limit = frame.fd ? 64 : 8;
    // The limit comes first and bounds the copy below. A remote frame may state more bytes than
    // the packet holds, because none are copied for it.
    if (frame.length > limit || (!frame.remote && kSocketCanHeader + frame.length > length)) {
        why = "a CAN packet states " + std::to_string(frame.length) + " data bytes but holds " +
              std::to_string(length > kSocketCanHeader ? length - kSocketCanHeader : 0);
        return false;
    }
    // Above 8 bytes CAN FD has only the lengths 12, 16, 20, 24, 32, 48 and 64. Another length,
    // such as 10, has no DLC of its own and does not survive the way there and back.
    if (frame.fd && frame.length != LengthOfDlc(DlcOfLength(frame.length))) {
        why = "a CAN FD packet of " + std::to_string(frame.length) +
              " data bytes, not a CAN FD length";
        return false;
    }
    if (!frame.remote) std::memcpy(frame.data, bytes + kSocketCanHeader, frame.length);
    return true;
}

bool EthernetPacketOf(const KTRObjectHeaderBase_t& object, std::vector<uint8_t>& packet) {
    // The cast below needs an Ethernet frame record with the expected header; other objects are
    // turned down without a reason text.
    if (object.objectType != 71 || object.headerSize != sizeof(KTRObjectHeader_t) ||
        object.objectSize < sizeof(KTRObjectHeader_t))
        return false;
    const auto& frame = reinterpret_cast<const KTREthernetFrame_t&>(object);
    packet.assign(frame.destinationAddress, frame.destinationAddress + 6);
    packet.insert(packet.end(), frame.sourceAddress, frame.sourceAddress + 6);
    // A tpid of 0 means no VLAN tag: the packet's header is then 14 bytes, otherwise 18.
    if (frame.tpid) {
        PutBigEndian16(packet, frame.tpid);
        PutBigEndian16(packet, frame.tci);
    }
    PutBigEndian16(packet, frame.type);
    if (frame.payload)
        packet.insert(packet.end(), frame.payload, frame.payload + frame.payloadLength);
    return true;
}

bool EthernetObjectOf(const uint8_t* packet, size_t length, uint64_t timeNs, uint16_t channel,
                      KTREthernetFrame_t& record, std::string& why) {
    // Fields not set below stay 0, among them tpid, which EthernetPacketOf() reads as untagged.
    std::memset(&record, 0, sizeof record);
    if (length < 14) {
        why = "an Ethernet packet of " + std::to_string(length) + " bytes is too short";
        return false;
    }
    size_t at = 12;
    // A tagged header needs 12 address bytes, 4 of tag and 2 of type. In a shorter packet 0x8100
    // is kept as the type.
    if (BigEndian16(packet + at) == kVlanTpid && length >= 18) {
        record.tpid = kVlanTpid;
        record.tci = BigEndian16(packet + at + 2);
        at += 4;
    }
    record.type = BigEndian16(packet + at);
    at += 2;
    // payloadLength has 16 bits. The difference cannot wrap, as `at` is 14 or, after the check for
    // 18 bytes, 18.
    if (length - at > 0xFFFF) {
        why = "an Ethernet payload of " + std::to_string(length - at) + " bytes is too long";
        return false;
    }
    std::memcpy(record.destinationAddress, packet, 6);
    std::memcpy(record.sourceAddress, packet + 6, 6);
    record.channel = channel;
    record.payloadLength = static_cast<uint16_t>(length - at);
    // No copy is made; the cast is there because the record's pointer is not const.
    record.payload = const_cast<uint8_t*>(packet + at);
    record.header.base = {TRAVIK_OBJECT_SIGNATURE, sizeof(KTRObjectHeader_t), 1,
                          static_cast<uint32_t>(sizeof record + record.payloadLength), 71};
    // States that the time stamp counts single nanoseconds, so timeNs goes in unscaled.
    record.header.objectFlags = TRAVIK_TIME_ONE_NANS;
    record.header.objectTimeStamp = timeNs;
    return true;
}

}  // namespace travik_cli
