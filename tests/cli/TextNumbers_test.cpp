// The tool's own number formatting against the printf conversions it
// replaced, over the values where digit counts, padding and widths change.
#include "TextNumbers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <vector>

#include "Candump.h"
#include "Format.h"

namespace travik_cli {
namespace {

// The format must take its width through "*" and then one long long value, because the width is
// passed first even when it is 0. The buffer suffices for the widths used here, up to 24.
std::string Printed(const char* format, unsigned long long value, int width = 0) {
    char text[64];
    std::snprintf(text, sizeof text, format, width, value);
    return text;
}

// 0, every power of ten and the number before it, and the largest value of
// each width.
std::vector<uint64_t> EdgeValues() {
    std::vector<uint64_t> values = {0, 0xFF, 0x7FF, 0xFFFF, 0x1FFFFFFF, 0xFFFFFFFF,
                                    std::numeric_limits<int64_t>::max(),
                                    std::numeric_limits<uint64_t>::max()};
    // The neighbours of each power matter because the digit count changes there: 999 has three
    // digits, 1000 and 1001 have four.
    for (uint64_t power = 1; power <= 10000000000000000000ull; power *= 10) {
        values.push_back(power);
        values.push_back(power - 1);
        values.push_back(power + 1);
        // 10^19 is the largest power of ten that fits 64 bits. Multiplying once more would wrap to
        // a smaller number that still meets the loop condition, so the loop has to end here.
        if (power == 10000000000000000000ull) break;
    }
    return values;
}

TEST(TextNumbers, DecimalAndHexGiveThePrintfTextForEveryWidthAndFill) {
    for (const uint64_t value : EdgeValues()) {
        // A width is a minimum: 1000 at width 2 stays "1000". The largest value has 20 decimal
        // digits, so 20 fits it exactly and 24 pads every value.
        for (const size_t width : {0, 1, 2, 3, 4, 5, 6, 9, 10, 20, 24}) {
            SCOPED_TRACE("value " + std::to_string(value) + ", width " + std::to_string(width));
            const int w = static_cast<int>(width);
            std::string text;
            AppendDecimal(text, value, width);
            EXPECT_EQ(text, Printed("%0*llu", value, w));
            // The functions append, so the text is emptied before each new comparison.
            text.clear();
            AppendDecimal(text, value, width, ' ');
            EXPECT_EQ(text, Printed("%*llu", value, w));
            text.clear();
            AppendHex(text, value, width);
            EXPECT_EQ(text, Printed("%0*llX", value, w));
        }
    }
}

TEST(TextNumbers, FloatingPointValuesGiveThePrintfText) {
    using Limits = std::numeric_limits<double>;
    // The list covers the points where %g changes its form. It uses an exponent below 1e-4, so
    // 1e-5 prints as "1e-05" but 1e-4 as "0.0001". At precision 9, 123456789 is printed in full
    // while 1234567890 becomes "1.23456789e+09"; at 17 the same step lies between 1e16 and 1e17.
    const double values[] = {0.0, -0.0, 1.0, -1.5, 0.1, 1.0 / 3, 1e-5, 1e-4, 123456789.0,
                             1234567890.0, 1e16, 1e17, 9007199254740993.0, 5e-324,
                             Limits::min(), Limits::max(), Limits::lowest(), Limits::infinity(),
                             -Limits::infinity(), Limits::quiet_NaN(), -Limits::quiet_NaN()};
    for (const double value : values) {
        // 9 significant digits are enough to restore any float, 17 any double.
        for (const int precision : {9, 17}) {
            SCOPED_TRACE(precision);
            char expected[64];
            std::snprintf(expected, sizeof expected, "%.*g", precision, value);
            EXPECT_EQ(GeneralDecimal(value, precision), expected) << value;
        }
    }
}

TEST(TextNumbers, TimesGiveThePrintfText) {
    for (const uint64_t ns : EdgeValues()) {
        SCOPED_TRACE(ns);
        char text[64];
        // The fraction is padded to nine digits: 1000000001 ns must give "1.000000001", not "1.1".
        std::snprintf(text, sizeof text, "%llu.%09llu",
                      static_cast<unsigned long long>(ns / 1000000000ull),
                      static_cast<unsigned long long>(ns % 1000000000ull));
        EXPECT_EQ(Seconds(ns), text);
        const SYSTEMTIME t = SystemTimeFromEpochMilliseconds(int64_t(ns / 1000000));
        // The calendar fields come from whole milliseconds, but the fraction is taken from the
        // nanoseconds, so wMilliseconds is not printed here and no digit is lost.
        std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02u.%09lluZ", t.wYear, t.wMonth,
                      t.wDay, t.wHour, t.wMinute, t.wSecond,
                      static_cast<unsigned long long>(ns % 1000000000ull));
        EXPECT_EQ(IsoTime(ns), text);
    }
    // Calendar fields out of their range are printed as they are.
    for (const uint16_t field : {uint16_t(0), uint16_t(7), uint16_t(999), uint16_t(65535)}) {
        SYSTEMTIME t{};
        // With 7 in every field the text is "0007-07-07T07:07:07.007Z"; 65535 is wider than any of
        // the paddings and must not be cut.
        t.wYear = t.wMonth = t.wDay = t.wHour = t.wMinute = t.wSecond = t.wMilliseconds = field;
        char text[96];
        std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02u.%03uZ", t.wYear, t.wMonth,
                      t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds);
        EXPECT_EQ(CalendarText(t), text);
    }
}

