// Comment attributes: named wide texts of a file, kept in name order, stored
// at closing as type-65 objects behind the index and loaded on first use.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "FormatConstants.h"
#include "LayoutBytes.h"
#include "LittleEndian.h"
#include "NumberedEvent.h"
#include "TestFiles.h"
#include "travik.h"

namespace {

using travik::Load32;
using travik::Load64;
using travik::Store32;
using travik_test::CommentObject;
using travik_test::MakeNumberedFrame;
using travik_test::ReadBytes;
using travik_test::ScratchFile;
using travik_test::StoredContainer;
using travik_test::WriteBytes;
using Attributes = std::vector<std::pair<std::wstring, std::wstring>>;

// Fields of the file header.
using travik_test::kApiNumberAt;
using travik_test::kCommentSizeAt;
using travik_test::kIndexOffsetAt;
using travik_test::kIndexSizeAt;
using travik_test::kObjectCountAt;

// The sessions of a test share nothing but the scratch file's path. Write makes a closed file, the
// byte helpers inspect or patch it, and Reopened or a new read session shows what the library
// makes of it. Patching must happen between sessions, as attributes reach the file only when the
// writer closes.
class CommentAttributesTest : public ::testing::Test {
protected:
    HANDLE Open(uint32_t access) { return TRCreateFile(file.c_str(), access); }

    // Writes frames 0 .. frames-1 and sets the attributes in the given order.
    void Write(const Attributes& attributes, uint32_t level = 6, uint32_t frames = 3) {
        HANDLE handle = Open(TRAVIK_ACCESS_WRITE);
        // ASSERT_ macros need a function returning void. The helpers that return a value use
        // EXPECT_ instead, and a failure here leaves only this helper, not the calling test.
        ASSERT_NE(handle, TRAVIK_INVALID_HANDLE);
        // Set before the first object so that it governs the whole file. Level 0 stores containers
        // uncompressed, which the tests that compute byte positions inside the comment section
        // depend on.
        ASSERT_TRUE(TRSetWriteOptions(handle, level, 0));
        for (uint32_t i = 0; i < frames; ++i) {
            KTRCANMessage_t frame = MakeNumberedFrame(i);
            ASSERT_TRUE(TRWriteObject(handle, &frame.header.base));
        }
        for (const auto& [name, value] : attributes) {
            ASSERT_TRUE(TRSetCommentAttributeString(handle, name.c_str(), value.c_str()));
        }
        ASSERT_TRUE(TRCloseHandle(handle));
    }

    // The attributes in index order, as the getters report them.
    static Attributes Read(HANDLE handle) {
        // Fetches each name by its index and then the value by that name, so both getters have to
        // agree on the same attribute.
        uint32_t count = 0;
        EXPECT_TRUE(TRGetNumCommentAttributes(handle, &count));
        Attributes result;
        for (uint32_t i = 0; i < count; ++i) {
            wchar_t name[256];
            // Sizes are in bytes, not characters, and the call overwrites them with the size of
            // the text. They are therefore set afresh in each pass; a size left from a short name
            // would refuse a longer one.
            uint32_t size = sizeof name;
            EXPECT_TRUE(TRGetCommentAttributeName(handle, i, name, &size));
            wchar_t value[256];
            uint32_t valueSize = sizeof value;
            EXPECT_TRUE(TRGetCommentAttributeString(handle, name, value, &valueSize));
            result.emplace_back(name, value);
        }
        return result;
    }

    // Uses a fresh read session, so the result comes from the file and not from the writer's
    // memory. A failed open is recorded as a test failure before the empty list is returned.
    Attributes Reopened() {
        HANDLE handle = Open(TRAVIK_ACCESS_READ);
        EXPECT_NE(handle, TRAVIK_INVALID_HANDLE);
        if (handle == TRAVIK_INVALID_HANDLE) return {};
        Attributes result = Read(handle);
        TRCloseHandle(handle);
        return result;
    }

