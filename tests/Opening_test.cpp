// Opening a file through the create functions: access values, extra
// strings, paths (null, non-ASCII, not convertible) and what each mode does
// to an existing file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "FormatConstants.h"
#include "TestFiles.h"
#include "travik.h"

namespace {

using travik_test::FileExists;
using travik_test::ReadBytes;
using travik_test::ScratchFile;
using travik_test::WriteBytes;

// A valid 144-byte header followed by a recognisable pattern, 1000 bytes in all.
std::vector<uint8_t> ThousandByteLogFile() {
    // The pattern i * 7 modulo 256 has a period of 256, so a shifted or cut file does not compare
    // equal. Past the zeroed header the first pattern byte is at offset 144: 144 * 7 = 1008, which
    // is 240 in a byte.
    std::vector<uint8_t> bytes(1000);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
    std::fill(bytes.begin(), bytes.begin() + travik::kFileHeaderSize, 0);
    // The cast happens in a constant because a plain size_t inside the braces below would be a
    // narrowing conversion. 144 fits a byte; a header size above 255 would be cut silently here.
    constexpr auto kHeaderSize = static_cast<uint8_t>(travik::kFileHeaderSize);
    // These 14 bytes fill offsets 0 to 13, with multi-byte numbers stored low byte first: E8 10 4D
    // 00 is 0x004D10E8 = 5050600. The rest of the header stays zero, including the file size at
    // offset 16.
    const uint8_t start[] = {'L', 'O', 'G', 'G', kHeaderSize, 0, 0, 0, 0xE8, 0x10, 0x4D, 0x00, 0, 6};
    std::copy(std::begin(start), std::end(start), bytes.begin());  // apiNumber 5050600
    return bytes;
}

// Copies one char to one wchar_t, which is right only for ASCII, where byte and code point are the
// same. A byte with the top bit set fails the running test but does not stop it, since ASSERT_
// macros cannot be used in a function that returns a value.
std::wstring Widen(const std::string& ascii) {
    std::wstring wide;
    for (char c : ascii) {
        EXPECT_EQ(0, c & 0x80) << "helper takes ASCII only";
        wide.push_back(static_cast<wchar_t>(c));
    }
    return wide;
}

std::string ScratchDirectory(const ScratchFile& file) {
    return std::filesystem::path(file.path()).parent_path().string();
}

// Takes a snapshot of the names in a directory, without descending into subdirectories. The order
// of directory_iterator is unspecified, so the names are sorted; otherwise two snapshots of the
// same directory could compare unequal.
std::vector<std::string> DirectoryEntries(const std::string& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Null counts as a failed open as well as TRAVIK_INVALID_HANDLE, so the tests never close either
// value.
bool Opened(HANDLE handle) {
    return handle != TRAVIK_INVALID_HANDLE && handle != nullptr;
}

// `accepted` holds for a file that already exists. On a missing file, read and modify fail too, so
// that test works out its own expectation.
struct AccessCase {
    uint32_t access;
    bool accepted;
};

// An access value must match as a whole, not bit by bit: 0x80000000 is accepted, but 0x80000001 is
// refused for its one extra bit, and 0xE0000000 is refused although it contains the accepted
// 0xC0000000.
const AccessCase kAccessCases[] = {
    {0, false},          {0x80000000, true},  {0x40000000, true},  {0xC0000000, true},
    {0x80000001, false}, {0xC0000001, false}, {0x40000001, false}, {0x20000000, false},
    {0xE0000000, false}, {0x00000001, false}, {0xFFFFFFFF, false},
};

TEST(Opening, AccessValueOnExistingFile) {
    for (const AccessCase& c : kAccessCases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.access);
        // A new file for each value keeps one case, above all the write case, from changing what
        // the next one finds.
        ScratchFile file;
        WriteBytes(file.path(), ThousandByteLogFile());
        HANDLE handle = TRCreateFile(file.c_str(), c.access);
        EXPECT_EQ(c.accepted, Opened(handle));
        if (Opened(handle)) {
            EXPECT_EQ(1, TRCloseHandle(handle));
        }
        // Refused values are checked here too: a call that fails must leave the 1000 bytes as they
        // were. Only write access is left out, because it empties the file.
        if (c.access != TRAVIK_ACCESS_WRITE) {
            EXPECT_EQ(ThousandByteLogFile(), ReadBytes(file.path()));
        }
    }
}

TEST(Opening, AccessValueOnMissingFile) {
    for (const AccessCase& c : kAccessCases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.access);
        ScratchFile file;
        HANDLE handle = TRCreateFile(file.c_str(), c.access);
        // Only write access may bring a file into being. Read and modify are valid values but need
        // a file that is there, so `accepted` is not used here.
        const bool creates = c.access == TRAVIK_ACCESS_WRITE;
        EXPECT_EQ(creates, Opened(handle));
        if (Opened(handle)) {
            EXPECT_EQ(1, TRCloseHandle(handle));
        }
        // Checked after the handle is closed, so a created file has to outlive its session, and a
        // failed open must not leave an empty file behind.
        EXPECT_EQ(creates, FileExists(file.path()));
    }
}

