/*
 * Times a log-file library and its command-line tool against floors, which do the least work that
 * gives a comparable result, and gathers the outcomes as rows of a Markdown table. A BenchRun
 * generates its objects once; each group of rows then writes or reads files in one directory,
 * takes medians over repeated runs and appends its rows with a verdict. Later steps lean on files
 * that earlier ones leave: WriteRows leaves the level-6 and stored files that the read rows open.
 * Progress messages go to stderr, so stdout carries the table alone. A run that fails ends the
 * program through Fail instead of yielding a row.
 */
#include "BenchRun.h"

#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <tuple>

#include "FormatConstants.h"
#include "LibraryRuns.h"
#include "Measure.h"
#include "PcapPeer.h"
#include "ToolRuns.h"
#include "ZlibFloor.h"

namespace travik_bench {

namespace {

#ifdef TRAVIK_BENCH_LIBRARY_USES_LIBDEFLATE
// The build flag must agree with how the library itself was built: ReadRows gives its targets only
// to the floor with this decoder, and Metadata and CallCostRows inflate with it too.
constexpr Decoder kLibraryDecoder = Decoder::Libdeflate;
#else
constexpr Decoder kLibraryDecoder = Decoder::Zlib;
#endif

// The result is cut at 63 characters by the buffer, so a format should hold one number and a few
// words. The format must take exactly one double; integers passed in are converted first.
std::string Format(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Shortens only whole millions, so that no digits are lost: 10000000 gives "10M", 1500000 stays
// "1500000".
std::string Millions(uint64_t n) {
    return n % 1000000 == 0 ? std::to_string(n / 1000000) + "M" : std::to_string(n);
}

// std::exit does not unwind the stack, so the destructor of a BenchRun held in a local variable
// does not run and its files stay in the directory. Being noreturn, it lets callers go on as if
// the tested condition held.
[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "travik_bench: %s failed\n", what.c_str());
    std::exit(1);
}

// Runs library and floor alternately `repeat` times, each after removing
// the files in `outputs` (emptying a large file costs time that belongs to
// neither); the row shows medians.
template <typename Library, typename Floor>
Row TimedRow(const std::string& name, int repeat, double limit, Library library, Floor floor,
             const std::vector<std::string>& outputs = {}) {
    std::vector<double> libraryTimes;
    std::vector<double> floorTimes;
    for (int i = 0; i < repeat; ++i) {
        // One flag serves both calls of the pair and is tested once after them, so a failure on
        // either side stops the program under the row's name. The removal below lies outside both
        // timed calls.
        bool ok = true;
        for (const std::string& output : outputs) std::filesystem::remove(output);
        libraryTimes.push_back(TimeSeconds(library, ok));
        floorTimes.push_back(TimeSeconds(floor, ok));
        if (!ok) Fail(name);
    }
    // A ratio of medians, not a median of ratios: library times 1.0, 1.1 and 3.0 s against floor
    // times of 1.0 s give 1.1, and the slow run has no say.
    const double ratio = Median(libraryTimes) / Median(floorTimes);
    // A limit of 0 means the row is shown without a target: the target column stays empty and met
    // becomes -1. Otherwise the comparison turns into 1 or 0, the other two values of Row::met.
    return {name,
            Format("%.3f s", Median(libraryTimes)),
            Format("%.3f s", Median(floorTimes)),
            Format("%.3f", ratio),
            limit > 0 ? Format("<= %.2f", limit) : "",
            limit > 0 ? ratio <= limit : -1};
}

// Whether the data containers of the library's file (those before its index
// section, whose positions differ from file to file) are the floor's bytes.
bool SameDataContainers(const std::string& library, const std::string& floor) {
    std::ifstream first(library, std::ios::binary);
    std::ifstream second(floor, std::ios::binary);
    uint64_t indexOffset = 0;
    // The position of the index is taken from the library's own header at byte 72, in this
    // machine's byte order. The floor's header is not read, so the two headers may differ.
    first.seekg(72);
    first.read(reinterpret_cast<char*>(&indexOffset), sizeof indexOffset);
    // The test against the header size must come before the subtraction below, which is unsigned
    // and would wrap to a huge buffer size for a smaller offset.
    if (!first || indexOffset < travik::kFileHeaderSize) return false;
    std::vector<char> a(indexOffset - travik::kFileHeaderSize);
    std::vector<char> b(a.size());
    first.seekg(travik::kFileHeaderSize);
    second.seekg(travik::kFileHeaderSize);
    first.read(a.data(), a.size());
    second.read(b.data(), b.size());
    // A floor file shorter than the library's data part leaves its stream in a failed state, so a
    // short file counts as different. Bytes of the floor beyond that length are not compared.
    return first && second && a == b;
}

// Holds the complete file in memory so that Threads can compare two files with one operator. A
// file that cannot be opened comes back empty, which is why Threads tests the write's result
// before it compares.
std::vector<char> ReadWhole(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(file), {});
}

// The fields stand in the order in which the child prints them: seconds first, then the KiB.
struct ChildFigures {
    double seconds = 0;
    uint64_t addedKiB = 0;
};

// Starts this program again with --child (see main.cpp) and takes its figures.
ChildFigures Child(const std::string& mode, uint64_t objects, uint64_t arenaObjects,
                   const std::string& path) {
    char self[4096];
    // readlink writes no terminating zero, so one byte is held back here and the zero is set by
    // hand below. Going through /proc/self/exe starts the same binary whatever the working
    // directory or the name it was called by.
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) Fail("finding the program");
    self[length] = 0;
    const std::string command = std::string("'") + self + "' --child " + mode + " " +
                                std::to_string(objects) + " " + std::to_string(arenaObjects) +
                                " '" + path + "'";
    FILE* pipe = popen(command.c_str(), "r");
    ChildFigures figures;
    // A run counts only if the child printed both numbers and also exited with status 0. pclose
    // waits for the child, so two children never overlap and disturb each other's times.
    if (!pipe || std::fscanf(pipe, "%lf %" SCNu64, &figures.seconds, &figures.addedKiB) != 2 ||
        pclose(pipe) != 0) {
        Fail("child " + mode + " " + std::to_string(objects));
    }
    return figures;
}

