// The input is a log file: open it for modifying, read an attribute, set
// one and close; then read whatever the file has become.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FileInput.h"
#include "FuzzSupport.h"
#include "travik.h"

namespace {

void ReadFirstAttribute(HANDLE h) {
    uint32_t count = 0;
    if (!TRGetNumCommentAttributes(h, &count) || count == 0) return;
    std::vector<wchar_t> name(256);
    uint32_t size = static_cast<uint32_t>(name.size() * sizeof(wchar_t));
    if (!TRGetCommentAttributeName(h, 0, name.data(), &size)) return;
    std::vector<wchar_t> value(256);
    size = static_cast<uint32_t>(value.size() * sizeof(wchar_t));
    TRGetCommentAttributeString(h, name.data(), value.data(), &size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = travik_fuzz::ScratchPath("modify.tlog");
    if (!travik_fuzz::WriteInputFile(path, data, size)) return 0;
    HANDLE h = TRCreateFile(path.c_str(), TRAVIK_ACCESS_MODIFY);
    if (h == TRAVIK_INVALID_HANDLE) return 0;
    ReadFirstAttribute(h);
    TRSetCommentAttributeString(h, L"fuzzed by", L"fuzz_modify");
    TRCloseHandle(h);

    travik_fuzz::ReadFile(path);
    return 0;
}
