// Annotation details that the suites of the comment attributes and the
// metadata leave open: the order of names by character code, which
// attributes count as changed, and the enumeration refused to a modifying
// session.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NumberedEvent.h"
#include "TestFiles.h"
#include "travik.h"
#include "travikfile.h"

namespace travik_test {
namespace {

std::vector<std::wstring> NamesInOrder(HANDLE handle) {
    uint32_t count = 0;
    EXPECT_TRUE(TRGetNumCommentAttributes(handle, &count));
    std::vector<std::wstring> names;
    for (uint32_t i = 0; i < count; ++i) {
        wchar_t name[16];
        uint32_t size = sizeof name;
        EXPECT_TRUE(TRGetCommentAttributeName(handle, i, name, &size));
        names.emplace_back(name);
    }
    return names;
}

// Names are ordered by their character codes, not by any collation: capitals
// before small letters, a prefix before what extends it, characters beyond
// the first plane last; an empty name is a name like any other.
TEST(CommentAttributeConformance, NamesAreOrderedByCharacterCode) {
    const std::vector<std::wstring> setOrder = {L"b",      L"a",          L"B", L"ab",
                                                L"\u00e9", L"\U0001F600", L"Z", L""};
    const std::vector<std::wstring> expected = {L"",   L"B", L"Z",      L"a",
                                                L"ab", L"b", L"\u00e9", L"\U0001F600"};
    ScratchFile file;
    HANDLE writer = TRCreateFile(file.c_str(), TRAVIK_ACCESS_WRITE);
    ASSERT_NE(writer, TRAVIK_INVALID_HANDLE);
    for (const std::wstring& name : setOrder) {
        ASSERT_TRUE(TRSetCommentAttributeString(writer, name.c_str(), L"v"));
    }
    EXPECT_EQ(NamesInOrder(writer), expected);
    ASSERT_TRUE(TRCloseHandle(writer));

    HANDLE reader = TRCreateFile(file.c_str(), TRAVIK_ACCESS_READ);
    ASSERT_NE(reader, TRAVIK_INVALID_HANDLE);
    EXPECT_EQ(NamesInOrder(reader), expected);
    TRCloseHandle(reader);
}

// Attributes loaded from the file are unchanged until the host sets them,
// even to the value they had: a modifying close rewrites the comment part
// only when one has changed.
TEST(CommentAttributeConformance, OnlyAttributesTheHostSetsCountAsChanged) {
    ScratchFile file;
    HANDLE writer = TRCreateFile(file.c_str(), TRAVIK_ACCESS_WRITE);
    ASSERT_NE(writer, TRAVIK_INVALID_HANDLE);
    ASSERT_TRUE(TRSetCommentAttributeString(writer, L"a", L"1"));
    ASSERT_TRUE(TRSetCommentAttributeString(writer, L"b", L"2"));
    EXPECT_TRUE(static_cast<KTRFile*>(writer)->commentAttributes.at(L"a").second);
    ASSERT_TRUE(TRCloseHandle(writer));

    for (const uint32_t access : {TRAVIK_ACCESS_READ, TRAVIK_ACCESS_MODIFY}) {
        SCOPED_TRACE(access);
        HANDLE handle = TRCreateFile(file.c_str(), access);
        ASSERT_NE(handle, TRAVIK_INVALID_HANDLE);
        const auto& attributes = static_cast<KTRFile*>(handle)->commentAttributes;
        uint32_t count = 0;
        ASSERT_TRUE(TRGetNumCommentAttributes(handle, &count));
        ASSERT_EQ(count, 2u);
        EXPECT_FALSE(attributes.at(L"a").second);
        EXPECT_FALSE(attributes.at(L"b").second);
        ASSERT_TRUE(TRSetCommentAttributeString(handle, L"b", L"2"));
        ASSERT_TRUE(TRSetCommentAttributeString(handle, L"c", L"3"));
        EXPECT_FALSE(attributes.at(L"a").second);
        EXPECT_TRUE(attributes.at(L"b").second);
        EXPECT_TRUE(attributes.at(L"c").second);
        TRCloseHandle(handle);
    }
}

int CountRecords(const char*, uint32_t, uint8_t, void* userData) {
    ++*static_cast<int*>(userData);
    return 1;
}

// The records are enumerated on a session opened for reading only.
TEST(MetadataConformance, ModifyingSessionCannotEnumerate) {
    ScratchFile file;
    HANDLE writer = TRCreateFile(file.c_str(), TRAVIK_ACCESS_WRITE);
    ASSERT_NE(writer, TRAVIK_INVALID_HANDLE);
    ASSERT_TRUE(TRWriteMetadata(writer, "record", 6, 1));
    ASSERT_TRUE(TRCloseHandle(writer));

    HANDLE modifier = TRCreateFile(file.c_str(), TRAVIK_ACCESS_MODIFY);
    ASSERT_NE(modifier, TRAVIK_INVALID_HANDLE);
    int calls = 0;
    EXPECT_FALSE(TREnumMetadata(modifier, CountRecords, &calls));
    EXPECT_EQ(calls, 0);
    ASSERT_TRUE(TRCloseHandle(modifier));

    HANDLE reader = TRCreateFile(file.c_str(), TRAVIK_ACCESS_READ);
    ASSERT_NE(reader, TRAVIK_INVALID_HANDLE);
    EXPECT_TRUE(TREnumMetadata(reader, CountRecords, &calls));
    EXPECT_EQ(calls, 1);
    TRCloseHandle(reader);
}

}  // namespace
}  // namespace travik_test
