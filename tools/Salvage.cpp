#include "Salvage.h"

#include <cstring>

#include "FormatChecks.h"
#include "TypeNames.h"

namespace travik_cli {

namespace {

using travik::kObjectSignature;
// What the search after a loss takes for an object's size at most: well
// beyond travik::kLargestObject, which the reader believes.
constexpr uint32_t kLargestSalvagedObject = 256u << 20;
// The largest header a writer makes is 40 bytes; the search after a loss
// allows some room beyond.
constexpr uint16_t kLargestHeader = 64;
constexpr size_t kNotFound = SIZE_MAX;
constexpr size_t kScanChunk = 1u << 20;

// A reader's checks of an object header (`strict` false), or, where the
// search after a loss must tell an object from payload bytes, also those of
// a header as writers make them.
bool SaneHeader(const uint8_t* bytes, bool strict) {
    KTRObjectHeaderBase_t header;
    std::memcpy(&header, bytes, sizeof header);
    if (header.signature != kObjectSignature || !travik::SizesCoverHeader(header) ||
        header.objectSize > kLargestSalvagedObject || header.objectType == kTypeContainer) {
        return false;
    }
    return !strict ||
           (header.headerSize >= kBaseHeaderSize && header.headerSize <= kLargestHeader &&
            KnownContainedType(header.objectType));
}

// Bytes of the object at `bytes` in the stream, padding included.
uint64_t SpanOf(const uint8_t* bytes) {
    KTRObjectHeaderBase_t header;
    std::memcpy(&header, bytes, sizeof header);
    return uint64_t(header.objectSize) + PaddingAfter(header.objectType, header.objectSize);
}

// True when the objects from `at` on pass the checks, with zero padding, up
// to the end of the `count` bytes; the last one may go on beyond them.
bool RunReachesEnd(const uint8_t* bytes, size_t count, size_t at, bool strict) {
    while (at < count) {
        if (count - at < kBaseHeaderSize) return true;  // a header that goes on
        if (!SaneHeader(bytes + at, strict)) return false;
        const uint64_t span = SpanOf(bytes + at);
        if (span > count - at) return true;
        const auto objectSize = Load<uint32_t>(bytes + at + 8);
        for (uint64_t i = objectSize; i < span; ++i) {
            if (bytes[at + i] != 0) return false;
        }
        at += span;
    }
    return true;
}

// The first offset from `from` on where an object begins from which a run
// of sound headers reaches the end of the data.
size_t FirstObject(const uint8_t* bytes, size_t count, size_t from) {
    static const uint8_t kSignature[4] = {'L', 'O', 'B', 'J'};
    for (size_t at = from; at + kBaseHeaderSize <= count; ++at) {
        const void* hit = memmem(bytes + at, count - at, kSignature, sizeof kSignature);
        if (!hit) return kNotFound;
        at = static_cast<size_t>(static_cast<const uint8_t*>(hit) - bytes);
        if (at + kBaseHeaderSize <= count && SaneHeader(bytes + at, true) &&
            RunReachesEnd(bytes, count, at, true)) {
            return at;
        }
    }
    return kNotFound;
}

class Walk {
public:
    Walk(RawFile& file, uint64_t start, uint64_t end, const ObjectSink& sink, Progress& progress)
        : file_(file), start_(start), end_(end), sink_(sink), progress_(progress) {}

    SalvageReport Run();

private:
    // The first offset in [from, to) where a signature is that `accept`
    // takes, or `to`.
    template <typename Accept>
    uint64_t Scan(uint64_t from, uint64_t to, Accept accept);
    bool FindContainer(uint64_t from, Container& container);
    bool ContainerHeaderAt(uint64_t at, uint64_t& next);
    uint32_t CountContainers(uint64_t from, uint64_t to);
    // False when the container begins the index section: the data end there.
    bool Take(const Container& container);
    // Passes on the whole objects from `at` on and keeps the start of the
    // last one when it goes on; `owner`, when given, holds the bytes and may
    // be taken over, so that an object longer than many containers is not
    // copied again for each.
    void Objects(const uint8_t* bytes, size_t count, size_t at,
                 std::vector<uint8_t>* owner = nullptr);
    void Break(uint64_t at);

