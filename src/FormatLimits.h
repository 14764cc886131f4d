// What a reader of this format believes of the sizes a file states. Both
// the library and the tool's raw reader refuse anything beyond these
// limits as damage, so that no file, however crafted, makes either of them
// hold more memory than these allow (docs/format.md, "Limits").
#pragma once

#include <cstdint>

namespace travik {

// Object bytes one log container may hold: 128 times the 131072 that the
// containers of this library hold at most.
constexpr uint32_t kLargestContainerData = 16u << 20;
// Data bytes of one deflated container: deflate needs at most 9 bits for a
// byte of input (a literal of the fixed code) plus the framing, so a stream
// of the largest container is never longer than this.
constexpr uint32_t kLargestDeflatedData = kLargestContainerData / 8 * 9 + 4096;
// The objectSize of one object: far above the largest variable-length
// object a bus or a host produces (frames stay below 64 KiB, metadata is
// cut into chunks of 2048 bytes), and small enough that the buffers a read
// takes for it (rounded up to a power of two) stay well inside the bound
// of a session.
constexpr uint32_t kLargestObject = 16u << 20;

}  // namespace travik
