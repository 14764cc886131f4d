// travik export: the objects of a file as CSV tables, JSON lines or a
// candump log.
#include <sys/stat.h>

#include <cstdio>
#include <map>
#include <memory>
#include <vector>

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
#include "TypeNames.h"

namespace travik_cli {

namespace {

const std::string kUsage =
    std::string(
        "usage: travik export FILE --format csv|jsonl|candump [-o OUT|-o DIR] [FILTER]\n\n"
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
        "           measurement start (UTC) plus the object's time; channel n is can{n-1}\n\n"
        "  -o OUT   write to OUT instead of standard output (- is standard output)\n\n"
        "Texts are written as UTF-8; a byte that is not part of valid UTF-8 becomes\n"
        "\\xNN. Payloads are hex.\n\n") +
    kFilterHelp;

enum class Format { Csv, Jsonl, Candump };

Format ParseFormat(const std::optional<std::string>& name) {
    if (!name) UsageFail("--format is missing");
    if (*name == "csv") return Format::Csv;
    if (*name == "jsonl") return Format::Jsonl;
    if (*name == "candump") return Format::Candump;
    UsageFail("unknown format \"" + *name + "\"");
}

bool IsDirectory(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// One table per type in a directory, each opened at its type's first row.
void ExportCsvTables(ObjectFilter& filter, LogReader& reader, const std::string& directory,
                     uint64_t startEpochNs) {
    struct Table {
        CsvTable columns;
        std::unique_ptr<OutputFile> file;
    };
    std::map<uint32_t, Table> tables;
    filter.ForEachMatch(reader, "export", [&](uint64_t timeNs) {
        const uint32_t type = reader.object().objectType;
        Table& table = tables[type];
        if (!table.file) {
            char name[32];
            std::snprintf(name, sizeof name, "%03u-", type);
            table.file = std::make_unique<OutputFile>(
                directory + "/" + name + TypeName(type) + ".csv",
                std::vector<std::string>{reader.path()});
            table.columns.AddType(type);
            table.file->Line(table.columns.HeaderLine());
        }
        table.file->Line(table.columns.Row(timeNs, startEpochNs, reader.object(), reader.capacity()));
        return true;
    });
    for (auto& [type, table] : tables) table.file->Finish();
}

// The types the filter takes from the file, in the order first met.
std::vector<uint32_t> TypesIn(ObjectFilter& filter, const std::string& path) {
    if (filter.HasTypes()) return {filter.types().begin(), filter.types().end()};
    std::vector<uint32_t> types;
    std::vector<bool> seen;
    LogReader reader(path);
    filter.ForEachMatch(reader, "export", [&](uint64_t) {
        const uint32_t type = reader.object().objectType;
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
    std::optional<std::string> out = parser.Option("-o");
    if (const auto longOut = parser.Option("output")) out = longOut;
    ObjectFilter filter(parser);
    const std::string path = parser.Positionals(1, 1)[0];

    LogReader reader(path);
    const uint64_t startEpochNs = StartEpochNs(reader.Statistics());
    if (format == Format::Csv && out && IsDirectory(*out)) {
        ExportCsvTables(filter, reader, *out, startEpochNs);
        return kExitOk;
    }
    CsvTable table;
    if (format == Format::Csv)
        for (uint32_t type : TypesIn(filter, path)) table.AddType(type);
    OutputFile output(out.value_or("-"), {path});
    if (format == Format::Csv) output.Line(table.HeaderLine());
    const uint64_t startUs = startEpochNs / 1000;
    CanFrame frame;
    filter.ForEachMatch(reader, "export", [&](uint64_t timeNs) {
        switch (format) {
            case Format::Csv:
                output.Line(table.Row(timeNs, startEpochNs, reader.object(), reader.capacity()));
                break;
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
