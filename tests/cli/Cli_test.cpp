// The travik tool as its users run it: every subcommand on files the tests
// write, checking what it prints, its exit status and the files it makes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "CliHarness.h"
#include "FormatConstants.h"
#include "SampleSuite.h"
#include "TestFiles.h"

namespace {

using travik_cli_test::Lines;
using travik_cli_test::Quote;
using travik_cli_test::Result;
using travik_cli_test::Tool;
using travik_test::ReadBytes;
using travik_test::ScratchFile;
using travik_test::WriteBytes;

// The fixed figures below hang on this number. Frames lie 1 ms apart, so 12000 of them give the
// duration of 12.000 s, the 12 index entries and the 1714 CAN FD frames that
// InfoShowsHeaderTrailerAndAnnotations expects.
constexpr uint32_t kFrames = 12000;  // enough for several containers

// Overwrites eight bytes in place, in the host's byte order. memcpy lets the offset be unaligned;
// nothing checks the range, so at + 8 must not pass the end of bytes.
void Put64(std::vector<uint8_t>& bytes, size_t at, uint64_t value) {
    std::memcpy(&bytes[at], &value, 8);
}
// The same for a four-byte field, with the same duty on the caller to stay inside bytes.
void Put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    std::memcpy(&bytes[at], &value, 4);
}

// The tests put Sample() into command lines and give sample_->path() to the library helpers. None
// of them writes to the sample: damage and attribute changes are made on copies, so the expected
// values hold in whatever order the tests run.
class CliTest : public travik_cli_test::SampleSuite<kFrames> {};

// Pins the exit statuses the other tests rely on: 0 for success, 2 for a wrong command line and 1
// for a file that cannot be used.
TEST(CliConventions, HelpVersionAndUsageErrors) {
    struct Case {
        const char* arguments;
        int status;
        // This and inErr are searched for as substrings. An empty one matches any output, so a
        // case can leave a stream unchecked.
        const char* inOut;
        const char* inErr;
    };
    // The cases that pair a bad argument with f.tlog expect 2 and not 1, so arguments are judged
    // before the file is opened. The two /nonexistent cases show the status that a failed open
    // gives.
    const Case cases[] = {
        {"--help", 0, "usage: travik COMMAND", ""},
        {"--version", 0, "travik 1.0.0", ""},
        {"", 2, "usage:", ""},
        {"frobnicate", 2, "", "travik: unknown command \"frobnicate\""},
        {"info", 2, "", "travik: missing argument"},
        {"info a b", 2, "", "too many arguments"},
        {"dump --limit x f.tlog", 2, "", "--limit must be a whole number"},
        {"dump --type Bogus f.tlog", 2, "", "unknown object type \"Bogus\""},
        {"export f.tlog", 2, "", "--format is missing"},
        {"export f.tlog --format xml", 2, "", "unknown format \"xml\""},
        {"import candump x.log", 2, "", "-o FILE is missing"},
        {"verify --bogus f.tlog", 2, "", "unknown option --bogus"},
        {"info /nonexistent/f.tlog", 1, "", "travik: /nonexistent/f.tlog: cannot open"},
        {"dump /nonexistent/f.tlog", 1, "", "travik: /nonexistent/f.tlog: cannot open"},
    };
    for (const Case& c : cases) {
        const Result result = Tool(c.arguments);
        EXPECT_EQ(result.status, c.status) << c.arguments;
        EXPECT_NE(result.out.find(c.inOut), std::string::npos) << c.arguments << "\n" << result.out;
        EXPECT_NE(result.err.find(c.inErr), std::string::npos) << c.arguments << "\n" << result.err;
    }
    for (const char* command :
         {"info", "dump", "export", "import", "verify", "repair", "attr", "meta", "demo"}) {
        const Result result = Tool(std::string(command) + " --help");
        EXPECT_EQ(result.status, 0) << command;
        // rfind from position 0 can match nowhere but at the start, so this is a test for a
        // prefix. The same idiom recurs throughout these tests.
        EXPECT_EQ(result.out.rfind(std::string("usage: travik ") + command, 0), 0u) << result.out;
    }
}

