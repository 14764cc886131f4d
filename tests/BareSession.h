// A session made by the default constructor with only its access mode set:
// no stream and no buffers, as the tests of operations on sessions that
// lack members build them.
#pragma once

#include <cstdint>
#include <memory>

#include "travik.h"
#include "travikfile.h"

namespace travik_test {

inline std::unique_ptr<KTRFile> BareSession(uint32_t accessMode) {
    auto session = std::make_unique<KTRFile>();
    session->accessMode = accessMode;
    return session;
}

// The modes a session can be given, and none at all.
inline constexpr uint32_t kEveryMode[] = {0, TRAVIK_ACCESS_READ, TRAVIK_ACCESS_WRITE,
                                          TRAVIK_ACCESS_MODIFY};

}  // namespace travik_test
