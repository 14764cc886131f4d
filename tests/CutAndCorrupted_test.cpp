// The sample recording (containers, index, comment attributes, metadata) cut
// at every byte offset and damaged by a few thousand seeded changes. Every
// damaged file must open when its header is whole, give back every object of
// the containers that lie whole before the damage byte for byte, and survive
// every other reading call; the sanitizer build checks that none of it
// touches memory it should not or leaks.
#include <gtest/gtest.h>

#include "LayoutBytes.h"
#include "SampleRecording.h"
#include "TestFiles.h"
#include "travik.h"

namespace travik_test {
namespace {

constexpr size_t kReadLimit = 10000;

int CountCalls(void* calls, float) {
    ++*static_cast<int*>(calls);
    return 0;
}

int CountRecords(const char*, uint32_t, uint8_t, void* records) {
    ++*static_cast<int*>(records);
    return 1;
}

Bytes HeaderOf(const Bytes& object) {
    return Bytes(object.begin(), object.begin() + kBaseHeaderSize);
}

// Whatever a host may do after reading through a damaged file whose first
// intact objects are those of the sample, and what each call must give
// whatever the damage behind them.
void UseEveryOtherReadingCall(HANDLE h, const SampleRecording& sample, size_t intact) {
    KTRFileStatistics_t statistics{};
    statistics.statisticsSize = sizeof statistics;
    EXPECT_TRUE(TRGetFileStatistics(h, &statistics));
    bool marked = false;
    uint32_t mark = 0;
    Bytes afterMark;
    for (uint64_t target : {uint64_t(0), uint64_t(9000), uint64_t(31000), UINT64_MAX}) {
        SCOPED_TRACE("seek to " + std::to_string(target));
        int calls = 0;
        const int found = TRSeekTime(h, target, &calls, CountCalls, 0);
        EXPECT_GE(calls, 2) << "a progress call at the start and one at the end";
        // Every object's time is at least 0, and none is as late as the last
        // time there is.
        if (target == 0 && intact > 0) {
            EXPECT_EQ(found, 1);
        }
        if (target == UINT64_MAX) {
            EXPECT_EQ(found, 0);
        }
        KTRObjectHeaderBase_t header{};
        uint64_t time = 0;
        if (found && TRPeekObject(h, &header) && TRPeekTimestamp(h, &header, &time)) {
            EXPECT_GE(time, target);
        }
        const std::vector<Bytes> images = ReadObjectImages(h, 3);
        if (target == 0 && intact > 0) {
            EXPECT_EQ(HeaderOf(sample.objects[0]),
                      Bytes(reinterpret_cast<uint8_t*>(&header),
                            reinterpret_cast<uint8_t*>(&header) + 16));
            EXPECT_EQ(time, 0u) << "the first object is written at time 0";
            for (size_t i = 0; i < images.size() && i < intact; ++i) {
                EXPECT_EQ(images[i], sample.objects[i]) << "object " << i;
            }
            // Three objects read: the reader stands at an object boundary.
            if (images.size() == 3) {
                marked = TRSetRestorePoint(h, &mark) != 0;
                EXPECT_TRUE(marked);
                const std::vector<Bytes> next = ReadObjectImages(h, 1);
                if (!next.empty()) afterMark = next.front();
            }
        }
    }
    if (marked && !afterMark.empty()) {
        EXPECT_TRUE(TRMoveToRestorePoint(h, mark));
        EXPECT_EQ(ReadObjectImages(h, 1), std::vector<Bytes>{afterMark})
            << "the restore point leads back to the object after it";
    }
    const uint32_t objectsRead = Statistics(h).objectsRead;
    int records = 0;
    TREnumMetadata(h, CountRecords, &records);
    EXPECT_EQ(Statistics(h).objectsRead, objectsRead) << "enumerating metadata reads nothing";
    uint32_t count = 0;
    EXPECT_TRUE(TRGetNumCommentAttributes(h, &count));
    for (uint32_t i = 0; i < count && i < 100; ++i) {
        // Every attribute the count promises can be named and looked up.
        wchar_t probe[1];
        uint32_t size = 0;
        EXPECT_FALSE(TRGetCommentAttributeName(h, i, probe, &size));
        std::vector<wchar_t> name(size / sizeof(wchar_t) + 1);
        size = static_cast<uint32_t>(name.size() * sizeof(wchar_t));
        ASSERT_TRUE(TRGetCommentAttributeName(h, i, name.data(), &size)) << "attribute " << i;
        uint32_t valueSize = 0;
        TRGetCommentAttributeString(h, name.data(), probe, &valueSize);
        EXPECT_GT(valueSize, 0u) << "attribute " << i << " is found by its name";
    }
}

class DamagedSampleTest : public ::testing::TestWithParam<uint32_t> {
protected:
    void SetUp() override {
        sample_ = WriteSampleRecording(original_.path(), GetParam());
        bytes_ = ReadBytes(original_.path());
        containers_ = ParseContainers(bytes_, kFileHeaderBytes, Get64(bytes_, 72));
        ASSERT_EQ(containers_.size(), sample_.objectsPerContainer.size());
        size_t total = 0;
        for (size_t n : sample_.objectsPerContainer) total += n;
        ASSERT_EQ(sample_.objects.size(), total);
        ASSERT_GT(Get32(bytes_, 80), 0u) << "the sample has an index";
    }