    RawFile& file_;
    uint64_t start_;
    uint64_t end_;
    const ObjectSink& sink_;
    Progress& progress_;
    SalvageReport report_;
    uint64_t soundBytes_ = 0;  // file bytes of the sound containers
    // The first bytes of an object that goes on in the next container.
    std::vector<uint8_t> partial_;
    // True when the next container's data are not known to go on from what
    // came before: after a loss, and where an object header was damaged.
    bool resync_ = false;
};

bool Walk::ContainerHeaderAt(uint64_t at, uint64_t& next) {
    uint8_t head[kContainerHeaderSize];
    KTRObjectHeaderBase_t base;
    if (!file_.ReadAt(at, head, sizeof head) ||
        travik::DecodeContainerBase(head, base) != travik::Refusal::None) {
        return false;
    }
    next = at + base.objectSize + (base.objectSize & 3);
    return next <= end_;
}

template <typename Accept>
uint64_t Walk::Scan(uint64_t from, uint64_t to, Accept accept) {
    static const uint8_t kSignature[4] = {'L', 'O', 'B', 'J'};
    std::vector<uint8_t> chunk;
    for (uint64_t at = from; at + kContainerHeaderSize <= to;) {
        const size_t length = static_cast<size_t>(std::min<uint64_t>(kScanChunk, to - at));
        chunk.resize(length);
        if (!file_.ReadAt(at, chunk.data(), length)) return to;
        for (size_t i = 0; i + sizeof kSignature <= length; ++i) {
            const void* hit = memmem(chunk.data() + i, length - i, kSignature, sizeof kSignature);
            if (!hit) break;
            i = static_cast<size_t>(static_cast<const uint8_t*>(hit) - chunk.data());
            if (accept(at + i)) return at + i;
        }
        progress_.Update(at);
        // A signature cut by the chunk's end is looked at again in the next.
        at += length > sizeof kSignature ? length - (sizeof kSignature - 1) : length;
    }
    return to;
}

bool Walk::FindContainer(uint64_t from, Container& container) {
    const uint64_t found = Scan(from, end_, [&](uint64_t at) {
        uint64_t next = 0;
        Damage ignored;
        return ContainerHeaderAt(at, next) && ReadContainer(file_, at, container, ignored);
    });
    return found < end_;
}

// The containers in a lost range: one where it begins, then one for each
// container header that follows, by the size of the one before or, where
// that chain breaks, found by a search.
uint32_t Walk::CountContainers(uint64_t from, uint64_t to) {
    uint32_t count = 0;
    for (uint64_t at = from; at < to;) {
        ++count;
        uint64_t next = 0;
        if (ContainerHeaderAt(at, next) && next > at && next <= to) {
            at = next;
            continue;
        }
        at = Scan(at + 1, to, [&](uint64_t candidate) {
            uint64_t ignored = 0;
            return ContainerHeaderAt(candidate, ignored);
        });
    }
    return count;
}

// The stream does not go on at `at` from what came before: the object cut
// there is lost.
void Walk::Break(uint64_t at) {
    Loss loss;
    loss.from = at;
    loss.to = at;
    loss.objectsCut = 1;
    report_.losses.push_back(loss);
}

bool Walk::Take(const Container& container) {
    if (container.data.size() >= kBaseHeaderSize && SaneHeader(container.data.data(), false) &&
        Load<uint32_t>(container.data.data() + 12) == kTypeMetaData) {
        return false;
    }
    ++report_.containers;
    soundBytes_ += container.next - container.offset;
    const uint8_t* bytes = container.data.data();
    size_t count = container.data.size();
    if (!resync_ && !partial_.empty()) {
        std::vector<uint8_t> joined = std::move(partial_);
        partial_.clear();
        joined.insert(joined.end(), bytes, bytes + count);
        if (RunReachesEnd(joined.data(), joined.size(), 0, false)) {
            Objects(joined.data(), joined.size(), 0, &joined);
            return true;
        }
        // What this container holds does not continue the object before:
        // a container is missing between them.
        Break(container.offset);
        resync_ = true;
    }
    partial_.clear();
    size_t at = 0;
    if (resync_ || !RunReachesEnd(bytes, count, 0, false)) {
        if (!resync_) Break(container.offset);
        at = FirstObject(bytes, count, 0);
        if (at == kNotFound) return true;  // no object begins here: go on searching
        // The bytes before it end an object whose beginning was lost.
        if (at > 0 && resync_ && !report_.losses.empty()) ++report_.losses.back().objectsCut;
    }
    resync_ = false;
    Objects(bytes, count, at);
    return true;
}

void Walk::Objects(const uint8_t* bytes, size_t count, size_t at, std::vector<uint8_t>* owner) {
    while (at < count) {
        if (count - at < kBaseHeaderSize || SpanOf(bytes + at) > count - at) {
            if (owner && at == 0) {
                partial_ = std::move(*owner);
            } else {
                partial_.assign(bytes + at, bytes + count);
            }
            return;
        }
        sink_(bytes + at, static_cast<size_t>(SpanOf(bytes + at)));
        ++report_.objects;
        at += static_cast<size_t>(SpanOf(bytes + at));
    }
}

SalvageReport Walk::Run() {
    uint64_t position = start_;
    while (position < end_) {
        progress_.Update(position);
        Container container;
        Damage damage;
        if (ReadContainer(file_, position, container, damage) && container.next <= end_) {
            if (!Take(container)) break;
            position = container.next;
            continue;
        }
        Loss loss;
        loss.from = position;
        const bool found = FindContainer(position + 1, container);
        loss.to = found ? container.offset : end_;
        loss.containers = CountContainers(loss.from, loss.to);
        if (!partial_.empty()) ++loss.objectsCut;
        partial_.clear();
        resync_ = true;
        report_.losses.push_back(loss);
        if (!found || !Take(container)) break;
        position = container.next;
    }
    // The last object goes on past the data: its end was never written.
    if (!partial_.empty()) Break(position);
    for (Loss& loss : report_.losses) {
        if (soundBytes_ == 0) break;
        loss.objectsEstimated =
            (loss.to - loss.from) * report_.objects / soundBytes_ + loss.objectsCut;
    }
    return report_;
}

}  // namespace

SalvageReport Salvage(RawFile& file, const FileHeader& header, const ObjectSink& sink,
                      Progress& progress) {
    uint64_t end = file.length();
    if (header.HasTrailer() && header.indexOffset >= header.headerSize && header.indexOffset < end)
        end = header.indexOffset;
    return Walk(file, header.headerSize, end, sink, progress).Run();
}

}  // namespace travik_cli
