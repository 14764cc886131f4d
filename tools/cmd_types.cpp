// travik types: the object type numbers and the names --type accepts.
#include <cstdio>

#include "Cli.h"
#include "Commands.h"
#include "TypeNames.h"

namespace travik_cli {

namespace {

const char kUsage[] =
    "usage: travik types\n\n"
    "Lists the object types 0 to 133 with their names. --type takes either, in\n"
    "any case; a name shared by several types selects all of them.\n";

// Inclusive end of the listing. The usage text above spells out the same number, so the two must
// change together.
constexpr uint32_t kLastNamedType = 133;

}  // namespace

// Prints one line per number through TypeName, in ascending order, so types that share a name
// appear once for each number.
int RunTypes(const Arguments& args) {
    ArgParser parser(args, kUsage);
    if (parser.HelpWanted()) {
        std::fputs(kUsage, stdout);
        return kExitOk;
    }
    parser.Positionals(0, 0);
    for (uint32_t type = 0; type <= kLastNamedType; ++type)
        std::printf("%3u %s\n", type, TypeName(type).c_str());
    return kExitOk;
}

}  // namespace travik_cli
