// repair of files damaged in one, two and ten places, with and without
// their index: every object of every intact container comes back in order,
// and the loss report names exactly the lost byte ranges. What to expect is
// worked out from the sample's own containers with zlib.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "CliHarness.h"
#include "FormatConstants.h"
#include "TestFiles.h"

namespace {

using travik_cli_test::ObjectPlace;
using travik_cli_test::ObjectSummary;
using travik_cli_test::Quote;
using travik_cli_test::Result;
using travik_cli_test::Tool;
using travik_test::ReadBytes;
using travik_test::ScratchFile;
using Bytes = std::vector<uint8_t>;

// Damages a known recording, runs repair on it and compares the surviving objects and the loss
// report with a prediction. Sample holds a file's bytes with the containers and objects found in
// them; from one list of damaged containers, Damaged builds the broken file and Expect the
// prediction, so a change to how one treats a Kind needs the same change in the other. The list
// must name containers in ascending order, because Damaged works through it from the back.
// RepairTest shares one Sample among its tests, while the long-object test builds its own from a
// file with objects that span several containers.
enum class Kind {
    Deflate,      // bytes of the compressed data changed
    Header,       // the container header names another type
    Zeroed,       // a range inside the data zeroed
    Removed,      // the whole container taken out of the file
    ZeroedAcross  // a zeroed range from this container into the next
};

// Copies with memcpy because the offset need not be aligned for a 64-bit read. The value is taken
// in the machine's own byte order, and the caller must make sure that eight bytes follow `at`.
uint64_t Get64(const Bytes& bytes, size_t at) {
    uint64_t value;
    std::memcpy(&value, &bytes[at], 8);
    return value;
}
void Put64(Bytes& bytes, size_t at, uint64_t value) {
    std::memcpy(&bytes[at], &value, 8);
}
void Put32(Bytes& bytes, size_t at, uint32_t value) {
    std::memcpy(&bytes[at], &value, 4);
}

// A lost range as the report gives it.
struct Lost {
    // Offsets in the damaged file, where `to` is the first byte after the range. A container taken
    // out of the file leaves an empty range, with `from` equal to `to`.
    uint64_t from;
    uint64_t to;
    // Zero for a container that was removed, since none of its bytes are left to count.
    uint32_t containers;
    // Counts cuts, not objects: an object that reaches past both ends of the range adds two.
    uint64_t objectsCut;
    bool operator==(const Lost& other) const {
        return std::tie(from, to, containers, objectsCut) ==
               std::tie(other.from, other.to, other.containers, other.objectsCut);
    }
};
// gtest prints the lists through this when a comparison fails.
std::ostream& operator<<(std::ostream& out, const Lost& lost) {
    return out << lost.from << "-" << lost.to << " (" << lost.containers << " containers, "
               << lost.objectsCut << " cut)";
}

std::vector<Lost> LossesOf(const std::string& json) {
    std::vector<Lost> losses;
    // Searching on from at + 1 steps past the match just handled, so the loop ends after the last
    // one.
    for (size_t at = json.find("{\"from\": "); at != std::string::npos;
         at = json.find("{\"from\": ", at + 1)) {
        Lost lost{};
        // %llu needs exactly this type, which uint64_t is not on every platform.
        unsigned long long from, to, cut;
        unsigned containers;
        // An entry counts when all four numbers are read. {"from": 100, "to": 250, "containers":
        // 2, "objectsCut": 1 becomes {100, 250, 2, 1}; whatever follows the last number is
        // ignored.
        if (std::sscanf(json.c_str() + at,
                        "{\"from\": %llu, \"to\": %llu, \"containers\": %u, \"objectsCut\": %llu",
                        &from, &to, &containers, &cut) == 4) {
            lost = {from, to, containers, cut};
            losses.push_back(lost);
        }
    }
    return losses;
}

// A file written by the library, with its containers and objects worked out
// with zlib.
struct Sample {
    explicit Sample(const std::string& path)
        : bytes(ReadBytes(path)),
          objects(travik_cli_test::ReadObjects(path)),
          containers(travik_cli_test::DataContainers(bytes)),
          places(travik_cli_test::ObjectPlaces(bytes)) {}

    uint64_t Offset(size_t container) const { return containers[container]; }
    // A container reaches to the start of the next, so any gap between them belongs to it. The
    // last one ends at the offset stored at byte 72: with starts 200 and 1000 and 1800 stored
    // there, both are 800 long.
    uint64_t Length(size_t container) const {
        return (container + 1 < containers.size() ? Offset(container + 1)
                                                    : Get64(bytes, 72)) -
               Offset(container);
    }

