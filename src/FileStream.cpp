#include "FileStream.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "AccessMode.h"

namespace {

constexpr int kNoLock = -1;
constexpr int kLockedElsewhere = -2;

// A session that writes or modifies a file holds an advisory exclusive lock
// on it for its lifetime, so that a second writer neither empties nor
// appends to a file that is being written. It is taken without waiting and
// before the standard stream opens, which empties the file in write mode.
// Returns the descriptor that holds the lock; kNoLock where the file cannot
// be opened (the stream's own open then fails) or its file system has no
// locks; kLockedElsewhere where another session holds the lock.
int LockForWriting(const std::string& path, uint32_t access) {
    const int flags = access == travik::kAccessWrite ? O_WRONLY | O_CREAT : O_RDWR;
    const int descriptor = open(path.c_str(), flags | O_CLOEXEC, 0666);
    if (descriptor < 0) return kNoLock;
    if (flock(descriptor, LOCK_EX | LOCK_NB) == 0) return descriptor;
    const bool held = errno == EWOULDBLOCK;
    close(descriptor);
    return held ? kLockedElsewhere : kNoLock;
}

void ReleaseLock(int& descriptor) {
    if (descriptor >= 0) close(descriptor);
    descriptor = kNoLock;
}

}  // namespace

KFileStream::KFileStream(const std::string& path, uint32_t access) : accessMode(access) {
    if (access == travik::kAccessWrite || access == travik::kAccessModify) {
        lockDescriptor = LockForWriting(path, access);
        if (lockDescriptor == kLockedElsewhere) {
            lockDescriptor = kNoLock;
            return;
        }
    }
    std::ios::openmode mode;
    switch (access) {
        case travik::kAccessRead: mode = std::ios::in | std::ios::binary; break;
        case travik::kAccessWrite: mode = std::ios::out | std::ios::trunc | std::ios::binary; break;
        case travik::kAccessModify: mode = std::ios::in | std::ios::out | std::ios::binary; break;
        default: return;
    }
    // The stream's buffer can fail to be had after the lock was taken; no
    // destructor runs then, and a lock kept would refuse the file to every
    // later writer in the process.
    try {
        file = std::make_unique<std::fstream>();
        file->open(path, mode);
    } catch (...) {
        ReleaseLock(lockDescriptor);
        throw;
    }
    if (!file->is_open()) file.reset();
}

KFileStream::~KFileStream() {
    if (file) file->close();  // a failing close is of no use to anyone here
    ReleaseLock(lockDescriptor);
}

// The stream is kept only when it opened.
bool KFileStream::IsOpen() const {
    return file != nullptr;
}

bool KFileStream::Usable() const {
    return file && file->good();
}

bool KFileStream::Read(void* buffer, uint32_t count, uint32_t& bytesRead) {
    if (!Usable()) return false;
    file->read(static_cast<char*>(buffer), count);
    bytesRead = static_cast<uint32_t>(file->gcount());
    // A read cut short by the end of the file sets eofbit and failbit.
    if (file->eof()) {
        file->clear();
        return true;
    }
    return !file->fail();
}

bool KFileStream::Write(const void* buffer, uint32_t count, uint32_t& bytesWritten) {
    if (!Usable()) return false;
    // A file without a position (a pipe) could never have its header
    // rewritten at closing. A binary stream takes every byte or fails, so
    // the count needs no second position query.
    if (file->tellp() < 0) return false;
    file->write(static_cast<const char*>(buffer), count);
    const bool ok = !file->fail();
    bytesWritten = ok ? count : 0;
    return ok;
}

bool KFileStream::Commit(uint32_t flags) {
    if (!Usable() || flags != 0 || accessMode != travik::kAccessWrite) return false;
    file->flush();
    return !file->fail();
}

bool KFileStream::Seek(LARGE_INTEGER offset, uint32_t origin, ULARGE_INTEGER* newPosition) {
    if (!Usable() || origin > 2) return false;
    static const std::ios::seekdir kDirections[] = {std::ios::beg, std::ios::cur, std::ios::end};
    std::streamoff position;
    if (accessMode == travik::kAccessRead) {
        file->seekg(offset.QuadPart, kDirections[origin]);
        position = file->tellg();
    } else {
        file->seekp(offset.QuadPart, kDirections[origin]);
        position = file->tellp();
    }
    if (newPosition) newPosition->QuadPart = static_cast<uint64_t>(static_cast<int64_t>(position));
    return !file->fail();
}