TEST_F(CliTest, InfoShowsHeaderTrailerAndAnnotations) {
    const Result result = Tool("info " + Sample());
    ASSERT_EQ(result.status, 0) << result.err;
    // Size and object count are taken from the file's statistics instead of literals, so they
    // follow the sample when its compressed size changes.
    const KTRFileStatistics_t statistics = travik_cli_test::Statistics(sample_->path());
    // The times belong together: a start at 07:08:09.250 plus 12000 frames of 1 ms gives the last
    // object at 07:08:21.250. The 11 metadata bytes are the text "channel map".
    for (const std::string& expected :
         {std::string("format version:     5050600"),
          std::string("application:        3, version 2.1.0"), std::string("compression level:  6"),
          "file size:          " + std::to_string(statistics.fileSize) + " bytes",
          "objects:            " + std::to_string(statistics.objectCount),
          std::string("measurement start:  2024-05-06T07:08:09.250Z"),
          std::string("last object:        2024-05-06T07:08:21.250Z"),
          std::string("duration:           12.000 s"), std::string("index entries:      12"),
          std::string("metadata records:   1 (11 bytes)"), std::string("comment attributes: 2"),
          std::string("  Driver = Ann"), std::string("  Note = caf\xC3\xA9")}) {
        // The added newline ties the match to the end of the line, so "index entries:      12"
        // does not pass on an output of 120.
        EXPECT_NE(result.out.find(expected + "\n"), std::string::npos) << expected << "\n"
                                                                       << result.out;
    }
    // The listing by type has to be asked for with --types, as the next run does.
    EXPECT_EQ(result.out.find("objects by type"), std::string::npos);

    const Result types = Tool("info --types --json " + Sample());
    ASSERT_EQ(types.status, 0) << types.err;
    EXPECT_NE(types.out.find("\"objectCount\": " + std::to_string(statistics.objectCount)),
              std::string::npos);
    EXPECT_NE(types.out.find("{\"type\": 73, \"name\": \"CANErrorFrameExt\", \"count\": 1}"),
              std::string::npos)
        << types.out;
    // Every seventh frame is CAN FD, the first at 7 ms and the second at 14 ms: 12000 / 7 = 1714,
    // remainder 2.
    EXPECT_NE(types.out.find("{\"type\": 100, \"name\": \"CANFDMessage\", \"count\": 1714}"),
              std::string::npos);
    EXPECT_NE(types.out.find("\"attributes\": {\"Driver\": \"Ann\", \"Note\": \"caf\xC3\xA9\"}"),
              std::string::npos);
}

TEST_F(CliTest, InfoWarnsWhereTheFileDoesNotMatchItsHeader) {
    const std::vector<uint8_t> bytes = ReadBytes(sample_->path());
    const uint64_t size = bytes.size();
    const std::vector<uint64_t> containers = travik_cli_test::DataContainers(bytes);
    uint64_t indexOffset;
    // The eight bytes at offset 72 of the file header hold the offset of the index section.
    std::memcpy(&indexOffset, &bytes[72], 8);
    std::vector<uint8_t> longer = bytes;
    // resize appends ten zero bytes after the comment section; the size stated in the header stays
    // as it was.
    longer.resize(bytes.size() + 10);
    std::vector<uint8_t> misplaced = bytes;
    // Moves the stated index position to 20 bytes before the end, less than one 32-byte container
    // header, so the sections it announces would run past the file.
    Put64(misplaced, 72, size - 20);
    std::vector<uint8_t> unreadableIndex = bytes;
    // Spoils the first byte of the index container's signature. Sizes and offsets still agree with
    // the header, so the fault shows up when the section is read.
    unreadableIndex[indexOffset] = 'X';
    // Three whole data containers behind a header whose file size (16), object count (32) and
    // index offset (72) are zero, the state Crashed builds further down.
    std::vector<uint8_t> neverClosed(bytes.begin(), bytes.begin() + containers[3]);
    Put64(neverClosed, 16, 0);
    Put32(neverClosed, 32, 0);
    Put64(neverClosed, 72, 0);
    const struct {
        std::string name;
        std::vector<uint8_t> file;
        std::string warning;
    } cases[] = {
        {"cut", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 3000),
         "the file is 3000 bytes, " + std::to_string(size - 3000) + " fewer than the " +
             std::to_string(size) + " its header states: it was cut short"},
        {"longer", longer,
         "the file is " + std::to_string(size + 10) + " bytes, 10 more than the " +
             std::to_string(size) + " its header states"},
        {"sections past the end", misplaced,
         "the index and comment sections that the header places at "},
        {"index unreadable", unreadableIndex, "the index section cannot be read: "},
        {"never closed", neverClosed, "its writer never closed it"},
    };
    // Each damaged file still gets its report on standard output. The warning makes the status 1,
    // in the text form and in JSON alike.
    for (const auto& c : cases) {
        ScratchFile file("info.tlog");
        WriteBytes(file.path(), c.file);
        const Result text = Tool("info " + Quote(file.path()));
        EXPECT_EQ(text.status, 1) << c.name;
        // The newline in front makes the warning start a line. c.warning may be just the beginning
        // of the message, since several cases leave the rest open.
        EXPECT_NE(text.out.find("\nwarning: " + c.warning), std::string::npos) << c.name << "\n"
                                                                               << text.out;
        const Result json = Tool("info --json " + Quote(file.path()));
        EXPECT_EQ(json.status, 1) << c.name;
        // The opening bracket in the pattern requires the expected warning to be the first in the
        // array.
        EXPECT_NE(json.out.find("\"warnings\": [\"" + c.warning), std::string::npos) << json.out;
    }
    // The counterpart: an undamaged file keeps the warnings key, with an empty array, and gives
    // status 0.
    const Result sound = Tool("info --json " + Sample());
    EXPECT_EQ(sound.status, 0);
    EXPECT_NE(sound.out.find("\"warnings\": []"), std::string::npos) << sound.out;
}

