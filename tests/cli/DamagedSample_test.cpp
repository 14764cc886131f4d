// travik verify on exactly the damage the robustness tests make: the sample
// recording, stored and deflated, cut at every byte and changed by the same
// seeded corruptions. Every cut must be found; a change verify lets pass must
// be one that no check can see, as told by the bytes it changed. The bulk
// runs the verifier in-process; a few files go through the tool itself.
#include <gtest/gtest.h>
#include <signal.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "CliHarness.h"
#include "LayoutBytes.h"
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

// Why verify cannot see the change, when it cannot: a field that nothing
// checks, or data that no check covers. Empty when the change is visible.
class Invisibility {
public:
    Invisibility(const Bytes& original, const SampleLayout& layout)
        : original_(original), layout_(layout) {}

    std::string Of(const Bytes& changed) const {
        std::vector<size_t> at;
        for (size_t i = 0; i < original_.size(); ++i) {
            if (changed[i] != original_[i]) at.push_back(i);
        }
        if (at.empty()) return "no byte changed";
        if (at.back() < travik_test::kFileHeaderBytes) return InHeader(changed, at);
        for (const ContainerInfo& c : layout_.containers) {
            const uint64_t data = c.offset + 32;
            if (at.front() >= data && at.back() < c.offset + c.objectSize && c.method != 0) {
                return InflatesTheSame(changed, c);
            }
        }
        for (size_t i = 0; i < layout_.objects.size(); ++i) {
            const SampleObject& object = layout_.objects[i];
            std::vector<size_t> inObject;
            for (size_t p : at) {
                const auto found =
                    std::find(object.fileOffsets.begin(), object.fileOffsets.end(), p);
                if (found == object.fileOffsets.end()) break;
                inObject.push_back(size_t(found - object.fileOffsets.begin()));
            }
            if (inObject.size() == at.size()) return InObject(changed, i, inObject);
        }
        return "";
    }

private:
    // Fields that only tell who wrote the file, and the start's day of week,
    // which the calendar does not use; a level that keeps its containers' method.
    // A later writer's version number is read by the same rules as the
    // library's own.
    std::string InHeader(const Bytes& changed, const std::vector<size_t>& at) const {
        for (size_t p : at) {
            if (p >= 8 && p < 12 && Get32(changed, 8) >= travik_test::kApiNumber) continue;
            const bool level =
                p == 13 && changed[13] <= 9 && (changed[13] == 0) == (original_[13] == 0);
            if (p != 12 && p != 14 && p != 15 && p != 36 && p != 44 && p != 45 && !level) return "";
        }
        return "version, application, day of week of the start or compression level in the header";
    }

    // A deflate stream may change where inflating does not look (the level
    // bits of its header, the unused bits of its last byte).
    std::string InflatesTheSame(const Bytes& changed, const ContainerInfo& c) const {
        auto inflate = [&](const Bytes& file) {
            Bytes data(c.uncompressedDataSize);
            uLongf produced = data.size();
            const int result =
                uncompress(data.data(), &produced, file.data() + c.offset + 32, c.objectSize - 32);
            return result == Z_OK && produced == data.size() ? data : Bytes();
        };
        return inflate(changed) == inflate(original_) ? "deflate data that inflate the same" : "";
    }

    // Inside a stored object: the data of a host record and the header
    // fields no check reads, a character of an attribute, the index interval.
    std::string InObject(const Bytes& changed, size_t index, const std::vector<size_t>& at) const {
        const SampleObject& object = layout_.objects[index];
        Bytes now = object.bytes;
        for (size_t k : at) now[k] = changed[object.fileOffsets[k]];
        const Bytes& was = object.bytes;
        const uint32_t size = Get32(was, 8);
        auto all = [&](auto unseen) { return std::all_of(at.begin(), at.end(), unseen); };
        switch (object.section) {
            case Section::Data:
                if (Get32(was, 12) == 65 && Get32(was, 32) == 2) {
                    return all([&](size_t k) { return k >= 48 && k < size; })
                               ? "bytes of a metadata record"
                               : "";
                }
                return all([&](size_t k) { return UnseenInHostObject(index, now, k); })
                           ? "data or unchecked header fields of a host record"
                           : "";
            case Section::Comments:
                return all([&](size_t k) { return k >= 48 && k < size; }) &&
                               CommentsStayInOrder(index, now)
                           ? "a character of an attribute that keeps the names in order"
                           : "";
            case Section::Index:
                return &object == FirstIndexObject() &&
                               all([](size_t k) { return k >= 52 && k < 56; })
                           ? "the index interval in the list header"
                           : "";
        }
        return "";
    }

