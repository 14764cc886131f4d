// pcap and candump interop: pcap files that libpcap itself writes come in
// frame for frame, what export writes tcpdump reads, and candump interface
// names survive a round trip.
#include <gtest/gtest.h>
#include <pcap/pcap.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "CliHarness.h"
#include "TestFiles.h"

namespace {

using travik_cli_test::Quote;
using travik_cli_test::Result;
using travik_cli_test::Tool;
using travik_test::ReadBytes;
using travik_test::ScratchDirectory;
using travik_test::ScratchFile;
using travik_test::WriteBytes;

// Checks conversions by going around the tool: libpcap writes the input and reads back the output,
// so the tool's own pcap code is not judged by itself. Packets are built in memory, written with
// WritePcap, imported, compared with the recording's keys, exported again and read with ReadPcap.
// Times are whole nanoseconds since the Unix epoch throughout, and equality needs both the time
// and the bytes to match. The tcpdump and candump tests compare text output instead.
struct Packet {
    uint64_t epochNs;
    std::vector<uint8_t> bytes;
    bool operator==(const Packet& other) const {
        return epochNs == other.epochNs && bytes == other.bytes;
    }
};

// Returns void because ASSERT_NE can only be used in a function that returns nothing.
void WritePcap(const std::string& path, int link, const std::vector<Packet>& packets) {
    pcap_t* dead = pcap_open_dead_with_tstamp_precision(link, 65535, PCAP_TSTAMP_PRECISION_NANO);
    pcap_dumper_t* dumper = pcap_dump_open(dead, path.c_str());
    ASSERT_NE(dumper, nullptr) << pcap_geterr(dead);
    for (const Packet& packet : packets) {
        pcap_pkthdr header{};
        header.ts.tv_sec = static_cast<time_t>(packet.epochNs / 1000000000);
        // With nanosecond precision chosen above, tv_usec carries nanoseconds, not microseconds.
        // 1714979290250000007 becomes 1714979290 seconds and 250000007 here.
        header.ts.tv_usec = static_cast<suseconds_t>(packet.epochNs % 1000000000);
        header.caplen = header.len = static_cast<bpf_u_int32>(packet.bytes.size());
        // pcap_dump has the signature of a pcap_loop callback, so the dumper has to be passed as a
        // u_char pointer.
        pcap_dump(reinterpret_cast<u_char*>(dumper), &header, packet.bytes.data());
    }
    pcap_dump_close(dumper);
    pcap_close(dead);
}

// link is set only when the file opens; on failure the test is marked failed and an empty list is
// returned, so callers need no check of their own.
std::vector<Packet> ReadPcap(const std::string& path, int& link) {
    char error[PCAP_ERRBUF_SIZE];
    pcap_t* pcap =
        pcap_open_offline_with_tstamp_precision(path.c_str(), PCAP_TSTAMP_PRECISION_NANO, error);
    std::vector<Packet> packets;
    if (!pcap) {
        ADD_FAILURE() << error;
        return packets;
    }
    link = pcap_datalink(pcap);
    pcap_pkthdr* header;
    const u_char* data;
    // pcap_next_ex returns 1 for a packet and a negative value at the end of the file or on an
    // error, and either of those ends the loop.
    while (pcap_next_ex(pcap, &header, &data) == 1) {
        // The bytes are copied because libpcap may reuse its buffer on the next read. Seconds are
        // widened to 64 bits before the multiplication so that it cannot overflow a narrower type.
        packets.push_back({uint64_t(header->ts.tv_sec) * 1000000000 + uint64_t(header->ts.tv_usec),
                           std::vector<uint8_t>(data, data + header->caplen)});
    }
    pcap_close(pcap);
    return packets;
}

// A Linux can_frame or canfd_frame: identifier and flags big-endian.
std::vector<uint8_t> SocketCan(uint32_t id, uint8_t flags, std::vector<uint8_t> data, bool fd) {
    std::vector<uint8_t> packet = {uint8_t(id >> 24),
                                   uint8_t(id >> 16),
                                   uint8_t(id >> 8),
                                   uint8_t(id),
                                   uint8_t(data.size()),
                                   flags,
                                   0,
                                   0};
    // The length byte was stored above, before this padding, so it keeps the true payload size.
    // Three data bytes give length 3 in a 16-byte packet; an FD packet is 72 bytes whatever its
    // length.
    data.resize(fd ? 64 : 8, 0);
    packet.insert(packet.end(), data.begin(), data.end());
    return packet;
}

// A pattern in steps of 3 that wraps at 256, so a shifted or swapped byte shows up. Bytes(3, 9)
// gives 9, 12, 15.
std::vector<uint8_t> Bytes(size_t count, uint8_t first) {
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i) bytes[i] = uint8_t(first + i * 3);
    return bytes;
}