TEST_F(CliTest, DumpDecodesFiltersAndLimits) {
    const Result head = Tool("dump --limit 5 " + Sample());
    ASSERT_EQ(head.status, 0) << head.err;
    const std::vector<std::string> lines = Lines(head.out);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0].rfind("0.000000000  65 AppText", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("text=\"channel map\""), std::string::npos);
    // Frame n lies at n ms plus 17 ns; the nine decimals show that dump keeps the nanoseconds.
    EXPECT_EQ(lines[1],
              "0.001000017   1 CANMessage              48  channel=1 dir=Rx id=0x100 dlc=8 "
              "data=0001040910192431");

    // The window takes in the frames at 4.000017, 5.000017 and 6.000017 ms. The next, at 7.000017
    // ms, lies beyond 6.5 ms, which leaves three.
    const Result remote = Tool("dump --from 0.004 --to 0.0065 --type CANMessage " + Sample());
    ASSERT_EQ(remote.status, 0) << remote.err;
    const std::vector<std::string> picked = Lines(remote.out);
    ASSERT_EQ(picked.size(), 3u) << remote.out;
    EXPECT_NE(picked[0].find("id=0x103 dlc=8 remote=1"), std::string::npos) << picked[0];
    EXPECT_NE(picked[2].find("id=0x18DAF110 extended=1"), std::string::npos) << picked[2];

    // A seek from a late index entry, read to the end of the file.
    const Result late = Tool("dump --from 11.5 --type CANErrorFrameExt " + Sample());
    // The one error frame lies at 10 ms, long before 11.5 s. A filter that matches nothing is a
    // success with no output, not an error.
    EXPECT_EQ(late.status, 0) << late.err;
    EXPECT_EQ(late.out, "");

    // Types can be given by number as well as by name, several at a time. The limit counts the
    // objects that pass the filter: the two printed are those at 7 and 14 ms, not the first two of
    // the file.
    const Result json = Tool("dump --json --type 100,6 --limit 2 " + Sample());
    ASSERT_EQ(json.status, 0) << json.err;
    const std::vector<std::string> objects = Lines(json.out);
    ASSERT_EQ(objects.size(), 2u);
    // DLC 13 stands for 32 bytes in CAN FD, and the data run from 06 to 25 hex, which is 32 bytes.
    // The UTC time is the start's .250 s plus 7.000017 ms, giving .257000017.
    EXPECT_EQ(
        objects[0],
        "{\"time\": 0.007000017, \"utc\": \"2024-05-06T07:08:09.257000017Z\", \"type\": 100, "
        "\"name\": \"CANFDMessage\", \"size\": 120, "
        "\"fields\": "
        "{\"channel\": 3, \"dir\": \"Rx\", \"id\": \"0x206\", \"dlc\": 13, \"fdFlags\": \"0x3\", "
        "\"data\": \"060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F202122232425\"}}");
    EXPECT_EQ(
        objects[1].rfind("{\"time\": 0.014000017, \"utc\": \"2024-05-06T07:08:09.264000017Z\", "
                         "\"type\": 100",
                         0),
        0u)
        << objects[1];
    // The value is expected in quotes: JSON output gives the variable's 49 as a string, not as a
    // number.
    const Result variable = Tool("dump --json --type EnvironmentVariable --limit 1 " + Sample());
    EXPECT_NE(variable.out.find("\"name\": \"Speed\", \"value\": \"49\""), std::string::npos)
        << variable.out;
}