    // The header's last object time counts whole milliseconds.
    static uint64_t Milliseconds(const Bytes& object) {
        const uint32_t flags = Get32(object, 16);
        const uint64_t stamp = Get64(object, 24);
        return ((flags & 1) ? stamp * 10000 : (flags & 2) ? stamp : 0) / 1000000;
    }

    bool UnseenInHostObject(size_t index, const Bytes& now, size_t k) const {
        const Bytes& was = layout_.objects[index].bytes;
        const bool named = layout_.objects[index].namedByIndex;
        const bool last = index == layout_.lastCounted;
        const uint32_t type = Get32(was, 12);
        const uint32_t size = Get32(was, 8);
        if (k < 4 || (k >= 8 && k < 12) || k >= size) return false;  // signature, size, padding
        if (k < 6) return !last && Get16(now, 4) <= size;            // header size
        if (k < 8 || (k >= 20 && k < 24)) return true;               // header version, header words
        if (k < 16) {
            const uint32_t newType = Get32(now, 12);
            return newType != 10 && newType != 65 && newType != 115;
        }
        if (k < 32) {  // time fields: the index names the object, or its time is the last
            const bool indexTimeKept = !named || (Get64(now, 24) == Get64(was, 24) &&
                                                  (Get32(now, 16) & 1) == (Get32(was, 16) & 1));
            return indexTimeKept && (!last || Milliseconds(now) == Milliseconds(was));
        }
        if (type == 65) {  // source, reserved, text length, reserved, text
            const uint32_t source = Get32(now, 32);
            return (k >= 36 && k < 40) || k >= 44 || (k < 36 && source != 0 && source != 2);
        }
        if (type == 71) return k < 54 || k >= 56;  // all but the payload length
        return true;
    }

    // The names of the attributes, with one attribute's bytes replaced.
    bool CommentsStayInOrder(size_t index, const Bytes& now) const {
        std::vector<std::vector<uint32_t>> names;
        for (size_t i = 0; i < layout_.objects.size(); ++i) {
            if (layout_.objects[i].section != Section::Comments) continue;
            const Bytes& text = i == index ? now : layout_.objects[i].bytes;
            std::vector<uint32_t> zeros;
            std::vector<uint32_t> name;
            for (size_t k = 48; k + 4 <= Get32(text, 8); k += 4) {
                if (Get32(text, k) == 0) {
                    zeros.push_back(uint32_t(k));
                } else if (zeros.empty()) {
                    name.push_back(Get32(text, k));
                }
            }
            if (zeros.size() != 2 || zeros[1] != Get32(text, 8) - 4) return false;
            names.push_back(name);
        }
        for (size_t i = 1; i < names.size(); ++i) {
            if (!(names[i - 1] < names[i])) return false;
        }
        return true;
    }

    const SampleObject* FirstIndexObject() const {
        for (const SampleObject& object : layout_.objects) {
            if (object.section == Section::Index) return &object;
        }
        return nullptr;
    }

    const Bytes& original_;
    const SampleLayout& layout_;
};

class DamagedSampleVerifyTest : public ::testing::TestWithParam<uint32_t> {
protected:
    void SetUp() override {
        sample_ = travik_test::WriteSampleRecording(original_.path(), GetParam());
        bytes_ = travik_test::ReadBytes(original_.path());
        ASSERT_TRUE(VerifyFile(original_.path()).sound);
        layout_ = LayoutOf(bytes_);
    }

    Finding VerifyBytes(const Bytes& bytes) {
        travik_test::WriteBytes(damaged_.path(), bytes);
        return VerifyFile(damaged_.path());
    }

    // Objects of the data containers that end at or before offset.
    size_t ObjectsBefore(uint64_t offset) const {
        size_t objects = 0;
        for (size_t i = 0; i < sample_.objectsPerContainer.size(); ++i) {
            if (travik_test::EndOf(layout_.containers[i]) <= offset)
                objects += sample_.objectsPerContainer[i];
        }
        return objects;
    }

