// travik import candump: a new log file from a can-utils candump log.
#include <sys/stat.h>

#include <cstdio>
#include <fstream>

#include "CanObjects.h"
#include "Candump.h"
#include "Cli.h"
#include "Commands.h"
#include "FileChecks.h"
#include "Format.h"
#include "LogWriter.h"
#include "Progress.h"
#include "travik.h"

namespace travik_cli {

namespace {

const char kUsage[] =
    "usage: travik import candump LOG -o FILE\n\n"
    "Reads a candump log of Linux can-utils (classic, CAN FD, remote and error\n"
    "frames) into a new log file. The measurement starts at the first frame's\n"
    "time (UTC); interface canN becomes channel N+1. Classic frames become\n"
    "objects of type 1, FD frames type 100, error frames type 73 (with the error\n"
    "class in the identifier). The file gets an index and the attribute\n"
    "\"Imported from\".\n";

uint64_t FileLength(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 ? static_cast<uint64_t>(status.st_size) : 0;
}

}  // namespace

int RunImport(const Arguments& args) {
    ArgParser parser(args, kUsage);
    if (parser.HelpWanted()) {
        std::fputs(kUsage, stdout);
        return kExitOk;
    }
    std::optional<std::string> out = parser.Option("-o");
    if (const auto longOut = parser.Option("output")) out = longOut;
    const Arguments positionals = parser.Positionals(2, 2);
    if (positionals[0] != "candump") UsageFail("unknown import format \"" + positionals[0] + "\"");
    if (!out) UsageFail("-o FILE is missing");
    const std::string& logPath = positionals[1];

    RequireReadable(logPath);
    std::ifstream log(logPath, std::ios::binary);
    if (!log) Fail(logPath, "cannot open");
    LogWriter file(*out, {logPath});
    SetToolApplication(file.handle());
    TRSetCommentAttributeString(file.handle(), L"Imported from",
                                WideFromUtf8("candump log " + logPath).c_str());

    Progress progress("import", FileLength(logPath));
    std::string line;
    uint64_t lineNumber = 0;
    uint64_t bytesRead = 0;
    uint64_t frames = 0;
    uint64_t startUs = 0;
    std::vector<uint64_t> record;
    CanFrame frame;
    std::string why;
    while (std::getline(log, line)) {
        ++lineNumber;
        bytesRead += line.size() + 1;
        progress.Update(bytesRead);
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        if (!ParseCandumpLine(line, frame, why))
            Fail(logPath + ":" + std::to_string(lineNumber), why);
        if (frames == 0) {
            // The start keeps whole milliseconds; the object times carry the rest.
            startUs = frame.timeUs / 1000 * 1000;
            const SYSTEMTIME start = SystemTimeFromEpochMilliseconds(int64_t(startUs / 1000));
            TRSetMeasurementStartTime(file.handle(), &start);
        }
        if (frame.timeUs < startUs) {
            Fail(logPath + ":" + std::to_string(lineNumber),
                 "the frame is older than the first one");
        }
        file.Write(ObjectOfCanFrame(frame, (frame.timeUs - startUs) * 1000, record));
        ++frames;
    }
    if (log.bad()) Fail(logPath, "cannot read");
    if (frames == 0) Fail(logPath, "holds no frames");
    file.Close();
    std::printf("%s: %llu frames from %s\n", out->c_str(), static_cast<unsigned long long>(frames),
                logPath.c_str());
    return kExitOk;
}

}  // namespace travik_cli
