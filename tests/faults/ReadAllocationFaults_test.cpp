// Each allocation that reading a variable-length record makes fails in
// turn: the read fails with nothing held or lent, and reading goes on. A
// record whose buffers could not be had is passed over, and the object
// behind it reads next. A record for a caller's record that is too short
// first takes a full-size temporary; without it the reader stays inside the
// object, where the next peek finds no header and reading ends.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "FaultInjection.h"
#include "FollowedObject.h"
#include "LayoutBytes.h"
#include "TestFiles.h"
#include "travik.h"
#include "travikfile.h"

namespace travik_test {
namespace {

// An object with a 32-byte header; the fields the case sets, zeros elsewhere.
Bytes Object(uint32_t type, uint32_t objectSize) {
    Bytes object(objectSize, 0);
    std::memcpy(object.data(), "LOBJ", 4);
    Put16(object, 4, kObjectHeaderSize);
    Put16(object, 6, 1);
    Put32(object, 8, objectSize);
    Put32(object, 12, type);
    return object;
}

struct AllocationCase {
    std::string name;
    Bytes object;              // as it lies in the file, padding included
    size_t caller;             // the size of the caller's record
    bool shortRecord = false;  // caller is below the type's record size
};

void PrintTo(const AllocationCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<AllocationCase> Cases() {
    // Environment variable: a name of 3 bytes and a value of 2, padded by 1.
    Bytes variable = Object(6, 53);
    Put32(variable, 32, 3);
    Put32(variable, 36, 2);
    std::memcpy(variable.data() + 48, "abcde", 5);
    variable.push_back(0);
    // VTT control: 5 bytes of data in a heap buffer of their own.
    Bytes vtt = Object(117, 45);
    Put16(vtt, 34, 5);
    std::memcpy(vtt.data() + 40, "vwxyz", 5);
    // Attribute event: read whole into a buffer, then its text block.
    Bytes attribute = Object(131, 51);
    Put16(attribute, 20, 16);
    Put32(attribute, 32, 3);
    std::memcpy(attribute.data() + 48, "abc", 3);
    return {
        {"EnvironmentVariable", variable, sizeof(KTREnvironmentVariable_t)},
        {"VttControl", vtt, sizeof(KTRVttCtrl_t)},
        {"AttributeEvent", attribute, sizeof(KTRAttributeEvent_t)},
        {"IntoAShortRecord", variable, 40, true},
    };
}

class ReadAllocationFault : public ::testing::TestWithParam<AllocationCase> {};

TEST_P(ReadAllocationFault, EveryFailingAllocationFailsTheReadAndReadingGoesOn) {
    const AllocationCase& c = GetParam();
    ScratchFile file;
    WriteBytes(file.path(), FileOfObjectAndFollower(c.object));
    for (uint64_t n = 1;; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n));
        HANDLE h = TRCreateFile(file.c_str(), TRAVIK_ACCESS_READ);
        ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
        std::vector<uint64_t> record(16);
        auto* header = reinterpret_cast<KTRObjectHeaderBase_t*>(record.data());
        ASSERT_TRUE(TRPeekObject(h, header));
        const int64_t liveBefore = travik_fault::LiveAllocations();
        travik_fault::PlanAllocationFault({n, false});
        const int read =
            travik_fault::InLibrary([&] { return TRReadObjectSecure(h, header, c.caller); });
        const bool struck = travik_fault::AllocationFaultStruck();
        travik_fault::PlanAllocationFault({});
        if (!struck) {
            EXPECT_TRUE(read);
            EXPECT_GE(n, 2u) << "the read allocates";
            TRFreeObject(h, header);
            TRCloseHandle(h);
            break;
        }
        EXPECT_FALSE(read);
        EXPECT_EQ(static_cast<KTRFile*>(h)->objectScratch.inUse, 0u);
        EXPECT_LE(travik_fault::LiveAllocations(), liveBefore + 1)
            << "at most the scratch block, kept for later reads";
        const bool temporaryFailed = c.shortRecord && n == 1;
        EXPECT_EQ(ReadAllObjects(h),
                  temporaryFailed ? std::vector<Bytes>{} : std::vector<Bytes>{FollowerFrame()});
        TRCloseHandle(h);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ReadAllocationFault, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace travik_test