// The four create functions with extra strings, all given narrow strings;
// the wide ones get them widened.
struct ExtraCreate {
    const char* name;
    // A plain function pointer is enough because the lambdas in the table capture nothing. The
    // access value is not a parameter: the functions are called with write access, so success
    // shows up as a new file.
    HANDLE (*call)(const std::string& path, const char* extra1, const char* extra2);
};

// Adapts a wide create function to the narrow signature of ExtraCreate. Null has to stay null
// rather than become an empty string, since the test treats the two as separate inputs. The
// widened strings are locals that stay alive until `create` has returned.
HANDLE WideEx(HANDLE (*create)(const wchar_t*, uint32_t, const wchar_t*, const wchar_t*),
              const std::string& path, const char* extra1, const char* extra2) {
    const std::wstring widePath = Widen(path);
    const std::wstring wide1 = extra1 ? Widen(extra1) : L"";
    const std::wstring wide2 = extra2 ? Widen(extra2) : L"";
    return create(widePath.c_str(), TRAVIK_ACCESS_WRITE, extra1 ? wide1.c_str() : nullptr,
                  extra2 ? wide2.c_str() : nullptr);
}

const ExtraCreate kExtraCreates[] = {
    {"TRCreateFileEx",
     [](const std::string& p, const char* e1, const char* e2) {
         return TRCreateFileEx(p.c_str(), TRAVIK_ACCESS_WRITE, e1, e2);
     }},
    {"TRCreateFileEx2",
     [](const std::string& p, const char* e1, const char* e2) {
         return TRCreateFileEx2(p.c_str(), TRAVIK_ACCESS_WRITE, e1, e2);
     }},
    {"TRCreateFileExW", [](const std::string& p, const char* e1,
                           const char* e2) { return WideEx(TRCreateFileExW, p, e1, e2); }},
    {"TRCreateFileEx2W", [](const std::string& p, const char* e1,
                            const char* e2) { return WideEx(TRCreateFileEx2W, p, e1, e2); }},
};

// Runs 4 functions with 4 first and 4 second strings, 64 combinations in all, and expects the
// result to depend on the first string alone.
TEST(Opening, FirstExtraStringMustBeNullOrEmptySecondIsIgnored) {
    const char* const kFirst[] = {nullptr, "", "x", "options"};
    const char* const kSecond[] = {nullptr, "", "y", "anything at all"};
    for (const ExtraCreate& create : kExtraCreates) {
        for (const char* first : kFirst) {
            for (const char* second : kSecond) {
                SCOPED_TRACE(testing::Message()
                             << create.name << " first " << (first ? first : "(null)") << " second "
                             << (second ? second : "(null)"));
                ScratchFile file;
                // The null check has to come first, as first[0] must not be read through a null
                // pointer. "" is accepted through its terminator, "x" is refused.
                const bool accepted = first == nullptr || first[0] == 0;
                HANDLE handle = create.call(file.path(), first, second);
                EXPECT_EQ(accepted, Opened(handle));
                EXPECT_EQ(accepted, FileExists(file.path()));
                if (Opened(handle)) {
                    EXPECT_EQ(1, TRCloseHandle(handle));
                }
            }
        }
    }
}

