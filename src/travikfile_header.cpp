// The file header image and the statistics handed to the host.
#include <cstring>

#include "AccessMode.h"
#include "travikfile.h"

using namespace travik;

// Stores the values twice: the header copy goes into the file, the statistics copy is what
// GetFileStatistics hands out. Returns 0 and changes nothing unless the file is open for writing.
int KTRFile::SetApplication(uint8_t applicationId, uint8_t major, uint8_t minor, uint8_t build) {
    if (accessMode != kAccessWrite) return 0;
    fileHeader.applicationId = applicationId;
    fileHeader.applicationMajor = major;
    fileHeader.applicationMinor = minor;
    fileHeader.applicationBuild = build;
    statistics.applicationId = applicationId;
    statistics.applicationMajor = major;
    statistics.applicationMinor = minor;
    statistics.applicationBuild = build;
    return 1;
}

int KTRFile::SetWriteOptions(uint32_t compressionLevel, uint32_t flags) {
    if (accessMode != kAccessWrite) return 0;
    // A level above the largest is lowered to it instead of being refused, before the value is
    // narrowed to eight bits.
    fileHeader.compressionLevel = static_cast<uint8_t>(
        compressionLevel < kLargestCompressionLevel ? compressionLevel : kLargestCompressionLevel);
    writeOptionFlags = flags;
    return 1;
}

int KTRFile::SetMeasurementStartTime(const SYSTEMTIME* time) {
    if (!time || accessMode != kAccessWrite) return 0;
    std::memcpy(&fileHeader.measurementStartTime, time, sizeof(SYSTEMTIME));
    return 1;
}

// The caller must set statisticsSize first, since it limits the copy: a caller with a shorter
// structure gets only the leading part.
int KTRFile::GetFileStatistics(KTRFileStatistics_t* caller) {
    const uint32_t size = caller->statisticsSize;
    std::memcpy(caller, &statistics, size < sizeof statistics ? size : sizeof statistics);
    // The copy may have overwritten the caller's size with the library's own, so it is put back.
    caller->statisticsSize = size;
    return 1;
}

int KTRFile::GetFileStatisticsEx(KTRFileStatisticsEx_t* caller) {
    return GetFileStatistics(caller);
}

bool KTRFile::RewriteHeader() {
    if (!SeekStreamTo(0)) return false;
    fileHeader.fileSize = statistics.fileSize;
    fileHeader.uncompressedFileSize = statistics.uncompressedFileSize;
    // Never writes past the header size the file declares, so a shorter header does not spill into
    // the data behind it.
    const uint32_t length =
        fileHeader.headerSize < sizeof fileHeader ? fileHeader.headerSize : sizeof fileHeader;
    uint32_t written = 0;
    return stream->Write(&fileHeader, length, written) && written == length;
}
