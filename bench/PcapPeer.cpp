/*
 * Builds a pcap file of the arena's CAN frames in memory, writes it in one go, and reads such a
 * file back through libpcap. Writing needs no libpcap and works in every build. Without
 * TRAVIK_BENCH_PCAP, ReadPcap sets its count to 0 and returns false, and HavePcap tells callers so
 * beforehand.
 */
#include "PcapPeer.h"

#include <fstream>
#include <vector>

#ifdef TRAVIK_BENCH_PCAP
#include <pcap/pcap.h>
#endif

namespace travik_bench {

namespace {

constexpr uint32_t kLinkTypeSocketCan = 227;
constexpr uint32_t kExtendedId = 0x80000000u;
constexpr uint32_t kSocketCanExtended = 0x80000000u;

// Lowest byte first whatever the host's order: 0xA1B2C3D4 is stored as D4 C3 B2 A1.
void Put32(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void Put16(std::vector<uint8_t>& out, uint16_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

#ifdef TRAVIK_BENCH_PCAP
// Being volatile, it forces the bytes read from each packet to be really loaded.
volatile uint8_t gTouched;
#endif

}  // namespace

bool HavePcap() {
#ifdef TRAVIK_BENCH_PCAP
    return true;
#else
    return false;
#endif
}

bool WritePcap(ObjectArena& arena, uint64_t objects, const std::string& path) {
    std::vector<uint8_t> bytes;
    // 24 bytes of file header, then 32 per record, so the vector does not grow while it is filled.
    bytes.reserve(24 + objects * 32);
    Put32(bytes, 0xA1B2C3D4u);  // microsecond times, little-endian
    // Format version 2.4, then time zone and accuracy of zero, and a snapshot length of 65535.
    Put16(bytes, 2);
    Put16(bytes, 4);
    Put32(bytes, 0);
    Put32(bytes, 0);
    Put32(bytes, 65535);
    Put32(bytes, kLinkTypeSocketCan);
    for (uint64_t pass = 0, left = objects; left > 0; ++pass) {
        const size_t take = left < arena.size() ? left : arena.size();
        for (size_t i = 0; i < take; ++i) {
            const auto* frame = reinterpret_cast<const KTRCANMessage_t*>(arena.ForWriting(i, pass));
            // Only the common header is looked at before the type is known. Another type ends the
            // run before the file is created.
            if (frame->header.base.objectType != 1) return false;
            // Parts of a microsecond are cut off: 1234567890 ns becomes 1 s and 234567 us.
            const uint64_t timeUs = frame->header.objectTimeStamp / 1000;
            Put32(bytes, static_cast<uint32_t>(timeUs / 1000000));
            Put32(bytes, static_cast<uint32_t>(timeUs % 1000000));
            // Captured and original length are equal, as no frame is cut short.
            Put32(bytes, 16);
            Put32(bytes, 16);
            // SocketCAN's frame: the identifier in network order, the length,
            // three bytes of padding and eight of data.
            const bool extended = (frame->id & kExtendedId) != 0;
            // Keeps the 29 identifier bits and sets the extended flag anew. An identifier of 0x123
            // without the flag goes out as 00 00 01 23.
            const uint32_t id = (frame->id & 0x1FFFFFFFu) | (extended ? kSocketCanExtended : 0);
            for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(uint8_t(id >> shift));
            // The length is capped at 8, while all eight data bytes are written whatever it says,
            // which keeps every record at 32 bytes.
            bytes.push_back(frame->dlc < 8 ? frame->dlc : 8);
            bytes.insert(bytes.end(), 3, 0);
            bytes.insert(bytes.end(), frame->data, frame->data + 8);
        }
        left -= take;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

bool ReadPcap(const std::string& path, uint64_t& frames) {
    frames = 0;
#ifdef TRAVIK_BENCH_PCAP
    char error[PCAP_ERRBUF_SIZE];
    pcap_t* pcap = pcap_open_offline(path.c_str(), error);
    if (!pcap) return false;
    pcap_pkthdr* header = nullptr;
    const u_char* data = nullptr;
    uint8_t touched = 0;
    int got;
    while ((got = pcap_next_ex(pcap, &header, &data)) == 1) {
        // Needs packets of at least one byte; those from WritePcap have 16.
        touched ^= data[header->caplen - 1];
        ++frames;
    }
    gTouched = touched;
    pcap_close(pcap);
    // For a saved file this code means that the end was reached; any other value here is a read
    // error.
    return got == PCAP_ERROR_BREAK;
#else
    (void)path;
    return false;
#endif
}

}  // namespace travik_bench
