// Objects whose stated sizes cannot be believed: reading and skipping them
// fail. One larger than any writer makes is damage and ends reading there;
// one too small for its own header leaves the bytes behind its header to be
// read as the next object.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "LayoutBytes.h"
#include "TestFiles.h"
#include "travik.h"

namespace travik_test {
namespace {

// A case gives the two sizes the refused header will state. readingGoesOn decides whether the test
// expects the sound follower to be read after the failure or nothing more at all.
struct RefusedSizeCase {
    const char* name;
    uint16_t headerSize;
    uint32_t objectSize;
    bool readingGoesOn;
};

// The limits are approached by one byte: an object size one below its own header size in the first
// two rows, one above travik::kLargestObject in the third. The last row takes the largest value
// the 32-bit field can hold.
const RefusedSizeCase kRefusedSizes[] = {
    {"BelowTheBaseHeader", kBaseHeaderSize, kBaseHeaderSize - 1, true},
    {"BelowItsHeaderSize", kObjectHeaderSize, kObjectHeaderSize - 1, true},
    {"OneBeyondTheLargestObject", kBaseHeaderSize, travik::kLargestObject + 1, false},
    {"AllOnes", kBaseHeaderSize, 0xFFFFFFFFu, false},
};

enum class Where { SameContainer, NextContainer, OutsideContainers };

struct Placement {
    const char* name;
    Where where;
};

const Placement kPlacements[] = {
    {"InTheSameContainer", Where::SameContainer},
    {"InTheNextContainer", Where::NextContainer},
    {"OutsideContainers", Where::OutsideContainers},
};

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stay in the namespace of the
// type it prints.
void PrintTo(const RefusedSizeCase& c, std::ostream* os) {
    *os << c.name;
}

void PrintTo(const Placement& p, std::ostream* os) {
    *os << p.name;
}

// The same bytes are written to the file and later compared with what was read, so the two cannot
// drift apart.
const Bytes& Follower() {
    static const Bytes object = MakeObject(200, 40, 7);
    return object;
}

// The refused object's 16-byte header, and right behind it a sound object.
Bytes FileBytes(const RefusedSizeCase& c, Where where) {
    // The object is first made as a well-formed one, then the size field at offset 8 is
    // overwritten. The bytes really present therefore stay the same whatever size the header
    // claims.
    Bytes objects = MakeObject(200, kBaseHeaderSize, 3, c.headerSize);
    Put32(objects, 8, c.objectSize);
    Bytes file = FileHeaderBytes(0);
    // The refused object has the first container to itself, so going on to the follower means
    // crossing into the second one.
    if (where == Where::NextContainer) {
        Append(file, StoredContainer(objects));
        Append(file, StoredContainer(Follower()));
        return file;
    }
    // In both remaining placements the follower's bytes touch the refused header. They differ in
    // whether a container wraps the pair or it lies bare behind the file header.
    Append(objects, Follower());
    Append(file, where == Where::SameContainer ? StoredContainer(objects) : objects);
    return file;
}

class RefusedObjectSize
    : public ::testing::TestWithParam<std::tuple<RefusedSizeCase, Placement, bool>> {};

TEST_P(RefusedObjectSize, FailsAndEndsReadingOnlyWhenBeyondTheLargestObject) {
    const auto& [c, placement, skip] = GetParam();
    ScratchFile file;
    WriteBytes(file.path(), FileBytes(c, placement.where));
    HANDLE h = TRCreateFile(file.c_str(), TRAVIK_ACCESS_READ);
    ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
    Bytes record(64, 0);
    // Peeking still succeeds and hands out the stated size unchanged; the refusal comes with the
    // read or the skip.
    ASSERT_TRUE(TRPeekObject(h, AsHeader(record)));
    EXPECT_EQ(AsHeader(record)->objectSize, c.objectSize);
    if (skip) {
        EXPECT_FALSE(TRSkipObject(h, AsHeader(record)));
    } else {
        EXPECT_FALSE(TRReadObjectSecure(h, AsHeader(record), record.size()));
    }
    // A refused object is not counted, whichever of the two calls met it.
    EXPECT_EQ(Statistics(h).objectsRead, 0u);
    const std::vector<Bytes> expected =
        c.readingGoesOn ? std::vector<Bytes>{Follower()} : std::vector<Bytes>{};
    EXPECT_EQ(ReadAllObjects(h), expected);
    EXPECT_TRUE(TRCloseHandle(h));
}

// Four sizes, three placements and both calls give 24 tests, with names such as
// AllOnesOutsideContainersRead. GoogleTest needs these names to be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Sizes, RefusedObjectSize,
                         ::testing::Combine(::testing::ValuesIn(kRefusedSizes),
                                            ::testing::ValuesIn(kPlacements), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    std::get<1>(info.param).name +
                                    (std::get<2>(info.param) ? "Skipped" : "Read");
                         });

}  // namespace
}  // namespace travik_test