TEST(Opening, NullOrEmptyPathFailsInEveryMode) {
    // This file is never opened; it only tells which directory to watch. Comparing the directory
    // before and after catches a stray file under whatever name it was created.
    ScratchFile anchor;
    const std::string directory = ScratchDirectory(anchor);
    const std::vector<std::string> before = DirectoryEntries(directory);
    for (uint32_t access : {TRAVIK_ACCESS_READ, TRAVIK_ACCESS_WRITE, TRAVIK_ACCESS_MODIFY}) {
        SCOPED_TRACE(access);
        EXPECT_EQ(TRAVIK_INVALID_HANDLE, TRCreateFile(nullptr, access));
        EXPECT_EQ(TRAVIK_INVALID_HANDLE, TRCreateFileW(nullptr, access));
        // Both extra strings are null, which is an accepted combination, so the failure can only
        // come from the path.
        EXPECT_EQ(TRAVIK_INVALID_HANDLE, TRCreateFileEx(nullptr, access, nullptr, nullptr));
        EXPECT_EQ(TRAVIK_INVALID_HANDLE, TRCreateFileExW(nullptr, access, nullptr, nullptr));
        EXPECT_EQ(TRAVIK_INVALID_HANDLE, TRCreateFileEx2(nullptr, access, nullptr, nullptr));
        EXPECT_EQ(TRAVIK_INVALID_HANDLE, TRCreateFileEx2W(nullptr, access, nullptr, nullptr));
        EXPECT_EQ(TRAVIK_INVALID_HANDLE, TRCreateFile("", access));
        EXPECT_EQ(TRAVIK_INVALID_HANDLE, TRCreateFileW(L"", access));
    }
    EXPECT_EQ(before, DirectoryEntries(directory));
}

// "Messung_äß€😀.tlog": two-, three- and four-byte sequences.
const char kNarrowName[] = "Messung_\xC3\xA4\xC3\x9F\xE2\x82\xAC\xF0\x9F\x98\x80.tlog";
// Must spell the same name as kNarrowName. The four non-ASCII characters take 2 + 2 + 3 + 4 = 11
// bytes there, but one element each here where wchar_t has 32 bits.
const wchar_t kWideName[] = L"Messung_\u00E4\u00DF\u20AC\U0001F600.tlog";

// Holds one scratch path in both forms. `file` has to be declared before `wide`, because members
// are initialised in order of declaration and `wide` is built from file.path().
struct NonAsciiPath {
    ScratchFile file{kNarrowName};
    // Cuts the narrow name off the end of the path by its length in bytes, widens what is left and
    // appends the wide name. The directory part therefore has to be ASCII, or Widen fails the
    // test.
    std::wstring wide =
        Widen(file.path().substr(0, file.path().size() - std::strlen(kNarrowName))) + kWideName;

    HANDLE Open(bool asWide, uint32_t access) const {
        return asWide ? TRCreateFileW(wide.c_str(), access) : TRCreateFile(file.c_str(), access);
    }
};

struct PathFormCase {
    const char* name;
    bool writtenWide;
    bool readWide;
};

class NonAsciiPathForms : public ::testing::TestWithParam<PathFormCase> {};

// The name on disk is the UTF-8 form of the path whichever form opened it,
// so a file written under one form is found, whole, under the other.
TEST_P(NonAsciiPathForms, FileWrittenUnderOneFormIsReadUnderTheOther) {
    NonAsciiPath path;
    HANDLE writer = path.Open(GetParam().writtenWide, TRAVIK_ACCESS_WRITE);
    ASSERT_TRUE(Opened(writer));
    KTRCANMessage_t frame{};
    // Both sizes are taken from the struct itself, first the header's and then the whole object's,
    // so they stay right if the struct changes.
    frame.header.base = {TRAVIK_OBJECT_SIGNATURE, sizeof frame.header, 1, sizeof frame, 1};
    frame.id = 0x4E4;
    ASSERT_EQ(1, TRWriteObject(writer, &frame.header.base));
    EXPECT_EQ(1, TRCloseHandle(writer));
    EXPECT_TRUE(FileExists(path.file.path()));

    // The writer is closed by now, so the reader sees a finished file. Opening it for reading also
    // proves that the name was found, since read access does not create a file.
    HANDLE reader = path.Open(GetParam().readWide, TRAVIK_ACCESS_READ);
    ASSERT_TRUE(Opened(reader));
    KTRCANMessage_t read{};
    // The object is peeked at before it is read into the same struct, and the read call is told
    // how much room there is. As `read` starts out zeroed, the id checked below can only have come
    // from the file.
    ASSERT_EQ(1, TRPeekObject(reader, &read.header.base));
    ASSERT_EQ(1, TRReadObjectSecure(reader, &read.header.base, sizeof read));
    EXPECT_EQ(read.id, 0x4E4u);
    EXPECT_EQ(1, TRCloseHandle(reader));
}

