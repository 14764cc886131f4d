#include "SafeOutput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Cli.h"

namespace travik_cli {

namespace {

// The temporary files the signal handler removes. A handler may only touch
// plain memory, so the names live in fixed buffers; a run has at most one
// output per object type open at once (export's CSV tables, types 0 to 133).
constexpr int kSlots = 136;
constexpr size_t kNameCapacity = 4096;
char gTemporaryNames[kSlots][kNameCapacity];
volatile std::sig_atomic_t gTemporaryInUse[kSlots];

extern "C" void RemoveTemporariesAndExit(int signal) {
    for (int i = 0; i < kSlots; ++i) {
        if (gTemporaryInUse[i]) unlink(gTemporaryNames[i]);
    }
    _exit(128 + signal);
}

void InstallSignalHandlers() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    struct sigaction action {};
    action.sa_handler = RemoveTemporariesAndExit;
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGTERM);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

// Everything up to the last '/' (with it), or "" for a name in the working
// directory.
std::string DirectoryPart(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

std::string NamePart(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

mode_t NewFileMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

std::string Cause() {
    return std::strerror(errno);
}

void RefuseSameFile(const std::string& out, const struct stat& target,
                    const std::vector<std::string>& inputs) {
    for (const std::string& input : inputs) {
        struct stat status {};
        if (stat(input.c_str(), &status) == 0 && status.st_dev == target.st_dev &&
            status.st_ino == target.st_ino) {
            throw CliError{kExitUsage, out + ": is the same file as " + input};
        }
    }
}

}  // namespace

SafeOutput::SafeOutput(const std::string& out, const std::vector<std::string>& inputs,
                       Destination destination, Replace replace)
    : out_(out), replace_(replace) {
    const bool text = destination == Destination::TextOrStandardOutput;
    if (text && out == "-") {
        descriptor_ = STDOUT_FILENO;
        return;
    }
    struct stat target {};
    if (stat(out.c_str(), &target) == 0) {
        RefuseSameFile(out, target, inputs);
        if (S_ISDIR(target.st_mode)) Fail(out, "is a directory");
        if (!S_ISREG(target.st_mode)) {
            if (!text) Fail(out, "is not a regular file");
            descriptor_ = open(out.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
            if (descriptor_ < 0) Fail(out, "cannot open it for writing: " + Cause());
            return;
        }
    }
    struct stat existing {};
    if (replace == Replace::Never && lstat(out.c_str(), &existing) == 0)
        Fail(out, "exists already and is not overwritten");

    // Long enough names are cut so that the temporary name stays within the
    // file system's limit.
    const std::string name =
        DirectoryPart(out) + "." + NamePart(out).substr(0, 200) + ".travik-XXXXXX";
    if (name.size() >= kNameCapacity) Fail(out, "the name is too long");
    for (int i = 0; i < kSlots && slot_ < 0; ++i) {
        if (!gTemporaryInUse[i]) slot_ = i;
    }
    if (slot_ < 0) Fail(out, "too many outputs at once");
    InstallSignalHandlers();
    // The slot holds mkstemp's template, so that a signal that comes while
    // the file is being made finds its final name there.
    std::memcpy(gTemporaryNames[slot_], name.c_str(), name.size() + 1);
    gTemporaryInUse[slot_] = 1;
    descriptor_ = mkostemp(gTemporaryNames[slot_], O_CLOEXEC);
    if (descriptor_ < 0) {
        const std::string cause = Cause();
        gTemporaryInUse[slot_] = 0;
        slot_ = -1;
        Fail(out, "cannot create: " + cause);
    }
    temporary_ = gTemporaryNames[slot_];
    fchmod(descriptor_, NewFileMode());
}

SafeOutput::~SafeOutput() {
    if (descriptor_ > STDOUT_FILENO) close(descriptor_);
    if (slot_ < 0) return;
    unlink(temporary_.c_str());
    gTemporaryInUse[slot_] = 0;
}

void SafeOutput::Commit() {
    if (descriptor_ > STDOUT_FILENO && close(descriptor_) != 0) {
        descriptor_ = -1;
        Fail(out_, "cannot write: " + Cause());
    }
    descriptor_ = -1;
    if (slot_ < 0) return;
    int renamed;
    if (replace_ == Replace::Allowed) {
        renamed = rename(temporary_.c_str(), out_.c_str());
    } else {
        renamed = renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, out_.c_str(), RENAME_NOREPLACE);
        if (renamed != 0 && errno == EINVAL) {
            // A file system without that rename: a hard link never replaces either.
            renamed = link(temporary_.c_str(), out_.c_str());
            if (renamed == 0) unlink(temporary_.c_str());
        }
    }
    if (renamed != 0) {
        if (errno == EEXIST) Fail(out_, "exists already and is not overwritten");
        Fail(out_, "cannot give the output its name: " + Cause());
    }
    gTemporaryInUse[slot_] = 0;
    slot_ = -1;
}

bool WriteAll(int descriptor, const void* bytes, size_t count) {
    const auto* next = static_cast<const uint8_t*>(bytes);
    while (count > 0) {
        const ssize_t written = write(descriptor, next, count);
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return false;
        if (written == 0) {
            errno = EIO;
            return false;
        }
        next += written;
        count -= static_cast<size_t>(written);
    }
    return true;
}

}  // namespace travik_cli
