// A realistic stream of log objects for the main job, the benchmarks and the
// command-line tool: periodic CAN and CAN FD frames from about 60
// identifiers (periods of 10 ms to 1 s, signal bytes that change), LIN
// frames, Ethernet frames of 60 to 1500 bytes and environment variables, in
// time order, with nanosecond timestamps that jitter around their period.
#pragma once

#include <cstdint>
#include <queue>
#include <vector>

#include "travik.h"

namespace travik_trace {

class TraceGenerator {
public:
    explicit TraceGenerator(uint32_t seed = 1);

    // The next object in time order. The record (and the data blocks of a
    // variable-length record) stay valid until the next call; its objectSize
    // is set for writing.
    KTRObjectHeaderBase_t* Next();

    // Time of the object Next() returned last, in nanoseconds.
    uint64_t lastTime() const { return lastTime_; }

private:
    enum class Kind { Can, CanFd, Lin, Ethernet, Variable };
    struct Source {
        Kind kind;
        uint32_t id;
        uint64_t periodNs;
        uint32_t counter;
    };
    struct Due {
        uint64_t time;
        uint32_t source;
        bool operator>(const Due& other) const { return time > other.time; }
    };

    uint32_t Random();
    uint64_t Jitter(uint64_t periodNs);
    void FillHeader(KTRObjectHeader_t& header, uint32_t type, uint32_t size, uint64_t timeNs);
    KTRObjectHeaderBase_t* MakeCan(Source& source, uint64_t timeNs);
    KTRObjectHeaderBase_t* MakeCanFd(Source& source, uint64_t timeNs);
    KTRObjectHeaderBase_t* MakeLin(Source& source, uint64_t timeNs);
    KTRObjectHeaderBase_t* MakeEthernet(Source& source, uint64_t timeNs);
    KTRObjectHeaderBase_t* MakeVariable(Source& source, uint64_t timeNs);

    uint32_t state_;
    uint64_t lastTime_ = 0;
    std::vector<Source> sources_;
    std::priority_queue<Due, std::vector<Due>, std::greater<Due>> due_;

    KTRCANMessage_t can_{};
    KTRCANFDMessage64_t canFd_{};
    KTRLINMessage_t lin_{};
    KTREthernetFrame_t ethernet_{};
    KTREnvironmentVariable_t variable_{};
    std::vector<uint8_t> payload_;
    char variableName_[32] = {};
    char variableValue_[32] = {};
};

}  // namespace travik_trace
