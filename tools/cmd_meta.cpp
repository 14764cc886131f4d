// travik meta: the metadata records of a file, listed or written out.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "Annotations.h"
#include "Cli.h"
#include "Commands.h"
#include "LogReader.h"
#include "SafeOutput.h"

namespace travik_cli {

namespace {

const char kUsage[] =
    "usage: travik meta FILE [--extract DIR]\n\n"
    "Lists the metadata records, one \"record N: type T, L bytes\" a line, or\n"
    "with --extract writes each record to DIR/record-N-type-T.bin (DIR is\n"
    "created when missing). A file of that name that is there already, or a\n"
    "link, is never overwritten: the extraction stops there.\n";

// A record file is made anew, never through a link, and never replaces a
// file that is there already.
void WriteRecord(const std::string& path, const std::string& input, const char* data,
                 uint32_t length) {
    // The input is named too, so that SafeOutput knows which file is being read.
    SafeOutput output(path, {input}, Destination::File, Replace::Never);
    if (!WriteAll(output.descriptor(), data, length))
        Fail(path, std::string("cannot write: ") + std::strerror(errno));
    // Reached only once all bytes are written; a failed write leaves through Fail before the file
    // is committed.
    output.Commit();
}

}  // namespace

int RunMeta(const Arguments& args) {
    ArgParser parser(args, kUsage);
    if (parser.HelpWanted()) {
        std::fputs(kUsage, stdout);
        return kExitOk;
    }
    const auto directory = parser.Option("extract");
    const std::string path = parser.Positionals(1, 1)[0];
    // A directory that exists already is used as it is. mkdir makes just the last part of the
    // path, so a missing parent ends the command here.
    if (directory && mkdir(directory->c_str(), 0777) != 0 && errno != EEXIST) {
        Fail(*directory, std::string("cannot create: ") + std::strerror(errno));
    }
    LogReader reader(path);
    // Counts from 0 in the order of the file, in both modes, so "record 2" in the listing is
    // record-2 on disk.
    uint32_t index = 0;
    EnumMetadata(reader.handle(), [&](const char* data, uint32_t length, uint8_t type) {
        if (directory) {
            // Record 0 of type 3 goes to DIR/record-0-type-3.bin. to_string prints the type as a
            // number, although it is a single byte.
            const std::string file = *directory + "/record-" + std::to_string(index) + "-type-" +
                                     std::to_string(type) + ".bin";
            WriteRecord(file, path, data, length);
            std::printf("%s: %u bytes\n", file.c_str(), length);
        } else {
            std::printf("record %u: type %u, %u bytes\n", index, type, length);
        }
        ++index;
        // Asks for the next record.
        return true;
    });
    return kExitOk;
}

}  // namespace travik_cli
