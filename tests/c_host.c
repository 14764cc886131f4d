/* A host in plain C99: writes a few frames, reads them back, and checks
 * what the statistics say. */
#include <stdio.h>
#include <string.h>

#include "travik.h"

/* The record's address goes to the library as that of its base header, so the header must stay the
   first member. */
typedef struct Frame {
    KTRObjectHeader_t header;
    uint16_t channel;
    uint8_t flags;
    uint8_t dlc;
    uint32_t id;
    uint8_t data[8];
} Frame;

static int Fail(const char* what) {
    fprintf(stderr, "c_host: %s\n", what);
    return 1;
}

int main(int argc, char** argv) {
    const char* path = argc > 1 ? argv[1] : "c_host.tlog";
    HANDLE file = TRCreateFile(path, TRAVIK_ACCESS_WRITE);
    KTRFileStatistics_t statistics;
    Frame frame;
    KTRObjectHeaderBase_t peeked;
    unsigned i;
    unsigned read = 0;
    if (file == TRAVIK_INVALID_HANDLE) return Fail("cannot create the file");
    for (i = 0; i < 100; ++i) {
        memset(&frame, 0, sizeof frame);
        frame.header.base.signature = TRAVIK_OBJECT_SIGNATURE;
        frame.header.base.headerSize = sizeof frame.header;
        frame.header.base.headerVersion = 1;
        frame.header.base.objectSize = sizeof frame;
        frame.header.base.objectType = 1;
        frame.header.objectFlags = TRAVIK_TIME_ONE_NANS;
        /* Frames are 1 ms apart in nanoseconds; the cast makes the product 64 bits wide. */
        frame.header.objectTimeStamp = (uint64_t)i * 1000000u;
        frame.id = 0x100 + i;
        frame.dlc = 8;
        memset(frame.data, (int)i, sizeof frame.data);
        if (!TRWriteObject(file, &frame.header.base)) return Fail("cannot write a frame");
    }
    if (!TRCloseHandle(file)) return Fail("cannot close the written file");

    file = TRCreateFile(path, TRAVIK_ACCESS_READ);
    if (file == TRAVIK_INVALID_HANDLE) return Fail("cannot open the file");
    while (TRPeekObject(file, &peeked)) {
        /* The peeked base header goes to the front of the record before the read, which gets the
           record's full size as its limit. */
        memcpy(&frame, &peeked, sizeof peeked);
        if (!TRReadObjectSecure(file, &frame.header.base, sizeof frame)) return Fail("cannot read");
        /* The writer's pattern is repeated from the read count: the tenth frame, with read at 9,
           must have identifier 0x109 and a last data byte of 9. */
        if (frame.id != 0x100 + read || frame.data[7] != (uint8_t)read) return Fail("wrong frame");
        TRFreeObject(file, &frame.header.base);
        ++read;
    }
    memset(&statistics, 0, sizeof statistics);
    /* Set after the clearing, which would wipe it, and before the call, which receives the
       structure with its size filled in. */
    statistics.statisticsSize = sizeof statistics;
    if (!TRGetFileStatistics(file, &statistics)) return Fail("no statistics");
    TRCloseHandle(file);
    /* The loop also ends when a peek fails early, so only this count shows that all the frames
       came back. */
    if (read != 100 || statistics.objectCount != 100) return Fail("wrong object count");
    printf("c_host: 100 frames written and read back\n");
    return 0;
}
