// One life of a recording, run again and again with one fault put in at a
// different place each time: the Nth allocation of the library fails, or
// the Nth call of the file stream, once or from then on, for N = 1, 2, ...
// until the life goes by without the fault striking.
//
// The life: a file is created and written across containers, with
// variable-length objects, a flush, metadata records and attributes, and
// closed; it is read back, searched by time, read from a restore point,
// and its attributes and metadata are read; then one attribute is set in
// modify mode. Each run must not crash or leak, every result must be honest
// and the file must stay sound: it reads back a prefix of what the writer
// was told was written, at least up to the last flush that succeeded, all of
// it when closing returned 1.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "FaultInjection.h"
#include "LayoutBytes.h"
#include "RecordHeader.h"
#include "SampleRecording.h"
#include "TestFiles.h"
#include "travik.h"

namespace travik_test {
namespace {

using travik_fault::InLibrary;

constexpr uint32_t kObjects = 260;
constexpr uint32_t kFlushAfter = 100;
constexpr uint64_t kTimeStep = 1000;

struct Attribute {
    std::wstring name;
    std::wstring value;
};

struct Record {
    std::string data;
    uint8_t type;
};

// What the host of the life was told, and what the file then held.
struct Life {
    bool created = false;
    std::vector<Bytes> written;  // images of the host objects written, in order
    size_t writtenAtFlush = 0;   // of those, the ones before the last flush that succeeded
    std::vector<Attribute> attributes;
    std::vector<Record> records;
    int closed = 0;

    std::vector<Bytes> found;  // images of the host objects the file holds
    std::vector<Attribute> foundAttributes;
    std::vector<Record> foundRecords;
};

// Metadata chunks, and the index and comment objects of the trailer, which
// a reader meets as objects when closing could not rewrite the header.
bool IsLibraryObject(const Bytes& image) {
    const uint32_t type = Get32(image, 12);
    const uint32_t source = Get32(image, 32);
    return type == 115 ||
           (type == 65 && (source == TRAVIK_APPTEXT_COMMENT || source == TRAVIK_APPTEXT_METADATA));
}

// Object i: mostly fixed-size objects of 1000 bytes, every seventh an
// Ethernet frame, whose payload the library copies itself.
struct HostObject {
    Bytes fixed;
    KTREthernetFrame_t frame{};
    std::vector<uint8_t> payload;

