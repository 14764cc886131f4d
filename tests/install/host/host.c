/* A host built out of the tree against an installed travik: writes one CAN
 * frame, reads it back and prints the version of the header it was built
 * with, which the install test compares with the project's. */
#include <stdio.h>
#include <string.h>
#include <travik.h>

int main(int argc, char** argv) {
    KTRCANMessage_t frame;
    KTRObjectHeaderBase_t peeked;
    HANDLE file;
    if (argc != 2) return 2;
    file = TRCreateFile(argv[1], TRAVIK_ACCESS_WRITE);
    if (file == TRAVIK_INVALID_HANDLE) return 1;
    memset(&frame, 0, sizeof frame);
    frame.header.base.signature = TRAVIK_OBJECT_SIGNATURE;
    frame.header.base.headerSize = sizeof frame.header;
    frame.header.base.headerVersion = 1;
    frame.header.base.objectSize = sizeof frame;
    frame.header.base.objectType = 1;
    frame.header.objectFlags = TRAVIK_TIME_ONE_NANS;
    frame.id = 0x7DF;
    frame.dlc = 8;
    if (!TRWriteObject(file, &frame.header.base) || !TRCloseHandle(file)) return 1;

    file = TRCreateFile(argv[1], TRAVIK_ACCESS_READ);
    if (file == TRAVIK_INVALID_HANDLE) return 1;
    memset(&frame, 0, sizeof frame);
    if (!TRPeekObject(file, &peeked)) return 1;
    memcpy(&frame, &peeked, sizeof peeked);
    if (!TRReadObjectSecure(file, &frame.header.base, sizeof frame) || frame.id != 0x7DF) return 1;
    TRFreeObject(file, &frame.header.base);
    TRCloseHandle(file);
    printf("%s %d\n", TRAVIK_VERSION_STRING, TRAVIK_VERSION_MAJOR);
    return 0;
}