    travik_test::ScratchFile original_{"sample.tlog"};
    travik_test::SampleRecording sample_;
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

// The changes of the robustness tests: verify finds each one, unless the
// changed bytes are of a kind that no check can see.
TEST_P(DamagedSampleVerifyTest, FindsEveryChangeItCanSee) {
    const Invisibility invisibility(bytes_, layout_);
    const std::vector<travik_test::SeededChange> changes =
        travik_test::SeededChanges(bytes_, 20240517 + GetParam());
    for (size_t i = 0; i < changes.size(); ++i) {
        const Bytes changed = travik_test::Changed(bytes_, changes[i]);
        const Finding finding = VerifyBytes(changed);
        if (!finding.sound) {
            EXPECT_LE(finding.offset, bytes_.size()) << finding.what;
            continue;
        }
        const std::string why = invisibility.Of(changed);
        EXPECT_NE(why, "") << "change " << i << " at " << changes[i].offset << " of "
                           << changes[i].replacement.size() << " bytes passes verify";
    }
}

std::vector<Bytes> ObjectsOf(const std::string& path) {
    HANDLE h = TRCreateFile(path.c_str(), TRAVIK_ACCESS_READ);
    if (h == TRAVIK_INVALID_HANDLE) return {};
    std::vector<Bytes> objects = travik_test::ReadObjectImages(h, 100000);
    TRCloseHandle(h);
    return objects;
}

// Repairs in by the tool; the result must pass verify.
std::vector<Bytes> Repaired(const std::string& in) {
    travik_test::ScratchFile out("repaired.tlog");
    const travik_cli_test::Result result = travik_cli_test::Tool(
        "repair " + travik_cli_test::Quote(in) + " " + travik_cli_test::Quote(out.path()));
    EXPECT_EQ(result.status, 0) << result.err;
    const Finding finding = VerifyFile(out.path());
    EXPECT_TRUE(finding.sound) << Message(out.path(), finding);
    return ObjectsOf(out.path());
}

// Cut where any container begins, in the data or the trailing sections: the
// repaired file holds the objects of the complete containers, byte for byte,
// metadata chunks included.
TEST_P(DamagedSampleVerifyTest, RepairOfACutAtEveryContainerKeepsTheCompleteContainers) {
    for (const ContainerInfo& container : layout_.containers) {
        SCOPED_TRACE("cut at " + std::to_string(container.offset));
        travik_test::WriteBytes(damaged_.path(),
                                Bytes(bytes_.begin(), bytes_.begin() + container.offset));
        const std::vector<Bytes> objects = Repaired(damaged_.path());
        const size_t whole = ObjectsBefore(container.offset);
        ASSERT_EQ(objects.size(), whole);
        for (size_t i = 0; i < whole; ++i) ASSERT_EQ(objects[i], sample_.objects[i]) << i;
    }
}

// A writer killed while it records, flushing with TRFlushFileBuffers(3)
// every so many objects: the repaired file holds every object of the
// containers that reached the file whole, and at least those flushed.
TEST_P(DamagedSampleVerifyTest, RepairOfAKilledWriterKeepsTheCompleteContainers) {
    constexpr uint32_t kFlushEvery = 64;
    constexpr uint32_t kObjectSize = 56;
    constexpr uint32_t kMaxObjects = 200000;
    std::mt19937 random(4711 + GetParam());
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        travik_test::ScratchFile path("killed.tlog");
        travik_test::Child child = travik_test::Start([&](int reports) {
            return travik_test::RecordFlushing(path.path(), GetParam(), kObjectSize, kFlushEvery,
                                               kMaxObjects, reports);
        });
        ASSERT_GT(child.pid, 0);
        const uint32_t flushes = std::uniform_int_distribution<uint32_t>(1, 40)(random);
        uint32_t flushed = 0;
        for (uint32_t i = 0; i < flushes; ++i) {
            if (read(child.reports, &flushed, sizeof flushed) != sizeof flushed) break;
        }
        std::this_thread::sleep_for(
            std::chrono::microseconds(std::uniform_int_distribution<int>(0, 2000)(random)));
        kill(child.pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child.pid, &status, 0), child.pid);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended before it was killed";
        for (uint32_t later : travik_test::Reports(child.reports)) flushed = later;
        close(child.reports);

        const Bytes killed = travik_test::ReadBytes(path.path());
        ASSERT_FALSE(VerifyFile(path.path()).sound);
        uint64_t whole = 0;
        for (const ContainerInfo& c :
             travik_test::ParseContainers(killed, travik_test::kFileHeaderBytes, killed.size())) {
            if (travik_test::EndOf(c) <= killed.size()) whole += c.uncompressedDataSize;
        }
        const std::vector<Bytes> objects = Repaired(path.path());
        EXPECT_EQ(objects.size(), whole / kObjectSize);
        EXPECT_GE(objects.size(), flushed);
        for (uint32_t i = 0; i < objects.size(); ++i)
            ASSERT_EQ(objects[i], travik_test::Numbered(i, kObjectSize)) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(StoredAndDeflated, DamagedSampleVerifyTest, ::testing::Values(0u, 6u),
                         [](const auto& info) {
                             return info.param == 0 ? std::string("Stored") : "Deflated";
                         });

}  // namespace
