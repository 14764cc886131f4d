// The subcommands that filter, count, cut, split and merge, on files the
// tests write, checked against what the library itself reads from them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "CliHarness.h"
#include "SampleSuite.h"
#include "TestFiles.h"

namespace {

using travik_cli_test::Frame;
using travik_cli_test::Lines;
using travik_cli_test::ObjectKey;
using travik_cli_test::Quote;
using travik_cli_test::ReadKeys;
using travik_cli_test::ReadObjects;
using travik_cli_test::Result;
using travik_cli_test::Tool;
using travik_test::ScratchDirectory;
using travik_test::ScratchFile;

// Runs the filtering, counting, cutting, splitting and merging commands and checks them against
// objects that ReadKeys and ReadObjects take from the same files. Expected results are computed in
// the tests from those objects, so they follow the sample if it changes. The fixture's recording
// is shared and must stay as it is: commands write to scratch files, and the one that names it as
// its output expects a refusal. The merge test writes two files of its own because it needs known
// start times, and the last test compares the tool's help with its man page and completion script.
constexpr uint32_t kFrames = 9000;  // 9 s of frames, several index entries

// Matches the way dump prints a time, with nine digits after the point: 10500000 gives
// "0.010500000". The longest 64-bit value needs 21 characters, so the buffer is large enough.
std::string Seconds(uint64_t ns) {
    char text[32];
    std::snprintf(text, sizeof text, "%llu.%09llu",
                  static_cast<unsigned long long>(ns / 1000000000),
                  static_cast<unsigned long long>(ns % 1000000000));
    return text;
}

// The time that begins each line of dump.
std::vector<std::string> DumpTimes(const std::string& out) {
    std::vector<std::string> times;
    // A line without a space is taken whole, because substr accepts npos as its length.
    for (const std::string& line : Lines(out)) times.push_back(line.substr(0, line.find(' ')));
    return times;
}

class SubcommandTest : public travik_cli_test::SampleSuite<kFrames> {};

TEST_F(SubcommandTest, FiltersTakeWhatTheirOptionsName) {
    // The sample starts at 2024-05-06 07:08:09.250 UTC; frame i lies at
    // (i+1) ms + 17 ns, on channel 1 + i%2 (CAN), 3 (CAN FD) or 1 (error).
    struct Case {
        const char* options;
        std::function<bool(const ObjectKey&)> wanted;
    };
    // Both ends belong to the range, which is also how the ranges of the options are expected to
    // work.
    const auto in = [](int64_t value, int64_t low, int64_t high) {
        return value >= low && value <= high;
    };
    // Values within one option, or given by repeating it, are alternatives; different options must
    // all match. A mask leaves the other bits open, so 0x200/0xF00 takes 0x200 to 0x2FF and also
    // 0x1234. Absolute times count from the start of the sample: 07:08:11.250 is 2 s after
    // 07:08:09.250. The last case matches nothing and must still end with status 0 and an empty
    // dump.
    const Case cases[] = {
        {"--type 100", [](const ObjectKey& k) { return k.type == 100; }},
        {"--type canmessage,73", [](const ObjectKey& k) { return k.type == 1 || k.type == 73; }},
        {"--type 6 --type 100", [](const ObjectKey& k) { return k.type == 6 || k.type == 100; }},
        {"--channel 2", [](const ObjectKey& k) { return k.channel == 2; }},
        {"--channel 2-3 --type 1",
         [&](const ObjectKey& k) { return k.type == 1 && in(k.channel, 2, 3); }},
        {"--channel 1,3", [](const ObjectKey& k) { return k.channel == 1 || k.channel == 3; }},
        {"--id 0x105", [](const ObjectKey& k) { return k.id == 0x105; }},
        {"--id 0x100-0x103,0x80",
         [&](const ObjectKey& k) { return in(k.id, 0x100, 0x103) || k.id == 0x80; }},
        {"--id 0x18DAF110/0x1FFFFFFF", [](const ObjectKey& k) { return k.id == 0x18DAF110; }},
        {"--id 0x200/0xF00", [](const ObjectKey& k) { return (k.id & 0xF00) == 0x200; }},
        {"--id 260", [](const ObjectKey& k) { return k.id == 260; }},
        {"--from 2 --to 3",
         [&](const ObjectKey& k) { return in(int64_t(k.ns), 2000000000, 3000000000); }},
        {"--from 2024-05-06T07:08:11.250Z --to '2024-05-06 07:08:12.25'",
         [&](const ObjectKey& k) { return in(int64_t(k.ns), 2000000000, 3000000000); }},
        {"--from 8.5", [](const ObjectKey& k) { return k.ns >= 8500000000; }},
        {"--to 0.0105", [](const ObjectKey& k) { return k.ns <= 10500000; }},
        {"--channel 3 --from 4 --to 4.1",
         [&](const ObjectKey& k) {
             return k.channel == 3 && in(int64_t(k.ns), 4000000000, 4100000000);
         }},
        {"--from 20", [](const ObjectKey&) { return false; }},
    };
    const std::vector<ObjectKey> keys = ReadKeys(sample_->path());
    ASSERT_GT(keys.size(), kFrames);
    for (const Case& c : cases) {
        std::vector<std::string> expected;
        // Keeps the order of the file, so the comparison also fails if dump prints the right
        // objects in another order.
        for (const ObjectKey& key : keys)
            if (c.wanted(key)) expected.push_back(Seconds(key.ns));
        const Result dump = Tool("dump " + Sample() + " " + c.options);
        ASSERT_EQ(dump.status, 0) << c.options << ": " << dump.err;
        EXPECT_EQ(DumpTimes(dump.out), expected) << c.options;
        // stats counts through the same filter.
        const Result stats = Tool("stats --json " + Sample() + " " + c.options);
        ASSERT_EQ(stats.status, 0) << c.options << ": " << stats.err;
        // The comma ends the number, so a count of 100 is not found in 1000.
        EXPECT_NE(stats.out.find("\"count\": " + std::to_string(expected.size()) + ","),
                  std::string::npos)
            << c.options << ": " << stats.out.substr(0, 200);
    }
}

TEST_F(SubcommandTest, FilterSyntaxErrorsAreUsageErrors) {
    // Reversed ranges, text where a number belongs, an empty mask, a negative channel, month 13
    // and an unknown type. 1.0000000001 has ten decimals, one more than nanoseconds can hold.
    const char* const refused[] = {
        "--id 0x200-0x100",
        "--id x",
        "--id 0x1/",
        "--channel -1",
        "--channel 3-1",
        "--from yesterday",
        "--to 2024-13-01T00:00:00Z",
        "--from 1.0000000001",
        "--type Bogus",
    };
    for (const char* options : refused) {
        const Result dump = Tool("dump " + Sample() + " " + options);
        EXPECT_EQ(dump.status, 2) << options << ": " << dump.out;
        EXPECT_NE(dump.err.find("(see --help)"), std::string::npos) << options << ": " << dump.err;
    }
}

TEST_F(SubcommandTest, TypesListsTheNamesThatTypeTakes) {
    const Result types = Tool("types");
    ASSERT_EQ(types.status, 0) << types.err;
    const std::vector<std::string> lines = Lines(types.out);
    ASSERT_EQ(lines.size(), 134u);
    // A line's index is its type number, here and for 101 below, so a type left out of the listing
    // would move all that follow it.
    EXPECT_EQ(lines[1], "  1 CANMessage");
    EXPECT_EQ(lines[101], "101 CANFDMessage64");
    for (const std::string& line : lines) {
        // The number is padded to three characters and followed by a space, so the name starts at
        // column 4: "  1 CANMessage" and "101 CANFDMessage64".
        const std::string name = line.substr(4);
        // Feeds each listed name back to --type. The status alone is checked, since the sample
        // need not contain every type.
        const Result dump = Tool("dump --limit 1 --type " + name + " " + Sample());
        EXPECT_EQ(dump.status, 0) << name << ": " << dump.err;
    }
}

TEST_F(SubcommandTest, StatsCountsWhatAFullReadFinds) {
    std::map<uint32_t, size_t> byType;
    size_t channelTwo = 0;
    size_t id105 = 0;
    for (const ObjectKey& key : ReadKeys(sample_->path())) {
        ++byType[key.type];
        // The type is compared as well, because a channel number or an id may also occur on
        // objects of another type, which stats lists apart.
        if (key.channel == 2 && key.type == 1) ++channelTwo;
        if (key.id == 0x105 && key.type == 1) ++id105;
    }
    const Result stats = Tool("stats --json --bitrate 500k --gap 0.01 " + Sample());
    ASSERT_EQ(stats.status, 0) << stats.err;
    for (const auto& [type, count] : byType) {
        EXPECT_NE(stats.out.find("{\"type\": " + std::to_string(type) + ", "), std::string::npos);
        const size_t at = stats.out.find("{\"type\": " + std::to_string(type) + ", ");
        // The search begins at this type's entry, so the counts of entries before it cannot match.
        EXPECT_NE(stats.out.find("\"count\": " + std::to_string(count) + ",", at),
                  std::string::npos)
            << "type " << type;
    }
    EXPECT_NE(stats.out.find("{\"bus\": \"CAN\", \"channel\": 2, \"count\": " +
                             std::to_string(channelTwo) + ","),
              std::string::npos);
    // 0x105 comes every 16th frame, on channel 2 (odd frames), 16 ms apart.
    EXPECT_NE(
        stats.out.find("{\"channel\": 2, \"id\": \"0x105\", \"extended\": false, \"count\": " +
                       std::to_string(id105) + ","),
        std::string::npos)
        << stats.out;
    EXPECT_NE(stats.out.find("\"busLoadPercent\": "), std::string::npos);

    const Result text = Tool("stats " + Sample());
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find("  1 CANMessage"), std::string::npos) << text.out;
}

