// The peer row: the same CAN frames as a pcap file, read through libpcap.
// The library's level-6 file of the frames is read against it, in records
// per second. Built where libpcap is installed (TRAVIK_BENCH_PCAP).
#pragma once

#include <cstdint>
#include <string>

#include "ObjectArena.h"

namespace travik_bench {

bool HavePcap();

// Writes the arena's CAN frames (type 1) as an uncompressed pcap file of
// link type SocketCAN: a 16-byte record header and a 16-byte frame, 32 bytes
// a record, with microsecond times. The pcap file is written by hand; only
// reading goes through libpcap.
bool WritePcap(ObjectArena& arena, uint64_t objects, const std::string& path);

// Reads every record with pcap_next_ex and touches its last byte; frames
// receives the number of records.
bool ReadPcap(const std::string& path, uint64_t& frames);

}  // namespace travik_bench
