// A file of one object under test and a 48-byte frame behind it, for the
// tests of a read at a bound: a read that takes more or fewer bytes than
// the object has shows in what is left after it.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "LayoutBytes.h"
#include "travik.h"

namespace travik_test {

inline Bytes FollowerFrame() {
    return MakeObject(1, 48, 4);
}

// The file header, the object as it is, then the follower.
inline Bytes FileOfObjectAndFollower(const Bytes& object) {
    return Concatenated(Concatenated(FileHeaderBytes(0), object), FollowerFrame());
}

inline void ExpectOnlyTheFollowerLeftAndClose(HANDLE h) {
    EXPECT_EQ(ReadAllObjects(h), std::vector<Bytes>{FollowerFrame()});
    EXPECT_TRUE(TRCloseHandle(h));
}

}  // namespace travik_test