TEST_F(SubcommandTest, CutEqualsTheFilteredDumpOfItsRange) {
    // A range with two ends, one with a type, one without an end, and one with a channel.
    const char* const ranges[] = {"--from 2.5 --to 6", "--from 0 --to 0.2 --type 100", "--from 8.9",
                                  "--to 1 --channel 2"};
    for (const char* range : ranges) {
        ScratchFile cut("cut.tlog");
        const Result made = Tool("cut " + Sample() + " -o " + Quote(cut.path()) + " " + range);
        ASSERT_EQ(made.status, 0) << range << ": " << made.err;
        const Result want = Tool("dump " + Sample() + " " + range);
        // The metadata record comes first in every file made from another.
        const Result got = Tool("dump " + Quote(cut.path()) + " --from 0.000000001");
        EXPECT_EQ(got.out, want.out) << range;
        const Result info = Tool("info --json " + Quote(cut.path()));
        // From here on: what a cut has to carry over although no filter option names it, namely
        // the application, the start of the measurement, the metadata record and the attributes.
        EXPECT_NE(info.out.find("\"application\": {\"id\": 3, \"major\": 2, \"minor\": 1"),
                  std::string::npos)
            << info.out;
        EXPECT_NE(info.out.find("\"measurementStart\": \"2024-05-06"), std::string::npos);
        EXPECT_NE(info.out.find("\"metadata\": [{\"type\": 5, \"length\": 11}]"),
                  std::string::npos);
        EXPECT_NE(info.out.find("\"Driver\": \"Ann\""), std::string::npos);
        EXPECT_EQ(Tool("verify " + Quote(cut.path())).status, 0);
    }
    ScratchFile cut("cut.tlog");
    // Without any filter there is nothing to cut by, which is a usage error.
    EXPECT_EQ(Tool("cut " + Sample() + " -o " + Quote(cut.path())).status, 2);
    EXPECT_EQ(Tool("cut " + Sample() + " -o " + Sample() + " --from 1").status, 2);
}

