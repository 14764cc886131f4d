// A session of a test file that closes itself: the handle and the session
// behind it for the tests that look into its state. ReadSession
// (ReadSession.h) and WriteSession open one for reading or writing.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "travik.h"
#include "travikfile.h"

namespace travik_test {

class Session {
public:
    Session(const std::string& path, uint32_t access)
        : handle_(TRCreateFile(path.c_str(), access)) {
        EXPECT_NE(handle_, TRAVIK_INVALID_HANDLE);
    }
    ~Session() { Close(); }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    KTRFile* operator->() const { return static_cast<KTRFile*>(handle_); }
    HANDLE handle() const { return handle_; }

    // Closes the file now, for a test that goes on to look at its bytes;
    // false when the close fails or the session is closed already.
    bool Close() {
        if (handle_ == TRAVIK_INVALID_HANDLE) return false;
        const bool closed = TRCloseHandle(handle_) != 0;
        handle_ = TRAVIK_INVALID_HANDLE;
        return closed;
    }

private:
    HANDLE handle_;
};

class WriteSession : public Session {
public:
    explicit WriteSession(const std::string& path) : Session(path, TRAVIK_ACCESS_WRITE) {}
};

}  // namespace travik_test