    // Objects of the containers that end at or before offset.
    size_t ObjectsBefore(uint64_t offset) const {
        size_t objects = 0;
        for (size_t i = 0; i < containers_.size() && EndOf(containers_[i]) <= offset; ++i) {
            objects += sample_.objectsPerContainer[i];
        }
        return objects;
    }

    // Reads the damaged bytes as a host would; the objects before offset
    // must come back as they were written.
    void ExpectIntactBefore(const Bytes& damaged, uint64_t offset) {
        WriteBytes(damaged_.path(), damaged);
        HANDLE h = TRCreateFile(damaged_.c_str(), TRAVIK_ACCESS_READ);
        if (offset < kFileHeaderBytes) {
            if (h != TRAVIK_INVALID_HANDLE) {
                ReadObjectImages(h, kReadLimit);
                UseEveryOtherReadingCall(h, sample_, 0);
                TRCloseHandle(h);
            }
            return;
        }
        ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
        const std::vector<Bytes> images = ReadObjectImages(h, kReadLimit);
        const size_t intact = ObjectsBefore(offset);
        ASSERT_GE(images.size(), intact);
        for (size_t i = 0; i < intact; ++i)
            ASSERT_EQ(images[i], sample_.objects[i]) << "object " << i;
        UseEveryOtherReadingCall(h, sample_, intact);
        EXPECT_TRUE(TRCloseHandle(h));
    }

    ScratchFile original_;
    ScratchFile damaged_;
    SampleRecording sample_;
    Bytes bytes_;
    std::vector<ContainerInfo> containers_;
};

TEST_P(DamagedSampleTest, CutAtEveryOffset) {
    for (size_t cut = 0; cut < bytes_.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        const Bytes cutBytes(bytes_.begin(), bytes_.begin() + cut);
        ExpectIntactBefore(cutBytes, cut);
        // Nothing beyond the cut can be invented: what comes back is the
        // start of the recording.
        if (cut >= kFileHeaderBytes) {
            HANDLE h = TRCreateFile(damaged_.c_str(), TRAVIK_ACCESS_READ);
            const std::vector<Bytes> images = ReadObjectImages(h, kReadLimit);
            TRCloseHandle(h);
            ASSERT_LE(images.size(), sample_.objects.size());
            for (size_t i = 0; i < images.size(); ++i) ASSERT_EQ(images[i], sample_.objects[i]);
        }
        if (HasFatalFailure()) return;
    }
}

// Single bytes and short runs of bytes, at offsets all over the file.
TEST_P(DamagedSampleTest, SeededCorruptions) {
    const std::vector<SeededChange> changes = SeededChanges(bytes_, 20240517 + GetParam());
    for (size_t i = 0; i < changes.size(); ++i) {
        const size_t at = changes[i].offset;
        SCOPED_TRACE("change " + std::to_string(i) + " at " + std::to_string(at));
        ExpectIntactBefore(Changed(bytes_, changes[i]), at);
        if (HasFatalFailure()) return;
    }
}

// An object whose header ends its container and whose body should follow in
// a container that cannot be unpacked: the body is not there, and the raw
// bytes of that container must not be handed out as the body. A disk that
// filled up mid-container left such a file.
class SplitObjectTest : public ::testing::Test {
protected:
    const Bytes object_ = MakeObject(1, 48, 3);

