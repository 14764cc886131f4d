// travik verify: walks every container and object and checks the header
// against what it finds.
#include <cstdio>

#include "Cli.h"
#include "Commands.h"
#include "Progress.h"
#include "RawFile.h"
#include "Verifier.h"

namespace travik_cli {

namespace {

const char kUsage[] =
    "usage: travik verify FILE\n\n"
    "Reads every container and every object and checks them, and the index and\n"
    "comment sections, against the header (file size, uncompressed size, object\n"
    "count, last object time, section offsets and sizes). Prints the first\n"
    "damage with its file offset.\n\n"
    "exit status: 0 sound, 1 damaged, 2 wrong usage\n";

}  // namespace

// Verify does the checking and returns its findings in a report; this function only turns that
// report into output and an exit status.
int RunVerify(const Arguments& args) {
    ArgParser parser(args, kUsage);
    if (parser.HelpWanted()) {
        std::fputs(kUsage, stdout);
        return kExitOk;
    }
    const std::string path = parser.Positionals(1, 1)[0];
    RawFile file(path);
    // Declared outside the block below because it must outlive the progress display.
    VerifyReport report;
    {
        // The inner block destroys Progress before anything about the result is printed.
        Progress progress("verify", file.length());
        report = Verify(file, progress);
    }
    // Everything after this branch describes a sound file, so it relies on Fail not returning. The
    // message takes the single damage held in the report, with its offset.
    if (!report.sound) {
        Fail(path, "damaged at offset " + std::to_string(report.damage.offset) + ": " +
                       report.damage.what);
    }
    std::printf("%s: sound\n", path.c_str());
    std::printf("  containers: %u data, %u index and comments\n", report.dataContainers,
                report.trailerContainers);
    std::printf("  objects:    %llu (%llu counted)\n",
                static_cast<unsigned long long>(report.objects),
                static_cast<unsigned long long>(report.countedObjects));
    std::printf("  index:      %zu entries, %zu metadata positions\n", report.indexEntries,
                report.metadataPositions);
    std::printf("  attributes: %zu\n", report.attributes);
    // Reached only for a sound report, so extra bytes at the end are mentioned as information and
    // leave the exit status at success. Without such bytes the line is omitted.
    if (report.tailBytes) {
        std::printf("  tail:       %llu bytes after the comment section\n",
                    static_cast<unsigned long long>(report.tailBytes));
    }
    return kExitOk;
}

}  // namespace travik_cli