    // Damages the given containers, each in its own way, leaving the header
    // as it was; `withIndex` false leaves what a killed writer leaves: no
    // trailer, no final header.
    Bytes Damaged(const std::vector<std::pair<size_t, Kind>>& damage, bool withIndex) const {
        // Works on a copy, since other cases still need the sample as it was.
        Bytes file = bytes;
        uint64_t removed = 0;
        // From the back, so that a removal leaves the offsets before it alone.
        for (auto it = damage.rbegin(); it != damage.rend(); ++it) {
            const uint64_t at = Offset(it->first);
            const uint64_t length = Length(it->first);
            switch (it->second) {
                case Kind::Deflate:
                    for (uint64_t i = 0; i < 4; ++i) file[at + length / 2 + i] ^= 0xA5;
                    break;
                case Kind::Header: Put32(file, at + 12, 11); break;
                // The range stays inside the container if that is at least 300 bytes long: 300 / 3
                // + 200 is exactly 300.
                case Kind::Zeroed: std::memset(&file[at + length / 3], 0, 200); break;
                case Kind::ZeroedAcross:
                    // Starts halfway and runs for a full length, so it ends half a length into the
                    // next container. For 10000 bytes at 50000 that is 55000 to 65000, across the
                    // border at 60000. The container must not be the last one.
                    std::memset(&file[at + length / 2], 0, length);
                    break;
                case Kind::Removed:
                    file.erase(file.begin() + static_cast<long>(at),
                               file.begin() + static_cast<long>(at + length));
                    removed += length;
                    break;
            }
        }
        if (!withIndex) {
            // Byte 72 still holds the end from before any removal, so the removed bytes come off
            // it: 900000 less 30000 gives 870000. This has to happen before that field is zeroed
            // below.
            file.resize(Get64(file, 72) - removed);
            Put64(file, 16, 0);
            Put32(file, 32, 0);
            Put64(file, 72, 0);
        }
        return file;
    }

    // What repair must find: the containers lost, each range of them in the
    // damaged file, and the objects that lie wholly in the others.
    void Expect(const std::vector<std::pair<size_t, Kind>>& damage,
                std::vector<ObjectSummary>& kept, std::vector<Lost>& losses) const {
        // A removed container counts as lost too; the second list tells it apart, because it
        // leaves no bytes behind. Results are appended to `kept` and `losses`, so callers pass
        // them in empty.
        std::vector<bool> lost(containers.size(), false);
        std::vector<bool> removed(containers.size(), false);
        for (const auto& [container, kind] : damage) {
            lost[container] = true;
            removed[container] = kind == Kind::Removed;
            if (kind == Kind::ZeroedAcross) lost[container + 1] = true;
        }
        // The extra entry is the end of the data, so that moved[last + 1] is valid for the last
        // container as well.
        std::vector<uint64_t> moved(containers.size() + 1);  // offsets in the damaged file
        uint64_t shift = 0;
        for (size_t c = 0; c < containers.size(); ++c) {
            // Set before the shift grows, so a removed container gets the same place as the one
            // after it. Containers of 100 bytes at 100, 200 and 300 with the second removed move
            // to 100, 200 and 200.
            moved[c] = Offset(c) - shift;
            if (removed[c]) shift += Length(c);
        }
        moved[containers.size()] = Get64(bytes, 72) - shift;
        // The objects cut at each edge of a lost range: one that spans the
        // whole range is cut at both.
        const auto cutAt = [&](size_t first, size_t last) {
            uint64_t cut = 0;
            for (const ObjectPlace& place : places) {
                // For the lost range 5 to 6, an object in containers 4 to 7 counts here and on the
                // next line, one in 4 to 5 counts once, and one that lies wholly in 5 counts not
                // at all.
                cut += place.first < first && place.last >= first;
                cut += place.last > last && place.first <= last;
            }
            return cut;
        };
        for (size_t c = 0; c < containers.size();) {
            if (!lost[c]) {
                ++c;
                continue;
            }
            size_t last = c;
            // Lost neighbours are joined into one range, as after ZeroedAcross. A removed
            // container is never joined: it stands alone, and a range ends before it.
            while (last + 1 < containers.size() && lost[last + 1] && !removed[last + 1] &&
                   !removed[c])
                ++last;
            if (removed[c]) {
                const uint64_t cut = cutAt(c, c);
                // If no object crossed the removed container, nothing in the remaining data shows
                // that it was there, so no loss is expected.
                if (cut) losses.push_back({moved[c], moved[c], 0, cut});
            } else {
                losses.push_back({moved[c], moved[last + 1], uint32_t(last - c + 1), cutAt(c, last)});
            }
            c = last + 1;
        }
        for (size_t i = 0; i < places.size(); ++i) {
            bool whole = true;
            // One lost container is enough to drop an object, however many others it lies in.
            for (size_t c = places[i].first; c <= places[i].last; ++c) whole = whole && !lost[c];
            if (whole) kept.push_back(objects[i]);
        }
    }