// Random times up to the last index entry's, which lies within one index
// interval of the file's end.
std::vector<uint64_t> SeekTargets(const StoredIndex& index, size_t count) {
    const uint64_t last = index.entries.back().timeNs;
    std::vector<uint64_t> targets;
    // A fixed seed gives the same targets in every run, so figures can be compared between runs.
    // It must not be 0: the three shifts below would then yield 0 for good.
    uint32_t state = 12345;
    for (size_t i = 0; i < count; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // The state is scaled to a fraction below 1 of the last entry's time: a state of
        // 2147483648 gives 0.5, half of it.
        targets.push_back(uint64_t(double(state) / 4294967296.0 * double(last)));
    }
    return targets;
}

Row SeekRow(const std::string& name, const std::string& path, uint64_t objects) {
    StoredIndex index;
    if (!LoadStoredIndex(path, index) || index.entries.empty())
        Fail("reading the index of " + path);
    SeekFigures figures;
    if (!SeekWithLibrary(path, index, SeekTargets(index, 100), figures)) Fail(name);
    // The bound grows by two objects for each thousand in the file, plus a fixed 2000: 1000000
    // objects allow 4000 a seek, 10000000 allow 22000. It is held against the worst of the 100
    // seeks, while the mean is only shown.
    const uint64_t bound = 2 * (objects / 1000) + 2000;
    return {name,
            Format("%.3f ms/seek", Median(figures.secondsPerSeek) * 1000),
            "",
            Format("%.0f objects/seek mean, ", figures.meanObjectsRead) +
                std::to_string(figures.mostObjectsRead) + " most",
            "most <= " + std::to_string(bound),
            figures.mostObjectsRead <= bound};
}

}  // namespace

// The arena never holds more than arenaObjects; a file with more objects goes through it again and
// again, as the loop in Metadata shows. With fewer objects asked for than that, only those are
// generated.
BenchRun::BenchRun(const Options& options)
    : options(options), dir(options.dir + "/"), count(Millions(options.objects)) {
    std::filesystem::create_directories(options.dir);
    const uint64_t n = options.objects;
    std::fprintf(stderr, "generating %s objects\n", count.c_str());
    arena = std::make_unique<ObjectArena>(n < options.arenaObjects ? n : options.arenaObjects,
                                          kTraceSeed);
}

// Removing a name that does not exist is no error, so the lists may name files of groups that did
// not run. A new file that outlives its method must be added here; the merge, cut and thread files
// are removed by their own methods.
BenchRun::~BenchRun() {
    for (const char* name : {"stored", "level6", "level1", "level0", "floor6", "floor1", "floor0",
                             "metadata", "large", "child", "huge"}) {
        std::filesystem::remove(dir + name + ".tlog");
        std::filesystem::remove(dir + "can-" + name + ".tlog");
    }
    std::filesystem::remove(dir + "can.pcap");
}

// Rows whose runs take a fraction of a second: three times as many runs,
// so that their medians hold against the noise of a shared machine.
int BenchRun::FastRepeat() const {
    return options.repeat * 3;
}

// Uses the level-6 file that Writes leaves behind, or writes one if there is none, so that Reads
// and Large also work when Writes was not run. The path is kept in readFile, which makes later
// calls cheap and lets callers hold the reference.
const std::string& BenchRun::ReadFile() {
    if (readFile.empty()) {
        readFile = dir + "level6.tlog";
        if (!std::filesystem::exists(readFile) &&
            !WriteWithLibrary(*arena, options.objects, 6, readFile)) {
            Fail("writing " + readFile);
        }
    }
    return readFile;
}

void BenchRun::Writes() {
    WriteRows(*arena, count, "", {1.05, 1.10, 1.5});
}

