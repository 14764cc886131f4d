// A stream that passes every call on to the stream it wraps and owns; tests
// derive from it to refuse or count one kind of call.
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
    bool Commit(uint32_t flags) override { return inner->Commit(flags); }
    bool Seek(LARGE_INTEGER offset, uint32_t origin, ULARGE_INTEGER* newPosition) override {
        return inner->Seek(offset, origin, newPosition);
    }

protected:
    IFileStream* inner;
};

}  // namespace travik_test
