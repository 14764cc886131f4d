// Modify mode: a file opened with the modify access value gets its comment
// part rewritten when it is closed after an attribute changed. Every result
// is compared byte for byte with a file built here from the layout: the
// bytes before the comment part, a comment container made with zlib, and
// whatever tail the file keeps.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "FileStream.h"
#include "ForwardingStream.h"
#include "LayoutBytes.h"
#include "LittleEndian.h"
#include "TestFiles.h"
#include "travik.h"
#include "travikfile.h"

namespace {

using travik::Load32;
using travik::Load64;
using travik::Store32;
using travik::Store64;
using travik_test::CommentObject;
using travik_test::ForwardingStream;
using travik_test::ReadBytes;
using travik_test::ScratchFile;
using travik_test::WriteBytes;
using Bytes = std::vector<uint8_t>;
using Attributes = std::map<std::wstring, std::wstring>;

constexpr uint32_t kOurApiNumber = travik::kApiNumber;

// The header fields modify mode works with.
struct Header {
    // The order of these fields matters: ParseHeader returns a braced list that fills them by
    // position, so moving one here without moving its load puts values into the wrong fields.
    uint32_t apiNumber;
    uint64_t fileSize;
    uint64_t uncompressedFileSize;
    uint32_t objectCount;
    uint64_t indexOffset;
    uint32_t indexSize;
    uint32_t commentSize;