void BenchRun::WriteRows(ObjectArena& records, const std::string& label, const std::string& prefix,
                         const WriteTargets& targets) {
    const uint64_t n = options.objects;
    // The uncompressed stream that every writer below produces.
    StoredStream stream;
    const std::string storedPath = dir + prefix + "stored.tlog";
    if (!WriteWithLibrary(records, n, 0, storedPath) || !LoadStoredStream(storedPath, stream)) {
        Fail("writing the stored file");
    }
    // A table of level and limit keeps the three rows in one loop. Level 0 gets the larger number
    // of runs below, as it compresses nothing and is over soonest.
    const struct {
        int level;
        double limit;
    } kWrites[] = {{6, targets.level6}, {1, targets.level1}, {0, targets.level0}};
    for (const auto& write : kWrites) {
        const std::string level = std::to_string(write.level);
        const std::string libraryPath = dir + prefix + "level" + level + ".tlog";
        const std::string floorPath = dir + prefix + "floor" + level + ".tlog";
        std::fprintf(stderr, "write %s, level %d\n", label.c_str(), write.level);
        rows.push_back(TimedRow(
            "write " + label + ", level " + level,
            write.level == 0 ? FastRepeat() : options.repeat, write.limit,
            [&] { return WriteWithLibrary(records, n, write.level, libraryPath); },
            [&] { return WriteFloor(stream, write.level, floorPath); }, {libraryPath, floorPath}));
        // Compares the files of the last timed pair, which TimedRow leaves in place. Equal bytes
        // show that the floor did the same compression work; without that the ratio would say
        // nothing about the library's overhead.
        if (!SameDataContainers(libraryPath, floorPath)) {
            Fail("floor of level " + level + " (other bytes than the library's)");
        }
    }
}

void BenchRun::Reads() {
    const std::string& file = ReadFile();
    ReadRows(file, count, 1.25, 1.10);
    if (HaveLibdeflate()) {
        uint64_t objects = 0;
        // The two columns hold two decoders here and neither is the library, so the limit is 0 and
        // the row carries no verdict.
        rows.push_back(TimedRow(
            "inflate " + count + ": libdeflate (library column) vs zlib (floor column)",
            FastRepeat(), 0, [&] { return ReadFloor(file, Decoder::Libdeflate, false, objects); },
            [&] { return ReadFloor(file, Decoder::Zlib, false, objects); }));
    }
}

// Gives one read and one skip row for each floor. Without libdeflate there is a single floor and
// its name stays out of the row; with it there are two, the library's own decoder first. The two
// loops are separate so that all read rows stand above the skip rows.
void BenchRun::ReadRows(const std::string& file, const std::string& label, double readTarget,
                        double skipTarget) {
    const uint64_t n = options.objects;
    std::fprintf(stderr, "read %s\n", label.c_str());
    uint64_t objects = 0;
    uint64_t floorObjects = 0;
    // The targets hold against the floor that inflates with the library's
    // own decoder; the other decoder's floor is shown beside it.
    std::vector<std::pair<Decoder, const char*>> floors = {{kLibraryDecoder, ""}};
    if (HaveLibdeflate()) {
        const bool libdeflate = kLibraryDecoder == Decoder::Libdeflate;
        floors[0].second = libdeflate ? ", libdeflate floor" : ", zlib floor";
        floors.push_back({libdeflate ? Decoder::Zlib : Decoder::Libdeflate,
                          libdeflate ? ", zlib floor" : ", libdeflate floor"});
    }
    for (const auto& [decoder, name] : floors) {
        const bool own = decoder == kLibraryDecoder;
        rows.push_back(TimedRow(
            "read " + label + name, FastRepeat(), own ? readTarget : 0,
            [&] { return ReadWithLibrary(file, objects) && objects == n; },
            [&, decoder = decoder] {
                return ReadFloor(file, decoder, true, floorObjects) && floorObjects == n;
            }));
    }
    for (const auto& [decoder, name] : floors) {
        const bool own = decoder == kLibraryDecoder;
        rows.push_back(TimedRow(
            "skip " + label + name, FastRepeat(), own ? skipTarget : 0,
            [&] { return SkipWithLibrary(file, objects) && objects == n; },
            [&, decoder = decoder] { return ReadFloor(file, decoder, false, floorObjects); }));
    }
}

// Reading a level-0 file against one copy of each object from the read
// buffer: the least that reading stored containers costs.
void BenchRun::StoredReadRow(const std::string& file, const std::string& label, double target) {
    const uint64_t n = options.objects;
    std::fprintf(stderr, "read %s, level 0\n", label.c_str());
    uint64_t objects = 0;
    uint64_t floorObjects = 0;
    rows.push_back(TimedRow(
        "read " + label + ", level 0 (floor: one copy of each object)", FastRepeat(), target,
        [&] { return ReadWithLibrary(file, objects) && objects == n; },
        [&] { return ReadStoredFloor(file, floorObjects) && floorObjects == n; }));
}