bool Have(const char* program) {
    return std::system(("command -v " + std::string(program) + " >/dev/null 2>&1").c_str()) == 0;
}

// 2024-05-06 07:08:09.250 UTC plus nanoseconds.
constexpr uint64_t kBase = 1714979289250000000ull;

TEST(Pcap, ImportOfALibpcapFileKeepsEveryFrameTimeAndPayloadAndExportGivesItBack) {
    // The top identifier bits are the Linux flags: 0x80000000 for a 29-bit identifier, 0x40000000
    // for a remote frame, 0x20000000 for an error frame. Two neighbours lie 1 ns apart, so
    // rounding the times would be noticed.
    const std::vector<Packet> can = {
        {kBase + 123, SocketCan(0x123, 0, Bytes(8, 1), false)},
        {kBase + 1000000007, SocketCan(0x80000000u | 0x18DAF110, 0, Bytes(3, 9), false)},
        {kBase + 1000000008, SocketCan(0x40000000u | 0x321, 0, {}, false)},       // remote
        {kBase + 2500000001, SocketCan(0x1A0, 0x04 | 0x01, Bytes(64, 5), true)},  // FD, BRS
        {kBase + 2500000002, SocketCan(0x80000000u | 0x1234567, 0x04 | 0x02, Bytes(12, 7), true)},
        {kBase + 3999999999, SocketCan(0x20000000u | 0x4, 0, {0, 4, 0, 0, 0, 0, 0, 0}, false)},
    };
    // Two addresses, then the VLAN tag 0x8100 with 0x2005, which is priority 1 and VLAN 5, then
    // the inner type 0x0800.
    std::vector<uint8_t> vlan = {2, 0, 0, 0,    1,    0,    2,    0,    0,
                                 0, 0, 1, 0x81, 0x00, 0x20, 0x05, 0x08, 0x00};
    const std::vector<uint8_t> payload = Bytes(100, 17);
    vlan.insert(vlan.end(), payload.begin(), payload.end());
    std::vector<uint8_t> plain = {2, 0, 0, 0, 1, 0, 2, 0, 0, 0, 0, 1, 0x86, 0xDD};
    // 14 header bytes plus 46 payload bytes make 60, the shortest Ethernet frame without its
    // checksum.
    plain.insert(plain.end(), payload.begin(), payload.begin() + 46);
    const std::vector<Packet> ethernet = {{kBase + 5, plain}, {kBase + 77777, vlan}};

    for (const auto& [link, packets, type] :
         {std::make_tuple(227, can, "CAN"), std::make_tuple(1, ethernet, "EthernetFrame")}) {
        ScratchFile pcap("in.pcap");
        WritePcap(pcap.path(), link, packets);
        ScratchFile log("imported.tlog");
        const Result import =
            Tool("import pcap " + Quote(pcap.path()) + " -o " + Quote(log.path()) + " --channel 2");
        ASSERT_EQ(import.status, 0) << import.err;
        EXPECT_EQ(Tool("verify " + Quote(log.path())).status, 0);
        const auto keys = travik_cli_test::ReadKeys(log.path());
        ASSERT_EQ(keys.size(), packets.size());
        for (size_t i = 0; i < keys.size(); ++i) {
            // Key times count from the start of the recording, which must be kBase rather than the
            // first packet: the first CAN key is 123 ns, the first Ethernet key 5 ns.
            EXPECT_EQ(kBase + keys[i].ns, packets[i].epochNs) << i;
            if (link == 227) {
                EXPECT_EQ(keys[i].channel, 2) << i;
            }
        }
        const Result dump = Tool("dump " + Quote(log.path()) + " --limit 1 --absolute");
        // The compared prefix stops at microseconds, so the extra 123 ns or 5 ns does not matter
        // here.
        EXPECT_EQ(dump.out.rfind("2024-05-06T07:08:09.250000", 0), 0u) << dump.out;

        ScratchFile again("again.pcap");
        const std::string filter = link == 1 ? " --type EthernetFrame" : "";
        ASSERT_EQ(Tool("export " + Quote(log.path()) + " --format pcap -o " + Quote(again.path()) +
                       filter)
                      .status,
                  0);
        // Starts at a value that matches neither link type, so a failed read cannot pass the link
        // check.
        int linkAgain = -1;
        // Compares order, times and bytes, including the zero padding after short CAN payloads.
        EXPECT_EQ(ReadPcap(again.path(), linkAgain), packets) << type;
        EXPECT_EQ(linkAgain, link);
    }
}

