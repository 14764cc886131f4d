// travik cut: the objects of a time range in a new file. The time seek
// finds the range's start through the index, so the cost follows the range,
// not the file.
#include <cstdio>
#include <string>

#include "Cli.h"
#include "Commands.h"
#include "CompressionThreads.h"
#include "FileCopy.h"
#include "LogReader.h"
#include "LogWriter.h"
#include "ObjectFilter.h"

namespace travik_cli {

namespace {

// Joins a source, a filter and a writer: ReadSource supplies the header values and annotations,
// ForEachMatch positions the reader on matching objects, and the writer takes each one that
// CopiedAsObject accepts. Header values and annotations go to the output before the first object.
const std::string kUsage =
    std::string(
        "usage: travik cut IN -o OUT --from T --to T [FILTER] [--threads N]\n\n"
        "Writes OUT with the objects of IN that the filter takes (at least --from or\n"
        "--to), found with the time seek: IN is not read from its start. OUT keeps\n"
        "IN's application, compression level and measurement start, its comment\n"
        "attributes and metadata records, and gets an index of its own; the objects\n"
        "keep their times.\n\n") +
    kFilterHelp + kThreadsHelp;

}  // namespace

int RunCut(const Arguments& args) {
    ArgParser parser(args, kUsage);
    if (parser.HelpWanted()) {
        std::fputs(kUsage.c_str(), stdout);
        return kExitOk;
    }
    const std::optional<std::string> out = OutputOption(parser);
    ObjectFilter filter(parser);
    const unsigned threads = ThreadsOption(parser);
    const std::string in = parser.Positionals(1, 1)[0];
    // Both usage checks come before the input is read and the LogWriter is constructed, so a wrong
    // command line starts no output.
    if (!out) UsageFail("-o OUT is missing");
    if (!filter.HasRange()) UsageFail("cut needs --from or --to");

    const SourceFile source = ReadSource(in);
    LogReader reader(in);
    LogWriter writer(*out, {in}, threads);
    TakeHeaderValues(source.header, writer.handle());
    WriteAnnotations(source.attributes, source.metadata, writer.handle(), *out);
    ObjectCopy copy;
    uint64_t objects = 0;
    filter.ForEachMatch(reader, "cut", [&](uint64_t) {
        // Objects refused here are neither written nor counted, so the printed number can be lower
        // than the number of filter matches.
        if (CopiedAsObject(reader.object())) {
            writer.Write(copy.Of(reader));
            ++objects;
        }
        return true;
    });
    // The summary follows Close, so it is printed only after the output has been finished.
    writer.Close();
    std::printf("%s: %llu objects from %s\n", out->c_str(),
                static_cast<unsigned long long>(objects), in.c_str());
    return kExitOk;
}

}  // namespace travik_cli
