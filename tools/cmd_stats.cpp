// travik stats: what a file holds, counted per type, per channel and per
// CAN identifier in one pass over the objects the filter takes.
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <tuple>

#include "Cli.h"
#include "Commands.h"
#include "Format.h"
#include "LogReader.h"
#include "ObjectFilter.h"
#include "ObjectKeys.h"
#include "TypeNames.h"

namespace travik_cli {

namespace {

const std::string kUsage =
    std::string(
        "usage: travik stats FILE [FILTER] [--bitrate R] [--data-bitrate R] [--gap S] [--json]\n\n"
        "Counts the objects per type, per channel and, for CAN and CAN FD frames\n"
        "(types 1, 86, 100, 101), per channel and identifier: count, first and last\n"
        "time (seconds since the measurement start), mean rate per second, bytes\n"
        "(objects' sizes; for frames their payload), and the longest gap between\n"
        "two frames of one identifier.\n\n"
        "  --bitrate R       CAN bit rate (500k, 1M, 250000): adds each channel's\n"
        "                    bus load, from the frames' nominal bits without stuff bits\n"
        "  --data-bitrate R  CAN FD data phase bit rate for that estimate (2M)\n"
        "  --gap S           also counts the gaps longer than S seconds per identifier\n"
        "  --json            one JSON object\n") +
    kFilterHelp;

// Running figures for one group of objects. Once something is added, firstNs is the smallest and
// lastNs the largest time seen, so lastNs - firstNs cannot wrap even when times run backwards.
// busNs is not touched by Add; RunStats sums it for channels alone.
struct Tally {
    uint64_t count = 0;
    uint64_t firstNs = 0;
    uint64_t lastNs = 0;
    uint64_t bytes = 0;
    double busNs = 0;
    uint64_t gaps = 0;
    uint64_t longestGapNs = 0;
    uint64_t longestGapAtNs = 0;  // where the longest gap begins

