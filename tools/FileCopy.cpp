/*
 * Carries over what a new log file keeps from its sources. ReadSource gathers header, attributes
 * and metadata, which TakeHeaderValues and WriteAnnotations put into the output handle. For the
 * objects, CopiedAsObject decides which go along, ObjectCopy gives a copy that may be changed, and
 * ShiftTime moves its time.
 */
#include "FileCopy.h"

#include <cstring>

#include "Cli.h"
#include "Format.h"

namespace travik_cli {

SourceFile ReadSource(const std::string& path) {
    SourceFile source;
    {
        // The inner block ends this RawFile before LogReader opens the same path.
        RawFile raw(path);
        Damage damage;
        if (!raw.ReadHeader(source.header, damage)) Fail(path, damage.what);
    }
    LogReader reader(path);
    source.attributes = ReadAttributes(reader.handle());
    EnumMetadata(reader.handle(), [&](const char* data, uint32_t length, uint8_t type) {
        source.metadata.push_back({type, std::string(data, length)});
        return true;
    });
    return source;
}

void TakeHeaderValues(const FileHeader& header, HANDLE out) {
    TRSetApplication(out, header.applicationId, header.applicationMajor, header.applicationMinor,
                     header.applicationBuild);
    TRSetWriteOptions(out, header.compressionLevel, 0);
    if (IsSet(header.measurementStartTime))
        TRSetMeasurementStartTime(out, &header.measurementStartTime);
}

void WriteAnnotations(const std::vector<Attribute>& attributes,
                      const std::vector<MetadataRecord>& metadata, HANDLE out,
                      const std::string& outPath) {
    for (const Attribute& attribute : attributes) {
        if (!TRSetCommentAttributeString(out, WideFromUtf8(attribute.first).c_str(),
                                         WideFromUtf8(attribute.second).c_str()))
            Fail(outPath, "cannot store the attribute \"" + attribute.first + "\"");
    }
    for (const MetadataRecord& record : metadata) {
        if (!TRWriteMetadata(out, record.data.data(), static_cast<uint32_t>(record.data.size()),
                             record.type))
            Fail(outPath, "cannot write a metadata record");
    }
}

bool CopiedAsObject(const KTRObjectHeaderBase_t& object) {
    if (object.objectType == kTypeMetaData) return false;
    if (object.objectType != kTypeAppText) return true;
    // The type check above is what permits the cast to KTRAppText_t.
    return reinterpret_cast<const KTRAppText_t&>(object).source != TRAVIK_APPTEXT_METADATA;
}

KTRObjectHeaderBase_t* ObjectCopy::Of(const LogReader& reader) {
    // The uint64_t elements align the copy for the object structs. The capacity must be a multiple
    // of 8, as the division drops a remainder. The returned pointer holds until the next call or
    // the end of this ObjectCopy.
    buffer_.assign(reader.capacity() / 8, 0);
    std::memcpy(buffer_.data(), reader.bytes(), reader.capacity());
    return reinterpret_cast<KTRObjectHeaderBase_t*>(buffer_.data());
}

void ShiftTime(KTRObjectHeaderBase_t& object, uint64_t deltaNs) {
    // An object too short for the full header has no time stamp to move.
    if (deltaNs == 0 || object.headerSize < sizeof(KTRObjectHeader_t) ||
        object.objectSize < sizeof(KTRObjectHeader_t))
        return;
    auto& header = reinterpret_cast<KTRObjectHeader_t&>(object);
    // 25000000 ns are added as 2500 units when the object counts in 10 microseconds; a remainder
    // below one unit is dropped.
    header.objectTimeStamp +=
        (header.objectFlags & TRAVIK_TIME_TEN_MICS) ? deltaNs / 10000 : deltaNs;
}

}  // namespace travik_cli