    // The comment part starts right behind the index part. With an indexSize of 0 this is
    // indexOffset itself, which is how AppendTest expects an appended comment part to be found.
    uint64_t commentPosition() const { return indexOffset + indexSize; }
};

// Reads at fixed offsets without checking the length, so the bytes must reach at least to offset
// 88, the end of commentSize.
Header ParseHeader(const Bytes& file) {
    const uint8_t* p = file.data();
    return {Load32(p, 8),  Load64(p, 16), Load64(p, 24), Load32(p, 32),
            Load64(p, 72), Load32(p, 80), Load32(p, 84)};
}

// Writes the same seven fields ParseHeader reads and leaves every other header byte alone. An
// expected file made from the source therefore keeps the source's remaining header bytes, and the
// byte comparisons also show that a rewrite did not change those.
void StoreHeader(Bytes& file, const Header& header) {
    uint8_t* p = file.data();
    Store32(p, 8, header.apiNumber);
    Store64(p, 16, header.fileSize);
    Store64(p, 24, header.uncompressedFileSize);
    Store32(p, 32, header.objectCount);
    Store64(p, 72, header.indexOffset);
    Store32(p, 80, header.indexSize);
    Store32(p, 84, header.commentSize);
}

void Put32(Bytes& out, uint32_t value) {
    uint8_t bytes[4];
    Store32(bytes, 0, value);
    out.insert(out.end(), bytes, bytes + 4);
}

// The comment part a file with these attributes ends in: one container.
struct CommentPart {
    // The container bytes with their padding. Their count is what the header stores as
    // commentSize.
    Bytes bytes;
    uint32_t uncompressed;  // what it adds to uncompressedFileSize
};

// Builds one container: 32 header bytes, the payload, then padding. Level 0 stores the data as it
// is, any other level compresses it with zlib. Since results are compared byte for byte, the level
// must be the one the file was written with.
Bytes Container(const Bytes& data, uint32_t level) {
    Bytes payload = data;
    if (level != 0) {
        // compressBound gives the largest length the result can have, and compress2 replaces it
        // with the real one. The second resize cuts the payload to that, since the object size
        // below is taken from it.
        uLongf length = compressBound(static_cast<uLong>(data.size()));
        payload.resize(length);
        EXPECT_EQ(compress2(payload.data(), &length, data.data(), static_cast<uLong>(data.size()),
                            static_cast<int>(level)),
                  Z_OK);
        payload.resize(length);
    }
    // The signature, then a header size of 16 and a version of 1, both as little-endian 16-bit
    // values. The six 32-bit values that follow bring the header to 32 bytes.
    Bytes container = {'L', 'O', 'B', 'J', 16, 0, 1, 0};
    // The object size counts the 32 header bytes and the payload but not the padding, so whoever
    // walks the containers has to add the padding again.
    Put32(container, 32 + static_cast<uint32_t>(payload.size()));
    Put32(container, 10);
    // The compression method: 2 for zlib data, 0 for stored data. IndexDamageTest checks this same
    // field at offset 16 before it edits objects in place.
    Put32(container, level != 0 ? 2 : 0);
    Put32(container, 0);
    // The size before compression lands at offset 24, where UncompressedCommentBytes reads it.
    Put32(container, static_cast<uint32_t>(data.size()));
    Put32(container, 0);
    container.insert(container.end(), payload.begin(), payload.end());
    // The padding is the remainder itself, not what is missing to a multiple of four. A payload of
    // 101 bytes gives an object size of 133 and one zero byte, 134 bytes in all; a payload of 103
    // bytes gets three. The walkers take the remainder of the object size instead, which is the
    // same number because 32 divides by four.
    container.insert(container.end(), payload.size() & 3, 0);
    return container;
}

// The comment objects in name order, cut into containers of 131072 bytes as
// the write buffer fills; the last container takes the rest, even nothing.
CommentPart MakeCommentPart(const Attributes& attributes, uint32_t level) {
    constexpr size_t kBufferSize = travik::kContainerData;
    // All objects are joined before they are cut, so an object may begin in one container and end
    // in the next. The map hands out the names in sorted order, whatever order they were set in.
    Bytes data;
    for (const auto& [name, value] : attributes) {
        const Bytes object = CommentObject(name, value);
        data.insert(data.end(), object.begin(), object.end());
    }
    CommentPart part{{}, 0};
    // The body runs at least once, so an empty set of attributes still makes one container, with
    // no data in it. With 300000 bytes of data the pieces are 131072, 131072 and 37856 bytes long.
    size_t at = 0;
    do {
        const size_t length = std::min(kBufferSize, data.size() - at);
        const Bytes container = Container(Bytes(data.begin() + static_cast<long>(at),
                                                data.begin() + static_cast<long>(at + length)),
                                          level);
        part.bytes.insert(part.bytes.end(), container.begin(), container.end());
        // Counts the header and the data before compression, without padding, the same measure
        // UncompressedCommentBytes takes from an existing file.
        part.uncompressed += 32 + static_cast<uint32_t>(length);
        at += length;
    } while (at < data.size());
    return part;
}

// What the comment part of a file adds to its uncompressed size, from its
// container headers.
uint64_t UncompressedCommentBytes(const Bytes& file) {
    // Walks from container to container by object size plus padding and trusts both the file
    // header and the container headers, so it is meant for a source whose comment part is intact.
    // A commentSize of 0 gives 0.
    const Header header = ParseHeader(file);
    uint64_t sum = 0;
    for (uint64_t at = header.commentPosition();
         at < header.commentPosition() + header.commentSize;) {
        const uint32_t objectSize = Load32(file.data(), at + 8);
        sum += 32 + Load32(file.data(), at + 24);
        at += objectSize + (objectSize & 3);
    }
    return sum;
}

// Takes the bytes from the first offset up to but not including the second. Both must lie within
// the bytes and be in order, since nothing is checked here.
Bytes Slice(const Bytes& bytes, uint64_t from, uint64_t to) {
    return Bytes(bytes.begin() + static_cast<long>(from), bytes.begin() + static_cast<long>(to));
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// Written by WriteSource and looked for by CountRecords. The writer passes sizeof minus 1, so the
// record is 20 characters long without the terminating zero.
const char kRecord[] = "application metadata";

// Compares text and length together, so a record that was cut or has grown does not count, and the
// data needs no terminating zero.
int CountRecords(const char* data, uint32_t length, uint8_t, void* userData) {
    if (std::string(data, length) == kRecord) ++*static_cast<int*>(userData);
    return 1;
}

class ModifyModeTest : public ::testing::Test {
protected:
    // Three frames, a metadata record between them, and the attributes.
    void WriteSource(const Attributes& attributes, uint32_t level = 6) {
        // A session in write mode makes the starting file. Modify later sets no level of its own,
        // yet the tests expect its comment part at the level given here, so the rewrite has to
        // take the level from the file.
        HANDLE handle = TRCreateFile(file.c_str(), TRAVIK_ACCESS_WRITE);
        ASSERT_NE(handle, TRAVIK_INVALID_HANDLE);
        ASSERT_TRUE(TRSetWriteOptions(handle, level, 0));
        for (uint32_t i = 0; i < 3; ++i) {
            KTRCANMessage_t frame;
            // Clears the fields that are not set below, so that no leftover stack bytes get into
            // the file.
            std::memset(&frame, 0, sizeof frame);
            frame.header.base = {TRAVIK_OBJECT_SIGNATURE, 32, 1, sizeof frame, 1};
            frame.header.objectFlags = TRAVIK_TIME_ONE_NANS;
            frame.header.objectTimeStamp = i * 1000u;
            frame.id = i;
            ASSERT_TRUE(TRWriteObject(handle, &frame.header.base));
            // The record goes in behind the second frame. That is why ExpectReadsBack looks for
            // the types 1, 1, 65, 1 in this order.
            if (i == 1) {
                ASSERT_TRUE(TRWriteMetadata(handle, kRecord, sizeof kRecord - 1, 9));
            }
        }
        for (const auto& [name, value] : attributes) {
            ASSERT_TRUE(TRSetCommentAttributeString(handle, name.c_str(), value.c_str()));
        }
        ASSERT_TRUE(TRCloseHandle(handle));
        // Read only after the close, because the comment part is written and the header completed
        // by then. From here on this is the reference the expected files are cut from.
        source = ReadBytes(file.path());
    }

    // Changes the file and what the tests take as its original bytes.
    void Patch(const std::function<void(Bytes&)>& change) {
        // Changing the reference and the file together keeps them equal, so a test that expects no
        // change can compare with source even after it damaged the file.
        change(source);
        WriteBytes(file.path(), source);
    }

    // Closing reports whether the changed attributes reached the file.
    void Modify(const std::function<void(HANDLE)>& edit, int closed = 1) {
        // Opens, edits and closes in one go. A failed assertion inside edit leaves only that
        // function, so the handle is closed all the same. Tests in which the rewrite has to be
        // abandoned pass 0 as the expected result of closing.
        HANDLE handle = TRCreateFile(file.c_str(), TRAVIK_ACCESS_MODIFY);
        ASSERT_NE(handle, TRAVIK_INVALID_HANDLE);
        edit(handle);
        EXPECT_EQ(TRCloseHandle(handle), closed);
    }

    static std::function<void(HANDLE)> Set(const std::wstring& name, const std::wstring& value) {
        // Captures copies of both strings, because the returned function runs after the arguments,
        // often temporaries, are gone.
        return [=](HANDLE handle) {
            ASSERT_TRUE(TRSetCommentAttributeString(handle, name.c_str(), value.c_str()));
        };
    }

    // The header the rewrite must leave: sizes corrected by the old and the
    // new comment part.
    Header ExpectedHeader(const CommentPart& part) const {
        // Starts from the source's header, so objectCount, indexOffset and indexSize are expected
        // to stay as they were: the new part takes the place of the old one.
        Header header = ParseHeader(source);
        // With a fileSize of 1400, an old part of 300 bytes and a new one of 80, this gives 1180.
        // A tail the header counts stays counted, since only the two comment parts enter the sum.
        header.fileSize = header.fileSize - header.commentSize + part.bytes.size();
        header.uncompressedFileSize =
            header.uncompressedFileSize - UncompressedCommentBytes(source) + part.uncompressed;
        header.commentSize = static_cast<uint32_t>(part.bytes.size());
        // Files with a higher number keep it; ApiNumberTest checks both sides of this limit.
        if (header.apiNumber < kOurApiNumber) header.apiNumber = kOurApiNumber;
        return header;
    }

    // Everything a reader gets back from the file.
    void ExpectReadsBack(const Attributes& attributes) {
        HANDLE handle = TRCreateFile(file.c_str(), TRAVIK_ACCESS_READ);
        ASSERT_NE(handle, TRAVIK_INVALID_HANDLE);
        std::vector<uint32_t> types;
        uint8_t object[64];
        auto* header = reinterpret_cast<KTRObjectHeaderBase_t*>(object);
        // The loop ends when no further object can be peeked. Comparing the whole list of types
        // afterwards shows that no object was lost and that nothing from the rewritten part turns
        // up among the objects.
        while (TRPeekObject(handle, header)) {
            ASSERT_TRUE(TRReadObjectSecure(handle, header, sizeof object));
            types.push_back(header->objectType);
            TRFreeObject(handle, header);
        }
        EXPECT_EQ(types, (std::vector<uint32_t>{1, 1, 65, 1}));
        int records = 0;
        EXPECT_TRUE(TREnumMetadata(handle, CountRecords, &records));
        EXPECT_EQ(records, 1);

        Attributes found;
        uint32_t count = 0;
        EXPECT_TRUE(TRGetNumCommentAttributes(handle, &count));
        for (uint32_t i = 0; i < count; ++i) {
            wchar_t name[1024];
            wchar_t value[1024];
            // Sizes are given in bytes, not characters, and are passed by pointer, so they are set
            // anew for each attribute.
            uint32_t nameSize = sizeof name;
            uint32_t valueSize = sizeof value;
            EXPECT_TRUE(TRGetCommentAttributeName(handle, i, name, &nameSize));
            EXPECT_TRUE(TRGetCommentAttributeString(handle, name, value, &valueSize));
            found[name] = value;
        }
        EXPECT_EQ(found, attributes);
        TRCloseHandle(handle);
    }

    ScratchFile file;
    // The bytes the file had before the modification under test. WriteSource and Patch keep it in
    // step with the file, Modify does not touch it.
    Bytes source;
};

// Text that does not compress to nothing, so that a changed value changes
// the size of the comment part.
std::wstring Varied(size_t length, uint32_t seed = 7) {
    std::wstring text;
    // The text depends on length and seed alone, so calls with the same arguments agree and
    // expected files can be rebuilt.
    uint32_t state = seed;
    for (size_t i = 0; i < length; ++i) {
        state = state * 1103515245u + 12345u;
        // Uses the upper half of the state, since the low bits of such a generator repeat after a
        // few steps. With seed 7 the first state is 3429651764, its upper half 52332, the
        // remainder 32, and the first letter therefore 'a'. The letters stay between 'A' and 'r'.
        text.push_back(static_cast<wchar_t>(L'A' + (state >> 16) % 50));
    }
    return text;
}

const std::wstring kLong = Varied(300);

// So many attributes that the comment part takes two containers.
Attributes Many() {
    // A seed for each attribute gives the values different texts. The map sorts name10 before
    // name2, and the expected comment part follows that order, not the order of insertion.
    Attributes attributes;
    for (uint32_t i = 0; i < 200; ++i) attributes[L"name" + std::to_wstring(i)] = Varied(200, i);
    return attributes;
}

struct RewriteCase {
    // Becomes the name of the test, so it has to be unique within the suite and made of letters,
    // digits and underscores only.
    const char* what;
    uint32_t level;
    Attributes before;
    // The one attribute the session sets. A name already in before is replaced, a new one is
    // added.
    std::pair<std::wstring, std::wstring> set;
};

// GoogleTest finds this by the argument type and shows the case by its name. Without it a failure
// would print the raw bytes of the struct.
void PrintTo(const RewriteCase& param, std::ostream* out) {
    *out << param.what;
}

class RewriteTest : public ModifyModeTest, public ::testing::WithParamInterface<RewriteCase> {};

TEST_P(RewriteTest, CommentPartIsRewrittenWhereItWas) {
    const RewriteCase& rewrite = GetParam();
    // The expected file is everything in front of the old comment part followed by the new one,
    // with nothing behind it, because these sources have no tail. The header is stored last, over
    // the old header that came along with the slice.
    WriteSource(rewrite.before, rewrite.level);
    Modify(Set(rewrite.set.first, rewrite.set.second));

    Attributes after = rewrite.before;
    after[rewrite.set.first] = rewrite.set.second;
    const CommentPart part = MakeCommentPart(after, rewrite.level);
    Bytes expected = Concat({Slice(source, 0, ParseHeader(source).commentPosition()), part.bytes});
    StoreHeader(expected, ExpectedHeader(part));
    EXPECT_EQ(ReadBytes(file.path()), expected);
    ExpectReadsBack(after);
}

// The cases pair shorter and longer results with compressed and stored containers, then add a file
// that starts without attributes and comment parts that fill more than one container.
INSTANTIATE_TEST_SUITE_P(
    Rewrites, RewriteTest,
    ::testing::Values(RewriteCase{"shorter", 6, {{L"a", kLong}, {L"b", L"x"}}, {L"a", L"short"}},
                      RewriteCase{"longer", 6, {{L"a", L"v"}}, {L"c", Varied(500)}},
                      RewriteCase{"shorter_stored", 0, {{L"a", kLong}}, {L"a", L"s"}},
                      RewriteCase{"longer_stored", 0, {{L"a", L"v"}}, {L"a", kLong}},
                      RewriteCase{"first_attribute", 6, {}, {L"n", L"v"}},
                      RewriteCase{"two_containers", 6, Many(), {L"name7", L"s"}},
                      RewriteCase{"two_containers_stored", 0, Many(), {L"name7", L"s"}}),
    [](const auto& info) { return std::string(info.param.what); });

// Only the bytes are compared, so this holds whether closing writes nothing or writes an identical
// part.
TEST_F(ModifyModeTest, SettingTheSameValueAgainLeavesTheFileAsItWas) {
    WriteSource({{L"a", L"v"}, {L"b", L"w"}});
    Modify(Set(L"b", L"w"));
    EXPECT_EQ(ReadBytes(file.path()), source);
}

// Bytes behind the comment part survive only in files whose writer knew of
// them.
struct TailCase {
    const char* what;
    // Put into the header before the modification. It decides whether the tail is carried along.
    uint32_t apiNumber;
    bool kept;
    std::wstring value;
};

void PrintTo(const TailCase& tail, std::ostream* out) {
    *out << tail.what;
}

class TailTest : public ModifyModeTest, public ::testing::WithParamInterface<TailCase> {};

TEST_P(TailTest, TailBehindTheCommentPart) {
    WriteSource({{L"a", kLong}});
    Bytes tail(100);
    // The values run from 0xA0 and wrap past 0xFF to end at 0x03. All 100 are different, so a tail
    // copied from the wrong offset shows up in the comparison.
    for (size_t i = 0; i < tail.size(); ++i) tail[i] = static_cast<uint8_t>(0xA0 + i);
    Patch([&](Bytes& bytes) {
        Header header = ParseHeader(bytes);
        header.apiNumber = GetParam().apiNumber;
        // The header must count the tail as part of the file, otherwise there would be bytes
        // behind the size it states.
        header.fileSize += tail.size();
        StoreHeader(bytes, header);
        bytes.insert(bytes.end(), tail.begin(), tail.end());
    });
    Modify(Set(L"a", GetParam().value));

    const Header before = ParseHeader(source);
    const CommentPart part = MakeCommentPart({{L"a", GetParam().value}}, 6);
    const Header after = ExpectedHeader(part);
    // Where the new comment part ends, and where a kept tail has to begin.
    const uint64_t partEnd = before.commentPosition() + part.bytes.size();
    Bytes expected;
    if (GetParam().kept) {
        expected = Concat({Slice(source, 0, before.commentPosition()), part.bytes, tail});
    } else {
        // The new part is written over the old one and the file cut to the
        // corrected size when that is shorter; the tail does not move along.
        expected = source;
        // The steps follow the file: grow it if the new part reaches past its end, lay the part
        // over the old bytes, then cut. With the comment part at 1000, an old part of 300, a new
        // one of 80 and the tail of 100, the source has 1400 bytes and is cut to 1180, so 100
        // bytes of the old comment part remain behind the new one.
        expected.resize(std::max<uint64_t>(expected.size(), partEnd));
        std::copy(part.bytes.begin(), part.bytes.end(),
                  expected.begin() + static_cast<long>(before.commentPosition()));
        if (after.fileSize < source.size()) expected.resize(after.fileSize);
        // A longer part can end exactly where the file ends, and then there are no bytes behind it
        // to slice. Where there are, they must not be the tail, or the case would not tell dropped
        // from kept.
        if (expected.size() >= partEnd + tail.size()) {
            EXPECT_NE(Slice(expected, partEnd, partEnd + tail.size()), tail);
        }
    }
    StoreHeader(expected, after);
    EXPECT_EQ(after.apiNumber, kOurApiNumber);
    EXPECT_EQ(ReadBytes(file.path()), expected);
}

// The numbers 5009999 and 5010000 stand on the two sides of the limit from which a tail is kept.
// Each side is tried with a shorter and a longer comment part, since these move the end of the
// file in opposite directions.
INSTANTIATE_TEST_SUITE_P(ApiNumbers, TailTest,
                         ::testing::Values(TailCase{"kept_5010000", 5010000, true, L"s"},
                                           TailCase{"kept_5050600", 5050600, true, L"s"},
                                           TailCase{"kept_longer", 5050600, true, Varied(600)},
                                           TailCase{"dropped_5009999", 5009999, false, L"s"},
                                           TailCase{"dropped_4010600", 4010600, false, L"s"},
                                           TailCase{"dropped_longer", 4010600, false, Varied(600)}),
                         [](const auto& info) { return std::string(info.param.what); });

// Without a trailing section the writer knew of, the comment part goes to
// the end of the file and the header describes an empty index there.
struct AppendCase {
    const char* what;
    uint32_t apiNumber;
    // Says how the trailing section is hidden: true clears its offset in the header, false leaves
    // the offset in place and relies on the low apiNumber alone.
    bool clearIndexOffset;
};

void PrintTo(const AppendCase& param, std::ostream* out) {
    *out << param.what;
}

class AppendTest : public ModifyModeTest, public ::testing::WithParamInterface<AppendCase> {};

TEST_P(AppendTest, CommentPartIsAppendedAtTheEnd) {
    WriteSource({{L"old", kLong}});
    Patch([&](Bytes& bytes) {
        Header header = ParseHeader(bytes);
        header.apiNumber = GetParam().apiNumber;
        if (GetParam().clearIndexOffset) header.indexOffset = 0;
        StoreHeader(bytes, header);
    });
    Modify(Set(L"new", L"2"));

    // The old attributes were not loaded: the file did not show them.
    const CommentPart part = MakeCommentPart({{L"new", L"2"}}, 6);
    // The whole source stays in front of the new part, its old index and comment parts included,
    // although the header no longer points at them.
    Bytes expected = Concat({source, part.bytes});
    Header header = ParseHeader(source);
    header.apiNumber = kOurApiNumber;
    header.fileSize += part.bytes.size();
    // Nothing is subtracted here, unlike in ExpectedHeader: the old comment part was not replaced
    // and stays in the file.
    header.uncompressedFileSize += part.uncompressed;
    // The old end of the file becomes the position of an index part of size 0, so
    // commentPosition() leads straight to the appended part.
    header.indexOffset = source.size();
    header.indexSize = 0;
    header.commentSize = static_cast<uint32_t>(part.bytes.size());
    StoreHeader(expected, header);
    EXPECT_EQ(ReadBytes(file.path()), expected);

    HANDLE handle = TRCreateFile(file.c_str(), TRAVIK_ACCESS_READ);
    ASSERT_NE(handle, TRAVIK_INVALID_HANDLE);
    wchar_t value[8];
    uint32_t size = sizeof value;
    EXPECT_TRUE(TRGetCommentAttributeString(handle, L"new", value, &size));
    EXPECT_EQ(std::wstring(value), L"2");
    uint32_t count = 0;
    EXPECT_TRUE(TRGetNumCommentAttributes(handle, &count));
    // One attribute and not two: the value set in this session was saved without the one the file
    // could not show.
    EXPECT_EQ(count, 1u);
    TRCloseHandle(handle);
}

// Together with TailTest the numbers mark three behaviours: 4010599 appends, 4010600 and 5009999
// rewrite in place and drop the tail, 5010000 rewrites in place and keeps it.
INSTANTIATE_TEST_SUITE_P(Files, AppendTest,
                         ::testing::Values(AppendCase{"no_trailing_section", kOurApiNumber, true},
                                           AppendCase{"api_4010599", 4010599, false},
                                           AppendCase{"api_1999999", 1999999, false}),
                         [](const auto& info) { return std::string(info.param.what); });

// The second modification finds the comment part where the first one put
// it, whether in place or appended, and the tail behind it.
TEST_F(ModifyModeTest, SecondModificationRewritesWhatTheFirstWrote) {
    const Bytes tail(100, 0x3C);
    for (const bool withIndex : {true, false}) {
        SCOPED_TRACE(withIndex ? "in place" : "appended");
        WriteSource({{L"a", kLong}});
        Patch([&](Bytes& bytes) {
            Header header = ParseHeader(bytes);
            // Without an index offset the first modification appends behind the tail. The tail
            // then lies in front of the comment part and counts as ordinary content for the second
            // modification.
            if (!withIndex) header.indexOffset = 0;
            header.fileSize += tail.size();
            StoreHeader(bytes, header);
            bytes.insert(bytes.end(), tail.begin(), tail.end());
        });
        Modify(Set(L"b", L"first"));
        // The result of the first modification becomes the new reference, so that slices and
        // expected sizes for the second are taken from what the first wrote.
        source = ReadBytes(file.path());
        Modify(Set(L"c", L"second"));

        Attributes after = {{L"b", L"first"}, {L"c", L"second"}};
        // Only the rewrite in place loaded the old attribute. In the appended file it was already
        // lost to the first session.
        if (withIndex) after[L"a"] = kLong;
        const CommentPart part = MakeCommentPart(after, 6);
        const Header header = ParseHeader(source);
        const Bytes kept =
            Slice(source, header.commentPosition() + header.commentSize, source.size());
        // Makes sure the two rounds really differ: in place the tail follows the comment part,
        // appended nothing does.
        EXPECT_EQ(kept, withIndex ? tail : Bytes());
        Bytes expected = Concat({Slice(source, 0, header.commentPosition()), part.bytes, kept});
        StoreHeader(expected, ExpectedHeader(part));
        EXPECT_EQ(ReadBytes(file.path()), expected);
    }
}

struct ApiCase {
    uint32_t before;
    uint32_t after;
};

void PrintTo(const ApiCase& param, std::ostream* out) {
    *out << param.before;
}

class ApiNumberTest : public ModifyModeTest, public ::testing::WithParamInterface<ApiCase> {};

TEST_P(ApiNumberTest, RaisedToOursButNeverLowered) {
    WriteSource({{L"a", L"1"}});
    // Offset 8 is the apiNumber, the same place ParseHeader reads it from.
    Patch([](Bytes& bytes) { Store32(bytes.data(), 8, GetParam().before); });
    Modify(Set(L"a", L"2"));
    EXPECT_EQ(ParseHeader(ReadBytes(file.path())).apiNumber, GetParam().after);
}

// The numbers 5050599, 5050600 and 5050601 lie just below, at and just above our own, and 9000000
// shows that a much newer file keeps its number too. The starting number also names the test, so
// it may appear only once.
INSTANTIATE_TEST_SUITE_P(ApiNumbers, ApiNumberTest,
                         ::testing::Values(ApiCase{5010000, 5050600}, ApiCase{5050599, 5050600},
                                           ApiCase{5050600, 5050600}, ApiCase{5050601, 5050601},
                                           ApiCase{9000000, 9000000}),
                         [](const auto& info) { return std::to_string(info.param.before); });

// Sessions that change no attribute write nothing.
struct UntouchedCase {
    const char* what;
    // What the session does between opening and closing. Closing must still report success, as
    // Modify is called with its default result.
    std::function<void(HANDLE)> use;
};

void PrintTo(const UntouchedCase& param, std::ostream* out) {
    *out << param.what;
}

class UntouchedTest : public ModifyModeTest, public ::testing::WithParamInterface<UntouchedCase> {};

TEST_P(UntouchedTest, FileStaysByteForByteTheSame) {
    WriteSource({{L"a", L"1"}, {L"b", kLong}});
    Modify(GetParam().use);
    EXPECT_EQ(ReadBytes(file.path()), source);
}

// The sessions range from doing nothing, over reading attributes and objects, to calls that would
// write if they were not refused in modify mode.
INSTANTIATE_TEST_SUITE_P(
    Sessions, UntouchedTest,
    ::testing::Values(
        UntouchedCase{"nothing", [](HANDLE) {}},
        UntouchedCase{"attributes_read",
                      [](HANDLE handle) {
                          uint32_t count = 0;
                          EXPECT_TRUE(TRGetNumCommentAttributes(handle, &count));
                          EXPECT_EQ(count, 2u);
                          wchar_t buffer[512];
                          uint32_t size = sizeof buffer;
                          EXPECT_TRUE(TRGetCommentAttributeName(handle, 1, buffer, &size));
                          // The size is passed by pointer to the call before, so it is set back to
                          // the full buffer in bytes.
                          size = sizeof buffer;
                          EXPECT_TRUE(TRGetCommentAttributeString(handle, L"a", buffer, &size));
                      }},
        UntouchedCase{"objects_read",
                      [](HANDLE handle) {
                          uint8_t object[64];
                          auto* header = reinterpret_cast<KTRObjectHeaderBase_t*>(object);
                          int read = 0;
                          while (TRPeekObject(handle, header) &&
                                 TRReadObjectSecure(handle, header, sizeof object)) {
                              TRFreeObject(handle, header);
                              ++read;
                          }
                          // Three frames and the metadata record from WriteSource.
                          EXPECT_EQ(read, 4);
                      }},
        UntouchedCase{"writes_refused",
                      [](HANDLE handle) {
                          KTRCANMessage_t frame;
                          std::memset(&frame, 0, sizeof frame);
                          frame.header.base = {TRAVIK_OBJECT_SIGNATURE, 32, 1, sizeof frame, 1};
                          EXPECT_FALSE(TRWriteObject(handle, &frame.header.base));
                          EXPECT_FALSE(TRFlushFileBuffers(handle, 1));
                          EXPECT_FALSE(TRFlushFileBuffers(handle, 3));
                          EXPECT_FALSE(TRWriteMetadata(handle, "x", 1, 1));
                          EXPECT_FALSE(TRSetApplication(handle, 1, 2, 3, 4));
                      }}),
    [](const auto& info) { return std::string(info.param.what); });

// Unlike the refused calls in UntouchedTest, these are followed by a real rewrite. Anything the
// refused frame left in a buffer or a counter would now reach the file and break the comparison.
TEST_F(ModifyModeTest, RefusedWritesLeaveNothingBehindWhenTheCommentPartIsRewritten) {
    WriteSource({{L"a", L"1"}});
    Modify([](HANDLE handle) {
        KTRCANMessage_t frame;
        std::memset(&frame, 0, sizeof frame);
        frame.header.base = {TRAVIK_OBJECT_SIGNATURE, 32, 1, sizeof frame, 1};
        EXPECT_FALSE(TRWriteObject(handle, &frame.header.base));
        EXPECT_FALSE(TRFlushFileBuffers(handle, 1));
        ASSERT_TRUE(TRSetCommentAttributeString(handle, L"a", L"2"));
        KTRFileStatistics_t statistics{};
        statistics.statisticsSize = sizeof statistics;
        ASSERT_TRUE(TRGetFileStatistics(handle, &statistics));
        // The three frames and the metadata record; the refused frame must not have been counted.
        // ExpectedHeader keeps the same count for the file.
        EXPECT_EQ(statistics.objectCount, 4u);
    });
    const CommentPart part = MakeCommentPart({{L"a", L"2"}}, 6);
    Bytes expected = Concat({Slice(source, 0, ParseHeader(source).commentPosition()), part.bytes});
    StoreHeader(expected, ExpectedHeader(part));
    EXPECT_EQ(ReadBytes(file.path()), expected);
}

// A trailing section that cannot be rewritten safely: closing writes
// nothing at all.
struct DamageCase {
    const char* what;
    // Gets the parsed header and the raw bytes. The header is stored after this has run, so a
    // change to one of its seven fields must be made in the header, as one made in the bytes would
    // be overwritten.
    std::function<void(Header&, Bytes&)> damage;
};

void PrintTo(const DamageCase& param, std::ostream* out) {
    *out << param.what;
}

class AbandonedTest : public ModifyModeTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(AbandonedTest, FileIsLeftAsItWas) {
    // Level 0, so the index and comment containers are stored.
    WriteSource({{L"a", L"1"}}, 0);
    Patch([](Bytes& bytes) {
        Header header = ParseHeader(bytes);
        GetParam().damage(header, bytes);
        StoreHeader(bytes, header);
    });
    Modify(Set(L"x", std::wstring(200, L'x')), 0);
    // Checked with an assertion first, so that a file of another size ends the test before the
    // contents are compared.
    ASSERT_EQ(std::filesystem::file_size(file.path()), source.size());
    EXPECT_EQ(ReadBytes(file.path()), source);
}

INSTANTIATE_TEST_SUITE_P(
    Damages, AbandonedTest,
    ::testing::Values(
        DamageCase{"comment_container_of_another_type",
                   [](Header& header, Bytes& bytes) {
                       // Offset 12 of a container holds its type; 11 in place of 10 makes it
                       // something other than a container.
                       Store32(bytes.data(), header.commentPosition() + 12, 11);
                   }},
        DamageCase{"comment_part_beyond_the_file",
                   [](Header& header, Bytes&) { header.commentSize += 4096; }},
        DamageCase{"tail_beyond_the_file", [](Header& header, Bytes&) { header.fileSize += 100; }},
        DamageCase{"compression_level_out_of_range",
                   [](Header&, Bytes& bytes) { bytes[13] = 200; }},
        DamageCase{"comment_position_beyond_the_file",
                   [](Header& header, Bytes&) {
                       // Position 2 to the power of 40 is far past the end of the file, and the
                       // empty parts leave no container there whose type could give the damage
                       // away.
                       header.indexOffset = uint64_t(1) << 40;
                       header.indexSize = 0;
                       header.commentSize = 0;
                   }},
        DamageCase{"comment_position_inside_the_header",
                   [](Header& header, Bytes&) {
                       header.indexOffset = 8;
                       header.indexSize = 0;
                       header.commentSize = 0;
                   }},
        // The comment part would overwrite the index part.
        DamageCase{"index_size_of_zero", [](Header& header, Bytes&) { header.indexSize = 0; }},
        DamageCase{"index_part_of_another_type",
                   [](Header& header, Bytes& bytes) {
                       Store32(bytes.data(), header.indexOffset + 12, 11);
                   }},
        // The comment part would go into the first data container.
        DamageCase{"index_offset_inside_the_data",
                   [](Header& header, Bytes&) {
                       header.indexOffset = 1000;
                       header.commentSize = 0;
                   }},
        DamageCase{"comment_position_inside_the_data",
                   [](Header& header, Bytes&) {
                       header.indexOffset = 1000;
                       header.indexSize = 0;
                       header.commentSize = 0;
                   }},
        // ... or over the data from its first byte on.
        DamageCase{"comment_part_over_the_data",
                   [](Header& header, Bytes&) {
                       // A comment part of 32 bytes, just a container header, that claims to start
                       // where the data starts.
                       header.indexOffset = travik::kFileHeaderSize;
                       header.indexSize = 0;
                       header.commentSize = 32;
                   }},
        DamageCase{"comment_part_before_the_end_of_the_data",
                   [](Header& header, Bytes&) {
                       header.indexOffset = travik::kFileHeaderSize;
                       header.indexSize = 0;
                       header.commentSize = 0;
                   }}),
    [](const auto& info) { return std::string(info.param.what); });

// A header whose fileSize falls short of its own comment part must not have
// the file cut into what closing has just written.
TEST_F(ModifyModeTest, DamagedFileSizeNeverCutsIntoTheRewrittenFile) {
    WriteSource({{L"a", kLong}});
    Patch([](Bytes& bytes) {
        Header header = ParseHeader(bytes);
        // The corrected size comes out as 150 plus the new part, because the old commentSize
        // cancels. That ignores all the data in between, so a cut to this size would run through
        // the bytes in front of the comment part or the part itself.
        header.fileSize = header.commentSize + 150;
        StoreHeader(bytes, header);
    });
    Modify(Set(L"a", L"s"));

    const CommentPart part = MakeCommentPart({{L"a", L"s"}}, 6);
    const Bytes expected =
        Concat({Slice(source, 0, ParseHeader(source).commentPosition()), part.bytes});
    const Bytes after = ReadBytes(file.path());
    ASSERT_EQ(after.size(), expected.size());
    // The header is left out, because its size fields start from the damaged value. Everything
    // behind it must match, and reading the file back shows that it is still usable.
    EXPECT_EQ(Slice(after, travik::kFileHeaderSize, after.size()),
              Slice(expected, travik::kFileHeaderSize, expected.size()));
    ExpectReadsBack({{L"a", L"s"}});
}

// A tail longer than a rewrite holds in memory (64 MiB) is not carried: the
// file, whose tail is a hole, is left as it was and closing reports it.
TEST_F(ModifyModeTest, TailBeyondTheLargestIsNotCarried) {
    WriteSource({{L"a", L"1"}});
    // One byte above the limit, 67108865 bytes.
    const uint64_t tail = (uint64_t(64) << 20) + 1;
    Patch([&](Bytes& bytes) {
        Header header = ParseHeader(bytes);
        header.fileSize += tail;
        StoreHeader(bytes, header);
    });
    // Growing the file this way fills the tail with zeros without writing them, and makes its real
    // size agree with the fileSize just stored.
    std::filesystem::resize_file(file.path(), source.size() + tail);
    Modify(Set(L"a", L"2"), 0);
    EXPECT_EQ(std::filesystem::file_size(file.path()), source.size() + tail);
    // The tail is cut off again before reading, so that the comparison does not have to load 64
    // MiB. What remains must equal source, including the header with the enlarged fileSize.
    std::filesystem::resize_file(file.path(), source.size());
    EXPECT_EQ(ReadBytes(file.path()), source);
}

// A stream whose writes fail once a budget of bytes is used up, as on a
// disk that fills.
class FailingWrites : public ForwardingStream {
public:
    FailingWrites(IFileStream* inner, uint64_t budget) : ForwardingStream(inner), budget(budget) {}

    // A write that fits is passed on whole. One that does not gets as many bytes as the budget
    // still has, reports failure and leaves the budget at 0, so later writes of any length above
    // zero fail too. With 31 left, a write of 32 bytes puts 31 into the file.
    bool Write(const void* buffer, uint32_t count, uint32_t& bytesWritten) override {
        if (count <= budget) {
            budget -= count;
            return inner->Write(buffer, count, bytesWritten);
        }
        inner->Write(buffer, static_cast<uint32_t>(budget), bytesWritten);
        budget = 0;
        return false;
    }

private:
    // Bytes that may still be written.
    uint64_t budget;
};

TEST_F(ModifyModeTest, WriteFailingPartWayNeverShortensTheFile) {
    WriteSource({{L"a", kLong}}, 0);
    const Bytes tail(100, 0x7E);
    Patch([&](Bytes& bytes) {
        Header header = ParseHeader(bytes);
        header.fileSize += tail.size();
        StoreHeader(bytes, header);
        bytes.insert(bytes.end(), tail.begin(), tail.end());
    });
    const uint64_t commentPosition = ParseHeader(source).commentPosition();
    // Closing writes this many bytes of comment part, then the 100 bytes of tail, then 144 bytes
    // of header. A budget of part + 99 therefore stops one byte short of the tail's end, part +
    // 243 one byte short of the header's end, and part + 244 is just enough.
    const uint64_t part = MakeCommentPart({{L"a", L"s"}}, 0).bytes.size();
    // Widens the path character by character, which gives the right name for a plain ASCII path.
    const std::wstring path(file.path().begin(), file.path().end());

    // Failing in the comment part, in the tail and in the header; the last
    // budget lets everything through.
    for (const uint64_t budget : {uint64_t(0), uint64_t(31), part - 1, part, part + 99, part + 100,
                                  part + 243, part + 244}) {
        SCOPED_TRACE(budget);
        // Each round starts from the original bytes, as the round before may have written part of
        // its data.
        WriteBytes(file.path(), source);
        auto* session = new KTRFile();
        ASSERT_TRUE(session->CreateFile(nullptr, path.c_str(), TRAVIK_ACCESS_MODIFY, nullptr,
                                        nullptr, nullptr));
        // Wrapped only after opening, so that reading the header and the attributes goes through
        // the plain stream and the whole budget is left for what closing writes.
        session->stream = new FailingWrites(session->stream, budget);
        ASSERT_TRUE(session->SetCommentAttributeString(L"a", L"s"));
        EXPECT_EQ(session->CloseHandle(), budget < part + 244 ? 0 : 1);

        const Bytes after = ReadBytes(file.path());
        ASSERT_GE(after.size(), commentPosition);
        // The bytes between the header and the comment part must survive every failure. The header
        // is left out, since the larger budgets reach into it.
        EXPECT_EQ(Slice(after, travik::kFileHeaderSize, commentPosition),
                  Slice(source, travik::kFileHeaderSize, commentPosition));
        if (budget < part + 244) {
            // The new part and the tail are shorter than what they replace, so writing does not
            // lengthen the file. An unchanged size shows that the cut is not made unless every
            // write went through.
            EXPECT_EQ(after.size(), source.size());
        } else {
            EXPECT_EQ(after.size(), commentPosition + part + tail.size());
        }
    }
}

}  // namespace

// A stream that refuses the seek to the tail, refuses the read of it, or
// has that read come up a byte short.
class FailingTailRead : public ForwardingStream {
public:
    // Read reports failure outright. ShortRead reports success with one byte missing, which is
    // noticed only by comparing the count.
    enum class Fault { Seek, Read, ShortRead };
    FailingTailRead(IFileStream* inner, Fault fault, uint64_t tailStart, uint32_t tailLength)
        : ForwardingStream(inner), fault(fault), tailStart(tailStart), tailLength(tailLength) {}

