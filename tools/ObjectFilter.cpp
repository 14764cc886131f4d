/*
 * Turns the filter options into lists of types, channel ranges and identifier patterns plus a time
 * window, and runs a reader through them. The constructor parses what needs no file, so a bad
 * option is reported early; Start() then places the time texts on the file's own clock and seeks.
 * ForEachMatch() drives the rest: Start(), then for each object PastEnd(), Matches() and the
 * visitor. Values of one option are alternatives, while different options must all hold, and an
 * empty list tests nothing.
 */
#include "ObjectFilter.h"

#include <cstdlib>

#include "Format.h"
#include "ObjectKeys.h"
#include "Progress.h"
#include "TypeNames.h"

namespace travik_cli {

// The extern declaration in the header gives this const array external linkage; without it the
// array would be private to this file.
const char kFilterHelp[] =
    "  --type T      only these types: numbers or names (travik types lists them)\n"
    "  --channel C   only these channels: numbers and ranges, 1,3-4\n"
    "  --id I        only these identifiers: 0x123, ranges 0x100-0x1FF, masks\n"
    "                0x18DA00F1/0x1FFFF00 (value/mask); objects without one drop out\n"
    "  --from T      from the first object at or after T (found by the index)\n"
    "  --to T        up to the first object later than T, where reading ends\n"
    "                T: seconds since the measurement start (12.5) or an absolute\n"
    "                ISO 8601 UTC time (2026-12-23T09:30:12.5Z)\n"
    "                Each option may be given several times or comma-separated.\n";

namespace {

// Splits at commas and joins the values of a repeated option into one list. Empty pieces are
// dropped: "1,,3-4" gives "1" and "3-4".
std::vector<std::string> Items(const std::vector<std::string>& lists) {
    std::vector<std::string> items;
    for (const std::string& list : lists) {
        size_t start = 0;
        while (start <= list.size()) {
            size_t comma = list.find(',', start);
            if (comma == std::string::npos) comma = list.size();
            if (comma > start) items.push_back(list.substr(start, comma - start));
            start = comma + 1;
        }
    }
    return items;
}

// Decimal, or hex with 0x.
uint32_t ParseNumber(const std::string& text, const std::string& option) {
    // The base is chosen here and not left to strtoull, whose base 0 would read "010" as octal 8;
    // here it is 10.
    char* end = nullptr;
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const unsigned long long value = std::strtoull(text.c_str(), &end, hex ? 16 : 10);
    // strtoull accepts a sign and wraps negative numbers, so signs are refused by hand. A number
    // too big for it comes back as its maximum and fails the UINT32_MAX test.
    if (text.empty() || text[0] == '-' || text[0] == '+' || *end != '\0' || value > UINT32_MAX)
        UsageFail(option + " takes numbers such as 12 or 0x1F, not \"" + text + "\"");
    return static_cast<uint32_t>(value);
}

// A hyphen marks an absolute time; text without one is read as seconds. An absolute time before
// the measurement start becomes 0, since the unsigned difference would wrap to a huge time.
uint64_t TimeNs(const std::string& text, uint64_t startEpochNs, const std::string& option) {
    uint64_t epochNs = 0;
    if (text.find('-') == std::string::npos) return ParseSeconds(text, option);
    if (!ParseIsoTime(text, epochNs))
        UsageFail(option + " must be seconds or an ISO 8601 time, not \"" + text + "\"");
    return epochNs > startEpochNs ? epochNs - startEpochNs : 0;
}

}  // namespace

ObjectFilter::ObjectFilter(ArgParser& parser)
    : types_(ParseTypes(parser.Options("type"))),
      fromText_(parser.Option("from")),
      toText_(parser.Option("to")) {
    for (const std::string& item : Items(parser.Options("channel"))) {
        // Without a dash find() returns npos and substr(0, npos) is the whole item, so "3" becomes
        // the range 3 to 3.
        const size_t dash = item.find('-');
        const uint32_t low = ParseNumber(item.substr(0, dash), "--channel");
        const uint32_t high =
            dash == std::string::npos ? low : ParseNumber(item.substr(dash + 1), "--channel");
        if (high < low) UsageFail("--channel range " + item + " runs backwards");
        channels_.push_back({low, high});
    }
    for (const std::string& item : Items(parser.Options("id"))) {
        const size_t dash = item.find('-');
        const size_t slash = item.find('/');
        if (slash != std::string::npos) {
            const uint32_t mask = ParseNumber(item.substr(slash + 1), "--id");
            const uint32_t value = ParseNumber(item.substr(0, slash), "--id");
            // The value is masked once here, so that Matches() has to mask just the object's
            // identifier. 0x18DA00F1/0x1FFFF00 is stored as 0xDA0000, which 0x18DA0055 also meets
            // and 0x18DA01F1 does not.
            ids_.push_back({value & mask, mask, 0});
        } else {
            const uint32_t low = ParseNumber(item.substr(0, dash), "--id");
            const uint32_t high =
                dash == std::string::npos ? low : ParseNumber(item.substr(dash + 1), "--id");
            if (high < low) UsageFail("--id range " + item + " runs backwards");
            ids_.push_back({low, 0xFFFFFFFFu, high});
        }
    }
    // Check the syntax now; absolute times are placed once the file is open.
    if (fromText_) TimeNs(*fromText_, 0, "--from");
    if (toText_) TimeNs(*toText_, 0, "--to");
}

// The texts are kept and converted again on each call, because the same absolute time falls
// elsewhere in a file with another measurement start. Without --from the reader is not moved, so
// it must still stand at the first object.
bool ObjectFilter::Start(LogReader& reader) {
    const uint64_t startEpochNs = StartEpochNs(reader.Statistics());
    // Set before the early return below, or --to without --from would have no effect.
    if (toText_) toNs_ = TimeNs(*toText_, startEpochNs, "--to");
    if (!fromText_) return true;
    fromNs_ = TimeNs(*fromText_, startEpochNs, "--from");
    // Every object is at or after 0: reading from the start needs no seek.
    return fromNs_ == 0 || reader.SeekTime(fromNs_);
}

bool ObjectFilter::InRanges(const std::vector<Range>& ranges, uint64_t value) {
    for (const Range& range : ranges)
        if (value >= range.low && value <= range.high) return true;
    return false;
}

// `size` is the size of the buffer that holds the object, handed on to the field lookups. An
// object without a channel or identifier fails as soon as that option is given.
bool ObjectFilter::Matches(const KTRObjectHeaderBase_t& object, size_t size,
                           uint64_t timeNs) const {
    if (timeNs < fromNs_ || timeNs > toNs_) return false;
    if (!types_.empty() && types_.count(object.objectType) == 0) return false;
    if (!channels_.empty()) {
        const auto channel = ObjectChannel(object, size);
        if (!channel || !InRanges(channels_, *channel)) return false;
    }
    if (!ids_.empty()) {
        const auto id = ObjectBusId(object, size);
        if (!id) return false;
        bool any = false;
        for (const IdPattern& pattern : ids_) {
            // A range compares against both ends, inclusive; a mask pattern compares the masked
            // bits.
            any = pattern.mask == 0xFFFFFFFFu ? *id >= pattern.value && *id <= pattern.high
                                              : (*id & pattern.mask) == pattern.value;
            if (any) break;
        }
        if (!any) return false;
    }
    return true;
}

void ObjectFilter::ForEachMatch(LogReader& reader, const std::string& label,
                                const std::function<bool(uint64_t timeNs)>& visit) {
    if (!Start(reader)) return;  // nothing that late
    Progress progress(label, reader.Statistics().objectCount);
    uint64_t done = 0;
    while (reader.Next()) {
        progress.Update(++done);
        const uint64_t timeNs = reader.TimeNs();
        // Tested before Matches(), so an object of an unwanted type also ends the reading once it
        // is later than --to.
        if (PastEnd(timeNs)) return;
        if (Matches(reader.object(), reader.capacity(), timeNs) && !visit(timeNs)) return;
    }
    // Reached only when Next() ran out, which may be the normal end or damage. Leaving through
    // --to or the visitor skips this check.
    if (reader.StoppedEarly()) {
        Fail(reader.path(), "reading stopped after " +
                                std::to_string(reader.Statistics().objectsRead) +
                                " objects: the file is damaged there (see travik verify)");
    }
}

}  // namespace travik_cli