TEST_F(SubcommandTest, DamageAfterTheSeekFailsInsteadOfEndingTheRangeEarly) {
    ScratchDirectory dir("damaged");
    std::vector<uint8_t> bytes = travik_test::ReadBytes(sample_->path());
    // Two thirds into nine seconds of frames is roughly 6 s, so a reader that starts at 2 s has
    // good data first and meets the damage later.
    bytes[bytes.size() * 2 / 3] ^= 0x55;  // in the data, well after 2 s
    travik_test::WriteBytes(dir / "in.tlog", bytes);
    for (const std::string& command :
         {"cut " + Quote(dir / "in.tlog") + " -o " + Quote(dir / "out.tlog") + " --from 2",
          "dump " + Quote(dir / "in.tlog") + " --from 2",
          "stats " + Quote(dir / "in.tlog") + " --from 2"}) {
        const Result result = Tool(command);
        // Each command has to fail here. Taking the damage for the end of the data would give a
        // short result with status 0.
        EXPECT_EQ(result.status, 1) << command;
        EXPECT_NE(result.err.find("the file is damaged there"), std::string::npos) << result.err;
    }
    // The failed cut may leave neither out.tlog nor a temporary file.
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"in.tlog"});
}

TEST_F(SubcommandTest, SplitThenMergeGivesBackTheObjectsInOrder) {
    const auto original = ReadObjects(sample_->path());
    // One rule for each way to split: by number of objects, by time and by file size.
    const char* const rules[] = {"--objects 2500", "--every 3s", "--size 200k"};
    for (const char* rule : rules) {
        ScratchDirectory parts("parts");
        const Result split =
            Tool("split " + Sample() + " " + rule + " -o " + Quote(parts / "part-%03d.tlog"));
        ASSERT_EQ(split.status, 0) << rule << ": " << split.err;
        const std::vector<std::string> names = parts.Names();
        // At least three parts, so that there is one in the middle as well as a first and a last.
        ASSERT_GT(names.size(), 2u) << rule;
        std::string inputs;
        for (const std::string& name : names) {
            inputs += " " + Quote(parts / name);
            EXPECT_EQ(Tool("verify " + Quote(parts / name)).status, 0) << name;
            const Result attributes = Tool("attr " + Quote(parts / name));
            // Attributes belong to the whole recording, so every part must carry the full set.
            EXPECT_EQ(attributes.out, "Driver = Ann\nNote = caf\u00e9\n") << name;
        }
        if (std::string(rule) == "--every 3s") {
            for (size_t i = 0; i < names.size(); ++i) {
                for (const auto& object : ReadObjects(parts / names[i])) {
                    if (object.type == 65) continue;
                    // Parts keep the times of the original: part 0 holds what lies below 3 s, part
                    // 1 what lies from 3 s to just below 6 s.
                    EXPECT_EQ(object.timeStamp / 3000000000u, i) << names[i];
                }
            }
        }
        ScratchFile merged("merged.tlog");
        const Result merge = Tool("merge" + inputs + " -o " + Quote(merged.path()));
        ASSERT_EQ(merge.status, 0) << merge.err;
        // Also shows that what is repeated in the parts is not repeated in the merged file.
        EXPECT_EQ(ReadObjects(merged.path()), original) << rule;
    }
    // Refused are a name with no place for the part number, one with %s in place of a number, and
    // a split without a rule.
    EXPECT_EQ(Tool("split " + Sample() + " --objects 10 -o x.tlog").status, 2);
    EXPECT_EQ(Tool("split " + Sample() + " --objects 10 -o x-%s.tlog").status, 2);
    EXPECT_EQ(Tool("split " + Sample() + " -o x-%d.tlog").status, 2);
}

