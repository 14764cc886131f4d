/*
 * Runs the command-line tool through a shell with its output caught in scratch files, and makes
 * and examines the recordings it works on. Recordings are written through the library and read
 * back in two ways. One is the library's own peek, read and free loop, which ReadObjects and
 * ReadKeys share. The other works on the raw bytes: DataContainers finds the containers,
 * ObjectPlaces inflates and joins them to locate each object, and WholeObjectsIn counts from those
 * places.
 */
#include "CliHarness.h"

#include <sys/wait.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "FormatConstants.h"
#include "TestFiles.h"

namespace travik_cli_test {

namespace {

// Copies instead of casting the pointer, because the fields read here may lie at offsets not
// aligned for T. The bytes are taken in the host's order.
template <typename T>
T Load(const uint8_t* bytes) {
    T value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Clears and fills the header alone; the rest of the record is the caller's to set. The size must
// count any texts that follow the structure.
void Header(KTRObjectHeader_t& header, uint32_t type, uint32_t size, uint64_t ns) {
    std::memset(&header, 0, sizeof header);
    header.base = {TRAVIK_OBJECT_SIGNATURE, travik::kObjectHeaderSize, 1, size, type};
    header.objectFlags = TRAVIK_TIME_ONE_NANS;
    header.objectTimeStamp = ns;
}

void WriteCan(HANDLE file, uint32_t i, uint64_t ns) {
    KTRCANMessage_t frame;
    Header(frame.header, 1, sizeof frame, ns);
    frame.channel = 1 + i % 2;
    frame.flags = i == 3 ? 0x80 : 0;  // a remote frame
    frame.dlc = 8;
    // Frame 5 carries bit 31 beside its identifier, 0x98DAF110 in all; the others cycle through
    // 0x100 to 0x10F.
    frame.id = i == 5 ? 0x80000000u | 0x18DAF110u : 0x100 + i % 16;
    for (int b = 0; b < 8; ++b) frame.data[b] = static_cast<uint8_t>(i * 7 + b * b);
    TRWriteObject(file, &frame.header.base);
}

void WriteCanFd(HANDLE file, uint32_t i, uint64_t ns) {
    KTRCANFDMessage_t frame;
    std::memset(&frame, 0, sizeof frame);
    Header(frame.header, 100, sizeof frame, ns);
    frame.channel = 3;
    // In CAN FD a length code of 13 means 32 data bytes, so this must agree with validDataBytes.
    frame.dlc = 13;
    frame.validDataBytes = 32;
    frame.id = 0x200 + i % 8;
    frame.canFdFlags = TRAVIK_CANFD_EDL | TRAVIK_CANFD_BRS;
    for (int b = 0; b < 32; ++b) frame.data[b] = static_cast<uint8_t>(i + b);
    TRWriteObject(file, &frame.header.base);
}

void WriteErrorFrame(HANDLE file, uint64_t ns) {
    KTRCANErrorFrameExt_t frame;
    std::memset(&frame, 0, sizeof frame);
    Header(frame.header, 73, sizeof frame, ns);
    frame.channel = 1;
    frame.id = 0x80;  // the error class: bus error
    frame.dlc = 8;
    frame.data[2] = 0x08;
    TRWriteObject(file, &frame.header.base);
}

void WriteVariable(HANDLE file, uint32_t i, uint64_t ns) {
    KTREnvironmentVariable_t variable;
    char name[] = "Speed";
    char value[16];
    const int length = std::snprintf(value, sizeof value, "%u", i);
    // The object size is the structure plus both texts without their terminating zeros: for i = 49
    // the value is "49", which adds 5 + 2 bytes.
    Header(variable.header, 6, static_cast<uint32_t>(sizeof variable + 5 + length), ns);
    variable.nameLength = 5;
    variable.dataLength = static_cast<uint32_t>(length);
    variable.name = name;
    variable.data = reinterpret_cast<uint8_t*>(value);
    TRWriteObject(file, &variable.header.base);
}

// Tells which object types have fill bytes after them in the stream; ObjectPlaces would lose its
// step at the next object without it.
bool IsPadded(uint32_t type) {
    return (type >= 6 && type <= 9) || type == 65 || type == 71;
}

std::vector<uint8_t> Inflate(const uint8_t* data, uint32_t length, uint32_t size) {
    std::vector<uint8_t> out(size);
    // Goes in as the room available and comes back as the length produced. Anything but exactly
    // `size` bytes gives an empty result.
    uLongf produced = size;
    if (uncompress(out.data(), &produced, data, length) != Z_OK || produced != size) out.clear();
    return out;
}

}  // namespace

// Within single quotes the shell takes every character literally except the quote itself, so each
// one closes the string, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
std::string Quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Only text ended by a line feed counts: "a\n\nb" gives "a" and an empty line, and the unfinished
// "b" is left out.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

Result Tool(const std::string& arguments) {
    travik_test::ScratchFile out("stdout.txt");
    travik_test::ScratchFile err("stderr.txt");
    // The arguments come before the redirections, and input is /dev/null so that a tool reading it
    // meets the end at once instead of waiting.
    const std::string command = Quote(TRAVIK_TOOL) + " " + arguments + " >" + Quote(out.path()) +
                                " 2>" + Quote(err.path()) + " </dev/null";
    const int raw = std::system(command.c_str());
    // A status of -1 stands for a command that did not exit normally.
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, Slurp(out.path()), Slurp(err.path())};
}

void WriteSample(const std::string& path, uint32_t frames, uint32_t level) {
    HANDLE file = TRCreateFile(path.c_str(), TRAVIK_ACCESS_WRITE);
    TRSetApplication(file, 3, 2, 1, 0);
    TRSetWriteOptions(file, level, 0);
    // The third field is the day of the week, 1 for Monday; the day of the month is the 6 after
    // it.
    const SYSTEMTIME start = {2024, 5, 1, 6, 7, 8, 9, 250};
    TRSetMeasurementStartTime(file, &start);
    TRSetCommentAttributeString(file, L"Driver", L"Ann");
    TRSetCommentAttributeString(file, L"Note", L"caf\u00e9");
    TRWriteMetadata(file, "channel map", 11, 5);
    for (uint32_t i = 0; i < frames; ++i) {
        // The odd 17 ns make a time rounded to microseconds differ from the one written: frame 0
        // lies at 1000017 ns.
        const uint64_t ns = 1000000ull * (i + 1) + 17;
        if (i == 9) {
            WriteErrorFrame(file, ns);
        } else if (i % 7 == 6) {
            WriteCanFd(file, i, ns);
        } else {
            WriteCan(file, i, ns);
        }
        // The variable comes on top of the frame and shares its time, so 100 frames bring two
        // further objects, after frames 49 and 99.
        if (i % 50 == 49) WriteVariable(file, i, ns);
    }
    TRCloseHandle(file);
}

namespace {

// Calls `visit` with each object the library reads from the file, in order,
// and the header its peek gave.
template <typename Visit>
void ForEachRecord(const std::string& path, Visit visit) {
    HANDLE file = TRCreateFile(path.c_str(), TRAVIK_ACCESS_READ);
    if (file == TRAVIK_INVALID_HANDLE) return;
    alignas(8) uint8_t record[4096];
    KTRObjectHeaderBase_t peeked;
    while (TRPeekObject(file, &peeked)) {
        std::memcpy(record, &peeked, sizeof peeked);
        auto* object = reinterpret_cast<KTRObjectHeaderBase_t*>(record);
        if (!TRReadObjectSecure(file, object, sizeof record)) break;
        // The peeked header is passed separately because the read may convert objectSize in the
        // record. The record is valid only during the visit: its allocations are freed next and
        // the buffer is reused.
        visit(record, peeked);
        TRFreeObject(file, object);
    }
    TRCloseHandle(file);
}

}  // namespace

std::vector<ObjectSummary> ReadObjects(const std::string& path) {
    std::vector<ObjectSummary> objects;
    ForEachRecord(path, [&](const uint8_t* record, const KTRObjectHeaderBase_t& peeked) {
        // Type and size come from the peek, so the size is the one stored in the file.
        objects.push_back({peeked.objectType, peeked.objectSize,
                           reinterpret_cast<const KTRObjectHeader_t*>(record)->objectTimeStamp});
    });
    return objects;
}

std::vector<ObjectKey> ReadKeys(const std::string& path) {
    std::vector<ObjectKey> keys;
    ForEachRecord(path, [&](const uint8_t* record, const KTRObjectHeaderBase_t& peeked) {
        ObjectKey key{peeked.objectType,
                      reinterpret_cast<const KTRObjectHeader_t*>(record)->objectTimeStamp, -1, -1};
        if (key.type == 1) {
            const auto& frame = *reinterpret_cast<const KTRCANMessage_t*>(record);
            key.channel = frame.channel;
            key.id = frame.id & 0x7FFFFFFF;
        } else if (key.type == 100) {
            const auto& frame = *reinterpret_cast<const KTRCANFDMessage_t*>(record);
            key.channel = frame.channel;
            key.id = frame.id & 0x7FFFFFFF;
        } else if (key.type == 73) {
            const auto& frame = *reinterpret_cast<const KTRCANErrorFrameExt_t*>(record);
            key.channel = frame.channel;
            key.id = frame.id;
        }
        keys.push_back(key);
    });
    return keys;
}

// Frames are written in the order given, without sorting by time; flags and data bytes stay zero.
void WriteFrames(const std::string& path, const SYSTEMTIME& start,
                 const std::vector<Frame>& frames,
                 const std::vector<std::pair<std::wstring, std::wstring>>& attributes) {
    HANDLE file = TRCreateFile(path.c_str(), TRAVIK_ACCESS_WRITE);
    TRSetMeasurementStartTime(file, &start);
    for (const auto& [name, value] : attributes)
        TRSetCommentAttributeString(file, name.c_str(), value.c_str());
    for (const Frame& f : frames) {
        KTRCANMessage_t frame;
        std::memset(&frame, 0, sizeof frame);
        Header(frame.header, 1, sizeof frame, f.ns);
        frame.channel = f.channel;
        frame.dlc = 8;
        frame.id = f.id;
        TRWriteObject(file, &frame.header.base);
    }
    TRCloseHandle(file);
}

KTRFileStatistics_t Statistics(const std::string& path) {
    KTRFileStatistics_t statistics;
    std::memset(&statistics, 0, sizeof statistics);
    statistics.statisticsSize = sizeof statistics;
    HANDLE file = TRCreateFile(path.c_str(), TRAVIK_ACCESS_READ);
    // A file that cannot be opened gives zeros in every field but statisticsSize.
    if (file == TRAVIK_INVALID_HANDLE) return statistics;
    TRGetFileStatistics(file, &statistics);
    TRCloseHandle(file);
    return statistics;
}

std::vector<uint64_t> DataContainers(const std::vector<uint8_t>& file) {
    std::vector<uint64_t> offsets;
    const uint64_t end = Load<uint64_t>(file.data() + 72);
    for (uint64_t at = Load<uint32_t>(file.data() + 4); at < end;) {
        offsets.push_back(at);
        const auto size = Load<uint32_t>(file.data() + at + 8);
        // The fill after a container is its size modulo 4, not the distance to the next multiple
        // of 4: a size of 1003 moves on by 1006.
        at += size + (size & 3);
    }
    return offsets;
}

std::vector<ObjectPlace> ObjectPlaces(const std::vector<uint8_t>& file) {
    std::vector<uint8_t> stream;
    std::vector<size_t> ends;  // where each container's data end in the stream
    for (uint64_t offset : DataContainers(file)) {
        const uint8_t* head = file.data() + offset;
        const std::vector<uint8_t> data =
            Inflate(head + 32, Load<uint32_t>(head + 8) - 32, Load<uint32_t>(head + 24));
        stream.insert(stream.end(), data.begin(), data.end());
        ends.push_back(stream.size());
    }
    const auto containerOf = [&](size_t at) {
        // Ends are exclusive, so the first end greater than the position marks its container: with
        // ends 100 and 250, byte 99 is in container 0 and byte 100 in container 1.
        return static_cast<size_t>(std::upper_bound(ends.begin(), ends.end(), at) - ends.begin());
    };
    std::vector<ObjectPlace> places;
    for (size_t at = 0; at + 16 <= stream.size();) {
        const auto size = Load<uint32_t>(stream.data() + at + 8);
        const auto type = Load<uint32_t>(stream.data() + at + 12);
        // Fill bytes count as part of the object: a padded type of size 55 takes 58 bytes.
        const size_t end = at + size + (IsPadded(type) ? (size - 16) & 3 : 0);
        // An object claiming more bytes than the stream holds gets the container count as its last
        // index, one past the real ones.
        places.push_back({containerOf(at), containerOf(end - 1)});
        at = end;
    }
    return places;
}

size_t WholeObjectsIn(const std::vector<uint8_t>& file, size_t containers) {
    size_t count = 0;
    // Adds 1 when the last container is among the first `containers`: with 2, an object in 0 and 1
    // counts, one reaching into 2 does not.
    for (const ObjectPlace& place : ObjectPlaces(file)) count += place.last < containers;
    return count;
}

}  // namespace travik_cli_test
