// The log format of Linux can-utils' candump: one frame per line,
// "(1436509052.249713) can0 123#DEADBEEF". Classic frames "ID#DATA", remote
// frames "ID#R" (and a length digit), CAN FD frames "ID##<flags><DATA>",
// error frames with the error flag 0x20000000 in an 8-digit identifier.
#pragma once

#include <cstdint>
#include <string>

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

std::string CandumpLine(const CanFrame& frame);
// False with a reason when the line is not a frame of the log format.
bool ParseCandumpLine(const std::string& line, CanFrame& frame, std::string& why);

// The data length code of a CAN FD payload length, and back.
uint8_t DlcOfLength(uint8_t length);
uint8_t LengthOfDlc(uint8_t dlc);

}  // namespace travik_cli