// What the exported calls cost an object where nothing else is left: on a
// level-0 file against reading the file's bytes and nothing more; and
// writing at level 0 against writing the same blocks. Library less floor is
// then the calls with all they do for an object (tests, cursors, counters,
// the copy and the clearing of the caller's record). Each row sets that
// beside the room a target leaves: its share above the floor of its row.
void BenchRun::CallCostRows(const std::string& storedFile, const std::string& deflatedFile) {
    // Needs canArena, which CanFrames creates first, and the stored and level-6 CAN files that are
    // written there before the call.
    const uint64_t n = options.objects;
    StoredStream stream;
    if (!LoadStoredStream(storedFile, stream)) Fail("reading " + storedFile);
    const std::string libraryPath = dir + "can-level0.tlog";
    const std::string floorPath = dir + "can-floor0.tlog";
    uint64_t objects = 0;
    struct CallCost {
        std::string calls;
        std::string target;
        double limit;
        std::function<bool()> library, floor;
        // The floor of the target's row; none: the floor above.
        std::function<bool()> targetFloor;
    };
    // The three limits repeat the read, skip and level-0 write targets that CanFrames passes to
    // its rows; change them together, or the room shown here belongs to another target. The
    // entries use std::function because lambdas of different types share one array.
    const CallCost costs[] = {
        {"peek, read and free", "read at level 6", 1.10,
         [&] { return ReadWithLibrary(storedFile, objects) && objects == n; },
         [&] { return ReadFileBytes(storedFile); },
         [&] { return ReadFloor(deflatedFile, kLibraryDecoder, true, objects) && objects == n; }},
        {"peek and skip", "skip at level 6", 1.05,
         [&] { return SkipWithLibrary(storedFile, objects) && objects == n; },
         [&] { return ReadFileBytes(storedFile); },
         [&] { return ReadFloor(deflatedFile, kLibraryDecoder, false, objects); }},
        {"write", "write at level 0", 1.20,
         [&] { return WriteWithLibrary(*canArena, n, 0, libraryPath); },
         [&] { return WriteFloor(stream, 0, floorPath); }, nullptr},
    };
    const auto nsPerObject = [n](const std::vector<double>& times) {
        return Median(times) / double(n) * 1e9;
    };
    for (const CallCost& cost : costs) {
        std::fprintf(stderr, "cost of %s\n", cost.calls.c_str());
        std::vector<double> libraryTimes, floorTimes, targetFloorTimes;
        for (int i = 0; i < FastRepeat(); ++i) {
            bool ok = true;
            // For the two reading entries this removes at most the leftover can-level0 and
            // can-floor0 files of WriteRows, once; for the write entry it makes every run start
            // without an output file.
            std::filesystem::remove(libraryPath);
            std::filesystem::remove(floorPath);
            libraryTimes.push_back(TimeSeconds(cost.library, ok));
            floorTimes.push_back(TimeSeconds(cost.floor, ok));
            if (cost.targetFloor) targetFloorTimes.push_back(TimeSeconds(cost.targetFloor, ok));
            if (!ok) Fail("cost of " + cost.calls);
        }
        // An example: 30 ns an object at level 0 less a floor of 20 ns leaves 10 ns for the calls.
        // With a level-6 floor of 200 ns and a limit of 1.10 the room is 0.10 * 200 = 20 ns, and
        // the ratio shown is 0.50. A ratio above 1 means that the calls alone use up more than the
        // target allows.
        const double calls = nsPerObject(libraryTimes) - nsPerObject(floorTimes);
        const double room =
            (cost.limit - 1) * nsPerObject(cost.targetFloor ? targetFloorTimes : floorTimes);
        rows.push_back({count + " CAN, calls per object: " + cost.calls +
                            " (library: at level 0 less its floor; floor: the room the target of " +
                            cost.target + " leaves)",
                        Format("%.1f ns/object", calls), Format("%.1f ns/object", room),
                        Format("%.2f", calls / room), "", -1});
    }
    std::filesystem::remove(libraryPath);
    std::filesystem::remove(floorPath);
}

// The tool's candump export of the frames against decompressing the same
// lines from gzip, both counted by wc -l: the least a compressed text log of
// them costs to read. Wall times, as a user waits for them.
void BenchRun::CandumpRow(const std::string& file) {
    std::fprintf(stderr, "travik export --format candump\n");
    const std::string gzipped = dir + "can.log.gz";
    // The paths go in as arguments of the shell, never into its script.
    const std::vector<std::string> exportLines = {
        "/bin/sh", "-c", "\"$0\" export \"$1\" --format candump | wc -l", TRAVIK_BENCH_TOOL, file};
    const std::vector<std::string> gzipLines = {"/bin/sh", "-c", "gzip -dc \"$0\" | wc -l", gzipped};
    CommandFigures figures;
    // Prepares the compressed log once, outside the timed loop, with the same tool and file that
    // the timed export uses.
    if (!RunCommand({"/bin/sh", "-c", "\"$0\" export \"$1\" --format candump | gzip -6 > \"$2\"",
                     TRAVIK_BENCH_TOOL, file, gzipped},
                    false, figures)) {
        Fail("writing " + gzipped);
    }
    std::vector<double> exportTimes;
    std::vector<double> gzipTimes;
    std::string lines;
    for (int i = 0; i < FastRepeat(); ++i) {
        if (!RunCommand(exportLines, false, figures)) Fail("travik export --format candump");
        exportTimes.push_back(figures.seconds);
        lines = figures.firstLine;
        // wc -l prints the number of lines as the first line of output; equal counts show that
        // both pipelines carried the same amount of text. The count also goes into the row's name.
        if (!RunCommand(gzipLines, false, figures) || figures.firstLine != lines) Fail("gzip -dc");
        gzipTimes.push_back(figures.seconds);
    }
    std::filesystem::remove(gzipped);
    const double ratio = Median(exportTimes) / Median(gzipTimes);
    rows.push_back({"travik export --format candump of " + lines +
                        " CAN frames into wc -l (floor: gzip -dc of the same lines into wc -l)",
                    Format("%.3f s", Median(exportTimes)), Format("%.3f s", Median(gzipTimes)),
                    Format("%.3f", ratio), "<= 1.00", ratio <= 1.0});
}

