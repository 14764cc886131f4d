// travik merge: the objects of several files in one, ordered by absolute
// time. A k-way merge: each input's reader holds its one current object, so
// memory stays the same whatever the inputs' sizes.
#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <queue>
#include <string>

#include "Cli.h"
#include "Commands.h"
#include "CompressionThreads.h"
#include "FileCopy.h"
#include "Format.h"
#include "LogReader.h"
#include "LogWriter.h"
#include "ObjectKeys.h"
#include "RecordLayouts.h"

namespace travik_cli {

namespace {

// A string object rather than an array, because the help for --threads is appended to it.
const std::string kUsage =
    std::string(
        "usage: travik merge A B ... -o OUT [--channel-offset N] [--channel-map I:C=D]...\n"
        "                    [--threads N]\n\n"
        "Writes OUT with the objects of every input ordered by absolute time (the\n"
        "input's measurement start plus the object's time); objects of equal time\n"
        "come in the order of the inputs, each input's own in file order. OUT's\n"
        "measurement start is the earliest of the inputs', its compression level the\n"
        "first input's. The comment attributes of all inputs are kept; a name that\n"
        "two inputs give different values is stored once per input as \"FILE: NAME\".\n"
        "Every input's metadata records are kept, those that an earlier input holds\n"
        "as well once.\n\n"
        "Channels stay as they are unless:\n"
        "  --channel-offset N  the channels of the i-th input (from 0) move up by i*N,\n"
        "                      so the buses of different loggers stay apart\n"
        "  --channel-map I:C=D channel C of input I (from 1) becomes channel D\n\n") +
    kThreadsHelp;

// The position in RunMerge's vector is the order on the command line. That position decides ties
// between equal times, scales the channel offset and is what --channel-map counts, there from 1.
struct Input {
    std::string path;
    SourceFile source;
    std::unique_ptr<LogReader> reader;
    // Holds the input's absolute start while RunMerge looks for the earliest one, and only then
    // the difference. Starts at 5 s and 8 s end up as 0 and 3000000000.
    uint64_t deltaNs = 0;  // from the output's start to this input's
    uint32_t channelOffset = 0;
    // The keys are channels as they stand in the input, before any offset.
    std::map<uint32_t, uint32_t> channelMap;
};

// A mapped channel takes its target as given, without the offset. With an offset of 10 and the
// mapping 1=5, channel 1 becomes 5 and channel 2 becomes 12.
uint32_t MappedChannel(const Input& input, uint32_t channel) {
    const auto mapped = input.channelMap.find(channel);
    return mapped != input.channelMap.end() ? mapped->second : channel + input.channelOffset;
}

// Changes the object in place, so the caller passes its copy and not the object that the reader
// holds.
void MoveChannel(KTRObjectHeaderBase_t& object, size_t size, const Input& input) {
    if (input.channelOffset == 0 && input.channelMap.empty()) return;
    // Objects without a channel pass through unchanged. The lookup below relies on this test: it
    // dereferences the layout and its "channel" field without checking either.
    const auto channel = ObjectChannel(object, size);
    if (!channel) return;
    const RecordField& field = *FieldOf(*LayoutOf(object.objectType), "channel");
    SetIntegerAt(reinterpret_cast<uint8_t*>(&object), size, field, MappedChannel(input, *channel));
}

// Splits at the first colon and the first equals sign: "2:1=7" sends channel 1 of the second input
// to channel 7. When the same channel of an input is mapped twice, the later option wins.
void ParseChannelMap(const std::string& text, std::vector<Input>& inputs) {
    const size_t colon = text.find(':');
    const size_t equals = text.find('=');
    // An equals sign ahead of the colon, as in "1=2:3", is refused here; the length passed to
    // substr below would otherwise be wrong.
    if (colon == std::string::npos || equals == std::string::npos || equals < colon)
        UsageFail("--channel-map takes INPUT:CHANNEL=CHANNEL, not \"" + text + "\"");
    const uint64_t input = ParseUnsigned(text.substr(0, colon), "--channel-map");
    const uint64_t from =
        ParseUnsigned(text.substr(colon + 1, equals - colon - 1), "--channel-map");
    const uint64_t to = ParseUnsigned(text.substr(equals + 1), "--channel-map");
    // Inputs count from 1 for the user, so 0 must be refused before the subtraction below.
    if (input < 1 || input > inputs.size()) UsageFail("--channel-map names no input " + text);
    // This limit also makes the casts to uint32_t below lossless.
    if (from > 0xFFFF || to > 0xFFFF) UsageFail("--channel-map: channels go up to 65535");
    inputs[input - 1].channelMap[uint32_t(from)] = uint32_t(to);
}

// Groups the values by name, each with the number of its input, then decides name by name. The
// result is sorted by name, not in the order of the inputs.
std::vector<Attribute> MergedAttributes(const std::vector<Input>& inputs) {
    std::map<std::string, std::vector<std::pair<size_t, std::string>>> byName;
    for (size_t i = 0; i < inputs.size(); ++i)
        for (const Attribute& attribute : inputs[i].source.attributes)
            byName[attribute.first].emplace_back(i, attribute.second);
    std::vector<Attribute> merged;
    for (const auto& [name, values] : byName) {
        bool same = true;
        // A name found in a single input compares only with itself and so keeps its plain form.
        for (const auto& value : values) same = same && value.second == values[0].second;
        if (same) {
            merged.emplace_back(name, values[0].second);
            continue;
        }
        // One differing value puts the path before all of them: values 1, 1 and 2 from three
        // inputs give three entries, the two equal ones included.
        for (const auto& [input, value] : values)
            merged.emplace_back(inputs[input].path + ": " + name, value);
    }
    return merged;
}

// The next object of an input that is copied; false at its end.
bool Advance(Input& input) {
    // Objects that CopiedAsObject turns down are passed over, so the caller gets the next one to
    // write or the end.
    while (input.reader->Next()) {
        if (CopiedAsObject(input.reader->object())) return true;
    }
    // Next() returns false both at the end and at damage. Damage ends the merge here, since the
    // output would otherwise lack the rest of this input without a word.
    if (input.reader->StoppedEarly()) {
        Fail(input.path, "reading stopped after " +
                             std::to_string(input.reader->Statistics().objectsRead) +
                             " objects: the file is damaged there (see travik verify)");
    }
    return false;
}

}  // namespace

// All inputs are opened and their starts compared before anything is written, because the output's
// start decides how far each object's time moves. Header values and annotations go in next, then
// the objects.
int RunMerge(const Arguments& args) {
    ArgParser parser(args, kUsage);
    if (parser.HelpWanted()) {
        std::fputs(kUsage.c_str(), stdout);
        return kExitOk;
    }
    const std::optional<std::string> out = OutputOption(parser);
    const auto offsetText = parser.Option("channel-offset");
    const std::vector<std::string> maps = parser.Options("channel-map");
    const unsigned threads = ThreadsOption(parser);
    const std::vector<std::string> paths = parser.Positionals(1, SIZE_MAX);
    if (!out) UsageFail("-o OUT is missing");
    const uint64_t offset = offsetText ? ParseUnsigned(*offsetText, "--channel-offset") : 0;
    if (offset * paths.size() > 0xFFFF) UsageFail("--channel-offset moves channels past 65535");

    std::vector<Input> inputs(paths.size());
    uint64_t earliestNs = UINT64_MAX;
    for (size_t i = 0; i < paths.size(); ++i) {
        Input& input = inputs[i];
        input.path = paths[i];
        input.source = ReadSource(paths[i]);
        input.reader = std::make_unique<LogReader>(paths[i]);
        input.channelOffset = static_cast<uint32_t>(offset * i);
        const SYSTEMTIME& start = input.source.header.measurementStartTime;
        // Milliseconds become nanoseconds, the unit of the object times.
        const uint64_t startNs = IsSet(start) ? uint64_t(EpochMilliseconds(start)) * 1000000 : 0;
        input.deltaNs = startNs;  // made relative to the earliest below
        if (startNs < earliestNs) earliestNs = startNs;
    }
    // Has to wait until the inputs exist, as each mapping is checked against their number and
    // stored in one of them.
    for (const std::string& map : maps) ParseChannelMap(map, inputs);
    // Finds the first input with the earliest start. It must run before the next step, while
    // deltaNs still holds absolute values; the loop ends because earliestNs was taken from one of
    // them.
    size_t earliest = 0;
    while (inputs[earliest].deltaNs != earliestNs) ++earliest;
    for (Input& input : inputs) input.deltaNs -= earliestNs;

    LogWriter writer(*out, paths, threads);
    FileHeader header = inputs[0].source.header;
    // Object times are shifted relative to the earliest start, so that start must stand in the
    // header even if it is not the first input's.
    header.measurementStartTime = inputs[earliest].source.header.measurementStartTime;
    TakeHeaderValues(header, writer.handle());
    SetToolApplication(writer.handle());
    // A record that an earlier input holds as well (the parts of one split
    // file all do) is kept once.
    std::vector<MetadataRecord> metadata;
    for (const Input& input : inputs) {
        // Only records of earlier inputs are searched, so repeats within one input survive. If A
        // holds X, X and B holds X, Y, the output gets X, X, Y.
        const size_t before = metadata.size();
        for (const MetadataRecord& record : input.source.metadata) {
            const auto same = [&](const MetadataRecord& taken) {
                return taken.type == record.type && taken.data == record.data;
            };
            if (std::none_of(metadata.begin(), metadata.begin() + long(before), same))
                metadata.push_back(record);
        }
    }
    WriteAnnotations(MergedAttributes(inputs), metadata, writer.handle(), *out);

    // The smallest absolute time first; of equal times the earlier input.
    using Head = std::pair<uint64_t, size_t>;
    // Holds at most one entry per input, the time and number of its current object; the object
    // itself stays in the reader. std::greater turns the queue's usual largest-first order round.
    std::priority_queue<Head, std::vector<Head>, std::greater<Head>> heads;
    // An input with no object to copy does not enter the queue.
    for (size_t i = 0; i < inputs.size(); ++i)
        if (Advance(inputs[i])) heads.emplace(inputs[i].reader->TimeNs() + inputs[i].deltaNs, i);
    ObjectCopy copy;
    uint64_t objects = 0;
    // With A's objects at 1 and 4 and B's at 1 with a delta of 2, the queue yields A at 1, B at 3,
    // A at 4. Only current objects are compared, so each input keeps its own file order.
    while (!heads.empty()) {
        // The number is taken out before pop() removes the entry it belongs to.
        const size_t i = heads.top().second;
        heads.pop();
        Input& input = inputs[i];
        KTRObjectHeaderBase_t* object = copy.Of(*input.reader);
        ShiftTime(*object, input.deltaNs);
        MoveChannel(*object, input.reader->capacity(), input);
        writer.Write(object);
        ++objects;
        // Advance comes after the write, since it moves the reader on from the object just
        // handled. The input then queues again with its next time, or drops out at its end.
        if (Advance(input)) heads.emplace(input.reader->TimeNs() + input.deltaNs, i);
    }
    writer.Close();
    std::printf("%s: %llu objects from %zu files\n", out->c_str(),
                static_cast<unsigned long long>(objects), inputs.size());
    return kExitOk;
}

}  // namespace travik_cli
