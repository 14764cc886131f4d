/*
 * Holds the definitions behind the hooks that the header's inline functions consult.
 */
#include "FaultSeams.h"

#ifdef TRAVIK_FAULT_SEAMS

namespace travik::seams {

bool (*allocationFails)() = nullptr;
IFileStream* (*wrapStream)(IFileStream* opened) = nullptr;

}  // namespace travik::seams

#endif
