// travik: inspect, convert, check and repair log files from the command line.
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string>

#include "Cli.h"
#include "Commands.h"

namespace {

using travik_cli::Arguments;

// One row of the command table: the word typed by the user, the function that gets the remaining
// arguments and returns the exit status, and the text for the help.
struct Command {
    const char* name;
    int (*run)(const Arguments&);
    const char* summary;
};

// Serves both the lookup in main and the list in PrintHelp, so a new row is enough to make a
// command callable and listed. The help keeps this order, and names of up to 8 characters keep its
// columns aligned.
const Command kCommands[] = {
    {"info", travik_cli::RunInfo, "header, sizes, times, index, metadata and attributes"},
    {"dump", travik_cli::RunDump, "one line per object, with its decoded fields"},
    {"stats", travik_cli::RunStats, "counts, times, rates and bus load per type, channel and id"},
    {"types", travik_cli::RunTypes, "the object type numbers and names that --type takes"},
    {"cut", travik_cli::RunCut, "a new file with the objects of a time range"},
    {"split", travik_cli::RunSplit, "consecutive files by time, size or object count"},
    {"merge", travik_cli::RunMerge, "one file of several, ordered by absolute time"},
    {"export", travik_cli::RunExport, "write the objects as CSV tables, JSON lines, candump or pcap"},
    {"import", travik_cli::RunImport, "make a log file from a candump log or a pcap file"},
    {"verify", travik_cli::RunVerify, "check every container and object against the header"},
    {"repair", travik_cli::RunRepair, "make a complete file of what a damaged one still holds"},
    {"attr", travik_cli::RunAttr, "list, get or set comment attributes"},
    {"meta", travik_cli::RunMeta, "list or extract the metadata records"},
    {"demo", travik_cli::RunDemo, "record a minute of realistic bus traffic"},
};

void PrintHelp() {
    std::printf(
        "usage: travik COMMAND [ARGUMENTS]\n"
        "       travik COMMAND --help\n"
        "       travik --version\n\n"
        "Reads, converts, checks and repairs travik log files.\n\ncommands:\n");
    for (const Command& command : kCommands)
        std::printf("  %-8s %s\n", command.name, command.summary);
    std::printf("\nexit status: 0 success, 1 failure or damage found, 2 wrong usage\n");
}

}  // namespace

int main(int argc, char** argv) {
    // A missing command prints the same help as --help but exits with the usage status, so a
    // script can tell the two apart.
    if (argc < 2) {
        PrintHelp();
        return travik_cli::kExitUsage;
    }
    const std::string name = argv[1];
    // The help and version words are compared before the table, so a command with one of these
    // names would never run.
    if (name == "--help" || name == "-h" || name == "help") {
        PrintHelp();
        return travik_cli::kExitOk;
    }
    if (name == "--version") {
        std::printf("travik %s\n", TRAVIK_VERSION);
        return travik_cli::kExitOk;
    }
    for (const Command& command : kCommands) {
        if (name != command.name) continue;
        try {
            // Passes on what follows the command name; with argc of 2 both pointers are equal and
            // the list is empty.
            return command.run(Arguments(argv + 2, argv + argc));
        } catch (const travik_cli::CliError& error) {
            // Pushes out what the command has already printed, so that it comes before the error
            // message when both streams go to the same place. The error brings its own status,
            // which keeps wrong usage distinct from failure.
            std::fflush(stdout);
            std::fprintf(stderr, "travik: %s\n", error.message.c_str());
            // The two handlers below do not return and fall through to the general failure status.
            // std::bad_alloc derives from std::exception, so its handler has to come first.
            return error.status;
        } catch (const std::bad_alloc&) {
            std::fprintf(stderr, "travik: %s: out of memory\n", name.c_str());
        } catch (const std::exception& error) {
            std::fprintf(stderr, "travik: %s: %s\n", name.c_str(), error.what());
        }
        return travik_cli::kExitFailure;
    }
    std::fprintf(stderr, "travik: unknown command \"%s\" (see travik --help)\n", name.c_str());
    return travik_cli::kExitUsage;
}
