// The subcommands. Each takes the arguments after its name and returns the
// exit status, or throws CliError.
#pragma once

#include <string>
#include <vector>

namespace travik_cli {

using Arguments = std::vector<std::string>;

int RunInfo(const Arguments& args);
int RunDump(const Arguments& args);
int RunExport(const Arguments& args);
int RunImport(const Arguments& args);
int RunVerify(const Arguments& args);
int RunRepair(const Arguments& args);
int RunAttr(const Arguments& args);
int RunMeta(const Arguments& args);
int RunDemo(const Arguments& args);
int RunTypes(const Arguments& args);
int RunStats(const Arguments& args);
int RunCut(const Arguments& args);
int RunSplit(const Arguments& args);
int RunMerge(const Arguments& args);

}  // namespace travik_cli
