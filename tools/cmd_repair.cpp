// travik repair: a complete file from one whose writer crashed or that was
// cut off, with every object that can still be read.
#include <cstdio>
#include <cstring>
#include <vector>

#include "Annotations.h"
#include "Cli.h"
#include "Commands.h"
#include "Format.h"
#include "LogReader.h"
#include "LogWriter.h"
#include "Progress.h"
#include "RawFile.h"

namespace travik_cli {

namespace {

const char kUsage[] =
    "usage: travik repair IN OUT\n\n"
    "Writes OUT, a complete file with an index, holding every object of IN that\n"
    "can still be read (every object of its complete containers), its metadata\n"
    "records and the comment attributes that survive. IN may lack its final\n"
    "header (its writer crashed) or be cut off anywhere. OUT then passes\n"
    "travik verify.\n";

// Joins the chunks of metadata records as they come, and writes each record
// once it is whole. A record cut off by the damage is dropped.
class MetadataJoiner {
public:
    explicit MetadataJoiner(HANDLE out) : out_(out) {}

    // False when the object is not a metadata chunk.
    bool Take(const KTRObjectHeaderBase_t& object) {
        const auto& chunk = reinterpret_cast<const KTRAppText_t&>(object);
        if (object.objectType != kTypeAppText) {
            Drop();
            return false;
        }
        if (chunk.source != TRAVIK_APPTEXT_METADATA) return false;  // does not break a record
        const uint32_t remaining = chunk.reserved1 & 0xFFFFFF;
        const auto type = static_cast<uint8_t>(chunk.reserved1 >> 24);
        if (!data_.empty() && (remaining != expected_ || type != type_)) Drop();
        if (data_.empty()) {
            type_ = type;
            total_ = remaining;
        }
        const uint32_t length = chunk.textLength < remaining ? chunk.textLength : remaining;
        if (chunk.text) data_.insert(data_.end(), chunk.text, chunk.text + length);
        if (remaining <= chunk.textLength) {
            if (data_.size() == total_ && TRWriteMetadata(out_, data_.data(), total_, type_))
                ++written_;
            data_.clear();
        } else {
            expected_ = remaining - chunk.textLength;
        }
        return true;
    }
    void Drop() {
        if (!data_.empty()) ++dropped_;
        data_.clear();
    }
    uint32_t written() const { return written_; }
    uint32_t dropped() const { return dropped_; }

private:
    HANDLE out_;
    std::vector<char> data_;
    uint32_t total_ = 0;
    uint32_t expected_ = 0;
    uint8_t type_ = 0;
    uint32_t written_ = 0;
    uint32_t dropped_ = 0;
};

void CopyHeaderFields(const FileHeader& header, HANDLE out) {
    TRSetApplication(out, header.applicationId, header.applicationMajor, header.applicationMinor,
                     header.applicationBuild);
    TRSetWriteOptions(out, header.compressionLevel, 0);
    if (IsSet(header.measurementStartTime))
        TRSetMeasurementStartTime(out, &header.measurementStartTime);
}

}  // namespace

int RunRepair(const Arguments& args) {
    ArgParser parser(args, kUsage);
    if (parser.HelpWanted()) {
        std::fputs(kUsage, stdout);
        return kExitOk;
    }
    const Arguments paths = parser.Positionals(2, 2);
    const std::string& in = paths[0];
    const std::string& out = paths[1];

    FileHeader header;
    {
        RawFile raw(in);
        Damage damage;
        if (!raw.ReadHeader(header, damage)) Fail(in, damage.what);
    }
    LogReader reader(in);
    LogWriter writer(out, {in});
    CopyHeaderFields(header, writer.handle());
    MetadataJoiner metadata(writer.handle());
    std::vector<uint64_t> copy;
    uint64_t objects = 0;
    {
        Progress progress("repair", header.objectCount);
        while (reader.Next()) {
            const KTRObjectHeaderBase_t& object = reader.object();
            progress.Update(objects);
            if (metadata.Take(object) || object.objectType == kTypeIndex) continue;
            // The library may change the record it writes; the read one must
            // stay as it was until it is freed.
            copy.assign(reader.capacity() / 8, 0);
            std::memcpy(copy.data(), reader.bytes(), reader.capacity());
            writer.Write(reinterpret_cast<KTRObjectHeaderBase_t*>(copy.data()));
            ++objects;
        }
    }
    metadata.Drop();
    const std::vector<Attribute> attributes = ReadAttributes(reader.handle());
    for (const Attribute& attribute : attributes) {
        TRSetCommentAttributeString(writer.handle(), WideFromUtf8(attribute.first).c_str(),
                                    WideFromUtf8(attribute.second).c_str());
    }
    writer.Close();

    std::printf("%s: %llu objects, %u metadata records and %zu attributes from %s\n", out.c_str(),
                static_cast<unsigned long long>(objects), metadata.written(), attributes.size(),
                in.c_str());
    if (metadata.dropped())
        std::printf("  %u incomplete metadata records dropped\n", metadata.dropped());
    return kExitOk;
}

}  // namespace travik_cli
