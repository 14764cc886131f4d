// Names of the object types, taken from their records, and the parsing of
// --type lists that may mix numbers and names.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace travik_cli {

// "CANMessage" for type 1; types that share a record share its name; types
// without a name of their own read "Type140".
std::string TypeName(uint32_t type);

// A type that a writer may put into a container: 1 to 133 but the container
// type 10 itself.
bool KnownContainedType(uint32_t type);

// Numbers and names (any case), separated by commas or given one by one. A
// name selects every type that carries it.
std::set<uint32_t> ParseTypes(const std::vector<std::string>& lists);

}  // namespace travik_cli
