// What every subcommand shares: failing with a message and an exit status,
// reading the command line, and the conversion between UTF-8 and wide text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace travik_cli {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// Thrown to end a subcommand; main prints "travik: <message>" and exits with
// the status.
struct CliError {
    int status;
    std::string message;
};

[[noreturn]] void Fail(const std::string& file, const std::string& what);
[[noreturn]] void UsageFail(const std::string& what);

// Options may stand anywhere among the positional arguments; "--" ends them.
// Both "--name VALUE" and "--name=VALUE" are accepted.
class ArgParser {
public:
    ArgParser(std::vector<std::string> args, std::string usage);

    bool HelpWanted() const;
    const std::string& usage() const { return usage_; }
    bool Flag(const std::string& name);
    std::optional<std::string> Option(const std::string& name);
    std::vector<std::string> Options(const std::string& name);
    // What remains; an unknown option is a usage error. The count must lie
    // within [minimum, maximum].
    std::vector<std::string> Positionals(size_t minimum, size_t maximum);

private:
    std::vector<std::string> args_;
    std::vector<std::string> afterDashes_;
    std::string usage_;
};

// The output named by -o or --output.
std::optional<std::string> OutputOption(ArgParser& parser);

uint64_t ParseUnsigned(const std::string& text, const std::string& what);
// Seconds with up to nine decimals, as nanoseconds.
uint64_t ParseSeconds(const std::string& text, const std::string& what);

std::wstring WideFromUtf8(const std::string& text);
std::string Utf8FromWide(const std::wstring& text);

bool StandardErrorIsTerminal();

}  // namespace travik_cli
