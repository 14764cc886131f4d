// Closing a file opened for modifying: the comment section is written anew
// where the old one began, whatever followed it is kept (in files whose
// writer knew such a tail), the header is corrected, and the file is cut
// when it became shorter. Nothing is written when no attribute changed.
#include <algorithm>
#include <filesystem>
#include <new>
#include <system_error>
#include <vector>

#include "LittleEndian.h"
#include "TextTranslator.h"
#include "travikfile.h"

using namespace travik;

bool KTRFile::GetUncompressedSize(LARGE_INTEGER start, LARGE_INTEGER end, uint32_t& sum) {
    sum = 0;
    uint64_t remembered = 0;
    if (!CurrentStreamPosition(remembered)) return false;

    bool ok = true;
    if (start.QuadPart < end.QuadPart) {
        int64_t p = start.QuadPart;
        do {
            LARGE_INTEGER at{};
            at.QuadPart = p;
            uint8_t header[kContainerHeaderSize] = {};
            ok = stream->Seek(at, 0, nullptr) && ReadFile(header, sizeof header) &&
                 Load32(header, 12) == kTypeContainer;
            const uint32_t objectSize = Load32(header, 8);
            // A container is never shorter than its header; a smaller size
            // would not move the walk forward.
            if (!ok || objectSize < kContainerHeaderSize) {
                ok = false;
                break;
            }
            sum += Load32(header, 24) + kContainerHeaderSize;
            p += objectSize + (objectSize & 3);
        } while (p < end.QuadPart);
    }
    LARGE_INTEGER back{};
    back.QuadPart = static_cast<int64_t>(remembered);
    // The new comment part is written where the stream stands.
    return stream->Seek(back, 0, nullptr) && ok;
}

int KTRFile::ModifyEnd() {
    bool anyModified = false;
    for (const auto& attribute : commentAttributes) anyModified |= attribute.second.second;

    // A rewrite is needed; 0 unless it reached the file whole.
    const bool rewrite = commentsLoaded && anyModified;
    bool headerRewritten = false;
    uint64_t oldSize = 0;
    ULARGE_INTEGER fileEnd{};
    if (rewrite && !commentsIncomplete) {
        try {
            headerRewritten = RewriteCommentSection(oldSize);
            // Moving the stream hands its buffered bytes to the file: a new
            // comment part that did not get there must not have the old one
            // cut away behind it.
            const LARGE_INTEGER end{};
            headerRewritten = headerRewritten && stream->Seek(end, 2, &fileEnd);
        } catch (...) {
            // Out of memory (a large tail): abandoned, the file is not cut.
        }
    }

    delete readCache;
    readCache = nullptr;
    delete writeCache;
    writeCache = nullptr;
    delete stream;
    stream = nullptr;
    // A damaged header whose fileSize does not cover its own comment part
    // would have the cut reach into what was just written.
    const uint64_t writtenEnd =
        fileHeader.indexOffset + fileHeader.indexSize + fileHeader.commentSize;
    const uint64_t cutLength = std::max<uint64_t>(fileHeader.fileSize, writtenEnd);
    // The sizes come from the header: one that claims more than the file
    // holds must not have the "cut" make the file longer.
    if (headerRewritten && oldSize > cutLength && cutLength < fileEnd.QuadPart) {
        try {
            std::error_code ignored;  // a file that cannot be cut keeps its old length
            std::filesystem::resize_file(MultiPlatform::TextTranslator::ToAString(filePath.c_str()),
                                         cutLength, ignored);
        } catch (const std::bad_alloc&) {
            // The file keeps its old length; the session is released all the same.
        }
    }
    delete this;
    return !rewrite || headerRewritten ? 1 : 0;
}

// Writes the new comment section, the kept tail and the header; false when
// it had to stop on the way (the file is then never cut).
bool KTRFile::RewriteCommentSection(uint64_t& oldSize) {
    KTRFileHeader& header = fileHeader;
    oldSize = header.apiNumber >= kApiWithFileSize ? header.fileSize : 0;
    const uint64_t commentPosition = header.indexOffset + header.indexSize;
    const uint64_t tailStart = commentPosition + header.commentSize;
    const uint64_t tailLength = oldSize > tailStart ? oldSize - tailStart : 0;

    std::vector<uint8_t> tail;
    if (header.apiNumber >= kApiWithComments && header.indexOffset != 0 && tailLength != 0) {
        if (tailStart + tailLength > fileLengthAtOpening || tailLength > UINT32_MAX) return false;
        LARGE_INTEGER at{};
        at.QuadPart = static_cast<int64_t>(tailStart);
        tail.resize(static_cast<size_t>(tailLength));
        uint32_t got = 0;
        if (!stream->Seek(at, 0, nullptr) ||
            !stream->Read(tail.data(), static_cast<uint32_t>(tailLength), got) ||
            got != tailLength) {
            return false;
        }
    }

    uint64_t newStart = 0;
    uint64_t bytesToSubtract = 0;
    uint32_t uncompressedToSubtract = 0;
    if (header.apiNumber >= kApiWithIndex && header.indexOffset != 0) {
        // A comment part said to lie in the header or behind the end of the
        // file is damage: writing there would overwrite the header or leave
        // a hole up to that offset.
        if (commentPosition < header.headerSize || commentPosition > fileLengthAtOpening) {
            return false;
        }
        LARGE_INTEGER at{};
        at.QuadPart = static_cast<int64_t>(commentPosition);
        if (!stream->Seek(at, 0, nullptr)) return false;
        if (header.commentSize != 0) {
            LARGE_INTEGER end{};
            end.QuadPart = static_cast<int64_t>(commentPosition + header.commentSize);
            if (!GetUncompressedSize(at, end, uncompressedToSubtract)) return false;
            bytesToSubtract = header.commentSize;
        }
        newStart = commentPosition;
    } else {
        LARGE_INTEGER zero{};
        ULARGE_INTEGER end{};
        if (!stream->Seek(zero, 2, &end)) return false;
        header.indexOffset = end.QuadPart;
        header.indexSize = 0;
        newStart = end.QuadPart;
    }
    statistics.uncompressedFileSize -= uncompressedToSubtract;
    statistics.fileSize -= bytesToSubtract;

    // A comment part that did not reach the file must not be taken for the
    // new one: the header would describe it and the file be cut to it.
    if (!WriteLoggingComment()) return false;
    uint64_t commentEnd = 0;
    if (!CurrentStreamPosition(commentEnd)) return false;
    header.commentSize = static_cast<uint32_t>(commentEnd - newStart);

    if (!tail.empty()) {
        uint32_t written = 0;
        if (!stream->Write(tail.data(), static_cast<uint32_t>(tail.size()), written) ||
            written != tail.size()) {
            return false;
        }
    }
    if (header.apiNumber < kApiNumber) header.apiNumber = kApiNumber;
    return RewriteHeader();
}