    // Gaps are measured from the latest time so far, and an object that is not later than that
    // adds none. Times of 1 s, 3 s and 2 s give one gap of 2 s that begins at 1 s, with first 1 s
    // and last 3 s. A threshold of 0 turns the counting of gaps off, but the longest one is still
    // kept.
    void Add(uint64_t timeNs, uint64_t size, uint64_t gapThresholdNs) {
        if (count == 0) {
            firstNs = timeNs;
        } else if (timeNs > lastNs) {
            const uint64_t gap = timeNs - lastNs;
            // Strictly greater, so of several equal gaps the earliest is reported.
            if (gap > longestGapNs) {
                longestGapNs = gap;
                longestGapAtNs = lastNs;
            }
            if (gapThresholdNs && gap > gapThresholdNs) ++gaps;
        }
        // Must follow the gap calculation, which needs the previous lastNs.
        if (count == 0 || timeNs > lastNs) lastNs = timeNs;
        if (timeNs < firstNs) firstNs = timeNs;
        ++count;
        bytes += size;
    }
    // Counts intervals, not objects: 11 objects spread over 1 s give 10 per second. A single
    // object, an empty tally or objects that share one time give 0, which also keeps count - 1
    // from wrapping at a count of 0.
    double Rate() const {
        return lastNs > firstNs ? double(count - 1) * 1e9 / double(lastNs - firstNs) : 0;
    }
};

using IdKey = std::tuple<uint32_t, uint32_t, bool>;  // channel, identifier, extended

// Takes off a k or M suffix in either case and lets ParseSeconds read the number; its result is in
// nanoseconds, hence the division by 1e9. "500k" becomes 500 * 1e3 = 500000. Rates below 1 are
// refused, so RunStats can use 0 to mean that no --bitrate was given.
double ParseBitRate(const std::string& text, const std::string& option) {
    std::string digits = text;
    double scale = 1;
    if (!digits.empty() && (digits.back() == 'k' || digits.back() == 'K')) scale = 1e3;
    if (!digits.empty() && (digits.back() == 'm' || digits.back() == 'M')) scale = 1e6;
    if (scale != 1) digits.pop_back();
    const double rate = double(ParseSeconds(digits, option)) / 1e9 * scale;
    if (rate < 1) UsageFail(option + " must be a bit rate such as 500k, not \"" + text + "\"");
    return rate;
}

std::string Fixed(double value, int decimals) {
    char text[48];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// Share of the span the bus was busy: 250000000 ns of frames in 1 s give "25.00". A span of 0,
// from one object or none, gives "0.00" instead of a division by zero.
std::string Percent(double busNs, uint64_t spanNs) {
    return spanNs ? Fixed(100.0 * busNs / double(spanNs), 2) : "0.00";
}

std::string HexId(uint32_t id) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", id);
    return text;
}

// Returns bare members without braces, so that callers can put their own fields before and after
// them. The payload flag changes only the key of the byte count, as identifier tallies sum frame
// data and the others whole object sizes.
std::string TallyJson(const Tally& tally, bool payload) {
    return "\"count\": " + std::to_string(tally.count) + ", \"first\": " + Seconds(tally.firstNs) +
           ", \"last\": " + Seconds(tally.lastNs) + ", \"rate\": " + Fixed(tally.Rate(), 3) +
           (payload ? ", \"payloadBytes\": " : ", \"bytes\": ") + std::to_string(tally.bytes);
}

// The column widths repeat those in the table headings of RunStats; change both together.
std::string TallyText(const Tally& tally) {
    char text[128];
    std::snprintf(text, sizeof text, "%10llu %14s %14s %10s %12llu",
                  static_cast<unsigned long long>(tally.count), Seconds(tally.firstNs).c_str(),
                  Seconds(tally.lastNs).c_str(), Fixed(tally.Rate(), 1).c_str(),
                  static_cast<unsigned long long>(tally.bytes));
    return text;
}

}  // namespace

// One pass fills four levels of tallies, and either the JSON or the text form is then printed from
// them. The maps are ordered by key, which gives the rows their order: by type number, by bus and
// channel, and by channel, identifier and then standard before extended frames.
int RunStats(const Arguments& args) {
    ArgParser parser(args, kUsage);
    if (parser.HelpWanted()) {
        std::fputs(kUsage.c_str(), stdout);
        return kExitOk;
    }
    const bool json = parser.Flag("json");
    const auto bitRateText = parser.Option("bitrate");
    const auto dataBitRateText = parser.Option("data-bitrate");
    const auto gapText = parser.Option("gap");
    ObjectFilter filter(parser);
    const std::string path = parser.Positionals(1, 1)[0];
    const double bitRate = bitRateText ? ParseBitRate(*bitRateText, "--bitrate") : 0;
    // Without --data-bitrate the bus load estimate assumes 2 Mbit/s for the data phase.
    const double dataBitRate =
        dataBitRateText ? ParseBitRate(*dataBitRateText, "--data-bitrate") : 2e6;
    const uint64_t gapNs = gapText ? ParseSeconds(*gapText, "--gap") : 0;

    LogReader reader(path);
    Tally all;
    std::map<uint32_t, Tally> byType;
    std::map<std::pair<std::string, uint32_t>, Tally> byChannel;  // bus and channel
    std::map<IdKey, Tally> byId;
    filter.ForEachMatch(reader, "stats", [&](uint64_t timeNs) {
        const KTRObjectHeaderBase_t& object = reader.object();
        // The threshold of 0 here and in the type and channel tallies leaves gap counting to the
        // identifiers, where gapNs is passed.
        all.Add(timeNs, object.objectSize, 0);
        byType[object.objectType].Add(timeNs, object.objectSize, 0);
        const auto channel = ObjectChannel(object, reader.capacity());
        const auto shape = CanFrameShapeOf(object, reader.capacity());
        // An object without a channel still counts in the total and under its type, but in neither
        // of the other tables.
        if (channel) {
            Tally& tally = byChannel[{BusOf(object.objectType), *channel}];
            tally.Add(timeNs, object.objectSize, 0);
            if (shape && bitRate > 0) tally.busNs += CanFrameNs(*shape, bitRate, dataBitRate);
        }
        if (shape && channel) {
            // A frame for which no identifier is found is counted under 0.
            const uint32_t id = ObjectBusId(object, reader.capacity()).value_or(0);
            // The extended flag is part of the key, so a standard and an extended frame with the
            // same number get separate rows.
            byId[IdKey(*channel, id, shape->extended)].Add(timeNs, shape->dataBytes, gapNs);
        }
        return true;
    });
    // The span of all matched objects, not of one channel, so the loads of different channels
    // refer to the same time.
    const uint64_t spanNs = all.lastNs - all.firstNs;

    if (json) {
        std::string text = "{\"file\": " + JsonString(path) + ", " + TallyJson(all, false);
        const uint64_t startEpochNs = StartEpochNs(reader.Statistics());
        // With a start of 0 there is no absolute time to add the offsets to, so both UTC fields
        // are left out.
        if (startEpochNs) {
            text += ", \"firstUtc\": " + JsonString(IsoTime(startEpochNs + all.firstNs)) +
                    ", \"lastUtc\": " + JsonString(IsoTime(startEpochNs + all.lastNs));
        }
        text += ", \"types\": [";
        bool first = true;
        for (const auto& [type, tally] : byType) {
            // The std::string is needed because two plain character pointers cannot be joined with
            // +.
            text += std::string(first ? "" : ", ") + "{\"type\": " + std::to_string(type) +
                    ", \"name\": " + JsonString(TypeName(type)) + ", " + TallyJson(tally, false) +
                    "}";
            first = false;
        }
        text += "], \"channels\": [";
        first = true;
        for (const auto& [channel, tally] : byChannel) {
            text += std::string(first ? "" : ", ") + "{\"bus\": " + JsonString(channel.first) +
                    ", \"channel\": " + std::to_string(channel.second) + ", " +
                    TallyJson(tally, false);
            if (bitRate > 0 && channel.first == "CAN")
                text += ", \"busLoadPercent\": " + Percent(tally.busNs, spanNs);
            text += "}";
            first = false;
        }
        text += "], \"identifiers\": [";
        first = true;
        for (const auto& [key, tally] : byId) {
            text += std::string(first ? "" : ", ") +
                    "{\"channel\": " + std::to_string(std::get<0>(key)) +
                    ", \"id\": " + JsonString(HexId(std::get<1>(key))) +
                    ", \"extended\": " + (std::get<2>(key) ? "true" : "false") + ", " +
                    TallyJson(tally, true) + ", \"longestGap\": " + Seconds(tally.longestGapNs) +
                    ", \"longestGapAt\": " + Seconds(tally.longestGapAtNs);
            if (gapNs) text += ", \"gaps\": " + std::to_string(tally.gaps);
            text += "}";
            first = false;
        }
        // Closes the identifiers array and the outer object; with no identifiers the array is
        // simply empty.
        std::printf("%s]}\n", text.c_str());
        return kExitOk;
    }

    std::printf("file:     %s\nobjects:  %llu, %s to %s s\n", path.c_str(),
                static_cast<unsigned long long>(all.count), Seconds(all.firstNs).c_str(),
                Seconds(all.lastNs).c_str());
    std::printf("\n%-25s %10s %14s %14s %10s %12s\n", "type", "count", "first", "last", "rate/s",
                "bytes");
    for (const auto& [type, tally] : byType) {
        std::printf("%3u %-21s %s\n", type, TypeName(type).c_str(), TallyText(tally).c_str());
    }
    std::printf("\n%-25s %10s %14s %14s %10s %12s%s\n", "bus channel", "count", "first", "last",
                "rate/s", "bytes", bitRate > 0 ? "  bus load %" : "");
    for (const auto& [channel, tally] : byChannel) {
        std::printf("%-12s %-12u %s", channel.first.c_str(), channel.second,
                    TallyText(tally).c_str());
        if (bitRate > 0 && channel.first == "CAN")
            std::printf(" %12s", Percent(tally.busNs, spanNs).c_str());
        std::printf("\n");
    }
    // Without CAN frames the identifier table is dropped, heading included, whereas the JSON form
    // keeps its empty array.
    if (byId.empty()) return kExitOk;
    std::printf("\n%-7s %-17s %10s %14s %14s %10s %12s %14s%s\n", "channel", "CAN id", "count",
                "first", "last", "rate/s", "payload", "longest gap", gapNs ? "   gaps" : "");
    for (const auto& [key, tally] : byId) {
        const std::string id = HexId(std::get<1>(key)) + (std::get<2>(key) ? " ext" : "");
        std::printf("%-7u %-17s %s %14s", std::get<0>(key), id.c_str(), TallyText(tally).c_str(),
                    Seconds(tally.longestGapNs).c_str());
        if (gapNs) std::printf(" %6llu", static_cast<unsigned long long>(tally.gaps));
        std::printf("\n");
    }
    return kExitOk;
}

}  // namespace travik_cli