    explicit HostObject(uint32_t i) {
        if (i % 7 != 3) {
            fixed = MakeObject(1, 1000, i, kObjectHeaderSize, TRAVIK_TIME_ONE_NANS, kTimeStep * i);
            return;
        }
        payload.resize(40 + i % 50);
        for (size_t k = 0; k < payload.size(); ++k) payload[k] = static_cast<uint8_t>(i + 3 * k);
        travik::FillRecordHeader(frame.header, 71, 64 + static_cast<uint32_t>(payload.size()),
                                 kTimeStep * i);
        frame.channel = 1;
        frame.payloadLength = static_cast<uint16_t>(payload.size());
        frame.payload = payload.data();
    }
    KTRObjectHeaderBase_t* Header() { return fixed.empty() ? &frame.header.base : AsHeader(fixed); }
    Bytes Image() { return ObjectImage(Header(), fixed.empty() ? sizeof frame : fixed.size()); }
};

std::wstring AttributeValue(const std::wstring& name, HANDLE h) {
    wchar_t buffer[64] = {};
    uint32_t size = sizeof buffer;
    if (!TRGetCommentAttributeString(h, name.c_str(), buffer, &size)) return L"(none)";
    return buffer;
}

int CollectRecord(const char* data, uint32_t length, uint8_t type, void* records) {
    static_cast<std::vector<Record>*>(records)->push_back({std::string(data, length), type});
    return 1;
}

// Reads the file without faults: what it holds.
void Inspect(const std::string& path, const std::vector<Attribute>& names, Life& life) {
    life.found.clear();
    life.foundAttributes.clear();
    life.foundRecords.clear();
    HANDLE h = TRCreateFile(path.c_str(), TRAVIK_ACCESS_READ);
    ASSERT_NE(h, TRAVIK_INVALID_HANDLE) << "a created file keeps its header";
    for (Bytes& image : ReadObjectImages(h, 10 * kObjects)) {
        if (!IsLibraryObject(image)) life.found.push_back(std::move(image));
    }
    for (const Attribute& a : names) {
        const std::wstring value = AttributeValue(a.name, h);
        if (value != L"(none)") life.foundAttributes.push_back({a.name, value});
    }
    TREnumMetadata(h, CollectRecord, &life.foundRecords);
    TRCloseHandle(h);
}

template <typename T>
bool IsPrefix(const std::vector<T>& part, const std::vector<T>& whole) {
    return part.size() <= whole.size() && std::equal(part.begin(), part.end(), whole.begin());
}

bool operator==(const Attribute& a, const Attribute& b) {
    return a.name == b.name && a.value == b.value;
}

bool operator==(const Record& a, const Record& b) {
    return a.data == b.data && a.type == b.type;
}

// Whether every element of part occurs in whole, in the same order.
template <typename T>
bool IsSubsequence(const std::vector<T>& part, const std::vector<T>& whole) {
    auto at = whole.begin();
    for (const T& element : part) {
        at = std::find(at, whole.end(), element);
        if (at == whole.end()) return false;
        ++at;
    }
    return true;
}

void WriteFile(const std::string& path, Life& life) {
    HANDLE h = InLibrary([&] { return TRCreateFile(path.c_str(), TRAVIK_ACCESS_WRITE); });
    life.created = h != TRAVIK_INVALID_HANDLE;
    if (!life.created) return;
    const Record records[] = {{std::string(5000, 'm'), 7}, {"{\"rig\":3}", 1}};
    const Attribute attributes[] = {{L"Driver", L"Test bench 3"}, {L"Route", L"A9"}};
    for (uint32_t i = 0; i < kObjects; ++i) {
        HostObject object(i);
        const Bytes image = object.Image();
        if (InLibrary([&] { return TRWriteObject(h, object.Header()); })) {
            life.written.push_back(image);
        }
        if (i == kFlushAfter && InLibrary([&] { return TRFlushFileBuffers(h, 3); })) {
            life.writtenAtFlush = life.written.size();
        }
        if (i % 100 == 50) {
            const Record& r = records[i / 100 % 2];
            if (InLibrary(
                    [&] { return TRWriteMetadata(h, r.data.data(), r.data.size(), r.type); })) {
                life.records.push_back(r);
            }
        }
    }
    for (const Attribute& a : attributes) {
        if (InLibrary(
                [&] { return TRSetCommentAttributeString(h, a.name.c_str(), a.value.c_str()); })) {
            life.attributes.push_back(a);
        }
    }
    life.closed = InLibrary([&] { return TRCloseHandle(h); });
}

void CheckWrittenFile(const std::string& path, Life& life) {
    if (!life.created) {
        EXPECT_FALSE(FileExists(path)) << "a failed create leaves no file";
        return;
    }
    Inspect(path, {{L"Driver", L""}, {L"Route", L""}}, life);
    EXPECT_TRUE(IsPrefix(life.found, life.written))
        << life.found.size() << " of " << life.written.size() << " objects";
    EXPECT_GE(life.found.size(), life.writtenAtFlush) << "up to the last flush";
    EXPECT_TRUE(IsSubsequence(life.foundRecords, life.records));
    EXPECT_TRUE(IsSubsequence(life.foundAttributes, life.attributes));
    if (life.closed) {
        EXPECT_EQ(life.found.size(), life.written.size()) << "closing returned 1";
        EXPECT_EQ(life.foundRecords.size(), life.records.size());
        EXPECT_EQ(life.foundAttributes.size(), life.attributes.size());
    }
}

// Reads the file under the fault; whatever a call reports as done must be
// what the file holds.
void ReadFile(const std::string& path, const Life& life) {
    HANDLE h = InLibrary([&] { return TRCreateFile(path.c_str(), TRAVIK_ACCESS_READ); });
    if (h == TRAVIK_INVALID_HANDLE) return;
    const auto readNext = [&](Bytes& image) {
        KTRObjectHeaderBase_t header{};
        for (;;) {
            if (!InLibrary([&] { return TRPeekObject(h, &header); })) return false;
            if (header.objectSize > (1u << 20)) return false;
            std::vector<uint64_t> record((std::max<size_t>(header.objectSize, 96) + 7) / 8);
            auto* object = reinterpret_cast<KTRObjectHeaderBase_t*>(record.data());
            *object = header;
            if (!InLibrary([&] { return TRReadObjectSecure(h, object, record.size() * 8); })) {
                return false;
            }
            image = ObjectImage(object, record.size() * 8);
            InLibrary([&] { return TRFreeObject(h, object); });
            if (!IsLibraryObject(image)) return true;
        }
    };

    size_t next = 0;
    Bytes image;
    while (next < 20 && readNext(image)) {
        ASSERT_LT(next, life.found.size());
        EXPECT_EQ(image, life.found[next]) << "object " << next;
        ++next;
    }

    uint32_t point = 0;
    if (next == 20 && InLibrary([&] { return TRSetRestorePoint(h, &point); })) {
        std::vector<Bytes> first;
        while (first.size() < 3 && readNext(image)) first.push_back(image);
        if (InLibrary([&] { return TRMoveToRestorePoint(h, point); })) {
            for (const Bytes& again : first) {
                if (!readNext(image)) break;
                EXPECT_EQ(image, again) << "read again from the restore point";
            }
        }
    }

    const uint64_t target = kTimeStep * 150 + 1;
    if (InLibrary([&] { return TRSeekTime(h, target, nullptr, nullptr, 0); }) && readNext(image)) {
        const auto match = std::find_if(life.found.begin(), life.found.end(),
                                        [&](const Bytes& b) { return Get64(b, 24) >= target; });
        ASSERT_NE(match, life.found.end());
        EXPECT_EQ(image, *match) << "the first object at or after the time searched";
    }

    for (const Attribute& a : life.foundAttributes) {
        wchar_t buffer[64] = {};
        uint32_t size = sizeof buffer;
        if (InLibrary(
                [&] { return TRGetCommentAttributeString(h, a.name.c_str(), buffer, &size); })) {
            EXPECT_EQ(std::wstring(buffer), a.value);
        }
    }
    std::vector<Record> records;
    InLibrary([&] { return TREnumMetadata(h, CollectRecord, &records); });
    EXPECT_TRUE(IsSubsequence(records, life.foundRecords));
    EXPECT_EQ(InLibrary([&] { return TRCloseHandle(h); }), 1);
}

void ModifyFile(const std::string& path, const Life& life) {
    HANDLE h = InLibrary([&] { return TRCreateFile(path.c_str(), TRAVIK_ACCESS_MODIFY); });
    if (h == TRAVIK_INVALID_HANDLE) return;
    const bool set =
        InLibrary([&] { return TRSetCommentAttributeString(h, L"Added", L"later"); }) != 0;
    const int closed = InLibrary([&] { return TRCloseHandle(h); });

    const travik_fault::FaultsPaused paused;
    Life after;
    std::vector<Attribute> names = life.foundAttributes;
    names.push_back({L"Added", L""});
    Inspect(path, names, after);
    EXPECT_EQ(after.found, life.found) << "modifying leaves the objects alone";
    if (closed && set) {
        std::vector<Attribute> expected = life.foundAttributes;
        expected.push_back({L"Added", L"later"});
        EXPECT_EQ(after.foundAttributes, expected);
    }
}

void LiveOnce(Life& life) {
    ScratchFile path;
    WriteFile(path.path(), life);
    {
        const travik_fault::FaultsPaused paused;
        CheckWrittenFile(path.path(), life);
    }
    if (!life.created || ::testing::Test::HasFailure()) return;
    ReadFile(path.path(), life);
    ModifyFile(path.path(), life);
}

// Runs the life once with the fault that plan(n) makes, for n = 1, 2, ...
// until the fault no longer strikes; returns the number of runs.
template <typename Plan, typename Struck>
uint64_t LiveWithEveryFault(Plan plan, Struck struck) {
    {
        // A first life without faults: the library's first use may take
        // memory it keeps.
        Life life;
        LiveOnce(life);
        EXPECT_EQ(life.closed, 1);
    }
    uint64_t n = 1;
    for (;; ++n) {
        SCOPED_TRACE("fault at call " + std::to_string(n));
        const int64_t liveBefore = travik_fault::LiveAllocations();
        bool struckThisTime = false;
        {
            plan(n);
            Life life;
            LiveOnce(life);
            struckThisTime = struck();
            plan(0);
        }
        if (::testing::Test::HasFailure()) break;
        EXPECT_EQ(travik_fault::LiveAllocations(), liveBefore) << "nothing leaks";
        if (!struckThisTime) break;
    }
    return n;
}

struct AllocationLoop {
    const char* name;
    bool persistent;
};

class AllocationFaultTest : public ::testing::TestWithParam<AllocationLoop> {};

TEST_P(AllocationFaultTest, EveryFailingAllocationLeavesASoundFileAndHonestResults) {
    const bool persistent = GetParam().persistent;
    const uint64_t runs = LiveWithEveryFault(
        [&](uint64_t n) {
            travik_fault::PlanAllocationFault({n, persistent});
        },
        [] { return travik_fault::AllocationFaultStruck(); });
    RecordProperty("failure_points", std::to_string(runs - 1));
    std::printf("%s: %llu failure points\n", GetParam().name,
                static_cast<unsigned long long>(runs - 1));
}

INSTANTIATE_TEST_SUITE_P(Loops, AllocationFaultTest,
                         ::testing::Values(AllocationLoop{"Once", false},
                                           AllocationLoop{"FromThenOn", true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct StreamLoop {
    const char* name;
    travik_fault::StreamFault fault;
};

class StreamFaultTest : public ::testing::TestWithParam<StreamLoop> {};

TEST_P(StreamFaultTest, EveryFailingStreamCallLeavesASoundFileAndHonestResults) {
    travik_fault::StreamFault fault = GetParam().fault;
    const uint64_t runs = LiveWithEveryFault(
        [&](uint64_t n) {
            fault.plan.at = n;
            travik_fault::PlanStreamFault(n == 0 ? travik_fault::StreamFault{} : fault);
        },
        [] { return travik_fault::StreamFaultStruck(); });
    RecordProperty("failure_points", std::to_string(runs - 1));
    std::printf("%s: %llu failure points\n", GetParam().name,
                static_cast<unsigned long long>(runs - 1));
}

using travik_fault::StreamEffect;
constexpr unsigned kWrites = travik_fault::kWrite | travik_fault::kCommit;

INSTANTIATE_TEST_SUITE_P(
    Loops, StreamFaultTest,
    ::testing::Values(
        StreamLoop{"EioOnce", {travik_fault::kEveryCall, StreamEffect::Eio, {0, false}}},
        StreamLoop{"EioFromThenOn", {travik_fault::kEveryCall, StreamEffect::Eio, {0, true}}},
        StreamLoop{"NoSpaceOnce", {kWrites, StreamEffect::NoSpace, {0, false}}},
        StreamLoop{"NoSpaceFromThenOn", {kWrites, StreamEffect::NoSpace, {0, true}}},
        StreamLoop{"ShortWriteOnce", {travik_fault::kWrite, StreamEffect::ShortWrite, {0, false}}},
        StreamLoop{"ShortWriteFromThenOn",
                   {travik_fault::kWrite, StreamEffect::ShortWrite, {0, true}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace travik_test