    // The ids of the frames a reader gets from the file.
    std::vector<uint32_t> ReadFrameIds(HANDLE handle) {
        std::vector<uint32_t> ids;
        KTRObjectHeaderBase_t peeked;
        // Each round peeks a header, copies it to the front of the frame and reads the rest into
        // the same struct. The loop ends when no header can be peeked, or when a read fails, so
        // damage shows as a shorter list of ids.
        while (TRPeekObject(handle, &peeked)) {
            KTRCANMessage_t frame;
            std::memcpy(&frame, &peeked, sizeof peeked);
            if (!TRReadObjectSecure(handle, &frame.header.base, sizeof frame)) break;
            ids.push_back(frame.id);
            TRFreeObject(handle, &frame.header.base);
        }
        return ids;
    }

    // Rewrites the closed file with one 32-bit field changed. The index offset is a 64-bit field,
    // of which this replaces the lower half; that is enough to make it 0 in files as small as
    // these, whose upper half is already 0.
    void PatchHeader32(size_t offset, uint32_t value) {
        std::vector<uint8_t> bytes = ReadBytes(file.path());
        Store32(bytes.data(), offset, value);
        WriteBytes(file.path(), bytes);
    }

    // The comment section begins where the index ends, so its position is the index offset plus
    // the index size, both taken from the file header.
    uint64_t CommentPosition(const std::vector<uint8_t>& bytes) {
        return Load64(bytes.data(), kIndexOffsetAt) + Load32(bytes.data(), kIndexSizeAt);
    }

