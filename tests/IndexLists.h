// The two lists of the index section as bytes, built from their layout for
// the tests of the index writer and of the reader of damaged index sections:
// the list headers and one entry of each list, and the comparison of the
// lists a session holds with the expected ones.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "FormatConstants.h"
#include "LayoutBytes.h"
#include "travikfile.h"

namespace travik_test {

using Entry = KTRFile::tIndexEntry;

// The header of the index list (kind 0): its length, the entry length, the
// interval of objects between entries.
inline Bytes IndexListHeader(uint32_t interval, uint16_t entryLength = travik::kIndexEntrySize,
                             uint16_t headerLength = 8) {
    Bytes out;
    Put<uint16_t>(out, headerLength);
    Put<uint16_t>(out, entryLength);
    Put<uint32_t>(out, interval);
    return out;
}

// The header of the metadata position list (kind 1): its length, the count
// of positions, the entry length.
inline Bytes PositionListHeader(uint32_t count, uint32_t entryLength = travik::kPositionEntrySize,
                                uint32_t headerLength = 12) {
    Bytes out;
    Put<uint32_t>(out, headerLength);
    Put<uint32_t>(out, count);
    Put<uint32_t>(out, entryLength);
    return out;
}

inline Bytes IndexEntry(const Entry& e) {
    Bytes out;
    Put<uint64_t>(out, e.timeStamp);
    Put<uint64_t>(out, e.containerPosition);
    Put<uint32_t>(out, e.containerOffset);
    Put<uint32_t>(out, 0);
    return out;
}

inline Bytes PositionEntry(const KTRPosition& p) {
    Bytes out;
    Put<uint64_t>(out, p.containerPosition);
    Put<uint32_t>(out, p.containerOffset);
    Put<uint32_t>(out, 0);
    return out;
}

// The lists a session holds, field by field, against the expected ones.
inline void ExpectSameEntries(const std::vector<Entry>& actual,
                              const std::vector<Entry>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(actual[i].timeStamp, expected[i].timeStamp);
        EXPECT_EQ(actual[i].containerPosition, expected[i].containerPosition);
        EXPECT_EQ(actual[i].containerOffset, expected[i].containerOffset);
    }
}

inline void ExpectSamePositions(const std::vector<KTRPosition>& actual,
                                const std::vector<KTRPosition>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(actual[i].containerPosition, expected[i].containerPosition);
        EXPECT_EQ(actual[i].containerOffset, expected[i].containerOffset);
    }
}

}  // namespace travik_test
