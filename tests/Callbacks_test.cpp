// Messages and events a session hands to a host callback, and the session's
// other host-facing virtual operations.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "AccessMode.h"
#include "TestFiles.h"
#include "travikfile.h"

namespace {

using travik_test::ScratchFile;

// Checks what a KTRFile session passes to its host, through the callback given at creation and
// through operations called directly. Two receivers record what arrives, one taking messages only
// and one events as well; the fixture opens a write session with either or with none.
// OutputMessage() and SignalEvent() return 0 when a receiver got the call and 1 when there was
// none for it, whatever the receiver itself returned.
struct ReceivedMessage {
    int type;
    int level;
    std::string text;
};

class MessageReceiver : public ITRCallback {
public:
    int Message(int type, int level, const char* text) override {
        messages.push_back({type, level, text});
        return 7;  // not used by the session
    }
    std::vector<ReceivedMessage> messages;
};

class EventReceiver : public ITRCallback2 {
public:
    int Message(int type, int level, const char* text) override {
        messages.push_back({type, level, text});
        return 7;
    }
    int Event(KTRFile* sender, int event) override {
        senders.push_back(sender);
        events.push_back(event);
        return 7;
    }
    std::vector<ReceivedMessage> messages;
    std::vector<KTRFile*> senders;
    std::vector<int> events;
};

// Converts char by char, which is right for ASCII alone; multi-byte characters would be split up.
std::wstring Widen(const std::string& ascii) {
    return std::wstring(ascii.begin(), ascii.end());
}

// A write session made the way a host that talks to KTRFile directly makes
// one, with its own callback.
class CallbackTest : public testing::Test {
protected:
    KTRFile* Open(ITRCallback* callback) {
        session = new KTRFile();
        const std::wstring path = Widen(file.path());
        EXPECT_EQ(1, session->CreateFile(nullptr, path.c_str(), travik::kAccessWrite, nullptr,
                                         nullptr, callback));
        return session;
    }
    // CloseHandle() also frees the session, so nothing here deletes it. The null check covers a
    // test that never called Open().
    void TearDown() override {
        if (session) {
            EXPECT_EQ(1, session->CloseHandle());
        }
    }

    ScratchFile file;
    KTRFile* session = nullptr;
};

TEST_F(CallbackTest, WithoutCallbackMessagesAndEventsAreDropped) {
    Open(nullptr);
    EXPECT_EQ(1, session->OutputMessage(MessageTypeError, MessageLevelHigh, "dropped"));
    EXPECT_EQ(1, session->SignalEvent(EventTypeOpened));
}

TEST_F(CallbackTest, MessageTypeAndLevelAreMapped) {
    struct Case {
        int type, level;
        int deliveredType, deliveredLevel;
    };
    // Types 0 to 3 and levels 0 to 2 pass unchanged and other values become 0, each on its own:
    // type 4 with level 1 arrives as 0 and 1, type 2 with level 3 as 2 and 0.
    const Case kCases[] = {
        {0, 0, 0, 0},  {1, 1, 1, 1}, {2, 2, 2, 2},  {3, 2, 3, 2},   {4, 1, 0, 1},
        {-1, 2, 0, 2}, {2, 3, 2, 0}, {1, -1, 1, 0}, {99, 99, 0, 0},
    };
    EventReceiver receiver;
    Open(&receiver);
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " level " << c.level);
        receiver.messages.clear();
        EXPECT_EQ(0,
                  session->OutputMessage(static_cast<MessageType>(c.type),
                                         static_cast<MessageLevel>(c.level), "text of the call"));
        ASSERT_EQ(1u, receiver.messages.size());
        EXPECT_EQ(c.deliveredType, receiver.messages[0].type);
        EXPECT_EQ(c.deliveredLevel, receiver.messages[0].level);
        EXPECT_EQ("text of the call", receiver.messages[0].text);
    }
    // The event list is not cleared in this test, so the check covers opening the session too.
    EXPECT_TRUE(receiver.events.empty());
}

