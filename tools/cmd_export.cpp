// travik export: the objects of a file as CSV tables, JSON lines or a
// candump log.
#include <sys/stat.h>

#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "Annotations.h"
#include "CanObjects.h"
#include "Candump.h"
#include "Cli.h"
#include "Commands.h"
#include "CsvTable.h"
#include "Format.h"
#include "LogReader.h"
#include "ObjectFields.h"
#include "ObjectFilter.h"
#include "Output.h"
#include "PcapFile.h"
#include "PcapFrames.h"
#include "TypeNames.h"

namespace travik_cli {

namespace {

// Sends the matches of one filter to one of several outputs. Pcap output and CSV into a directory
// have functions of their own, which open files as matching objects turn up; the other forms share
// a single OutputFile and one walk in RunExport. A single CSV table needs its columns before its
// first row, so TypesIn settles the types beforehand. Object times count from the measurement
// start, and the start epoch is added where absolute times are needed.
const std::string kUsage =
    std::string(
        "usage: travik export FILE --format csv|jsonl|candump|pcap [-o OUT|-o DIR] [FILTER]\n\n"
        "  csv      a table: one row per object, one column per field (time,\n"
        "           time_ns, utc, type, type_name, size, then the record's fields as\n"
        "           the public header names them). With -o DIR, an existing\n"
        "           directory, one table per type, DIR/TYPE-NAME.csv; else one table\n"
        "           with the columns of every type it holds, which reads FILE twice\n"
        "           unless --type names the types.\n"
        "  jsonl    one JSON object per line: time, utc, type, name, size, fields\n"
        "  candump  the CAN and CAN FD frames (types 1, 86, 100, 101) and the CAN\n"
        "           error frames (2, 73, 104) in the log format of Linux can-utils,\n"
        "           \"(1436509052.249713) can0 123#DEADBEEF\"; absolute times are the\n"
        "           measurement start (UTC) plus the object's time; channel n is the\n"
        "           interface the attribute \"candump interfaces\" names, else can{n-1}\n"
        "  pcap     the frames with nanosecond times: CAN, CAN FD and CAN error frames\n"
        "           as LINKTYPE_CAN_SOCKETCAN, Ethernet frames (type 71) as\n"
        "           LINKTYPE_ETHERNET. pcap has one link type per file (libpcap here\n"
        "           writes no pcapng) and no channels: -o DIR, an existing directory,\n"
        "           writes DIR/can.pcap and DIR/ethernet.pcap; -o OUT the CAN frames,\n"
        "           or the Ethernet frames when --type takes only type 71\n\n"
        "  -o OUT   write to OUT instead of standard output (- is standard output)\n\n"
        "Texts are written as UTF-8; a byte that is not part of valid UTF-8 becomes\n"
        "\\xNN. Payloads are hex.\n\n") +
    kFilterHelp;

enum class Format { Csv, Jsonl, Candump, Pcap };

Format ParseFormat(const std::optional<std::string>& name) {
    if (!name) UsageFail("--format is missing");
    if (*name == "csv") return Format::Csv;
    if (*name == "jsonl") return Format::Jsonl;
    if (*name == "candump") return Format::Candump;
    if (*name == "pcap") return Format::Pcap;
    UsageFail("unknown format \"" + *name + "\"");
}

// Because stat follows symbolic links, a link to a directory counts as one. A path that does not
// exist gives false and is then used as the name of an output file.
bool IsDirectory(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// One table per type in a directory, each opened at its type's first row.
void ExportCsvTables(ObjectFilter& filter, LogReader& reader, const std::string& directory,
                     uint64_t startEpochNs) {
    // Keeps a type's columns together with the file they describe. The file pointer stays null
    // until the first row of that type arrives.
    struct Table {
        CsvTable columns;
        std::unique_ptr<OutputFile> file;
    };
    std::map<uint32_t, Table> tables;
    filter.ForEachMatch(reader, "export", [&](uint64_t timeNs) {
        const uint32_t type = reader.object().objectType;
        // The map creates an empty Table when a type is first met, and the null file pointer then
        // triggers the setup below.
        Table& table = tables[type];
        if (!table.file) {
            char name[32];
            // Padding to three digits makes the file names sort by type number: type 1 gives
            // "001-" and type 100 gives "100-". Larger numbers keep all their digits and still fit
            // the buffer.
            std::snprintf(name, sizeof name, "%03u-", type);
            table.file =
                std::make_unique<OutputFile>(directory + "/" + name + TypeName(type) + ".csv",
                                             std::vector<std::string>{reader.path()});
            // The columns must be added before the header line is written, since the rows that
            // follow are made from the same column set.
            table.columns.AddType(type);
            table.file->Line(table.columns.HeaderLine());
        }
        table.file->Line(
            table.columns.Row(timeNs, startEpochNs, reader.object(), reader.capacity()));
        return true;
    });
    // Objects of different types may alternate, so every table stays open until the walk has
    // ended.
    for (auto& [type, table] : tables) table.file->Finish();
}

// The packet of an object in a pcap file of `link`; false for objects that
// have none there.
bool PacketOf(const KTRObjectHeaderBase_t& object, int link, std::vector<uint8_t>& packet) {
    if (link == kLinkTypeEthernet) return EthernetPacketOf(object, packet);
    CanFrame frame;
    // The time and start arguments are 0 because the packet bytes are made without a time;
    // ExportPcap gives the time to PcapWriter::Write separately.
    if (!CanFrameOf(object, 0, 0, frame)) return false;
    packet = SocketCanPacket(frame);
    return true;
}

void ExportPcap(ObjectFilter& filter, LogReader& reader, const std::optional<std::string>& out,
                uint64_t startEpochNs) {
    // links, names and writers are parallel: the same index gives the link type, path and writer
    // of one output.
    std::vector<int> links;
    std::vector<std::string> names;
    if (out && IsDirectory(*out)) {
        links = {kLinkTypeCanSocketCan, kLinkTypeEthernet};
        names = {*out + "/can.pcap", *out + "/ethernet.pcap"};
    } else {
        // The set must equal {71} exactly. Asking for type 71 together with another type selects
        // the CAN link, and so does a filter without types.
        const bool ethernet = filter.HasTypes() && filter.types() == std::set<uint32_t>{71};
        links = {ethernet ? kLinkTypeEthernet : kLinkTypeCanSocketCan};
        names = {out.value_or("-")};
    }
    // The writers start as null and are made at the first packet for their link, so in a directory
    // a link type without frames leaves no new file.
    std::vector<std::unique_ptr<PcapWriter>> writers(links.size());
    std::vector<uint8_t> packet;
    filter.ForEachMatch(reader, "export", [&](uint64_t timeNs) {
        for (size_t i = 0; i < links.size(); ++i) {
            // Each object is offered to each link in turn; one that has no packet for a link is
            // skipped for that link only.
            if (!PacketOf(reader.object(), links[i], packet)) continue;
            if (!writers[i])
                writers[i] = std::make_unique<PcapWriter>(
                    names[i], std::vector<std::string>{reader.path()}, links[i]);
            writers[i]->Write(startEpochNs + timeNs, packet);
        }
        return true;
    });
    // A single output is written even when no frame went into it.
    if (links.size() == 1 && !writers[0])
        writers[0] = std::make_unique<PcapWriter>(names[0], std::vector<std::string>{reader.path()},
                                                  links[0]);
    for (const auto& writer : writers)
        if (writer) writer->Finish();
}

// The types the filter takes from the file, in the order first met.
std::vector<uint32_t> TypesIn(ObjectFilter& filter, const std::string& path) {
    // Types named on the command line are used as they are, which saves a pass over the file. A
    // named type that does not occur in it still gets its columns.
    if (filter.HasTypes()) return {filter.types().begin(), filter.types().end()};
    std::vector<uint32_t> types;
    std::vector<bool> seen;
    LogReader reader(path);
    filter.ForEachMatch(reader, "export", [&](uint64_t) {
        const uint32_t type = reader.object().objectType;
        // seen is indexed by type number and grows on demand: meeting type 100 first makes it 101
        // entries long, so index 100 is valid.
        if (seen.size() <= type) seen.resize(type + 1, false);
        if (!seen[type]) types.push_back(type);
        seen[type] = true;
        return true;
    });
    return types;
}

}  // namespace

int RunExport(const Arguments& args) {
    ArgParser parser(args, kUsage);
    if (parser.HelpWanted()) {
        std::fputs(kUsage.c_str(), stdout);
        return kExitOk;
    }
    const Format format = ParseFormat(parser.Option("format"));
    const std::optional<std::string> out = OutputOption(parser);
    ObjectFilter filter(parser);
    const std::string path = parser.Positionals(1, 1)[0];

    LogReader reader(path);
    const uint64_t startEpochNs = StartEpochNs(reader.Statistics());
    // Pcap and directory output return before the OutputFile below is made, so a directory is not
    // opened there as if it were a file.
    if (format == Format::Pcap) {
        ExportPcap(filter, reader, out, startEpochNs);
        return kExitOk;
    }
    if (format == Format::Csv && out && IsDirectory(*out)) {
        ExportCsvTables(filter, reader, *out, startEpochNs);
        return kExitOk;
    }
    CsvTable table;
    // TypesIn reads through a LogReader of its own, so the reader here has not been advanced when
    // the rows are written.
    if (format == Format::Csv)
        for (uint32_t type : TypesIn(filter, path)) table.AddType(type);
    OutputFile output(out.value_or("-"), {path});
    if (format == Format::Csv) output.Line(table.HeaderLine());
    // Candump times are in microseconds. The division drops the remainder, so a start of 1500999
    // ns becomes 1500 us.
    const uint64_t startUs = startEpochNs / 1000;
    InterfaceChannels interfaces;
    // If the attribute occurs more than once, the last one replaces the earlier maps. Without it,
    // the default InterfaceChannels supplies the names.
    for (const Attribute& attribute : ReadAttributes(reader.handle())) {
        if (WideFromUtf8(attribute.first) == kInterfacesAttribute)
            interfaces = InterfaceChannels::FromAttribute(attribute.second);
    }
    CanFrame frame;
    std::string line;  // one for all lines, so that none allocates
    std::vector<std::string> interfaceNames;  // by channel, each looked up once
    filter.ForEachMatch(reader, "export", [&](uint64_t timeNs) {
        switch (format) {
            case Format::Csv:
                output.Line(table.Row(timeNs, startEpochNs, reader.object(), reader.capacity()));
                break;
            case Format::Jsonl:
                // SIZE_MAX as the limit keeps payloads whole, where dump passes a small one.
                output.Line(ObjectJson(timeNs, startEpochNs, reader.object(), SIZE_MAX));
                break;
            case Format::Candump:
                // Objects that are not CAN frames produce no line in this format.
                if (CanFrameOf(reader.object(), timeNs, startUs, frame)) {
                    line.clear();
                    // An entry at index n needs n + 1 entries: channel 3 grows the vector to 4.
                    // The new entries are empty, which marks names not looked up yet.
                    if (interfaceNames.size() <= frame.channel)
                        interfaceNames.resize(frame.channel + 1);
                    // The reference is taken after the resize, because growing the vector can move
                    // its strings.
                    std::string& name = interfaceNames[frame.channel];
                    if (name.empty()) name = interfaces.InterfaceOf(frame.channel);
                    AppendCandumpLine(line, frame, name);
                    output.Line(line);
                }
                break;
            // RunExport has already returned for this format, so the case only completes the
            // switch.
            case Format::Pcap: break;
        }
        return true;
    });
    output.Finish();
    return kExitOk;
}

}  // namespace travik_cli
