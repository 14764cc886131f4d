// The create functions all refuse the same access values, and the stubs
// refuse whatever they are given, null pointers and dead handles included.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LayoutBytes.h"
#include "TestFiles.h"
#include "travik.h"

namespace travik_test {
namespace {

// Puts the six create functions behind one signature, so that two tests can run the same access
// values and modes through all of them, and does the same for the six stubs with a handle as the
// sole argument. A refused create is judged by the handle it returns and by the file, which must
// be neither made nor changed. Widen turns each byte into one wide character, so it suits ASCII
// paths.
std::wstring Widen(const std::string& ascii) {
    return std::wstring(ascii.begin(), ascii.end());
}

struct CreateFunction {
    const char* name;
    // A plain function pointer; the lambdas in the table capture nothing and therefore convert to
    // it.
    HANDLE (*create)(const std::string& path, uint32_t access);
};

// The extra string arguments are null, empty or some text from row to row, and the expected
// results do not depend on them. A widened path is a temporary that lives until the call has
// returned.
const CreateFunction kCreateFunctions[] = {
    {"TRCreateFile", [](const std::string& p, uint32_t a) { return TRCreateFile(p.c_str(), a); }},
    {"TRCreateFileW",
     [](const std::string& p, uint32_t a) { return TRCreateFileW(Widen(p).c_str(), a); }},
    {"TRCreateFileEx", [](const std::string& p,
                          uint32_t a) { return TRCreateFileEx(p.c_str(), a, nullptr, nullptr); }},
    {"TRCreateFileExW",
     [](const std::string& p, uint32_t a) {
         return TRCreateFileExW(Widen(p).c_str(), a, L"", nullptr);
     }},
    {"TRCreateFileEx2",
     [](const std::string& p, uint32_t a) { return TRCreateFileEx2(p.c_str(), a, "", "second"); }},
    {"TRCreateFileEx2W",
     [](const std::string& p, uint32_t a) {
         return TRCreateFileEx2W(Widen(p).c_str(), a, nullptr, L"second");
     }},
};

// 0, and the read bit with any further bit.
const uint32_t kRefusedAccess[] = {0,          0x80000001, 0x80000100, 0x80010000,
                                   0xA0000000, 0xC0000001, 0xFFFFFFFF};

TEST(CreateEdgeCases, EveryCreateFunctionRefusesTheSameAccessValues) {
    // A file with a header and one object, long enough that emptying or rewriting it would show.
    Bytes logFile = FileHeaderBytes();
    Append(logFile, MakeObject(1, 48, 7));
    for (const CreateFunction& function : kCreateFunctions) {
        for (uint32_t access : kRefusedAccess) {
            SCOPED_TRACE(testing::Message() << function.name << " " << std::hex << access);
            // New files for each value, so that one left behind by an earlier call cannot affect
            // the next check.
            ScratchFile missing;
            EXPECT_EQ(TRAVIK_INVALID_HANDLE, function.create(missing.path(), access));
            EXPECT_FALSE(FileExists(missing.path()));

            ScratchFile existing;
            WriteBytes(existing.path(), logFile);
            // An access value that was mistaken for writing would empty this file.
            EXPECT_EQ(TRAVIK_INVALID_HANDLE, function.create(existing.path(), access));
            EXPECT_EQ(logFile, ReadBytes(existing.path()));
        }
    }
}

TEST(CreateEdgeCases, EveryCreateFunctionOpensTheThreeModes) {
    for (const CreateFunction& function : kCreateFunctions) {
        SCOPED_TRACE(function.name);
        ScratchFile file;
        HANDLE writer = function.create(file.path(), TRAVIK_ACCESS_WRITE);
        ASSERT_NE(TRAVIK_INVALID_HANDLE, writer);
        Bytes object = MakeObject(1, 48, 3, kObjectHeaderSize, TRAVIK_TIME_ONE_NANS, 10);
        // The writer has to be closed before the file is opened again below, so that the object is
        // in it.
        ASSERT_EQ(1, TRWriteObject(writer, AsHeader(object)));
        ASSERT_EQ(1, TRCloseHandle(writer));
        // A modify session must deliver the object just as a read session does.
        for (uint32_t access : {TRAVIK_ACCESS_READ, TRAVIK_ACCESS_MODIFY}) {
            SCOPED_TRACE(access);
            HANDLE reader = function.create(file.path(), access);
            ASSERT_NE(TRAVIK_INVALID_HANDLE, reader);
            const std::vector<Bytes> objects = ReadAllObjects(reader);
            ASSERT_EQ(1u, objects.size());
            EXPECT_EQ(object, objects[0]);
            EXPECT_EQ(1, TRCloseHandle(reader));
        }
    }
}

// Each stub with every pointer argument null.
const struct {
    const char* name;
    // Takes the handle alone; each lambda supplies its own null pointers.
    BOOL (*call)(HANDLE);
} kStubsWithNulls[] = {
    {"TRReadObject", [](HANDLE h) { return TRReadObject(h, nullptr); }},
    {"TRSetNotificationEvent", [](HANDLE h) { return TRSetNotificationEvent(h, nullptr); }},
    {"TRSetProviderOptionInt", [](HANDLE h) { return TRSetProviderOptionInt(h, nullptr, -1); }},
    {"TRSetProviderOptionStr",
     [](HANDLE h) { return TRSetProviderOptionStr(h, nullptr, nullptr); }},
    {"TRGetProviderOptionInt",
     [](HANDLE h) { return TRGetProviderOptionInt(h, nullptr, nullptr); }},
    {"TRGetProviderOptionStr",
     [](HANDLE h) { return TRGetProviderOptionStr(h, nullptr, nullptr, nullptr); }},
};

TEST(StubEdgeCases, NullArgumentsAreRefusedWithAnyHandle) {
    ScratchFile file;
    HANDLE session = TRCreateFile(file.c_str(), TRAVIK_ACCESS_WRITE);
    ASSERT_NE(TRAVIK_INVALID_HANDLE, session);
    // The cast gives all three elements the type HANDLE, without which the list has no common type
    // to deduce.
    for (HANDLE handle : {static_cast<HANDLE>(nullptr), TRAVIK_INVALID_HANDLE, session}) {
        for (const auto& stub : kStubsWithNulls) {
            SCOPED_TRACE(testing::Message() << stub.name << " " << handle);
            // With the live session the handle is not the reason for the refusal, so the stub
            // itself must refuse.
            EXPECT_EQ(0, stub.call(handle));
        }
    }
    ASSERT_EQ(1, TRCloseHandle(session));
    // The session took ten minutes of no objects at all: the calls must have left its count at 0.
    EXPECT_EQ(0u, Get32(ReadBytes(file.path()), travik::kObjectCountAt));
}

}  // namespace
}  // namespace travik_test
