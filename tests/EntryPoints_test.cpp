// The gates of the exported functions: a handle that is not a live session
// stops every function that takes one before it touches anything, and the
// stubs refuse whatever they are given.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "FormatConstants.h"
#include "RecordHeader.h"
#include "TestFiles.h"
#include "travik.h"
#include "travikfile.h"

namespace {

using travik_test::ReadBytes;
using travik_test::ScratchFile;
using travik_test::WriteBytes;

// Sends handles that must be refused through a table of 29 exported functions and checks that each
// returns 0 and leaves its arguments alone. ExpectGatesRefuse gives each call a new Arguments
// block and compares it byte for byte with a copy made before. The handles are null, the invalid
// value and a live session whose signature SpoiltSignature has overwritten; that session is then
// checked for changes and closed. The stubs are also called with live handles in all three modes.
struct CanFrame {
    KTRObjectHeader_t header;
    uint16_t channel;
    uint8_t flags;
    uint8_t dlc;
    uint32_t id;
    uint8_t data[8];
};
// OneFrameFile copies the structure into the file as it stands, so there must be no padding: a
// header of 32 bytes and 16 bytes of fields.
static_assert(sizeof(CanFrame) == 48, "CAN frame record");

CanFrame MakeFrame() {
    // Zeroes channel, flags and data, which are not set below.
    CanFrame frame{};
    travik::FillRecordHeader(frame.header, 1, sizeof(CanFrame), 5000);
    frame.dlc = 8;
    frame.id = 0x123;
    return frame;
}

void Put32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
    // Lowest byte first: 0x123 is stored as 23 01 00 00. The vector must already reach to offset +
    // 4.
    for (size_t i = 0; i < 4; ++i) bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

// A file a read session can open: the file header and one CAN frame
// right behind it, outside any container.
std::vector<uint8_t> OneFrameFile() {
    // Sized in full at once, so the writes at fixed offsets stay inside; what is not set below
    // stays zero.
    std::vector<uint8_t> bytes(travik::kFileHeaderSize + sizeof(CanFrame), 0);
    std::memcpy(bytes.data(), "LOGG", 4);
    Put32(bytes, 4, travik::kFileHeaderSize);
    Put32(bytes, 8, 5050600);
    bytes[13] = 6;
    const CanFrame frame = MakeFrame();
    // The frame starts where the header ends, which is where a read session finds its first
    // object.
    std::memcpy(bytes.data() + travik::kFileHeaderSize, &frame, sizeof frame);
    return bytes;
}

// Everything a gate could write through its arguments or its callbacks. A
// refused call must leave all of it as it was.
struct Arguments {
    KTRFileStatistics_t statistics;
    CanFrame frame;     // written, skipped and time-peeked
    CanFrame received;  // read into and freed
    KTRObjectHeaderBase_t peeked;
    SYSTEMTIME startTime;
    uint64_t objectTime;
    // Shared by several rows of the table, which is possible because each call gets its own block.
    uint32_t number;
    wchar_t text[16];
    uint32_t textSize;
    int64_t optionValue;
    char optionText[16];
    // Raised by the two callbacks, so a callback run by a refused call shows up as a changed
    // argument.
    int callbackCalls;
};

Arguments MakeArguments() {
    Arguments a;
    // Fills padding as well. The pattern is not zero, so a gate that clears an output is noticed
    // too.
    std::memset(&a, 0x5A, sizeof a);
    // From here on the inputs get usable values, so that the handle is what a gate has to object
    // to.
    a.statistics.statisticsSize = sizeof(KTRFileStatistics_t);
    a.frame = MakeFrame();
    a.received.header.base = MakeFrame().header.base;
    a.startTime = SYSTEMTIME{2021, 6, 2, 1, 12, 0, 0, 0};
    // In bytes, as the functions that return text expect it.
    a.textSize = sizeof a.text;
    a.callbackCalls = 0;
    return a;
}

int CountProgress(void* userData, float) {
    ++*static_cast<int*>(userData);
    return 0;
}

int CountRecord(const char*, uint32_t, uint8_t, void* userData) {
    ++*static_cast<int*>(userData);
    return 1;
}

struct Gate {
    const char* name;
    BOOL (*call)(HANDLE, Arguments&);
    // True for functions that refuse a live handle too; ExpectGatesRefuse can be limited to them.
    bool stub;
};

// Gives calls with different parameters one shape. Whatever a function could write to lies in the
// Arguments block, where the comparison sees it.
const Gate kGates[] = {
    {"TRCloseHandle", [](HANDLE h, Arguments&) { return TRCloseHandle(h); }, false},
    {"TRSetApplication", [](HANDLE h, Arguments&) { return TRSetApplication(h, 1, 2, 3, 4); },
     false},
    {"TRSetWriteOptions", [](HANDLE h, Arguments&) { return TRSetWriteOptions(h, 1, 1); }, false},
    {"TRSetMeasurementStartTime",
     [](HANDLE h, Arguments& a) { return TRSetMeasurementStartTime(h, &a.startTime); }, false},
    {"TRGetFileStatistics",
     [](HANDLE h, Arguments& a) { return TRGetFileStatistics(h, &a.statistics); }, false},
    {"TRGetFileStatisticsEx",
     [](HANDLE h, Arguments& a) { return TRGetFileStatisticsEx(h, &a.statistics); }, false},
    {"TRWriteObject", [](HANDLE h, Arguments& a) { return TRWriteObject(h, &a.frame.header.base); },
     false},
    {"TRFlushFileBuffers", [](HANDLE h, Arguments&) { return TRFlushFileBuffers(h, 3); }, false},
    {"TRPeekObject", [](HANDLE h, Arguments& a) { return TRPeekObject(h, &a.peeked); }, false},
    {"TRReadObjectSecure",
     [](HANDLE h, Arguments& a) {
         // The size covers the whole frame, so a lack of room cannot be the reason for a refusal.
         return TRReadObjectSecure(h, &a.received.header.base, sizeof a.received);
     },
     false},
    {"TRSkipObject", [](HANDLE h, Arguments& a) { return TRSkipObject(h, &a.frame.header.base); },
     false},
    {"TRFreeObject",
     [](HANDLE h, Arguments& a) { return TRFreeObject(h, &a.received.header.base); }, false},
    {"TRSeekTime",
     [](HANDLE h, Arguments& a) { return TRSeekTime(h, 1000, &a.callbackCalls, CountProgress, 0); },
     false},
    {"TRPeekTimestamp",
     [](HANDLE h, Arguments& a) { return TRPeekTimestamp(h, &a.frame.header.base, &a.objectTime); },
     false},
    {"TRSetRestorePoint", [](HANDLE h, Arguments& a) { return TRSetRestorePoint(h, &a.number); },
     false},
    {"TRMoveToRestorePoint", [](HANDLE h, Arguments&) { return TRMoveToRestorePoint(h, 0); },
     false},
    {"TRClearAllRestorePoints", [](HANDLE h, Arguments&) { return TRClearAllRestorePoints(h); },
     false},
    {"TRSetCommentAttributeString",
     [](HANDLE h, Arguments&) { return TRSetCommentAttributeString(h, L"name", L"value"); }, false},
    {"TRGetNumCommentAttributes",
     [](HANDLE h, Arguments& a) { return TRGetNumCommentAttributes(h, &a.number); }, false},
    {"TRGetCommentAttributeName",
     [](HANDLE h, Arguments& a) { return TRGetCommentAttributeName(h, 0, a.text, &a.textSize); },
     false},
    {"TRGetCommentAttributeString",
     [](HANDLE h, Arguments& a) {
         return TRGetCommentAttributeString(h, L"name", a.text, &a.textSize);
     },
     false},
    {"TRWriteMetadata", [](HANDLE h, Arguments&) { return TRWriteMetadata(h, "meta", 4, 1); },
     false},
    {"TREnumMetadata",
     [](HANDLE h, Arguments& a) { return TREnumMetadata(h, CountRecord, &a.callbackCalls); },
     false},
    {"TRReadObject",
     [](HANDLE h, Arguments& a) { return TRReadObject(h, &a.received.header.base); }, true},
    {"TRSetNotificationEvent",
     [](HANDLE h, Arguments& a) { return TRSetNotificationEvent(h, &a.number); }, true},
    {"TRSetProviderOptionInt",
     [](HANDLE h, Arguments&) { return TRSetProviderOptionInt(h, "option", 1); }, true},
    {"TRSetProviderOptionStr",
     [](HANDLE h, Arguments&) { return TRSetProviderOptionStr(h, "option", "value"); }, true},
    {"TRGetProviderOptionInt",
     [](HANDLE h, Arguments& a) { return TRGetProviderOptionInt(h, "option", &a.optionValue); },
     true},
    {"TRGetProviderOptionStr",
     [](HANDLE h, Arguments& a) {
         return TRGetProviderOptionStr(h, "option", a.optionText, &a.textSize);
     },
     true},
};
// 23 working functions and 6 stubs. A new export that takes a handle needs a row above and a
// higher number here.
static_assert(sizeof kGates / sizeof kGates[0] == 29, "every export that takes a handle");

// Calls the gates of the table (all, or the stubs only) and expects each to
// return 0 and to leave its arguments untouched.
void ExpectGatesRefuse(HANDLE handle, bool stubsOnly) {
    for (const Gate& gate : kGates) {
        // With a live handle the other rows would do their work, and the first of them,
        // TRCloseHandle, would end the session.
        if (stubsOnly && !gate.stub) continue;
        SCOPED_TRACE(gate.name);
        // New for each gate, so that a change made by one is not blamed on the next.
        Arguments arguments = MakeArguments();
        Arguments before;
        // Copied as raw bytes, because an assignment need not carry over the padding that memcmp
        // compares.
        std::memcpy(&before, &arguments, sizeof before);
        EXPECT_EQ(0, gate.call(handle, arguments));
        EXPECT_EQ(0, std::memcmp(&before, &arguments, sizeof arguments));
    }
}

KTRFileStatistics_t Statistics(HANDLE handle) {
    KTRFileStatistics_t statistics{};
    statistics.statisticsSize = sizeof statistics;
    // Works with a live session only, so callers must have restored a spoilt signature first.
    EXPECT_EQ(1, TRGetFileStatistics(handle, &statistics));
    return statistics;
}

// A live session whose signature word has been spoilt: the gates must treat
// it as foreign memory. Restoring the word makes it closable again.
class SpoiltSignature {
public:
    // The handle must be a live session, since the constructor writes straight into the memory it
    // points to.
    explicit SpoiltSignature(HANDLE handle, uint32_t word)
        : session_(static_cast<KTRFile*>(handle)) {
        session_->handleSignature = word;
    }
    // Runs at the end of each loop pass, so the session is whole again before the next word and
    // after the loop.
    ~SpoiltSignature() { session_->handleSignature = travik::kHandleSignature; }

private:
    KTRFile* session_;
};

// None of these may equal kHandleSignature: the session would then count as live, and the first
// gate would close it.
const uint32_t kWrongWords[] = {0, 0x01234566, 0x67452301, 0xFFFFFFFF};

TEST(HandleCheck, ZeroAndMinusOneAreRefusedByEveryGate) {
    // The flag is false, so the whole table runs and not just the stubs.
    ExpectGatesRefuse(nullptr, false);
    ExpectGatesRefuse(TRAVIK_INVALID_HANDLE, false);
}

TEST(HandleCheck, WriteSessionWithWrongSignatureIsLeftAlone) {
    ScratchFile file;
    HANDLE handle = TRCreateFile(file.c_str(), TRAVIK_ACCESS_WRITE);
    ASSERT_NE(TRAVIK_INVALID_HANDLE, handle);
    // Taken while the signature is intact; the same call after the loop must give identical bytes.
    const KTRFileStatistics_t before = Statistics(handle);
    for (uint32_t word : kWrongWords) {
        SCOPED_TRACE(word);
        SpoiltSignature spoilt(handle, word);
        ExpectGatesRefuse(handle, false);
    }
    // TRCloseHandle above must not have destroyed the session.
    const KTRFileStatistics_t after = Statistics(handle);
    EXPECT_EQ(0, std::memcmp(&before, &after, sizeof before));
    // A successful close shows that the session outlived all the refused calls, and it completes
    // the file examined below.
    ASSERT_EQ(1, TRCloseHandle(handle));

    const std::vector<uint8_t> bytes = ReadBytes(file.path());
    ASSERT_GE(bytes.size(), 144u);
    const std::vector<uint8_t> application = {bytes[12], bytes[13], bytes[14], bytes[15],
                                              bytes[36]};
    // The TRSetApplication row passes 1, 2, 3 and 4; none of these may have reached the header.
    EXPECT_EQ((std::vector<uint8_t>{0, 6, 0, 0, 0}), application);
    // The start time in the arguments is not zero, so it would be visible if a refused call had
    // stored it here.
    EXPECT_EQ(std::vector<uint8_t>(16, 0),
              std::vector<uint8_t>(bytes.begin() + 40, bytes.begin() + 56));
    EXPECT_EQ(std::vector<uint8_t>(4, 0),
              std::vector<uint8_t>(bytes.begin() + 32, bytes.begin() + 36));
}

TEST(HandleCheck, ReadSessionWithWrongSignatureKeepsItsPosition) {
    ScratchFile file;
    WriteBytes(file.path(), OneFrameFile());
    HANDLE handle = TRCreateFile(file.c_str(), TRAVIK_ACCESS_READ);
    ASSERT_NE(TRAVIK_INVALID_HANDLE, handle);
    for (uint32_t word : kWrongWords) {
        SCOPED_TRACE(word);
        SpoiltSignature spoilt(handle, word);
        // The table holds calls that read, skip and seek, each of which could have moved the
        // position.
        ExpectGatesRefuse(handle, false);
    }
    // Together with the peek below this shows the session still in front of its first object.
    EXPECT_EQ(0u, Statistics(handle).objectsRead);
    KTRObjectHeaderBase_t peeked{};
    ASSERT_EQ(1, TRPeekObject(handle, &peeked));
    const KTRObjectHeaderBase_t expected = MakeFrame().header.base;
    // The frame was copied into the file from MakeFrame, so a new one has the same base header.
    EXPECT_EQ(0, std::memcmp(&expected, &peeked, sizeof peeked));
    EXPECT_EQ(1, TRCloseHandle(handle));
}

TEST(Stubs, RefuseWithValidHandleInEveryMode) {
    ScratchFile file;
    {
        HANDLE handle = TRCreateFile(file.c_str(), TRAVIK_ACCESS_WRITE);
        ASSERT_NE(TRAVIK_INVALID_HANDLE, handle);
        ExpectGatesRefuse(handle, true);
        EXPECT_EQ(1, TRCloseHandle(handle));
    }
    // Replaces what the write session left with a file that holds one frame, so there is an object
    // that TRReadObject could have taken.
    WriteBytes(file.path(), OneFrameFile());
    for (uint32_t access : {TRAVIK_ACCESS_READ, TRAVIK_ACCESS_MODIFY}) {
        SCOPED_TRACE(access);
        HANDLE handle = TRCreateFile(file.c_str(), access);
        ASSERT_NE(TRAVIK_INVALID_HANDLE, handle);
        ExpectGatesRefuse(handle, true);
        // TRReadObject was among the stubs just called, and it must not have used up the frame.
        EXPECT_EQ(0u, Statistics(handle).objectsRead);
        EXPECT_EQ(1, TRCloseHandle(handle));
    }
}

}  // namespace
