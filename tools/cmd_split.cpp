// travik split: consecutive files that together hold every object once, in
// file order, each complete with the source's header values, attributes and
// metadata.
#include <cstdio>
#include <memory>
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

const std::string kUsage =
    std::string(
        "usage: travik split IN (--every D | --size S | --objects N) -o PATTERN [FILTER]\n"
        "                    [--threads N]\n\n"
        "Writes the objects of IN that the filter takes into consecutive files named\n"
        "by PATTERN, which holds one %d (with a width: 'part-%03d.tlog'), counting\n"
        "from 0. Each part keeps IN's header values, comment attributes and metadata\n"
        "records; the objects keep their times.\n\n"
        "  --every D    a new part when an object reaches the next multiple of D\n"
        "               since the measurement start: 90, 90s, 10m, 2h\n"
        "  --size S     a new part once a part's objects reach S bytes (their sizes\n"
        "               before compression): 500MB, 64k, 1G\n"
        "  --objects N  N objects per part\n\n") +
    kFilterHelp + kThreadsHelp;

// Decides what ends a part and so the unit of limit in RunSplit: nanoseconds for Every, bytes for
// Size, a plain count for Objects.
enum class Rule { Every, Size, Objects };

// Multiplies the number by the scale of the first suffix in units that the text ends with. The
// order of units matters at its end: an empty suffix matches every non-empty text, so it must come
// last, and the last scale also serves text that matches no suffix. "10m" with the time units
// gives 10 * 60000000000 ns, "90" falls through to the seconds, and "64k" with the size units
// gives 65536 bytes.
uint64_t WithUnit(const std::string& text, const std::string& option,
                  const std::vector<std::pair<std::string, uint64_t>>& units) {
    for (const auto& [suffix, scale] : units) {
        // Strictly longer, so a suffix alone, such as "m", is not cut down to an empty number but
        // reaches ParseUnsigned whole.
        if (text.size() > suffix.size() &&
            text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0) {
            return ParseUnsigned(text.substr(0, text.size() - suffix.size()), option) * scale;
        }
    }
    return ParseUnsigned(text, option) * units.back().second;
}

// One %d conversion, optionally with a zero flag and width; %% for a %.
void CheckPattern(const std::string& pattern) {
    int conversions = 0;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') continue;
        // For %% the index now stands on the second %, and the loop's own step moves past it, so
        // that % does not start a conversion.
        if (++i < pattern.size() && pattern[i] == '%') continue;
        while (i < pattern.size() && pattern[i] >= '0' && pattern[i] <= '9') ++i;
        // A % at the very end of the pattern lands here too, as the index has then reached the
        // size.
        if (i >= pattern.size() || pattern[i] != 'd')
            UsageFail("-o PATTERN may hold only %d (with a width) and %%");
        ++conversions;
    }
    if (conversions != 1) UsageFail("-o PATTERN needs exactly one %d, such as part-%03d.tlog");
}

// Uses the pattern itself as the format string, so CheckPattern must have accepted it: any other
// conversion would make snprintf read an argument that is not passed. "part-%03d.tlog" and part 7
// give "part-007.tlog".
std::string PartName(const std::string& pattern, uint64_t part) {
    std::vector<char> name(pattern.size() + 32);
    std::snprintf(name.data(), name.size(), pattern.c_str(), static_cast<int>(part));
    return name.data();
}

}  // namespace

int RunSplit(const Arguments& args) {
    ArgParser parser(args, kUsage);
    if (parser.HelpWanted()) {
        // Written with fputs because the text holds %d and %03d, which printf would take for
        // conversions.
        std::fputs(kUsage.c_str(), stdout);
        return kExitOk;
    }
    const std::optional<std::string> out = OutputOption(parser);
    const auto every = parser.Option("every");
    const auto size = parser.Option("size");
    const auto objects = parser.Option("objects");
    ObjectFilter filter(parser);
    const unsigned threads = ThreadsOption(parser);
    const std::string in = parser.Positionals(1, 1)[0];
    if (!out) UsageFail("-o PATTERN is missing");
    CheckPattern(*out);
    // Each option counts as 0 or 1, so the sum rejects both none and several.
    if (bool(every) + bool(size) + bool(objects) != 1)
        UsageFail("split needs one of --every, --size and --objects");
    Rule rule = Rule::Objects;
    uint64_t limit = 0;
    if (every) {
        rule = Rule::Every;
        limit = WithUnit(*every, "--every",
                         {{"h", 3600000000000ull}, {"m", 60000000000ull}, {"s", 1000000000ull}});
    } else if (size) {
        rule = Rule::Size;
        limit = WithUnit(*size, "--size",
                         {{"GB", 1ull << 30},
                          {"G", 1ull << 30},
                          {"MB", 1ull << 20},
                          {"M", 1ull << 20},
                          {"kB", 1ull << 10},
                          {"k", 1ull << 10},
                          {"", 1}});
    } else {
        limit = ParseUnsigned(*objects, "--objects");
    }
    // The Every rule divides by limit, and with the other two a limit of 0 would make every part
    // full at once.
    if (limit == 0) UsageFail("the part size must not be 0");

    const SourceFile source = ReadSource(in);
    LogReader reader(in);
    std::unique_ptr<LogWriter> writer;
    std::string partPath;
    uint64_t parts = 0;
    uint64_t inPart = 0;  // objects, bytes or the part's time slot
    uint64_t total = 0;
    ObjectCopy copy;
    uint64_t count = 0;  // objects in the part
    // Does nothing while no part is open, so it can run before the first part as well as after the
    // last object.
    const auto finishPart = [&] {
        if (!writer) return;
        writer->Close();
        writer.reset();
        std::printf("%s: %llu objects\n", partPath.c_str(), static_cast<unsigned long long>(count));
    };
    filter.ForEachMatch(reader, "split", [&](uint64_t timeNs) {
        const KTRObjectHeaderBase_t& object = reader.object();
        // Objects skipped here neither count towards a limit nor open a part.
        if (!CopiedAsObject(object)) return true;
        // Tested before the object is written, so the object that finds the part full becomes the
        // first of the next one. With --size 100 and objects of 60 bytes, a part takes two (120
        // bytes) and the third starts a new file. With --every 10s, an object at 9.9 s is in slot
        // 0 and one at 10 s in slot 1; an object from an earlier slot stays in the current part.
        const bool full = rule == Rule::Every  ? timeNs / limit > inPart
                          : rule == Rule::Size ? inPart >= limit
                                               : count >= limit;
        // Parts are opened only for an object at hand, so empty time slots leave no empty files
        // and no gaps in the numbering.
        if (!writer || full) {
            finishPart();
            partPath = PartName(*out, parts++);
            writer = std::make_unique<LogWriter>(partPath, std::vector<std::string>{in}, threads);
            TakeHeaderValues(source.header, writer->handle());
            WriteAnnotations(source.attributes, source.metadata, writer->handle(), partPath);
            count = 0;
            inPart = rule == Rule::Every ? timeNs / limit : 0;
        }
        writer->Write(copy.Of(reader));
        ++count;
        ++total;
        if (rule == Rule::Size) inPart += object.objectSize;
        return true;
    });
    // The loop closes a part only when the next one starts, so the last is closed here. If nothing
    // matched, no file exists and the summary shows 0 files.
    finishPart();
    std::printf("%llu objects of %s in %llu files\n", static_cast<unsigned long long>(total),
                in.c_str(), static_cast<unsigned long long>(parts));
    return kExitOk;
}

}  // namespace travik_cli
