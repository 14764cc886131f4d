// Text output shared by the subcommands: hex, JSON and CSV quoting, object
// times and calendar times.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "travik.h"

namespace travik_cli {

// Upper-case hex without separators; at most `limit` bytes, then "...".
std::string Hex(const uint8_t* bytes, size_t count, size_t limit = SIZE_MAX);
// Text as valid UTF-8: each byte that is not part of a well-formed UTF-8
// sequence becomes the four characters \xNN (upper-case hex). JSON strings
// and CSV fields pass through it, so what the tool writes is always UTF-8.
std::string Utf8Escaped(const std::string& text);
std::string JsonString(const std::string& text);
std::string CsvField(const std::string& text);

// Nanoseconds as seconds with nine decimals: "12.000000500".
std::string Seconds(uint64_t nanoseconds);

// Milliseconds since 1970-01-01 UTC of a calendar time read as UTC (the day
// of week is ignored, out-of-range fields roll over).
int64_t EpochMilliseconds(const SYSTEMTIME& time);
SYSTEMTIME SystemTimeFromEpochMilliseconds(int64_t milliseconds);
bool IsSet(const SYSTEMTIME& time);                // year 1900 or later
std::string CalendarText(const SYSTEMTIME& time);  // ISO 8601 UTC: "2026-12-23T09:30:00.000Z"

// Nanoseconds since 1970-01-01 UTC as ISO 8601 UTC with nine decimals,
// "2026-12-23T09:30:00.000050443Z", and back: "YYYY-MM-DDTHH:MM:SS" (or a
// space for the T) with up to nine decimals and an optional Z. False when
// the text is not such a time or lies before 1970.
std::string IsoTime(uint64_t epochNs);
bool ParseIsoTime(const std::string& text, uint64_t& epochNs);
// The measurement start in nanoseconds since 1970; 0 when it is not set.
uint64_t StartEpochNs(const KTRFileStatistics_t& statistics);

}  // namespace travik_cli
