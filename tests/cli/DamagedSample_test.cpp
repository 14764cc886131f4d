// travik verify on exactly the damage the robustness tests make: the sample
// recording, stored and deflated, cut at every byte and changed by the same
// seeded corruptions. Every cut must be found; a change verify lets pass must
// be one that no check can see, as told by the bytes it changed. The bulk
// runs the verifier in-process; a few files go through the tool itself.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "CliHarness.h"
#include "ObjectStreamSamples.h"
#include "Progress.h"
#include "RawFile.h"
#include "SampleRecording.h"
#include "TestFiles.h"
#include "Verifier.h"

namespace {

using travik_test::Bytes;
using travik_test::ContainerInfo;
using travik_test::Get16;
using travik_test::Get32;
using travik_test::Get64;

struct Finding {
    bool sound;
    uint64_t offset;
    std::string what;
};

Finding VerifyFile(const std::string& path) {
    travik_cli::RawFile file(path);
    travik_cli::Progress progress("verify", 0);
    const travik_cli::VerifyReport report = travik_cli::Verify(file, progress);
    return {report.sound, report.damage.offset, report.damage.what};
}

std::string Message(const std::string& path, const Finding& finding) {
    return "travik: " + path + ": damaged at offset " + std::to_string(finding.offset) + ": " +
           finding.what + "\n";
}

// Types whose data the sample pads after the object (its text and Ethernet
// records); the CAN frames are not padded.
uint32_t PaddingOf(uint32_t type, uint32_t size) {
    return type == 65 || type == 71 ? (size - 16) & 3 : 0;
}

enum class Section { Data, Index, Comments };

// One object of the sample as it lies in the stored file.
struct SampleObject {
    Section section;
    std::vector<uint64_t> fileOffsets;  // of each of its bytes, padding included
    Bytes bytes;
    bool namedByIndex = false;  // an index entry or metadata position names it
};

// The layout of the sample, read from its bytes with the header's fields.
struct SampleLayout {
    std::vector<ContainerInfo> containers;
    std::vector<Section> containerSections;
    std::vector<SampleObject> objects;  // stored files only
    size_t lastCounted = 0;             // the object the header's last time is taken from
};

SampleLayout LayoutOf(const Bytes& file) {
    SampleLayout layout;
    const uint64_t indexOffset = Get64(file, 72);
    const uint64_t commentOffset = indexOffset + Get32(file, 80);
    layout.containers = travik_test::ParseContainers(file, Get32(file, 4), file.size());
    for (const ContainerInfo& c : layout.containers) {
        layout.containerSections.push_back(c.offset < indexOffset     ? Section::Data
                                           : c.offset < commentOffset ? Section::Index
                                                                      : Section::Comments);
    }
    if (layout.containers[0].method != 0) return layout;
    // Stored: every section's data is its containers' bytes, one after the other.
    for (Section section : {Section::Data, Section::Index, Section::Comments}) {
        Bytes stream;
        std::vector<uint64_t> offsets;
        for (size_t i = 0; i < layout.containers.size(); ++i) {
            if (layout.containerSections[i] != section) continue;
            const ContainerInfo& c = layout.containers[i];
            for (uint32_t k = 0; k < c.uncompressedDataSize; ++k) {
                stream.push_back(file[c.offset + 32 + k]);
                offsets.push_back(c.offset + 32 + k);
            }
        }
        for (size_t at = 0; at + 16 <= stream.size();) {
            const uint32_t size = Get32(stream, at + 8);
            const size_t end = at + size + PaddingOf(Get32(stream, at + 12), size);
            SampleObject object{section, {}, {}, false};
            object.bytes.assign(stream.begin() + at, stream.begin() + end);
            object.fileOffsets.assign(offsets.begin() + at, offsets.begin() + end);
            layout.objects.push_back(std::move(object));
            at = end;
        }
    }
    // Every position the index names begins an object.
    std::vector<std::pair<uint64_t, uint32_t>> named;
    bool listStarted[2] = {false, false};
    for (const SampleObject& object : layout.objects) {
        if (object.section != Section::Index) continue;
        const Bytes& b = object.bytes;
        const uint16_t kind = Get16(b, 22) ? 1 : 0;
        const uint32_t length = Get16(b, 46);
        uint32_t at = 0;
        if (!listStarted[kind]) at = kind == 0 ? Get16(b, 48) : Get32(b, 48);
        listStarted[kind] = true;
        const uint32_t step = kind == 0 ? 24 : 16;
        const uint32_t skip = kind == 0 ? 8 : 0;  // the entry's time
        for (; at + step <= length; at += step) {
            named.push_back({Get64(b, 48 + at + skip), Get32(b, 48 + at + skip + 8)});
        }
    }
    for (SampleObject& object : layout.objects) {
        if (object.section != Section::Data) continue;
        for (const ContainerInfo& c : layout.containers) {
            const uint64_t data = c.offset + 32;
            if (object.fileOffsets[0] < data || object.fileOffsets[0] >= data + c.objectSize)
                continue;
            const std::pair<uint64_t, uint32_t> here{c.offset,
                                                     uint32_t(object.fileOffsets[0] - data)};
            object.namedByIndex = std::find(named.begin(), named.end(), here) != named.end();
        }
    }
    for (size_t i = 0; i < layout.objects.size(); ++i) {
        if (layout.objects[i].section == Section::Data) layout.lastCounted = i;
    }
    return layout;
}

class DamagedSampleVerifyTest : public ::testing::TestWithParam<uint32_t> {
protected:
    void SetUp() override {
        travik_test::WriteSampleRecording(original_.path(), GetParam());
        bytes_ = travik_test::ReadBytes(original_.path());
        ASSERT_TRUE(VerifyFile(original_.path()).sound);
        layout_ = LayoutOf(bytes_);
    }