TEST_F(CliTest, ExportWritesCsvAndJsonLinesForEveryObject) {
    const size_t objects = travik_cli_test::ReadObjects(sample_->path()).size();
    ScratchFile csv("out.csv");
    ASSERT_EQ(Tool("export " + Sample() + " --format csv -o " + Quote(csv.path())).status, 0);
    // Pointer and length come from two separate reads. The first temporary lives until the end of
    // this declaration, so its data are still there when the string copies them.
    std::string text(reinterpret_cast<const char*>(ReadBytes(csv.path()).data()),
                     ReadBytes(csv.path()).size());
    std::vector<std::string> rows = Lines(text);
    // One row for each object and one for the column names.
    ASSERT_EQ(rows.size(), objects + 1);
    // The columns of the types in the order first met: the metadata chunk
    // (65), a CAN frame (1), then the others.
    EXPECT_EQ(rows[0].rfind("time,time_ns,utc,type,type_name,size,source,text,channel,flags,dlc,"
                            "id,data,",
                            0),
              0u)
        << rows[0];
    // Counts commas, one fewer than there are columns; comparing commas with commas below needs no
    // correction.
    const size_t columns = std::count(rows[0].begin(), rows[0].end(), ',');
    for (const std::string& row : rows) {
        // A quoted field may hold commas of its own, so counting them would mislead for such a
        // row. Those rows are left out.
        if (row.find('"') == std::string::npos) {
            EXPECT_EQ(std::count(row.begin(), row.end(), ','), columns) << row;
        }
    }
    // Every row has all columns, and those its type lacks stay empty. After the text come 14
    // commas: five for channel to data and nine for the columns of types met later.
    EXPECT_EQ(
        rows[1],
        "0.000000000,0,2024-05-06T07:08:09.250000000Z,65,AppText,67,2,channel map,,,,,,,,,,,,,,");
    // Source and text are empty for a CAN frame. The id is decimal here: 256 is the 0x100 that
    // dump prints for the same frame. time_ns repeats the time as whole nanoseconds.
    EXPECT_EQ(rows[2],
              "0.001000017,1000017,2024-05-06T07:08:09.251000017Z,1,CANMessage,48,,,1,0,8,256,"
              "0001040910192431,,,,,,,,,");

    // Without -o the export goes to standard output. JSON lines have no heading row, so the count
    // equals the number of objects.
    const Result jsonl = Tool("export " + Sample() + " --format jsonl");
    ASSERT_EQ(jsonl.status, 0) << jsonl.err;
    EXPECT_EQ(Lines(jsonl.out).size(), objects);
}

TEST_F(CliTest, ExportCandumpWritesAbsoluteTimesAndEveryKindOfFrame) {
    const Result result = Tool("export " + Sample() + " --format candump");
    ASSERT_EQ(result.status, 0) << result.err;
    const std::vector<std::string> lines = Lines(result.out);
    ASSERT_EQ(lines.size(), kFrames);  // every frame, no variables or metadata
    // 2024-05-06T07:08:09.250Z is 1714979289.250.
    EXPECT_EQ(lines[0], "(1714979289.251000) can0 100#0001040910192431");
    // A remote frame carries no data; R8 gives its DLC of 8.
    EXPECT_EQ(lines[3], "(1714979289.254000) can1 103#R8");
    // Eight hex digits mark an extended identifier, three a standard one. The digits therefore
    // have to be padded.
    EXPECT_EQ(lines[5], "(1714979289.256000) can1 18DAF110#2324272C333C4754");
    // Two hash signs mark a CAN FD frame. The single digit after them, here 1, holds its flags,
    // and the data begin with the 06 that follows.
    EXPECT_EQ(lines[6],
              "(1714979289.257000) can2 "
              "206##1060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F202122232425");
    // The sample's one error frame, the tenth frame. Bit 0x20000000 of the identifier marks it as
    // an error frame, as in SocketCAN.
    EXPECT_EQ(lines[9], "(1714979289.260000) can0 20000080#0000080000000000");
}

