// Seams through which the fault-injection tests make allocations and file
// streams fail. They exist only where TRAVIK_FAULT_SEAMS is defined, in the
// copy of the library's sources that those tests link; the shipped library
// compiles them to nothing.
//
// The library's own C++ allocations need no seam: the test program replaces
// operator new. What allocates behind the library's back (zlib, libdeflate)
// asks AllocationFails first, and every stream a session opens is handed to
// Wrapped, which may put a failing stream around it.
#pragma once

class IFileStream;

namespace travik::seams {

#ifdef TRAVIK_FAULT_SEAMS

// Set by the tests only; null means no fault.
extern bool (*allocationFails)();
extern IFileStream* (*wrapStream)(IFileStream* opened);

inline bool AllocationFails() {
    return allocationFails && allocationFails();
}
inline IFileStream* Wrapped(IFileStream* opened) {
    return wrapStream ? wrapStream(opened) : opened;
}

#else

constexpr bool AllocationFails() {
    return false;
}
inline IFileStream* Wrapped(IFileStream* opened) {
    return opened;
}

#endif

}  // namespace travik::seams