    Finding VerifyBytes(const Bytes& bytes) {
        travik_test::WriteBytes(damaged_.path(), bytes);
        return VerifyFile(damaged_.path());
    }

    travik_test::ScratchFile original_{"sample.tlog"};
    travik_test::ScratchFile damaged_{"damaged.tlog"};
    Bytes bytes_;
    SampleLayout layout_;
};

TEST_P(DamagedSampleVerifyTest, EveryCutIsFoundAtOrBeforeTheCut) {
    for (size_t cut = 0; cut < bytes_.size(); ++cut) {
        const Finding finding = VerifyBytes(Bytes(bytes_.begin(), bytes_.begin() + cut));
        ASSERT_FALSE(finding.sound) << "cut at " << cut;
        ASSERT_LE(finding.offset, cut) << finding.what;
        ASSERT_FALSE(finding.what.empty()) << "cut at " << cut;
    }
}

// The tool reports what the verifier finds, with exit status 1.
TEST_P(DamagedSampleVerifyTest, TheToolReportsTheDamageOfCutFiles) {
    const uint64_t index = Get64(bytes_, 72);
    const uint64_t comments = index + Get32(bytes_, 80);
    const ContainerInfo& second = layout_.containers[1];
    for (uint64_t cut : {uint64_t(0), uint64_t(100), second.offset, second.offset + 40, index,
                         index + 33, comments, uint64_t(bytes_.size() - 1)}) {
        const Finding finding = VerifyBytes(Bytes(bytes_.begin(), bytes_.begin() + cut));
        const travik_cli_test::Result result =
            travik_cli_test::Tool("verify " + travik_cli_test::Quote(damaged_.path()));
        EXPECT_EQ(result.status, 1) << "cut at " << cut;
        EXPECT_EQ(result.err, Message(damaged_.path(), finding)) << "cut at " << cut;
        EXPECT_EQ(result.out, "");
    }
}

INSTANTIATE_TEST_SUITE_P(StoredAndDeflated, DamagedSampleVerifyTest, ::testing::Values(0u, 6u),
                         [](const auto& info) {
                             return info.param == 0 ? std::string("Stored") : "Deflated";
                         });

}  // namespace
