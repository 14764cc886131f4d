// A stream that passes every call on to the stream it wraps and owns, and
// counts the commits; tests derive from it to refuse some calls.
#pragma once

#include "FileStream.h"

namespace travik_test {

class ForwardingStream : public IFileStream {
public:
    explicit ForwardingStream(IFileStream* inner) : inner(inner) {}
    ~ForwardingStream() override { delete inner; }
    ForwardingStream(const ForwardingStream&) = delete;
    ForwardingStream& operator=(const ForwardingStream&) = delete;

    bool Read(void* buffer, uint32_t count, uint32_t& bytesRead) override {
        return inner->Read(buffer, count, bytesRead);
    }
    bool Write(const void* buffer, uint32_t count, uint32_t& bytesWritten) override {
        return inner->Write(buffer, count, bytesWritten);
    }
    bool Commit(uint32_t flags) override {
        ++commits;
        return inner->Commit(flags);
    }
    bool Seek(LARGE_INTEGER offset, uint32_t origin, ULARGE_INTEGER* newPosition) override {
        return inner->Seek(offset, origin, newPosition);
    }

    int commits = 0;

protected:
    IFileStream* inner;
};

}  // namespace travik_test
