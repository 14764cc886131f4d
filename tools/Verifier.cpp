#include "Verifier.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Format.h"
#include "IndexSection.h"
#include "Progress.h"

namespace travik_cli {

namespace {

constexpr uint32_t kCommentObjectHead = 48;
constexpr size_t kLargestComment = 16u << 20;
constexpr uint32_t kNsPerTenMicroseconds = 10000;

template <typename T>
T Load(const uint8_t* bytes) {
    T value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

std::string Text(uint64_t value) {
    return std::to_string(value);
}

// A position named by the index, and what names it.
struct Expected {
    StreamPosition position;
    std::string what;
    bool operator<(const Expected& other) const { return position < other.position; }
};

bool CountsAsObject(const RawObject& object) {
    const uint32_t type = object.header.base.objectType;
    if (type == kTypeIndex) return false;
    if (type == kTypeAppText && object.bytes.size() >= 36) {
        return Load<uint32_t>(object.bytes.data() + 32) != TRAVIK_APPTEXT_COMMENT;
    }
    return true;
}

// name, u32 0, value, u32 0, each character a u32.
bool CommentTextIsWhole(const RawObject& object) {
    const uint8_t* bytes = object.bytes.data();
    const uint32_t length = Load<uint32_t>(bytes + 40);
    if (length % 4 != 0 || kCommentObjectHead + uint64_t(length) > object.header.base.objectSize) {
        return false;
    }
    int terminators = 0;
    for (uint32_t at = 0; at < length; at += 4) {
        if (Load<uint32_t>(bytes + kCommentObjectHead + at) == 0) ++terminators;
    }
    return terminators >= 2 && Load<uint32_t>(bytes + kCommentObjectHead + length - 4) == 0;
}

class Walk {
public:
    Walk(RawFile& file, Progress& progress, VerifyReport& report)
        : file_(file), progress_(progress), report_(report), header_(report.header) {}

    bool Run();

private:
    bool Damaged(uint64_t offset, const std::string& what) {
        report_.damage = {offset, what};
        return false;
    }
    void ExpectIndexPositions(const IndexSection& index);
    bool CheckIndexTimes(const IndexSection& index);
    bool MatchExpected(const RawObject& object, const ObjectStream& stream);
    bool WalkData(uint64_t end);
    bool WalkComments(uint64_t start, uint64_t end);
    bool CheckHeader();

    RawFile& file_;
    Progress& progress_;
    VerifyReport& report_;
    const FileHeader& header_;
    std::vector<Expected> expected_;
    size_t nextExpected_ = 0;
    bool haveLastObject_ = false;
    uint32_t lastFlags_ = 0;
    uint64_t lastTimeStamp_ = 0;
};

void Walk::ExpectIndexPositions(const IndexSection& index) {
    for (size_t i = 0; i < index.entries.size(); ++i) {
        expected_.push_back({index.entries[i], "index entry " + Text(i)});
    }
    for (size_t i = 0; i < index.metadata.size(); ++i) {
        expected_.push_back({index.metadata[i], "metadata position " + Text(i)});
    }
    std::stable_sort(expected_.begin(), expected_.end());
}

bool Walk::CheckIndexTimes(const IndexSection& index) {
    for (size_t i = 1; i < index.entries.size(); ++i) {
        if (index.entries[i].timeNs < index.entries[i - 1].timeNs) {
            return Damaged(header_.indexOffset, "index entry " + Text(i) + " goes back in time");
        }
    }
    return true;
}

// An object that begins at offset 0 of a container may also be named by the
// end of the container before: a writer takes the position before it knows
// that the buffer is full.
bool Walk::MatchExpected(const RawObject& object, const ObjectStream& stream) {
    const StreamPosition here{object.containerOffset, object.offsetInContainer, 0};
    const StreamPosition before{stream.previousContainer(), stream.previousSize(), 0};
    while (nextExpected_ < expected_.size()) {
        const Expected& next = expected_[nextExpected_];
        const bool atEndOfPrevious = object.offsetInContainer == 0 && next.position == before;
        if (next.position == here || atEndOfPrevious) {
            if (next.what.rfind("metadata", 0) == 0 &&
                object.header.base.objectType != kTypeAppText) {
                return Damaged(object.containerOffset, next.what + " names an object of type " +
                                                           Text(object.header.base.objectType) +
                                                           ", not a metadata record");
            }
            ++nextExpected_;
            continue;
        }
        if (here < next.position) return true;
        return Damaged(header_.indexOffset,
                       next.what + " names the position (" + Text(next.position.container) + ", " +
                           Text(next.position.offset) + "), where no object begins");
    }
    return true;
}

bool Walk::WalkData(uint64_t end) {
    ObjectStream stream(file_, header_.headerSize, end);
    RawObject object;
    Damage damage;
    StreamResult result;
    while ((result = stream.Next(object, 64, damage)) == StreamResult::Object) {
        ++report_.objects;
        if (CountsAsObject(object)) {
            ++report_.countedObjects;
            const uint16_t size = object.header.base.headerSize;
            if (size == 32 || size == 40) {
                haveLastObject_ = true;
                lastFlags_ = object.header.objectFlags;
                lastTimeStamp_ = object.header.objectTimeStamp;
            }
        }
        if (!MatchExpected(object, stream)) return false;
        progress_.Update(stream.position());
    }
    report_.dataContainers = stream.containerCount();
    report_.uncompressedSize += stream.uncompressedBytes();
    if (result == StreamResult::Damaged) return Damaged(damage.offset, damage.what);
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
    RawObject object;
    Damage damage;
    StreamResult result;
    while ((result = stream.Next(object, kLargestComment, damage)) == StreamResult::Object) {
        const bool isComment = object.header.base.objectType == kTypeAppText &&
                               object.bytes.size() >= kCommentObjectHead &&
                               object.bytes.size() == object.header.base.objectSize &&
                               Load<uint32_t>(object.bytes.data() + 32) == TRAVIK_APPTEXT_COMMENT;
        if (!isComment || !CommentTextIsWhole(object)) {
            return Damaged(object.containerOffset,
                           "the comment section holds an object that is "
                           "not a whole comment attribute");
        }
        ++report_.attributes;
    }
    report_.trailerContainers += stream.containerCount();
    report_.uncompressedSize += stream.uncompressedBytes();
    return result == StreamResult::End || Damaged(damage.offset, damage.what);
}

bool Walk::CheckHeader() {
    const uint64_t length = file_.length();
    if (header_.apiNumber >= kApiTrustedFileSize && header_.fileSize != length) {
        return Damaged(16, "the header gives the file size as " + Text(header_.fileSize) +
                               " bytes, but the file has " + Text(length));
    }
    if (report_.tailBytes == 0 && header_.uncompressedFileSize != report_.uncompressedSize) {
        return Damaged(24, "the header gives the uncompressed size as " +
                               Text(header_.uncompressedFileSize) + " bytes, the containers make " +
                               Text(report_.uncompressedSize));
    }
    if (header_.objectCount != report_.countedObjects) {
        return Damaged(32, "the header counts " + Text(header_.objectCount) +
                               " objects, the file holds " + Text(report_.countedObjects));
    }
    if (IsSet(header_.measurementStartTime)) {
        const uint64_t offsetNs = !haveLastObject_ ? 0
                                  : (lastFlags_ & TRAVIK_TIME_TEN_MICS)
                                      ? lastTimeStamp_ * kNsPerTenMicroseconds
                                  : (lastFlags_ & TRAVIK_TIME_ONE_NANS) ? lastTimeStamp_
                                                                        : 0;
        const int64_t lastMs =
            EpochMilliseconds(header_.measurementStartTime) + int64_t(offsetNs / 1000000);
        const SYSTEMTIME expected = SystemTimeFromEpochMilliseconds(lastMs);
        if (std::memcmp(&expected, &header_.lastObjectTime, sizeof expected) != 0) {
            return Damaged(56, "the header gives the last object's time as " +
                                   CalendarText(header_.lastObjectTime) +
                                   ", the last object is at " + CalendarText(expected));
        }
    }
    return true;
}

bool Walk::Run() {
    const uint64_t length = file_.length();
    const bool trailer = header_.HasTrailer();
    report_.uncompressedSize = header_.headerSize;
    if (trailer && header_.indexOffset < header_.headerSize) {
        return Damaged(72, "the index section would begin inside the file header");
    }
    const uint64_t indexEnd = header_.indexOffset + header_.indexSize;
    IndexSection index;
    Damage indexDamage;
    bool indexSound = true;
    if (trailer && indexEnd <= length) {
        indexSound = ReadIndexSection(file_, header_, index, indexDamage);
        if (indexSound && !CheckIndexTimes(index)) {
            indexSound = false;
            indexDamage = report_.damage;
            report_.damage = {};
        }
        report_.indexEntries = index.entries.size();
        report_.metadataPositions = index.metadata.size();
        if (indexSound) ExpectIndexPositions(index);
    }
    const uint64_t dataEnd = trailer ? std::min(header_.indexOffset, length) : length;
    if (!WalkData(dataEnd)) return false;
    if (!trailer) {
        if (header_.apiNumber >= kApiWithIndex) {
            return Damaged(72,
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
        while (stream.Next(object, 0, damage) == StreamResult::Object) {
        }
        report_.trailerContainers += stream.containerCount();
        report_.uncompressedSize += stream.uncompressedBytes();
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
    report_.tailBytes = length > commentEnd ? length - commentEnd : 0;
    return CheckHeader();
}

}  // namespace

VerifyReport Verify(RawFile& file, Progress& progress) {
    VerifyReport report;
    if (!file.ReadHeader(report.header, report.damage)) return report;
    Walk walk(file, progress, report);
    report.sound = walk.Run();
    return report;
}

}  // namespace travik_cli
