#include "Annotations.h"

#include "Cli.h"

namespace travik_cli {

namespace {

// Asks once for the size, then reads into a buffer of that size.
template <typename Get>
bool ReadWide(Get get, std::wstring& text) {
    uint32_t size = 0;
    wchar_t probe = 0;
    get(&probe, &size);
    if (size < sizeof(wchar_t)) return false;
    std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 1, 0);
    size = static_cast<uint32_t>(buffer.size() * sizeof(wchar_t));
    if (!get(buffer.data(), &size)) return false;
    text.assign(buffer.data());
    return true;
}

int VisitRecord(const char* data, uint32_t length, uint8_t type, void* userData) {
    const auto& visit = *static_cast<const MetadataVisitor*>(userData);
    return visit(data, length, type) ? 1 : 0;
}

}  // namespace

std::vector<Attribute> ReadAttributes(HANDLE file) {
    std::vector<Attribute> attributes;
    uint32_t count = 0;
    if (!TRGetNumCommentAttributes(file, &count)) return attributes;
    for (uint32_t i = 0; i < count; ++i) {
        std::wstring name;
        std::wstring value;
        const bool named = ReadWide(
            [&](wchar_t* buffer, uint32_t* size) {
                return TRGetCommentAttributeName(file, i, buffer, size) != 0;
            },
            name);
        if (!named) continue;
        ReadWide(
            [&](wchar_t* buffer, uint32_t* size) {
                return TRGetCommentAttributeString(file, name.c_str(), buffer, size) != 0;
            },
            value);
        attributes.emplace_back(Utf8FromWide(name), Utf8FromWide(value));
    }
    return attributes;
}

void EnumMetadata(HANDLE file, const MetadataVisitor& visit) {
    TREnumMetadata(file, VisitRecord, const_cast<MetadataVisitor*>(&visit));
}

}  // namespace travik_cli
