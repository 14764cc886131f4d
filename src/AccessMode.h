// The three access values a session can be opened with, by the names the
// library uses.
#pragma once

#include <cstdint>

#include "travik.h"

namespace travik {

constexpr uint32_t kAccessRead = TRAVIK_ACCESS_READ;
constexpr uint32_t kAccessWrite = TRAVIK_ACCESS_WRITE;
constexpr uint32_t kAccessModify = TRAVIK_ACCESS_MODIFY;

}  // namespace travik
