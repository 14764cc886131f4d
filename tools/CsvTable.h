// The CSV table of export: one column per field, the columns of the Python
// package's rows (time, time_ns, type, type_name, size, then each record's
// named fields in the order of the public header), and the absolute time as
// "utc" after time_ns. A table of several types has the columns of all of
// them, in the order first met; a row leaves the others empty. A field
// named like one of the first six columns (the type of an Ethernet frame)
// takes the column "field_NAME".
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "travik.h"

namespace travik_cli {

class CsvTable {
public:
    // Adds the columns of a type's record not there yet.
    void AddType(uint32_t type);
    std::string HeaderLine() const;
    // `record` as the library returned it, in a buffer of `size` bytes;
    // startEpochNs 0 leaves "utc" empty.
    std::string Row(uint64_t timeNs, uint64_t startEpochNs, const KTRObjectHeaderBase_t& record,
                    size_t size) const;

private:
    std::vector<std::string> columns_;
    std::map<std::string, size_t> columnOf_;
};

}  // namespace travik_cli