TEST(CliCandump, ImportThenExportGivesTheSameLinesAndLog2longReadsThem) {
    // Covers standard and extended identifiers, empty data, remote frames with and without a
    // length, CAN FD with 3 and with 64 bytes, an error frame and identifier 0. The lines must be
    // spelled just as the exporter spells them, with upper-case hex and six decimals, because the
    // result is compared byte for byte.
    const std::string log =
        "(1436509052.249713) can0 123#DEADBEEF\n"
        "(1436509052.250001) can1 1F334455#1122334455667788\n"
        "(1436509052.250002) can0 7FF#\n"
        "(1436509052.251000) can0 123#R\n"
        "(1436509052.251500) can2 456#R3\n"
        "(1436509052.252000) can0 12345678##1112233\n"
        "(1436509052.253000) can3 "
        "0A1##3000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F"
        "202122232425262728292A2B2C2D2E2F303132333435363738393A3B3C3D3E3F\n"
        "(1436509052.254000) can0 20000004#0004000000000000\n"
        "(1436509053.000000) can0 000#00\n";
    ScratchFile input("in.log");
    WriteBytes(input.path(), std::vector<uint8_t>(log.begin(), log.end()));
    ScratchFile imported("imported.tlog");
    const Result import =
        Tool("import candump " + Quote(input.path()) + " -o " + Quote(imported.path()));
    ASSERT_EQ(import.status, 0) << import.err;
    EXPECT_EQ(Tool("verify " + Quote(imported.path())).status, 0);

    const KTRFileStatistics_t statistics = travik_cli_test::Statistics(imported.path());
    // One object for each of the nine log lines.
    EXPECT_EQ(statistics.objectCount, 9u);
    EXPECT_EQ(statistics.applicationId, 84);
    // The start has whole milliseconds, so the first frame's .249713 is cut to .249. The remaining
    // 713 microseconds must be kept in the frame's own time, or the export below could not give
    // them back.
    const SYSTEMTIME start = statistics.measurementStartTime;  // 2015-07-10T06:17:32.249Z
    EXPECT_EQ(std::vector<int>({start.wYear, start.wMonth, start.wDay, start.wHour, start.wMinute,
                                start.wSecond, start.wMilliseconds}),
              std::vector<int>({2015, 7, 10, 6, 17, 32, 249}));
    // With a name, attr prints the value alone. The import records the input path as it was given
    // on the command line.
    EXPECT_EQ(Tool("attr " + Quote(imported.path()) + " 'Imported from'").out,
              "candump log " + input.path() + "\n");

    ScratchFile exported("exported.log");
    ASSERT_EQ(
        Tool("export " + Quote(imported.path()) + " --format candump -o " + Quote(exported.path()))
            .status,
        0);
    const std::vector<uint8_t> again = ReadBytes(exported.path());
    // Compares the complete text, the last newline included.
    EXPECT_EQ(std::string(again.begin(), again.end()), log);

    // The checks above have already run when the test is skipped here, and a failure among them
    // still counts. What follows needs the external program.
    if (std::system("command -v log2long >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "log2long (Debian package can-utils) is not installed: the check that "
                        "can-utils reads the export is skipped";
    }
    ScratchFile longForm("long.txt");
    ASSERT_EQ(std::system(
                  ("log2long <" + Quote(exported.path()) + " >" + Quote(longForm.path())).c_str()),
              0);
    const std::vector<uint8_t> bytes = ReadBytes(longForm.path());
    const std::vector<std::string> lines = Lines(std::string(bytes.begin(), bytes.end()));
    // log2long writes one line for each log line, so the indexes below are those of the lines in
    // log.
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_NE(lines[0].find("can0       123   [4]  DE AD BE EF"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("can1  1F334455   [8]  11 22 33 44 55 66 77 88"), std::string::npos)
        << lines[1];
    EXPECT_NE(lines[3].find("remote request"), std::string::npos) << lines[3];
    // A length in two digits, [03], tells a CAN FD frame from the classic [4] and [8] above.
    EXPECT_NE(lines[5].find("12345678  [03]  11 22 33"), std::string::npos) << lines[5];
    EXPECT_NE(lines[6].find("[64]  00 01 02"), std::string::npos) << lines[6];
    EXPECT_NE(lines[7].find("ERRORFRAME"), std::string::npos) << lines[7];
}

TEST(CliCandump, ImportRefusesBadLinesAndLeavesNoFile) {
    struct Case {
        const char* log;
        const char* error;
    };
    // The number between the colons is the line in the log, counted from 1. 12 is too short for an
    // identifier, which has three or eight digits; the data of the third case are nine bytes where
    // a classic frame holds eight; a lone blank line is no bad line but leaves nothing to record.
    const Case cases[] = {
        {"(1.000000) can0 123#DEADBEEF\nnonsense\n", ":2: not a line of the form"},
        {"(1.000000) can0 12#00\n", ":1: bad frame 12#00"},
        {"(1.000000) can0 123#001122334455667788\n", ":1: bad data"},
        {"(2.000000) can0 123#00\n(1.000000) can0 123#00\n",
         ":2: the frame is older than the first one"},
        {"\n", "holds no frames"},
    };
    for (const Case& c : cases) {
        ScratchFile input("bad.log");
        // Ends at strlen, so the terminating zero does not get into the log.
        WriteBytes(input.path(), std::vector<uint8_t>(c.log, c.log + std::strlen(c.log)));
        ScratchFile output("bad.tlog");
        const Result result =
            Tool("import candump " + Quote(input.path()) + " -o " + Quote(output.path()));
        EXPECT_EQ(result.status, 1) << c.log;
        EXPECT_NE(result.err.find(c.error), std::string::npos) << result.err;
        // In the first and fourth cases a good frame comes before the bad line. Even then no
        // partly written recording may remain.
        EXPECT_FALSE(travik_test::FileExists(output.path())) << c.log;
    }
}

// A copy of the sample with its bytes changed.
class DamagedSample {
public:
    // The file is on disk when the constructor ends, so path() can go straight into a command
    // line.
    explicit DamagedSample(const std::vector<uint8_t>& bytes) : file_("damaged.tlog") {
        WriteBytes(file_.path(), bytes);
    }
    std::string path() const { return file_.path(); }

private:
    ScratchFile file_;
};

// length may equal the size, which gives a full copy, but must not exceed it: the iterator would
// pass the end.
std::vector<uint8_t> Cut(const std::vector<uint8_t>& bytes, size_t length) {
    return std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(length));
}

// What a writer that was killed leaves: the bytes up to a container boundary
// behind the header written at creation.
std::vector<uint8_t> Crashed(const std::vector<uint8_t>& bytes, size_t length) {
    std::vector<uint8_t> crashed = Cut(bytes, length);
    // Clears the file size, object count and index offset, which get their values when a recording
    // is closed. length must be at least 80 so that the last of them, at 72, lies inside the cut.
    Put64(crashed, 16, 0);
    Put32(crashed, 32, 0);
    Put64(crashed, 72, 0);
    return crashed;
}

TEST_F(CliTest, VerifyAcceptsTheSampleAndFindsEachDamage) {
    const Result sound = Tool("verify " + Sample());
    ASSERT_EQ(sound.status, 0) << sound.err;
    EXPECT_NE(sound.out.find("sound"), std::string::npos);
    EXPECT_NE(sound.out.find("attributes: 2"), std::string::npos) << sound.out;

    const std::vector<uint8_t> bytes = ReadBytes(sample_->path());
    const std::vector<uint64_t> containers = travik_cli_test::DataContainers(bytes);
    // containers[4] is used below; a sample with fewer containers has to stop the test here.
    ASSERT_GE(containers.size(), 5u);
    uint64_t indexOffset;
    std::memcpy(&indexOffset, &bytes[72], 8);
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        // Where verify must place the damage: the start of the container for faults in the data,
        // the field's own position for a wrong header value.
        uint64_t offset;
        const char* what;
    };
    std::vector<Case> cases;
    std::vector<uint8_t> flipped = bytes;
    // Flips one bit 500 bytes into the deflated data, past the 32-byte container header. The
    // report names the container's start, not the flipped byte.
    flipped[containers[2] + 32 + 500] ^= 0x10;
    cases.push_back({"flipped byte", flipped, containers[2], "do not inflate"});
    cases.push_back(
        {"cut in a container", Cut(bytes, containers[3] + 100), containers[3], "cut short"});
    cases.push_back({"cut at a container", Cut(bytes, containers[3]), containers[3], "cut short"});
    // Ten bytes are less than a container header. Here the damage is placed where the file ends,
    // unlike a cut inside a data container, which is reported at that container's start.
    cases.push_back(
        {"cut in the index", Cut(bytes, indexOffset + 10), indexOffset + 10, "cut short"});
    cases.push_back({"writer killed", Crashed(bytes, containers[4]), containers[4], "cut short"});
    std::vector<uint8_t> unfinished = bytes;
    // All containers are intact and just the index offset is zero, so the fault is laid on the
    // header field itself.
    Put64(unfinished, 72, 0);
    cases.push_back({"no index section", unfinished, 72, "never completed"});
    std::vector<uint8_t> size = bytes;
    Put64(size, 16, bytes.size() - 1);
    cases.push_back({"wrong file size", size, 16, "file size"});
    std::vector<uint8_t> uncompressed = bytes;
    Put64(uncompressed, 24, 1000);
    cases.push_back({"wrong uncompressed size", uncompressed, 24, "uncompressed size"});
    std::vector<uint8_t> count = bytes;
    Put32(count, 32, 5);
    cases.push_back({"wrong object count", count, 32, "counts 5 objects"});
    std::vector<uint8_t> headerSize = bytes;
    // The header takes 144 bytes. With 148 stated, reading starts four bytes into the first
    // container, just behind its signature.
    Put32(headerSize, 4, 148);
    cases.push_back({"wrong header size", headerSize, 148, "no object signature"});
    for (const Case& c : cases) {
        DamagedSample damaged(c.file);
        const Result result = Tool("verify " + Quote(damaged.path()));
        // Picks the two cases cut at or inside container 3. There dump must fail too and tell how
        // far it got, rather than end as if the file were complete.
        if (c.offset == containers[3]) {
            const Result dump = Tool("dump " + Quote(damaged.path()));
            EXPECT_EQ(dump.status, 1) << c.name;
            EXPECT_NE(dump.err.find("reading stopped after"), std::string::npos) << dump.err;
        }
        EXPECT_EQ(result.status, 1) << c.name;
        const std::string expected =
            "travik: " + damaged.path() + ": damaged at offset " + std::to_string(c.offset) + ": ";
        EXPECT_EQ(result.err.rfind(expected, 0), 0u) << c.name << "\n" << result.err;
        EXPECT_NE(result.err.find(c.what), std::string::npos) << c.name << "\n" << result.err;
    }
}

