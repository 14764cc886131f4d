// Variable-length records cut off in the file: what objectSize and the
// record hold after the read that could not finish.
//
// A cut object lies in a file whose first, stored container ends `cut` bytes
// into it; the second claims the rest but holds data that do not inflate, so
// the read fails exactly where the rest lies.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "LayoutBytes.h"
#include "TestFiles.h"
#include "travik.h"
#include "travikfile.h"

namespace travik_test {
namespace {

// An object with a 32-byte header, its length fields set; texts and own
// fields hold the sample bytes.
Bytes ObjectBytes(uint32_t type, uint32_t objectSize,
                  const std::vector<std::pair<size_t, uint32_t>>& lengths) {
    Bytes object = MakeObject(type, objectSize, 7, kObjectHeaderSize, TRAVIK_TIME_ONE_NANS);
    for (const auto& [at, value] : lengths) Put32(object, at, value);
    return object;
}

void WriteCutFile(const std::string& path, const Bytes& object, size_t cut) {
    Bytes file = FileHeaderBytes(0);
    Append(file, StoredContainer(Bytes(object.begin(), object.begin() + cut)));
    const Bytes unsound = {0x78, 0x9C, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    Append(file, ContainerBytes(unsound, travik::kMethodDeflate,
                                static_cast<uint32_t>(object.size() - cut)));
    WriteBytes(path, file);
}

KTRFile* Session(HANDLE h) {
    return static_cast<KTRFile*>(h);
}

// A host callback that keeps every text it is handed.
class MessageLog : public ITRCallback {
public:
    int Message(int, int, const char* text) override {
        texts.emplace_back(text);
        return 0;
    }
    std::vector<std::string> texts;
};

// Test structure (wide texts of 2, 0 and 1 characters) and diagnostic
// request interpretation (texts of 1, 2 and 3 bytes) as the library writes
// them.
Bytes TestStructure() {
    return ObjectBytes(118, 60 + 4 * 3, {{48, 2}, {52, 0}, {56, 1}});
}
Bytes DiagRequest() {
    return ObjectBytes(119, 56 + 6, {{44, 1}, {48, 2}, {52, 3}});
}

struct ConvertedSizeCase {
    std::string name;
    Bytes object;
    size_t cut;
    size_t recordSize;
    uint32_t reportedObjectSize;
};

void PrintTo(const ConvertedSizeCase& c, std::ostream* os) {
    *os << c.name;
}

class ConvertedSizeAfterFailedRead : public ::testing::TestWithParam<ConvertedSizeCase> {};

// The records that convert objectSize themselves add their share once the
// fixed part is in, also when a text then cannot be read; a fixed part that
// cannot be read leaves the file's value. Neither failure sends a message.
TEST_P(ConvertedSizeAfterFailedRead, IsAddedOnceTheFixedPartIsIn) {
    const ConvertedSizeCase& c = GetParam();
    ScratchFile file;
    WriteCutFile(file.path(), c.object, c.cut);
    HANDLE h = TRCreateFile(file.c_str(), TRAVIK_ACCESS_READ);
    ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
    MessageLog messages;
    Session(h)->callback = &messages;
    std::vector<uint64_t> record(c.recordSize / 8, 0);
    auto* header = reinterpret_cast<KTRObjectHeaderBase_t*>(record.data());
    ASSERT_TRUE(TRPeekObject(h, header));
    EXPECT_FALSE(TRReadObjectSecure(h, header, c.recordSize));
    EXPECT_EQ(header->objectSize, c.reportedObjectSize);
    EXPECT_EQ(Session(h)->objectScratch.inUse, 0u) << "the block is given back";
    EXPECT_TRUE(messages.texts.empty()) << "a failed read is told by its result alone";
    EXPECT_TRUE(TRCloseHandle(h));
}

INSTANTIATE_TEST_SUITE_P(
    Cuts, ConvertedSizeAfterFailedRead,
    ::testing::Values(ConvertedSizeCase{"TestStructureInItsFixedPart", TestStructure(), 40,
                                        sizeof(KTRTestStructure_t), 72},
                      ConvertedSizeCase{"TestStructureInItsFirstText", TestStructure(), 64,
                                        sizeof(KTRTestStructure_t), 100},
                      ConvertedSizeCase{"DiagRequestInItsFixedPart", DiagRequest(), 40,
                                        sizeof(KTRDiagRequestInterpretation_t), 62},
                      ConvertedSizeCase{"DiagRequestInItsLastText", DiagRequest(), 60,
                                        sizeof(KTRDiagRequestInterpretation_t), 86}),
    [](const auto& info) { return info.param.name; });

struct SelfDescribingCutCase {
    std::string name;
    Bytes object;
    size_t cut;
    size_t recordSize;
};

void PrintTo(const SelfDescribingCutCase& c, std::ostream* os) {
    *os << c.name;
}

class SelfDescribingCut : public ::testing::TestWithParam<SelfDescribingCutCase> {};

// The body is read whole before anything is taken from it: a body that
// cannot be read leaves the record as the read found it from offset 16 on
// (cleared), with nothing allocated.
TEST_P(SelfDescribingCut, LeavesTheRecordUntouchedAndHoldsNothing) {
    const SelfDescribingCutCase& c = GetParam();
    ScratchFile file;
    WriteCutFile(file.path(), c.object, c.cut);
    HANDLE h = TRCreateFile(file.c_str(), TRAVIK_ACCESS_READ);
    ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
    Bytes record(c.recordSize + 8, 0xEE);
    auto* header = AsHeader(record);
    ASSERT_TRUE(TRPeekObject(h, header));
    EXPECT_FALSE(TRReadObjectSecure(h, header, c.recordSize));
    EXPECT_EQ(Bytes(record.begin() + kBaseHeaderSize, record.begin() + c.recordSize),
              Bytes(c.recordSize - kBaseHeaderSize, 0));
    EXPECT_EQ(Bytes(record.begin() + c.recordSize, record.end()), Bytes(8, 0xEE));
    EXPECT_EQ(Session(h)->objectScratch.buffer, nullptr) << "no block was obtained";
    EXPECT_EQ(Statistics(h).objectsRead, 0u);
    EXPECT_TRUE(TRCloseHandle(h));
}

// Communication object with texts of 2 and 3 bytes; distributed object
// change with a path of 4 bytes.
Bytes CommunicationObject() {
    Bytes object = ObjectBytes(124, 48 + 5, {{40, 2}, {44, 3}});
    Put16(object, 20, 16);
    return object;
}
Bytes ObjectChange() {
    Bytes object = ObjectBytes(132, 36 + 4, {{32, 4}});
    Put16(object, 20, 4);
    return object;
}

INSTANTIATE_TEST_SUITE_P(
    Cuts, SelfDescribingCut,
    ::testing::Values(SelfDescribingCutCase{"CommunicationObjectInItsHeader", CommunicationObject(),
                                            24, sizeof(KTRCommunicationObject_t)},
                      SelfDescribingCutCase{"CommunicationObjectInItsFixedPart",
                                            CommunicationObject(), 44,
                                            sizeof(KTRCommunicationObject_t)},
                      SelfDescribingCutCase{"CommunicationObjectInItsLastText",
                                            CommunicationObject(), 52,
                                            sizeof(KTRCommunicationObject_t)},
                      SelfDescribingCutCase{"ObjectChangeInItsPath", ObjectChange(), 38,
                                            sizeof(KTRDistributedObjectChange_t)}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace travik_test