TEST(TextNumbers, CandumpLinesGiveThePrintfText) {
    // The expected lines are written out in full. Seconds have at least ten digits and grow when
    // needed, as the largest time shows. An error frame has bit 29 set on top of its id, so
    // 1FFFFFFF becomes 3FFFFFFF, and a remote frame shows its length in place of data.
    struct Case {
        uint64_t timeUs;
        uint32_t id;
        bool extended, error, remote, fd;
        uint8_t length;
        const char* expected;
    } const cases[] = {
        {0, 0, false, false, false, false, 0, "(0000000000.000000) can0 000#"},
        {1436509052249713, 0x7FF, false, false, false, false, 2, "(1436509052.249713) can0 7FF#0001"},
        {std::numeric_limits<uint64_t>::max(), 0x1FFFFFFF, true, false, false, false, 1,
         "(18446744073709.551615) can0 1FFFFFFF#00"},
        {999999, 0x1FFFFFFF, false, true, false, false, 8,
         "(0000000000.999999) can0 3FFFFFFF#0001020304050607"},
        {10000000000000000, 0x123, false, false, true, false, 8,
         "(10000000000.000000) can0 123#R8"},
        {1, 0x5, false, false, false, true, 12, "(0000000000.000001) can0 005##3000102030405060708090A0B"},
    };
    for (const Case& c : cases) {
        CanFrame frame;
        frame.timeUs = c.timeUs;
        frame.id = c.id;
        frame.extended = c.extended;
        frame.error = c.error;
        frame.remote = c.remote;
        frame.fd = c.fd;
        // Set for every case, but only the FD line may show them, as the digit 3 after "##".
        frame.fdFlags = kCanFdBrs | kCanFdEsi;
        frame.length = c.length;
        // All 64 bytes are filled, so bytes printed beyond the frame's length would show up.
        for (uint8_t i = 0; i < 64; ++i) frame.data[i] = i;
        // Text already in the line must survive, since the function appends.
        std::string line = "kept ";
        AppendCandumpLine(line, frame, "can0");
        EXPECT_EQ(line, std::string("kept ") + c.expected);
    }
}

TEST(TextNumbers, JsonEscapesOfControlBytesGiveThePrintfText) {
    for (int byte = 1; byte < 0x80; ++byte) {
        // Leaves the bytes below 0x20 and 0x7F, which is expected in escaped form too although
        // JSON allows it raw.
        if (byte >= 0x20 && byte != 0x7F) continue;
        if (byte == '\n' || byte == '\t') continue;
        char expected[16];
        std::snprintf(expected, sizeof expected, "\"\\u%04x\"", byte);
        EXPECT_EQ(JsonString(std::string(1, char(byte))), expected);
    }
    // The string is built with an explicit length, because a zero byte in a plain literal would
    // end it and leave it empty.
    EXPECT_EQ(JsonString(std::string(1, '\0')), "\"\\u0000\"");
}

}  // namespace
}  // namespace travik_cli
