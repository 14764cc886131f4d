// The one object filter of dump, export, cut, split and stats: --type,
// --channel, --id, --from and --to, with the same syntax and meaning in
// every subcommand.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Cli.h"
#include "LogReader.h"

namespace travik_cli {

// The options' lines for a subcommand's --help.
extern const char kFilterHelp[];

class ObjectFilter {
public:
    // Takes the filter options out of `parser` and checks their syntax.
    explicit ObjectFilter(ArgParser& parser);

    // Places the reader at the first object at or after --from, through the
    // index (TRSeekTime); absolute times count from the file's measurement
    // start. False when no object is that late.
    bool Start(LogReader& reader);
    // Whether the objects are taken in file order up to the first one later
    // than --to: reading ends there.
    bool PastEnd(uint64_t timeNs) const { return timeNs > toNs_; }
    // The type, channel and identifier tests, and the time range.
    bool Matches(const KTRObjectHeaderBase_t& object, size_t size, uint64_t timeNs) const;

    // Reads what the filter takes, from Start() on, calling `visit` with
    // each matching object's time (the object is the reader's) until it
    // returns false. Fails (status 1) where the file is damaged. `label`
    // names the progress bar.
    void ForEachMatch(LogReader& reader, const std::string& label,
                      const std::function<bool(uint64_t timeNs)>& visit);

    bool HasRange() const { return fromText_ || toText_; }
    bool HasTypes() const { return !types_.empty(); }
    const std::set<uint32_t>& types() const { return types_; }

private:
    struct Range {
        uint64_t low;
        uint64_t high;
    };
    struct IdPattern {
        uint32_t value;
        uint32_t mask;  // all ones for a single identifier or a range
        uint32_t high;  // the range's end; equal to value otherwise
    };
    static bool InRanges(const std::vector<Range>& ranges, uint64_t value);

    std::set<uint32_t> types_;
    std::vector<Range> channels_;
    std::vector<IdPattern> ids_;
    std::optional<std::string> fromText_;
    std::optional<std::string> toText_;
    uint64_t fromNs_ = 0;
    uint64_t toNs_ = UINT64_MAX;
};

}  // namespace travik_cli
