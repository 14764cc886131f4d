/*
 * Writes CAN frames as candump text lines, parses such lines back, and maps interface names to
 * channel numbers. ParseCandumpLine splits a line into time, interface and frame, then tells the
 * frame kinds apart by the number of identifier digits and by what follows the '#'. It returns the
 * interface as a name and leaves the channel at 0; InterfaceChannels::ChannelOf supplies the
 * number. That map can be saved as text with Attribute and rebuilt with FromAttribute, so that
 * InterfaceOf finds the names again.
 */
#include "Candump.h"

#include <cstdio>

#include "Cli.h"
#include "TextNumbers.h"

namespace travik_cli {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";
// Payload lengths by DLC code. DlcOfLength relies on the ascending order.
constexpr uint8_t kFdLengths[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 12, 16, 20, 24, 32, 48, 64};

int Nibble(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool ParseHexNumber(const std::string& text, uint64_t& value) {
    // Sixteen digits of four bits fill the 64-bit value; another would shift the first one out.
    if (text.empty() || text.size() > 16) return false;
    value = 0;
    for (char c : text) {
        const int nibble = Nibble(c);
        if (nibble < 0) return false;
        value = value << 4 | static_cast<uint64_t>(nibble);
    }
    return true;
}

// "(seconds.fraction)" as microseconds; the fraction may have 1 to 9 digits.
bool ParseTime(const std::string& text, uint64_t& timeUs) {
    if (text.size() < 3 || text.front() != '(' || text.back() != ')') return false;
    const std::string inner = text.substr(1, text.size() - 2);
    const size_t point = inner.find('.');
    const std::string whole = inner.substr(0, point);
    std::string fraction = point == std::string::npos ? "" : inner.substr(point + 1);
    // Twelve digits of seconds stay below 10^18 microseconds, which fits in 64 bits. The limit
    // also keeps std::stoull from throwing.
    if (whole.empty() || whole.size() > 12 || fraction.size() > 9) return false;
    for (char c : whole + fraction) {
        if (c < '0' || c > '9') return false;
    }
    // Padding on the right keeps the place value: "5" becomes "500000", half a second. Digits past
    // the sixth are cut off, not rounded.
    fraction.resize(6, '0');
    timeUs = std::stoull(whole) * 1000000ull + std::stoull(fraction.substr(0, 6));
    return true;
}

// Stores at most `maximum` bytes and fails on one more, on a lone digit or on a character that is
// neither hex nor a dot. Empty text is valid and gives length 0.
bool ParseData(const std::string& text, size_t maximum, CanFrame& frame) {
    size_t count = 0;
    for (size_t i = 0; i < text.size();) {
        if (text[i] == '.') {  // candump accepts dots between the bytes
            ++i;
            continue;
        }
        if (i + 1 >= text.size() || count >= maximum) return false;
        const int high = Nibble(text[i]);
        const int low = Nibble(text[i + 1]);
        if (high < 0 || low < 0) return false;
        frame.data[count++] = static_cast<uint8_t>(high << 4 | low);
        i += 2;
    }
    frame.length = static_cast<uint8_t>(count);
    return true;
}

}  // namespace

// Gives the smallest code whose length holds the payload: 9 bytes need code 9, which stands for
// 12. Lengths above 64 yield 15.
uint8_t DlcOfLength(uint8_t length) {
    for (uint8_t dlc = 0; dlc < 16; ++dlc) {
        if (kFdLengths[dlc] >= length) return dlc;
    }
    return 15;
}

uint8_t LengthOfDlc(uint8_t dlc) {
    // The mask keeps the index within the 16 entries.
    return kFdLengths[dlc & 0x0F];
}

void AppendCandumpLine(std::string& line, const CanFrame& frame, const std::string& interface) {
    char text[160];  // the time, or the frame: 8 identifier digits, "##", a flag and 128 digits
    char* at = text;
    *at++ = '(';
    at = PutDecimal(at, frame.timeUs / 1000000, 10);
    *at++ = '.';
    at = PutDecimal(at, frame.timeUs % 1000000, 6);
    *at++ = ')';
    *at++ = ' ';
    // The interface name goes straight into the line, so its length cannot overflow the fixed
    // buffer, which is then reused for the frame.
    line.append(text, at);
    line += interface;
    at = text;
    *at++ = ' ';
    if (frame.error) {
        at = PutHex(at, kCanErrorFlag | (frame.id & 0x1FFFFFFFu), 8);
    } else if (frame.extended) {
        at = PutHex(at, frame.id & 0x1FFFFFFFu, 8);
    } else {
        at = PutHex(at, frame.id & 0x7FFu, 3);
    }
    *at++ = '#';
    if (frame.fd) {
        *at++ = '#';
        *at++ = kHexDigits[frame.fdFlags & 0x0F];
    } else if (frame.remote) {
        *at++ = 'R';
        // Length 0 is written as a bare 'R', which the parser reads back as length 0.
        if (frame.length > 0 && frame.length <= 8) *at++ = kHexDigits[frame.length];
        line.append(text, at);
        return;
    }
    // Limiting the count to 64 bytes keeps the digits within the 128 that the buffer allows for.
    at = PutHexBytes(at, frame.data, frame.length < 64 ? frame.length : 64);
    line.append(text, at);
}

// On failure `why` holds the reason and the frame may be partly filled, so its contents count only
// when the result is true.
bool ParseCandumpLine(const std::string& line, CanFrame& frame, std::string& interfaceName,
                      std::string& why) {
    frame = CanFrame{};
    char time[40], interface[40], body[200];
    char extra[8];
    // Each width is one less than its array, leaving room for the terminator. A fourth word is
    // accepted and ignored.
    const int fields =
        std::sscanf(line.c_str(), "%39s %39s %199s %7s", time, interface, body, extra);
    if (fields < 3) {
        why = "not a line of the form \"(seconds) interface frame\"";
        return false;
    }
    if (!ParseTime(time, frame.timeUs)) {
        why = std::string("bad time stamp ") + time;
        return false;
    }
    interfaceName = interface;
    frame.channel = 0;

    const std::string text = body;
    const size_t hash = text.find('#');
    uint64_t id = 0;
    if (hash == std::string::npos || (hash != 3 && hash != 8) ||
        !ParseHexNumber(text.substr(0, hash), id)) {
        why = "bad frame " + text + ": expected a 3- or 8-digit identifier and '#'";
        return false;
    }
    frame.extended = hash == 8;
    // Eight digits mean an extended frame or, with the error flag set, an error frame. Clearing
    // `extended` here exempts the error frame from the range check below, and the mask takes the
    // flag out of its identifier.
    if (frame.extended && (id & kCanErrorFlag)) {
        frame.error = true;
        frame.extended = false;
    }
    frame.id = static_cast<uint32_t>(id & 0x1FFFFFFFu);
    if (frame.extended && id > 0x1FFFFFFFu) {
        why = "identifier " + text.substr(0, hash) + " is out of range";
        return false;
    }
    std::string rest = text.substr(hash + 1);
    if (!rest.empty() && rest[0] == '#') {
        if (rest.size() < 2 || Nibble(rest[1]) < 0) {
            why = "CAN FD frame " + text + " lacks its flag digit";
            return false;
        }
        frame.fd = true;
        frame.fdFlags = static_cast<uint8_t>(Nibble(rest[1]));
        // Converting the length to a code and back accepts just the lengths FD can express: 12
        // returns 12 and passes, while 9 returns 12 and is refused.
        if (!ParseData(rest.substr(2), 64, frame) ||
            LengthOfDlc(DlcOfLength(frame.length)) != frame.length) {
            why = "bad CAN FD data in " + text;
            return false;
        }
        return true;
    }
    if (!rest.empty() && (rest[0] == 'R' || rest[0] == 'r')) {
        frame.remote = true;
        // "R8" asks for 8 bytes and "R" alone for 0; "R9" and "R10" fail.
        if (rest.size() == 2 && Nibble(rest[1]) >= 0 && Nibble(rest[1]) <= 8) {
            frame.length = static_cast<uint8_t>(Nibble(rest[1]));
        } else if (rest.size() != 1) {
            why = "bad remote frame " + text;
            return false;
        }
        return true;
    }
    if (!ParseData(rest, 8, frame)) {
        why = "bad data in " + text;
        return false;
    }
    return true;
}

namespace {

// The channel fields filled by ObjectOfCanFrame are 16 bits wide.
constexpr uint32_t kLastChannel = 0xFFFF;

// N of "canN", or 0 when the name is not of that form.
uint32_t CanNumberChannel(const std::string& name) {
    // Eight characters allow five digits, so std::stoul cannot overflow. "can0" gives 1 and
    // "can65534" gives 65535, the last channel.
    if (name.size() < 4 || name.size() > 8 || name.compare(0, 3, "can") != 0) return 0;
    for (size_t i = 3; i < name.size(); ++i)
        if (name[i] < '0' || name[i] > '9') return 0;
    const unsigned long number = std::stoul(name.substr(3));
    return number < kLastChannel ? static_cast<uint32_t>(number) + 1 : 0;
}

}  // namespace

// A known name keeps its channel. A new "canN" gets N + 1 if that is free, and other names get the
// lowest free channel, so the result depends on the order of calls: if "vcan0" comes first it
// takes 1, and "can0" then gets 2.
uint32_t InterfaceChannels::ChannelOf(const std::string& interface) {
    for (const auto& [name, channel] : names_)
        if (name == interface) return channel;
    const auto taken = [&](uint32_t channel) {
        for (const auto& named : names_)
            if (named.second == channel) return true;
        return false;
    };
    uint32_t channel = CanNumberChannel(interface);
    if (channel == 0 || taken(channel)) {
        channel = 1;
        while (channel <= kLastChannel && taken(channel)) ++channel;
        if (channel > kLastChannel) Fail(interface, "no channel left for this interface");
    }
    names_.emplace_back(interface, channel);
    return channel;
}

// Produces text such as "can0=1 vcan0=2". The space works as separator because names read by
// ParseCandumpLine contain none.
std::string InterfaceChannels::Attribute() const {
    std::string text;
    for (const auto& [name, channel] : names_)
        text += (text.empty() ? "" : " ") + name + "=" + std::to_string(channel);
    return text;
}

// Items that do not end in '=' and a channel from 1 to 65535 are skipped, and the rest still load.
InterfaceChannels InterfaceChannels::FromAttribute(const std::string& text) {
    InterfaceChannels map;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        const std::string item = text.substr(start, end - start);
        // Searching from the end lets a name itself contain '='.
        const size_t equals = item.rfind('=');
        if (equals != std::string::npos && equals > 0 && equals + 1 < item.size() &&
            item.find_first_not_of("0123456789", equals + 1) == std::string::npos &&
            item.size() - equals - 1 <= 5) {
            const unsigned long channel = std::stoul(item.substr(equals + 1));
            if (channel >= 1 && channel <= kLastChannel)
                map.names_.emplace_back(item.substr(0, equals), static_cast<uint32_t>(channel));
        }
        start = end + 1;
    }
    return map;
}

// The channel must be at least 1. One without a stored name falls back to the "canN" numbering, so
// 3 becomes "can2".
std::string InterfaceChannels::InterfaceOf(uint32_t channel) const {
    for (const auto& [name, named] : names_)
        if (named == channel) return name;
    return "can" + std::to_string(channel - 1);
}

}  // namespace travik_cli
