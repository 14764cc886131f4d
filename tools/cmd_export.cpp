// travik export: the objects of a file as CSV, JSON lines or a candump log.
#include <cstdio>

#include "CanObjects.h"
#include "Candump.h"
#include "Cli.h"
#include "Commands.h"
#include "Format.h"
#include "LogReader.h"
#include "ObjectFields.h"
#include "ObjectFilter.h"
#include "Output.h"

namespace travik_cli {

namespace {

const std::string kUsage =
    std::string(
    "usage: travik export FILE --format csv|jsonl|candump [-o OUT] [FILTER]\n\n"
    "  csv      one row per object: time,type,name,size,fields\n"
    "  jsonl    one JSON object per line: time, type, name, size, fields\n"
    "  candump  the CAN and CAN FD frames (types 1, 86, 100, 101) and the CAN\n"
    "           error frames (2, 73, 104) in the log format of Linux can-utils,\n"
    "           \"(1436509052.249713) can0 123#DEADBEEF\"; absolute times are the\n"
    "           measurement start (UTC) plus the object's time; channel n is can{n-1}\n\n"
    "  -o OUT   write to OUT instead of standard output (- is standard output)\n") +
    kFilterHelp;

enum class Format { Csv, Jsonl, Candump };

Format ParseFormat(const std::optional<std::string>& name) {
    if (!name) UsageFail("--format is missing");
    if (*name == "csv") return Format::Csv;
    if (*name == "jsonl") return Format::Jsonl;
    if (*name == "candump") return Format::Candump;
    UsageFail("unknown format \"" + *name + "\"");
}

}  // namespace

int RunExport(const Arguments& args) {
    ArgParser parser(args, kUsage);
    if (parser.HelpWanted()) {
        std::fputs(kUsage.c_str(), stdout);
        return kExitOk;
    }
    const Format format = ParseFormat(parser.Option("format"));
    std::optional<std::string> out = parser.Option("-o");
    if (const auto longOut = parser.Option("output")) out = longOut;
    ObjectFilter filter(parser);
    const std::string path = parser.Positionals(1, 1)[0];

    LogReader reader(path);
    const KTRFileStatistics_t statistics = reader.Statistics();
    const uint64_t startEpochNs = StartEpochNs(statistics);
    const uint64_t startUs = startEpochNs / 1000;
    OutputFile output(out.value_or("-"), {path});
    if (format == Format::Csv) output.Line(kCsvHeader);
    CanFrame frame;
    filter.ForEachMatch(reader, "export", [&](uint64_t timeNs) {
        switch (format) {
            case Format::Csv: output.Line(ObjectCsv(timeNs, reader.object())); break;
            case Format::Jsonl:
                output.Line(ObjectJson(timeNs, startEpochNs, reader.object(), SIZE_MAX));
                break;
            case Format::Candump:
                if (CanFrameOf(reader.object(), timeNs, startUs, frame))
                    output.Line(CandumpLine(frame));
                break;
        }
        return true;
    });
    output.Finish();
    return kExitOk;
}

}  // namespace travik_cli
