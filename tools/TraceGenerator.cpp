/*
 * Produces a repeatable stream of log records from 76 periodic sources. The constructor fills
 * sources_ and queues a first due time for each; Next() takes the earliest, queues that source
 * again about one period later and has the builder for its kind fill a record. Each kind has one
 * record member, overwritten when the next object of that kind is built. Every random draw comes
 * from the one state_, so adding, dropping or reordering draws changes the stream for a given
 * seed.
 */
#include "TraceGenerator.h"

#include <cstdio>
#include <cstring>

#include "RecordHeader.h"

namespace travik_trace {

namespace {

constexpr uint64_t kMs = 1000000;
const uint64_t kCanPeriodsMs[] = {10, 20, 50, 100, 200, 500, 1000};
const char* const kVariableNames[] = {"EngineSpeed",  "VehicleSpeed",   "CoolantTemp",
                                      "GearPosition", "BatteryVoltage", "SteeringAngle"};

}  // namespace

// Xorshift never leaves the state 0, so a seed of 0 becomes 1 and gives the same stream as seed 1.
// The 1500 payload bytes are the most that MakeEthernet fills.
TraceGenerator::TraceGenerator(uint32_t seed) : state_(seed ? seed : 1), payload_(1500) {
    // 60 CAN identifiers, every fourth of them CAN FD.
    for (uint32_t i = 0; i < 60; ++i) {
        const uint64_t period = kCanPeriodsMs[Random() % 7] * kMs;
        // The first CAN FD source, i = 3, gets the identifier 0x130; the last, i = 59, gets 0x4B0.
        sources_.push_back({i % 4 == 3 ? Kind::CanFd : Kind::Can, 0x100 + i * 0x10, period, 0});
    }
    for (uint32_t i = 0; i < 8; ++i)
        sources_.push_back({Kind::Lin, 0x10 + i, (10 + 10 * i) * kMs, 0});
    sources_.push_back({Kind::Ethernet, 1, 5 * kMs, 0});
    sources_.push_back({Kind::Ethernet, 2, 20 * kMs, 0});
    // The id is also the index into kVariableNames, so this count must not exceed its six names.
    for (uint32_t i = 0; i < 6; ++i) sources_.push_back({Kind::Variable, i, 100 * kMs, 0});
    for (uint32_t i = 0; i < sources_.size(); ++i) {
        // A start somewhere in the first period spreads the sources; without it all of them would
        // be due at time 0.
        due_.push({Random() % sources_[i].periodNs, i});
    }
}

uint32_t TraceGenerator::Random() {
    // xorshift32: deterministic for a seed, the same on every machine.
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
}

// For 10 ms the spread is 100000 ns and the result lies between 9900000 and 10100000 ns. It stays
// above 0 for the periods used here, so a source never goes back in time.
uint64_t TraceGenerator::Jitter(uint64_t periodNs) {
    const uint64_t spread = periodNs / 100;  // +-1 % of the period
    return periodNs - spread + Random() % (2 * spread + 1);
}

void TraceGenerator::FillHeader(KTRObjectHeader_t& header, uint32_t type, uint32_t size,
                                uint64_t timeNs) {
    std::memset(&header, 0, sizeof header);
    travik::FillRecordHeader(header, type, size, timeNs);
}

KTRObjectHeaderBase_t* TraceGenerator::Next() {
    const Due next = due_.top();
    due_.pop();
    Source& source = sources_[next.source];
    // Putting the source back at once keeps exactly one entry per source in due_. Its new time is
    // later than next.time, which keeps the returned times in order.
    due_.push({next.time + Jitter(source.periodNs), next.source});
    ++source.counter;
    lastTime_ = next.time;
    switch (source.kind) {
        case Kind::Can: return MakeCan(source, next.time);
        case Kind::CanFd: return MakeCanFd(source, next.time);
        case Kind::Lin: return MakeLin(source, next.time);
        case Kind::Ethernet: return MakeEthernet(source, next.time);
        case Kind::Variable: return MakeVariable(source, next.time);
    }
    return nullptr;
}

KTRObjectHeaderBase_t* TraceGenerator::MakeCan(Source& source, uint64_t timeNs) {
    std::memset(&can_, 0, sizeof can_);
    FillHeader(can_.header, 1, sizeof can_, timeNs);
    can_.channel = 1 + source.id % 2;
    can_.dlc = 8;
    can_.id = source.id;
    // A rolling counter, a slowly moving signal and a noisy one.
    can_.data[0] = static_cast<uint8_t>(source.counter);
    // Steps once in 16 frames, byte 4 once in 100; the bytes after that keep the zeros of the
    // memset.
    can_.data[1] = static_cast<uint8_t>(source.counter >> 4);
    can_.data[2] = static_cast<uint8_t>(source.id);
    can_.data[3] = static_cast<uint8_t>(Random() & 0x0F);
    can_.data[4] = static_cast<uint8_t>(source.counter / 100);
    return &can_.header.base;
}

KTRObjectHeaderBase_t* TraceGenerator::MakeCanFd(Source& source, uint64_t timeNs) {
    std::memset(&canFd_, 0, sizeof canFd_);
    FillHeader(canFd_.header, 101, sizeof canFd_, timeNs);
    canFd_.channel = 3;
    // In CAN FD the length code 15 stands for 64 data bytes, so it has to agree with
    // validDataBytes.
    canFd_.dlc = 15;
    canFd_.validDataBytes = 64;
    canFd_.id = source.id;
    canFd_.flags = TRAVIK_CANFD_EDL | TRAVIK_CANFD_BRS;
    canFd_.frameLengthNS = 120000;
    for (int i = 0; i < 64; i += 8) {
        canFd_.data[i] = static_cast<uint8_t>(source.counter + i);
        canFd_.data[i + 1] = static_cast<uint8_t>(Random() & 0x03);
    }
    return &canFd_.header.base;
}

KTRObjectHeaderBase_t* TraceGenerator::MakeLin(Source& source, uint64_t timeNs) {
    std::memset(&lin_, 0, sizeof lin_);
    FillHeader(lin_.header, 11, sizeof lin_, timeNs);
    lin_.channel = 1;
    lin_.id = static_cast<uint8_t>(source.id);
    lin_.dlc = 4;
    lin_.data[0] = static_cast<uint8_t>(source.counter);
    lin_.data[1] = static_cast<uint8_t>(source.id * 3);
    lin_.crc = static_cast<uint16_t>(0xFF - lin_.data[0]);
    return &lin_.header.base;
}

KTRObjectHeaderBase_t* TraceGenerator::MakeEthernet(Source& source, uint64_t timeNs) {
    // The remainder is at most 1440, so the length runs from 60 to 1500 and fits payload_.
    const uint16_t length = static_cast<uint16_t>(60 + Random() % 1441);
    for (uint16_t i = 0; i < length; ++i) {
        // Protocol headers that repeat, a payload that half repeats.
        payload_[i] = i < 42 ? static_cast<uint8_t>(i * 7 + source.id)
                             : static_cast<uint8_t>(i % 2 ? source.counter : Random());
    }
    std::memset(&ethernet_, 0, sizeof ethernet_);
    // The payload hangs on a pointer outside the record, so the object size must add its length.
    FillHeader(ethernet_.header, 71, sizeof ethernet_ + length, timeNs);
    const uint8_t source_mac[6] = {0x02, 0x00, 0x00, 0x00, 0x00, static_cast<uint8_t>(source.id)};
    const uint8_t destination_mac[6] = {0x02, 0x00, 0x00, 0x00, 0x01, 0x00};
    std::memcpy(ethernet_.sourceAddress, source_mac, 6);
    std::memcpy(ethernet_.destinationAddress, destination_mac, 6);
    ethernet_.channel = 1;
    ethernet_.type = 0x0800;
    ethernet_.payloadLength = length;
    ethernet_.payload = payload_.data();
    return &ethernet_.header.base;
}

KTRObjectHeaderBase_t* TraceGenerator::MakeVariable(Source& source, uint64_t timeNs) {
    std::snprintf(variableName_, sizeof variableName_, "%s", kVariableNames[source.id]);
    // The value runs from 1000 to 5999, always four digits: counter 1 gives "1001". The
    // terminating zero is not part of valueLength.
    const int valueLength =
        std::snprintf(variableValue_, sizeof variableValue_, "%u", 1000 + source.counter % 5000);
    const auto nameLength = static_cast<uint32_t>(std::strlen(variableName_));
    std::memset(&variable_, 0, sizeof variable_);
    FillHeader(variable_.header, 6, sizeof variable_ + nameLength + valueLength, timeNs);
    variable_.nameLength = nameLength;
    variable_.dataLength = static_cast<uint32_t>(valueLength);
    variable_.name = variableName_;
    variable_.data = reinterpret_cast<uint8_t*>(variableValue_);
    return &variable_.header.base;
}

}  // namespace travik_trace
