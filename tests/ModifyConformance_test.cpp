// Modify mode on files whose header is not the library's own: a name that is
// not ASCII, and headers of every size, of which only one that holds the
// trailing section's offsets and sizes can record a new comment part.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

#include "LayoutBytes.h"
#include "TestFiles.h"
#include "travik.h"

namespace travik_test {
namespace {

std::wstring Widen(const std::string& ascii) {
    return std::wstring(ascii.begin(), ascii.end());
}

// The file that modify mode cuts is the one it opened, also when its name is
// not ASCII: the session keeps the wide name and cuts under its UTF-8 form.
TEST(ModifiedFile, WithANonAsciiNameIsCutToItsNewSize) {
    const char kName[] = "Messung_\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80.tlog";
    ScratchFile file(kName);
    const std::string directory = file.path().substr(0, file.path().size() - std::strlen(kName));
    const std::wstring path = Widen(directory) + L"Messung_\u00E4\u20AC\U0001F600.tlog";
    std::wstring noisy;
    uint32_t state = 1;
    for (int i = 0; i < 3000; ++i) {
        state = state * 1103515245u + 12345u;
        noisy.push_back(static_cast<wchar_t>(L'A' + (state >> 16) % 50));
    }
    HANDLE h = TRCreateFileW(path.c_str(), TRAVIK_ACCESS_WRITE);
    ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
    ASSERT_TRUE(TRSetCommentAttributeString(h, L"text", noisy.c_str()));
    ASSERT_TRUE(TRCloseHandle(h));
    const size_t before = ReadBytes(file.path()).size();

    h = TRCreateFileW(path.c_str(), TRAVIK_ACCESS_MODIFY);
    ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
    ASSERT_TRUE(TRSetCommentAttributeString(h, L"text", L"short"));
    ASSERT_EQ(TRCloseHandle(h), 1);
    const Bytes after = ReadBytes(file.path());
    EXPECT_LT(after.size(), before);
    EXPECT_EQ(after.size(), Get64(after, kFileSizeAt));
}

// The smallest header that holds the comment part's size, the last of the
// trailing section's fields.
constexpr uint32_t kTrailerFieldsEnd = kCommentSizeAt + 4;

// A header of the given size (as much of the library's own as it covers,
// zeros behind that), its fileSize right, then one frame.
Bytes FileWithHeaderSize(uint32_t headerSize) {
    const Bytes full = FileHeaderBytes();
    Bytes bytes(headerSize, 0);
    std::copy(full.begin(), full.begin() + std::min(headerSize, kFileHeaderBytes), bytes.begin());
    Put32(bytes, 4, headerSize);
    Append(bytes, MakeObject(1, 48, 1));
    if (headerSize >= kFileSizeAt + 8) Put64(bytes, kFileSizeAt, bytes.size());
    return bytes;
}

struct HeaderSizeCase {
    uint32_t headerSize;
    bool recorded;
};

void PrintTo(const HeaderSizeCase& c, std::ostream* os) {
    *os << c.headerSize;
}

class ModifyWithHeaderSize : public ::testing::TestWithParam<HeaderSizeCase> {};

// A header too short for the trailing section could not lead a reader to a
// new comment part: closing writes nothing and reports it, instead of
// appending attributes that no reader finds.
TEST_P(ModifyWithHeaderSize, RecordsTheAttributeOnlyWhereTheHeaderCanSayWhere) {
    const HeaderSizeCase& c = GetParam();
    ScratchFile file;
    const Bytes before = FileWithHeaderSize(c.headerSize);
    WriteBytes(file.path(), before);
    HANDLE h = TRCreateFile(file.c_str(), TRAVIK_ACCESS_MODIFY);
    ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
    ASSERT_TRUE(TRSetCommentAttributeString(h, L"driver", L"Ada"));
    EXPECT_EQ(TRCloseHandle(h), c.recorded ? 1 : 0);

    const Bytes after = ReadBytes(file.path());
    if (!c.recorded) {
        EXPECT_EQ(after, before);
        return;
    }
    EXPECT_GT(after.size(), before.size());
    EXPECT_EQ(Get64(after, kIndexOffsetAt), before.size()) << "appended at the end";
    h = TRCreateFile(file.c_str(), TRAVIK_ACCESS_READ);
    ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
    wchar_t value[8] = {};
    uint32_t size = sizeof value;
    EXPECT_TRUE(TRGetCommentAttributeString(h, L"driver", value, &size));
    EXPECT_EQ(std::wstring(value), L"Ada");
    EXPECT_EQ(ReadAllObjects(h).size(), 1u);
    EXPECT_EQ(TRCloseHandle(h), 1);
}

INSTANTIATE_TEST_SUITE_P(BelowAtAndAboveTheTrailerFields, ModifyWithHeaderSize,
                         ::testing::Values(HeaderSizeCase{9, false}, HeaderSizeCase{64, false},
                                           HeaderSizeCase{kTrailerFieldsEnd - 1, false},
                                           HeaderSizeCase{kTrailerFieldsEnd, true},
                                           HeaderSizeCase{128, true},
                                           HeaderSizeCase{kFileHeaderBytes, true},
                                           HeaderSizeCase{200, true}),
                         [](const auto& info) { return std::to_string(info.param.headerSize); });

}  // namespace
}  // namespace travik_test
