// Writes the seed corpora of the fuzz targets into a directory:
//   files/     log files the library wrote, for fuzz_read and fuzz_modify;
//   programs/  write programs (WriteProgram.h), for fuzz_write.
// The files are the sample recording of the tests, stored and compressed,
// an empty one, one left unclosed, the file of every program, and files
// that claim far more than they hold or lie mostly in a hole (FileInput.h).
#include <zlib.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FieldOffsets.h"
#include "FileInput.h"
#include "FormatConstants.h"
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
    p.Fill(travik_fuzz::kRecordLayouts[layout].recordSize - travik::kBaseHeaderSize, layout);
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

void Put32(Bytes& b, size_t at, uint32_t v) {
    std::memcpy(b.data() + at, &v, 4);
}
void Put64(Bytes& b, size_t at, uint64_t v) {
    std::memcpy(b.data() + at, &v, 8);
}

// The 32-byte header of an object of the type and size.
Bytes ObjectHead(uint32_t type, uint32_t objectSize) {
    Bytes head(travik::kObjectHeaderSize);
    std::memcpy(head.data(), "LOBJ", 4);
    Put32(head, 4, 0x00010020u);  // headerSize 32, version 1
    Put32(head, 8, objectSize);
    Put32(head, 12, type);
    return head;
}

// A container holding data, stored or deflated, that claims `claimed`
// bytes; dataLength, when larger than the data, is what the header states
// and the rest of the data lies in a hole.
Bytes Container(const Bytes& objects, bool deflate, uint32_t claimed, uint32_t dataLength = 0) {
    Bytes data = objects;
    if (deflate) {
        uLongf length = compressBound(objects.size());
        data.resize(length);
        compress2(data.data(), &length, objects.data(), objects.size(), 9);
        data.resize(length);
    }
    if (dataLength < data.size()) dataLength = static_cast<uint32_t>(data.size());
    Bytes container(travik::kContainerHeaderSize);
    std::memcpy(container.data(), "LOBJ", 4);
    Put32(container, 4, 0x00010010u);  // headerSize 16, version 1
    Put32(container, 8, travik::kContainerHeaderSize + dataLength);
    Put32(container, 12, 10);
    Put32(container, 16, deflate ? 2 : 0);
    Put32(container, 24, claimed);
    container.insert(container.end(), data.begin(), data.end());
    if (dataLength == data.size()) container.resize(container.size() + (data.size() & 3));
    return container;
}

Bytes FileHeader(const Bytes& sample) {
    return Bytes(sample.begin(), sample.begin() + travik::kFileHeaderSize);
}

Bytes Joined(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Files that claim far more than they hold, and files of gigabytes that
// consist mostly of a hole, each at most a few kilobytes as an input.
void SaveBombs(const fs::path& files, const Bytes& sample) {
    using travik::kLargestContainerData;
    using travik::kLargestObject;
    using travik_fuzz::FileShape;
    using travik_fuzz::InputOf;
    const Bytes header = FileHeader(sample);
    const auto save = [&](const char* name, const FileShape& shape) {
        Save(files / name, InputOf(shape));
    };

    // Deflated containers of zeros at and beyond the largest container,
    // begun by an object as large as the container.
    for (const uint32_t length : {kLargestContainerData, kLargestContainerData + 1}) {
        Bytes objects(length);
        const Bytes head = ObjectHead(200, length);
        std::copy(head.begin(), head.end(), objects.begin());
        save(length == kLargestContainerData ? "bomb-at-the-bound.tlog" : "bomb-beyond.tlog",
             {Joined({header, Container(objects, true, length)}), 0, {}});
    }
    // A stored container with the header of an object that claims 2 GiB,
    // then one of 2,084,976 zero bytes that lie in a hole.
    for (const uint32_t type : {1u, 8u, 200u}) {
        const uint32_t zeros = 2084976;
        Bytes second = Container({}, false, zeros, zeros);
        save(("stored-claim-" + std::to_string(type) + ".tlog").c_str(),
             {Joined({header, Container(ObjectHead(type, 0x7FFFFF00u), false, 32), second}),
              zeros,
              {}});
    }
    // A deflated container that claims 4 GiB, its 4.2 MB of data a hole.
    save("deflated-claim-4GiB.tlog",
         {Joined({header, Container({}, true, 0xFFFFFFFFu, 4200000)}), 4200000 - 8, {}});
    // An environment variable that claims a name of 1 GiB, and containers of
    // zeros behind it.
    {
        Bytes first = ObjectHead(6, 48 + (1u << 30));
        first.resize(travik::kContainerData);
        Put32(first, offsetof(KTREnvironmentVariable_t, nameLength), 1u << 30);
        Bytes file = Joined({header, Container(first, true, travik::kContainerData)});
        const Bytes zeros = Container(Bytes(travik::kContainerData), true, travik::kContainerData);
        for (int i = 0; i < 64; ++i) file.insert(file.end(), zeros.begin(), zeros.end());
        save("environment-variable-1GiB.tlog", {file, 0, {}});
    }
    // An object of the largest size in a stored container of the largest
    // size, the zeros of both in a hole.
    {
        Bytes head = ObjectHead(200, kLargestObject);
        save(
            "largest-object.tlog",
            {Joined({header, Container(head, false, kLargestContainerData, kLargestContainerData)}),
             kLargestContainerData - head.size(),
             {}});
    }
    // The sample recording with its trailing section behind a hole of more
    // than 4 GiB, the header's offsets moved with it.
    {
        uint64_t indexOffset;
        std::memcpy(&indexOffset, sample.data() + travik::kIndexOffsetAt, 8);
        if (indexOffset == 0 || indexOffset > sample.size()) return;
        const uint64_t hole = (uint64_t(1) << 32) + 4096;
        Bytes head(sample.begin(), sample.begin() + static_cast<long>(indexOffset));
        uint64_t fileSize;
        std::memcpy(&fileSize, sample.data() + travik::kFileSizeAt, 8);
        Put64(head, travik::kIndexOffsetAt, indexOffset + hole);
        Put64(head, travik::kFileSizeAt, fileSize + hole);
        save("sample-trailer-beyond-4GiB.tlog",
             {head, hole, Bytes(sample.begin() + static_cast<long>(indexOffset), sample.end())});
    }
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
    SaveBombs(out / "files", Slurp(scratch));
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
