/*
 * Gives the subcommands their way to stop with an exit status, their command-line reader and their
 * text conversions. ArgParser consumes as it goes: Flag, Option and Options erase what they
 * recognise from args_, so Positionals has to be called last, when an option still left is one
 * nobody asked for. Bad input to the parsing functions ends in UsageFail, which throws CliError,
 * so a caller gets either a usable value or no return at all.
 */
#include "Cli.h"

#include <unistd.h>

#include <algorithm>

namespace travik_cli {

void Fail(const std::string& file, const std::string& what) {
    throw CliError{kExitFailure, file + ": " + what};
}

void UsageFail(const std::string& what) {
    throw CliError{kExitUsage, what + " (see --help)"};
}

// Whatever follows the first "--" moves to afterDashes_, where no option lookup reaches it. The
// copy has to come before the erase, which takes out the "--" too and invalidates the iterator.
ArgParser::ArgParser(std::vector<std::string> args, std::string usage) : usage_(std::move(usage)) {
    const auto dashes = std::find(args.begin(), args.end(), "--");
    if (dashes != args.end()) {
        afterDashes_.assign(dashes + 1, args.end());
        args.erase(dashes, args.end());
    }
    args_ = std::move(args);
}

bool ArgParser::HelpWanted() const {
    return std::find(args_.begin(), args_.end(), "--help") != args_.end() ||
           std::find(args_.begin(), args_.end(), "-h") != args_.end();
}

namespace {
// "format" stands for --format; a name given with its dash, such as "-o", as it is.
std::string OptionText(const std::string& name) {
    return name[0] == '-' ? name : "--" + name;
}
}  // namespace

bool ArgParser::Flag(const std::string& name) {
    const auto found = std::find(args_.begin(), args_.end(), OptionText(name));
    if (found == args_.end()) return false;
    // Erasing the match keeps Positionals from refusing it as unknown.
    args_.erase(found);
    return true;
}

// Collects the values in command-line order. After an erase `i` stays where it is, because the
// next argument has moved into that place; only an argument that does not match advances it.
std::vector<std::string> ArgParser::Options(const std::string& name) {
    std::vector<std::string> values;
    const std::string option = OptionText(name);
    for (size_t i = 0; i < args_.size();) {
        if (args_[i] == option) {
            if (i + 1 >= args_.size()) UsageFail(option + " needs a value");
            values.push_back(args_[i + 1]);
            args_.erase(args_.begin() + static_cast<long>(i),
                        args_.begin() + static_cast<long>(i) + 2);
        } else if (args_[i].rfind(option + "=", 0) == 0) {
            values.push_back(args_[i].substr(option.size() + 1));
            args_.erase(args_.begin() + static_cast<long>(i));
        } else {
            ++i;
        }
    }
    return values;
}

std::optional<std::string> ArgParser::Option(const std::string& name) {
    std::vector<std::string> values = Options(name);
    if (values.empty()) return std::nullopt;
    // When an option is repeated, its last value wins.
    return values.back();
}

std::vector<std::string> ArgParser::Positionals(size_t minimum, size_t maximum) {
    for (const std::string& arg : args_) {
        // A lone "-" is accepted as a positional. The arguments after "--" are appended below this
        // check, so names starting with a dash can be given there.
        if (arg.size() > 1 && arg[0] == '-') UsageFail("unknown option " + arg);
    }
    std::vector<std::string> result = args_;
    result.insert(result.end(), afterDashes_.begin(), afterDashes_.end());
    if (result.size() < minimum) UsageFail("missing argument");
    if (result.size() > maximum) UsageFail("too many arguments");
    return result;
}

std::optional<std::string> OutputOption(ArgParser& parser) {
    // Both spellings are looked up even when the first is found, so that neither stays behind for
    // Positionals to refuse. With both given, --output wins whatever their order.
    std::optional<std::string> out = parser.Option("-o");
    if (const auto longOut = parser.Option("output")) out = longOut;
    return out;
}

uint64_t ParseUnsigned(const std::string& text, const std::string& what) {
    // Nineteen digits are at most 9999999999999999999, which is below 2^64, so stoull cannot
    // overflow. Leading zeros count towards the nineteen.
    if (text.empty() || text.size() > 19 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        UsageFail(what + " must be a whole number, not \"" + text + "\"");
    }
    return std::stoull(text);
}

// Splits at the point and pads the fraction to nine digits: "12.5" gives 12 and "500000000",
// together 12500000000. One side may be empty, as in ".5" or "12.", but not both. Ten digits
// before the point keep the product within 64 bits.
uint64_t ParseSeconds(const std::string& text, const std::string& what) {
    const size_t point = text.find('.');
    const std::string whole = text.substr(0, point);
    std::string fraction = point == std::string::npos ? "" : text.substr(point + 1);
    const bool digitsOnly =
        std::all_of(fraction.begin(), fraction.end(), [](char c) { return c >= '0' && c <= '9'; });
    if ((whole.empty() && fraction.empty()) || fraction.size() > 9 || !digitsOnly ||
        whole.size() > 10) {
        UsageFail(what + " must be seconds such as 12.5, not \"" + text + "\"");
    }
    const uint64_t seconds = whole.empty() ? 0 : ParseUnsigned(whole, what);
    fraction.resize(9, '0');
    return seconds * 1000000000ull + std::stoull(fraction);
}

// Makes one wchar_t of each code point, without surrogate pairs, as fits the 32-bit wchar_t of
// Linux. For E2 82 AC the lead gives 2, the next byte 0x82 and the last 0x20AC.
std::wstring WideFromUtf8(const std::string& text) {
    std::wstring wide;
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const int extra = lead < 0x80    ? 0
                          : lead >= 0xF0 ? 3
                          : lead >= 0xE0 ? 2
                          : lead >= 0xC0 ? 1
                                         : -1;
        uint32_t code = extra == 0   ? lead
                        : extra == 1 ? lead & 0x1F
                        : extra == 2 ? lead & 0x0F
                                     : lead & 0x07;
        // The whole sequence must lie inside the text before its continuation bytes are read; the
        // loop stops at the first byte that is not one.
        bool valid = extra >= 0 && i + static_cast<size_t>(extra) < text.size();
        for (int k = 1; valid && k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
            valid = (next & 0xC0) == 0x80;
            code = (code << 6) | (next & 0x3F);
        }
        if (!valid || code > 0x10FFFF) {
            // Keep going with a replacement rather than refuse a whole value.
            wide.push_back(static_cast<wchar_t>(0xFFFD));
            // Only the lead is skipped, so a good character right after a broken sequence is still
            // read.
            ++i;
            continue;
        }
        wide.push_back(static_cast<wchar_t>(code));
        i += static_cast<size_t>(extra) + 1;
    }
    return wide;
}

// The reverse of WideFromUtf8, with the shortest form for each code point: 0x20AC becomes E2 82
// AC. A unit above 0x10FFFF is replaced by 0xFFFD.
std::string Utf8FromWide(const std::wstring& text) {
    std::string utf8;
    for (wchar_t unit : text) {
        auto code = static_cast<uint32_t>(unit);
        if (code > 0x10FFFF) code = 0xFFFD;
        if (code < 0x80) {
            utf8.push_back(static_cast<char>(code));
        } else if (code < 0x800) {
            utf8.push_back(static_cast<char>(0xC0 | (code >> 6)));
            utf8.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else if (code < 0x10000) {
            utf8.push_back(static_cast<char>(0xE0 | (code >> 12)));
            utf8.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            utf8.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else {
            utf8.push_back(static_cast<char>(0xF0 | (code >> 18)));
            utf8.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
            utf8.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            utf8.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
    }
    return utf8;
}

bool StandardErrorIsTerminal() {
    return isatty(STDERR_FILENO) == 1;
}

}  // namespace travik_cli
