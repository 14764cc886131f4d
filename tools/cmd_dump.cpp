// travik dump: the objects of a file in file order, one line each.
#include <cstdio>
#include <set>

#include "Cli.h"
#include "Commands.h"
#include "LogReader.h"
#include "ObjectFields.h"
#include "Progress.h"
#include "TypeNames.h"

namespace travik_cli {

namespace {

const char kUsage[] =
    "usage: travik dump FILE [--from SECONDS] [--to SECONDS] [--type TYPE]... [--limit N] "
    "[--json]\n\n"
    "One line per object in file order: the time in seconds since the\n"
    "measurement start, the type number and name, the size, and the fields\n"
    "that can be decoded (texts as text, payloads as hex, cut after 32 bytes;\n"
    "other records as the hex of their body).\n\n"
    "  --from S   start at the first object at or after S seconds (by the index)\n"
    "  --to S     leave out objects later than S seconds\n"
    "  --type T   only these types: numbers or names, several or comma-separated\n"
    "  --limit N  stop after N objects\n"
    "  --json     one JSON object per line\n";

constexpr size_t kDumpHexLimit = 32;

}  // namespace

int RunDump(const Arguments& args) {
    ArgParser parser(args, kUsage);
    if (parser.HelpWanted()) {
        std::fputs(kUsage, stdout);
        return kExitOk;
    }
    const bool json = parser.Flag("json");
    const auto from = parser.Option("from");
    const auto to = parser.Option("to");
    const auto limitText = parser.Option("limit");
    const std::set<uint32_t> types = ParseTypes(parser.Options("type"));
    const std::string path = parser.Positionals(1, 1)[0];
    const uint64_t fromNs = from ? ParseSeconds(*from, "--from") : 0;
    const uint64_t toNs = to ? ParseSeconds(*to, "--to") : UINT64_MAX;
    const uint64_t limit = limitText ? ParseUnsigned(*limitText, "--limit") : UINT64_MAX;

    LogReader reader(path);
    if (from && !reader.SeekTime(fromNs)) return kExitOk;  // nothing that late
    Progress progress("dump", reader.Statistics().objectCount);
    uint64_t shown = 0;
    uint64_t done = 0;
    while (shown < limit && reader.Next()) {
        progress.Update(++done);
        const KTRObjectHeaderBase_t& object = reader.object();
        const uint64_t timeNs = reader.TimeNs();
        if (timeNs < fromNs || timeNs > toNs ||
            (!types.empty() && types.count(object.objectType) == 0))
            continue;
        const std::string line = json ? ObjectJson(timeNs, object, kDumpHexLimit)
                                      : ObjectText(timeNs, object, kDumpHexLimit);
        std::fputs(line.c_str(), stdout);
        std::fputc('\n', stdout);
        ++shown;
    }
    if (shown < limit && reader.StoppedEarly()) {
        Fail(path, "reading stopped after " + std::to_string(reader.Statistics().objectsRead) +
                       " objects: the file is damaged there (see travik verify)");
    }
    return kExitOk;
}

}  // namespace travik_cli