TEST_F(CallbackTest, EventNumbersAreMapped) {
    struct Case {
        int event, delivered;
    };
    // Events 0 to 2 arrive one higher, as 1 to 3. Other numbers, negative ones included, are still
    // delivered, but as 0.
    const Case kCases[] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {7, 0}, {-1, 0}, {-2, 0}};
    EventReceiver receiver;
    Open(&receiver);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.event);
        receiver.events.clear();
        receiver.senders.clear();
        EXPECT_EQ(0, session->SignalEvent(static_cast<EventType>(c.event)));
        ASSERT_EQ(1u, receiver.events.size());
        EXPECT_EQ(c.delivered, receiver.events[0]);
        EXPECT_EQ(session, receiver.senders[0]);
    }
    EXPECT_TRUE(receiver.messages.empty());
}

TEST_F(CallbackTest, MessageOnlyReceiverGetsMessagesButNoEvents) {
    MessageReceiver receiver;
    Open(&receiver);
    // A receiver without Event() counts as none for events, so the result is the same 1 as with no
    // callback.
    EXPECT_EQ(1, session->SignalEvent(EventTypeData));
    EXPECT_TRUE(receiver.messages.empty());
    EXPECT_EQ(0, session->OutputMessage(MessageTypeInfo, MessageLevelLow, "hello"));
    ASSERT_EQ(1u, receiver.messages.size());
    EXPECT_EQ(1, receiver.messages[0].type);
    EXPECT_EQ("hello", receiver.messages[0].text);
}

TEST_F(CallbackTest, HandleQueriesAreNotSupported) {
    Open(nullptr);
    // The handle points at a known variable, so that the last check shows whether a refused query
    // wrote to it.
    int target = 0;
    void* handle = &target;
    EXPECT_EQ(static_cast<HRESULT>(0x80004002u), session->SetEventHandle(&handle));
    EXPECT_EQ(static_cast<HRESULT>(0x80004002u), session->GetHandle(&handle));
    EXPECT_EQ(&target, handle);
}

TEST_F(CallbackTest, ReadMetadataChecksItsArguments) {
    Open(nullptr);
    uint8_t data[4] = {1, 2, 3, 4};
    MetadataEnumResult result{5};
    const HRESULT kInvalidArgument = static_cast<HRESULT>(0x80070057u);
    EXPECT_EQ(kInvalidArgument, session->ReadMetadata(nullptr, 4, 1, &result));
    EXPECT_EQ(kInvalidArgument, session->ReadMetadata(data, 0, 1, &result));
    EXPECT_EQ(kInvalidArgument, session->ReadMetadata(data, 4, 1, nullptr));
    EXPECT_EQ(5, result.taken);
    // With valid arguments but no enumeration context the call succeeds and replaces the 5 with 0,
    // not taken.
    EXPECT_EQ(0, session->ReadMetadata(data, 4, 1, &result));
    EXPECT_EQ(0, result.taken);
}

// Serves both directions: the test sets the answer, and Remember() fills in data and type.
struct SeenRecord {
    std::vector<uint8_t> data;
    uint8_t type = 0;
    int answer = 0;
};

int Remember(const char* data, uint32_t length, uint8_t type, void* userData) {
    auto* seen = static_cast<SeenRecord*>(userData);
    seen->data.assign(data, data + length);
    seen->type = type;
    return seen->answer;
}

TEST_F(CallbackTest, ReadMetadataAsksTheEnumerationContext) {
    Open(nullptr);
    SeenRecord seen;
    // The session takes ownership of the context; the record it points to remains the test's own.
    session->metadataEnumContext.reset(new KTRFile::MetadataEnumContext{Remember, &seen});
    uint8_t data[3] = {9, 8, 7};
    // The answer reaches result.taken reduced to 0 or 1, so -5 gives 1, while the return value
    // stays 0 for all three.
    for (int answer : {0, 1, -5}) {
        SCOPED_TRACE(answer);
        seen.answer = answer;
        MetadataEnumResult result{5};
        EXPECT_EQ(0, session->ReadMetadata(data, 3, 42, &result));
        EXPECT_EQ(answer != 0 ? 1 : 0, result.taken);
        EXPECT_EQ(std::vector<uint8_t>({9, 8, 7}), seen.data);
        EXPECT_EQ(42, seen.type);
    }
}

}  // namespace