    // The file header, a container with the object's header, and behind it
    // the container that should hold the rest.
    Bytes FileWithRestIn(const Bytes& rest) const {
        Bytes file = FileHeaderBytes(0);
        Append(file,
               ContainerBytes(Bytes(object_.begin(), object_.begin() + kBaseHeaderSize), 0, 16));
        Append(file, rest);
        return file;
    }

    HANDLE OpenAtTheObject(const Bytes& file) {
        WriteBytes(path_.path(), file);
        HANDLE h = TRCreateFile(path_.c_str(), TRAVIK_ACCESS_READ);
        EXPECT_NE(h, TRAVIK_INVALID_HANDLE);
        KTRObjectHeaderBase_t header{};
        EXPECT_TRUE(TRPeekObject(h, &header));
        EXPECT_EQ(header.objectSize, 48u);
        return h;
    }

    void ExpectNoBody(HANDLE h) {
        Bytes record(object_.begin(), object_.begin() + kBaseHeaderSize);
        record.resize(48);
        EXPECT_FALSE(TRReadObjectSecure(h, AsHeader(record), record.size()));
        KTRObjectHeaderBase_t header{};
        EXPECT_FALSE(TRPeekObject(h, &header));
        EXPECT_TRUE(TRCloseHandle(h));
    }

    ScratchFile path_;
};

TEST_F(SplitObjectTest, RestInAContainerThatTheFileCutsShort) {
    Bytes rest = ContainerBytes(Bytes(object_.begin() + kBaseHeaderSize, object_.end()), 0, 32);
    Put32(rest, 8, 32 + 4096);
    HANDLE h = OpenAtTheObject(FileWithRestIn(rest));
    ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
    ExpectNoBody(h);
}

// Loading the comment attributes between the peek and the read moves the
// reader away and back: the way back meets the damaged container again.
TEST_F(SplitObjectTest, RestInADamagedContainerAfterLoadingTheAttributes) {
    const Bytes rest = ContainerBytes(Bytes(object_.begin(), object_.begin() + 32), 2, 32);
    Bytes file = FileWithRestIn(rest);
    Bytes comment = MakeObject(65, 64, 0);
    std::fill(comment.begin() + kBaseHeaderSize, comment.end(), 0);
    Put32(comment, 40, 16);  // text length: "a", 0, "b", 0
    Put32(comment, 48, 'a');
    Put32(comment, 56, 'b');
    const Bytes comments = ContainerBytes(comment, 0, 64);
    Put64(file, kIndexOffsetAt, file.size());  // indexOffset: the comment part follows
    Put32(file, kCommentSizeAt, static_cast<uint32_t>(comments.size()));
    Append(file, comments);
    Put64(file, kFileSizeAt, file.size());

    HANDLE h = OpenAtTheObject(file);
    ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
    uint32_t count = 0;
    ASSERT_TRUE(TRGetNumCommentAttributes(h, &count));
    EXPECT_EQ(count, 1u);
    ExpectNoBody(h);
}

INSTANTIATE_TEST_SUITE_P(StoredAndDeflated, DamagedSampleTest, ::testing::Values(0u, 6u),
                         [](const auto& info) {
                             return info.param == 0 ? std::string("Stored") : "Deflated";
                         });

}  // namespace
}  // namespace travik_test
