// What data tools read: every CSV table that export writes goes through
// pandas without options, and every JSON line through python3 -m json.tool,
// including texts that are not UTF-8.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "CliHarness.h"
#include "FormatConstants.h"
#include "TestFiles.h"

namespace {

using travik_cli_test::Quote;
using travik_cli_test::Result;
using travik_cli_test::Tool;
using travik_test::ReadBytes;
using travik_test::ScratchDirectory;
using travik_test::ScratchFile;

// Debian's interpreter, the one its python3-pandas belongs to.
constexpr char kPython[] = "/usr/bin/python3";

// Runs a command with its output discarded and returns its exit code. A command that ended by a
// signal, or that could not be started at all, gives -1, so comparing with 0 covers every kind of
// failure. A program the shell cannot find gives the shell's own nonzero code.
int Shell(const std::string& command) {
    const int status = std::system((command + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Builds one variable object on the stack and writes it. The name and value are passed by pointer
// and length, so both strings must live until TRWriteObject returns.
void WriteVariable(HANDLE file, uint64_t ns, const std::string& name, const std::string& value) {
    KTREnvironmentVariable_t variable;
    std::memset(&variable, 0, sizeof variable);
    // The object size covers the struct plus both texts without terminators: "plain" and "42" add
    // 5 + 2 bytes.
    const auto size = static_cast<uint32_t>(sizeof variable + name.size() + value.size());
    variable.header.base = {TRAVIK_OBJECT_SIGNATURE, travik::kObjectHeaderSize, 1, size, 6};
    variable.header.objectFlags = TRAVIK_TIME_ONE_NANS;
    variable.header.objectTimeStamp = ns;
    variable.nameLength = static_cast<uint32_t>(name.size());
    variable.dataLength = static_cast<uint32_t>(value.size());
    // The struct's pointers are not const, hence the casts.
    variable.name = const_cast<char*>(name.data());
    variable.data = reinterpret_cast<uint8_t*>(const_cast<char*>(value.data()));
    TRWriteObject(file, &variable.header.base);
}

// Texts that CSV must quote and bytes that are not UTF-8.
void WriteAwkwardTexts(const std::string& path) {
    HANDLE file = TRCreateFile(path.c_str(), TRAVIK_ACCESS_WRITE);
    // SYSTEMTIME has the weekday as its third field, so this is Monday 6 May 2024, 07:08:09.250.
    const SYSTEMTIME start = {2024, 5, 1, 6, 7, 8, 9, 250};
    TRSetMeasurementStartTime(file, &start);
    // The name holds a quote, a comma and a line break, each of which forces CSV quoting. In the
    // value, FF and FE can occur nowhere in UTF-8, and C3 opens a two-byte sequence that "(" does
    // not continue.
    WriteVariable(file, 1000, "Gear \"raw\", first\nline", "\xFF\xFE ok \xC3(");
    // The name is valid UTF-8 and must come through unchanged. The value has well-formed bit
    // patterns for forbidden code points: ED A0 80 would be U+D800, and F4 90 80 80 would be
    // U+110000, one past the last.
    WriteVariable(file, 2000, "caf\xC3\xA9", "\xED\xA0\x80 surrogate, \xF4\x90\x80\x80 too high");
    WriteVariable(file, 3000, "plain", "42");
    // One object of another type, so that the log fills more than one table.
    KTRCANMessage_t frame;
    std::memset(&frame, 0, sizeof frame);
    frame.header.base = {TRAVIK_OBJECT_SIGNATURE, travik::kObjectHeaderSize, 1, sizeof frame, 1};
    frame.header.objectFlags = TRAVIK_TIME_ONE_NANS;
    frame.header.objectTimeStamp = 4000;
    frame.channel = 1;
    frame.dlc = 8;
    TRWriteObject(file, &frame.header.base);
    TRCloseHandle(file);
}

class TablesTest : public ::testing::Test {
protected:
    // A skip in SetUp also keeps the test body from running, so a machine without the interpreter
    // reports skipped tests, not failed ones.
    void SetUp() override {
        if (Shell(std::string(kPython) + " -c 1") != 0) GTEST_SKIP() << kPython << " is missing";
    }
};

TEST_F(TablesTest, JsonLinesAreValidJsonAndUtf8WithNonUtf8Texts) {
    ScratchFile log("texts.tlog");
    WriteAwkwardTexts(log.path());
    ScratchFile jsonl("texts.jsonl");
    ASSERT_EQ(
        Tool("export " + Quote(log.path()) + " --format jsonl -o " + Quote(jsonl.path())).status,
        0);
    // With --json-lines each line is parsed as a document of its own, so a raw line break inside a
    // text would break two lines and fail here.
    EXPECT_EQ(Shell(std::string(kPython) + " -m json.tool --json-lines " + Quote(jsonl.path())), 0);
    const std::vector<uint8_t> bytes = ReadBytes(jsonl.path());
    const std::string text(bytes.begin(), bytes.end());
    // Two levels of escaping meet here. The file holds \\xFF, which a JSON reader turns into the
    // four characters \xFF. The "(" after C3 is kept as plain text.
    EXPECT_NE(text.find("\"name\": \"Gear \\\"raw\\\", first\\nline\", \"value\": \"\\\\xFF\\\\xFE "
                        "ok \\\\xC3(\""),
              std::string::npos)
        << text;
    // Every byte of a malformed sequence is escaped by itself, including the continuation bytes.
    EXPECT_NE(text.find("\"value\": \"\\\\xED\\\\xA0\\\\x80 surrogate, "
                        "\\\\xF4\\\\x90\\\\x80\\\\x80 too high\""),
              std::string::npos);
    EXPECT_NE(text.find("\"name\": \"caf\xC3\xA9\""), std::string::npos);
    const Result dump = Tool("dump --json " + Quote(log.path()));
    ScratchFile dumped("dump.jsonl");
    {
        // The file is closed at the end of this block, before Python opens it, so no output is
        // left in the buffer.
        std::FILE* out = std::fopen(dumped.c_str(), "wb");
        std::fwrite(dump.out.data(), 1, dump.out.size(), out);
        std::fclose(out);
    }
    EXPECT_EQ(Shell(std::string(kPython) + " -m json.tool --json-lines " + Quote(dumped.path())),
              0);
}

// Exports each log twice, as one table per type into a directory and as a single file, and lets
// pandas check the row counts against what dump prints for the same log.
TEST_F(TablesTest, PandasReadsEveryCsvTableWithoutOptions) {
    if (Shell(std::string(kPython) + " -c 'import pandas'") != 0)
        GTEST_SKIP() << "python3-pandas is missing";
    ScratchFile texts("texts.tlog");
    WriteAwkwardTexts(texts.path());
    ScratchFile sample("sample.tlog");
    travik_cli_test::WriteSample(sample.path(), 300);
    // Each table: every row read, every byte UTF-8, the time columns as numbers.
    const std::string check =
        "import pandas, sys\n"
        "for path, rows in zip(sys.argv[1::2], sys.argv[2::2]):\n"
        "    open(path, 'rb').read().decode('utf-8')\n"
        "    table = pandas.read_csv(path)\n"
        "    assert len(table) == int(rows), (path, len(table), rows)\n"
        "    assert table['time_ns'].dtype.kind == 'i', path\n"
        "    assert table['time'].dtype.kind == 'f', path\n"
        "    pandas.to_datetime(table['utc'])\n";
    // The script takes pairs of arguments, a path and then its expected row count, so one Python
    // run checks all tables of a log.
    ScratchFile script("check.py");
    {
        std::FILE* out = std::fopen(script.c_str(), "wb");
        std::fwrite(check.data(), 1, check.size(), out);
        std::fclose(out);
    }
    for (const ScratchFile* log : {&texts, &sample}) {
        ScratchDirectory tables("tables");
        ASSERT_EQ(Tool("export " + Quote(log->path()) + " --format csv -o " + Quote(tables.path()))
                      .status,
                  0);
        ScratchFile one("all.csv");
        ASSERT_EQ(
            Tool("export " + Quote(log->path()) + " --format csv -o " + Quote(one.path())).status,
            0);
        std::string arguments;
        size_t total = 0;
        for (const std::string& name : tables.Names()) {
            // atoi stops at the first character that is no digit, so the type is the number a
            // table's file name starts with.
            const Result dump = Tool("dump " + Quote(log->path()) + " --type " +
                                     std::to_string(std::atoi(name.c_str())));
            // Counting line breaks works only while dump prints one line per object, so the break
            // inside the first name must not appear raw there.
            const size_t rows = std::count(dump.out.begin(), dump.out.end(), '\n');
            total += rows;
            arguments += " " + Quote(tables / name) + " " + std::to_string(rows);
        }
        // The single file must hold the rows of all tables together: for the texts log, 3
        // variables and 1 frame make 4.
        arguments += " " + Quote(one.path()) + " " + std::to_string(total);
        // A failed assert makes Python exit with a nonzero code. Shell discards its message, so
        // the argument list is shown instead.
        EXPECT_EQ(Shell(std::string(kPython) + " " + Quote(script.path()) + arguments), 0)
            << arguments;
    }
}

}  // namespace
