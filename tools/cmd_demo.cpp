// travik demo: the realistic recording of the main job, written to a file.
#include <cstdio>

#include "Cli.h"
#include "Commands.h"
#include "LogWriter.h"
#include "TraceGenerator.h"
#include "travik.h"

namespace travik_cli {

namespace {

// Builds a sample log from generated objects: the header values, start time, attributes and
// metadata are set first, then a TraceGenerator supplies objects until its time reaches the
// requested duration. The duration and the seed are the only inputs that vary the recording.
const char kUsage[] =
    "usage: travik demo FILE [--seconds N] [--seed S]\n\n"
    "Records N seconds (60 by default) of realistic traffic: CAN and CAN FD\n"
    "frames from 60 identifiers, LIN and Ethernet frames and environment\n"
    "variables, with three comment attributes and a metadata record that\n"
    "describes the channels.\n";

const char kChannelDescription[] =
    "{\"channels\": [{\"bus\": \"CAN\", \"number\": 1}, {\"bus\": \"CAN\", \"number\": 2},"
    " {\"bus\": \"CAN FD\", \"number\": 3}, {\"bus\": \"LIN\", \"number\": 1},"
    " {\"bus\": \"Ethernet\", \"number\": 1}]}";

}  // namespace

int RunDemo(const Arguments& args) {
    ArgParser parser(args, kUsage);
    if (parser.HelpWanted()) {
        std::fputs(kUsage, stdout);
        return kExitOk;
    }
    const auto seconds = parser.Option("seconds");
    const auto seed = parser.Option("seed");
    const std::string path = parser.Positionals(1, 1)[0];
    // Seconds become nanoseconds, the unit compared with the trace time: 2 gives 2000000000.
    const uint64_t durationNs =
        (seconds ? ParseUnsigned(*seconds, "--seconds") : 60) * 1000000000ull;
    // The fixed default gives runs without --seed the same generator seed.
    const uint64_t seedValue = seed ? ParseUnsigned(*seed, "--seed") : 7;

    LogWriter writer(path, {});
    HANDLE file = writer.handle();
    TRSetApplication(file, 1, 1, 0, 0);
    TRSetWriteOptions(file, 6, 0);
    // SYSTEMTIME puts the day of the week before the day of the month, so 3 is the weekday and 23
    // the day.
    const SYSTEMTIME start = {2026, 12, 3, 23, 9, 30, 0, 0};
    TRSetMeasurementStartTime(file, &start);
    TRSetCommentAttributeString(file, L"Vehicle", L"test vehicle 7");
    TRSetCommentAttributeString(file, L"Driver", L"J. Doe");
    TRSetCommentAttributeString(file, L"Route", L"Ring road, dry, 12 \u00B0C");
    // Subtracting 1 leaves the terminating zero of the string literal out of the record.
    TRWriteMetadata(file, kChannelDescription, sizeof kChannelDescription - 1, 1);

    travik_trace::TraceGenerator trace(static_cast<uint32_t>(seedValue));
    uint64_t written = 0;
    // The time is tested after Next has made the object, so the first object at or past the
    // duration is generated but not written. With a duration of 0 no object is written.
    for (KTRObjectHeaderBase_t* object = trace.Next(); trace.lastTime() < durationNs;
         object = trace.Next()) {
        writer.Write(object);
        ++written;
    }
    writer.Close();
    std::printf("%s: %llu objects over %llu s\n", path.c_str(),
                static_cast<unsigned long long>(written),
                static_cast<unsigned long long>(durationNs / 1000000000ull));
    return kExitOk;
}

}  // namespace travik_cli
