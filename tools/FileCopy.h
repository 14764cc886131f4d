// What a file made from other files (cut, split, merge) takes over from
// them: the header values, the comment attributes and the metadata records,
// and copies of the objects themselves.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Annotations.h"
#include "LogReader.h"
#include "RawFile.h"
#include "travik.h"

namespace travik_cli {

struct MetadataRecord {
    uint8_t type;
    std::string data;
};

struct SourceFile {
    FileHeader header;
    std::vector<Attribute> attributes;
    std::vector<MetadataRecord> metadata;
};

// Reads the header, the attributes and the metadata (through the index, not
// the objects). Fails (status 1) when the header cannot be read.
SourceFile ReadSource(const std::string& path);

// Application, compression level and measurement start.
void TakeHeaderValues(const FileHeader& header, HANDLE out);
// Fails (status 1) when the library refuses one.
void WriteAnnotations(const std::vector<Attribute>& attributes,
                      const std::vector<MetadataRecord>& metadata, HANDLE out,
                      const std::string& outPath);

// Metadata chunks are written anew from their records and index objects
// belong to the file they index: neither is copied as an object.
bool CopiedAsObject(const KTRObjectHeaderBase_t& object);

// A copy of the reader's object that the writer may change: the read one
// must stay as it was until it is freed.
class ObjectCopy {
public:
    KTRObjectHeaderBase_t* Of(const LogReader& reader);

private:
    std::vector<uint64_t> buffer_;
};

// Moves an object's time by `deltaNs` (a multiple of 10 microseconds for
// objects that count in those).
void ShiftTime(KTRObjectHeaderBase_t& object, uint64_t deltaNs);

}  // namespace travik_cli
