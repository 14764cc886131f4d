// UTF-8 <-> 32-bit code points for paths and comment texts.
#pragma once

#include <string>

namespace MultiPlatform {

class TextTranslator {
public:
    // Decodes UTF-8. A null pointer gives an empty string. Throws
    // std::range_error on a byte sequence that is not valid UTF-8 (overlong
    // forms, surrogates and code points above U+10FFFF included).
    static std::wstring ToWString(const char* text);
    // Encodes code points as UTF-8. A null pointer gives an empty string.
    // Throws std::range_error on a surrogate or a value above U+10FFFF.
    static std::string ToAString(const wchar_t* text);
};

}  // namespace MultiPlatform
