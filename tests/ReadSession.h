// A read session of a test file that closes itself, with the verbs the
// tests of the index and of the time search share.
#pragma once

#include <string>

#include "NumberedEvent.h"
#include "Session.h"

namespace travik_test {

class ReadSession : public Session {
public:
    explicit ReadSession(const std::string& path) : Session(path, TRAVIK_ACCESS_READ) {}

    uint32_t objectsRead() const { return (*this)->statistics.objectsRead; }

    // The sequence number of the next numbered event; -2 when the next
    // object is of another type, -1 when none can be read.
    int64_t ReadNext() {
        NumberedEvent event;
        if (!TRPeekObject(handle(), &event.header.base)) return -1;
        if (event.header.base.objectType != 1) return -2;
        if (!TRReadObjectSecure(handle(), &event.header.base, sizeof event)) return -1;
        return event.sequence;
    }
};

}  // namespace travik_test