void BenchRun::CanFrames() {
    const uint64_t n = options.objects;
    const std::string label = count + " CAN";
    std::fprintf(stderr, "generating %s CAN frames\n", count.c_str());
    // Must come before WriteRows and CallCostRows, which both write from this arena.
    canArena = std::make_unique<ObjectArena>(n < options.arenaObjects ? n : options.arenaObjects,
                                             kTraceSeed, Records::CanFrames);
    // Small records show the cost of each object: their targets are tighter
    // than the trace's, and met only by paths made for such records.
    WriteRows(*canArena, label, "can-", {1.05, 1.04, 1.2});
    const std::string file = dir + "can-level6.tlog";
    if (!WriteWithLibrary(*canArena, n, 6, file)) Fail("writing " + file);
    ReadRows(file, label, 1.10, 1.05);
    StoredReadRow(dir + "can-stored.tlog", label, 1.7);
    // This call removes can-level0.tlog when it is done, so nothing after it may read that file.
    // The stored and level-6 files remain.
    CallCostRows(dir + "can-stored.tlog", file);
    CandumpRow(file);
    if (!HavePcap()) {
        // Keeps the row in the table with a reason, so that a machine without libpcap does not
        // look like one where the row was forgotten.
        rows.push_back({"read " + label + " against libpcap", "skipped: no libpcap", "", "", "", -1});
        return;
    }
    std::fprintf(stderr, "libpcap\n");
    const std::string pcap = dir + "can.pcap";
    if (!WritePcap(*canArena, n, pcap)) Fail("writing " + pcap);
    std::vector<double> libraryTimes;
    std::vector<double> pcapTimes;
    for (int i = 0; i < FastRepeat(); ++i) {
        bool ok = true;
        uint64_t objects = 0;
        uint64_t frames = 0;
        // Both readers must deliver all n records in each run, otherwise the rates below would
        // divide the wrong number by the time.
        libraryTimes.push_back(
            TimeSeconds([&] { return ReadWithLibrary(file, objects) && objects == n; }, ok));
        pcapTimes.push_back(TimeSeconds([&] { return ReadPcap(pcap, frames) && frames == n; }, ok));
        if (!ok) Fail("read against libpcap");
    }
    // Here the columns are rates and more is better, the reverse of the time rows: 1000000 records
    // in 0.02 s are 50 M records/s, and against 25 M for libpcap that is 2.00 x, above the 1.30
    // wanted.
    const double libraryRate = double(n) / Median(libraryTimes);
    const double pcapRate = double(n) / Median(pcapTimes);
    const double ratio = libraryRate / pcapRate;
    rows.push_back({"read " + label + ", level 6 (library) against libpcap reading a pcap of them",
                    Format("%.1f M records/s", libraryRate / 1e6),
                    Format("%.1f M records/s", pcapRate / 1e6), Format("%.2f x", ratio), ">= 1.30 x",
                    ratio >= 1.3});
}

void BenchRun::Metadata() {
    std::fprintf(stderr, "metadata\n");
    const uint64_t n = options.objects;
    const std::string file = dir + "metadata.tlog";
    HANDLE out = TRCreateFile(file.c_str(), TRAVIK_ACCESS_WRITE);
    char record[256];
    std::memset(record, 'm', sizeof record);
    bool ok = out != TRAVIK_INVALID_HANDLE;
    for (uint64_t i = 0; ok && i < n; ++i) {
        // Spreads the metadata evenly over the file: with 1000000 objects the step is 1000, which
        // gives exactly the 1000 records that the row below insists on. The number of objects
        // should therefore be a multiple of 1000.
        if (i % (n / 1000) == 0) ok = TRWriteMetadata(out, record, sizeof record, 1) != 0;
        const size_t size = arena->size();
        // The remainder picks the object and the quotient tells how many full passes over the
        // arena came before: with an arena of 1000000, object 2500000 is entry 500000 in pass 2.
        ok = ok && TRWriteObject(out, arena->ForWriting(i % size, i / size));
    }
    // The close stands first in the condition so that it also happens when a write failed; its own
    // result counts as well.
    if (!TRCloseHandle(out) || !ok) Fail("writing the metadata file");

    StoredIndex index;
    if (!LoadStoredIndex(file, index)) Fail("reading the metadata positions");
    uint64_t records = 0;
    // The floor inflates just the containers that the index lists as holding metadata, so the row
    // tells how much more the enumeration costs than getting at those bytes. It has no target.
    rows.push_back(TimedRow(
        "enumerate " + std::to_string(index.metadataContainers.size()) + " metadata records in " +
            count,
        options.repeat, 0, [&] { return EnumerateWithLibrary(file, records) && records == 1000; },
        [&] { return InflateContainersAt(file, index.metadataContainers, kLibraryDecoder); }));
}