    // googletest builds a new fixture object for each test, so no test sees another's file.
    ScratchFile file;
};

TEST_F(CommentAttributesTest, NewFileHasNoneOnTheWritingSessionNorAfterReopening) {
    HANDLE handle = Open(TRAVIK_ACCESS_WRITE);
    ASSERT_NE(handle, TRAVIK_INVALID_HANDLE);
    // Starts at a value that cannot be right, so a call that succeeds without storing a count is
    // noticed.
    uint32_t count = 99;
    EXPECT_TRUE(TRGetNumCommentAttributes(handle, &count));
    EXPECT_EQ(count, 0u);
    ASSERT_TRUE(TRCloseHandle(handle));
    EXPECT_TRUE(Reopened().empty());
}

TEST_F(CommentAttributesTest, HeldInNameOrderOnTheWritingSessionAndAfterReopening) {
    HANDLE handle = Open(TRAVIK_ACCESS_WRITE);
    ASSERT_NE(handle, TRAVIK_INVALID_HANDLE);
    ASSERT_TRUE(TRSetCommentAttributeString(handle, L"b", L"second"));
    ASSERT_TRUE(TRSetCommentAttributeString(handle, L"a", L"first"));
    ASSERT_TRUE(TRSetCommentAttributeString(handle, L"ab", L"between"));
    // The order is by character, not by length or by time of setting: "a" comes before "ab"
    // because it is its prefix, and "ab" before "b" because "a" is less than "b".
    const Attributes expected = {{L"a", L"first"}, {L"ab", L"between"}, {L"b", L"second"}};
    // Already sorted before closing, so the order is not something that only storing and loading
    // brings about.
    EXPECT_EQ(Read(handle), expected);
    ASSERT_TRUE(TRCloseHandle(handle));
    EXPECT_EQ(Reopened(), expected);
}

TEST_F(CommentAttributesTest, SettingANameAgainKeepsOneAttributeWithTheSecondValue) {
    // The second set of an existing name replaces its value and adds no entry; the count of one is
    // checked along with the text.
    Write({{L"name", L"old"}, {L"name", L"new"}});
    EXPECT_EQ(Reopened(), (Attributes{{L"name", L"new"}}));
}

TEST_F(CommentAttributesTest, CopiesNameAndValueOnlyIntoABufferLargeEnough) {
    Write({{L"abcde", L"12345"}});
    HANDLE handle = Open(TRAVIK_ACCESS_READ);
    ASSERT_NE(handle, TRAVIK_INVALID_HANDLE);

    // Both getters follow the same rules for sizes. Name and value have five characters each, so
    // one set of numbers serves for both.
    for (const bool byName : {true, false}) {
        SCOPED_TRACE(byName ? "name" : "value");
        const auto get = [&](wchar_t* buffer, uint32_t* size) {
            return byName ? TRGetCommentAttributeName(handle, 0, buffer, size)
                          : TRGetCommentAttributeString(handle, L"abcde", buffer, size);
        };
        const std::wstring expected = byName ? L"abcde" : L"12345";
        wchar_t buffer[10];
        std::wmemset(buffer, L'#', 10);
        // 20 bytes hold the five characters but not the terminator. The text needs 6 * 4 = 24
        // bytes, which the refused call reports while it leaves the buffer alone; a host can then
        // allocate and call again.
        uint32_t size = 20;
        EXPECT_FALSE(get(buffer, &size));
        EXPECT_EQ(size, 24u);
        EXPECT_EQ(std::wstring(buffer, 10), std::wstring(10, L'#'));

        size = 24;
        EXPECT_TRUE(get(buffer, &size));
        EXPECT_EQ(size, 24u);
        EXPECT_EQ(std::wstring(buffer, 6), expected + L'\0');
        // The character behind the terminator is untouched: a copy writes the text and its
        // terminator and nothing more.
        EXPECT_EQ(buffer[6], L'#');

        // With room for ten characters, 40 bytes, the call still reports the 24 used, not the
        // capacity.
        size = sizeof buffer;
        EXPECT_TRUE(get(buffer, &size));
        EXPECT_EQ(size, 24u);
    }
    TRCloseHandle(handle);
}

TEST_F(CommentAttributesTest, EmptyValueReadsBackAsALoneTerminator) {
    Write({{L"empty", L""}});
    HANDLE handle = Open(TRAVIK_ACCESS_READ);
    ASSERT_NE(handle, TRAVIK_INVALID_HANDLE);
    wchar_t value[4] = {L'#', L'#', L'#', L'#'};
    uint32_t size = sizeof value;
    EXPECT_TRUE(TRGetCommentAttributeString(handle, L"empty", value, &size));
    // One terminator of 4 bytes. An attribute with an empty value exists and succeeds with size 4,
    // while a missing one fails with size 0.
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(value[0], L'\0');
    EXPECT_EQ(value[1], L'#');
    TRCloseHandle(handle);
}

// An attribute is one object: one whose object would pass 16 MiB (and,
// far beyond, wrap its 32-bit lengths) is refused when it is set.
TEST_F(CommentAttributesTest, AttributeUpTo16MiBIsStoredAndALargerOneRefused) {
    // 48 bytes of fields, then name, terminator, value, terminator, 4 bytes each.
    const size_t largest = ((16u << 20) - 48) / 4 - 2 - 1;
    // With the one-character name this is 4194289 characters. The text has 1 + 1 + 4194289 + 1 =
    // 4194292 characters, or 16777168 bytes, and the 48 bytes of fields bring the object to
    // 16777216, exactly 16 MiB.
    const std::wstring value(largest, L'v');
    HANDLE handle = Open(TRAVIK_ACCESS_WRITE);
    ASSERT_NE(handle, TRAVIK_INVALID_HANDLE);
    // One more character makes the object 4 bytes too large. The refusal comes at the set call,
    // not at closing, and the session goes on to accept the same name with a value that fits.
    EXPECT_FALSE(TRSetCommentAttributeString(handle, L"n", (value + L"v").c_str()));
    EXPECT_TRUE(TRSetCommentAttributeString(handle, L"n", value.c_str()));
    ASSERT_TRUE(TRCloseHandle(handle));

    handle = Open(TRAVIK_ACCESS_READ);
    ASSERT_NE(handle, TRAVIK_INVALID_HANDLE);
    // One character longer than the value, for the terminator that the getter writes and counts;
    // it is cut off again before the comparison.
    std::wstring read(largest + 1, L'#');
    uint32_t size = static_cast<uint32_t>(4 * read.size());
    EXPECT_TRUE(TRGetCommentAttributeString(handle, L"n", read.data(), &size));
    EXPECT_EQ(size, 4 * (largest + 1));
    read.resize(largest);
    // Compared inside EXPECT_TRUE so that a mismatch does not print two texts of four million
    // characters.
    EXPECT_TRUE(read == value);
    TRCloseHandle(handle);
}

TEST_F(CommentAttributesTest, MissingIndexOrNameGivesZeroAndSizeZero) {
    Write({{L"alpha", L"1"}, {L"beta", L"2"}});
    HANDLE handle = Open(TRAVIK_ACCESS_READ);
    ASSERT_NE(handle, TRAVIK_INVALID_HANDLE);
    wchar_t buffer[64];
    // With two attributes, index 2 is the first one past the end. The largest value catches an
    // index that is treated as signed, where it would be -1 and pass a check against the count
    // alone.
    for (const uint32_t index : {2u, 3u, 0xFFFFFFFFu}) {
        // Set again in each pass because the failing call zeroes it. Size 0 tells a missing
        // attribute from a buffer that is too small, where the needed size comes back.
        uint32_t size = sizeof buffer;
        EXPECT_FALSE(TRGetCommentAttributeName(handle, index, buffer, &size)) << index;
        EXPECT_EQ(size, 0u) << index;
    }
    // The lookup is exact: neither a prefix nor a longer name matches.
    for (const wchar_t* name : {L"gamma", L"alph", L"alphab", L"ALPHA", L""}) {
        uint32_t size = sizeof buffer;
        EXPECT_FALSE(TRGetCommentAttributeString(handle, name, buffer, &size));
        EXPECT_EQ(size, 0u);
    }
    TRCloseHandle(handle);
}

TEST_F(CommentAttributesTest, NullArgumentsAreRefusedAndChangeNothing) {
    HANDLE handle = Open(TRAVIK_ACCESS_WRITE);
    ASSERT_NE(handle, TRAVIK_INVALID_HANDLE);
    // One attribute exists beforehand, so the refused calls have something they could wrongly
    // change or drop.
    ASSERT_TRUE(TRSetCommentAttributeString(handle, L"kept", L"value"));
    wchar_t buffer[16];
    uint32_t size = sizeof buffer;

    EXPECT_FALSE(TRSetCommentAttributeString(handle, nullptr, L"v"));
    // A null value is no way to delete an attribute: "kept" must still be there with its text.
    EXPECT_FALSE(TRSetCommentAttributeString(handle, L"kept", nullptr));
    EXPECT_FALSE(TRGetNumCommentAttributes(handle, nullptr));
    EXPECT_FALSE(TRGetCommentAttributeName(handle, 0, nullptr, &size));
    EXPECT_FALSE(TRGetCommentAttributeName(handle, 0, buffer, nullptr));
    EXPECT_FALSE(TRGetCommentAttributeString(handle, nullptr, buffer, &size));
    EXPECT_FALSE(TRGetCommentAttributeString(handle, L"kept", nullptr, &size));
    EXPECT_FALSE(TRGetCommentAttributeString(handle, L"kept", buffer, nullptr));
    // A call refused for a null argument leaves the size as it was, unlike a lookup that finds
    // nothing and sets it to 0.
    EXPECT_EQ(size, sizeof buffer);

    EXPECT_EQ(Read(handle), (Attributes{{L"kept", L"value"}}));
    ASSERT_TRUE(TRCloseHandle(handle));
    EXPECT_EQ(Reopened(), (Attributes{{L"kept", L"value"}}));
}

// The header decides whether a file has comment attributes at all.
struct HeaderCase {
    const char* what;
    // Position of the header field that is overwritten with the value below; the rest of the file
    // stays as written.
    size_t offset;
    uint32_t value;
    size_t attributesFound;
};

// googletest finds this overload by the parameter's type and uses it to print a failing case by
// its name instead of as raw bytes.
void PrintTo(const HeaderCase& param, std::ostream* out) {
    *out << param.what;
}

// The base fixture is already a Test, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second Test base.
class CommentHeaderTest : public CommentAttributesTest,
                          public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(CommentHeaderTest, DecidesWhetherAttributesAreRead) {
    // The two attributes are in the file in all the cases, so a count of 0 can only come from the
    // patched header field.
    Write({{L"a", L"1"}, {L"b", L"2"}});
    PatchHeader32(GetParam().offset, GetParam().value);
    EXPECT_EQ(Reopened().size(), GetParam().attributesFound);
}

// The API number is a lower bound: 5009999 gives no attributes, 5010000 gives both, and the much
// larger 9000000 does too. A comment size of 0 or an index offset of 0 also means there are none,
// although the section's bytes are still present.
INSTANTIATE_TEST_SUITE_P(Headers, CommentHeaderTest,
                         ::testing::Values(HeaderCase{"api_5009999", kApiNumberAt, 5009999, 0},
                                           HeaderCase{"api_4010600", kApiNumberAt, 4010600, 0},
                                           HeaderCase{"api_5010000", kApiNumberAt, 5010000, 2},
                                           HeaderCase{"api_9000000", kApiNumberAt, 9000000, 2},
                                           HeaderCase{"comment_size_0", kCommentSizeAt, 0, 0},
                                           HeaderCase{"index_offset_0", kIndexOffsetAt, 0, 0}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(CommentAttributesTest, CommentSectionHoldsOneTextObjectPerAttributeInNameOrder) {
    // Takes in a character beyond 16 bits, which fills a single 32-bit element, so that storing
    // wide text in narrower units would show in the bytes.
    const std::wstring wide = L"\u00e9t\u00e9 \U0001F600";
    // Set out of name order, so the section must be sorted to match. Level 0 makes the container's
    // bytes predictable, with no compressed stream to reproduce.
    Write({{L"zeta", wide}, {L"alpha", L""}, {L"mid", L"v"}}, 0, 3);
    const std::vector<uint8_t> bytes = ReadBytes(file.path());
    // Guards the header fields loaded below.
    ASSERT_GE(bytes.size(), 144u);

    std::vector<uint8_t> objects;
    for (const auto& [name, value] : Attributes{{L"alpha", L""}, {L"mid", L"v"}, {L"zeta", wide}}) {
        const std::vector<uint8_t> object = CommentObject(name, value);
        objects.insert(objects.end(), object.begin(), object.end());
    }
    // All the attributes share one container rather than having one each.
    const std::vector<uint8_t> expected = StoredContainer(objects);

    const uint64_t position = CommentPosition(bytes);
    // The comment section is the last thing in the file: together with its position, its size has
    // to give the file's length exactly.
    ASSERT_EQ(position + expected.size(), bytes.size());
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + static_cast<long>(position), bytes.end()),
              expected);
    // The header's size field covers the whole container, its own header included, not just the
    // objects inside.
    EXPECT_EQ(Load32(bytes.data(), kCommentSizeAt), expected.size());
    // Comment objects are not objects of the recording.
    EXPECT_EQ(Load32(bytes.data(), kObjectCountAt), 3u);
}

TEST_F(CommentAttributesTest, SettingOnAReadSessionChangesOnlyThatSession) {
    Write({{L"a", L"1"}});
    // The file's bytes before the session, against which they are compared after it is closed.
    const std::vector<uint8_t> before = ReadBytes(file.path());
    HANDLE handle = Open(TRAVIK_ACCESS_READ);
    ASSERT_NE(handle, TRAVIK_INVALID_HANDLE);
    ASSERT_TRUE(TRSetCommentAttributeString(handle, L"a", L"changed"));
    ASSERT_TRUE(TRSetCommentAttributeString(handle, L"b", L"new"));
    // The new value and the new name join what was loaded from the file, so setting must not hide
    // the stored attributes or be undone by loading them.
    EXPECT_EQ(Read(handle), (Attributes{{L"a", L"changed"}, {L"b", L"new"}}));
    TRCloseHandle(handle);
    EXPECT_EQ(ReadBytes(file.path()), before);
}

TEST_F(CommentAttributesTest, LoadingInTheMiddleOfReadingKeepsTheReadPosition) {
    // Five frames, so that some are still unread on the far side of the loading.
    Write({{L"a", L"1"}}, 6, 5);
    HANDLE handle = Open(TRAVIK_ACCESS_READ);
    ASSERT_NE(handle, TRAVIK_INVALID_HANDLE);
    KTRObjectHeaderBase_t peeked;
    // Reads frame 0 completely and then only the header of frame 1. Loading thus meets a session
    // that stands inside an object, the position hardest to restore.
    ASSERT_TRUE(TRPeekObject(handle, &peeked));
    KTRCANMessage_t frame;
    std::memcpy(&frame, &peeked, sizeof peeked);
    ASSERT_TRUE(TRReadObjectSecure(handle, &frame.header.base, sizeof frame));
    EXPECT_EQ(frame.id, 0u);
    // A peeked header, too, is where reading goes on.
    ASSERT_TRUE(TRPeekObject(handle, &peeked));

    // The first getter call loads the comment section, which lies behind the index, and the
    // session must then return to the frame it was in.
    EXPECT_EQ(Read(handle), (Attributes{{L"a", L"1"}}));
    // The comment object read by the loading counts as read, beside frame 0.
    KTRFileStatistics_t statistics{};
    // The struct has to state its own size before the call.
    statistics.statisticsSize = sizeof statistics;
    ASSERT_TRUE(TRGetFileStatistics(handle, &statistics));
    EXPECT_EQ(statistics.objectsRead, 2u);

    // Continues with the header peeked before the loading. The read must deliver the rest of frame
    // 1, and the loop after it frames 2 to 4, with none skipped or repeated.
    std::memcpy(&frame, &peeked, sizeof peeked);
    ASSERT_TRUE(TRReadObjectSecure(handle, &frame.header.base, sizeof frame));
    EXPECT_EQ(frame.id, 1u);
    EXPECT_EQ(ReadFrameIds(handle), (std::vector<uint32_t>{2, 3, 4}));
    TRCloseHandle(handle);
}

// Damage done to the second of three comment objects (a, b, c) of a file
// written with stored containers; loading must keep a and stop there.
struct Damage {
    const char* what;
    size_t offset;  // into the object
    // Overwrites as many bytes as are listed; the object's length and the position of the third
    // one do not move.
    std::vector<uint8_t> bytes;
};

void PrintTo(const Damage& param, std::ostream* out) {
    *out << param.what;
}

class DamagedCommentTest : public CommentAttributesTest,
                           public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedCommentTest, LoadingStopsAtTheDamagedObject) {
    Write({{L"a", L"value a"}, {L"b", L"value b"}, {L"c", L"value c"}}, 0, 3);
    std::vector<uint8_t> bytes = ReadBytes(file.path());
    // Start of b's object: the section's start, the 32 bytes that stand before the first object in
    // the stored container, and the whole of a's object.
    const uint64_t second = CommentPosition(bytes) + 32 + CommentObject(L"a", L"value a").size();
    // Keeps the patch inside the file; the copy below does not check its bounds.
    ASSERT_LT(second + GetParam().offset + GetParam().bytes.size(), bytes.size());
    // The text starts at 48, so "b" takes 48 to 51 and its terminator 52 to 55. The seven
    // characters of the value fill 56 to 83, which puts the value's terminator at 84. Those are
    // the offsets the two unterminated cases overwrite.
    std::copy(GetParam().bytes.begin(), GetParam().bytes.end(),
              bytes.begin() + static_cast<long>(second + GetParam().offset));
    WriteBytes(file.path(), bytes);

    HANDLE handle = Open(TRAVIK_ACCESS_READ);
    ASSERT_NE(handle, TRAVIK_INVALID_HANDLE);
    // c is undamaged but must not appear: loading does not search for a next good object behind a
    // bad one.
    EXPECT_EQ(Read(handle), (Attributes{{L"a", L"value a"}}));
    // Failed loading must not spoil the session: the frames still read from the first one on.
    EXPECT_EQ(ReadFrameIds(handle), (std::vector<uint32_t>{0, 1, 2}));
    TRCloseHandle(handle);
}

