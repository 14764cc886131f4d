// travik dump: the objects of a file in file order, one line each.
#include <cstdio>
#include <string>

#include "Cli.h"
#include "Commands.h"
#include "Format.h"
#include "LogReader.h"
#include "ObjectFields.h"
#include "ObjectFilter.h"
#include "Output.h"

namespace travik_cli {

namespace {

// Formats each object the filter takes as one line, in text or JSON, and writes it to buffered
// standard output. The callback's return value steers the walk: true asks for the next match,
// false ends it, which is how the limit works.
const std::string kUsage =
    std::string("usage: travik dump FILE [FILTER] [--limit N] [--absolute] [--json]\n\n"
                "One line per object in file order: the time in seconds since the\n"
                "measurement start, the type number and name, the size, and the fields\n"
                "that can be decoded (texts as text, payloads as hex, cut after 32 bytes;\n"
                "other records as the hex of their body).\n\n"
                "  --limit N     stop after N objects\n"
                "  --absolute    absolute times, ISO 8601 UTC, in place of seconds\n"
                "  --json        one JSON object per line, with \"utc\", the absolute time\n") +
    kFilterHelp;

// The usage text above states this number too, so the two must change together.
constexpr size_t kDumpHexLimit = 32;

}  // namespace

int RunDump(const Arguments& args) {
    ArgParser parser(args, kUsage);
    if (parser.HelpWanted()) {
        std::fputs(kUsage.c_str(), stdout);
        return kExitOk;
    }
    const bool json = parser.Flag("json");
    const bool absolute = parser.Flag("absolute");
    const auto limitText = parser.Option("limit");
    ObjectFilter filter(parser);
    const std::string path = parser.Positionals(1, 1)[0];
    // Without --limit the bound is the largest 64-bit value, so the callback needs no separate
    // case for it.
    const uint64_t limit = limitText ? ParseUnsigned(*limitText, "--limit") : UINT64_MAX;

    LogReader reader(path);
    const uint64_t startEpochNs = StartEpochNs(reader.Statistics());
    uint64_t shown = 0;
    // The callback tests the limit only after printing an object, so 0 has to be handled before
    // the walk.
    if (limit == 0) return kExitOk;
    BufferStandardOutput();
    filter.ForEachMatch(reader, "dump", [&](uint64_t timeNs) {
        const KTRObjectHeaderBase_t& object = reader.object();
        std::string line;
        if (json) {
            line = ObjectJson(timeNs, startEpochNs, object, kDumpHexLimit);
        } else {
            line = ObjectText(timeNs, object, kDumpHexLimit);
            // The text line begins with the time in seconds. Seconds is called again to learn how
            // many characters to replace.
            if (absolute) line.replace(0, Seconds(timeNs).size(), IsoTime(startEpochNs + timeNs));
        }
        // The unlocked calls skip the stream lock for each line; they require that no other thread
        // uses stdout meanwhile.
        fwrite_unlocked(line.data(), 1, line.size(), stdout);
        fputc_unlocked('\n', stdout);
        // With a limit of 2, the first object gives 1 < 2 and goes on, the second gives 2 < 2 and
        // stops.
        return ++shown < limit;
    });
    return kExitOk;
}

}  // namespace travik_cli
