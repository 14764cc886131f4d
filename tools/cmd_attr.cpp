// travik attr: list, get or set the comment attributes of a file.
#include <cstdio>

#include "Annotations.h"
#include "Cli.h"
#include "Commands.h"
#include "LogReader.h"

namespace travik_cli {

namespace {

const char kUsage[] =
    "usage: travik attr FILE              list the attributes, one \"NAME = VALUE\" a line\n"
    "       travik attr FILE NAME         print the value of NAME\n"
    "       travik attr FILE NAME VALUE   set NAME to VALUE, changing the file in place\n\n"
    "Names and values are UTF-8. Use -- before a value that begins with '-'.\n";

int SetAttribute(const std::string& path, const std::string& name, const std::string& value) {
    HANDLE file = TRCreateFile(path.c_str(), TRAVIK_ACCESS_MODIFY);
    if (file == TRAVIK_INVALID_HANDLE) Fail(path, "cannot open it for changing");
    const BOOL set =
        TRSetCommentAttributeString(file, WideFromUtf8(name).c_str(), WideFromUtf8(value).c_str());
    TRCloseHandle(file);
    if (!set) Fail(path, "cannot set the attribute " + name);
    // Closing in modify mode reports no failure; reading back does.
    LogReader reader(path);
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
    for (const Attribute& attribute : attributes) {
        if (attribute.first == positionals[1]) {
            std::printf("%s\n", attribute.second.c_str());
            return kExitOk;
        }
    }
    Fail(path, "no attribute " + positionals[1]);
}

}  // namespace travik_cli
