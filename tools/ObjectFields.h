// The fields of an object that the tool can show: the common bus frames
// field by field, the data blocks of every variable-length record (names,
// values and texts as text, payloads as hex), and the body of any other
// record as hex.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "travik.h"

namespace travik_cli {

struct Field {
    // Number: a JSON number. Word: printed bare, quoted in JSON (0x123, Rx).
    // Text: quoted everywhere. Hex: the digits of a byte block.
    enum class Kind { Number, Word, Text, Hex };
    std::string name;
    std::string value;
    Kind kind;
};

// `record` is an object as the library returned it from a read. Hex values
// are cut after `hexLimit` bytes.
std::vector<Field> DecodeFields(const KTRObjectHeaderBase_t& record, size_t hexLimit);

// "name=value ..." with texts quoted, for dump.
std::string FieldsText(const std::vector<Field>& fields);
// {"name": value, ...}
std::string FieldsJson(const std::vector<Field>& fields);

}  // namespace travik_cli

namespace travik_cli {

// One object as a line of dump's text and as a JSON line; without the line
// end. The JSON line carries
// the absolute time as "utc" when the file has a measurement start
// (startEpochNs, nanoseconds since 1970, not 0).
std::string ObjectText(uint64_t timeNs, const KTRObjectHeaderBase_t& record, size_t hexLimit);
std::string ObjectJson(uint64_t timeNs, uint64_t startEpochNs, const KTRObjectHeaderBase_t& record,
                       size_t hexLimit);

}  // namespace travik_cli
