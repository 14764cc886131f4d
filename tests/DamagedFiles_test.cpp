// Files cut short at every byte and files forged by hand: reading must fail
// clearly where the damage begins and deliver every object before it.
#include <gtest/gtest.h>

#include <functional>

#include "LayoutBytes.h"
#include "TestFiles.h"
#include "travik.h"

namespace travik_test {
namespace {

// --- Truncation -------------------------------------------------------------

// Three containers of a few objects each, one of them with a 16-byte header.
std::vector<std::vector<Bytes>> ThreeContainerSample() {
    // Each inner list becomes one container, so the position of a list here is the position of its
    // container in the file. The cut test relies on this to tell which objects survive a cut.
    return {{MakeObject(1, 40, 1), MakeObject(300, 57, 2), MakeObject(1, 101, 3)},
            {MakeObject(52, 16, 4, kBaseHeaderSize), MakeObject(1, 203, 5)},
            {MakeObject(1, 33, 6), MakeObject(1, 90, 7), MakeObject(300, 48, 8)}};
}

// Writes the groups, one container for each, and returns the bytes of the finished file. The
// checks are EXPECT because ASSERT cannot be used in a function that returns a value.
Bytes WriteSample(const ScratchFile& file, uint32_t level,
                  const std::vector<std::vector<Bytes>>& groups) {
    HANDLE h = TRCreateFile(file.c_str(), TRAVIK_ACCESS_WRITE);
    EXPECT_NE(h, TRAVIK_INVALID_HANDLE);
    EXPECT_TRUE(TRSetWriteOptions(h, level, 0));
    for (size_t i = 0; i < groups.size(); ++i) {
        // Each object is copied, so the groups that the caller compares against later stay as
        // built, whatever the call does with its header.
        for (Bytes object : groups[i]) EXPECT_TRUE(TRWriteObject(h, AsHeader(object)));
        // Closing writes the last container.
        if (i + 1 < groups.size()) {
            // The flush ends the container here; without it the next group could join the same
            // one, and containers and groups would no longer pair up.
            EXPECT_TRUE(TRFlushFileBuffers(h, 1));
        }
    }
    EXPECT_TRUE(TRCloseHandle(h));
    // Read only after the handle is closed, since the last group reaches the file with the close.
    return ReadBytes(file.path());
}

// Reads on after a failure must not crash or touch memory they should not.
void PeekAfterFailure(HANDLE h) {
    KTRObjectHeaderBase_t header{};
    // Three rounds, so that a peek which fails is followed by others from the state it left
    // behind. The results are not checked.
    for (int i = 0; i < 3; ++i) TRPeekObject(h, &header);
}

class TruncationTest : public ::testing::TestWithParam<uint32_t> {};

// For every cut the expected objects are worked out anew from the containers that still lie whole.
// The file is then gone through twice, once by reading and once by skipping, and both ways must
// stop at the same place.
TEST_P(TruncationTest, EveryCutEndsReadingAtTheFirstIncompleteContainer) {
    const auto groups = ThreeContainerSample();
    ScratchFile original;
    const Bytes bytes = WriteSample(original, GetParam(), groups);
    const auto containers = ParseContainers(bytes, kFileHeaderBytes, Get64(bytes, 72));
    // The loop below uses one index for both lists, so a differing count would pair objects with
    // the wrong container or run past the end of the groups.
    ASSERT_EQ(containers.size(), groups.size());

    ScratchFile cutFile;
    // The end is included: the last round leaves the file uncut, and all eight objects must come
    // back.
    for (size_t cut = 0; cut <= bytes.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        WriteBytes(cutFile.path(), Bytes(bytes.begin(), bytes.begin() + cut));
        std::vector<Bytes> readable;
        // A container counts only when its last byte is there. A cut one byte before the end of
        // the second container leaves the three objects of the first group and neither of the
        // second.
        for (size_t i = 0; i < containers.size() && EndOf(containers[i]) <= cut; ++i) {
            readable.insert(readable.end(), groups[i].begin(), groups[i].end());
        }

        HANDLE h = TRCreateFile(cutFile.c_str(), TRAVIK_ACCESS_READ);
        // A cut inside the file header must make opening fail, so there is no handle to read or
        // close. A cut exactly behind the header opens and gives no objects.
        if (cut < kFileHeaderBytes) {
            EXPECT_EQ(h, TRAVIK_INVALID_HANDLE);
            continue;
        }
        ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
        EXPECT_EQ(ReadAllObjects(h), readable);
        PeekAfterFailure(h);
        EXPECT_TRUE(TRCloseHandle(h));

        // The first handle stands at the damage by now, so skipping needs a new one that starts at
        // the first object.
        h = TRCreateFile(cutFile.c_str(), TRAVIK_ACCESS_READ);
        ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
        size_t skipped = 0;
        KTRObjectHeaderBase_t header{};
        while (TRPeekObject(h, &header) && TRSkipObject(h, &header)) ++skipped;
        // Skipping hands out no bodies, so only the number of objects can be compared.
        EXPECT_EQ(skipped, readable.size());
        PeekAfterFailure(h);
        EXPECT_TRUE(TRCloseHandle(h));
    }
}

// Level 6 deflates and level 0 stores. In a stored container that was cut, whole objects may still
// lie readable in front of the cut, yet none of them is expected.
INSTANTIATE_TEST_SUITE_P(Levels, TruncationTest, ::testing::Values(6u, 0u),
                         [](const auto& info) { return "Level" + std::to_string(info.param); });

// --- Forged files -----------------------------------------------------------

enum class Outcome { OpenFails, PeekFails, ReadAndSkipFail, ReadsWhole };

// One row of the table. The fixture builds the file as file header, container with the good
// object, then the bytes from damage; the outcome chooses which calls the test makes behind the
// good object.
struct ForgedCase {
    // Becomes part of the test's name, so it must be unique in the table and hold only letters,
    // digits or underscores.
    const char* name;
    // The bytes behind a container that holds one good object.
    std::function<Bytes()> damage;
    // PeekFails means that not even the next header is given out; ReadAndSkipFail means that the
    // header is, but the object can neither be read nor skipped.
    Outcome outcome;
    // ReadsWhole: the objects that the damage part holds.
    std::vector<Bytes> objects = {};
    // The file header itself is forged.
    std::function<void(Bytes&)> forgeHeader = {};
};

const Bytes& GoodObject() {
    static const Bytes object = MakeObject(1, 64, 1);
    return object;
}

// States the true uncompressed size, so the container is sound until a case changes one of its
// fields.
Bytes Deflated(const Bytes& objects) {
    return ContainerBytes(ContainerData(objects.data(), objects.size(), 6), 2,
                          static_cast<uint32_t>(objects.size()));
}

Bytes Stored(const Bytes& objects) {
    return ContainerBytes(objects, 0, static_cast<uint32_t>(objects.size()));
}

// A container whose header field at `offset` is replaced.
Bytes With(Bytes container, size_t offset, uint32_t value) {
    // The container came by value, so the caller's bytes stay as they were. The cases replace
    // offset 8, the container's size with its 32 header bytes, and offset 24, the uncompressed
    // size.
    Put32(container, offset, value);
    return container;
}

Bytes WithHeaderSize(Bytes container, uint16_t headerSize) {
    Put16(container, 4, headerSize);
    return container;
}

// Keeps the stated size apart from the bytes that are there: with 32, 5000 and 100 the header
// claims 5000 bytes while only 100 follow, so the body would run past the end of the file.
Bytes ObjectWithSizes(uint16_t headerSize, uint32_t objectSize, size_t bytesPresent) {
    Bytes object = MakeObject(1, static_cast<uint32_t>(bytesPresent), 5, headerSize);
    Put32(object, 8, objectSize);
    return object;
}

// A zlib stream of the objects, cut in the middle.
Bytes UnendingStream() {
    const Bytes object = MakeObject(1, 400, 6);
    Bytes data = ContainerData(object.data(), object.size(), 6);
    // The cut comes before the container is built around the data, while the stated uncompressed
    // size stays 400: the stream lacks its end, though the container itself is not cut short by
    // the file.
    data.resize(data.size() / 2);
    return ContainerBytes(data, 2, static_cast<uint32_t>(object.size()));
}

// One object spread over stored containers of 5, 6 and 7 bytes (1, 2 and 3
// padding bytes) and the rest.
Bytes SplitOverTinyContainers(const Bytes& object) {
    Bytes containers;
    size_t at = 0;
    // The first 18 bytes are spread over three containers, so even the 16-byte base header is
    // pieced together from 5, 6 and 5 bytes. The object must be longer than 18 bytes.
    for (size_t length : {5, 6, 7}) {
        Append(containers, Stored(Bytes(object.begin() + at, object.begin() + at + length)));
        at += length;
    }
    Append(containers, Stored(Bytes(object.begin() + at, object.end())));
    return containers;
}

// An object that begins in a sound container and goes on into one whose
// stored data is longer than it claims.
Bytes ObjectIntoADamagedContainer() {
    const Bytes object = MakeObject(1, 48, 8);
    // The 20 bytes include the whole base header, so the peek succeeds. The other 28 lie in a
    // container that states 20, so reading and skipping must fail.
    Bytes containers = Stored(Bytes(object.begin(), object.begin() + 20));
    Append(containers, With(Stored(Bytes(object.begin() + 20, object.end())), 24, 20));
    return containers;
}

const Bytes& LargeObject() {
    static const Bytes object = [] {
        Bytes o = MakeObject(1, 200000, 9);
        // Zeros deflate to very little, so a small container in the file unpacks to 200000 bytes.
        std::fill(o.begin() + 32, o.end(), 0);
        return o;
    }();
    return object;
}

// Two objects that begin in a container the reader enters as soon as the
// one before it is used up: a container that holds other than exactly what
// its header states may only begin new objects, and these are new objects.
std::vector<Bytes> TwoObjectsApart() {
    return {MakeObject(200, 48, 11), MakeObject(200, 40, 12)};
}

Bytes TwoObjects() {
    Bytes objects;
    for (const Bytes& object : TwoObjectsApart()) Append(objects, object);
    return objects;
}

// The lambdas run long after this function has returned, when a test builds its file. They
// therefore capture the local values by copy; a captured reference would dangle.
std::vector<ForgedCase> ForgedCases() {
    const Bytes oneObject = MakeObject(1, 48, 3);
    const uint32_t deflatedLength = static_cast<uint32_t>(Deflated(oneObject).size()) - 32;
    return {
        {"FileSignature",
         [] { return Bytes(); },
         Outcome::OpenFails,
         {},
         [](Bytes& header) { header[3] = 'X'; }},
        {"FileHeaderSizeEight",
         [] { return Bytes(); },
         Outcome::OpenFails,
         {},
         [](Bytes& header) { Put32(header, 4, 8); }},
        {"ObjectSignature",
         [] {
             // The object is spoiled before it is packed, so the container unpacks well and the
             // damage shows only at the object's own signature.
             Bytes object = MakeObject(1, 48, 3);
             object[3] = 'X';
             return Deflated(object);
         },
         Outcome::PeekFails},
        {"ObjectSizeBelow16", [] { return Stored(ObjectWithSizes(16, 12, 32)); },
         Outcome::ReadAndSkipFail},
        {"ObjectSizeBelowHeaderSize", [] { return Stored(ObjectWithSizes(32, 24, 32)); },
         Outcome::ReadAndSkipFail},
        {"ObjectBeyondTheEndOfTheFile", [] { return Stored(ObjectWithSizes(32, 5000, 100)); },
         Outcome::ReadAndSkipFail},
        {"ObjectContinuesIntoADamagedContainer", ObjectIntoADamagedContainer,
         Outcome::ReadAndSkipFail},
        {"ContainerHeaderSize32", [=] { return WithHeaderSize(Deflated(oneObject), 32); },
         Outcome::PeekFails},
        {"ContainerObjectSizeBelow32", [=] { return With(Stored(oneObject), 8, 20); },
         Outcome::PeekFails},
        {"ContainerBeyondTheEndOfTheFile",
         [=] { return With(Deflated(oneObject), 8, 32 + deflatedLength + 100); },
         Outcome::PeekFails},
        {"StoredContainerBeyondTheEndOfTheFile",
         [=] { return With(Stored(oneObject), 8, 0x7FFFFFF0); }, Outcome::PeekFails},
        {"ZlibStreamWithoutEnd", UnendingStream, Outcome::PeekFails},
        {"UncompressedSizeAllOnes", [=] { return With(Deflated(oneObject), 24, 0xFFFFFFFF); },
         Outcome::PeekFails},
        {"UncompressedSizeBeyondAnyInflation",
         [=] {
             // One byte more than the length times the ratio plus the slack. Using the library's
             // own constants keeps the case just over the limit when either changes.
             return With(Deflated(oneObject), 24,
                         deflatedLength * travik::kMaxInflateRatio + travik::kInflateSlack + 1);
         },
         Outcome::PeekFails},
        {"UncompressedSizeAboveTheInflatedBytes",
         [=] { return With(Deflated(oneObject), 24, 2 * 48); }, Outcome::PeekFails},
        {"UncompressedSizeBelowTheInflatedBytes", [=] { return With(Deflated(oneObject), 24, 40); },
         Outcome::PeekFails},
        {"StoredDataLongerThanItsUncompressedSize", [=] { return With(Stored(oneObject), 24, 40); },
         Outcome::PeekFails},
        {"ContainerInsideAContainer",
         [=] {
             // The outer container is sound and holds a whole container followed by an object. The
             // peek must fail at the inner one, with neither the object behind it nor the next
             // container's object given out in its place.
             Bytes data = Stored(oneObject);
             Append(data, MakeObject(1, 40, 4));
             Bytes containers = Stored(data);
             Append(containers, Stored(MakeObject(1, 200, 5)));
             return containers;
         },
         Outcome::PeekFails},
        {"StoredContainerClaimingMoreThanItHolds",
         [=] {
             // The two objects take 48 + 40 = 88 bytes and the header states 92. Both begin in
             // this container, so both must still be read.
             return ContainerBytes(TwoObjects(), 0, static_cast<uint32_t>(TwoObjects().size() + 4));
         },
         Outcome::ReadsWhole, TwoObjectsApart()},
        {"DeflatedContainerWithBytesBehindItsStream",
         [=] {
             Bytes data = ContainerData(TwoObjects().data(), TwoObjects().size(), 6);
             // The stream still unpacks to the stated 88 bytes; only the packed data is four bytes
             // longer than the stream.
             data.insert(data.end(), 4, 0);
             return ContainerBytes(data, 2, static_cast<uint32_t>(TwoObjects().size()));
         },
         Outcome::ReadsWhole, TwoObjectsApart()},
        {"TinyStoredContainersWithPadding",
         [=] { return SplitOverTinyContainers(oneObject); },
         Outcome::ReadsWhole,
         {oneObject}},
        {"ContainerLargerThanTheFirstBuffer",
         [] { return Deflated(LargeObject()); },
         Outcome::ReadsWhole,
         {LargeObject()}},
    };
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ForgedCase. Without it a failure would print the raw bytes of the struct.
void PrintTo(const ForgedCase& c, std::ostream* os) {
    *os << c.name;
}

class ForgedFileTest : public ::testing::TestWithParam<ForgedCase> {
protected:
    HANDLE Open() {
        Bytes bytes = FileHeaderBytes();
        // Most cases leave this function empty, and calling an empty std::function throws.
        if (GetParam().forgeHeader) GetParam().forgeHeader(bytes);
        Append(bytes, Deflated(GoodObject()));
        Append(bytes, GetParam().damage());
        WriteBytes(file.path(), bytes);
        return TRCreateFile(file.c_str(), TRAVIK_ACCESS_READ);
    }

    // Opens the file and reads the good object in front of the damage.
    HANDLE OpenAtTheDamage() {
        HANDLE h = Open();
        EXPECT_NE(h, TRAVIK_INVALID_HANDLE);
        // EXPECT does not stop the function, so it returns here before using the handle; the test
        // asserts on the result again. A valid handle is the caller's to close.
        if (h == TRAVIK_INVALID_HANDLE) return h;
        Bytes object(GoodObject().size());
        EXPECT_TRUE(TRPeekObject(h, AsHeader(object)));
        EXPECT_TRUE(TRReadObjectSecure(h, AsHeader(object), object.size()));
        EXPECT_EQ(object, GoodObject());
        return h;
    }

    // Every call of Open writes this file anew, so an earlier handle has to be closed first.
    ScratchFile file;
};

TEST_P(ForgedFileTest, FailsClearlyAtTheDamage) {
    const ForgedCase& c = GetParam();
    if (c.outcome == Outcome::OpenFails) {
        EXPECT_EQ(Open(), TRAVIK_INVALID_HANDLE);
        return;
    }
    HANDLE h = OpenAtTheDamage();
    ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
    Bytes record(256, 0);
    switch (c.outcome) {
        case Outcome::PeekFails:
            EXPECT_FALSE(TRPeekObject(h, AsHeader(record)));
            PeekAfterFailure(h);
            break;
        case Outcome::ReadAndSkipFail:
            ASSERT_TRUE(TRPeekObject(h, AsHeader(record)));
            // The record has 256 bytes, fewer than the 5000 that one case claims. Even such a
            // short read must fail when the object's rest is not there.
            EXPECT_FALSE(TRReadObjectSecure(h, AsHeader(record), record.size()));
            PeekAfterFailure(h);
            ASSERT_TRUE(TRCloseHandle(h));
            // Skipping is tried on a new handle, straight after a peek, so the failed read before
            // it cannot be what makes it fail.
            h = OpenAtTheDamage();
            ASSERT_TRUE(TRPeekObject(h, AsHeader(record)));
            EXPECT_FALSE(TRSkipObject(h, AsHeader(record)));
            PeekAfterFailure(h);
            break;
        // The good object has already been read, so the expected list holds only what the damage
        // part contains.
        case Outcome::ReadsWhole: EXPECT_EQ(ReadAllObjects(h), c.objects); break;
        case Outcome::OpenFails: break;
    }
    EXPECT_TRUE(TRCloseHandle(h));
}

INSTANTIATE_TEST_SUITE_P(Cases, ForgedFileTest, ::testing::ValuesIn(ForgedCases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace travik_test
