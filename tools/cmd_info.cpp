// travik info: what the header, the index and the trailing sections tell
// about a file, without reading its objects (unless --types asks for that).
#include <cstdio>
#include <map>

#include "Annotations.h"
#include "Cli.h"
#include "Commands.h"
#include "FileChecks.h"
#include "Format.h"
#include "IndexSection.h"
#include "LogReader.h"
#include "Progress.h"
#include "RawFile.h"
#include "TypeNames.h"

namespace travik_cli {

namespace {

const char kUsage[] =
    "usage: travik info FILE [--types] [--json]\n\n"
    "Shows the file header (format version, application, compression level),\n"
    "the file and uncompressed sizes, the object count, the measurement start,\n"
    "the last object's time and the duration, the index entries, the metadata\n"
    "records and the comment attributes. Only the header and the trailing\n"
    "sections are read. Where the file on disk or those sections do not match\n"
    "the header (a cut file, a file never closed), a \"warning:\" line says how,\n"
    "and the exit status is 1; travik verify checks everything.\n\n"
    "  --types  count the objects of each type (reads the whole file)\n"
    "  --json   one JSON object instead of text\n";

// RunInfo fills this in stages: header, length and index from the raw bytes, then metadata and
// attributes through the library's handle, and the type counts last, when asked for. Both flags
// start out true, so a step that is not run does not count as a failure.
struct Info {
    FileHeader header;
    uint64_t length = 0;  // of the file on disk
    std::vector<std::string> warnings;
    // Stays true for a file without a trailer, since the index is then not read at all. Both
    // printers therefore test HasTrailer() as well, to tell a missing index from a sound one.
    bool indexSound = true;
    IndexSection index;
    // The record data are not kept, so large records cost no memory here.
    std::vector<std::pair<uint8_t, uint32_t>> metadata;  // type, length
    std::vector<Attribute> attributes;
    // A map keeps the listing in ascending order of type number.
    std::map<uint32_t, uint64_t> types;
    bool typesComplete = true;
};

// Both figures are the header's own: 3000 uncompressed bytes in a file of 1000 give "3.00". The
// text goes into the JSON output without quotes, so it must be a valid number in every case. A
// file size of zero gives "0" because the division would yield inf or nan.
std::string Ratio(const FileHeader& header) {
    if (header.fileSize == 0) return "0";
    char text[32];
    std::snprintf(text, sizeof text, "%.2f",
                  double(header.uncompressedFileSize) / double(header.fileSize));
    return text;
}

// Both callers of DurationMs ask this first, so a time that is not set does not enter the
// subtraction.
bool HasDuration(const FileHeader& header) {
    return IsSet(header.measurementStartTime) && IsSet(header.lastObjectTime);
}

// The result is signed: a last object stamped before the measurement start gives a negative
// duration, which DurationText can show.
int64_t DurationMs(const FileHeader& header) {
    return EpochMilliseconds(header.lastObjectTime) -
           EpochMilliseconds(header.measurementStartTime);
}

// Seconds with three decimals: 2005 becomes "2.005" and -1500 becomes "-1.500". The sign is
// printed apart from the digits because -500 / 1000 is 0 in integer division, and "-0.500" would
// otherwise lose its minus. The result also serves as a bare JSON number.
std::string DurationText(int64_t milliseconds) {
    char text[40];
    std::snprintf(text, sizeof text, "%s%lld.%03lld", milliseconds < 0 ? "-" : "",
                  static_cast<long long>((milliseconds < 0 ? -milliseconds : milliseconds) / 1000),
                  static_cast<long long>((milliseconds < 0 ? -milliseconds : milliseconds) % 1000));
    return text;
}

// What the header says that the file on disk, or the sections read, belie.
std::vector<std::string> SizeWarnings(const std::string& path, const Info& info,
                                      const Damage& indexDamage) {
    const FileHeader& h = info.header;
    std::vector<std::string> warnings;
    // The checks below compare against the header's final figures. Without those they would only
    // add misleading warnings, so this one is returned alone.
    if (h.NeverClosed()) {
        warnings.push_back(BeingWritten(path)
                               ? "another program is still writing it: the header holds none of "
                                 "the final figures yet"
                               : "its writer never closed it: the header holds none of the final "
                                 "figures (see travik repair)");
        return warnings;
    }
    // Headers of an older format version are left out of the size comparison. The actual length
    // comes from the file on disk, not from the header.
    if (h.apiNumber >= kApiWithFileSize && h.fileSize != info.length) {
        const bool shorter = info.length < h.fileSize;
        // The values are unsigned, so the smaller is taken from the larger. A header stating 1000
        // bytes for a file of 900 gives "100 fewer", not a huge wrapped number.
        const uint64_t difference = shorter ? h.fileSize - info.length : info.length - h.fileSize;
        warnings.push_back("the file is " + std::to_string(info.length) + " bytes, " +
                           std::to_string(difference) + (shorter ? " fewer" : " more") +
                           " than the " + std::to_string(h.fileSize) + " its header states" +
                           (shorter ? ": it was cut short" : ""));
    }
    if (h.HasTrailer()) {
        // The index and comment sections are taken as one run that starts at indexOffset. With an
        // offset of 1000, an index of 200 and comments of 50 the end is 1250: a file of 1250 bytes
        // passes, one of 1249 gets the warning.
        const uint64_t sectionsEnd = h.indexOffset + h.indexSize + h.commentSize;
        if (h.indexOffset < h.headerSize || sectionsEnd > info.length) {
            warnings.push_back("the index and comment sections that the header places at " +
                               std::to_string(h.indexOffset) + " to " + std::to_string(sectionsEnd) +
                               " do not lie within the file's " + std::to_string(info.length) +
                               " bytes");
        } else if (!info.indexSound) {
            // Reached only when the sections lie within the file, so a misplaced index is reported
            // once, by its position. The reason is the text that ReadIndexSection left in the
            // Damage object which RunInfo passes on.
            warnings.push_back("the index section cannot be read: " + indexDamage.what);
        }
    }
    return warnings;
}

// Reads the reader to its end, so nothing that needs it at the start may come after. The header's
// object count only scales the progress display and does not limit the loop. If reading breaks
// off, the counts so far are kept and typesComplete turns false, which RunInfo makes part of the
// exit status.
void CountTypes(LogReader& reader, Info& info) {
    Progress progress("info", info.header.objectCount);
    uint64_t done = 0;
    while (reader.Next()) {
        ++info.types[reader.object().objectType];
        progress.Update(++done);
    }
    info.typesComplete = !reader.StoppedEarly();
}

void PrintText(const std::string& path, const Info& info) {
    const FileHeader& h = info.header;
    std::printf("file:               %s\n", path.c_str());
    std::printf("format version:     %u\n", h.apiNumber);
    std::printf("application:        %u, version %u.%u.%u\n", h.applicationId, h.applicationMajor,
                h.applicationMinor, h.applicationBuild);
    std::printf("compression level:  %u\n", h.compressionLevel);
    // This is the size the header states. Where the length on disk differs, SizeWarnings has added
    // a line with both numbers.
    std::printf("file size:          %llu bytes\n", static_cast<unsigned long long>(h.fileSize));
    std::printf("uncompressed size:  %llu bytes (ratio %s)\n",
                static_cast<unsigned long long>(h.uncompressedFileSize), Ratio(h).c_str());
    std::printf("objects:            %u\n", h.objectCount);
    std::printf("measurement start:  %s\n",
                IsSet(h.measurementStartTime)
                    ? CalendarText(h.measurementStartTime).c_str()
                    : "not set");
    std::printf("last object:        %s\n", IsSet(h.lastObjectTime)
                                                ? CalendarText(h.lastObjectTime).c_str()
                                                : "not set");
    // The line is left out when either time is missing, whereas the JSON output writes null.
    if (HasDuration(h))
        std::printf("duration:           %s s\n", DurationText(DurationMs(h)).c_str());
    // The missing section must be ruled out first, since indexSound is true for such a file and
    // would lead to a count of 0.
    if (!h.HasTrailer()) {
        std::printf("index entries:      none (the file has no index section)\n");
    } else if (!info.indexSound) {
        std::printf("index entries:      unreadable (see travik verify)\n");
    } else {
        std::printf("index entries:      %zu\n", info.index.entries.size());
    }
    // The lengths are 32-bit values, and their sum may need more.
    uint64_t metadataBytes = 0;
    for (const auto& record : info.metadata) metadataBytes += record.second;
    std::printf("metadata records:   %zu (%llu bytes)\n", info.metadata.size(),
                static_cast<unsigned long long>(metadataBytes));
    std::printf("comment attributes: %zu\n", info.attributes.size());
    for (const Attribute& attribute : info.attributes) {
        std::printf("  %s = %s\n", attribute.first.c_str(), attribute.second.c_str());
    }
    for (const std::string& warning : info.warnings) std::printf("warning: %s\n", warning.c_str());
    // Without --types the map is empty and typesComplete is true, so nothing is printed. The
    // second condition matters for a file damaged before its first object: no type was counted,
    // but the note that reading stopped must still appear.
    if (!info.types.empty() || !info.typesComplete) {
        std::printf("objects by type:\n");
        for (const auto& [type, count] : info.types) {
            std::printf("  %4u %-26s %llu\n", type, TypeName(type).c_str(),
                        static_cast<unsigned long long>(count));
        }
        if (!info.typesComplete) std::printf("  (reading stopped early: the file is damaged)\n");
    }
}

// Prints one object on a single line, piece by piece. The fixed pieces carry their own separators,
// and the optional types block at the end brings its leading comma along. withTypes is passed in
// because an empty map cannot tell "not asked for" from "no objects".
void PrintJson(const std::string& path, const Info& info, bool withTypes) {
    const FileHeader& h = info.header;
    std::printf("{\"file\": %s, \"formatVersion\": %u, ", JsonString(path).c_str(), h.apiNumber);
    std::printf("\"application\": {\"id\": %u, \"major\": %u, \"minor\": %u, \"build\": %u}, ",
                h.applicationId, h.applicationMajor, h.applicationMinor, h.applicationBuild);
    std::printf(
        "\"compressionLevel\": %u, \"fileSize\": %llu, \"uncompressedSize\": %llu, "
        "\"ratio\": %s, \"objectCount\": %u, ",
        h.compressionLevel, static_cast<unsigned long long>(h.fileSize),
        static_cast<unsigned long long>(h.uncompressedFileSize), Ratio(h).c_str(), h.objectCount);
    // Gives a complete JSON value, either the quoted time or a bare null, so the format string
    // below puts no quotes around it.
    const auto time = [](const SYSTEMTIME& t) {
        return IsSet(t) ? JsonString(CalendarText(t)) : std::string("null");
    };
    std::printf("\"measurementStart\": %s, \"lastObject\": %s, \"durationSeconds\": %s, ",
                time(h.measurementStartTime).c_str(), time(h.lastObjectTime).c_str(),
                HasDuration(h) ? DurationText(DurationMs(h)).c_str() : "null");
    // null covers both a file without an index section and one whose index cannot be read.
    if (h.HasTrailer() && info.indexSound) {
        std::printf("\"indexEntries\": %zu, ", info.index.entries.size());
    } else {
        std::printf("\"indexEntries\": null, ");
    }
    std::printf("\"metadata\": [");
    // The separator goes before each element but the first, so an empty list comes out as [] with
    // no stray comma. The loops below do the same.
    for (size_t i = 0; i < info.metadata.size(); ++i) {
        std::printf("%s{\"type\": %u, \"length\": %u}", i ? ", " : "", info.metadata[i].first,
                    info.metadata[i].second);
    }
    std::printf("], \"attributes\": {");
    for (size_t i = 0; i < info.attributes.size(); ++i) {
        std::printf("%s%s: %s", i ? ", " : "", JsonString(info.attributes[i].first).c_str(),
                    JsonString(info.attributes[i].second).c_str());
    }
    std::printf("}, \"warnings\": [");
    for (size_t i = 0; i < info.warnings.size(); ++i)
        std::printf("%s%s", i ? ", " : "", JsonString(info.warnings[i]).c_str());
    std::printf("]");
    if (withTypes) {
        std::printf(", \"types\": [");
        bool first = true;
        for (const auto& [type, count] : info.types) {
            std::printf("%s{\"type\": %u, \"name\": %s, \"count\": %llu}", first ? "" : ", ", type,
                        JsonString(TypeName(type)).c_str(), static_cast<unsigned long long>(count));
            first = false;
        }
        std::printf("], \"typesComplete\": %s", info.typesComplete ? "true" : "false");
    }
    std::printf("}\n");
}

}  // namespace

// The file is examined twice: first as raw bytes, for what the header and the index say, then
// through the library for metadata, attributes and, if wanted, the objects. The report is printed
// even when there are warnings; they show in the exit status.
int RunInfo(const Arguments& args) {
    ArgParser parser(args, kUsage);
    if (parser.HelpWanted()) {
        std::fputs(kUsage, stdout);
        return kExitOk;
    }
    const bool withTypes = parser.Flag("types");
    const bool json = parser.Flag("json");
    const std::string path = parser.Positionals(1, 1)[0];

    Info info;
    {
        // The block ends the RawFile's life before the LogReader below opens the same path.
        RawFile raw(path);
        Damage damage;
        // Everything below works from the header, so a file whose header cannot be read ends the
        // command here, with no partial report.
        if (!raw.ReadHeader(info.header, damage)) Fail(path, damage.what);
        info.length = raw.length();
        if (info.header.HasTrailer())
            info.indexSound = ReadIndexSection(raw, info.header, info.index, damage);
        // Must come after the length and the index are in place: it reads info.length,
        // info.indexSound and the reason held in damage.
        info.warnings = SizeWarnings(path, info, damage);
    }
    LogReader reader(path);
    // Returning true asks for the next record; the data pointer is ignored, as only type and
    // length are reported.
    EnumMetadata(reader.handle(), [&](const char*, uint32_t length, uint8_t type) {
        info.metadata.emplace_back(type, length);
        return true;
    });
    info.attributes = ReadAttributes(reader.handle());
    // Kept after the metadata and the attributes, because it runs the reader through the whole
    // file.
    if (withTypes) CountTypes(reader, info);
    if (json) {
        PrintJson(path, info, withTypes);
    } else {
        PrintText(path, info);
    }
    // Any warning means failure, and so does a type count that broke off. Without --types the
    // objects are not read, so damage among them does not show in the status.
    return (withTypes && !info.typesComplete) || !info.warnings.empty() ? kExitFailure : kExitOk;
}

}  // namespace travik_cli
