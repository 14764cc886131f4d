// Writes the seed corpora of the fuzz targets into a directory:
//   files/     log files the library wrote, for fuzz_read and fuzz_modify;
//   programs/  write programs (WriteProgram.h), for fuzz_write.
// The files are the sample recording of the tests, stored and compressed,
// an empty one, one left unclosed, and the file of every program.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FuzzRecords.h"
#include "SampleRecording.h"
#include "WriteProgram.h"
#include "travik.h"

namespace {

namespace fs = std::filesystem;
using travik_fuzz::ProgramWriter;
using Bytes = std::vector<uint8_t>;

Bytes Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Save(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// A variable-length record of the layout with blocks of the given length,
// its objectSize as the host table says.
void Variable(ProgramWriter& p, uint8_t layout, uint16_t blockLength) {
    p.U8(travik_fuzz::kOpVariable).U8(layout).U8(0).U8(0).U8(0).U8(0);
    p.Fill(travik_fuzz::kRecordLayouts[layout].recordSize - 16, layout);
    for (uint32_t i = 0; i < travik_fuzz::kRecordLayouts[layout].blockCount; ++i) {
        p.U16(blockLength)
            .U8(0)
            .Fill(size_t(blockLength) * travik_fuzz::kRecordLayouts[layout].blocks[i].unit, 'a');
    }
}

void Fixed(ProgramWriter& p, uint32_t type, uint16_t objectSize) {
    p.U8(travik_fuzz::kOpFixed)
        .U32(type)
        .U8(1)
        .U16(objectSize)
        .U8(0)
        .Fill(objectSize - 16u, uint8_t(type));
}

std::vector<Bytes> Programs() {
    std::vector<Bytes> programs;
    for (uint8_t layout = 0; layout < travik_fuzz::kRecordLayoutCount; ++layout) {
        ProgramWriter p;
        Fixed(p, 1, 48);
        Variable(p, layout, uint16_t(3 + layout % 5));
        p.U8(travik_fuzz::kOpRepeat);
        Variable(p, layout, 0);
        p.U8(travik_fuzz::kOpFlush).U8(1);
        Fixed(p, 86, 80);
        programs.push_back(p.bytes);
    }
    ProgramWriter mixed;
    mixed.U8(travik_fuzz::kOpApplication).U8(7).U8(1).U8(2).U8(3).U16(2024).U16(5).U16(5).U16(17);
    mixed.U16(9).U16(30).U16(0).U16(0);
    mixed.U8(travik_fuzz::kOpOptions).U8(0).U8(0);
    for (uint32_t i = 0; i < 12; ++i) Fixed(mixed, 1 + i % 3, 48);
    mixed.U8(travik_fuzz::kOpMetadata).U16(2100).U8(4).Fill(2100, 'm');
    mixed.U8(travik_fuzz::kOpComment).U8(2).U8(3).U32('i').U32('d').U32('4').U32('2').U32('!');
    mixed.U8(travik_fuzz::kOpFlush).U8(3);
    mixed.U8(travik_fuzz::kOpOptions).U8(9).U8(1);
    Variable(mixed, 6, 9);
    mixed.U8(travik_fuzz::kOpQuery);
    programs.push_back(mixed.bytes);

    ProgramWriter unsound;  // sizes that disagree with the records
    unsound.U8(travik_fuzz::kOpVariable).U8(0).U8(0).U8(2).U8(0xF8).U8(0).Fill(40, 1);
    unsound.U16(5).U8(0).Fill(5, 'x').U16(2).U8(0).Fill(2, 'y');
    unsound.U8(travik_fuzz::kOpFixed).U32(3).U8(3).U16(8).U16(12).U8(0);
    unsound.U8(travik_fuzz::kOpFixed).U32(200).U8(0).U16(20).U8(1).U32(0x12345678).Fill(4, 3);
    programs.push_back(unsound.bytes);
    return programs;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
        return 2;
    }
    const fs::path out = argv[1];
    fs::create_directories(out / "files");
    fs::create_directories(out / "programs");
    const fs::path scratch = out / "scratch.tlog";

    travik_test::WriteSampleRecording(scratch.string(), 6);
    Save(out / "files" / "sample-deflated.tlog", Slurp(scratch));
    travik_test::WriteSampleRecording(scratch.string(), 0);
    Save(out / "files" / "sample-stored.tlog", Slurp(scratch));

    HANDLE h = TRCreateFile(scratch.string().c_str(), TRAVIK_ACCESS_WRITE);
    if (h == TRAVIK_INVALID_HANDLE) return 1;
    TRCloseHandle(h);
    Save(out / "files" / "empty.tlog", Slurp(scratch));

    const std::vector<Bytes> programs = Programs();
    for (size_t i = 0; i < programs.size(); ++i) {
        const std::string name = "program-" + std::to_string(i);
        Save(out / "programs" / name, programs[i]);
        h = TRCreateFile(scratch.string().c_str(), TRAVIK_ACCESS_WRITE);
        if (h == TRAVIK_INVALID_HANDLE) return 1;
        TRSetWriteOptions(h, 0, 0);
        travik_fuzz::RunWriteProgram(h, programs[i].data(), programs[i].size());
        if (i + 1 == programs.size()) {
            // A recording whose writer died: flushed, never closed.
            TRFlushFileBuffers(h, 3);
            Save(out / "files" / "unclosed.tlog", Slurp(scratch));
        }
        TRCloseHandle(h);
        Save(out / "files" / (name + ".tlog"), Slurp(scratch));
    }
    fs::remove(scratch);
    return 0;
}
