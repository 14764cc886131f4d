// Comment attributes: named wide texts of the file, held ordered by name
// and stored at closing as type-65 objects right after the index section.
#include <cstring>
#include <cwchar>
#include <iterator>
#include <new>

#include "LittleEndian.h"
#include "travikfile.h"

using namespace travik;

namespace {

// What an attribute costs in memory beyond its text: the map's node and the
// two strings.
constexpr uint64_t kAttributeOverhead = 128;
// The comment object's fields before its text.
constexpr uint64_t kCommentFixedSize = 48;

// Copies a wide string with its terminator if the caller's buffer can take
// it; size (bytes) tells what it takes either way.
bool CopyOut(const std::wstring& text, wchar_t* buffer, uint32_t* size) {
    const uint64_t needed = 4 * (uint64_t(text.size()) + 1);
    if (needed > *size) {
        *size = static_cast<uint32_t>(needed);
        return false;
    }
    std::memcpy(buffer, text.c_str(), static_cast<size_t>(needed));
    *size = static_cast<uint32_t>(needed);
    return true;
}

void AppendCharacters(std::vector<uint8_t>& text, const std::wstring& characters) {
    for (wchar_t c : characters) {
        uint8_t unit[4];
        Store32(unit, 0, static_cast<uint32_t>(c));
        text.insert(text.end(), unit, unit + 4);
    }
    text.insert(text.end(), 4, 0);
}

}  // namespace

bool KTRFile::SetCommentAttributeString(const wchar_t* name, const wchar_t* value) {
    if (!name || !value) return false;
    // The attribute is stored as one text object, whose text length and
    // objectSize are 32-bit; readers take objects of up to kLargestObject.
    const uint64_t textLength = 4 * (uint64_t(std::wcslen(name)) + std::wcslen(value) + 2);
    if (kCommentFixedSize + textLength > kLargestObject) return false;
    if (!commentsLoaded) ReadLoggingComment();
    commentAttributes[name] = {value, true};
    return true;
}

bool KTRFile::GetNumCommentAttributes(uint32_t* count) {
    if (!count) return false;
    if (!commentsLoaded) ReadLoggingComment();
    *count = static_cast<uint32_t>(commentAttributes.size());
    return true;
}

bool KTRFile::GetCommentAttributeName(uint32_t index, wchar_t* buffer, uint32_t* size) {
    if (!buffer || !size) return false;
    if (!commentsLoaded) ReadLoggingComment();
    if (index >= commentAttributes.size()) {
        *size = 0;
        return false;
    }
    return CopyOut(std::next(commentAttributes.begin(), index)->first, buffer, size);
}

bool KTRFile::GetCommentAttributeString(const wchar_t* name, wchar_t* buffer, uint32_t* size) {
    if (!name || !buffer || !size) return false;
    if (!commentsLoaded) ReadLoggingComment();
    const auto found = commentAttributes.find(name);
    if (found == commentAttributes.end()) {
        *size = 0;
        return false;
    }
    return CopyOut(found->second.first, buffer, size);
}

bool KTRFile::WriteLoggingComment() {
    if (!commentsLoaded) ReadLoggingComment();
    if (!writeCache) return false;

    KTRAppText_t record;
    InitLibraryRecord(record, kTypeAppText);
    record.source = TRAVIK_APPTEXT_COMMENT;

    bool ok = true;
    std::vector<uint8_t> text;
    try {
        for (const auto& [name, entry] : commentAttributes) {
            text.clear();
            AppendCharacters(text, name);
            AppendCharacters(text, entry.first);
            record.textLength = static_cast<uint32_t>(text.size());
            record.header.base.objectSize = static_cast<uint32_t>(sizeof record + text.size());
            record.text = reinterpret_cast<char*>(text.data());
            if (!WriteObject(&record.header.base, false)) {
                ok = false;
                break;
            }
        }
    } catch (const std::bad_alloc&) {
        // No room for an attribute's text: the attributes before it are
        // written, and the section ends as after a failed write.
        ok = false;
    }

    // Attributes still in the write buffer are not in the file.
    const bool closed = CloseContainer();
    return ok && closed;
}

bool KTRFile::ReadLoggingComment() {
    commentsLoaded = true;
    if (!readCache && !writeCache) return false;
    if (fileHeader.apiNumber < kApiWithComments || fileHeader.indexOffset == 0 ||
        fileHeader.commentSize == 0) {
        return true;
    }
    const uint64_t sectionStart = fileHeader.indexOffset + fileHeader.indexSize;
    const KTRPosition resume = CurrentReadPosition();
    commentsIncomplete = true;
    if (!MoveToRestorePoint(KTRPosition{sectionStart, 0})) {
        MoveToRestorePoint(resume);  // the host's reading goes on where it was
        return false;
    }

    uint64_t held = 0;
    // Loading ends at the first object that is no comment, or where no
    // object can be read. One that stopped short of the section's end
    // (damage, or no memory for a text or a container) leaves the attributes
    // behind that place unknown.
    bool stoppedInside = false;
    bool peekFailed = false;
    for (;;) {
        KTRAppText_t record;
        std::memset(&record, 0, sizeof record);
        if (!PeekObject(&record.header.base, false)) {
            peekFailed = true;
            break;
        }
        if (record.header.base.objectType != kTypeAppText) break;
        if (!ReadObject(&record.header.base)) {
            stoppedInside = true;
            break;
        }
        // The text is: name, 32-bit zero, value, 32-bit zero.
        const uint32_t characters = record.textLength / 4;
        // Deflated containers can make a small file claim any number of
        // attributes; what they hold together is bounded by twice the
        // largest object, room for the largest attribute and many small ones.
        held += record.textLength + kAttributeOverhead;
        bool complete =
            record.source == TRAVIK_APPTEXT_COMMENT && held <= 2 * uint64_t(kLargestObject);
        try {
            std::wstring parts[2];
            uint32_t at = 0;
            for (int part = 0; complete && part < 2; ++part) {
                while (at < characters && Load32(record.text, 4 * at) != 0) {
                    parts[part].push_back(static_cast<wchar_t>(Load32(record.text, 4 * at)));
                    ++at;
                }
                complete = at < characters;
                ++at;
            }
            if (complete) commentAttributes[parts[0]] = {parts[1], false};
        } catch (const std::bad_alloc&) {
            complete = false;
        }
        FreeObject(&record.header.base);
        if (!complete) {
            stoppedInside = true;
            break;
        }
    }
    if (peekFailed) {
        // At the end of the section the container buffer is used up and the
        // raw bytes are read to the section's end.
        uint64_t streamPosition = 0;
        const uint64_t buffered = readCache ? readCache->getCachedByteCount() : 0;
        stoppedInside = !CurrentStreamPosition(streamPosition) ||
                        streamPosition - buffered < sectionStart + fileHeader.commentSize ||
                        (containerCache && containerCache->getCachedByteCount() != 0);
    }
    commentsIncomplete = stoppedInside;
    return MoveToRestorePoint(resume);
}
