// travik repair: a complete file from one whose writer crashed or that was
// cut off, with every object that can still be read.
#include <cstdio>
#include <cstring>
#include <vector>

#include "Annotations.h"
#include "Cli.h"
#include "Commands.h"
#include "FileCopy.h"
#include "Format.h"
#include "LogReader.h"
#include "LogWriter.h"
#include "Progress.h"
#include "RawFile.h"
#include "SafeOutput.h"
#include "Salvage.h"
#include "ScratchLog.h"

namespace travik_cli {

namespace {

const char kUsage[] =
    "usage: travik repair IN OUT [--json]\n\n"
    "Writes OUT, a complete file with an index, holding every object of IN that\n"
    "lies whole in a container that can still be read, in file order, its\n"
    "metadata records and the comment attributes that survive. IN may lack its\n"
    "final header (its writer crashed), be cut off anywhere or be damaged in\n"
    "any number of places: after a container that cannot be read, repair\n"
    "searches forward for the next one that can, with or without an index. An\n"
    "object split across a lost container is dropped whole. Each loss is\n"
    "reported as the range of bytes from its first lost byte to the next sound\n"
    "container, with the containers seen there and an estimate of the objects\n"
    "they held. OUT then passes travik verify.\n\n"
    "  --json  the same report as one JSON object\n";

// Joins the chunks of metadata records as they come, and writes each record
// once it is whole. A record cut off by the damage is dropped.
class MetadataJoiner {
public:
    // The handle is borrowed: records are written to it, but closing it is left to its owner.
    explicit MetadataJoiner(HANDLE out) : out_(out) {}

