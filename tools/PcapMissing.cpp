// The pcap classes of a tool built without libpcap: every use says so. The
// output is still taken first, so an output that names an input is refused
// as it is everywhere else.
#include "PcapFile.h"

#include "Cli.h"

namespace travik_cli {

namespace {
constexpr const char* kMissing = "this travik was built without libpcap (install libpcap-dev and build again)";
}  // namespace

PcapWriter::PcapWriter(const std::string& out, const std::vector<std::string>& inputs, int)
    : output_(out, inputs, Destination::TextOrStandardOutput) {
    Fail(out, kMissing);
}

// Nothing is ever opened here.
PcapWriter::~PcapWriter() {
    static_cast<void>(pcap_);
    static_cast<void>(dumper_);
}
void PcapWriter::Write(uint64_t, const std::vector<uint8_t>&) {}
void PcapWriter::Finish() {}

PcapReader::PcapReader(const std::string& path) : path_(path), pcap_(nullptr) {
    Fail(path, kMissing);
}

PcapReader::~PcapReader() {
    static_cast<void>(pcap_);
}
int PcapReader::linkType() const { return 0; }
bool PcapReader::Next(uint64_t&, const uint8_t*&, size_t&) { return false; }

}  // namespace travik_cli