    // Has to be declared before `containers` and `places`: members are initialised in the order of
    // declaration, and those two are worked out from it.
    Bytes bytes;
    std::vector<ObjectSummary> objects;
    std::vector<uint64_t> containers;
    // places[i] belongs to objects[i]. Expect relies on this, and the first test asserts that the
    // two lists are equally long.
    std::vector<ObjectPlace> places;
};

class RepairTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ScratchFile path("sample.tlog");
        travik_cli_test::WriteSample(path.path(), 90000);
        // Sample reads everything into memory here, so the scratch file is not needed once this
        // function returns.
        sample_ = new Sample(path.path());
    }
    static void TearDownTestSuite() {
        delete sample_;
        sample_ = nullptr;
    }
    static Sample* sample_;
};
Sample* RepairTest::sample_ = nullptr;

TEST_F(RepairTest, KeepsEveryIntactContainerAndReportsEachLostRange) {
    const size_t n = sample_->containers.size();
    // Keeps the ten damaged places apart. With 40 containers they are 3, 6, 10, 13, 16, 20, 23,
    // 26, 30 and 33, so a zeroed range that runs into the next container does not reach another
    // damaged one.
    ASSERT_GE(n, 40u);
    ASSERT_EQ(sample_->places.size(), sample_->objects.size());
    struct Case {
        std::string name;
        std::vector<std::pair<size_t, Kind>> damage;
    };
    std::vector<Case> cases;
    const char* const kinds[] = {"deflate data", "container header", "zeroed range",
                                 "container removed", "zeroed range across two containers"};
    for (int k = 0; k < 5; ++k) {
        // Converted by value, so kinds[] above must list its names in the order of the enum.
        const Kind kind = static_cast<Kind>(k);
        cases.push_back({std::string("one: ") + kinds[k], {{n / 2, kind}}});
        cases.push_back({std::string("two: ") + kinds[k], {{n / 3, kind}, {2 * n / 3, kind}}});
    }
    std::vector<std::pair<size_t, Kind>> ten;
    // i % 5 runs through 1, 2, 3, 4, 0 twice, so each kind occurs twice, in ascending container
    // order as Damaged needs.
    for (size_t i = 1; i <= 10; ++i) ten.push_back({i * n / 12, static_cast<Kind>(i % 5)});
    cases.push_back({"ten of every kind", ten});

    for (const Case& c : cases) {
        for (bool withIndex : {true, false}) {
            SCOPED_TRACE(c.name + (withIndex ? ", with its index" : ", without an index"));
            std::vector<ObjectSummary> expected;
            std::vector<Lost> expectedLosses;
            sample_->Expect(c.damage, expected, expectedLosses);
            ScratchFile damaged("damaged.tlog");
            travik_test::WriteBytes(damaged.path(), sample_->Damaged(c.damage, withIndex));
            ScratchFile repaired("repaired.tlog");

            const Result result = Tool("repair --json " + Quote(damaged.path()) + " " +
                                       Quote(repaired.path()));
            // Lost data is no failure: repair ends with 0 and tells of the losses in its report.
            ASSERT_EQ(result.status, 0) << result.err;
            EXPECT_EQ(Tool("verify " + Quote(repaired.path())).status, 0);
            const std::vector<ObjectSummary> objects = travik_cli_test::ReadObjects(repaired.path());
            EXPECT_EQ(objects.size(), expected.size());
            EXPECT_TRUE(objects == expected);
            EXPECT_EQ(LossesOf(result.out), expectedLosses) << result.out;
            // Subtracting one holds only while the metadata record is among the objects kept.
            EXPECT_NE(result.out.find("\"objects\": " + std::to_string(expected.size() - 1) + ","),
                      std::string::npos)
                << "the metadata record is not counted as an object\n"
                << result.out;
        }
    }
}

