// A host that talks to KTRFile directly and passes a callback, as the
// exported create functions never do: what the session tells it is kept.
#pragma once

#include <string>
#include <vector>

#include "travik.h"
#include "travikfile.h"

namespace travik_test {

class TextReceiver : public ITRCallback {
public:
    int Message(int, int, const char* text) override {
        texts.emplace_back(text);
        return 0;
    }
    std::vector<std::string> texts;
};

// The session as a handle for the exported functions, or the invalid handle.
inline HANDLE OpenWithReceiver(const std::string& path, uint32_t access, TextReceiver& receiver) {
    auto* session = new KTRFile();
    const std::wstring wide(path.begin(), path.end());
    if (!session->CreateFile(nullptr, wide.c_str(), access, nullptr, nullptr, &receiver)) {
        delete session;
        return TRAVIK_INVALID_HANDLE;
    }
    return session;
}

}  // namespace travik_test
