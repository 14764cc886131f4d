// The CAN frames (type 1) the benchmarks write, from records here as from
// arrays in bench/python_frames.py: channels 1 to 4 in turn, 100 us apart,
// 8 data bytes, 11-bit identifiers from one linear congruential sequence.
#pragma once

#include <cstdint>

#include "RecordHeader.h"
#include "travik.h"

namespace travik_bench {

class CanFrameSequence {
public:
    static constexpr uint64_t kPeriodNs = 100000;

    explicit CanFrameSequence(uint32_t seed) : state_(seed) {
        travik::FillRecordHeader(frame_.header, 1, sizeof frame_);
        frame_.dlc = 8;
    }

    // Frame i, which follows frame i - 1; valid until the next call.
    KTRCANMessage_t& Frame(uint64_t i) {
        frame_.header.objectTimeStamp = i * kPeriodNs;
        frame_.channel = static_cast<uint16_t>(i % 4 + 1);
        state_ = state_ * 1664525u + 1013904223u;
        frame_.id = state_ >> 21;
        for (uint8_t& byte : frame_.data)
            byte = static_cast<uint8_t>(i * 31 + (&byte - frame_.data));
        return frame_;
    }

private:
    KTRCANMessage_t frame_{};
    uint32_t state_;
};

}  // namespace travik_bench