// The bulk writers deflate on --threads N threads; the file is the same
// for every N.
TEST_F(SubcommandTest, BulkWritersWriteTheSameFileOnAnyNumberOfThreads) {
    ScratchFile log("sample.log");
    ASSERT_EQ(Tool("export " + Sample() + " --format candump -o " + Quote(log.path())).status, 0);
    // Merging the sample with itself gives every object a partner with an equal time, so the order
    // of ties has to be the same on any number of threads too.
    const std::vector<std::string> commands = {
        "cut " + Sample() + " --from 1 --to 8",
        "split " + Sample() + " --objects 4000",
        "merge " + Sample() + " " + Sample(),
        "import candump " + Quote(log.path()),
    };
    for (const std::string& command : commands) {
        std::vector<std::vector<uint8_t>> files;
        // The empty string leaves the number of threads to the tool.
        for (const char* threads : {" --threads 1", " --threads 4", ""}) {
            ScratchDirectory out("out");
            // rfind with position 0 tests whether the command starts with "split".
            const bool split = command.rfind("split", 0) == 0;
            const std::string name = out / (split ? "part-%d.tlog" : "out.tlog");
            const Result made = Tool(command + threads + " -o " + Quote(name));
            ASSERT_EQ(made.status, 0) << command << threads << ": " << made.err;
            // A split is compared by its first part only.
            const std::string file = split ? out / "part-1.tlog" : name;
            // Read into memory at once, because the directory lasts no longer than this turn of
            // the loop.
            files.push_back(travik_test::ReadBytes(file));
            // Checking the first file is enough, as the other two must equal it.
            if (files.size() == 1) {
                // Objects for more than one container.
                HANDLE h = TRCreateFile(file.c_str(), TRAVIK_ACCESS_READ);
                KTRFileStatistics_t statistics{};
                statistics.statisticsSize = sizeof statistics;
                TRGetFileStatistics(h, &statistics);
                TRCloseHandle(h);
                // With a single container there would be nothing to share out among threads, and
                // equal files would prove little.
                EXPECT_GT(statistics.uncompressedFileSize, 131072u) << command;
            }
        }
        EXPECT_EQ(files[1], files[0]) << command;
        EXPECT_EQ(files[2], files[0]) << command;
    }
    for (const char* wrong : {"0", "65", "two", "-1"}) {
        // x.tlog is a plain relative name, so the refusal has to come before any output is created
        // in the working directory.
        EXPECT_EQ(Tool("cut " + Sample() + " --from 1 -o x.tlog --threads " + wrong).status, 2)
            << wrong;
    }
}

