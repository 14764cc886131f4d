/*
 * Converts between UTF-8 and code points, one character at a time, with strict checks in both
 * directions. Decoding reads a lead byte, gathers its continuation bytes and then validates the
 * result; encoding validates first and then picks the length by magnitude. Both directions share
 * one range test and report bad input by throwing, so no partial text reaches the caller.
 */
#include "TextTranslator.h"

#include <stdexcept>

namespace MultiPlatform {

namespace {

bool IsScalarValue(uint32_t cp) {
    return cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
}

[[noreturn]] void Invalid() {
    throw std::range_error("invalid UTF-8 or code point");
}

}  // namespace

std::wstring TextTranslator::ToWString(const char* text) {
    std::wstring out;
    if (!text) return out;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        const uint32_t lead = *p++;
        uint32_t cp;
        int trail;
        // The smallest code point that needs this length; a lower result is an overlong form, as
        // C0 80 would give 0.
        uint32_t minimum;
        if (lead < 0x80) {
            out.push_back(static_cast<wchar_t>(lead));
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            cp = lead & 0x1F;
            trail = 1;
            minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            cp = lead & 0x0F;
            trail = 2;
            minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            cp = lead & 0x07;
            trail = 3;
            minimum = 0x10000;
        } else {
            // A continuation byte (80 to BF) or a byte from F8 up cannot start a character.
            Invalid();
        }
        for (int i = 0; i < trail; ++i) {
            const uint32_t c = *p;
            if ((c & 0xC0) != 0x80) Invalid();  // also stops at the terminator
            cp = (cp << 6) | (c & 0x3F);
            ++p;
        }
        if (cp < minimum || !IsScalarValue(cp)) Invalid();
        out.push_back(static_cast<wchar_t>(cp));
    }
    return out;
}

std::string TextTranslator::ToAString(const wchar_t* text) {
    std::string out;
    if (!text) return out;
    for (; *text; ++text) {
        const auto cp = static_cast<uint32_t>(*text);
        if (!IsScalarValue(cp)) Invalid();
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            // U+20AC becomes E2 82 AC: the top 4 bits, then two groups of 6.
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

}  // namespace MultiPlatform