void BenchRun::Large() {
    const uint64_t n = options.objects;
    const std::string large = Millions(options.large);
    std::fprintf(stderr, "write and read %s and %s objects in child processes\n", count.c_str(),
                 large.c_str());
    const std::string largeFile = dir + "large.tlog";
    // Small and large runs alternate, so that a slow spell of the machine
    // does not fall on one size only; the figures are medians, the memory
    // the most any run added. Writing 10M objects at level 6 is long, so it
    // runs at most three times.
    struct Sizes {
        std::vector<double> small, large;
        uint64_t largeKiB = 0;
    } writes, reads;
    // This loop must run before the reads and the seeks, which open the large file it writes. Each
    // round writes that file anew, and the last one stays until the destructor.
    for (int i = 0; i < std::min(options.repeat, 3); ++i) {
        writes.small.push_back(
            Child("write6", n, options.arenaObjects, dir + "child.tlog").seconds);
        const ChildFigures big = Child("write6", options.large, options.arenaObjects, largeFile);
        writes.large.push_back(big.seconds);
        writes.largeKiB = std::max(writes.largeKiB, big.addedKiB);
    }
    for (int i = 0; i < options.repeat; ++i) {
        reads.small.push_back(Child("read", n, options.arenaObjects, ReadFile()).seconds);
        const ChildFigures big = Child("read", options.large, options.arenaObjects, largeFile);
        reads.large.push_back(big.seconds);
        reads.largeKiB = std::max(reads.largeKiB, big.addedKiB);
    }

    std::fprintf(stderr, "seek\n");
    rows.push_back(SeekRow("seek in " + count, ReadFile(), n));
    rows.push_back(SeekRow("seek in " + large, largeFile, options.large));

    // Allows a tenth more than linear growth: 10000000 against 1000000 objects gives 10 * 1.1 =
    // 11, so the large run may take up to 11 times as long as the small one.
    const double scale = double(options.large) / double(n) * 1.1;
    // The pair holds a reference to the Sizes, so the vectors are not copied. Two loops over the
    // same pairs keep the memory rows together above the time rows.
    for (const auto& [what, sizes] :
         {std::pair<const char*, const Sizes&>{"write", writes}, {"read", reads}}) {
        rows.push_back({std::string("peak memory, ") + what + " " + large,
                        "+" + std::to_string(sizes.largeKiB) + " KiB", "", "", "<= 2048 KiB",
                        sizes.largeKiB <= 2048});
    }
    for (const auto& [what, sizes] :
         {std::pair<const char*, const Sizes&>{"write", writes}, {"read", reads}}) {
        const double big = Median(sizes.large);
        const double small = Median(sizes.small);
        rows.push_back({std::string("time, ") + what + " " + large + " / " + count,
                        Format("%.3f s", big), Format("%.3f s", small), Format("%.2f", big / small),
                        Format("<= %.1f", scale), big / small <= scale});
    }
}