// Text of b: "b", 0, "value b", 0 as 32-bit characters, 40 bytes at 48. A
// text length of 128 would take in all of c.
INSTANTIATE_TEST_SUITE_P(
    Damages, DamagedCommentTest,
    ::testing::Values(Damage{"not_a_text_object", 12, {66, 0, 0, 0}},
                      Damage{"no_signature", 0, {'X'}}, Damage{"other_source", 32, {1, 0, 0, 0}},
                      Damage{"object_larger_than_the_file", 8, {0xF0, 0xFF, 0xFF, 0x7F}},
                      Damage{"text_longer_than_the_object", 40, {0x80, 0, 0, 0}},
                      Damage{"value_not_terminated", 84, {'X', 0, 0, 0}},
                      Damage{"name_not_terminated", 52, {'X', 0, 0, 0}}),
    [](const auto& info) { return std::string(info.param.what); });

// Setting a name twice keeps one attribute, so a file with a duplicate has to be made by renaming
// the stored b to a.
TEST_F(CommentAttributesTest, NameTwiceInTheFileKeepsTheLaterValue) {
    Write({{L"a", L"first"}, {L"b", L"later"}}, 0, 1);
    std::vector<uint8_t> bytes = ReadBytes(file.path());
    // The first character of the second name: section start, 32 bytes before the first object, the
    // whole first object, then 48 bytes of fixed fields in the second.
    const uint64_t secondName =
        CommentPosition(bytes) + 32 + CommentObject(L"a", L"first").size() + 48;
    // Confirms that the computed position really holds the name before it is overwritten; a shift
    // in the layout fails here and not in some puzzling later check.
    ASSERT_EQ(Load32(bytes.data(), secondName), uint32_t('b'));
    Store32(bytes.data(), secondName, 'a');
    WriteBytes(file.path(), bytes);
    // Loading goes through the objects in file order, and a later one replaces the value of an
    // equal name, just as a second set call does.
    EXPECT_EQ(Reopened(), (Attributes{{L"a", L"later"}}));
}

