/*
 * Writes and reads pcap files with times in nanoseconds since 1970. The writer holds a libpcap
 * handle that only describes the format and a dumper made from it that does the writing. Write()
 * may be called until Finish(), which closes the dumper and commits the output; destruction
 * without Finish() closes without committing. The reader hands out packets in libpcap's own
 * buffer.
 */
#include "PcapFile.h"

#include <pcap/pcap.h>
#include <unistd.h>

#include <cstdio>

#include "Cli.h"

namespace travik_cli {

namespace {
constexpr int kSnapLength = 65535;
}  // namespace

PcapWriter::PcapWriter(const std::string& out, const std::vector<std::string>& inputs, int linkType)
    : output_(out, inputs, Destination::TextOrStandardOutput) {
    pcap_ = pcap_open_dead_with_tstamp_precision(linkType, kSnapLength, PCAP_TSTAMP_PRECISION_NANO);
    if (!pcap_) Fail(out, "libpcap cannot make a pcap file");
    // The dumper gets a descriptor of its own; the output closes its one.
    const int descriptor = dup(output_.descriptor());
    std::FILE* file = descriptor < 0 ? nullptr : fdopen(descriptor, "wb");
    if (!file) {
        // When fdopen() fails, the duplicate is still open and belongs to nobody else.
        if (descriptor >= 0) close(descriptor);
        Fail(out, "cannot write");
    }
    // Once this succeeds the dumper owns the stream, and pcap_dump_close() closes both.
    dumper_ = pcap_dump_fopen(pcap_, file);
    if (!dumper_) {
        std::fclose(file);
        Fail(out, std::string("libpcap cannot write: ") + pcap_geterr(pcap_));
    }
}

PcapWriter::~PcapWriter() {
    // Null after Finish(), so the dumper is not closed twice.
    if (dumper_) pcap_dump_close(dumper_);
    if (pcap_) pcap_close(pcap_);
}

void PcapWriter::Write(uint64_t epochNs, const std::vector<uint8_t>& packet) {
    pcap_pkthdr header{};
    header.ts.tv_sec = static_cast<time_t>(epochNs / 1000000000);
    header.ts.tv_usec = static_cast<suseconds_t>(epochNs % 1000000000);  // nanoseconds here
    header.caplen = header.len = static_cast<bpf_u_int32>(packet.size());
    // pcap_dump() has the signature of a capture callback, hence the cast, and returns nothing. A
    // failed write shows up only in Finish().
    pcap_dump(reinterpret_cast<u_char*>(dumper_), &header, packet.data());
    ++packets_;
}

void PcapWriter::Finish() {
    // The stream's error flag also holds failures of earlier writes. It must be read before the
    // close, which frees the stream.
    const bool written = pcap_dump_flush(dumper_) == 0 && !std::ferror(pcap_dump_file(dumper_));
    pcap_dump_close(dumper_);
    dumper_ = nullptr;
    if (!written) Fail(output_.finalName(), "cannot write");
    output_.Commit();
}

PcapReader::PcapReader(const std::string& path) : path_(path) {
    char error[PCAP_ERRBUF_SIZE] = "";
    // libpcap scales a file with microsecond stamps to nanoseconds, so Next() needs no case for
    // it.
    pcap_ =
        pcap_open_offline_with_tstamp_precision(path.c_str(), PCAP_TSTAMP_PRECISION_NANO, error);
    if (!pcap_) Fail(path, std::string("cannot read it as a pcap file: ") + error);
}

PcapReader::~PcapReader() {
    pcap_close(pcap_);
}

int PcapReader::linkType() const {
    return pcap_datalink(pcap_);
}

bool PcapReader::Next(uint64_t& epochNs, const uint8_t*& bytes, size_t& length) {
    pcap_pkthdr* header = nullptr;
    const u_char* data = nullptr;
    const int result = pcap_next_ex(pcap_, &header, &data);
    // For a file this code means the end; 1 is a packet, and other results are taken as damage.
    if (result == PCAP_ERROR_BREAK) return false;
    if (result != 1) Fail(path_, std::string("damaged: ") + pcap_geterr(pcap_));
    if (header->caplen < header->len) Fail(path_, "holds a packet that was cut at capture");
    // A negative second would turn into a huge time in the unsigned conversion below.
    if (header->ts.tv_sec < 0) Fail(path_, "holds a packet from before 1970");
    epochNs = uint64_t(header->ts.tv_sec) * 1000000000 + uint64_t(header->ts.tv_usec);
    bytes = data;
    length = header->caplen;
    return true;
}

}  // namespace travik_cli
