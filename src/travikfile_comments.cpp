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

// A comment object's text: name, 32-bit zero, value, 32-bit zero.
Refusal DecodeCommentText(const KTRAppText_t& record, std::wstring (&parts)[2]) {
    const uint32_t characters = record.textLength / 4;
    uint32_t at = 0;
    for (std::wstring& part : parts) {
        while (at < characters && Load32(record.text, 4 * at) != 0) {
            part.push_back(static_cast<wchar_t>(Load32(record.text, 4 * at)));
            ++at;
        }
        if (at >= characters) return Refusal::NotAComment;
        ++at;
    }
    return Refusal::None;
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
    if (uint64_t(kMetaDataFixedSize) + textLength > kLargestObject) return false;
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
    ReadPositionGuard resume(*this);
    commentsIncomplete = true;
    if (!MoveToRestorePoint(KTRPosition{sectionStart, 0})) return false;
    commentsIncomplete = LoadCommentObjects(sectionStart);
    return resume.Restore();
}

bool KTRFile::LoadCommentObjects(uint64_t sectionStart) {
    // Loading ends at the first object that is no comment, or where no
    // object can be read. One that stopped short of the section's end
    // (damage, or no memory for a text or a container) leaves the attributes
    // behind that place unknown.
    uint64_t held = 0;
    for (;;) {
        KTRAppText_t record;
        std::memset(&record, 0, sizeof record);
        if (!PeekObject(&record.header.base, false)) return !CommentSectionReadToEnd(sectionStart);
        if (record.header.base.objectType != kTypeAppText) return false;
        if (!ReadObject(&record.header.base)) return true;
        held += record.textLength + kAttributeOverhead;
        const Refusal refusal = TakeCommentAttribute(record, held);
        FreeObject(&record.header.base);
        if (!Believed(refusal)) return true;
    }
}

bool KTRFile::CommentSectionReadToEnd(uint64_t sectionStart) {
    // At the end of the section the container buffer is used up and the
    // raw bytes are read to the section's end.
    uint64_t streamPosition = 0;
    const uint64_t buffered = readCache->getCachedByteCount();
    return CurrentStreamPosition(streamPosition) &&
           streamPosition - buffered >= sectionStart + fileHeader.commentSize &&
           !(containerCache && containerCache->getCachedByteCount() != 0);
}

Refusal KTRFile::TakeCommentAttribute(const KTRAppText_t& record, uint64_t held) {
    if (record.source != TRAVIK_APPTEXT_COMMENT) return Refusal::NotAComment;
    // Deflated containers can make a small file claim any number of
    // attributes; what they hold together is bounded by twice the largest
    // object, room for the largest attribute and many small ones.
    if (held > 2 * uint64_t(kLargestObject)) return Refusal::CommentsTooLarge;
    try {
        std::wstring parts[2];
        const Refusal refusal = DecodeCommentText(record, parts);
        if (Believed(refusal)) commentAttributes[parts[0]] = {parts[1], false};
        return refusal;
    } catch (const std::bad_alloc&) {
        return Refusal::NoMemory;
    }
}