// A comment section that cannot be unpacked yields no attributes; the
// objects of the file still read.
TEST_F(CommentAttributesTest, UnreadableCommentSectionYieldsNoAttributes) {
    Write({{L"a", L"1"}, {L"b", L"2"}}, 6, 3);
    const std::vector<uint8_t> intact = ReadBytes(file.path());
    // Both cuts and the garbling are placed relative to this start, so frames and index keep their
    // bytes. In the cut files the header still announces a section that is partly or wholly gone.
    const uint64_t position = CommentPosition(intact);
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"cut_inside",
         std::vector<uint8_t>(intact.begin(), intact.begin() + static_cast<long>(position) + 40)},
        {"cut_at_start",
         std::vector<uint8_t>(intact.begin(), intact.begin() + static_cast<long>(position))},
        {"data_garbled",
         [&] {
             std::vector<uint8_t> bytes = intact;
             // The first 34 bytes of the section stay intact, so it is still found. XOR with a
             // nonzero value changes each byte after them without changing the length.
             for (size_t i = position + 34; i < bytes.size(); ++i) bytes[i] ^= 0x5A;
             return bytes;
         }()},
    };
    for (const auto& damage : cases) {
        SCOPED_TRACE(damage.what);
        // Each case is derived from the intact bytes and replaces the whole file, so damage does
        // not add up from one case to the next.
        WriteBytes(file.path(), damage.bytes);
        HANDLE handle = Open(TRAVIK_ACCESS_READ);
        ASSERT_NE(handle, TRAVIK_INVALID_HANDLE);
        uint32_t count = 99;
        // The call still succeeds and stores 0 over the 99: an unreadable section looks to the
        // host like a file without attributes, not like an error.
        EXPECT_TRUE(TRGetNumCommentAttributes(handle, &count));
        EXPECT_EQ(count, 0u);
        EXPECT_EQ(ReadFrameIds(handle), (std::vector<uint32_t>{0, 1, 2}));
        TRCloseHandle(handle);
    }
}

}  // namespace
