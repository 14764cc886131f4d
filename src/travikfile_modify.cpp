// Closing a file opened for modifying: the comment section is written anew
// where the old one began, whatever followed it is kept (in files whose
// writer knew such a tail), the header is corrected, and the file is cut
// when it became shorter. Nothing is written when no attribute changed.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <new>
#include <system_error>
#include <vector>

#include "FormatChecks.h"
#include "TextTranslator.h"
#include "travikfile.h"

using namespace travik;

namespace {

// The bytes behind the comment part that a rewrite carries along are held
// in memory meanwhile; a file that claims more is not modified.
constexpr uint64_t kLargestTail = 64u << 20;

}  // namespace

bool KTRFile::GetUncompressedSize(LARGE_INTEGER start, LARGE_INTEGER end, uint32_t& sum) {
    sum = 0;
    uint64_t remembered = 0;
    if (!CurrentStreamPosition(remembered)) return false;

    bool ok = true;
    if (start.QuadPart < end.QuadPart) {
        int64_t p = start.QuadPart;
        do {
            KTRContainer_t header{};
            ok = SeekStreamTo(static_cast<uint64_t>(p)) && ReadFile(&header, sizeof header) &&
                 header.base.objectType == kTypeContainer;
            const uint32_t objectSize = header.base.objectSize;
            // A container is never shorter than its header; a smaller size
            // would not move the walk forward.
            if (!ok || objectSize < kContainerHeaderSize) {
                ok = false;
                break;
            }
            sum += header.uncompressedDataSize + kContainerHeaderSize;
            p += objectSize + (objectSize & 3);
        } while (p < end.QuadPart);
    }
    // The new comment part is written where the stream stands.
    return SeekStreamTo(remembered) && ok;
}

// Whether the bytes from start to end are whole containers, each one that
// unpacks as the reader unpacks it, holding objects of the given type only,
// the last of which ends with the last container.
bool KTRFile::SectionHolds(uint64_t start, uint64_t end, uint32_t type) {
    const bool padded = gEvents[type].family == KTREventRow::Padded;
    uint8_t head[kBaseHeaderSize];
    uint32_t headBytes = 0;   // of the header of the next object
    uint64_t objectLeft = 0;  // bytes of the object in progress still to come
    for (uint64_t at = start; at != end;) {
        uint64_t streamPosition = 0;
        if (at > end || !MoveToRestorePoint(KTRPosition{at, 0}) ||
            !CurrentStreamPosition(streamPosition)) {
            return false;
        }
        const uint64_t next = streamPosition - readCache->getCachedByteCount();
        if (next <= at || next > end) return false;  // no container, or one that runs past end
        const uint8_t* data = containerCache->getCacheForCompressor();
        const uint32_t length = containerCache->getCachedByteCount();
        for (uint32_t i = 0; i < length;) {
            if (objectLeft != 0) {
                const uint32_t part =
                    static_cast<uint32_t>(std::min<uint64_t>(objectLeft, length - i));
                objectLeft -= part;
                i += part;
                continue;
            }
            const uint32_t part = std::min<uint32_t>(sizeof head - headBytes, length - i);
            std::memcpy(head + headBytes, data + i, part);
            headBytes += part;
            i += part;
            if (headBytes < sizeof head) continue;
            headBytes = 0;
            KTRObjectHeaderBase_t header;
            std::memcpy(&header, head, sizeof header);
            if (header.signature != kObjectSignature || header.objectType != type ||
                !Believed(CheckObjectSizes(header))) {
                return false;
            }
            const uint32_t body = header.objectSize - kBaseHeaderSize;
            objectLeft = uint64_t(body) + (padded ? body & 3 : 0);
        }
        at = next;
    }
    return headBytes == 0 && objectLeft == 0;
}

// Whether position lies at or behind the end of the containers that follow
// the file header: a position inside one of them is data.
bool KTRFile::DataEndsBefore(uint64_t position) {
    if (!stream) return false;
    for (uint64_t at = fileHeader.headerSize; at < position;) {
        KTRObjectHeaderBase_t head;
        if (!SeekStreamTo(at) || !ReadFile(&head, sizeof head)) break;
        if (!Believed(CheckContainerBase(head))) {
            break;  // the containers end here, by damage or by design
        }
        at += head.objectSize + (head.objectSize & 3);
        if (at > position) return false;
    }
    return true;
}

