/*
 * Turns bytes, strings and times into the text the tool prints, and ISO times back into numbers.
 * The calendar work rests on EpochMilliseconds and SystemTimeFromEpochMilliseconds, which count
 * days by arithmetic and know no time zone. IsoTime and ParseIsoTime carry the nanoseconds beside
 * them, because SYSTEMTIME ends at milliseconds. JsonString and CsvField pass their input through
 * Utf8Escaped first, so what they return is valid UTF-8 whatever bytes come in.
 */
#include "Format.h"

#include <cstdio>
#include <cstdlib>

#include "TextNumbers.h"

namespace travik_cli {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr char kLowerHexDigits[] = "0123456789abcdef";

// Days since 1970-01-01 of a proleptic Gregorian date (month 1 to 12).
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day) {
    // Years are counted from March, which puts the leap day at their end; January and February
    // belong to the year before. For 1970-01-01 this gives year 1969, era 4, year 369 of the era
    // and day 306 of the year, so day 135080 of the era, and 584388 + 135080 - 719468 = 0.
    year -= month <= 2;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

// C++ division rounds towards zero, so a negative remainder takes one off: -1 by 12 gives -1, not
// 0. The divisor must be positive.
int64_t FloorDivide(int64_t value, int64_t divisor) {
    return value / divisor - (value % divisor < 0 ? 1 : 0);
}

}  // namespace

std::string Hex(const uint8_t* bytes, size_t count, size_t limit) {
    // The limit counts bytes, not digits: ten bytes with a limit of 4 give eight digits and "...".
    const size_t shown = count < limit ? count : limit;
    std::string text(shown * 2, '\0');
    PutHexBytes(&text[0], bytes, shown);
    if (shown < count) text += "...";
    return text;
}

namespace {

// Bytes of the well-formed UTF-8 sequence at `at`, 0 when there is none.
size_t Utf8SequenceAt(const std::string& text, size_t at) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return 1;
    size_t length;
    unsigned char low = 0x80, high = 0xBF;  // the allowed range of the second byte
    // C0 and C1 could only begin overlong forms, so they end in the 0 below, as does a
    // continuation byte without a lead.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
        return 0;
    }
    // The length is tested first, so that no byte past the end of the text is read.
    if (at + length > text.size() || byte(1) < low || byte(1) > high) return 0;
    for (size_t i = 2; i < length; ++i)
        if ((byte(i) & 0xC0) != 0x80) return 0;
    return length;
}

}  // namespace

// Copies well-formed sequences and writes any other byte as four characters, such as \xFF. It
// moves on by one byte then, so the text after a bad byte is kept.
std::string Utf8Escaped(const std::string& text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        const size_t length = Utf8SequenceAt(text, at);
        if (length == 0) {
            const auto byte = static_cast<unsigned char>(text[at]);
            escaped += "\\x";
            escaped.push_back(kHexDigits[byte >> 4]);
            escaped.push_back(kHexDigits[byte & 0x0F]);
            ++at;
        } else {
            escaped.append(text, at, length);
            at += length;
        }
    }
    return escaped;
}

std::string JsonString(const std::string& text) {
    std::string quoted = "\"";
    // The escape for bad bytes comes before the JSON quoting, so its backslash is doubled here and
    // a JSON reader gets back the visible text \xFF.
    for (char c : Utf8Escaped(text)) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            quoted.push_back('\\');
            quoted.push_back(c);
        } else if (c == '\n') {
            quoted += "\\n";
        } else if (c == '\t') {
            quoted += "\\t";
        } else if (byte < 0x20 || byte == 0x7F) {
            quoted += "\\u00";
            quoted.push_back(kLowerHexDigits[byte >> 4]);
            quoted.push_back(kLowerHexDigits[byte & 0x0F]);
        } else {
            quoted.push_back(c);
        }
    }
    return quoted + "\"";
}

std::string CsvField(const std::string& raw) {
    const std::string text = Utf8Escaped(raw);
    // Quotes are added only where a separator, quote or line break needs them; a quote inside is
    // doubled, so a"b becomes "a""b".
    if (text.find_first_of(",\"\n\r") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') quoted.push_back('"');
        quoted.push_back(c);
    }
    return quoted + "\"";
}

std::string Seconds(uint64_t nanoseconds) {
    char text[32];
    char* at = PutDecimal(text, nanoseconds / 1000000000ull);
    *at++ = '.';
    // The fraction takes nine digits with leading zeros, or 1000000005 ns would read as 1.5
    // instead of 1.000000005.
    at = PutDecimal(at, nanoseconds % 1000000000ull, 9);
    return std::string(text, at);
}

int64_t EpochMilliseconds(const SYSTEMTIME& time) {
    // Months out of range roll into the year first, like timegm does.
    const int64_t monthIndex = int64_t(time.wMonth) - 1;
    // Month 0 of 2024 has index -1 and becomes month 12 of 2023.
    const int64_t year = int64_t(time.wYear) + FloorDivide(monthIndex, 12);
    const int64_t month = monthIndex - FloorDivide(monthIndex, 12) * 12 + 1;
    // Days are added to the first of the month, so a day past its end runs into the next: April 31
    // is May 1.
    const int64_t days = DaysFromCivil(year, month, 1) + int64_t(time.wDay) - 1;
    const int64_t seconds =
        days * 86400 + int64_t(time.wHour) * 3600 + int64_t(time.wMinute) * 60 + time.wSecond;
    return seconds * 1000 + time.wMilliseconds;
}