TEST_F(RepairTest, TheTextReportNamesTheRangeTheContainersAndTheObjects) {
    const size_t middle = sample_->containers.size() / 2;
    ScratchFile damaged("damaged.tlog");
    travik_test::WriteBytes(damaged.path(), sample_->Damaged({{middle, Kind::Deflate}}, true));
    ScratchFile repaired("repaired.tlog");
    const Result result =
        Tool("repair " + Quote(damaged.path()) + " " + Quote(repaired.path()));
    ASSERT_EQ(result.status, 0) << result.err;
    // The text is fixed up to the "~"; the number of objects after it is left open.
    const std::string range = "  lost: bytes " + std::to_string(sample_->Offset(middle)) + "-" +
                              std::to_string(sample_->Offset(middle + 1)) + " (1 container, ~";
    EXPECT_NE(result.out.find(range), std::string::npos) << result.out;
    EXPECT_NE(result.out.find(" objects)\n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find(" and 2 attributes from "), std::string::npos) << result.out;
}

// Three environment variables of 400000 bytes, each longer than three
// containers, with more than two containers of CAN frames between them.
void WriteLongObjects(const std::string& path) {
    HANDLE file = TRCreateFile(path.c_str(), TRAVIK_ACCESS_WRITE);
    std::vector<uint8_t> value(400000);
    // Gives 0, 2, 4, 7, 9 and so on, cut to a byte.
    for (size_t i = 0; i < value.size(); ++i) value[i] = static_cast<uint8_t>(i * 7 / 3);
    char name[] = "Blob";
    for (uint32_t i = 0; i < 18000; ++i) {
        KTRCANMessage_t frame;
        std::memset(&frame, 0, sizeof frame);
        frame.header.base = {TRAVIK_OBJECT_SIGNATURE, travik::kObjectHeaderSize, 1, sizeof frame,
                             1};
        frame.header.objectFlags = TRAVIK_TIME_ONE_NANS;
        frame.header.objectTimeStamp = 1000ull * i;
        frame.id = i % 0x800;
        frame.dlc = 8;
        TRWriteObject(file, &frame.header.base);
        // Lets i = 3000, 9000 and 15000 through, which makes three variables with 6000 frames from
        // one to the next.
        if (i % 6000 != 3000) continue;
        KTREnvironmentVariable_t variable;
        std::memset(&variable, 0, sizeof variable);
        // The size covers the structure, the four letters of the name and the data. The 4 must
        // agree with nameLength below, which leaves out the terminating zero.
        variable.header.base = {TRAVIK_OBJECT_SIGNATURE, travik::kObjectHeaderSize, 1,
                                static_cast<uint32_t>(sizeof variable + 4 + value.size()), 7};
        variable.header.objectFlags = TRAVIK_TIME_ONE_NANS;
        variable.header.objectTimeStamp = 1000ull * i;
        variable.nameLength = 4;
        variable.dataLength = static_cast<uint32_t>(value.size());
        variable.name = name;
        variable.data = value.data();
        TRWriteObject(file, &variable.header.base);
    }
    TRCloseHandle(file);
}

TEST(RepairOfLongObjects, AnObjectAcrossContainersIsKeptWholeOrDroppedWhole) {
    ScratchFile path("long.tlog");
    WriteLongObjects(path.path());
    const Sample sample(path.path());
    std::vector<size_t> middles;  // containers inside a long object
    for (const ObjectPlace& place : sample.places) {
        // An object in containers 4 to 7 gives 5. Spanning at least three containers ensures that
        // the one after its first is not also its last.
        if (place.last > place.first + 1) middles.push_back(place.first + 1);
    }
    ASSERT_EQ(middles.size(), 3u);
    // One long object loses a container in its middle; the container after
    // another one is lost, which leaves that one whole.
    size_t after = 0;
    for (size_t i = 0; i < sample.places.size(); ++i) {
        // Finds the first long object and takes the container after its last. With frames filling
        // more than two containers before the next variable, that one is not part of another long
        // object.
        if (sample.places[i].last > sample.places[i].first + 1) after = sample.places[i].last + 1;
        if (after) break;
    }
    // In ascending order: `after` follows the first long object, and middles[2] lies inside the
    // third.
    const std::vector<std::pair<size_t, Kind>> damage = {{after, Kind::Deflate},
                                                         {middles[2], Kind::Zeroed}};
    std::vector<ObjectSummary> expected;
    std::vector<Lost> losses;
    sample.Expect(damage, expected, losses);
    ScratchFile damaged("damaged.tlog");
    travik_test::WriteBytes(damaged.path(), sample.Damaged(damage, true));
    ScratchFile repaired("repaired.tlog");
    const Result result =
        Tool("repair --json " + Quote(damaged.path()) + " " + Quote(repaired.path()));
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(Tool("verify " + Quote(repaired.path())).status, 0);
    const std::vector<ObjectSummary> objects = travik_cli_test::ReadObjects(repaired.path());
    EXPECT_TRUE(objects == expected) << objects.size() << " objects, not " << expected.size();
    EXPECT_EQ(LossesOf(result.out), losses) << result.out;
    size_t longOnes = 0;
    for (const ObjectSummary& object : objects) longOnes += object.type == 7;
    // The first and second long objects survive and the third, which lost a container in its
    // middle, is gone entirely.
    EXPECT_EQ(longOnes, 2u);
}

}  // namespace