// A deflated container that claims 4 GiB behind 4.2 MB of data (a hole):
// the tool's own reader of the raw file refuses it as every reader does,
// rather than take 4 GiB for it.
TEST_F(CliTest, ContainerClaimingGigabytesIsDamage) {
    std::vector<uint8_t> head(travik::kFileHeaderSize + travik::kContainerHeaderSize, 0);
    const std::vector<uint8_t> sample = ReadBytes(sample_->path());
    std::copy(sample.begin(), sample.begin() + travik::kFileHeaderSize, head.begin());
    Put64(head, 72, 0);  // no trailer
    // The claim of 4294967295 bytes is about 1023 times this length, just under the roughly 1032
    // to 1 that deflate can reach. A check of the ratio alone would let it pass, so the refusal
    // has to come from a bound on the size itself.
    const uint32_t dataLength = 4200000;
    std::memcpy(&head[travik::kFileHeaderSize], "LOBJ", 4);
    // The container header, field by field from offset 144: header size 16 and header version 1 in
    // one word, then object size at 8, type at 12, method at 16 and uncompressed size at 24.
    Put32(head, 148, 0x00010010u);
    Put32(head, 152, 32 + dataLength);
    Put32(head, 156, 10);
    Put32(head, 160, 2);
    Put32(head, 168, 0xFFFFFFFFu);
    ScratchFile file("claims.tlog");
    // The first 176 bytes are written and the rest, up to the stated object size, is a hole, so
    // the file is long enough for its container and is not taken for a cut one.
    travik_test::WriteSparse(file.path(), {{0, head}}, head.size() + dataLength);
    for (const char* command : {"verify ", "info --types ", "dump "}) {
        const Result result = Tool(command + Quote(file.path()));
        EXPECT_EQ(result.status, 1) << command << result.out << result.err;
        // All three commands must fail, but the wording is pinned for verify alone.
        if (std::string(command) == "verify ") {
            EXPECT_NE(result.err.find("more than any writer makes"), std::string::npos)
                << result.err;
        }
    }
}