// The two pairs that keep to one form serve as a control: if only the mixed pairs fail, the two
// forms lead to different names on disk.
INSTANTIATE_TEST_SUITE_P(Opening, NonAsciiPathForms,
                         ::testing::Values(PathFormCase{"NarrowThenWide", false, true},
                                           PathFormCase{"WideThenNarrow", true, false},
                                           PathFormCase{"NarrowThenNarrow", false, false},
                                           PathFormCase{"WideThenWide", true, true}),
                         [](const ::testing::TestParamInfo<PathFormCase>& info) {
                             // The text becomes part of the test's name, so it has to be unique
                             // and made of letters, digits or underscores.
                             return std::string(info.param.name);
                         });

// None of the entries contains a NUL, so each one passes whole through a C string. The limits are
// exact: ED A0 80 decodes to 0xD000 + 0x800 = 0xD800, and F4 90 80 80 to 0x100000 + 0x10000, one
// above the highest code point.
const char* const kInvalidUtf8[] = {
    "\xC3",              // sequence cut short by the terminator
    "\xE2\x82",          // the same, three-byte form
    "\x80",              // continuation byte without a lead
    "\xC0\x80",          // overlong NUL
    "\xE0\x80\xAF",      // overlong '/'
    "\xED\xA0\x80",      // surrogate U+D800
    "\xF4\x90\x80\x80",  // U+110000
    "\xFF",
};

TEST(Opening, InvalidUtf8InNarrowStringsFailsWithoutCreatingAFile) {
    for (const char* bad : kInvalidUtf8) {
        SCOPED_TRACE(testing::PrintToString(std::string(bad)));
        ScratchFile file;
        const std::string directory = ScratchDirectory(file);
        const std::vector<std::string> before = DirectoryEntries(directory);
        // Inside the path the bad bytes are followed by '.', which is no continuation byte, so a
        // short sequence is broken off by a character here. Passed alone as an extra string, the
        // same bytes end at the terminator.
        const std::string badPath = directory + "/bad_" + bad + ".tlog";
        EXPECT_EQ(TRAVIK_INVALID_HANDLE, TRCreateFile(badPath.c_str(), TRAVIK_ACCESS_WRITE));
        EXPECT_EQ(TRAVIK_INVALID_HANDLE,
                  TRCreateFileEx(badPath.c_str(), TRAVIK_ACCESS_WRITE, nullptr, nullptr));
        EXPECT_EQ(TRAVIK_INVALID_HANDLE,
                  TRCreateFileEx(file.c_str(), TRAVIK_ACCESS_WRITE, bad, nullptr));
        // The content of the second extra string is otherwise ignored, yet it has to be
        // convertible: with a good path and a null first string, the bad bytes alone make the call
        // fail.
        EXPECT_EQ(TRAVIK_INVALID_HANDLE,
                  TRCreateFileEx2(file.c_str(), TRAVIK_ACCESS_WRITE, nullptr, bad));
        EXPECT_EQ(before, DirectoryEntries(directory));
    }
}

TEST(Opening, InvalidCodePointInWidePathFailsWithoutCreatingAFile) {
    // The values are the first and last surrogate, the first number past 0x10FFFF, and two far
    // outside the range, one of them negative where wchar_t is signed. The casts keep them
    // distinct only if wchar_t has 32 bits.
    const wchar_t kInvalid[] = {static_cast<wchar_t>(0xD800), static_cast<wchar_t>(0xDFFF),
                                static_cast<wchar_t>(0x110000), static_cast<wchar_t>(0x7FFFFFFF),
                                static_cast<wchar_t>(-1)};
    for (wchar_t bad : kInvalid) {
        // The cast makes the trace print a number, such as 55296 for 0xD800, instead of an
        // unprintable character.
        SCOPED_TRACE(static_cast<uint32_t>(bad));
        ScratchFile file;
        const std::string directory = ScratchDirectory(file);
        const std::vector<std::string> before = DirectoryEntries(directory);
        const std::wstring badPath = Widen(directory + "/bad_") + bad + L".tlog";
        EXPECT_EQ(TRAVIK_INVALID_HANDLE, TRCreateFileW(badPath.c_str(), TRAVIK_ACCESS_WRITE));
        // An empty first string is accepted by this function, so here too the path is what makes
        // it fail.
        EXPECT_EQ(TRAVIK_INVALID_HANDLE,
                  TRCreateFileEx2W(badPath.c_str(), TRAVIK_ACCESS_WRITE, L"", nullptr));
        EXPECT_EQ(before, DirectoryEntries(directory));
    }
}

