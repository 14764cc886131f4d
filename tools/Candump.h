// The log format of Linux can-utils' candump: one frame per line,
// "(1436509052.249713) can0 123#DEADBEEF". Classic frames "ID#DATA", remote
// frames "ID#R" (and a length digit), CAN FD frames "ID##<flags><DATA>",
// error frames with the error flag 0x20000000 in an 8-digit identifier.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace travik_cli {

constexpr uint32_t kCanErrorFlag = 0x20000000u;
constexpr uint32_t kCanFdBrs = 0x1;  // the flag nibble of an FD frame
constexpr uint32_t kCanFdEsi = 0x2;

struct CanFrame {
    uint64_t timeUs = 0;   // since 1970-01-01 UTC
    uint32_t channel = 1;  // can0 is channel 1
    uint32_t id = 0;       // without flags; an error frame's error class
    bool extended = false;
    bool remote = false;
    bool error = false;
    bool fd = false;
    uint8_t fdFlags = 0;  // kCanFdBrs, kCanFdEsi
    uint8_t length = 0;   // data bytes; a remote frame's requested length
    uint8_t data[64] = {};
};

// Appends the frame's line, without its newline; `interface` names the
// frame's channel in it.
void AppendCandumpLine(std::string& line, const CanFrame& frame, const std::string& interface);
// False with a reason when the line is not a frame of the log format. The
// frame's channel is left for the caller to give by `interface`.
bool ParseCandumpLine(const std::string& line, CanFrame& frame, std::string& interface,
                      std::string& why);

// The channels of a candump log's interfaces. canN takes channel N+1 (and
// so comes back as canN), any other name, or a canN whose channel another
// name took first, the lowest free channel; two names never share one. The
// map is kept in the log file as the attribute kInterfacesAttribute,
// "can0=1 vcan0=2 mycan=3", and gives the names back on export.
constexpr wchar_t kInterfacesAttribute[] = L"candump interfaces";

class InterfaceChannels {
public:
    // Fails (status 1) when the 65535 channels are used up.
    uint32_t ChannelOf(const std::string& interface);
    std::string Attribute() const;
    // From a stored attribute; names it cannot read are left out.
    static InterfaceChannels FromAttribute(const std::string& text);
    // canN for channel N+1 when the map names no interface for it.
    std::string InterfaceOf(uint32_t channel) const;

private:
    std::vector<std::pair<std::string, uint32_t>> names_;  // in the order first met
};

// The data length code of a CAN FD payload length, and back.
uint8_t DlcOfLength(uint8_t length);
uint8_t LengthOfDlc(uint8_t dlc);

}  // namespace travik_cli
