// Bus frames as the packets of pcap files: CAN and CAN FD frames as
// LINKTYPE_CAN_SOCKETCAN (the Linux can_frame and canfd_frame with the
// identifier and its flags big-endian), Ethernet frames as LINKTYPE_ETHERNET.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Candump.h"
#include "travik.h"

namespace travik_cli {

constexpr int kLinkTypeEthernet = 1;
constexpr int kLinkTypeCanSocketCan = 227;

std::vector<uint8_t> SocketCanPacket(const CanFrame& frame);
// False with a reason when the bytes are no SocketCAN frame.
bool CanFrameOfPacket(const uint8_t* bytes, size_t length, CanFrame& frame, std::string& why);

// An Ethernet frame record (type 71) as the bytes on the wire: addresses,
// the VLAN tag when tpid is set, the EtherType and the payload.
bool EthernetPacketOf(const KTRObjectHeaderBase_t& object, std::vector<uint8_t>& packet);
// The record of a packet, its payload pointing into `packet`.
bool EthernetObjectOf(const uint8_t* packet, size_t length, uint64_t timeNs, uint16_t channel,
                      KTREthernetFrame_t& record, std::string& why);

}  // namespace travik_cli
