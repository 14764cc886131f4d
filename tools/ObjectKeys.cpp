/*
 * Finds the channel and bus identifier of a record by field name through the record layouts, and
 * works out the shape and bus time of CAN frames from their structs. ObjectChannel() and
 * ObjectBusId() share one lookup, which yields nothing when the type has no such field.
 * CanFrameShapeOf() feeds CanFrameNs(), which needs the shape and the bit rates but no record. No
 * state is kept between calls.
 */
#include "ObjectKeys.h"

#include "FormatConstants.h"
#include "RecordLayouts.h"
#include "TypeNames.h"

namespace travik_cli {

namespace {

using travik::kCanExtendedId;

std::optional<uint64_t> Named(const KTRObjectHeaderBase_t& record, size_t size, const char* name) {
    if (!HasFullHeader(record)) return std::nullopt;
    const RecordLayout* layout = LayoutOf(record.objectType);
    const RecordField* field = layout ? FieldOf(*layout, name) : nullptr;
    if (!field) return std::nullopt;
    return IntegerAt(reinterpret_cast<const uint8_t*>(&record), size, *field);
}

}  // namespace

std::string BusOf(uint32_t type) {
    static const char* const kBuses[] = {"CAN",   "LIN",  "FLEXRAY", "MOST",  "Ethernet", "BEAN",
                                         "J1708", "A429", "Wlan",    "KLine", "Serial"};
    const std::string name = TypeName(type);
    // rfind() from position 0 can match only at the start, which makes this a prefix test, case
    // included.
    for (const char* bus : kBuses)
        if (name.rfind(bus, 0) == 0) return bus;
    return name;
}

// CanFrameShapeOf() relies on this list: its last branch takes whatever type is left, now 101. A
// type added here needs its own branch there, or it is read with the wrong struct.
bool IsCanFrame(uint32_t type) {
    return type == 1 || type == 86 || type == 100 || type == 101;
}

std::optional<uint32_t> ObjectChannel(const KTRObjectHeaderBase_t& record, size_t size) {
    const auto channel = Named(record, size, "channel");
    if (!channel) return std::nullopt;
    return static_cast<uint32_t>(*channel);
}

std::optional<uint32_t> ObjectBusId(const KTRObjectHeaderBase_t& record, size_t size) {
    const auto id = Named(record, size, "id");
    if (!id) return std::nullopt;
    const auto value = static_cast<uint32_t>(*id);
    // An extended identifier stored as 0x98DA00F1 comes back as 0x18DA00F1. Other buses keep bit
    // 31, where it is no flag.
    return IsCanFrame(record.objectType) ? value & ~kCanExtendedId : value;
}

std::optional<CanFrameShape> CanFrameShapeOf(const KTRObjectHeaderBase_t& record, size_t size) {
    if (!IsCanFrame(record.objectType) || !HasFullHeader(record)) return std::nullopt;
    const auto* r = reinterpret_cast<const uint8_t*>(&record);
    CanFrameShape shape;
    if (record.objectType == 1 || record.objectType == 86) {
        if (size < sizeof(KTRCANMessage_t)) return std::nullopt;
        const auto& frame = *reinterpret_cast<const KTRCANMessage_t*>(r);
        shape.extended = frame.id & kCanExtendedId;
        shape.remote = frame.flags & 0x80;
        // A remote frame states a length but carries no data. In classic CAN a DLC above 8 still
        // means 8 bytes.
        shape.dataBytes = shape.remote ? 0 : (frame.dlc < 8 ? frame.dlc : 8);
    } else if (record.objectType == 100) {
        if (size < sizeof(KTRCANFDMessage_t)) return std::nullopt;
        const auto& frame = *reinterpret_cast<const KTRCANFDMessage_t*>(r);
        shape.extended = frame.id & kCanExtendedId;
        shape.fd = frame.canFdFlags & 0x1;
        shape.bitRateSwitch = frame.canFdFlags & 0x2;
        shape.dataBytes = frame.validDataBytes < 64 ? frame.validDataBytes : 64;
    } else {
        if (size < sizeof(KTRCANFDMessage64_t)) return std::nullopt;
        const auto& frame = *reinterpret_cast<const KTRCANFDMessage64_t*>(r);
        shape.extended = frame.id & kCanExtendedId;
        // More than 8 data bytes exist only in CAN FD, so the length decides when the flag bits
        // are not set.
        shape.fd = (frame.flags & 0x1001) != 0 || frame.validDataBytes > 8;
        shape.bitRateSwitch = (frame.flags & 0x2002) != 0;
        shape.dataBytes = frame.validDataBytes < 64 ? frame.validDataBytes : 64;
    }
    return shape;
}

double CanFrameNs(const CanFrameShape& frame, double bitRate, double dataBitRate) {
    // Arbitration and control up to the data, CRC, delimiters, end of frame
    // and the intermission, as the formats lay them out.
    const double header = frame.extended ? 39 : 19;
    if (!frame.fd) {
        // A standard frame with 8 bytes has 19 + 64 + 16 + 2 + 7 + 3 = 111 bits, 222000 ns at 500
        // kbit/s. The rate must not be 0.
        const double bits = header + 8.0 * frame.dataBytes + 16 + 2 + 7 + 3;
        return bits * 1e9 / bitRate;
    }
    // The CRC grows from 17 to 21 bits above 16 data bytes. A standard frame of 64 bytes has 544
    // data phase bits and 33 nominal ones: at 500 kbit/s and 2 Mbit/s that is 272000 + 66000 =
    // 338000 ns.
    const double crcBits = frame.dataBytes > 16 ? 21 : 17;
    const double dataPhase =
        3 + 4 + 8.0 * frame.dataBytes + 4 + crcBits;  // ESI, DLC, data, stuff count, CRC
    const double nominal = header + 2 + 2 + 7 + 3;    // FDF, res, BRS; ACK, EOF, IFS
    const double dataRate = frame.bitRateSwitch ? dataBitRate : bitRate;
    return nominal * 1e9 / bitRate + dataPhase * 1e9 / dataRate;
}

}  // namespace travik_cli
