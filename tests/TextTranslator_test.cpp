// UTF-8 to code points and back, with the byte sequences written out by hand.
#include "TextTranslator.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

using MultiPlatform::TextTranslator;

// Table rows pair UTF-8 bytes with the code points they stand for, and each row runs through both
// directions, so a mistake in either conversion shows against a fixed value and not only against
// its inverse. Malformed input has a table for each direction and must end in std::range_error.
// The wide strings hold one code point per wchar_t, so the rows above U+FFFF need a 32-bit
// wchar_t.
struct Encoding {
    const char* name;
    std::string utf8;
    std::wstring codePoints;
};

// Rows sit on both sides of each change of length: 0x7F and 0x80, 0x7FF and 0x800, 0xFFFF and
// 0x10000. Worked row: C3 A4 gives (0x03 << 6) | 0x24 = 0xE4.
const Encoding kEncodings[] = {
    {"empty", "", L""},
    {"ASCII", "log 1.tlog", L"log 1.tlog"},
    {"DEL", "\x7F", std::wstring(1, wchar_t(0x7F))},
    {"two bytes, lowest", "\xC2\x80", std::wstring(1, wchar_t(0x80))},
    {"two bytes", "\xC3\xA4", L"\u00E4"},
    {"two bytes, highest", "\xDF\xBF", L"\u07FF"},
    {"three bytes, lowest", "\xE0\xA0\x80", L"\u0800"},
    {"three bytes", "\xE2\x82\xAC", L"\u20AC"},
    {"below the surrogates", "\xED\x9F\xBF", L"\uD7FF"},
    {"above the surrogates", "\xEE\x80\x80", L"\uE000"},
    {"three bytes, highest", "\xEF\xBF\xBF", L"\uFFFF"},
    {"four bytes, lowest", "\xF0\x90\x80\x80", L"\U00010000"},
    {"four bytes", "\xF0\x9F\x98\x80", L"\U0001F600"},
    {"highest code point", "\xF4\x8F\xBF\xBF", L"\U0010FFFF"},
    // A byte-order mark is a character like any other: neither taken away nor added.
    {"byte-order mark", "\xEF\xBB\xBF", L"\uFEFF"},
    {"mixed", "a\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80z", L"a\u00E4\u20AC\U0001F600z"},
};

TEST(TextTranslator, DecodesAndEncodes) {
    for (const Encoding& e : kEncodings) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(e.codePoints, TextTranslator::ToWString(e.utf8.c_str()));
        EXPECT_EQ(e.utf8, TextTranslator::ToAString(e.codePoints.c_str()));
    }
}

TEST(TextTranslator, NullGivesEmpty) {
    EXPECT_EQ(L"", TextTranslator::ToWString(nullptr));
    EXPECT_EQ("", TextTranslator::ToAString(nullptr));
}

TEST(TextTranslator, RejectsInvalidUtf8) {
    // Overlong rows decode to values that fit a shorter form: C1 BF would be 0x7F, E0 9F BF 0x7FF.
    // In the rows cut short, the string's terminating zero stands where a continuation byte is
    // due, so a decoder that skips ahead by the lead byte's length would read past the end.
    const struct {
        const char* name;
        const char* bytes;
    } kInvalid[] = {
        {"lone continuation byte", "\x80"},
        {"continuation byte after ASCII", "a\xBF"},
        {"two-byte sequence cut short", "\xC3"},
        {"three-byte sequence cut short", "\xE2\x82"},
        {"four-byte sequence cut short", "\xF0\x9F\x98"},
        {"lead byte followed by ASCII",
         "\xC3"
         "a"},
        {"overlong NUL", "\xC0\x80"},
        {"overlong two bytes", "\xC1\xBF"},
        {"overlong three bytes", "\xE0\x9F\xBF"},
        {"overlong four bytes", "\xF0\x8F\xBF\xBF"},
        {"first surrogate", "\xED\xA0\x80"},
        {"last surrogate", "\xED\xBF\xBF"},
        {"above U+10FFFF", "\xF4\x90\x80\x80"},
        {"lead byte F5", "\xF5\x80\x80\x80"},
        {"five-byte lead", "\xF8\x88\x80\x80\x80"},
        {"byte FE", "\xFE"},
        {"byte FF", "\xFF"},
    };
    for (const auto& c : kInvalid) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(TextTranslator::ToWString(c.bytes), std::range_error);
    }
}

TEST(TextTranslator, RejectsInvalidCodePoints) {
    // Both ends of each surrogate half, the first value above 0x10FFFF, and two extremes. Where
    // wchar_t is signed, 0xFFFFFFFF arrives as -1, which a signed check against the upper limit
    // alone would let through.
    for (uint32_t bad : {0xD800u, 0xDBFFu, 0xDC00u, 0xDFFFu, 0x110000u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        SCOPED_TRACE(bad);
        const std::wstring text = L"a" + std::wstring(1, static_cast<wchar_t>(bad)) + L"b";
        EXPECT_THROW(TextTranslator::ToAString(text.c_str()), std::range_error);
    }
}

}  // namespace
