// Integers as text, written in place: the tool writes millions of lines,
// and formatting through printf took most of its time. Each function gives
// the text of the printf conversion named beside it. The Put forms write at
// `at` and return the end; the buffer needs room for the width or 20
// characters, whichever is more.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace travik_cli {

// "00" to "99", two digits taken at a time.
struct DigitPairs {
    char text[200];
    constexpr DigitPairs() : text{} {
        for (int i = 0; i < 100; ++i) {
            text[2 * i] = static_cast<char>('0' + i / 10);
            text[2 * i + 1] = static_cast<char>('0' + i % 10);
        }
    }
};
inline constexpr DigitPairs kDigitPairs{};

// "%*llu" with `fill` ' ', "%0*llu" with '0': right-aligned in `width`.
inline char* PutDecimal(char* at, uint64_t value, size_t width = 0, char fill = '0') {
    char digits[20];
    char* const end = digits + sizeof digits;
    char* first = end;
    for (; value >= 100; value /= 100) {
        first -= 2;
        std::memcpy(first, kDigitPairs.text + 2 * (value % 100), 2);
    }
    if (value >= 10) {
        first -= 2;
        std::memcpy(first, kDigitPairs.text + 2 * value, 2);
    } else {
        *--first = static_cast<char>('0' + value);
    }
    const size_t count = static_cast<size_t>(end - first);
    for (; width > count; --width) *at++ = fill;
    std::memcpy(at, first, count);
    return at + count;
}

// "%0*llX": upper-case hex, zero-padded to `width`.
inline char* PutHex(char* at, uint64_t value, size_t width = 0) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    char digits[16];
    size_t count = 0;
    do {
        digits[count++] = kDigits[value & 0x0F];
        value >>= 4;
    } while (value != 0);
    for (; width > count; --width) *at++ = '0';
    while (count > 0) *at++ = digits[--count];
    return at;
}

// Two upper-case hex digits a byte, "%02X" each.
inline char* PutHexBytes(char* at, const uint8_t* bytes, size_t count) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    for (size_t i = 0; i < count; ++i) {
        *at++ = kDigits[bytes[i] >> 4];
        *at++ = kDigits[bytes[i] & 0x0F];
    }
    return at;
}

inline void AppendDecimal(std::string& out, uint64_t value, size_t width = 0, char fill = '0') {
    if (width > 20) out.append(width - 20, fill);
    char text[20];
    out.append(text, PutDecimal(text, value, width > 20 ? 20 : width, fill));
}

inline void AppendHex(std::string& out, uint64_t value, size_t width = 0) {
    if (width > 20) out.append(width - 20, '0');
    char text[20];
    out.append(text, PutHex(text, value, width > 20 ? 20 : width));
}

// "%.*g" with `precision` significant digits.
inline std::string GeneralDecimal(double value, int precision) {
    char text[48];
    const std::to_chars_result end =
        std::to_chars(text, text + sizeof text, value, std::chars_format::general, precision);
    return std::string(text, end.ptr);
}

// "%-*s": left-aligned in `width`.
inline void AppendLeftAligned(std::string& out, const std::string& text, size_t width) {
    out += text;
    if (width > text.size()) out.append(width - text.size(), ' ');
}

}  // namespace travik_cli
