// The two texts a session hands to its host's callback when memory runs
// out: at opening, for the buffer of unpacked container data, and when a
// container met on reading cannot be given the memory it needs. Every
// allocation of the call fails in turn; the call fails, and the text comes
// for the allocations it names.
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "AccessMode.h"
#include "FaultInjection.h"
#include "LayoutBytes.h"
#include "TestFiles.h"
#include "travik.h"
#include "travikfile.h"

namespace travik_test {
namespace {

const char kOpeningText[] = "Out of memory in travik.dll. Log file could not be opened.";
const char kReadingText[] = "Out of memory in travik.dll. Reading log file will be aborted.";

class MessageReceiver : public ITRCallback {
public:
    int Message(int type, int level, const char* text) override {
        EXPECT_EQ(type, 2);
        EXPECT_EQ(level, 2);
        texts.emplace_back(text);
        return 0;
    }
    std::vector<std::string> texts;
};

// A session made the way a host that passes a callback makes one.
struct CallbackSession {
    explicit CallbackSession(const std::string& path) : wide(path.begin(), path.end()) {}
    ~CallbackSession() {
        travik_fault::FaultsPaused paused;
        delete session;
    }
    // CreateFile inside a library call: 1 or 0, or -1 when it threw.
    int Open() {
        session = new KTRFile();
        return travik_fault::InLibrary([&] {
            try {
                return session->CreateFile(nullptr, wide.c_str(), travik::kAccessRead, nullptr,
                                           nullptr, &receiver);
            } catch (const std::bad_alloc&) {
                return -1;
            }
        });
    }

    std::wstring wide;
    MessageReceiver receiver;
    KTRFile* session = nullptr;
};

Bytes Recording() {
    ScratchFile written;
    HANDLE h = TRCreateFile(written.c_str(), TRAVIK_ACCESS_WRITE);
    EXPECT_NE(h, TRAVIK_INVALID_HANDLE);
    for (uint32_t i = 0; i < 20; ++i) {
        Bytes object = MakeObject(1, 48, i);
        EXPECT_TRUE(TRWriteObject(h, AsHeader(object)));
    }
    EXPECT_TRUE(TRCloseHandle(h));
    return ReadBytes(written.path());
}

TEST(OutOfMemoryMessage, OpeningTellsWhenTheContainerBufferCannotBeHad) {
    ScratchFile file;
    WriteBytes(file.path(), Recording());
    uint32_t told = 0;
    for (uint64_t n = 1;; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n));
        CallbackSession call(file.path());
        travik_fault::PlanAllocationFault({n, false});
        const int opened = call.Open();
        const bool struck = travik_fault::AllocationFaultStruck();
        travik_fault::PlanAllocationFault({});
        if (!struck) {
            EXPECT_EQ(opened, 1);
            EXPECT_TRUE(call.receiver.texts.empty());
            break;
        }
        if (call.receiver.texts.empty()) continue;
        ++told;
        EXPECT_EQ(opened, 0);
        EXPECT_EQ(call.receiver.texts, std::vector<std::string>{kOpeningText});
        EXPECT_EQ(call.session->containerCache, nullptr);
    }
    EXPECT_GT(told, 0u) << "the container buffer is allocated at opening";
}

// A deflated container of 200000 object bytes, more than the container
// buffer of an opened session holds. Incompressible bytes make its data
// longer than the read buffer, so they are gathered into a buffer of their
// own before they are inflated.
Bytes LargeContainerFile(bool incompressible) {
    Bytes object = MakeObject(300, 200000, 1);
    uint32_t noise = 12345;
    for (size_t i = 32; incompressible && i < object.size(); ++i) {
        noise = noise * 1103515245u + 12345u;
        object[i] = static_cast<uint8_t>(noise >> 24);
    }
    Bytes file = FileHeaderBytes(6);
    Append(file, ContainerBytes(ContainerData(object.data(), object.size(), 6),
                                travik::kMethodDeflate, static_cast<uint32_t>(object.size())));
    return file;
}

class UnpackMessage : public ::testing::TestWithParam<bool> {};

// The peek that meets the container fails. When the data's own buffer
// could not be had, the container buffer is still the empty one of the
// opening; when its replacement could not be had, the session holds none.
TEST_P(UnpackMessage, ReadingTellsWhenAContainerCannotBeGivenItsMemory) {
    const bool incompressible = GetParam();
    ScratchFile file;
    WriteBytes(file.path(), LargeContainerFile(incompressible));
    bool toldWithBufferKept = false;
    bool toldWithoutBuffer = false;
    for (uint64_t n = 1;; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n));
        CallbackSession call(file.path());
        ASSERT_EQ(call.Open(), 1);
        KTRObjectHeaderBase_t header{};
        travik_fault::PlanAllocationFault({n, false});
        const bool peeked =
            travik_fault::InLibrary([&] { return call.session->PeekObject(&header, true); });
        const bool struck = travik_fault::AllocationFaultStruck();
        travik_fault::PlanAllocationFault({});
        if (!struck) {
            EXPECT_TRUE(peeked);
            EXPECT_EQ(header.objectSize, 200000u);
            EXPECT_TRUE(call.receiver.texts.empty());
            break;
        }
        EXPECT_FALSE(peeked);
        if (call.receiver.texts.empty()) continue;
        EXPECT_EQ(call.receiver.texts, std::vector<std::string>{kReadingText});
        const KDataCache* buffer = call.session->containerCache;
        if (buffer) {
            EXPECT_EQ(buffer->getCacheSize(), travik::kContainerData + 4096);
            EXPECT_EQ(buffer->getCachedByteCount(), 0u);
            toldWithBufferKept = true;
        } else {
            toldWithoutBuffer = true;
        }
    }
    EXPECT_TRUE(toldWithoutBuffer) << "the replacement buffer";
    EXPECT_EQ(toldWithBufferKept, incompressible) << "the buffer of the gathered data";
}

INSTANTIATE_TEST_SUITE_P(Data, UnpackMessage, ::testing::Bool(), [](const auto& info) {
    return std::string(info.param ? "Gathered" : "InTheReadBuffer");
});

}  // namespace
}  // namespace travik_test