    // False when the object is not a metadata chunk.
    bool Take(const KTRObjectHeaderBase_t& object) {
        // The cast comes before the type is known, so no field of chunk may be read until the
        // check below has passed.
        const auto& chunk = reinterpret_cast<const KTRAppText_t&>(object);
        if (object.objectType != kTypeAppText) {
            Drop();
            return false;
        }
        if (chunk.source != TRAVIK_APPTEXT_METADATA) return false;  // does not break a record
        // The low 24 bits hold the bytes still to come, this chunk's included, and the high 8 bits
        // the record's type: 0x02000BB8 means type 2 with 3000 bytes remaining.
        const uint32_t remaining = chunk.reserved1 & 0xFFFFFF;
        const auto type = static_cast<uint8_t>(chunk.reserved1 >> 24);
        // A chunk continues the record only if it states exactly the remainder left by the one
        // before, and the same type. Otherwise a chunk between them is missing: what was gathered
        // is dropped and this chunk opens a new record.
        if (!data_.empty() && (remaining != expected_ || type != type_)) Drop();
        if (data_.empty()) {
            type_ = type;
            total_ = remaining;
        }
        // Text beyond the record's remaining bytes is not taken in.
        const uint32_t length = chunk.textLength < remaining ? chunk.textLength : remaining;
        if (chunk.text) data_.insert(data_.end(), chunk.text, chunk.text + length);
        // This is the last chunk. For 3000 bytes in chunks of 2000, the first leaves expected_ at
        // 1000; the second states 1000 remaining, holds 1000 and ends the record.
        if (remaining <= chunk.textLength) {
            // A chunk without text adds nothing to data_, which then falls short of the total, and
            // the record is not written.
            if (data_.size() == total_ && TRWriteMetadata(out_, data_.data(), total_, type_))
                ++written_;
            data_.clear();
        } else {
            expected_ = remaining - chunk.textLength;
        }
        return true;
    }
    // Counts a record only if one is open, so repeated calls do no harm. RunRepair calls it once
    // more after the last object, for a record that the end of the file cut off.
    void Drop() {
        if (!data_.empty()) ++dropped_;
        data_.clear();
    }
    uint32_t written() const { return written_; }
    uint32_t dropped() const { return dropped_; }

private:
    HANDLE out_;
    // Empty means that no record is open.
    std::vector<char> data_;
    uint32_t total_ = 0;
    // What the next chunk must state as its remaining bytes.
    uint32_t expected_ = 0;
    uint8_t type_ = 0;
    uint32_t written_ = 0;
    uint32_t dropped_ = 0;
};

// Works from the right, so an inserted comma does not shift the places still to come: 1234567
// becomes 1234,567 and then 1,234,567.
std::string Thousands(uint64_t value) {
    std::string digits = std::to_string(value);
    for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
    return digits;
}

// Zero takes the plural, as in "0 objects".
std::string Plural(uint64_t count, const char* one, const char* many) {
    return Thousands(count) + " " + (count == 1 ? one : many);
}

std::string LossText(const Loss& loss) {
    // An empty range means that no bytes were skipped: the data simply do not continue, and the
    // loss is the object cut there.
    if (loss.from == loss.to) {
        return "lost: at byte " + std::to_string(loss.from) + ", " +
               Plural(loss.objectsCut, "object", "objects") +
               " cut where the data do not go on (a container is missing there)";
    }
    return "lost: bytes " + std::to_string(loss.from) + "-" + std::to_string(loss.to) + " (" +
           Plural(loss.containers, "container", "containers") + ", ~" +
           Plural(loss.objectsEstimated, "object", "objects") + ")";
}

// The totals for both forms of the report. Metadata records are counted apart from objects.
struct Recovered {
    uint64_t objects = 0;
    uint32_t metadataWritten = 0;
    uint32_t metadataDropped = 0;
    size_t attributes = 0;
};

void PrintText(const std::string& in, const std::string& out, const Recovered& recovered,
               const SalvageReport& report) {
    std::printf("%s: %llu objects, %u metadata records and %zu attributes from %s\n", out.c_str(),
                static_cast<unsigned long long>(recovered.objects), recovered.metadataWritten,
                recovered.attributes, in.c_str());
    if (recovered.metadataDropped)
        std::printf("  %u incomplete metadata records dropped\n", recovered.metadataDropped);
    for (const Loss& loss : report.losses) std::printf("  %s\n", LossText(loss).c_str());
}

void PrintJson(const std::string& in, const std::string& out, const Recovered& recovered,
               const SalvageReport& report) {
    std::printf("{\"file\": %s, \"from\": %s, \"objects\": %llu, \"metadataRecords\": %u, "
                "\"metadataRecordsDropped\": %u, \"attributes\": %zu, \"lost\": [",
                JsonString(out).c_str(), JsonString(in).c_str(),
                static_cast<unsigned long long>(recovered.objects), recovered.metadataWritten,
                recovered.metadataDropped, recovered.attributes);
    for (size_t i = 0; i < report.losses.size(); ++i) {
        const Loss& loss = report.losses[i];
        std::printf("%s{\"from\": %llu, \"to\": %llu, \"containers\": %u, \"objectsCut\": %llu, "
                    "\"objectsEstimated\": %llu}",
                    i ? ", " : "", static_cast<unsigned long long>(loss.from),
                    static_cast<unsigned long long>(loss.to), loss.containers,
                    static_cast<unsigned long long>(loss.objectsCut),
                    static_cast<unsigned long long>(loss.objectsEstimated));
    }
    std::printf("]}\n");
}

// The attributes of the original file, when the library can still read its
// comment section.
std::vector<Attribute> OriginalAttributes(const std::string& in) {
    // A file that the library cannot open yields no attributes rather than an error, as the
    // salvaged objects are worth keeping without them.
    HANDLE original = TRCreateFile(in.c_str(), TRAVIK_ACCESS_READ);
    if (original == TRAVIK_INVALID_HANDLE) return {};
    std::vector<Attribute> attributes = ReadAttributes(original);
    TRCloseHandle(original);
    return attributes;
}

}  // namespace

// Works in two passes: Salvage gathers what is readable from the raw bytes into a temporary log,
// then the library reads that log and the writer builds OUT from it. Losses do not change the exit
// status; they appear in the report.
int RunRepair(const Arguments& args) {
    ArgParser parser(args, kUsage);
    if (parser.HelpWanted()) {
        std::fputs(kUsage, stdout);
        return kExitOk;
    }
    const bool json = parser.Flag("json");
    const Arguments paths = parser.Positionals(2, 2);
    const std::string& in = paths[0];
    const std::string& out = paths[1];

    RawFile raw(in);
    FileHeader header;
    Damage damage;
    // The header is the one part of IN that repair cannot do without.
    if (!raw.ReadHeader(header, damage)) Fail(in, damage.what);
    LogWriter writer(out, {in});
    TakeHeaderValues(header, writer.handle());

    // The salvaged objects go to a temporary file beside OUT that is never
    // given a name of its own, and the library reads them back from there.
    SafeOutput salvaged(out, {in});
    SalvageReport report;
    {
        // The block ends the scratch log and its progress display before the second pass opens the
        // same file. Progress here runs over bytes, in the second pass over objects.
        ScratchLog scratch(salvaged.descriptor(), out);
        Progress progress("repair", raw.length());
        report = Salvage(raw, header,
                         [&](const uint8_t* bytes, size_t count) { scratch.Append(bytes, count); },
                         progress);
        // The log must be finished before the LogReader below opens it.
        scratch.Finish();
    }

    Recovered recovered;
    MetadataJoiner metadata(writer.handle());
    {
        LogReader reader(salvaged.path());
        Progress progress("repair", report.objects);
        std::vector<uint64_t> copy;
        uint64_t done = 0;
        for (;;) {
            // False can mean a refused object or the end. SkipRefused() tells which: true if
            // reading can go on behind the object.
            if (!reader.Next()) {
                // An object the library refuses is left out like a lost one.
                if (reader.SkipRefused()) continue;
                break;
            }
            progress.Update(++done);
            const KTRObjectHeaderBase_t& object = reader.object();
            // Take must see each object, including those that are not metadata, because another
            // type ends an open record. Its chunks are not copied as objects, since it writes the
            // joined record itself.
            if (metadata.Take(object) || object.objectType == kTypeMetaData) continue;
            // The library may change the record it writes; the read one must
            // stay as it was until it is freed.
            copy.assign(reader.capacity() / 8, 0);
            // The buffer is made of 64-bit words, so the object in it is aligned to 8 bytes. The
            // copy relies on capacity() being a multiple of 8; the division above would otherwise
            // make the buffer too small.
            std::memcpy(copy.data(), reader.bytes(), reader.capacity());
            writer.Write(reinterpret_cast<KTRObjectHeaderBase_t*>(copy.data()));
            ++recovered.objects;
        }
    }
    // Must come before the counts are read below, or a record still open at the end would be
    // missing from them.
    metadata.Drop();
    // The attributes are read from IN itself, as the temporary log is filled only with what
    // Salvage passes on.
    const std::vector<Attribute> attributes = OriginalAttributes(in);
    for (const Attribute& attribute : attributes) {
        TRSetCommentAttributeString(writer.handle(), WideFromUtf8(attribute.first).c_str(),
                                    WideFromUtf8(attribute.second).c_str());
    }
    // The report follows the close, so it is not printed for an output that was left unfinished.
    writer.Close();

    recovered.metadataWritten = metadata.written();
    recovered.metadataDropped = metadata.dropped();
    recovered.attributes = attributes.size();
    if (json) {
        PrintJson(in, out, recovered, report);
    } else {
        PrintText(in, out, recovered, report);
    }
    return kExitOk;
}

}  // namespace travik_cli
