// One allocation fails at a chosen call while a recording is written: the
// call fails with nothing of it in the file, the recording goes on, and the
// file holds exactly what the host was told was written.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "FaultInjection.h"
#include "LayoutBytes.h"
#include "TestFiles.h"
#include "travik.h"
#include "travikfile.h"

namespace travik_test {
namespace {

constexpr uint32_t kObjectSize = 48;
// The first object that does not fit the write buffer any more.
constexpr uint32_t kFirstCrossing = kBlockSize / kObjectSize;

Bytes Frame(uint32_t i) {
    return MakeObject(1, kObjectSize, i, kObjectHeaderSize, TRAVIK_TIME_ONE_NANS, 1000u * i);
}

// A recording as a host makes it, with the objects it was told were written.
class Recording {
public:
    explicit Recording(const std::string& path)
        : handle(TRCreateFile(path.c_str(), TRAVIK_ACCESS_WRITE)) {}

    HANDLE Handle() const { return handle; }
    void Write(uint32_t count) {
        for (uint32_t k = 0; k < count; ++k) WriteOne();
    }
    int WriteOne(bool failingAllocation = false) {
        Bytes frame = Frame(next++);
        const auto write = [&] { return TRWriteObject(handle, AsHeader(frame)); };
        const int result = failingAllocation ? WithFailingAllocation(write) : write();
        if (result) written.push_back(frame);
        return result;
    }
    int Close() {
        closed = true;
        return TRCloseHandle(handle);
    }
    // The next call fails its first allocation.
    template <typename Call>
    int WithFailingAllocation(Call call) {
        travik_fault::PlanAllocationFault({1, false});
        const int result = travik_fault::InLibrary(call);
        EXPECT_TRUE(travik_fault::AllocationFaultStruck());
        travik_fault::PlanAllocationFault({});
        return result;
    }

    std::vector<Bytes> written;
    bool closed = false;

private:
    HANDLE handle;
    uint32_t next = 0;
};

struct Outcome {
    std::vector<Bytes> objects;
    uint32_t stated = 0;
    size_t indexEntries = 0;
    size_t records = 0;
};

Outcome ReadBack(const std::string& path) {
    Outcome outcome;
    HANDLE h = TRCreateFile(path.c_str(), TRAVIK_ACCESS_READ);
    EXPECT_NE(h, TRAVIK_INVALID_HANDLE);
    if (h == TRAVIK_INVALID_HANDLE) return outcome;
    outcome.stated = Statistics(h).objectCount;
    outcome.indexEntries = static_cast<KTRFile*>(h)->index.size();
    TREnumMetadata(
        h,
        [](const char*, uint32_t, uint8_t, void* records) {
            ++*static_cast<size_t*>(records);
            return 1;
        },
        &outcome.records);
    for (Bytes& object : ReadAllObjects(h)) {
        if (Get32(object, 12) != 65) outcome.objects.push_back(std::move(object));
    }
    TRCloseHandle(h);
    return outcome;
}

struct FailureCase {
    const char* name;
    // Writes the recording, with one failing allocation somewhere; returns
    // the result of the call that met it.
    std::function<int(Recording&)> record;
};

void PrintTo(const FailureCase& c, std::ostream* out) {
    *out << c.name;
}

const char kRecord[5000] = "a metadata record of three chunks";

std::vector<FailureCase> FailureCases() {
    return {
        // The deflate set-up of the container that an object crossing the
        // buffer's end needs.
        {"DeflateForAnObjectThatCrossesTheBuffer",
         [](Recording& r) {
             r.Write(kFirstCrossing);
             const int result = r.WriteOne(true);
             r.Write(100);
             return result;
         }},
        // The room for the first index entry, taken by the 1001st object.
        {"IndexEntry",
         [](Recording& r) {
             r.Write(1000);
             const int result = r.WriteOne(true);
             r.Write(3000);
             return result;
         }},
        // A metadata record whose second chunk crosses the buffer's end.
        {"MetadataChunkThatCrossesTheBuffer",
         [](Recording& r) {
             r.Write((kBlockSize - 2 * (48 + 2048) + 100) / kObjectSize);
             const int result = r.WithFailingAllocation(
                 [&] { return TRWriteMetadata(r.Handle(), kRecord, sizeof kRecord, 7); });
             r.Write(100);
             return result;
         }},
        // The deflate set-up of the last container, at closing, when it is
        // the session's first (later ones reuse the state): what the buffer
        // held is lost, and closing says so.
        {"LastContainerAtClosing",
         [](Recording& r) {
             r.Write(1000);
             r.written.clear();
             return r.WithFailingAllocation([&] { return r.Close(); });
         }},
        // The deflate set-up again when the level changes: the state made
        // for level 6 cannot serve level 1.
        {"DeflateForANewLevel",
         [](Recording& r) {
             r.Write(1000);
             EXPECT_TRUE(TRFlushFileBuffers(r.Handle(), 1));
             EXPECT_TRUE(TRSetWriteOptions(r.Handle(), 1, 0));
             r.Write(1000);
             r.written.resize(1000);
             return r.WithFailingAllocation([&] { return r.Close(); });
         }},
    };
}

class FailedAllocationTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(FailedAllocationTest, LeavesNoTraceAndTheRecordingGoesOn) {
    const FailureCase& c = GetParam();
    ScratchFile path;
    Recording recording(path.path());
    ASSERT_NE(recording.Handle(), TRAVIK_INVALID_HANDLE);
    EXPECT_EQ(c.record(recording), 0) << "the call that met the failure";
    if (!recording.closed) {
        EXPECT_EQ(recording.Close(), 1);
    }

    const Outcome outcome = ReadBack(path.path());
    EXPECT_EQ(outcome.objects.size(), recording.written.size());
    EXPECT_TRUE(outcome.objects == recording.written) << "exactly the objects told written";
    EXPECT_EQ(outcome.stated, recording.written.size());
    EXPECT_EQ(outcome.records, 0u) << "no part of a refused record";
    if (recording.written.size() > 2000) {
        EXPECT_EQ(outcome.indexEntries, recording.written.size() / 1001)
            << "entries are made as without the failure";
    }
}

INSTANTIATE_TEST_SUITE_P(Calls, FailedAllocationTest, ::testing::ValuesIn(FailureCases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace travik_test