TEST(Merge, InterleavesByAbsoluteTimeAndKeepsInputOrderForEqualTimes) {
    // B starts 1.5 s after A; its frames at 0.5 s steps meet A's at equal
    // absolute times now and then.
    const SYSTEMTIME startA = {2024, 5, 1, 6, 7, 8, 9, 250};
    // The third field of SYSTEMTIME is the day of the week, so both dates are Monday, 6 May.
    // 10.750 less 9.250 gives the 1.5 s.
    const SYSTEMTIME startB = {2024, 5, 1, 6, 7, 8, 10, 750};
    std::vector<Frame> a, b;
    // Every 25 ms from 0 to 9.975 s, with ids 0x100 to 0x103.
    for (uint32_t i = 0; i < 400; ++i) a.push_back({i * 25000000ull, 1, 0x100 + i % 4});
    // i % 3 adds 0, 7 or 14 ns, so every third frame falls on a time that A may also have. On A's
    // clock those are 1.5, 3, 4.5, 6, 7.5 and 9 s; later ones come after A has ended. B's ids
    // start at 0x200, so an id tells which file a frame came from.
    for (uint32_t i = 0; i < 40; ++i) b.push_back({i * 500000000ull + (i % 3) * 7, 1, 0x200 + i});
    ScratchFile fileA("a.tlog");
    ScratchFile fileB("b.tlog");
    // Driver differs between the files and Car does not, which covers both ways in which merge
    // treats attributes.
    travik_cli_test::WriteFrames(fileA.path(), startA, a, {{L"Driver", L"Ann"}, {L"Car", L"7"}});
    travik_cli_test::WriteFrames(fileB.path(), startB, b, {{L"Driver", L"Bob"}, {L"Car", L"7"}});

    struct Expected {
        uint64_t ns;
        size_t input;
        size_t index;
        uint32_t id;
        uint16_t channel;
    };
    std::vector<Expected> expected;
    for (size_t i = 0; i < a.size(); ++i) expected.push_back({a[i].ns, 0, i, a[i].id, 1});
    // B's times move onto A's clock, and its channel 1 becomes 5: the offset of 4 applies to the
    // second input and leaves the first as it was.
    for (size_t i = 0; i < b.size(); ++i)
        expected.push_back({b[i].ns + 1500000000ull, 1, i, b[i].id, 5});
    std::sort(expected.begin(), expected.end(), [](const Expected& x, const Expected& y) {
        // At equal times the earlier input goes first. The index makes the order complete, which
        // std::sort needs because it does not keep equal elements in place.
        return std::tie(x.ns, x.input, x.index) < std::tie(y.ns, y.input, y.index);
    });

    ScratchFile merged("merged.tlog");
    const Result merge = Tool("merge " + Quote(fileA.path()) + " " + Quote(fileB.path()) +
                              " --channel-offset 4 -o " + Quote(merged.path()));
    ASSERT_EQ(merge.status, 0) << merge.err;
    const std::vector<ObjectKey> keys = ReadKeys(merged.path());
    ASSERT_EQ(keys.size(), expected.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(keys[i].ns, expected[i].ns) << i;
        EXPECT_EQ(keys[i].id, expected[i].id) << i;
        EXPECT_EQ(keys[i].channel, expected[i].channel) << i;
    }
    const Result info = Tool("info --json " + Quote(merged.path()));
    EXPECT_NE(info.out.find("\"measurementStart\": \"2024-05-06T07:08:09.250"), std::string::npos)
        << info.out;
    const Result attributes = Tool("attr " + Quote(merged.path()));
    // An attribute on which the files disagree appears once for each, with the path in front; one
    // on which they agree appears once without a path.
    EXPECT_EQ(attributes.out,
              fileA.path() + ": Driver = Ann\n" + fileB.path() + ": Driver = Bob\nCar = 7\n")
        << attributes.out;

    // The later file first, with an explicit channel map.
    const Result mapped = Tool("merge " + Quote(fileB.path()) + " " + Quote(fileA.path()) +
                               " --channel-map 1:1=9 -o " + Quote(merged.path()));
    ASSERT_EQ(mapped.status, 0) << mapped.err;
    const std::vector<ObjectKey> remapped = ReadKeys(merged.path());
    ASSERT_EQ(remapped.size(), expected.size());
    for (const ObjectKey& key : remapped) EXPECT_EQ(key.channel, key.id >= 0x200 ? 9 : 1);
    // The merged recording starts with the earlier file whatever the order of the arguments, so
    // A's first frame is still at 0.
    EXPECT_EQ(remapped.front().ns, 0u);
}

}  // namespace

