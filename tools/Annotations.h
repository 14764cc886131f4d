// Comment attributes and metadata records through the library.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "travik.h"

namespace travik_cli {

using Attribute = std::pair<std::string, std::string>;  // name and value as UTF-8

std::vector<Attribute> ReadAttributes(HANDLE file);

// Calls `visit` once per record, in file order, until it returns false.
using MetadataVisitor = std::function<bool(const char* data, uint32_t length, uint8_t type)>;
void EnumMetadata(HANDLE file, const MetadataVisitor& visit);

}  // namespace travik_cli
