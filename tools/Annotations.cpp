#include "Annotations.h"

#include <exception>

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

struct Visit {
    const MetadataVisitor& visitor;
    std::exception_ptr failure;
};

// The library stops at an exception without passing it on, so the visitor's
// failure is carried past it and thrown again once the enumeration is over.
int VisitRecord(const char* data, uint32_t length, uint8_t type, void* userData) {
    auto& visit = *static_cast<Visit*>(userData);
    try {
        return visit.visitor(data, length, type) ? 1 : 0;
    } catch (...) {
        visit.failure = std::current_exception();
        return 0;
    }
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
    Visit context{visit, nullptr};
    TREnumMetadata(file, VisitRecord, &context);
    if (context.failure) std::rethrow_exception(context.failure);
}

}  // namespace travik_cli
