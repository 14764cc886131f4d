// pcap files through libpcap, with nanosecond timestamps: a writer whose
// output follows the tool's rule for outputs (SafeOutput.h), and a reader.
// libpcap 1.10 writes pcap only, not pcapng: one file per link type.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "SafeOutput.h"

struct pcap;
struct pcap_dumper;

namespace travik_cli {

class PcapWriter {
public:
    // "-" is standard output.
    PcapWriter(const std::string& out, const std::vector<std::string>& inputs, int linkType);
    ~PcapWriter();
    PcapWriter(const PcapWriter&) = delete;
    PcapWriter& operator=(const PcapWriter&) = delete;

    void Write(uint64_t epochNs, const std::vector<uint8_t>& packet);
    // Fails (status 1) when anything could not be written.
    void Finish();
    uint64_t packets() const { return packets_; }

private:
    SafeOutput output_;
    struct pcap* pcap_ = nullptr;
    struct pcap_dumper* dumper_ = nullptr;
    uint64_t packets_ = 0;
};

class PcapReader {
public:
    // "-" is standard input. Fails (status 1) when libpcap cannot read it.
    explicit PcapReader(const std::string& path);
    ~PcapReader();
    PcapReader(const PcapReader&) = delete;
    PcapReader& operator=(const PcapReader&) = delete;

    int linkType() const;
    // The next packet, valid until the next call; false at the end. Fails
    // (status 1) on a damaged file.
    bool Next(uint64_t& epochNs, const uint8_t*& bytes, size_t& length);

private:
    std::string path_;
    struct pcap* pcap_;
};

}  // namespace travik_cli
