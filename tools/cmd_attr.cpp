// travik attr: list, get or set the comment attributes of a file.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "Annotations.h"
#include "Cli.h"
#include "Commands.h"
#include "FileChecks.h"
#include "LogReader.h"
#include "RawFile.h"

namespace travik_cli {

namespace {

// The number of positional arguments picks the action: one lists the attributes, two print one
// value, three set one. Reading uses a LogReader alone. Setting first inspects the raw header,
// then changes the file through a modify handle, closes that handle and opens the file again to
// compare what was stored. Failed steps end in Fail, so a return with kExitOk after setting means
// the new value was read back.
const char kUsage[] =
    "usage: travik attr FILE              list the attributes, one \"NAME = VALUE\" a line\n"
    "       travik attr FILE NAME         print the value of NAME\n"
    "       travik attr FILE NAME VALUE   set NAME to VALUE, changing the file in place\n\n"
    "Names and values are UTF-8. Use -- before a value that begins with '-'.\n"
    "Setting is refused while another program writes the file, and for a file\n"
    "that its writer never closed (travik repair makes a complete copy).\n";

[[noreturn]] void FailBeingWritten(const std::string& path) {
    Fail(path, "is being written by another program");
}

// Changing a file in place is for complete files: the library's modify mode
// would put the comments of a file that was never closed where its objects
// go on.
void RequireClosedFile(const std::string& path) {
    // The header outlives the inner block, while raw is destroyed at its end, before the file is
    // probed again here or opened for changing by SetAttribute.
    FileHeader header;
    {
        RawFile raw(path);
        Damage damage;
        if (!raw.ReadHeader(header, damage)) Fail(path, damage.what);
    }
    if (!header.NeverClosed()) return;
    // An unclosed header fits both a writer still at work and one that stopped early. BeingWritten
    // only chooses between the two messages; neither case gets past this function.
    if (BeingWritten(path)) FailBeingWritten(path);
    Fail(path, "was never closed by its writer, so it cannot be changed in place; "
               "travik repair " + path + " OUT makes a complete copy to change");
}

int SetAttribute(const std::string& path, const std::string& name, const std::string& value) {
    RequireClosedFile(path);
    HANDLE file = TRCreateFile(path.c_str(), TRAVIK_ACCESS_MODIFY);
    if (file == TRAVIK_INVALID_HANDLE) {
        if (BeingWritten(path)) FailBeingWritten(path);
        // The invalid handle carries no reason, so a plain open for reading and writing is tried
        // to obtain an errno for the message. If it succeeds, the descriptor is closed at once and
        // the general message follows.
        const int descriptor = open(path.c_str(), O_RDWR | O_CLOEXEC);
        if (descriptor < 0) Fail(path, std::string("cannot open it for changing: ") + std::strerror(errno));
        close(descriptor);
        Fail(path, "cannot open it for changing");
    }
    const BOOL set =
        TRSetCommentAttributeString(file, WideFromUtf8(name).c_str(), WideFromUtf8(value).c_str());
    // The result is kept in set so that the handle is closed before a failure is reported.
    TRCloseHandle(file);
    if (!set) Fail(path, "cannot set the attribute " + name);
    // Closing in modify mode reports no failure; reading back does.
    LogReader reader(path);
    // Name and value must both match. An older value left under the same name therefore does not
    // count as success.
    for (const Attribute& attribute : ReadAttributes(reader.handle())) {
        if (attribute.first == name && attribute.second == value) return kExitOk;
    }
    Fail(path, "the attribute " + name + " could not be stored");
}

}  // namespace

int RunAttr(const Arguments& args) {
    ArgParser parser(args, kUsage);
    if (parser.HelpWanted()) {
        std::fputs(kUsage, stdout);
        return kExitOk;
    }
    const Arguments positionals = parser.Positionals(1, 3);
    const std::string& path = positionals[0];
    if (positionals.size() == 3) return SetAttribute(path, positionals[1], positionals[2]);

    LogReader reader(path);
    const std::vector<Attribute> attributes = ReadAttributes(reader.handle());
    if (positionals.size() == 1) {
        for (const Attribute& attribute : attributes) {
            std::printf("%s = %s\n", attribute.first.c_str(), attribute.second.c_str());
        }
        return kExitOk;
    }
    // The first attribute with this name wins if the name occurs more than once.
    for (const Attribute& attribute : attributes) {
        if (attribute.first == positionals[1]) {
            std::printf("%s\n", attribute.second.c_str());
            return kExitOk;
        }
    }
    Fail(path, "no attribute " + positionals[1]);
}

}  // namespace travik_cli