TEST_F(CliTest, RepairKeepsEveryObjectOfTheCompleteContainers) {
    const std::vector<uint8_t> bytes = ReadBytes(sample_->path());
    const std::vector<uint64_t> containers = travik_cli_test::DataContainers(bytes);
    const std::vector<travik_cli_test::ObjectSummary> original =
        travik_cli_test::ReadObjects(sample_->path());
    struct Case {
        std::string name;
        std::vector<uint8_t> file;
        // How many data containers from the start are whole in the damaged file, and so must come
        // back.
        size_t completeContainers;
        bool attributesSurvive;
    };
    std::vector<Case> cases;
    // A cut at the start of container k leaves containers 0 to k - 1, which are k complete ones.
    // Starting at 1 keeps at least one.
    for (size_t k = 1; k < containers.size(); ++k) {
        cases.push_back(
            {"cut at container " + std::to_string(k), Cut(bytes, containers[k]), k, false});
    }
    // Container 2 is begun but not finished, so containers 0 and 1 count.
    cases.push_back({"cut inside container 2", Cut(bytes, containers[2] + 700), 2, false});
    cases.push_back({"writer killed after container 3", Crashed(bytes, containers[3]), 3, false});
    // Repairing an undamaged file must lose nothing, attributes included. In the other cases the
    // comment section behind the data is gone, and the attributes with it.
    cases.push_back({"sound file", bytes, containers.size(), true});
    for (const Case& c : cases) {
        DamagedSample damaged(c.file);
        ScratchFile repaired("repaired.tlog");
        const Result result =
            Tool("repair " + Quote(damaged.path()) + " " + Quote(repaired.path()));
        ASSERT_EQ(result.status, 0) << c.name << "\n" << result.err;
        const Result verify = Tool("verify " + Quote(repaired.path()));
        EXPECT_EQ(verify.status, 0) << c.name << "\n" << verify.err;
        // An object may run on from one container into the next. One whose end lies in a lost
        // container is not whole and is not expected back.
        const size_t whole = travik_cli_test::WholeObjectsIn(bytes, c.completeContainers);
        const std::vector<travik_cli_test::ObjectSummary> objects =
            travik_cli_test::ReadObjects(repaired.path());
        ASSERT_EQ(objects.size(), whole) << c.name;
        // The survivors must be the first objects of the sample, in the same order. This form of
        // equal takes its length from objects, so the size check above has to come first.
        EXPECT_TRUE(std::equal(objects.begin(), objects.end(), original.begin())) << c.name;
        const Result attributes = Tool("attr " + Quote(repaired.path()));
        EXPECT_EQ(attributes.out, c.attributesSurvive ? "Driver = Ann\nNote = caf\xC3\xA9\n" : "")
            << c.name;
        // The metadata chunk is the first object, so it lies in container 0 and outlasts each of
        // these cuts. The record is listed even where the index section was cut away.
        EXPECT_EQ(Tool("meta " + Quote(repaired.path())).out, "record 0: type 5, 11 bytes\n")
            << c.name;
    }
}

