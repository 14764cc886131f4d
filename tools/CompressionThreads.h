// The --threads option of the commands that write files in bulk: how many
// threads deflate the file's containers. The library takes the number from
// TRAVIK_THREADS when a file is created, so the tool sets it for that call.
#pragma once

#include "Cli.h"

namespace travik_cli {

// The option's line in a command's help.
extern const char kThreadsHelp[];

// --threads N, 1 to 64 (1: no threads of the library's); without it the
// processors this process may run on, at most 8.
unsigned ThreadsOption(ArgParser& parser);

}  // namespace travik_cli
