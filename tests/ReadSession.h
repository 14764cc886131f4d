// A read session of a test file that closes itself, with the verbs the
// tests of the index and of the time search share.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "NumberedEvent.h"
#include "travik.h"
#include "travikfile.h"

namespace travik_test {

class ReadSession {
public:
    explicit ReadSession(const std::string& path)
        : handle_(TRCreateFile(path.c_str(), TRAVIK_ACCESS_READ)) {
        EXPECT_NE(handle_, TRAVIK_INVALID_HANDLE);
    }
    ~ReadSession() {
        if (handle_ != TRAVIK_INVALID_HANDLE) TRCloseHandle(handle_);
    }
    ReadSession(const ReadSession&) = delete;
    ReadSession& operator=(const ReadSession&) = delete;

    KTRFile* operator->() const { return static_cast<KTRFile*>(handle_); }
    HANDLE handle() const { return handle_; }
    uint32_t objectsRead() const { return (*this)->statistics.objectsRead; }

    // The sequence number of the next numbered event, or -1.
    int64_t ReadNext() {
        NumberedEvent event;
        if (!TRPeekObject(handle_, &event.header.base)) return -1;
        if (!TRReadObjectSecure(handle_, &event.header.base, sizeof event)) return -1;
        return event.sequence;
    }

private:
    HANDLE handle_;
};

}  // namespace travik_test