TEST(Opening, WriteModeEmptiesAnExistingFile) {
    ScratchFile file;
    WriteBytes(file.path(), ThousandByteLogFile());
    HANDLE handle = TRCreateFile(file.c_str(), TRAVIK_ACCESS_WRITE);
    ASSERT_TRUE(Opened(handle));
    ASSERT_EQ(1, TRFlushFileBuffers(handle, 2));  // commit only: no container yet
    // Read while the session is still open: of the 1000 bytes only a header's worth is left, so
    // the old content went at opening and not at closing.
    EXPECT_EQ(144u, ReadBytes(file.path()).size());
    EXPECT_EQ(1, TRCloseHandle(handle));
}

// A read session has nothing to commit: its flush succeeds. A modify session
// writes only at closing and refuses a flush. Neither changes the file.
TEST(Opening, FlushOfASessionThatWritesNothingChangesNothing) {
    ScratchFile file;
    WriteBytes(file.path(), ThousandByteLogFile());
    // Both modes use the same file. The comparison at the end of each round also ensures that the
    // second mode starts from the original bytes.
    for (const uint32_t access : {TRAVIK_ACCESS_READ, TRAVIK_ACCESS_MODIFY}) {
        SCOPED_TRACE(access);
        HANDLE handle = TRCreateFile(file.c_str(), access);
        ASSERT_TRUE(Opened(handle));
        const int flushed = access == TRAVIK_ACCESS_READ ? 1 : 0;
        EXPECT_EQ(flushed, TRFlushFileBuffers(handle, 2));
        EXPECT_EQ(flushed, TRFlushFileBuffers(handle, 3));
        EXPECT_EQ(1, TRCloseHandle(handle));
        EXPECT_EQ(ThousandByteLogFile(), ReadBytes(file.path()));
    }
}

TEST(Opening, ModifyModeKeepsAnExistingFile) {
    ScratchFile file;
    WriteBytes(file.path(), ThousandByteLogFile());
    HANDLE handle = TRCreateFile(file.c_str(), TRAVIK_ACCESS_MODIFY);
    ASSERT_TRUE(Opened(handle));
    // Compared twice, because a modify session could change the file at opening or at closing.
    // With no object touched, neither may write anything.
    EXPECT_EQ(ThousandByteLogFile(), ReadBytes(file.path()));
    EXPECT_EQ(1, TRCloseHandle(handle));
    EXPECT_EQ(ThousandByteLogFile(), ReadBytes(file.path()));
}

TEST(Opening, ClosingAFreshWriteSessionLeavesAConsistentFile) {
    ScratchFile file;
    HANDLE handle = TRCreateFile(file.c_str(), TRAVIK_ACCESS_WRITE);
    ASSERT_TRUE(Opened(handle));
    EXPECT_EQ(1, TRCloseHandle(handle));

    const std::vector<uint8_t> bytes = ReadBytes(file.path());
    // Has to stop the test when it fails, since the lines below read the signature and bytes 16 to
    // 23 without a check of their own.
    ASSERT_GE(bytes.size(), 144u);
    EXPECT_EQ(0, std::memcmp(bytes.data(), "LOGG", 4));
    uint64_t fileSize = 0;
    // Puts the size together from eight bytes, low byte first: 90 00 00 ... gives 144, and E8 03
    // 00 ... gives 232 + 3 * 256 = 1000. The cast comes before the shift because an int cannot be
    // shifted by up to 56 bits.
    for (size_t i = 0; i < 8; ++i) fileSize |= uint64_t(bytes[16 + i]) << (8 * i);
    EXPECT_EQ(bytes.size(), fileSize);
}

}  // namespace
