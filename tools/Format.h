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
std::string JsonString(const std::string& text);
std::string CsvField(const std::string& text);

// Nanoseconds as seconds with nine decimals: "12.000000500".
std::string Seconds(uint64_t nanoseconds);

// Milliseconds since 1970-01-01 UTC of a calendar time read as UTC (the day
// of week is ignored, out-of-range fields roll over).
int64_t EpochMilliseconds(const SYSTEMTIME& time);
SYSTEMTIME SystemTimeFromEpochMilliseconds(int64_t milliseconds);
bool IsSet(const SYSTEMTIME& time);                // year 1900 or later
std::string CalendarText(const SYSTEMTIME& time);  // "2026-12-23 09:30:00.000"

}  // namespace travik_cli
