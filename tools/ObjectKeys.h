// What filters and statistics group objects by: the channel and bus
// identifier of any record that has them, and what a CAN frame puts on
// the bus.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "travik.h"

namespace travik_cli {

// `record` is an object as the library returned it, in a buffer of `size`
// bytes. Nothing when the record has no such field.
std::optional<uint32_t> ObjectChannel(const KTRObjectHeaderBase_t& record, size_t size);
// CAN identifiers without their extended flag (bit 31).
std::optional<uint32_t> ObjectBusId(const KTRObjectHeaderBase_t& record, size_t size);

// The bus a type's channel numbers count on: "CAN", "LIN", "FLEXRAY",
// "MOST", "Ethernet", "BEAN", "J1708", "A429", "Wlan", "KLine", "Serial",
// else the type's name. CAN 1 and LIN 1 are different buses.
std::string BusOf(uint32_t type);

// The CAN and CAN FD frames of types 1, 86, 100 and 101.
bool IsCanFrame(uint32_t type);

struct CanFrameShape {
    bool extended = false;
    bool fd = false;
    bool bitRateSwitch = false;
    bool remote = false;
    uint32_t dataBytes = 0;
};
std::optional<CanFrameShape> CanFrameShapeOf(const KTRObjectHeaderBase_t& record, size_t size);

// Nanoseconds a frame occupies the bus: the nominal bits of its format
// (no stuff bits) at `bitRate`, the data phase of a switching FD frame at
// `dataBitRate`.
double CanFrameNs(const CanFrameShape& frame, double bitRate, double dataBitRate);

}  // namespace travik_cli