TEST(Pcap, TcpdumpReadsWhatExportWrites) {
    if (!Have("tcpdump")) GTEST_SKIP() << "tcpdump (Debian package tcpdump) is not installed";
    ScratchFile sample("sample.tlog");
    travik_cli_test::WriteSample(sample.path(), 700);
    ScratchDirectory out("pcaps");
    const Result exported =
        Tool("export " + Quote(sample.path()) + " --format pcap -o " + Quote(out.path()));
    ASSERT_EQ(exported.status, 0) << exported.err;
    // Given a directory, export names the file itself.
    EXPECT_EQ(out.Names(),
              std::vector<std::string>{"can.pcap"});  // the sample has no Ethernet frames
    ScratchFile lines("tcpdump.txt");
    ASSERT_EQ(std::system(("tcpdump -r " + Quote(out / "can.pcap") + " >" + Quote(lines.path()) +
                           " 2>/dev/null")
                              .c_str()),
              0);
    // tcpdump shows each CAN packet as a line of its time and its bytes as
    // indented hex lines below it.
    const std::vector<uint8_t> bytes = ReadBytes(lines.path());
    const std::string text(bytes.begin(), bytes.end());
    size_t packets = 0;
    // at stands on the first character of a line each time round. Packet lines start with neither
    // a tab nor a space, so counting those counts packets.
    for (size_t at = 0; at < text.size(); at = text.find('\n', at) + 1) {
        if (text[at] != '\t' && text[at] != ' ') ++packets;
        // Without this break, a last line lacking a newline would loop forever: npos + 1 wraps to
        // 0 and the scan would start again.
        if (text.find('\n', at) == std::string::npos) break;
    }
    EXPECT_EQ(packets, 700u);  // every frame, error frame included
}

// Channels are numbered from 1 in order of first appearance, not by the digit in the name: can1
// comes fourth and gets 4, and can3 gets 5. The second can0 line reuses channel 1. The attribute
// holds this mapping.
TEST(Candump, InterfaceNamesComeBackOnExportAndNeverShareAChannel) {
    const std::string log =
        "(1436509052.249713) can0 123#DEADBEEF\n"
        "(1436509052.249714) vcan0 123#00\n"
        "(1436509052.249715) mycan 124#01\n"
        "(1436509052.249716) can1 125#02\n"
        "(1436509052.249717) can0 126#03\n"
        "(1436509052.249718) can3 127#04\n";
    ScratchFile input("names.log");
    WriteBytes(input.path(), std::vector<uint8_t>(log.begin(), log.end()));
    ScratchFile imported("names.tlog");
    ASSERT_EQ(
        Tool("import candump " + Quote(input.path()) + " -o " + Quote(imported.path())).status, 0);
    EXPECT_EQ(Tool("attr " + Quote(imported.path()) + " 'candump interfaces'").out,
              "can0=1 vcan0=2 mycan=3 can1=4 can3=5\n");
    std::vector<int64_t> channels;
    for (const auto& key : travik_cli_test::ReadKeys(imported.path()))
        channels.push_back(key.channel);
    EXPECT_EQ(channels, (std::vector<int64_t>{1, 2, 3, 4, 1, 5}));
    const Result exported = Tool("export " + Quote(imported.path()) + " --format candump");
    EXPECT_EQ(exported.out,
              "(1436509052.249713) can0 123#DEADBEEF\n"
              "(1436509052.249714) vcan0 123#00\n"
              "(1436509052.249715) mycan 124#01\n"
              "(1436509052.249716) can1 125#02\n"
              "(1436509052.249717) can0 126#03\n"
              "(1436509052.249718) can3 127#04\n");

    // Standard input for import.
    ScratchFile piped("piped.tlog");
    // The dash stands for standard input, which the shell connects to the same candump file.
    const std::string command =
        "import candump - -o " + Quote(piped.path()) + " <" + Quote(input.path());
    const int status = std::system((Quote(TRAVIK_TOOL) + " " + command + " >/dev/null").c_str());
    EXPECT_EQ(status, 0);
    EXPECT_EQ(travik_cli_test::ReadKeys(piped.path()).size(), 6u);
}

}  // namespace