TEST_F(CliTest, AttrListsGetsAndSetsInPlace) {
    ScratchFile copy("attr.tlog");
    WriteBytes(copy.path(), ReadBytes(sample_->path()));
    const std::string file = Quote(copy.path());
    EXPECT_EQ(Tool("attr " + file).out, "Driver = Ann\nNote = caf\xC3\xA9\n");
    EXPECT_EQ(Tool("attr " + file + " Note").out, "caf\xC3\xA9\n");
    const Result unknown = Tool("attr " + file + " Weather");
    EXPECT_EQ(unknown.status, 1);
    EXPECT_NE(unknown.err.find("no attribute Weather"), std::string::npos);

    // The literal is split before the C because it is a hex digit: written together, \xB0C would
    // be read as one escape.
    ASSERT_EQ(Tool("attr " + file +
                   " Weather 'dry, 21 \xC2\xB0"
                   "C'")
                  .status,
              0);
    // The double dash ends the options, so a value that begins with a dash is not taken for one.
    // Driver exists already and is replaced.
    ASSERT_EQ(Tool("attr " + file + " Driver -- -Bo-").status, 0);
    // The new name is listed in alphabetical order, and Driver appears once with its new value.
    EXPECT_EQ(Tool("attr " + file).out,
              "Driver = -Bo-\nNote = caf\xC3\xA9\nWeather = dry, 21 \xC2\xB0"
              "C\n");
    EXPECT_EQ(Tool("verify " + file).status, 0);
    // Setting attributes in place must leave the recorded objects as they were.
    EXPECT_EQ(travik_cli_test::ReadObjects(copy.path()),
              travik_cli_test::ReadObjects(sample_->path()));
}

TEST_F(CliTest, MetaListsAndExtractsTheRecords) {
    EXPECT_EQ(Tool("meta " + Sample()).out, "record 0: type 5, 11 bytes\n");
    ScratchFile directory("extracted");
    const Result result = Tool("meta " + Sample() + " --extract " + Quote(directory.path()));
    ASSERT_EQ(result.status, 0) << result.err;
    // The file name is made from the record's number and type, the same two that the listing
    // shows.
    const std::string record = directory.path() + "/record-0-type-5.bin";
    EXPECT_EQ(result.out, record + ": 11 bytes\n");
    const std::vector<uint8_t> bytes = ReadBytes(record);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "channel map");
    // A directory has to be empty before it can be removed, so the extracted record goes first.
    std::remove(record.c_str());
}

TEST(CliDemo, RecordsASoundRealisticFile) {
    ScratchFile demo("demo.tlog");
    const Result result = Tool("demo " + Quote(demo.path()) + " --seconds 2");
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(Tool("verify " + Quote(demo.path())).status, 0);
    const Result info = Tool("info --types " + Quote(demo.path()));
    EXPECT_NE(info.out.find("application:        1, version 1.0.0"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("comment attributes: 3"), std::string::npos);
    // Type numbers are padded to a common width, hence two spaces before 71 and one before 101.
    EXPECT_NE(info.out.find("  71 EthernetFrame"), std::string::npos);
    EXPECT_NE(info.out.find(" 101 CANFDMessage64"), std::string::npos);
}

}  // namespace
