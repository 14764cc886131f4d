// Functions kept for hosts that call them. They look at nothing and always
// report failure.
#include "travik.h"

extern "C" {

TRAVIK_API BOOL TRReadObject(HANDLE, KTRObjectHeaderBase_t*) {
    return 0;
}

TRAVIK_API BOOL TRSetNotificationEvent(HANDLE, void*) {
    return 0;
}

TRAVIK_API BOOL TRSetProviderOptionInt(HANDLE, const char*, int64_t) {
    return 0;
}

TRAVIK_API BOOL TRSetProviderOptionStr(HANDLE, const char*, const char*) {
    return 0;
}

TRAVIK_API BOOL TRGetProviderOptionInt(HANDLE, const char*, int64_t*) {
    return 0;
}

TRAVIK_API BOOL TRGetProviderOptionStr(HANDLE, const char*, char*, uint32_t*) {
    return 0;
}

}  // extern "C"