    bool Seek(LARGE_INTEGER offset, uint32_t origin, ULARGE_INTEGER* newPosition) override {
        // Origin 0 counts from the start of the stream, so the offset is an absolute position.
        // Only a seek to exactly the first byte of the tail is refused.
        const bool toTail = origin == 0 && uint64_t(offset.QuadPart) == tailStart;
        if (fault == Fault::Seek && toTail) return false;
        return inner->Seek(offset, origin, newPosition);
    }
    bool Read(void* buffer, uint32_t count, uint32_t& bytesRead) override {
        // A read is taken for the one of the tail by its length alone, so no other read during
        // closing may ask for exactly tailLength bytes. With the Seek fault all reads pass
        // through.
        if (fault == Fault::Seek || count != tailLength)
            return inner->Read(buffer, count, bytesRead);
        // For Read the inner stream is not asked at all. For ShortRead a tail of 100 bytes comes
        // back as 99, and the call still returns true.
        return fault == Fault::ShortRead && inner->Read(buffer, count - 1, bytesRead);
    }

private:
    Fault fault;
    uint64_t tailStart;
    uint32_t tailLength;
};

// Closing reads the tail before it writes anything: when the tail cannot be
// had, the modification is abandoned and the file keeps every byte.
TEST_F(ModifyModeTest, TailThatCannotBeReadLeavesTheFileAsItWas) {
    WriteSource({{L"a", kLong}});
    constexpr uint32_t kTail = 100;
    Patch([&](Bytes& bytes) {
        Header header = ParseHeader(bytes);
        header.fileSize += kTail;
        StoreHeader(bytes, header);
        bytes.insert(bytes.end(), kTail, 0x7E);
    });
    const Header header = ParseHeader(source);
    // The tail starts where the old comment part ends, and this is the position closing has to
    // seek to.
    const uint64_t tailStart = header.commentPosition() + header.commentSize;
    const std::wstring path(file.path().begin(), file.path().end());
    using Fault = FailingTailRead::Fault;
    // The file is not restored between the rounds: each one has to leave it equal to source, which
    // is also the start of the next.
    for (const Fault fault : {Fault::Seek, Fault::Read, Fault::ShortRead}) {
        SCOPED_TRACE(static_cast<int>(fault));
        auto* session = new KTRFile();
        ASSERT_TRUE(session->CreateFile(nullptr, path.c_str(), TRAVIK_ACCESS_MODIFY, nullptr,
                                        nullptr, nullptr));
        // Put in place after opening, so the faults can only strike during the session and its
        // closing.
        session->stream = new FailingTailRead(session->stream, fault, tailStart, kTail);
        ASSERT_TRUE(session->SetCommentAttributeString(L"a", L"s"));
        EXPECT_EQ(session->CloseHandle(), 0);
        EXPECT_EQ(ReadBytes(file.path()), source);
    }
}

// Damage inside the index part, which closing checks object by object before
// it writes behind it: a closing that finds any refuses to modify and leaves
// every byte. The objects lie in stored containers, so the damage is made
// right in the file.
struct IndexDamage {
    const char* what;
    // Both offsets count from the start of the file, so the function can store into the bytes
    // directly.
    std::function<void(Bytes& file, uint64_t firstObject, uint64_t lastObject)> make;
};

void PrintTo(const IndexDamage& damage, std::ostream* out) {
    *out << damage.what;
}

class IndexDamageTest : public ModifyModeTest, public ::testing::WithParamInterface<IndexDamage> {};

TEST_P(IndexDamageTest, ClosingRefusesToModifyAndLeavesTheFile) {
    WriteSource({{L"a", L"1"}}, 0);
    const Header header = ParseHeader(source);
    // The first object of the index part, right behind the header of the container that holds it.
    const uint64_t data = header.indexOffset + travik::kContainerHeaderSize;
    // Guards the premise of the test: in a compressed container the offsets below would point into
    // zlib data. The check after it makes sure that the first object is of the type expected in
    // the index part, 115.
    ASSERT_EQ(Load32(source.data(), header.indexOffset + 16), 0u) << "a stored container";
    ASSERT_EQ(Load32(source.data(), data + 12), 115u);
    uint64_t last = data;
    for (uint64_t at = data;
         at < header.commentPosition() && Load32(source.data(), at) == 0x4A424F4C;) {
        last = at;
        const uint32_t size = Load32(source.data(), at + 8);
        at += size + (size & 3);
    }
    // With a single object the first and the last would be the same, and the case that damages the
    // last one would not show that closing checks beyond the first.
    ASSERT_GT(last, data) << "the index part holds two objects";
    Patch([&](Bytes& bytes) { GetParam().make(bytes, data, last); });
    Modify(Set(L"a", L"2"), 0);
    EXPECT_EQ(ReadBytes(file.path()), source);
}

INSTANTIATE_TEST_SUITE_P(
    Damage, IndexDamageTest,
    ::testing::Values(
        IndexDamage{"bad_signature", [](Bytes& b, uint64_t first, uint64_t) { b[first] ^= 0xFF; }},
        IndexDamage{"size_below_header",
                    [](Bytes& b, uint64_t first, uint64_t) { Store32(b.data(), first + 8, 8); }},
        IndexDamage{"last_object_past_the_part",
                    [](Bytes& b, uint64_t, uint64_t last) {
                        // Four bytes more make the last object claim to end behind the index part,
                        // while the objects in front of it stay intact.
                        Store32(b.data(), last + 8, Load32(b.data(), last + 8) + 4);
                    }}),
    [](const ::testing::TestParamInfo<IndexDamage>& info) { return std::string(info.param.what); });

// The sum over the containers of a range: what they hold plus their headers,
// nothing for an empty range, failure where the range does not begin with
// containers; the stream stands where it stood in every case.
TEST_F(ModifyModeTest, UncompressedSizeOfARangeOfContainers) {
    WriteSource({{L"a", kLong}});
    const Header header = ParseHeader(source);
    const std::wstring path(file.path().begin(), file.path().end());
    auto* session = new KTRFile();
    ASSERT_TRUE(session->CreateFile(nullptr, path.c_str(), TRAVIK_ACCESS_MODIFY, nullptr, nullptr,
                                    nullptr));
    // Turns a plain offset into the structure GetUncompressedSize takes.
    const auto at = [](uint64_t offset) {
        LARGE_INTEGER position{};
        position.QuadPart = static_cast<int64_t>(offset);
        return position;
    };
    struct Case {
        uint64_t start, end;
        bool ok;
        uint64_t sum;
    };
    const uint64_t comments = header.commentPosition();
    const Case cases[] = {
        {comments, comments + header.commentSize, true, UncompressedCommentBytes(source)},
        {comments, comments, true, 0},
        {0, travik::kFileHeaderSize, false, 0},  // the file header is no container
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        uint64_t before = 0;
        ASSERT_TRUE(session->CurrentStreamPosition(before));
        // A value none of the expected results relies on, so that the empty range passes only if
        // the call really sets the sum to 0.
        uint32_t sum = 77;
        EXPECT_EQ(session->GetUncompressedSize(at(c.start), at(c.end), sum), c.ok);
        // After a failure the sum is not looked at; only the result and the position of the stream
        // are.
        if (c.ok) {
            EXPECT_EQ(sum, c.sum);
        }
        uint64_t after = 0;
        ASSERT_TRUE(session->CurrentStreamPosition(after));
        EXPECT_EQ(after, before);
    }
    // No attribute was changed, so closing has nothing to write and reports success.
    EXPECT_EQ(session->CloseHandle(), 1);
}
