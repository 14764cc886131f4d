// Closing a session: a read session closes without writing; a written file
// gets its last container, its index and comment sections and its final
// header. Every path destroys the session.
#include "AccessMode.h"
#include "UtcCalendar.h"
#include "travikfile.h"

using namespace travik;

int KTRFile::CloseHandle() {
    ReleasePreReadObject();
    switch (accessMode) {
        case kAccessRead: return ReadEnd();
        case kAccessWrite: return WriteEnd();
        default: return ModifyEnd();
    }
}

int KTRFile::ReadEnd() {
    delete this;  // LCOV_EXCL_BR_LINE: this is never null; the compiler tests it
    return 1;
}

int KTRFile::WriteEnd() {
    int result = 0;
    try {
        result = CompleteWrittenFile();
    } catch (...) {
        // Out of memory while completing: the file keeps what was written.
    }
    delete this;  // LCOV_EXCL_BR_LINE: this is never null; the compiler tests it
    return result;
}

int KTRFile::CompleteWrittenFile() {
    // A file that lacks an object the host was told was written is reported
    // by 0, however well the rest goes.
    if (containerWorkers) DrainContainers();
    bool complete = !WritesRefused();
    ReturnToSoundEnd();
    // Each section goes on only while the file's sound part ends where it
    // can: behind an object that ends inside a container nothing may follow,
    // or readers would take what follows for the rest of that object.
    const auto trailerCanFollow = [&] { return writeFailure != WriteFailure::EndsOpen; };
    if (trailerCanFollow()) {
        complete = CloseContainer() && complete;
        uint64_t indexStart = 0;
        if (!CurrentStreamPosition(indexStart)) return 0;
        fileHeader.indexOffset = indexStart;
        complete = WriteIndex() && complete;
        uint64_t indexEnd = 0;
        if (!CurrentStreamPosition(indexEnd)) return 0;
        fileHeader.indexSize = static_cast<uint32_t>(indexEnd - indexStart);
        if (trailerCanFollow()) {
            complete = WriteLoggingComment() && complete;
            uint64_t commentEnd = 0;
            if (!CurrentStreamPosition(commentEnd)) return 0;
            fileHeader.commentSize = static_cast<uint32_t>(commentEnd - indexEnd);
        }
    }
    fileHeader.objectCount = objectCountAtLastFlush;
    ComputeLastObjectTime();
    // The header is the last thing written: flush it now, so that a disk
    // that fills up under it is reported instead of lost when the file closes.
    const bool headerWritten = RewriteHeader() && stream->Commit(0);
    return headerWritten && complete ? 1 : 0;
}

void KTRFile::ComputeLastObjectTime() {
    int64_t offset = 0;
    if (lastObjectFlags & TRAVIK_TIME_TEN_MICS) {
        offset = static_cast<int64_t>(lastObjectTimestamp * 10000u);
    } else if (lastObjectFlags & TRAVIK_TIME_ONE_NANS) {
        offset = static_cast<int64_t>(lastObjectTimestamp);
    }
    const SYSTEMTIME& start = fileHeader.measurementStartTime;
    if (start.wYear < 1900) return;

    const CalendarTime calendar{start.wYear,   start.wMonth,  start.wDay, start.wHour,
                                start.wMinute, start.wSecond, 0};
    const int64_t seconds = SecondsFromCalendar(calendar);
    // Wrapping arithmetic: a time stamp far beyond any real recording must
    // not be undefined behaviour.
    const auto total = static_cast<int64_t>(static_cast<uint64_t>(seconds) * 1000000000u +
                                            static_cast<uint64_t>(offset) +
                                            uint64_t(start.wMilliseconds) * 1000000u);
    // Floor division, so that a time before 1970 keeps its milliseconds
    // positive; after 1970 it equals truncation.
    int64_t s = total / 1000000000;
    int64_t r = total % 1000000000;
    if (r < 0) {
        s -= 1;
        r += 1000000000;
    }
    const CalendarTime last = CalendarFromSeconds(s);

    SYSTEMTIME& out = fileHeader.lastObjectTime;
    out.wYear = static_cast<uint16_t>(last.year);
    out.wMonth = static_cast<uint16_t>(last.month);
    out.wDayOfWeek = static_cast<uint16_t>(last.dayOfWeek);
    out.wDay = static_cast<uint16_t>(last.day);
    out.wHour = static_cast<uint16_t>(last.hour);
    out.wMinute = static_cast<uint16_t>(last.minute);
    out.wSecond = static_cast<uint16_t>(last.second);
    out.wMilliseconds = static_cast<uint16_t>(r / 1000000);
}
