// A null record, buffer or callback given to a live session: every gate and
// operation that takes one refuses the call and leaves the session as it
// was, so the host's next call works as if the refused one never happened.
// A session opened for modifying is refused the metadata enumeration too.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "LayoutBytes.h"
#include "TestFiles.h"
#include "travik.h"
#include "travikfile.h"

namespace travik_test {
namespace {

// Size in bytes of a whole frame as built here, header included. The read test also sizes its
// record buffer with it, so the frames written and the buffer they are read into stay in step.
constexpr uint32_t kFrameSize = 48;

// Builds the same bytes each time for the same n, so a test can write a frame and later compare
// what it read with a freshly built one. The number also sets the time stamp: frame 0 carries 1000
// and frame 1 carries 2000, both flagged as one-nanosecond units.
Bytes Frame(uint32_t n) {
    return MakeObject(1, kFrameSize, n, kObjectHeaderSize, TRAVIK_TIME_ONE_NANS, 1000ull * (n + 1));
}

// The handle is the session object's own address behind an opaque type, which lets the tests look
// at fields that the exported functions don't report. The pointer is valid only until the handle
// is closed.
KTRFile* Session(HANDLE h) {
    return static_cast<KTRFile*>(h);
}

// A file of two CAN frames, a comment attribute and a metadata record.
void WriteTwoFrames(const std::string& path) {
    HANDLE h = TRCreateFile(path.c_str(), TRAVIK_ACCESS_WRITE);
    ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
    for (uint32_t n = 0; n < 2; ++n) {
        // The bytes need a variable of their own, because the header pointer passed to the write
        // points into them.
        Bytes frame = Frame(n);
        ASSERT_TRUE(TRWriteObject(h, AsHeader(frame)));
    }
    ASSERT_TRUE(TRSetCommentAttributeString(h, L"driver", L"Ada"));
    // The length 4 covers the letters only; the literal's terminating zero is not part of the
    // record.
    ASSERT_TRUE(TRWriteMetadata(h, const_cast<char*>("meta"), 4, 1));
    ASSERT_TRUE(TRCloseHandle(h));
}

// One refused call on a reading session. The second parameter of the call is the header filled by
// the preceding peek, or an all-zero header where no peek was made; most cases ignore it.
struct ReadCase {
    const char* name;
    bool peekFirst;  // the call comes between a peek and the read
    std::function<BOOL(HANDLE, KTRObjectHeaderBase_t& peeked)> call;
};

int KeepGoing(const char*, uint32_t, uint8_t, void*) {
    return 1;
}

// Index 0 and the name "driver" refer to the attribute that WriteTwoFrames stores, so a lookup is
// not refused merely because the attribute is absent. A new case needs a name that is still unique
// once its spaces become underscores.
const ReadCase kReadCases[] = {
    {"TRPeekObject", false, [](HANDLE h, KTRObjectHeaderBase_t&) { return TRPeekObject(h, nullptr); }},
    {"TRReadObjectSecure", true,
     [](HANDLE h, KTRObjectHeaderBase_t&) { return TRReadObjectSecure(h, nullptr, kFrameSize); }},
    {"TRSkipObject", true, [](HANDLE h, KTRObjectHeaderBase_t&) { return TRSkipObject(h, nullptr); }},
    {"TRFreeObject", false, [](HANDLE h, KTRObjectHeaderBase_t&) { return TRFreeObject(h, nullptr); }},
    {"TRPeekTimestamp without header", true,
     [](HANDLE h, KTRObjectHeaderBase_t&) {
         uint64_t time = 0;
         return TRPeekTimestamp(h, nullptr, &time);
     }},
    {"TRPeekTimestamp without time", true,
     [](HANDLE h, KTRObjectHeaderBase_t& peeked) { return TRPeekTimestamp(h, &peeked, nullptr); }},
    {"TRGetFileStatistics", false,
     [](HANDLE h, KTRObjectHeaderBase_t&) { return TRGetFileStatistics(h, nullptr); }},
    {"TRGetFileStatisticsEx", false,
     [](HANDLE h, KTRObjectHeaderBase_t&) { return TRGetFileStatisticsEx(h, nullptr); }},
    {"TRSetRestorePoint", false,
     [](HANDLE h, KTRObjectHeaderBase_t&) { return TRSetRestorePoint(h, nullptr); }},
    {"TRGetNumCommentAttributes", false,
     [](HANDLE h, KTRObjectHeaderBase_t&) { return TRGetNumCommentAttributes(h, nullptr); }},
    {"TRGetCommentAttributeName without buffer", false,
     [](HANDLE h, KTRObjectHeaderBase_t&) {
         uint32_t size = 64;
         return TRGetCommentAttributeName(h, 0, nullptr, &size);
     }},
    {"TRGetCommentAttributeName without size", false,
     [](HANDLE h, KTRObjectHeaderBase_t&) {
         wchar_t buffer[16];
         return TRGetCommentAttributeName(h, 0, buffer, nullptr);
     }},
    {"TRGetCommentAttributeString without name", false,
     [](HANDLE h, KTRObjectHeaderBase_t&) {
         wchar_t buffer[16];
         // This is a count of bytes, not characters: the 16 elements give 32 where wchar_t has two
         // bytes and 64 where it has four.
         uint32_t size = sizeof buffer;
         return TRGetCommentAttributeString(h, nullptr, buffer, &size);
     }},
    {"TRGetCommentAttributeString without buffer", false,
     [](HANDLE h, KTRObjectHeaderBase_t&) {
         uint32_t size = 64;
         return TRGetCommentAttributeString(h, L"driver", nullptr, &size);
     }},
    {"TRGetCommentAttributeString without size", false,
     [](HANDLE h, KTRObjectHeaderBase_t&) {
         wchar_t buffer[16];
         return TRGetCommentAttributeString(h, L"driver", buffer, nullptr);
     }},
    {"TRSetCommentAttributeString without name", false,
     [](HANDLE h, KTRObjectHeaderBase_t&) { return TRSetCommentAttributeString(h, nullptr, L"x"); }},
    {"TRSetCommentAttributeString without value", false,
     [](HANDLE h, KTRObjectHeaderBase_t&) {
         return TRSetCommentAttributeString(h, L"driver", nullptr);
     }},
    {"TREnumMetadata", false,
     [](HANDLE h, KTRObjectHeaderBase_t&) { return TREnumMetadata(h, nullptr, nullptr); }},
};

class NullOnReadSession : public ::testing::TestWithParam<ReadCase> {};

// Takes a snapshot of the session, makes the refused call, compares the state, and then reads the
// first frame normally. The comments are counted last, because the earlier check needs them
// untouched.
TEST_P(NullOnReadSession, IsRefusedAndTheReadingGoesOn) {
    ScratchFile file;
    WriteTwoFrames(file.path());
    HANDLE h = TRCreateFile(file.c_str(), TRAVIK_ACCESS_READ);
    ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
    KTRFile* session = Session(h);
    const bool commentsLoaded = session->commentsLoaded;

    KTRObjectHeaderBase_t peeked{};
    if (GetParam().peekFirst) {
        ASSERT_TRUE(TRPeekObject(h, &peeked));
    }
    // Taken after the optional peek, since a successful peek itself leaves this flag at 0. A read
    // or skip let through by its gate sets it to 1 even if it then fails, so a change here would
    // show that the null argument got further than it should.
    const uint32_t restorePointsCanBeSet = session->restorePointsCanBeSet;

    EXPECT_EQ(GetParam().call(h, peeked), 0);
    EXPECT_EQ(session->restorePointsCanBeSet, restorePointsCanBeSet);
    EXPECT_EQ(session->preReadPending, 0u) << "nothing was read ahead";
    EXPECT_EQ(session->commentsLoaded, commentsLoaded) << "the comments were not loaded";
    EXPECT_EQ(Statistics(h).objectsRead, 0u);

    // The object in front of the reader is still the first frame.
    if (!GetParam().peekFirst) {
        ASSERT_TRUE(TRPeekObject(h, &peeked));
    }
    Bytes record(kFrameSize);
    // The read takes the object's size from the header already in the buffer, so the peeked header
    // has to be copied to the front before the call. The read then completes the 48 bytes.
    std::memcpy(record.data(), &peeked, sizeof peeked);
    ASSERT_TRUE(TRReadObjectSecure(h, AsHeader(record), record.size()));
    EXPECT_EQ(record, Frame(0));
    EXPECT_EQ(Statistics(h).objectsRead, 1u);

    // Starts at 0, so the expected 1 can only come from the call. It is the attribute stored by
    // WriteTwoFrames; one added by a refused setter would make it 2.
    uint32_t count = 0;
    EXPECT_TRUE(TRGetNumCommentAttributes(h, &count));
    EXPECT_EQ(count, 1u) << "no attribute was set";
    EXPECT_TRUE(TRCloseHandle(h));
}

INSTANTIATE_TEST_SUITE_P(EveryPointerArgument, NullOnReadSession, ::testing::ValuesIn(kReadCases),
                         [](const ::testing::TestParamInfo<ReadCase>& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so "TRPeekTimestamp without header" becomes
                             // "TRPeekTimestamp_without_header".
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (c == ' ') c = '_';
                             return name;
                         });

// Needs no peeked header, unlike ReadCase, because a writing session has no object in front of a
// reader.
struct WriteCase {
    const char* name;
    std::function<BOOL(HANDLE)> call;
};

// Reading functions are listed as well: given a null on a session that writes, they must fail
// without disturbing the write buffer.
const WriteCase kWriteCases[] = {
    {"TRWriteObject", [](HANDLE h) { return TRWriteObject(h, nullptr); }},
    {"TRSetMeasurementStartTime", [](HANDLE h) { return TRSetMeasurementStartTime(h, nullptr); }},
    {"TRWriteMetadata without data", [](HANDLE h) { return TRWriteMetadata(h, nullptr, 4, 1); }},
    {"TRWriteMetadata of length 0",
     [](HANDLE h) { return TRWriteMetadata(h, const_cast<char*>("meta"), 0, 1); }},
    {"TRPeekObject", [](HANDLE h) { return TRPeekObject(h, nullptr); }},
    {"TRSkipObject", [](HANDLE h) { return TRSkipObject(h, nullptr); }},
    {"TRReadObjectSecure", [](HANDLE h) { return TRReadObjectSecure(h, nullptr, 64); }},
    {"TRFreeObject", [](HANDLE h) { return TRFreeObject(h, nullptr); }},
    {"TRGetFileStatistics", [](HANDLE h) { return TRGetFileStatistics(h, nullptr); }},
    {"TRSetCommentAttributeString without value",
     [](HANDLE h) { return TRSetCommentAttributeString(h, L"driver", nullptr); }},
};

class NullOnWriteSession : public ::testing::TestWithParam<WriteCase> {};

TEST_P(NullOnWriteSession, IsRefusedAndTheFileHoldsWhatWasWrittenAroundIt) {
    ScratchFile file;
    HANDLE h = TRCreateFile(file.c_str(), TRAVIK_ACCESS_WRITE);
    ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
    Bytes first = Frame(0);
    ASSERT_TRUE(TRWriteObject(h, AsHeader(first)));
    // Taken with the first frame already buffered, so even a partial record appended by the
    // refused call would change the count.
    const uint64_t written = Session(h)->writeCache->getCachedByteCount();

    EXPECT_EQ(GetParam().call(h), 0);
    EXPECT_EQ(Session(h)->writeCache->getCachedByteCount(), written) << "nothing was appended";
    EXPECT_EQ(Statistics(h).objectCount, 1u);

    Bytes second = Frame(1);
    ASSERT_TRUE(TRWriteObject(h, AsHeader(second)));
    ASSERT_TRUE(TRCloseHandle(h));

    h = TRCreateFile(file.c_str(), TRAVIK_ACCESS_READ);
    ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
    // Compares the whole list, so a stray object between the two frames, a lost frame or a changed
    // byte fails the test.
    EXPECT_EQ(ReadAllObjects(h), (std::vector<Bytes>{Frame(0), Frame(1)}));
    // Starts at 1 so that the 0 expected below must have been stored by the call.
    uint32_t count = 1;
    EXPECT_TRUE(TRGetNumCommentAttributes(h, &count));
    EXPECT_EQ(count, 0u);
    int records = 0;
    EXPECT_TRUE(TREnumMetadata(h, KeepGoing, &records));
    EXPECT_EQ(records, 0);
    EXPECT_TRUE(TRCloseHandle(h));
}

INSTANTIATE_TEST_SUITE_P(EveryPointerArgument, NullOnWriteSession,
                         ::testing::ValuesIn(kWriteCases),
                         [](const ::testing::TestParamInfo<WriteCase>& info) {
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (c == ' ') c = '_';
                             return name;
                         });

// Metadata is enumerated on sessions opened for reading only: a session
// opened for modifying can read, but is refused.
TEST(MetadataEnumeration, IsRefusedInModifyMode) {
    ScratchFile file;
    // The file does hold a metadata record, so a count of 0 is not simply due to an empty file.
    WriteTwoFrames(file.path());
    HANDLE h = TRCreateFile(file.c_str(), TRAVIK_ACCESS_MODIFY);
    ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
    int records = 0;
    // The lambda captures nothing, as a plain function pointer requires, and reaches the counter
    // through the user-data argument instead. A counter still at 0 afterwards shows that the
    // callback never ran.
    EXPECT_FALSE(TREnumMetadata(h, [](const char*, uint32_t, uint8_t, void* n) {
        ++*static_cast<int*>(n);
        return 1;
    }, &records));
    EXPECT_EQ(records, 0);
    EXPECT_TRUE(TRCloseHandle(h));
}

}  // namespace
}  // namespace travik_test
