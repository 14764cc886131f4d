/*
 * Checks a log file from end to end and fills a VerifyReport with counts and the damage found.
 * Walk::Run reads the index first, because its positions are matched against the objects while the
 * data section is walked; after that come the index objects, the comments, the container methods
 * and finally the header. This order matters, since the walks gather the counts, sizes and last
 * object that the later checks compare with. A failing check records its offset and text through
 * Damaged and ends the run, except that index damage waits until the data has been walked.
 */
#include "Verifier.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Cli.h"
#include "FieldOffsets.h"
#include "Format.h"
#include "IndexSection.h"
#include "LogReader.h"
#include "Progress.h"
#include "SectionChecks.h"

namespace travik_cli {

namespace {

constexpr size_t kLargestComment = 16u << 20;
using travik::kLargestCompressionLevel;
using travik::kMethodDeflate;
using travik::kMethodStored;
constexpr uint32_t kNsPerTenMicroseconds = 10000;
using travik::kIndexOffsetAt;
using travik::kLastObjectTimeAt;
using travik::kTextSourceAt;

std::string Text(uint64_t value) {
    return std::to_string(value);
}

// A position named by the index, and what names it.
struct Expected {
    StreamPosition position;
    std::string what;
    bool metadata;
    bool operator<(const Expected& other) const { return position < other.position; }
};

// Decides which objects the header's objectCount and last object time are compared with: metadata
// records and comment texts stay out. An AppText too short to hold its source field counts, as the
// size is tested before the load.
bool CountsAsObject(const RawObject& object) {
    const uint32_t type = object.header.base.objectType;
    if (type == kTypeMetaData) return false;
    if (type == kTypeAppText && object.bytes.size() >= kTextSourceAt + sizeof(uint32_t)) {
        return Load<uint32_t>(object.bytes.data() + kTextSourceAt) != TRAVIK_APPTEXT_COMMENT;
    }
    return true;
}

class Walk {
public:
    // header_ refers to the header inside the report, so that header must have been read before
    // Run is called.
    Walk(RawFile& file, Progress& progress, VerifyReport& report)
        : file_(file), progress_(progress), report_(report), header_(report.header) {}

    bool Run();

private:
    // Returns false so that a check can report and leave in one statement. It overwrites damage
    // noted earlier, so callers stop after it.
    bool Damaged(uint64_t offset, const std::string& what) {
        report_.damage = {offset, what};
        return false;
    }
    void ExpectIndexPositions(const IndexSection& index);
    bool CheckIndexTimes(const IndexSection& index);
    bool MatchExpected(const RawObject& object, const ObjectStream& stream, bool& named);
    bool ReadLikeTheLibrary(LogReader& reader, const RawObject& object);
    bool WalkData(uint64_t end, bool positionsListed);
    bool WalkComments(uint64_t start, uint64_t end);
    bool CheckTrailerMethods(uint64_t end);
    bool CheckHeader();

