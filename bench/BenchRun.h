// The rows of the benchmark's table, one group at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ObjectArena.h"

namespace travik_bench {

struct Options {
    uint64_t objects = 1000000;  // the ratio rows, the seeks and the metadata file
    uint64_t large = 10000000;   // the memory and linearity rows, the large seek file
    uint64_t huge = 13000000;    // the tool's file: about 1 GB at level 1
    uint64_t arenaObjects = 1000000;
    int repeat = 5;
    std::string dir = "/tmp/travik-bench";
    std::string only;  // one group of rows, or all when empty
};

constexpr uint32_t kTraceSeed = 7;

// The most library ÷ floor that each level's write row may take.
struct WriteTargets {
    double level6, level1, level0;
};

struct Row {
    std::string name;
    std::string library;
    std::string floor;
    std::string ratio;
    std::string target;
    int met;  // 1 met, 0 missed, -1 no target
};

class BenchRun {
public:
    explicit BenchRun(const Options& options);
    ~BenchRun();

    // Each group appends its rows; a failing library or floor call ends the
    // program with a message.
    void Writes();
    void Reads();
    // The rows of writing and reading again for 48-byte CAN frames, and the
    // peer row against libpcap.
    void CanFrames();
    void Metadata();
    void Large();
    void Tool();
    // Writing at level 6 with 1, 2, 4 and 8 worker threads (TRAVIK_THREADS),
    // in wall time, with the byte check against one thread. It runs before
    // the program keeps to one processor.
    void Threads();
    void PrintTable() const;

private:
    // The level-6 file of `objects` objects that reading and seeking use.
    const std::string& ReadFile();
    int FastRepeat() const;
    // The merge rows, a part of Tool().
    void Merges();
    // Writing at levels 6, 1 and 0 against the floors, with the byte check;
    // `label` names the objects in the rows, `prefix` the files.
    void WriteRows(ObjectArena& records, const std::string& label, const std::string& prefix,
                   const WriteTargets& targets);
    // Reading the level-0 file `file` against one copy of each object.
    void StoredReadRow(const std::string& file, const std::string& label, double target);
    // What the exported calls of the read, skip and level-0 write rows cost
    // an object, measured at level 0 against the floors there, beside what
    // the targets of those rows leave them.
    void CallCostRows(const std::string& storedFile, const std::string& deflatedFile);
    // The tool's candump export of the CAN file against gzip's.
    void CandumpRow(const std::string& file);
    // Reading and skipping `file` against the floors of each decoder.
    void ReadRows(const std::string& file, const std::string& label, double readTarget,
                  double skipTarget);

    Options options;
    std::string dir;
    std::string count;
    std::unique_ptr<ObjectArena> arena;
    std::unique_ptr<ObjectArena> canArena;
    std::string readFile;
    std::vector<Row> rows;
};

}  // namespace travik_bench
