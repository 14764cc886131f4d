// travik import: a new log file from a can-utils candump log or a pcap file.
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iostream>

#include "CanObjects.h"
#include "Candump.h"
#include "Cli.h"
#include "Commands.h"
#include "CompressionThreads.h"
#include "FileChecks.h"
#include "Format.h"
#include "LogWriter.h"
#include "PcapFile.h"
#include "PcapFrames.h"
#include "Progress.h"
#include "travik.h"

namespace travik_cli {

namespace {

// Turns foreign frames into log objects in one pass: a line or packet is parsed into a frame,
// StartTime converts its absolute time into an object time, and the LogWriter takes the object.
// RunImport checks the arguments and the input, creates the output and picks the loop for the
// format. The first frame also fixes the measurement start, so it is set inside the loops and not
// beforehand. A frame that cannot be parsed ends the import with its line or packet number.
const std::string kUsage =
    std::string(
        "usage: travik import candump LOG -o FILE [--threads N]\n"
        "       travik import pcap PCAP -o FILE [--channel N] [--threads N]\n\n"
        "Reads a candump log of Linux can-utils (classic, CAN FD, remote and error\n"
        "frames), or a pcap file of CAN frames (LINKTYPE_CAN_SOCKETCAN) or Ethernet\n"
        "frames (LINKTYPE_ETHERNET), into a new log file; LOG or PCAP - is standard\n"
        "input. The measurement starts at the first frame's time (UTC, whole\n"
        "milliseconds; the objects' times carry the rest, to the nanosecond for\n"
        "pcap). Classic frames become objects of type 1, FD frames type 100, error\n"
        "frames type 73 (with the error class in the identifier), Ethernet frames\n"
        "type 71. The file gets an index and the attribute \"Imported from\".\n\n"
        "candump: interface canN becomes channel N+1; any other name, or a canN\n"
        "whose channel another name took, the lowest free channel. The map is kept\n"
        "as the attribute \"candump interfaces\" (\"can0=1 vcan0=2\"), which\n"
        "export --format candump uses for the names.\n"
        "pcap holds no channels: --channel N (1) gives every frame its channel.\n\n") +
    kThreadsHelp;

// A path that stat cannot examine gives 0, the same value ImportCandump passes to Progress for
// standard input.
uint64_t FileLength(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 ? static_cast<uint64_t>(status.st_size) : 0;
}

// The measurement start, at the first frame's time in whole milliseconds.
class StartTime {
public:
    // The object time of a frame at `epochNs`; fails for frames older than
    // the first one.
    uint64_t ObjectTimeNs(HANDLE file, uint64_t epochNs, const std::string& where) {
        if (!set_) {
            // Integer division rounds down to a whole millisecond, the finest step SYSTEMTIME can
            // hold. A first frame at 1234567890 ns starts the measurement at 1234000000 ns and
            // gets the object time 567890 ns.
            startNs_ = epochNs / 1000000 * 1000000;
            const SYSTEMTIME start = SystemTimeFromEpochMilliseconds(int64_t(startNs_ / 1000000));
            TRSetMeasurementStartTime(file, &start);
            set_ = true;
        }
        // The comparison is with the rounded start, so a frame from the same millisecond as the
        // first one passes. Anything earlier must fail here, as the unsigned subtraction below
        // would wrap to a huge time.
        if (epochNs < startNs_) Fail(where, "the frame is older than the first one");
        return epochNs - startNs_;
    }

private:
    // A separate flag is needed because 0 is itself a possible start time.
    bool set_ = false;
    uint64_t startNs_ = 0;
};

uint64_t ImportCandump(std::istream& log, const std::string& logPath, LogWriter& file) {
    Progress progress("import", logPath == "-" ? 0 : FileLength(logPath));
    std::string line;
    uint64_t lineNumber = 0;
    uint64_t bytesRead = 0;
    uint64_t frames = 0;
    StartTime start;
    InterfaceChannels interfaces;
    std::vector<uint64_t> record;
    CanFrame frame;
    std::string interface;
    std::string why;
    while (std::getline(log, line)) {
        ++lineNumber;
        // The added 1 stands for the newline that getline removes, which keeps the progress in
        // step with the file length.
        bytesRead += line.size() + 1;
        progress.Update(bytesRead);
        // Blank lines are skipped after being counted, so the line numbers in error messages match
        // the log.
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        const std::string where = logPath + ":" + std::to_string(lineNumber);
        if (!ParseCandumpLine(line, frame, interface, why)) Fail(where, why);
        // A candump line names an interface, so the channel comes from the map, which keeps its
        // state from line to line.
        frame.channel = interfaces.ChannelOf(interface);
        // Candump times are in microseconds and StartTime works in nanoseconds, hence the factor
        // of 1000.
        const uint64_t timeNs = start.ObjectTimeNs(file.handle(), frame.timeUs * 1000, where);
        file.Write(ObjectOfCanFrame(frame, timeNs, record));
        ++frames;
    }
    // getline ends the loop both at the end of the input and on a read error; bad() tells the
    // error apart, so a partly read log is not taken as complete.
    if (log.bad()) Fail(logPath, "cannot read");
    // The map is stored after the loop because any line can add another interface to it.
    TRSetCommentAttributeString(file.handle(), kInterfacesAttribute,
                                WideFromUtf8(interfaces.Attribute()).c_str());
    return frames;
}

uint64_t ImportPcap(const std::string& path, uint16_t channel, LogWriter& file) {
    PcapReader pcap(path);
    const int link = pcap.linkType();
    // The link type holds for the whole pcap file, so it is checked once, before the first packet
    // is read.
    if (link != kLinkTypeCanSocketCan && link != kLinkTypeEthernet) {
        Fail(path, "holds packets of link type " + std::to_string(link) +
                       ", not CAN (227) or Ethernet (1)");
    }
    StartTime start;
    std::vector<uint64_t> record;
    KTREthernetFrame_t ethernet;
    CanFrame frame;
    std::string why;
    uint64_t epochNs = 0;
    const uint8_t* bytes = nullptr;
    size_t length = 0;
    uint64_t frames = 0;
    while (pcap.Next(epochNs, bytes, length)) {
        // frames counts the packets already written, so adding 1 gives the number of the current
        // one, starting at 1.
        const std::string where = path + ": packet " + std::to_string(frames + 1);
        const uint64_t timeNs = start.ObjectTimeNs(file.handle(), epochNs, where);
        if (link == kLinkTypeEthernet) {
            if (!EthernetObjectOf(bytes, length, timeNs, channel, ethernet, why)) Fail(where, why);
            file.Write(&ethernet.header.base);
        } else {
            if (!CanFrameOfPacket(bytes, length, frame, why)) Fail(where, why);
            // The channel is set after parsing, from the command line, since the packet has none
            // to offer.
            frame.channel = channel;
            file.Write(ObjectOfCanFrame(frame, timeNs, record));
        }
        ++frames;
    }
    return frames;
}

}  // namespace

int RunImport(const Arguments& args) {
    ArgParser parser(args, kUsage);
    if (parser.HelpWanted()) {
        std::fputs(kUsage.c_str(), stdout);
        return kExitOk;
    }
    const std::optional<std::string> out = OutputOption(parser);
    const auto channelText = parser.Option("channel");
    const unsigned threads = ThreadsOption(parser);
    const Arguments positionals = parser.Positionals(2, 2);
    const std::string& format = positionals[0];
    if (format != "candump" && format != "pcap")
        UsageFail("unknown import format \"" + format + "\"");
    if (!out) UsageFail("-o FILE is missing");
    if (channelText && format != "pcap")
        UsageFail("--channel is for pcap, candump names its interfaces");
    const uint64_t channel = channelText ? ParseUnsigned(*channelText, "--channel") : 1;
    // The range is checked on the 64-bit value, before the cast to uint16_t further down.
    // Otherwise 65537 would be cut to 1.
    if (channel < 1 || channel > 0xFFFF) UsageFail("--channel must be 1 to 65535");
    const std::string& inPath = positionals[1];

    std::ifstream log;
    if (inPath != "-") RequireReadable(inPath);
    // The stream is opened only for a candump file: PcapReader takes the path itself, and standard
    // input is read through std::cin.
    if (format == "candump" && inPath != "-") {
        log.open(inPath, std::ios::binary);
        if (!log) Fail(inPath, "cannot open");
    }
    // The input has been checked by now, so an unreadable input file fails before the writer is
    // constructed.
    LogWriter file(*out, {inPath}, threads);
    SetToolApplication(file.handle());
    const std::string shown = inPath == "-" ? "standard input" : inPath;
    TRSetCommentAttributeString(
        file.handle(), L"Imported from",
        WideFromUtf8(format + (format == "pcap" ? " file " : " log ") + shown).c_str());
    const uint64_t frames = format == "pcap"
                                ? ImportPcap(inPath, static_cast<uint16_t>(channel), file)
                                : ImportCandump(inPath == "-" ? std::cin : log, inPath, file);
    // This check stands before Close, so an input without frames ends in failure and prints no
    // summary.
    if (frames == 0) Fail(inPath, "holds no frames");
    file.Close();
    std::printf("%s: %llu frames from %s\n", out->c_str(), static_cast<unsigned long long>(frames),
                shown.c_str());
    return kExitOk;
}

}  // namespace travik_cli