SYSTEMTIME SystemTimeFromEpochMilliseconds(int64_t milliseconds) {
    // Rounding down keeps inDay within 0 to 86399999 before 1970 too: -1 ms is day -1 with
    // 86399999 ms.
    const int64_t days = FloorDivide(milliseconds, 86400000);
    const int64_t inDay = milliseconds - days * 86400000;
    // Civil date from days (the inverse of DaysFromCivil).
    const int64_t z = days + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t dayOfEra = z - era * 146097;
    // The corrections take out the leap days, so that the last day of an era, 146096, still gives
    // year 399: 145999 / 365.
    const int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;
    const int64_t day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
    // Month 0 is March here, so 10 and 11 are January and February, which the next line moves to
    // the following calendar year.
    const int64_t month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
    const int64_t year = yearOfEra + era * 400 + (month <= 2);
    SYSTEMTIME time{};
    time.wYear = static_cast<uint16_t>(year);
    time.wMonth = static_cast<uint16_t>(month);
    // The remainder can be as low as -6; adding 11 makes it positive and puts day 0 on 4, with
    // Sunday as 0.
    time.wDayOfWeek = static_cast<uint16_t>((days % 7 + 11) % 7);  // 1970-01-01 was a Thursday
    time.wDay = static_cast<uint16_t>(day);
    time.wHour = static_cast<uint16_t>(inDay / 3600000);
    time.wMinute = static_cast<uint16_t>(inDay / 60000 % 60);
    time.wSecond = static_cast<uint16_t>(inDay / 1000 % 60);
    time.wMilliseconds = static_cast<uint16_t>(inDay % 1000);
    return time;
}

bool IsSet(const SYSTEMTIME& time) {
    // A zero-filled SYSTEMTIME has year 0 and so counts as not set.
    return time.wYear >= 1900;
}

namespace {

// "%04u-%02u-%02uT%02u:%02u:%02u.", then the fraction and "Z".
std::string IsoText(const SYSTEMTIME& time, uint64_t fraction, size_t fractionDigits) {
    char text[64];
    char* at = PutDecimal(text, time.wYear, 4);
    *at++ = '-';
    at = PutDecimal(at, time.wMonth, 2);
    *at++ = '-';
    at = PutDecimal(at, time.wDay, 2);
    *at++ = 'T';
    at = PutDecimal(at, time.wHour, 2);
    *at++ = ':';
    at = PutDecimal(at, time.wMinute, 2);
    *at++ = ':';
    at = PutDecimal(at, time.wSecond, 2);
    *at++ = '.';
    at = PutDecimal(at, fraction, fractionDigits);
    *at++ = 'Z';
    return std::string(text, at);
}

}  // namespace

std::string CalendarText(const SYSTEMTIME& time) {
    return IsoText(time, time.wMilliseconds, 3);
}

std::string IsoTime(uint64_t epochNs) {
    // The fraction comes from epochNs itself, as the SYSTEMTIME has lost all below a millisecond.
    return IsoText(SystemTimeFromEpochMilliseconds(int64_t(epochNs / 1000000)),
                   epochNs % 1000000000ull, 9);
}

bool ParseIsoTime(const std::string& text, uint64_t& epochNs) {
    unsigned year, month, day, hour, minute, second;
    char separator;
    int used = 0;
    // `used` must be 19, so a short field as in "2024-1-05T00:00:00", 18 characters, is refused.
    // Day 31 and second 60 pass for any month and minute, and EpochMilliseconds carries the excess
    // over.
    if (std::sscanf(text.c_str(), "%4u-%2u-%2u%c%2u:%2u:%2u%n", &year, &month, &day, &separator,
                    &hour, &minute, &second, &used) != 7 ||
        used != 19 || (separator != 'T' && separator != ' ') || year < 1970 || month < 1 ||
        month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) {
        return false;
    }
    std::string rest = text.substr(19);
    if (!rest.empty() && rest.back() == 'Z') rest.pop_back();
    std::string fraction;
    if (!rest.empty()) {
        // A point needs one to nine digits after it.
        if (rest[0] != '.' || rest.size() < 2 || rest.size() > 10) return false;
        fraction = rest.substr(1);
        for (char c : fraction)
            if (c < '0' || c > '9') return false;
    }
    // Padding on the right makes the digits nanoseconds: ".25" becomes 250000000.
    fraction.resize(9, '0');
    SYSTEMTIME calendar{};
    calendar.wYear = static_cast<uint16_t>(year);
    calendar.wMonth = static_cast<uint16_t>(month);
    calendar.wDay = static_cast<uint16_t>(day);
    calendar.wHour = static_cast<uint16_t>(hour);
    calendar.wMinute = static_cast<uint16_t>(minute);
    calendar.wSecond = static_cast<uint16_t>(second);
    // Written only on success; a refused text leaves the caller's value as it was.
    epochNs = uint64_t(EpochMilliseconds(calendar)) * 1000000 + std::strtoull(fraction.c_str(), nullptr, 10);
    return true;
}

uint64_t StartEpochNs(const KTRFileStatistics_t& statistics) {
    // 0 stands for an unknown start, for which CsvTable::Row leaves "utc" empty.
    if (!IsSet(statistics.measurementStartTime)) return 0;
    return uint64_t(EpochMilliseconds(statistics.measurementStartTime)) * 1000000;
}

}  // namespace travik_cli
