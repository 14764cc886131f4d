// Containers deflated on worker threads go to the file later than the
// object that filled them: a container that cannot be written is reported
// by the next flush or by closing, and nothing behind it is written.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "FaultInjection.h"
#include "LayoutBytes.h"
#include "ParallelRecording.h"
#include "TestFiles.h"
#include "travik.h"
#include "travikfile.h"

namespace travik_test {
namespace {

using travik_fault::PlanStreamFault;

constexpr uint32_t kContainers = 8;
constexpr uint32_t kLost = 3;  // the container that cannot be written, from 0

KTRFile* Session(HANDLE h) {
    return static_cast<KTRFile*>(h);
}

std::vector<Bytes> Objects(uint32_t size) {
    std::vector<Bytes> objects;
    for (uint32_t n = 0; n < kContainers * kBlockSize / size; ++n) {
        objects.push_back(MakeObject(1, size, n, kObjectHeaderSize, TRAVIK_TIME_ONE_NANS, 1000ull * n));
    }
    return objects;
}

// The file one thread writes of the objects, without faults.
Bytes WrittenAlone(std::vector<Bytes> objects) {
    ScratchFile file;
    WorkerThreads none(nullptr);
    HANDLE h = TRCreateFile(file.c_str(), TRAVIK_ACCESS_WRITE);
    for (Bytes& object : objects) TRWriteObject(h, AsHeader(object));
    EXPECT_TRUE(TRCloseHandle(h));
    return ReadBytes(file.path());
}

// The number of the stream's write call that writes the header of
// container `which`: the file header is the first, then each container
// takes one for its header, one for its data and one for padding if any.
uint64_t HeaderWriteOf(const std::vector<ContainerInfo>& containers, uint32_t which) {
    uint64_t call = 1;
    for (uint32_t i = 0; i < which; ++i) call += (containers[i].objectSize & 3) != 0 ? 3 : 2;
    return call + 1;
}

struct LostCase {
    const char* name;
    uint32_t objectSize;  // 64 ends every container with an object, 40 none
    bool flushed;         // a flush follows the writes, else only closing
};

std::ostream& operator<<(std::ostream& out, const LostCase& c) {
    return out << c.name;
}

class LostContainer : public ::testing::TestWithParam<LostCase> {};

TEST_P(LostContainer, IsReportedAndNothingBehindItIsWritten) {
    const LostCase& c = GetParam();
    std::vector<Bytes> objects = Objects(c.objectSize);
    const Bytes alone = WrittenAlone(objects);
    const std::vector<ContainerInfo> containers =
        ParseContainers(alone, kFileHeaderBytes, alone.size());
    ASSERT_GT(containers.size(), kContainers - 1);

    ScratchFile file;
    {
        WorkerThreads asked("2");
        PlanStreamFault({travik_fault::kWrite,
                         travik_fault::StreamEffect::Eio,
                         {HeaderWriteOf(containers, kLost), false}});
        HANDLE h = TRCreateFile(file.c_str(), TRAVIK_ACCESS_WRITE);
        ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
        ASSERT_NE(Session(h)->containerWorkers, nullptr);
        std::vector<int> results;
        for (Bytes& object : objects) results.push_back(TRWriteObject(h, AsHeader(object)));
        // Once a write is refused, every later one is.
        EXPECT_TRUE(std::is_sorted(results.rbegin(), results.rend()));
        if (c.flushed) {
            EXPECT_EQ(TRFlushFileBuffers(h, 1), 0);
        }
        EXPECT_EQ(TRCloseHandle(h), 0);
        EXPECT_TRUE(travik_fault::StreamFaultStruck());
        PlanStreamFault({});
    }

    // The containers before the lost one are in the file as one thread
    // writes them; the lost one's data lies behind them, its header
    // missing, and no container after it.
    const Bytes torn = ReadBytes(file.path());
    const uint64_t soundEnd = containers[kLost].offset;
    ASSERT_GE(torn.size(), soundEnd);
    EXPECT_EQ(FirstDifference(torn, kFileHeaderBytes, alone, kFileHeaderBytes,
                              soundEnd - kFileHeaderBytes),
              -1);
    const uint64_t lostData = EndOf(containers[kLost]) - soundEnd - kContainerHeaderBytes;

    const size_t kept = kLost * kBlockSize / c.objectSize;
    HANDLE reader = TRCreateFile(file.c_str(), TRAVIK_ACCESS_READ);
    ASSERT_NE(reader, TRAVIK_INVALID_HANDLE);
    EXPECT_EQ(Statistics(reader).objectCount, kept);
    EXPECT_EQ(ReadAllObjects(reader), std::vector<Bytes>(objects.begin(), objects.begin() + kept));
    const KTRFileHeader& header = Session(reader)->fileHeader;
    if (kBlockSize % c.objectSize == 0) {
        // The file ends with an object: the last container, emptied, and
        // the trailer follow it.
        const std::vector<ContainerInfo> last = ParseContainers(torn, soundEnd, torn.size());
        ASSERT_FALSE(last.empty());
        EXPECT_EQ(last[0].uncompressedDataSize, 0u);
        EXPECT_EQ(header.indexOffset, EndOf(last[0]));
        const uint64_t trailerEnd = header.indexOffset + header.indexSize + header.commentSize;
        EXPECT_EQ(torn.size(), std::max(trailerEnd, soundEnd + lostData));
    } else {
        // The file ends inside an object, where no trailer may follow.
        EXPECT_EQ(header.indexOffset, 0u);
        EXPECT_EQ(torn.size(), soundEnd + lostData);
    }
    TRCloseHandle(reader);
}

INSTANTIATE_TEST_SUITE_P(ParallelCompression, LostContainer,
                         ::testing::Values(LostCase{"WithAnObjectReportedByFlush", 64, true},
                                           LostCase{"WithAnObjectReportedByClosing", 64, false},
                                           LostCase{"InsideAnObjectReportedByFlush", 40, true},
                                           LostCase{"InsideAnObjectReportedByClosing", 40, false}),
                         [](const ::testing::TestParamInfo<LostCase>& info) {
                             return info.param.name;
                         });

// When the workers cannot be had (an allocation fails while they are
// started), one thread writes the same file. (Not under ThreadSanitizer,
// whose allocations cannot be made to fail.)
TEST(ContainerWorkersUnavailable, OneThreadWritesTheSameFile) {
    ScratchFile reference;
    {
        WorkerThreads none(nullptr);
        WriteBusyRecording(reference.path(), 1);
    }
    const Bytes alone = ReadBytes(reference.path());
    WorkerThreads asked("4");
    bool fellBack = false;
    for (uint64_t at = 1;; ++at) {
        ScratchFile file;
        travik_fault::PlanAllocationFault({at, false});
        HANDLE h = travik_fault::InLibrary(
            [&] { return TRCreateFile(file.c_str(), TRAVIK_ACCESS_WRITE); });
        const bool struck = travik_fault::AllocationFaultStruck();
        travik_fault::PlanAllocationFault({});
        if (!struck) {
            TRCloseHandle(h);
            break;
        }
        if (h == TRAVIK_INVALID_HANDLE) continue;
        fellBack = fellBack || Session(h)->containerWorkers == nullptr;
        EXPECT_EQ(WriteBusyRecording(h, 1).back(), 1) << "allocation " << at;
        EXPECT_EQ(ReadBytes(file.path()), alone) << "allocation " << at;
    }
    EXPECT_TRUE(fellBack);
}

}  // namespace
}  // namespace travik_test
