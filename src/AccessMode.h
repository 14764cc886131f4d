// The three access values a session can be opened with.
#pragma once

#include <cstdint>

namespace travik {

constexpr uint32_t kAccessRead = 0x80000000u;
constexpr uint32_t kAccessWrite = 0x40000000u;
constexpr uint32_t kAccessModify = 0xC0000000u;

}  // namespace travik