void BenchRun::Tool() {
    const std::string file = dir + "huge.tlog";
    // About 80 bytes an object at level 1, and room to spare.
    const uint64_t needed = options.huge * 80 + (uint64_t(1) << 30);
    std::error_code error;
    const std::filesystem::space_info space = std::filesystem::space(options.dir, error);
    // Too little space, or a failure to ask for it, gives a skipped row and not an error. The
    // return also leaves out the merge rows, since Merges is called at the end of this method.
    if (error || space.available < needed) {
        std::fprintf(stderr, "travik_bench: too little free space in %s for the tool's file\n",
                     options.dir.c_str());
        rows.push_back(
            {"travik info and dump --from", "skipped: too little free space", "", "", "", -1});
        return;
    }
    std::fprintf(stderr, "write %s objects at level 1 for the tool\n",
                 Millions(options.huge).c_str());
    if (!WriteWithLibrary(*arena, options.huge, 1, file)) Fail("writing " + file);
    const uint64_t size = std::filesystem::file_size(file);
    StoredIndex index;
    if (!LoadStoredIndex(file, index) || index.entries.empty())
        Fail("reading the index of " + file);
    const std::string of = " of " + Format("%.2f GB", double(size) / 1e9);
    const auto mib = [](uint64_t bytes) { return Format("%.2f MiB", double(bytes) / 1048576.0); };

    std::fprintf(stderr, "travik info and dump\n");
    std::vector<double> infoTimes;
    uint64_t infoRead = 0;
    // Three quarters into the recording, in milliseconds.
    const uint64_t fromMs = index.entries.back().timeNs / 4 * 3 / 1000000;
    const std::string from = std::to_string(fromMs / 1000) + "." + Format("%03.0f", fromMs % 1000);
    std::vector<double> dumpTimes;
    uint64_t dumpRead = 0;
    double firstTime = 0;
    for (int i = 0; i < options.repeat; ++i) {
        CommandFigures figures;
        if (!RunCommand({TRAVIK_BENCH_TOOL, "info", file}, false, figures)) Fail("travik info");
        infoTimes.push_back(figures.seconds);
        infoRead = std::max(infoRead, figures.bytesRead);
        // The only call that passes true for this flag; its time goes into the row as the time to
        // the first line, while the other commands are reported by their whole run.
        if (!RunCommand({TRAVIK_BENCH_TOOL, "dump", file, "--from", from, "--limit", "1"}, true,
                        figures)) {
            Fail("travik dump --from");
        }
        dumpTimes.push_back(figures.seconds);
        dumpRead = std::max(dumpRead, figures.bytesRead);
        // strtod reads the number at the start of the line and ignores the rest, so the tool's
        // dump lines must begin with the time in seconds. The value of the last run is kept, while
        // the bytes read are the most of any run.
        firstTime = std::strtod(figures.firstLine.c_str(), nullptr);
    }
    // A minute from the middle of the recording.
    const uint64_t cutFromMs = index.entries.back().timeNs / 2 / 1000000;
    const std::string cutFrom =
        std::to_string(cutFromMs / 1000) + "." + Format("%03.0f", cutFromMs % 1000);
    // Adding 60 to the whole seconds and keeping the same milliseconds makes the span exactly one
    // minute.
    const std::string cutTo =
        std::to_string(cutFromMs / 1000 + 60) + "." + Format("%03.0f", cutFromMs % 1000);
    const std::string cutFile = dir + "cut.tlog";
    std::vector<double> cutTimes;
    uint64_t cutRead = 0;
    std::string cutLine;
    for (int i = 0; i < options.repeat; ++i) {
        CommandFigures figures;
        if (!RunCommand({TRAVIK_BENCH_TOOL, "cut", file, "-o", cutFile, "--from", cutFrom, "--to",
                         cutTo},
                        false, figures)) {
            Fail("travik cut");
        }
        cutTimes.push_back(figures.seconds);
        cutRead = std::max(cutRead, figures.bytesRead);
        cutLine = figures.firstLine;
    }
    std::filesystem::remove(cutFile);
    // The big file goes before Merges writes its own twenty inputs, so the disk need not hold
    // both. Its size was taken earlier for the rows below.
    std::filesystem::remove(file);


    const double infoSeconds = Median(infoTimes);
    rows.push_back({"travik info, " + Millions(options.huge) + " objects",
                    Format("%.3f s", infoSeconds), "", "read " + mib(infoRead) + of, "< 1 s",
                    infoSeconds < 1});
    // Reading from the start would read the whole file; the seek reads from
    // the index entry before the time asked.
    const double dumpSeconds = Median(dumpTimes);
    const double fromSeconds = double(fromMs) / 1000;
    // Three things must hold at once: under a second, a first line not before the time asked, and
    // less than a hundredth of the file read. For a file of 1 GB that last limit is 10 MB.
    // Multiplying the bytes by 100 keeps the test in whole numbers.
    rows.push_back({"travik dump --from " + from + " --limit 1, same file",
                    Format("%.3f s to first line", dumpSeconds), "",
                    "first line at " + Format("%.6f s", firstTime) + ", read " + mib(dumpRead) + of,
                    "< 1 s, at or after --from, reads < 1%",
                    dumpSeconds < 1 && firstTime >= fromSeconds && dumpRead * 100 < size});
    const double cutSeconds = Median(cutTimes);
    // Takes the text between the first ": " and the following " from" out of the tool's line: "x:
    // 5000 objects from 1.0" would give "5000 objects". A change in the tool's wording has to be
    // followed here.
    const std::string cutObjects = cutLine.substr(cutLine.find(": ") + 2);
    rows.push_back({"travik cut --from " + cutFrom + " --to " + cutTo + ", same file",
                    Format("%.3f s", cutSeconds), "",
                    cutObjects.substr(0, cutObjects.find(" from")) + ", read " + mib(cutRead) + of,
                    "< 1 s, reads < 3%", cutSeconds < 1 && cutRead * 100 < size * 3});
    Merges();
}

