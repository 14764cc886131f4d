/*
 * Converts binary log objects to CanFrame values for export and builds log records from CanFrame
 * values for import. On export, CanFrameOf clears the frame, sets its time and picks a reader by
 * object type, with a size check ahead of each cast to a record type. On import, ObjectOfCanFrame
 * does the reverse in a buffer owned by the caller. In both directions the frame keeps the
 * extended format as its own field, apart from the identifier bits. No state survives between
 * calls.
 */
#include "CanObjects.h"

#include <algorithm>
#include <cstring>

#include "FormatConstants.h"
#include "RecordHeader.h"

namespace travik_cli {

namespace {

using travik::kCanExtendedId;
using travik::kCanFdLegacyBrs;
using travik::kCanFdLegacyEdl;
using travik::kCanFdLegacyEsi;
using travik::kCanRemote;

// Channel 0 becomes 1, so that InterfaceChannels::InterfaceOf, which subtracts one to form a name,
// cannot wrap below zero.
uint32_t ChannelOf(uint32_t channel) {
    return channel == 0 ? 1 : channel;
}

// The record packs the format bit and the identifier into one word. With the bit set above 0x123
// the frame becomes extended with identifier 0x123; without it only the low 11 bits are kept.
void TakeId(uint32_t id, CanFrame& frame) {
    frame.extended = (id & kCanExtendedId) != 0;
    frame.id = id & (frame.extended ? 0x1FFFFFFFu : 0x7FFu);
}

// Must hold before the object is cast to Record, since the readers would otherwise run past the
// end of a shorter object.
template <typename Record>
bool Fits(const KTRObjectHeaderBase_t& object) {
    return object.headerSize >= sizeof(KTRObjectHeader_t) && object.objectSize >= sizeof(Record);
}

bool Classic(const KTRCANMessage_t& record, CanFrame& frame) {
    frame.channel = ChannelOf(record.channel);
    TakeId(record.id, frame);
    frame.remote = (record.flags & kCanRemote) != 0;
    frame.length = std::min<uint8_t>(record.dlc, 8);
    if (!frame.remote) std::memcpy(frame.data, record.data, frame.length);
    return true;
}

// The EDL flag decides where the length comes from: dlc, limited to 8, for a classic frame, and
// validDataBytes, limited to 64, for an FD frame, where a dlc above 8 is a code and not a byte
// count.
bool CanFd(const KTRCANFDMessage_t& record, CanFrame& frame) {
    frame.channel = ChannelOf(record.channel);
    TakeId(record.id, frame);
    frame.fd = (record.canFdFlags & TRAVIK_CANFD_EDL) != 0;
    if (!frame.fd) {
        frame.remote = (record.flags & kCanRemote) != 0;
        frame.length = std::min<uint8_t>(record.dlc, 8);
        if (frame.remote) return true;
    } else {
        frame.fdFlags =
            static_cast<uint8_t>(((record.canFdFlags & TRAVIK_CANFD_BRS) ? kCanFdBrs : 0) |
                                 ((record.canFdFlags & TRAVIK_CANFD_ESI) ? kCanFdEsi : 0));
        frame.length = std::min<uint8_t>(record.validDataBytes, 64);
    }
    std::memcpy(frame.data, record.data, frame.length);
    return true;
}

bool CanFd64(const KTRCANFDMessage64_t& record, CanFrame& frame) {
    frame.channel = ChannelOf(record.channel);
    TakeId(record.id, frame);
    // A payload longer than 8 bytes is an FD frame whatever the flags say.
    frame.fd =
        (record.flags & (TRAVIK_CANFD_EDL | kCanFdLegacyEdl)) != 0 || record.validDataBytes > 8;
    // In this record a flag may sit at either of two bit positions, so both masks are tested.
    const bool brs = (record.flags & (TRAVIK_CANFD_BRS | kCanFdLegacyBrs)) != 0;
    const bool esi = (record.flags & (TRAVIK_CANFD_ESI | kCanFdLegacyEsi)) != 0;
    if (frame.fd)
        frame.fdFlags = static_cast<uint8_t>((brs ? kCanFdBrs : 0) | (esi ? kCanFdEsi : 0));
    frame.length = std::min<uint8_t>(record.validDataBytes, frame.fd ? 64 : 8);
    std::memcpy(frame.data, record.data, frame.length);
    return true;
}

void ErrorFrame(uint32_t channel, uint32_t errorClass, const uint8_t* data, uint8_t length,
                CanFrame& frame) {
    frame.channel = ChannelOf(channel);
    frame.error = true;
    frame.id = errorClass & 0x1FFFFFFFu;
    // Error frames always carry 8 bytes of error information.
    frame.length = 8;
    // Bytes past the given length keep their reset value: a dlc of 3 copies 3 bytes and leaves the
    // other 5.
    if (data) std::memcpy(frame.data, data, std::min<uint8_t>(length, 8));
}

}  // namespace

bool CanFrameOf(const KTRObjectHeaderBase_t& object, uint64_t timeNs, uint64_t startUs,
                CanFrame& frame) {
    // The readers write just the fields that apply, so a reused frame would otherwise keep flags
    // or data of an earlier object.
    frame = CanFrame{};
    frame.timeUs = startUs + timeNs / 1000;
    switch (object.objectType) {
        case 1:
        case 86:
            return Fits<KTRCANMessage_t>(object) &&
                   Classic(reinterpret_cast<const KTRCANMessage_t&>(object), frame);
        case 100:
            return Fits<KTRCANFDMessage_t>(object) &&
                   CanFd(reinterpret_cast<const KTRCANFDMessage_t&>(object), frame);
        case 101:
            return Fits<KTRCANFDMessage64_t>(object) &&
                   CanFd64(reinterpret_cast<const KTRCANFDMessage64_t&>(object), frame);
        case 2:
            // This type supplies its channel alone; the error class is 0 and no data is copied.
            if (!Fits<KTRCANErrorFrame_t>(object)) return false;
            ErrorFrame(reinterpret_cast<const KTRCANErrorFrame_t&>(object).channel, 0, nullptr, 0,
                       frame);
            return true;
        case 73: {
            if (!Fits<KTRCANErrorFrameExt_t>(object)) return false;
            const auto& record = reinterpret_cast<const KTRCANErrorFrameExt_t&>(object);
            ErrorFrame(record.channel, record.id, record.data, record.dlc, frame);
            return true;
        }
        case 104:
            if (!Fits<KTRCANFDErrorFrame64_t>(object)) return false;
            ErrorFrame(reinterpret_cast<const KTRCANFDErrorFrame64_t&>(object).channel, 0, nullptr,
                       0, frame);
            return true;
        default: return false;
    }
}

// The result points into the buffer and is lost when the buffer is refilled by the next call. The
// frame's length must already be in range, at most 8 for a classic frame and 64 for FD, which
// ParseCandumpLine ensures.
KTRObjectHeaderBase_t* ObjectOfCanFrame(const CanFrame& frame, uint64_t timeNs,
                                        std::vector<uint64_t>& buffer) {
    // The zero fill gives a defined value to fields not set below. Elements of uint64_t align the
    // record to 8 bytes, and the extra one covers the remainder of the division.
    buffer.assign(sizeof(KTRCANFDMessage_t) / 8 + 1, 0);
    const uint32_t id = frame.id | (frame.extended ? kCanExtendedId : 0);
    const auto channel = static_cast<uint16_t>(frame.channel);
    if (frame.error) {
        auto& record = *reinterpret_cast<KTRCANErrorFrameExt_t*>(buffer.data());
        travik::FillRecordHeader(record.header, 73, sizeof record, timeNs);
        record.channel = channel;
        record.length = frame.length;
        record.id = frame.id;
        record.dlc = std::min<uint8_t>(frame.length, 8);
        std::memcpy(record.data, frame.data, record.dlc);
        return &record.header.base;
    }
    if (frame.fd) {
        auto& record = *reinterpret_cast<KTRCANFDMessage_t*>(buffer.data());
        travik::FillRecordHeader(record.header, 100, sizeof record, timeNs);
        record.channel = channel;
        // A payload of 12 bytes is stored as code 9 here and as 12 in validDataBytes, the field
        // CanFd reads back.
        record.dlc = DlcOfLength(frame.length);
        record.id = id;
        record.canFdFlags = static_cast<uint8_t>(
            TRAVIK_CANFD_EDL | ((frame.fdFlags & kCanFdBrs) ? TRAVIK_CANFD_BRS : 0) |
            ((frame.fdFlags & kCanFdEsi) ? TRAVIK_CANFD_ESI : 0));
        record.validDataBytes = frame.length;
        std::memcpy(record.data, frame.data, frame.length);
        return &record.header.base;
    }
    auto& record = *reinterpret_cast<KTRCANMessage_t*>(buffer.data());
    travik::FillRecordHeader(record.header, 1, sizeof record, timeNs);
    record.channel = channel;
    record.flags = frame.remote ? kCanRemote : 0;
    record.dlc = frame.length;
    record.id = id;
    if (!frame.remote) std::memcpy(record.data, frame.data, frame.length);
    return &record.header.base;
}

}  // namespace travik_cli