// Before anything is written: the new comment part may go where the header
// says the old one lies only when the file really has its trailing section
// there. A damaged header would otherwise have the index, data or header
// overwritten.
bool KTRFile::TrailerCanBeRewritten() {
    const KTRFileHeader& header = fileHeader;
    // The header is rewritten only as far as its size: one too short to hold
    // the trailing section's fields could not lead readers to the new
    // comment part, and the attributes would be written and lost.
    if (header.headerSize < offsetof(KTRFileHeader, commentSize) + sizeof header.commentSize) {
        return false;
    }
    if (header.apiNumber < kApiWithIndex || header.indexOffset == 0) return true;  // appended
    const uint64_t commentPosition = header.indexOffset + header.indexSize;
    // A comment part said to lie in the header or behind the end of the
    // file would overwrite the header or leave a hole up to that offset.
    if (commentPosition < header.headerSize || commentPosition > fileLengthAtOpening) {
        return false;
    }
    // Without a comment part the file must end where it would begin: what
    // lies there otherwise is not known to be anything but data.
    const bool commentPartHolds =
        header.commentSize == 0
            ? commentPosition == fileLengthAtOpening
            : SectionHolds(commentPosition, commentPosition + header.commentSize, kTypeAppText);
    return commentPartHolds && SectionHolds(header.indexOffset, commentPosition, kTypeMetaData) &&
           DataEndsBefore(header.indexOffset);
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
            headerRewritten = TrailerCanBeRewritten() && RewriteCommentSection(oldSize);
            // Moving the stream hands its buffered bytes to the file: a new
            // comment part that did not get there must not have the old one
            // cut away behind it.
            const LARGE_INTEGER end{};
            headerRewritten = headerRewritten && stream->Seek(end, 2, &fileEnd);
        } catch (...) {
            // Out of memory (a large tail): abandoned, the file is not cut.
        }
    }

    delete readCache;  // LCOV_EXCL_BR_LINE: a modify session always has both buffers
    readCache = nullptr;
    delete writeCache;  // LCOV_EXCL_BR_LINE: a modify session always has both buffers
    writeCache = nullptr;
    delete stream;  // LCOV_EXCL_BR_LINE: an open session always has its stream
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
    delete this;  // LCOV_EXCL_BR_LINE: this is never null; the compiler tests it
    return !rewrite || headerRewritten ? 1 : 0;
}

bool KTRFile::ReadTail(uint64_t tailStart, uint64_t tailLength, std::vector<uint8_t>& tail) {
    // Before the tail is allocated: the read below would come up short as
    // well, but only after taking the memory that the header claims.
    if (!stream || tailStart + tailLength > fileLengthAtOpening || tailLength > kLargestTail) {
        return false;
    }
    tail.resize(static_cast<size_t>(tailLength));
    uint32_t got = 0;
    return SeekStreamTo(tailStart) &&
           stream->Read(tail.data(), static_cast<uint32_t>(tailLength), got) && got == tailLength;
}

// Writes the new comment section, the kept tail and the header; false when
// it had to stop on the way (the file is then never cut).
bool KTRFile::RewriteCommentSection(uint64_t& oldSize) {
    if (!stream) return false;
    KTRFileHeader& header = fileHeader;
    oldSize = header.apiNumber >= kApiWithFileSize ? header.fileSize : 0;
    const uint64_t commentPosition = header.indexOffset + header.indexSize;
    const uint64_t tailStart = commentPosition + header.commentSize;
    const uint64_t tailLength = oldSize > tailStart ? oldSize - tailStart : 0;

    std::vector<uint8_t> tail;
    if (header.apiNumber >= kApiWithComments && header.indexOffset != 0 && tailLength != 0 &&
        !ReadTail(tailStart, tailLength, tail)) {
        return false;
    }

    uint64_t newStart = 0;
    uint64_t bytesToSubtract = 0;
    uint32_t uncompressedToSubtract = 0;
    if (header.apiNumber >= kApiWithIndex && header.indexOffset != 0) {
        if (!SeekStreamTo(commentPosition)) return false;
        if (header.commentSize != 0) {
            LARGE_INTEGER start{};
            start.QuadPart = static_cast<int64_t>(commentPosition);
            LARGE_INTEGER end{};
            end.QuadPart = static_cast<int64_t>(commentPosition + header.commentSize);
            if (!GetUncompressedSize(start, end, uncompressedToSubtract)) return false;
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