void BenchRun::Merges() {
    // Ten inputs of n and ten of 10n objects: a k-way merge holds one object
    // per input, so its peak memory does not follow their size.
    std::vector<std::pair<uint64_t, CommandFigures>> runs;
    // The smaller size must stay first, as runs[0] and runs[1] are told apart only by this order.
    // With 1000000 objects the merges cover 1M and 10M objects in total.
    for (const uint64_t objects : {options.objects / 10, options.objects}) {
        std::fprintf(stderr, "travik merge of 10 files of %s objects\n", Millions(objects).c_str());
        std::vector<std::string> arguments = {TRAVIK_BENCH_TOOL, "merge"};
        for (int i = 0; i < 10; ++i) {
            const std::string input = dir + "merge-" + std::to_string(i) + ".tlog";
            if (!WriteWithLibrary(*arena, objects, 1, input)) Fail("writing " + input);
            arguments.push_back(input);
        }
        const std::string output = dir + "merged.tlog";
        arguments.insert(arguments.end(), {"-o", output});
        CommandFigures figures;
        if (!RunCommand(arguments, false, figures)) Fail("travik merge");
        runs.emplace_back(objects, figures);
        // Entries 0 and 1 are the tool and its command, 2 to 11 the ten inputs. Removing them here
        // means the small inputs are gone before the large ones are written.
        for (size_t i = 2; i < 12; ++i) std::filesystem::remove(arguments[i]);
        std::filesystem::remove(output);
    }
    const auto& [smallCount, small] = runs[0];
    const auto& [largeCount, large] = runs[1];
    // The larger merge stands in the library column and the smaller in the floor column. The
    // verdict is on memory alone: if the small merge peaks at 10000 KiB, the large one may reach
    // 12048. Each size is run once, so the times are not medians.
    rows.push_back({"travik merge of 10 files, " + Millions(largeCount * 10) + " / " +
                        Millions(smallCount * 10) + " objects",
                    Format("%.2f s", large.seconds) + Format(", peak %.1f MiB", double(large.peakKiB) / 1024),
                    Format("%.2f s", small.seconds) + Format(", peak %.1f MiB", double(small.peakKiB) / 1024),
                    "", "peak within 2 MiB",
                    large.peakKiB <= small.peakKiB + 2048});
}

void BenchRun::Threads() {
    std::fprintf(stderr, "write %s objects at level 6 on 1, 2, 4 and 8 threads\n", count.c_str());
    // One thread must stay first: its file is what the others are compared with in the same round,
    // and times[0] is the base of each speedup.
    const unsigned counts[] = {1, 2, 4, 8};
    std::vector<std::vector<double>> times(std::size(counts));
    const std::string alone = dir + "threads1.tlog";
    const std::string parallel = dir + "threads.tlog";
    // The counts take turns, so that a busy spell of the machine does not
    // fall on one of them only.
    for (int i = 0; i < options.repeat; ++i) {
        for (size_t c = 0; c < std::size(counts); ++c) {
            const std::string& path = counts[c] == 1 ? alone : parallel;
            std::filesystem::remove(path);
            // The thread count reaches the library through the environment, so it is set just
            // before the write and taken away right after, and later writes in this process do not
            // inherit it.
            setenv("TRAVIK_THREADS", std::to_string(counts[c]).c_str(), 1);
            // Wall time is needed because processor time adds up over the threads and would hide
            // the gain.
            const double start = WallSeconds();
            const bool ok = WriteWithLibrary(*arena, options.objects, 6, path);
            times[c].push_back(WallSeconds() - start);
            unsetenv("TRAVIK_THREADS");
            if (!ok) Fail("writing on " + std::to_string(counts[c]) + " threads");
            if (counts[c] != 1 && ReadWhole(path) != ReadWhole(alone)) {
                Fail("the byte check of " + std::to_string(counts[c]) + " threads");
            }
        }
    }
    std::filesystem::remove(alone);
    std::filesystem::remove(parallel);
    const double one = Median(times[0]);
    for (size_t c = 0; c < std::size(counts); ++c) {
        const double speedup = one / Median(times[c]);
        // Asks for 80 percent of a perfect speedup: 1.6 x on 2 threads, 3.2 x on 4, 6.4 x on 8. If
        // one thread takes 2 s and four take 0.6 s, the speedup is 3.33 x and the target is met.
        // The one-thread row is the base and gets no target.
        const double wanted = counts[c] == 1 ? 0 : 0.8 * counts[c];
        rows.push_back({"write " + count + ", level 6, " + std::to_string(counts[c]) +
                            (counts[c] == 1 ? " thread (wall)" : " threads (wall)"),
                        Format("%.3f s", Median(times[c])), Format("%.3f s", one),
                        Format("%.2f x", speedup), wanted > 0 ? Format(">= %.1f x", wanted) : "",
                        wanted > 0 ? speedup >= wanted : -1});
    }
}

void BenchRun::PrintTable() const {
    std::printf("| Row | Library | Floor | Ratio | Target | Met |\n");
    std::printf("|---|---|---|---|---|---|\n");
    for (const Row& row : rows) {
        // The negative case must be tested first, since -1 would count as true and print "yes" for
        // a row without a target.
        const char* met = row.met < 0 ? "" : row.met ? "yes" : "NO";
        std::printf("| %s | %s | %s | %s | %s | %s |\n", row.name.c_str(), row.library.c_str(),
                    row.floor.c_str(), row.ratio.c_str(), row.target.c_str(), met);
    }
}

}  // namespace travik_bench