    RawFile& file_;
    Progress& progress_;
    VerifyReport& report_;
    const FileHeader& header_;
    std::vector<Expected> expected_;
    // The entries of expected_ before this one have been matched; it moves forward with the walk
    // and never back.
    size_t nextExpected_ = 0;
    bool haveLastObject_ = false;
    LastObjectTime last_;
    uint64_t largestTimeNs_ = 0;  // among the objects walked so far
};

void Walk::ExpectIndexPositions(const IndexSection& index) {
    for (size_t i = 0; i < index.entries.size(); ++i) {
        // The text keeps the entry's number in the index, which the sort below would otherwise
        // lose.
        expected_.push_back({index.entries[i], "index entry " + Text(i), false});
    }
    for (size_t i = 0; i < index.metadata.size(); ++i) {
        expected_.push_back({index.metadata[i], "metadata position " + Text(i), true});
    }
    // Where several entries name one position, the stable sort keeps them in index order, with
    // metadata positions after index entries.
    std::stable_sort(expected_.begin(), expected_.end());
}

bool Walk::CheckIndexTimes(const IndexSection& index) {
    // Starting at 1 lets an index with no entry or a single one pass. Equal times pass too.
    for (size_t i = 1; i < index.entries.size(); ++i) {
        if (index.entries[i].timeNs < index.entries[i - 1].timeNs) {
            return Damaged(header_.indexOffset, "index entry " + Text(i) + " goes back in time");
        }
    }
    return true;
}

// An object that begins at offset 0 of a container may also be named by the
// end of the container before: a writer takes the position before it knows
// that the buffer is full. An index entry holds the largest time of the
// objects up to the one it names, that one included.
bool Walk::MatchExpected(const RawObject& object, const ObjectStream& stream, bool& named) {
    // The time is left at 0: these two values give places to match, and an entry's own time is
    // judged separately below.
    const StreamPosition here{object.containerOffset, object.offsetInContainer, 0};
    const StreamPosition before{stream.previousContainer(), stream.previousSize(), 0};
    named = false;
    // One object can use up several entries, such as an index entry and a metadata position for
    // the same place, so a match continues the loop instead of ending it.
    while (nextExpected_ < expected_.size()) {
        const Expected& next = expected_[nextExpected_];
        const bool atEndOfPrevious = object.offsetInContainer == 0 && next.position == before;
        if (next.position == here || atEndOfPrevious) {
            const uint64_t timeNs = IndexTimeNs(object);
            // With objects at 5, 9 and 7 ns, an entry that names the third may give 7 to 9 ns,
            // while 6 or 10 is damage. Metadata positions are not held to a time.
            if (!next.metadata &&
                (next.position.timeNs < timeNs || next.position.timeNs > largestTimeNs_)) {
                return Damaged(header_.indexOffset,
                               next.what + " gives the time " + Text(next.position.timeNs) +
                                   " ns, the objects up to the one it names make " +
                                   Text(largestTimeNs_) + " ns");
            }
            named = named || next.metadata;
            ++nextExpected_;
            continue;
        }
        // The list is sorted, so a position still ahead is left for a later object, and one
        // already passed can no longer match. With objects at the offsets 48 and 96, a position at
        // 60 is left alone at 48 and reported at 96.
        if (here < next.position) return true;
        return Damaged(header_.indexOffset,
                       next.what + " names the position (" + Text(next.position.container) + ", " +
                           Text(next.position.offset) + "), where no object begins");
    }
    return true;
}

// The library must read every object the walk finds, as one of the same
// type: it refuses, for one, variable-length records whose data do not fit.
bool Walk::ReadLikeTheLibrary(LogReader& reader, const RawObject& object) {
    const uint32_t type = object.header.base.objectType;
    const std::string where =
        "the object of type " + Text(type) + " at offset " + Text(object.offsetInContainer);
    // The reader advances once per object of the walk. An extra or a missing call would set it
    // against a different object from then on.
    if (!reader.Next()) {
        return Damaged(object.containerOffset,
                       "the library cannot read " + where + " of the container");
    }
    if (reader.object().objectType != type) {
        return Damaged(object.containerOffset, "the library reads an object of type " +
                                                   Text(reader.object().objectType) + " for " +
                                                   where + " of the container");
    }
    return true;
}

bool Walk::WalkData(uint64_t end, bool positionsListed) {
    std::unique_ptr<LogReader> reader;
    try {
        // Failing to open is a verdict on the file, so the exception becomes damage at offset 0.
        reader = std::make_unique<LogReader>(file_.path());
    } catch (const CliError&) {
        return Damaged(0, "the library cannot open it as a log file");
    }
    ObjectStream stream(file_, header_.headerSize, end);
    MetadataChecks metadata(positionsListed);
    RawObject object;
    Damage damage;
    StreamResult result;
    while ((result = stream.Next(object, 64, damage)) == StreamResult::Object) {
        ++report_.objects;
        if (CountsAsObject(object)) {
            ++report_.countedObjects;
            const uint16_t size = object.header.base.headerSize;
            // The flags and time are taken from these two header sizes alone; after a counted
            // object with another size, last_ keeps the values from before.
            if (size == sizeof(KTRObjectHeader_t) || size == sizeof(KTRObjectHeader2_t)) {
                haveLastObject_ = true;
                last_ = {object.header.objectFlags, object.header.objectTimeStamp};
            }
        }
        // This has to precede MatchExpected, because the largest time an entry may give includes
        // the object it names.
        largestTimeNs_ = std::max(largestTimeNs_, IndexTimeNs(object));
        bool named = false;
        if (!MatchExpected(object, stream, named)) return false;
        // Needs the named flag that MatchExpected has just set, so the two calls cannot change
        // places.
        if (!metadata.Take(object, named, damage)) return Damaged(damage.offset, damage.what);
        if (!ReadLikeTheLibrary(*reader, object)) return false;
        progress_.Update(stream.position());
    }
    report_.dataContainers = stream.containerCount();
    report_.uncompressedSize += stream.uncompressedBytes();
    // The stream's own damage goes first: an unfinished metadata record or leftover positions may
    // merely follow from it.
    if (result == StreamResult::Damaged) return Damaged(damage.offset, damage.what);
    if (!metadata.Finish(damage)) return Damaged(damage.offset, damage.what);
    // MatchExpected sees a position only when an object comes along, so those behind the last
    // object are still waiting here.
    if (nextExpected_ < expected_.size()) {
        const Expected& next = expected_[nextExpected_];
        return Damaged(header_.indexOffset,
                       next.what + " names the position (" + Text(next.position.container) + ", " +
                           Text(next.position.offset) + "), beyond the objects");
    }
    return true;
}

bool Walk::WalkComments(uint64_t start, uint64_t end) {
    ObjectStream stream(file_, start, end);
    // Lives outside the loop because the name order is checked from one attribute to the next.
    CommentChecks comments;
    RawObject object;
    Damage damage;
    StreamResult result;
    while ((result = stream.Next(object, kLargestComment, damage)) == StreamResult::Object) {
        if (!comments.Take(object, damage)) return Damaged(damage.offset, damage.what);
        ++report_.attributes;
    }
    // Added, not assigned, since Run has already counted the containers of the index part.
    report_.trailerContainers += stream.containerCount();
    report_.uncompressedSize += stream.uncompressedBytes();
    return result == StreamResult::End || Damaged(damage.offset, damage.what);
}

// The containers of the index and comment sections are written at closing,
// all with the header's compression level.
bool Walk::CheckTrailerMethods(uint64_t end) {
    const uint32_t method = header_.compressionLevel == 0 ? kMethodStored : kMethodDeflate;
    // Starts at the index and runs through the comments in one pass. The sizes are used unchecked,
    // so this must come after the walks over both sections.
    for (uint64_t at = header_.indexOffset; at < end;) {
        KTRContainer_t head;
        if (!file_.ReadAt(at, &head, sizeof head)) break;  // the walk has seen them whole
        if (head.compressionMethod != method) {
            return Damaged(at, "a container of method " + Text(head.compressionMethod) +
                                   " in a section written at compression level " +
                                   Text(header_.compressionLevel));
        }
        const uint32_t size = head.base.objectSize;
        // The padding is the size modulo 4: a container of 50 bytes leads 52 bytes on, one of 51
        // leads 54.
        at += size + (size & 3);
    }
    return true;
}

// Comes last, since it compares the header with totals that are complete only after the walks.
bool Walk::CheckHeader() {
    const uint64_t length = file_.length();
    uint8_t bytes[kFileHeaderSize] = {};
    // If the header is shorter than kFileHeaderSize, the rest of the buffer stays zero and passes
    // the tests for reserved bytes.
    file_.ReadAt(0, bytes, std::min(header_.headerSize, kFileHeaderSize));
    for (uint32_t at = offsetof(KTRFileHeader, reserved1);
         at < offsetof(KTRFileHeader, measurementStartTime); ++at) {
        if (bytes[at] != 0) return Damaged(at, "reserved header bytes 37 to 39 are not zero");
    }
    for (uint32_t at = offsetof(KTRFileHeader, reserved2); at < kFileHeaderSize; ++at) {
        if (bytes[at] != 0) return Damaged(at, "reserved header bytes 88 to 143 are not zero");
    }
    if (header_.compressionLevel > kLargestCompressionLevel) {
        return Damaged(offsetof(KTRFileHeader, compressionLevel),
                       "the header gives the compression level " + Text(header_.compressionLevel) +
                           ", not one of 0 to 9");
    }
    if (header_.apiNumber >= kApiWithFileSize && header_.fileSize != length) {
        return Damaged(offsetof(KTRFileHeader, fileSize),
                       "the header gives the file size as " + Text(header_.fileSize) +
                           " bytes, but the file has " + Text(length));
    }
    // The sizes are not compared when bytes follow the last section, so tailBytes must be set
    // before this runs.
    if (report_.tailBytes == 0 && header_.uncompressedFileSize != report_.uncompressedSize) {
        return Damaged(offsetof(KTRFileHeader, uncompressedFileSize),
                       "the header gives the uncompressed size as " +
                           Text(header_.uncompressedFileSize) + " bytes, the containers make " +
                           Text(report_.uncompressedSize));
    }
    if (header_.objectCount != report_.countedObjects) {
        return Damaged(offsetof(KTRFileHeader, objectCount),
                       "the header counts " + Text(header_.objectCount) +
                           " objects, the file holds " + Text(report_.countedObjects));
    }
    if (IsSet(header_.measurementStartTime)) {
        // The ten-microsecond flag is tested first; with neither flag, or no last object, the
        // offset is 0. A stamp of 250 in that unit makes 2500000 ns, which the division below cuts
        // to 2 ms.
        const uint64_t offsetNs = !haveLastObject_ ? 0
                                  : (last_.flags & TRAVIK_TIME_TEN_MICS)
                                      ? last_.timeStamp * kNsPerTenMicroseconds
                                  : (last_.flags & TRAVIK_TIME_ONE_NANS) ? last_.timeStamp
                                                                         : 0;
        const int64_t lastMs =
            EpochMilliseconds(header_.measurementStartTime) + int64_t(offsetNs / 1000000);
        const SYSTEMTIME expected = SystemTimeFromEpochMilliseconds(lastMs);
        // SYSTEMTIME is eight 16-bit words without padding, so memcmp compares nothing but its
        // fields, the day of the week included.
        if (std::memcmp(&expected, &header_.lastObjectTime, sizeof expected) != 0) {
            return Damaged(kLastObjectTimeAt, "the header gives the last object's time as " +
                                                  CalendarText(header_.lastObjectTime) +
                                                  ", the last object is at " +
                                                  CalendarText(expected));
        }
    } else if (!std::all_of(bytes + kLastObjectTimeAt,
                            bytes + kLastObjectTimeAt + sizeof(SYSTEMTIME),
                            [](uint8_t byte) { return byte == 0; })) {
        // Without a measurement start the writer leaves it as it was created.
        return Damaged(kLastObjectTimeAt,
                       "the header gives a last object's time but no measurement start");
    }
    return true;
}

bool Walk::Run() {
    const uint64_t length = file_.length();
    const bool trailer = header_.HasTrailer();
    // The total starts with the file header, and each section walked adds its own bytes.
    report_.uncompressedSize = header_.headerSize;
    if (trailer && header_.indexOffset < header_.headerSize) {
        return Damaged(kIndexOffsetAt, "the index section would begin inside the file header");
    }
    const uint64_t indexEnd = header_.indexOffset + header_.indexSize;
    IndexSection index;
    Damage indexDamage;
    bool indexSound = true;
    // An index that reaches past the end of the file is not read here; the data is walked first
    // and the cut reported after it.
    if (trailer && indexEnd <= length) {
        indexSound = ReadIndexSection(file_, header_, index, indexDamage);
        if (indexSound && !CheckIndexTimes(index)) {
            indexSound = false;
            // CheckIndexTimes writes to the report directly. Its finding is moved aside, so that
            // damage in the data, which lies earlier in the file, is reported first.
            indexDamage = report_.damage;
            report_.damage = {};
        }
        report_.indexEntries = index.entries.size();
        report_.metadataPositions = index.metadata.size();
        // Positions from a damaged index are not matched, or its faults would show up as faults of
        // the data.
        if (indexSound) ExpectIndexPositions(index);
    }
    // In a file cut off before its index, the data section ends where the file does.
    const uint64_t dataEnd = trailer ? std::min(header_.indexOffset, length) : length;
    if (!WalkData(dataEnd, trailer && indexEnd <= length && indexSound)) return false;
    if (!trailer) {
        // A file below kApiWithIndex may do without an index section and still has its header
        // checked.
        if (header_.apiNumber >= kApiWithIndex) {
            return Damaged(kIndexOffsetAt,
                           "the header names no index section: the file was never completed "
                           "(travik repair completes it)");
        }
        return CheckHeader();
    }
    if (header_.indexOffset > length || indexEnd > length) {
        return Damaged(length, "the file ends at " + Text(length) +
                                   ", inside or before its index "
                                   "section at " +
                                   Text(header_.indexOffset) + ": it was cut short");
    }
    if (!indexSound) return Damaged(indexDamage.offset, indexDamage.what);
    {
        // The index part's containers: counted for the uncompressed size.
        ObjectStream stream(file_, header_.indexOffset, indexEnd);
        RawObject object;
        Damage damage;
        // The loop body is empty because the stream is run just for its counts; ReadIndexSection
        // has already judged the contents.
        while (stream.Next(object, 0, damage) == StreamResult::Object) {
        }
        report_.trailerContainers += stream.containerCount();
        report_.uncompressedSize += stream.uncompressedBytes();
    }
    Damage damage;
    // Must follow WalkData, which sets last_; the index objects are compared with its flags and
    // time.
    if (!CheckIndexObjects(file_, header_, last_, damage)) {
        return Damaged(damage.offset, damage.what);
    }
    const uint64_t commentEnd = indexEnd + header_.commentSize;
    if (header_.commentSize != 0) {
        if (commentEnd > length) {
            return Damaged(length, "the file ends at " + Text(length) +
                                       ", inside its comment "
                                       "section: it was cut short");
        }
        if (!WalkComments(indexEnd, commentEnd)) return false;
    }
    // Whatever lies behind the comments is counted, not treated as damage.
    report_.tailBytes = length > commentEnd ? length - commentEnd : 0;
    return CheckTrailerMethods(commentEnd) && CheckHeader();
}

}  // namespace

VerifyReport Verify(RawFile& file, Progress& progress) {
    VerifyReport report;
    // Without a readable header there are no section bounds to walk, so the report goes back with
    // the damage ReadHeader was given to fill.
    if (!file.ReadHeader(report.header, report.damage)) return report;
    Walk walk(file, progress, report);
    report.sound = walk.Run();
    return report;
}

}  // namespace travik_cli