namespace {

// Every subcommand that travik --help lists has its place in the man page
// and in the bash completion.
TEST(Help, ManPageAndCompletionNameEverySubcommand) {
    const Result help = Tool("--help");
    ASSERT_EQ(help.status, 0);
    const auto read = [](const std::string& path) {
        const std::vector<uint8_t> bytes = travik_test::ReadBytes(path);
        return std::string(bytes.begin(), bytes.end());
    };
    const std::string manual = read(std::string(TRAVIK_SOURCE_DIR) + "/docs/man/travik.1");
    const std::string completion =
        read(std::string(TRAVIK_SOURCE_DIR) + "/tools/travik-completion.bash");
    const std::string marker = "local commands=\"";
    const size_t start = completion.find(marker) + marker.size();
    // The spaces at both ends let the first and last commands be found as whole words, like those
    // between them.
    const std::string commands =
        " " + completion.substr(start, completion.find('"', start) - start) + " ";
    const std::vector<std::string> lines = Lines(help.out);
    const auto first = std::find(lines.begin(), lines.end(), "commands:");
    ASSERT_NE(first, lines.end());
    size_t listed = 0;
    // The list ends at the first line that is not indented by two spaces.
    for (auto line = first + 1; line != lines.end() && line->rfind("  ", 0) == 0; ++line) {
        // In "  cut FILE" the next space is at 5, and 5 - 2 gives the three letters of "cut".
        const std::string name = line->substr(2, line->find(' ', 2) - 2);
        ++listed;
        // The man page uses .BI for a command followed by arguments and .B for one that stands
        // alone.
        EXPECT_TRUE(manual.find(".BI \"" + name + " ") != std::string::npos ||
                    manual.find(".B " + name + "\n") != std::string::npos)
            << name;
        EXPECT_NE(commands.find(" " + name + " "), std::string::npos) << commands << name;
        EXPECT_EQ(Tool(name + " --help").status, 0) << name;
    }
    // Fails when the loop found no commands or too few, and has to be raised along with each new
    // subcommand.
    EXPECT_EQ(listed, 14u);
}

}  // namespace
