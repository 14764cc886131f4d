// The one rule for every file a subcommand writes:
//
//  - An output that is the same file as one of the inputs (same device and
//    inode, links followed; a missing output cannot collide) is refused with
//    "OUT: is the same file as IN", status 2, before anything is written.
//  - The bytes go to a temporary file in the output's directory, created
//    anew (never through a link), and take the final name by a rename only
//    when Commit() is called. Until then the final name keeps what it had,
//    so a symlink given as the output is replaced, never written through.
//  - SIGINT and SIGTERM remove every temporary file still open and end the
//    process with status 130 and 143. The destructor removes an uncommitted
//    temporary file, so a failed run leaves nothing behind either.
//  - "-" names standard output, streamed as it is written, for the
//    subcommands that write text (Destination::TextOrStandardOutput); so is
//    an existing output that is neither a file nor a directory (a terminal,
//    a pipe, /dev/null), which a rename must never replace. A log file
//    needs a regular file: such an output is refused for Destination::File.
//
// Typical use:
//     SafeOutput output(out, {in});
//     ... write to output.path() (or output.descriptor()) ...
//     output.Commit();
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace travik_cli {

enum class Destination {
    File,                  // a file; "-" is a file named "-"
    TextOrStandardOutput,  // "-" means standard output
};

enum class Replace {
    Allowed,  // Commit() replaces what the final name held
    Never,    // Commit() fails (status 1) when the final name exists, even as a link
};

class SafeOutput {
public:
    // Fails with status 2 when `out` is the same file as an input, and with
    // status 1 (naming the cause) when `out` is a directory, or when, with
    // Replace::Never, it already exists, or when the temporary file cannot be
    // created.
    SafeOutput(const std::string& out, const std::vector<std::string>& inputs,
               Destination destination = Destination::File, Replace replace = Replace::Allowed);
    ~SafeOutput();
    SafeOutput(const SafeOutput&) = delete;
    SafeOutput& operator=(const SafeOutput&) = delete;

    // True when the bytes go straight to standard output or a device.
    bool streamed() const { return slot_ < 0; }
    // The name the output is written under until Commit(): the temporary
    // file, or "" when streamed.
    const std::string& path() const { return temporary_; }
    // An open descriptor of the temporary file, or of what is streamed to
    // (1 for standard output); closed by Commit() and by the destructor,
    // except standard output's.
    int descriptor() const { return descriptor_; }
    // The name the user gave.
    const std::string& finalName() const { return out_; }

    // Gives the complete temporary file its final name; fails (status 1)
    // with the cause when it cannot. Nothing to do when streamed.
    void Commit();

private:
    std::string out_;
    std::string temporary_;
    Replace replace_;
    int descriptor_ = -1;
    int slot_ = -1;  // the signal handler's entry for the temporary file
};

// Writes all `count` bytes to the descriptor; false, with errno set, when
// it cannot.
bool WriteAll(int descriptor, const void* bytes, size_t count);

}  // namespace travik_cli
