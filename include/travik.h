/*
 * travik.h - the public interface of libtravik.so, a library that writes and
 * reads compressed log files of vehicle-bus and instrumentation traffic.
 *
 * Rules that hold for every function below:
 *  - Results are BOOL-style: non-zero is success, 0 is failure. The create
 *    functions return a HANDLE, or TRAVIK_INVALID_HANDLE (-1) on failure.
 *    There are no error codes and no exception ever leaves the library.
 *  - A HANDLE is opaque. It is valid from the create call that returned it
 *    until TRCloseHandle, which always ends the session, whatever it returns.
 *  - Calls on one handle must not overlap; serialising them is the caller's
 *    duty. Different handles are independent and may be used from different
 *    threads at the same time. The library starts no threads.
 *  - Narrow strings are zero-terminated UTF-8; wide strings are zero-terminated
 *    32-bit wchar_t, one code point per unit. Wide-string sizes count bytes
 *    (4 per character) including the terminating zero.
 *  - Writing: the caller owns its records and their data blocks; the library
 *    only reads them during the call (it may adjust objectSize, see the
 *    variable-length records).
 *  - Reading: after a successful TRReadObjectSecure of a variable-length
 *    record, its data pointers refer to memory owned by the library. Call
 *    TRFreeObject exactly once for that record, before closing the handle,
 *    and never release those pointers by other means.
 *
 * The layout of every record in this header is part of the file format and of
 * the binary interface: do not change it in any way. Each layout is pinned by
 * compile-time assertions at the end of its declaration. The library requires
 * a little-endian host with 64-bit pointers and a 32-bit wchar_t.
 */
#ifndef TRAVIK_H
#define TRAVIK_H

#include <stddef.h>
#include <stdint.h>
#include <wchar.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(TRAVIK_BUILDING_LIBRARY)
#define TRAVIK_API __attribute__((visibility("default")))
#else
#define TRAVIK_API
#endif

/* Compile-time layout checks that work in C99, C11 and C++. */
#if defined(__cplusplus)
#define TRAVIK_ASSERT(cond, tag) static_assert(cond, #tag)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define TRAVIK_ASSERT(cond, tag) _Static_assert(cond, #tag)
#else
#define TRAVIK_ASSERT(cond, tag) typedef char travik_assert_##tag[(cond) ? 1 : -1]
#endif
#define TRAVIK_LAYOUT(type, field, offset) \
    TRAVIK_ASSERT(offsetof(type, field) == (offset), type##_##field##_offset)
#define TRAVIK_SIZE(type, size) TRAVIK_ASSERT(sizeof(type) == (size), type##_size)

/* ------------------------------------------------------------------------ */
/* Basic types                                                               */
/* ------------------------------------------------------------------------ */

typedef void* HANDLE;
typedef int BOOL;

#define TRAVIK_INVALID_HANDLE ((HANDLE)(intptr_t)-1)

/* Access values of the create functions. */
#define TRAVIK_ACCESS_READ 0x80000000u
#define TRAVIK_ACCESS_WRITE 0x40000000u
#define TRAVIK_ACCESS_MODIFY 0xC0000000u

typedef struct SYSTEMTIME {
    uint16_t wYear;
    uint16_t wMonth;     /* 1 to 12 */
    uint16_t wDayOfWeek; /* 0 = Sunday */
    uint16_t wDay;
    uint16_t wHour;
    uint16_t wMinute;
    uint16_t wSecond;
    uint16_t wMilliseconds;
} SYSTEMTIME;
TRAVIK_SIZE(SYSTEMTIME, 16);
TRAVIK_LAYOUT(SYSTEMTIME, wDay, 6);
TRAVIK_LAYOUT(SYSTEMTIME, wMilliseconds, 14);

typedef union LARGE_INTEGER {
    struct {
        uint32_t LowPart;
        int32_t HighPart;
    } u;
    int64_t QuadPart;
} LARGE_INTEGER;
TRAVIK_SIZE(LARGE_INTEGER, 8);

typedef union ULARGE_INTEGER {
    struct {
        uint32_t LowPart;
        uint32_t HighPart;
    } u;
    uint64_t QuadPart;
} ULARGE_INTEGER;
TRAVIK_SIZE(ULARGE_INTEGER, 8);

/* ------------------------------------------------------------------------ */
/* Object header                                                             */
/* ------------------------------------------------------------------------ */

#define TRAVIK_OBJECT_SIGNATURE 0x4A424F4Cu /* "LOBJ" */
#define TRAVIK_FILE_SIGNATURE 0x47474F4Cu   /* "LOGG" */

/* Bits of objectFlags: the unit of objectTimeStamp. */
#define TRAVIK_TIME_TEN_MICS 0x00000001u
#define TRAVIK_TIME_ONE_NANS 0x00000002u

/* The 16 bytes that begin every object, in the file and in memory. */
typedef struct KTRObjectHeaderBase_t {
    uint32_t signature;     /* "LOBJ" */
    uint16_t headerSize;    /* 16, or 32/40 with the extension below */
    uint16_t headerVersion; /* 1 for the 32-byte header */
    uint32_t objectSize;    /* bytes of the object, header included, padding not */
    uint32_t objectType;
} KTRObjectHeaderBase_t;
TRAVIK_SIZE(KTRObjectHeaderBase_t, 16);
TRAVIK_LAYOUT(KTRObjectHeaderBase_t, headerSize, 4);
TRAVIK_LAYOUT(KTRObjectHeaderBase_t, headerVersion, 6);
TRAVIK_LAYOUT(KTRObjectHeaderBase_t, objectSize, 8);
TRAVIK_LAYOUT(KTRObjectHeaderBase_t, objectType, 12);

/* The 32-byte header (headerSize 32) that most records begin with. */
typedef struct KTRObjectHeader_t {
    KTRObjectHeaderBase_t base;
    uint32_t objectFlags;     /* TRAVIK_TIME_TEN_MICS or TRAVIK_TIME_ONE_NANS */
    uint16_t clientIndex;     /* self-describing records: length of their fixed part */
    uint16_t objectVersion;   /* type 115: the kind of list it carries */
    uint64_t objectTimeStamp; /* since the start of the measurement */
} KTRObjectHeader_t;
TRAVIK_SIZE(KTRObjectHeader_t, 32);
TRAVIK_LAYOUT(KTRObjectHeader_t, objectFlags, 16);
TRAVIK_LAYOUT(KTRObjectHeader_t, clientIndex, 20);
TRAVIK_LAYOUT(KTRObjectHeader_t, objectVersion, 22);
TRAVIK_LAYOUT(KTRObjectHeader_t, objectTimeStamp, 24);

/* The 40-byte header (headerSize 40): 8 more bytes carried unchanged. */
typedef struct KTRObjectHeader2_t {
    KTRObjectHeader_t header;
    uint64_t originalTimeStamp;
} KTRObjectHeader2_t;
TRAVIK_SIZE(KTRObjectHeader2_t, 40);
TRAVIK_LAYOUT(KTRObjectHeader2_t, originalTimeStamp, 32);

/* Type 10: a log container. The library writes and consumes these itself. */
typedef struct KTRContainer_t {
    KTRObjectHeaderBase_t base; /* headerSize 16, headerVersion 1 */
    uint32_t compressionMethod; /* 2: zlib stream, 0: stored */
    uint32_t reserved1;
    uint32_t uncompressedDataSize;
    uint32_t reserved2;
} KTRContainer_t;
TRAVIK_SIZE(KTRContainer_t, 32);
TRAVIK_LAYOUT(KTRContainer_t, compressionMethod, 16);
TRAVIK_LAYOUT(KTRContainer_t, uncompressedDataSize, 24);

/* ------------------------------------------------------------------------ */
/* File statistics                                                           */
/* ------------------------------------------------------------------------ */

/* Set statisticsSize to the size of your record before asking; the library
 * fills at most 136 bytes and leaves statisticsSize as you set it. */
typedef struct KTRFileStatistics_t {
    uint32_t statisticsSize;
    uint8_t applicationId;
    uint8_t applicationMajor;
    uint8_t applicationMinor;
    uint8_t applicationBuild;
    uint64_t fileSize;
    uint64_t uncompressedFileSize;
    uint32_t objectCount;
    uint32_t objectsRead;
    SYSTEMTIME measurementStartTime;
    SYSTEMTIME lastObjectTime;
    uint32_t reserved[18];
} KTRFileStatistics_t;
TRAVIK_SIZE(KTRFileStatistics_t, 136);
TRAVIK_LAYOUT(KTRFileStatistics_t, applicationId, 4);
TRAVIK_LAYOUT(KTRFileStatistics_t, applicationBuild, 7);
TRAVIK_LAYOUT(KTRFileStatistics_t, fileSize, 8);
TRAVIK_LAYOUT(KTRFileStatistics_t, uncompressedFileSize, 16);
TRAVIK_LAYOUT(KTRFileStatistics_t, objectCount, 24);
TRAVIK_LAYOUT(KTRFileStatistics_t, objectsRead, 28);
TRAVIK_LAYOUT(KTRFileStatistics_t, measurementStartTime, 32);
TRAVIK_LAYOUT(KTRFileStatistics_t, lastObjectTime, 48);
TRAVIK_LAYOUT(KTRFileStatistics_t, reserved, 64);

typedef KTRFileStatistics_t KTRFileStatisticsEx_t;

/* ------------------------------------------------------------------------ */
/* Variable-length records                                                   */
/*                                                                           */
/* Each record ends in one pointer per data block. Before writing, set every */
/* length and pointer (a pointer may be null only when its length is 0) and  */
/* objectSize as the record's comment says. Text blocks come back from a     */
/* read with a terminating zero behind their length; raw blocks do not, and  */
/* a raw block of length 0 comes back as a null pointer.                     */
/* ------------------------------------------------------------------------ */

/* Types 6 to 9. objectSize = 56 + nameLength + dataLength. */
typedef struct KTREnvironmentVariable_t {
    KTRObjectHeader_t header;
    uint32_t nameLength;
    uint32_t dataLength;
    char* name;    /* text */
    uint8_t* data; /* text */
} KTREnvironmentVariable_t;
TRAVIK_SIZE(KTREnvironmentVariable_t, 56);
TRAVIK_LAYOUT(KTREnvironmentVariable_t, nameLength, 32);
TRAVIK_LAYOUT(KTREnvironmentVariable_t, dataLength, 36);
TRAVIK_LAYOUT(KTREnvironmentVariable_t, name, 40);
TRAVIK_LAYOUT(KTREnvironmentVariable_t, data, 48);

/* Type 72. objectSize = 72 + nameLength + dataLength. */
typedef struct KTRSystemVariable_t {
    KTRObjectHeader_t header;
    uint32_t type;
    uint32_t representation;
    uint64_t reserved;
    uint32_t nameLength;
    uint32_t dataLength;
    char* name;    /* text */
    uint8_t* data; /* text */
} KTRSystemVariable_t;
TRAVIK_SIZE(KTRSystemVariable_t, 72);
TRAVIK_LAYOUT(KTRSystemVariable_t, nameLength, 48);
TRAVIK_LAYOUT(KTRSystemVariable_t, dataLength, 52);
TRAVIK_LAYOUT(KTRSystemVariable_t, name, 56);
TRAVIK_LAYOUT(KTRSystemVariable_t, data, 64);

/* Type 32. objectSize = 72 + pktDataLength. */
typedef struct KTRMOSTPkt_t {
    KTRObjectHeader_t header;
    uint16_t channel;
    uint8_t dir;
    uint8_t reserved1;
    uint32_t sourceAdr;
    uint32_t destAdr;
    uint8_t arbitration;
    uint8_t timeRes;
    uint8_t quadsToFollow;
    uint8_t reserved2;
    uint16_t crc;
    uint8_t priority;
    uint8_t transferType;
    uint8_t state;
    uint8_t reserved3[3];
    uint32_t pktDataLength;
    uint32_t reserved4;
    uint8_t* pktData; /* raw */
} KTRMOSTPkt_t;
TRAVIK_SIZE(KTRMOSTPkt_t, 72);
TRAVIK_LAYOUT(KTRMOSTPkt_t, pktDataLength, 56);
TRAVIK_LAYOUT(KTRMOSTPkt_t, pktData, 64);

/* Type 33. objectSize = 80 + pktDataLength. */
typedef struct KTRMOSTPkt2_t {
    KTRObjectHeader_t header;
    uint16_t channel;
    uint8_t dir;
    uint8_t reserved1;
    uint32_t sourceAdr;
    uint32_t destAdr;
    uint8_t arbitration;
    uint8_t timeRes;
    uint8_t quadsToFollow;
    uint8_t reserved2;
    uint16_t crc;
    uint8_t priority;
    uint8_t transferType;
    uint8_t state;
    uint8_t reserved3[3];
    uint64_t frameLengthNS;
    uint32_t pktDataLength;
    uint32_t reserved4;
    uint8_t* pktData; /* raw */
} KTRMOSTPkt2_t;
TRAVIK_SIZE(KTRMOSTPkt2_t, 80);
TRAVIK_LAYOUT(KTRMOSTPkt2_t, frameLengthNS, 56);
TRAVIK_LAYOUT(KTRMOSTPkt2_t, pktDataLength, 64);
TRAVIK_LAYOUT(KTRMOSTPkt2_t, pktData, 72);

/* Sources of a KTRAppText_t. */
#define TRAVIK_APPTEXT_COMMENT 0u  /* a comment attribute of the file */
#define TRAVIK_APPTEXT_METADATA 2u /* a chunk of an application metadata record */

/* Type 65. objectSize = 56 + textLength. Counted in the file's object count
 * only when source is not 0. */
typedef struct KTRAppText_t {
    KTRObjectHeader_t header;
    uint32_t source;
    uint32_t reserved1; /* metadata chunks: bytes remaining (bits 0-23), type (24-31) */
    uint32_t textLength;
    uint32_t reserved2;
    char* text; /* text */
} KTRAppText_t;
TRAVIK_SIZE(KTRAppText_t, 56);
TRAVIK_LAYOUT(KTRAppText_t, source, 32);
TRAVIK_LAYOUT(KTRAppText_t, reserved1, 36);
TRAVIK_LAYOUT(KTRAppText_t, textLength, 40);
TRAVIK_LAYOUT(KTRAppText_t, text, 48);

/* Type 69. objectSize = 56 + length. */
typedef struct KTRMOSTAllocTab_t {
    KTRObjectHeader_t header;
    uint16_t channel;
    uint16_t reserved1;
    uint32_t reserved2;
    uint16_t reserved3;
    uint16_t length;
    uint32_t reserved4;
    uint8_t* tableData; /* raw */
} KTRMOSTAllocTab_t;
TRAVIK_SIZE(KTRMOSTAllocTab_t, 56);
TRAVIK_LAYOUT(KTRMOSTAllocTab_t, length, 42);
TRAVIK_LAYOUT(KTRMOSTAllocTab_t, tableData, 48);

/* Type 71. objectSize = 64 + payloadLength. */
typedef struct KTREthernetFrame_t {
    KTRObjectHeader_t header;
    uint8_t sourceAddress[6];
    uint16_t channel;
    uint8_t destinationAddress[6];
    uint16_t dir;
    uint16_t type;
    uint16_t tpid;
    uint16_t tci;
    uint16_t payloadLength;
    uint8_t* payload; /* raw */
} KTREthernetFrame_t;
TRAVIK_SIZE(KTREthernetFrame_t, 64);
TRAVIK_LAYOUT(KTREthernetFrame_t, sourceAddress, 32);
TRAVIK_LAYOUT(KTREthernetFrame_t, channel, 38);
TRAVIK_LAYOUT(KTREthernetFrame_t, destinationAddress, 40);
TRAVIK_LAYOUT(KTREthernetFrame_t, payloadLength, 54);
TRAVIK_LAYOUT(KTREthernetFrame_t, payload, 56);

/* Types 76 (KTRMOST150Message_t), 84 (KTRMOST50Message_t), 77 and 85
 * (KTRMOST150Pkt_t, KTRMOST50Pkt_t) share this layout.
 * objectSize = 80 + msgLength. */
typedef struct KTRMOST150Message_t {
    KTRObjectHeader_t header;
    uint16_t channel;
    uint8_t dir;
    uint8_t reserved1;
    uint32_t sourceAdr;
    uint32_t destAdr;
    uint8_t transferType;
    uint8_t state;
    uint8_t ackNack;
    uint8_t reserved2;
    uint32_t crc;
    uint8_t pAck;
    uint8_t cAck;
    uint8_t priority;
    uint8_t pIndex;
    uint64_t frameLengthNS;
    uint32_t msgLength;
    uint32_t reserved3;
    uint8_t* msg; /* raw */
} KTRMOST150Message_t;
TRAVIK_SIZE(KTRMOST150Message_t, 80);
TRAVIK_LAYOUT(KTRMOST150Message_t, frameLengthNS, 56);
TRAVIK_LAYOUT(KTRMOST150Message_t, msgLength, 64);
TRAVIK_LAYOUT(KTRMOST150Message_t, msg, 72);

typedef KTRMOST150Message_t KTRMOST50Message_t;
typedef KTRMOST150Message_t KTRMOST150Pkt_t;
typedef KTRMOST150Message_t KTRMOST50Pkt_t;

/* Type 78. objectSize = 88 + pktDataLength. */
typedef struct KTRMOSTEthernetPkt_t {
    KTRObjectHeader_t header;
    uint16_t channel;
    uint8_t dir;
    uint8_t reserved1;
    uint32_t reserved2;
    uint64_t sourceMacAdr;
    uint64_t destMacAdr;
    uint8_t transferType;
    uint8_t state;
    uint8_t ackNack;
    uint8_t reserved3;
    uint32_t crc;
    uint8_t pAck;
    uint8_t cAck;
    uint16_t reserved4;
    uint32_t reserved5[2];
    uint32_t pktDataLength;
    uint8_t* pktData; /* raw */
} KTRMOSTEthernetPkt_t;
TRAVIK_SIZE(KTRMOSTEthernetPkt_t, 88);
TRAVIK_LAYOUT(KTRMOSTEthernetPkt_t, pktDataLength, 76);
TRAVIK_LAYOUT(KTRMOSTEthernetPkt_t, pktData, 80);

/* Types 79 (KTRMOST150MessageFragment_t) and 80 (KTRMOST150PktFragment_t).
 * objectSize = 88 + validDataLength. */
typedef struct KTRMOST150MessageFragment_t {
    KTRObjectHeader_t header;
    uint16_t channel;
    uint8_t reserved1;
    uint8_t ackNack;
    uint32_t validMask;
    uint32_t sourceAdr;
    uint32_t destAdr;
    uint8_t pAck;
    uint8_t cAck;
    uint8_t priority;
    uint8_t pIndex;
    uint32_t crc;
    uint32_t dataLength;
    uint32_t dataLengthNetto;
    uint32_t fragmentIndex;
    uint32_t reserved2;
    uint32_t validDataLength;
    uint32_t reserved3;
    uint8_t* firstData; /* raw */
} KTRMOST150MessageFragment_t;
TRAVIK_SIZE(KTRMOST150MessageFragment_t, 88);
TRAVIK_LAYOUT(KTRMOST150MessageFragment_t, validDataLength, 72);
TRAVIK_LAYOUT(KTRMOST150MessageFragment_t, firstData, 80);

typedef KTRMOST150MessageFragment_t KTRMOST150PktFragment_t;

/* Type 81. objectSize = 96 + validDataLength. */
typedef struct KTRMOSTEthernetPktFragment_t {
    KTRObjectHeader_t header;
    uint16_t channel;
    uint8_t reserved1;
    uint8_t ackNack;
    uint32_t validMask;
    uint64_t sourceMacAdr;
    uint64_t destMacAdr;
    uint8_t pAck;
    uint8_t cAck;
    uint16_t reserved2;
    uint32_t crc;
    uint32_t dataLength;
    uint32_t dataLengthNetto;
    uint32_t fragmentIndex;
    uint32_t reserved3;
    uint32_t validDataLength;
    uint32_t reserved4;
    uint8_t* firstData; /* raw */
} KTRMOSTEthernetPktFragment_t;
TRAVIK_SIZE(KTRMOSTEthernetPktFragment_t, 96);
TRAVIK_LAYOUT(KTRMOSTEthernetPktFragment_t, validDataLength, 80);
TRAVIK_LAYOUT(KTRMOSTEthernetPktFragment_t, firstData, 88);

/* Type 83. objectSize = 56 + length. */
typedef struct KTRMOST150AllocTab_t {
    KTRObjectHeader_t header;
    uint16_t channel;
    uint16_t eventModeFlags;
    uint16_t freeBytes;
    uint16_t reserved1;
    uint32_t reserved2;
    uint16_t reserved3;
    uint16_t length;
    uint8_t* tableData; /* raw */
} KTRMOST150AllocTab_t;
TRAVIK_SIZE(KTRMOST150AllocTab_t, 56);
TRAVIK_LAYOUT(KTRMOST150AllocTab_t, length, 46);
TRAVIK_LAYOUT(KTRMOST150AllocTab_t, tableData, 48);

/* Type 92. objectSize = 48 + textLength. */
typedef struct KTREventComment_t {
    KTRObjectHeader_t header;
    uint32_t commentedEventType;
    uint32_t textLength;
    char* text; /* text */
} KTREventComment_t;
TRAVIK_SIZE(KTREventComment_t, 48);
TRAVIK_LAYOUT(KTREventComment_t, textLength, 36);
TRAVIK_LAYOUT(KTREventComment_t, text, 40);

/* Type 93. objectSize = 56 + frameLength. */
typedef struct KTRWlanFrame_t {
    KTRObjectHeader_t header;
    uint16_t channel;
    uint16_t flags;
    uint8_t dir;
    uint8_t radioChannel;
    int16_t signalStrength;
    uint16_t signalQuality;
    uint16_t frameLength;
    uint32_t reserved;
    uint8_t* frameData; /* raw */
} KTRWlanFrame_t;
TRAVIK_SIZE(KTRWlanFrame_t, 56);
TRAVIK_LAYOUT(KTRWlanFrame_t, frameLength, 42);
TRAVIK_LAYOUT(KTRWlanFrame_t, frameData, 48);

/* Type 97. objectSize = 80 + dataLength. */
typedef struct KTRAfdxFrame_t {
    KTRObjectHeader_t header;
    uint8_t sourceAddress[6];
    uint16_t channel;
    uint8_t destinationAddress[6];
    uint16_t dir;
    uint16_t type;
    uint16_t tpid;
    uint16_t tci;
    uint8_t ethChannel;
    uint8_t reserved1;
    uint16_t afdxFlags;
    uint16_t reserved2;
    uint32_t bagUsec;
    uint16_t dataLength;
    uint16_t reserved3;
    uint32_t reserved4;
    uint8_t* data; /* raw */
} KTRAfdxFrame_t;
TRAVIK_SIZE(KTRAfdxFrame_t, 80);
TRAVIK_LAYOUT(KTRAfdxFrame_t, dataLength, 64);
TRAVIK_LAYOUT(KTRAfdxFrame_t, data, 72);

/* Flags of KTRSerialEvent_t that select the inline form. */
#define TRAVIK_SERIAL_SINGLE_BYTE 0x4u
#define TRAVIK_SERIAL_COMPACT_BYTES 0x8u

/* Type 90. General form (flags & 12 == 0): objectSize = 72 + dataLength +
 * data2Length. Inline form (flags & 12 != 0): bytes 48 to 63 hold the data
 * themselves (memcpy them over dataLength..data) and objectSize = 72. */
typedef struct KTRSerialEvent_t {
    KTRObjectHeader_t header;
    uint32_t flags;
    uint32_t port;
    uint32_t baudrate;
    uint32_t reserved;
    uint32_t dataLength;
    uint32_t data2Length;
    uint8_t* data;  /* raw */
    uint8_t* data2; /* raw, null when data2Length is 0 */
} KTRSerialEvent_t;
TRAVIK_SIZE(KTRSerialEvent_t, 72);
TRAVIK_LAYOUT(KTRSerialEvent_t, flags, 32);
TRAVIK_LAYOUT(KTRSerialEvent_t, dataLength, 48);
TRAVIK_LAYOUT(KTRSerialEvent_t, data2Length, 52);
TRAVIK_LAYOUT(KTRSerialEvent_t, data, 56);
TRAVIK_LAYOUT(KTRSerialEvent_t, data2, 64);

/* Type 96. objectSize = 88 + the three lengths. */
typedef struct KTRGlobalMarker_t {
    KTRObjectHeader_t header;
    uint32_t commentedEventType;
    uint32_t foregroundColor;
    uint32_t backgroundColor;
    uint8_t isRelocatable;
    uint8_t reserved1[3];
    uint32_t groupNameLength;
    uint32_t markerNameLength;
    uint32_t descriptionLength;
    uint32_t reserved2;
    char* groupName;   /* text */
    char* markerName;  /* text */
    char* description; /* text */
} KTRGlobalMarker_t;
TRAVIK_SIZE(KTRGlobalMarker_t, 88);
TRAVIK_LAYOUT(KTRGlobalMarker_t, groupNameLength, 48);
TRAVIK_LAYOUT(KTRGlobalMarker_t, descriptionLength, 56);
TRAVIK_LAYOUT(KTRGlobalMarker_t, groupName, 64);
TRAVIK_LAYOUT(KTRGlobalMarker_t, markerName, 72);
TRAVIK_LAYOUT(KTRGlobalMarker_t, description, 80);

/* Type 117. objectSize = 48 + dataLength. Read buffers of this record always
 * come from the heap. */
typedef struct KTRVttCtrl_t {
    KTRObjectHeader_t header;
    uint8_t controlType;
    uint8_t channel;
    uint16_t dataLength;
    uint32_t reserved;
    uint8_t* data; /* raw */
} KTRVttCtrl_t;
TRAVIK_SIZE(KTRVttCtrl_t, 48);
TRAVIK_LAYOUT(KTRVttCtrl_t, dataLength, 34);
TRAVIK_LAYOUT(KTRVttCtrl_t, data, 40);

/* Type 102. objectSize = 52 + frameDataLength (not 64 + ...). */
typedef struct KTREthernetRxError_t {
    KTRObjectHeader_t header;
    uint16_t structLength;
    uint16_t channel;
    uint16_t dir;
    uint16_t reserved1;
    uint32_t fcs;
    uint16_t frameDataLength;
    uint16_t reserved2;
    uint32_t error;
    uint32_t reserved3;
    uint8_t* frameData; /* raw */
} KTREthernetRxError_t;
TRAVIK_SIZE(KTREthernetRxError_t, 64);
TRAVIK_LAYOUT(KTREthernetRxError_t, frameDataLength, 44);
TRAVIK_LAYOUT(KTREthernetRxError_t, error, 48);
TRAVIK_LAYOUT(KTREthernetRxError_t, frameData, 56);

/* Type 118. The texts are wide (4 bytes per character); the lengths count
 * characters. objectSize = 88 + 4 * (sum of the three lengths). */
typedef struct KTRTestStructure_t {
    KTRObjectHeader_t header;
    uint32_t executionObjectIdentify;
    uint16_t type;
    uint16_t reserved1;
    uint32_t uniqueNo;
    uint32_t action;
    uint32_t executingObjectNameLength;
    uint32_t nameLength;
    uint32_t textLength;
    uint32_t reserved2;
    wchar_t* executingObjectName; /* wide text */
    wchar_t* name;                /* wide text */
    wchar_t* text;                /* wide text */
} KTRTestStructure_t;
TRAVIK_SIZE(KTRTestStructure_t, 88);
TRAVIK_LAYOUT(KTRTestStructure_t, executingObjectNameLength, 48);
TRAVIK_LAYOUT(KTRTestStructure_t, textLength, 56);
TRAVIK_LAYOUT(KTRTestStructure_t, executingObjectName, 64);
TRAVIK_LAYOUT(KTRTestStructure_t, name, 72);
TRAVIK_LAYOUT(KTRTestStructure_t, text, 80);

/* Type 119. objectSize = 80 + the three lengths. */
typedef struct KTRDiagRequestInterpretation_t {
    KTRObjectHeader_t header;
    uint32_t diagDescriptionHandle;
    uint32_t diagVariantHandle;
    uint32_t diagServiceHandle;
    uint32_t ecuQualifierLength;
    uint32_t variantQualifierLength;
    uint32_t serviceQualifierLength;
    char* ecuQualifier;     /* text */
    char* variantQualifier; /* text */
    char* serviceQualifier; /* text */
} KTRDiagRequestInterpretation_t;
TRAVIK_SIZE(KTRDiagRequestInterpretation_t, 80);
TRAVIK_LAYOUT(KTRDiagRequestInterpretation_t, ecuQualifierLength, 44);
TRAVIK_LAYOUT(KTRDiagRequestInterpretation_t, serviceQualifierLength, 52);
TRAVIK_LAYOUT(KTRDiagRequestInterpretation_t, ecuQualifier, 56);
TRAVIK_LAYOUT(KTRDiagRequestInterpretation_t, serviceQualifier, 72);

/* Types 120 and 121 (KTREthernetFrameEx_t), 122 and 123
 * (KTREthernetErrorEx_t). objectSize = 64 + frameLength. The library sets
 * structLength to 30 when it writes the record. */
typedef struct KTREthernetFrameEx_t {
    KTRObjectHeader_t header;
    uint16_t structLength;
    uint16_t flags;
    uint16_t channel;
    uint16_t hardwareChannel;
    uint64_t frameDuration;
    uint32_t frameChecksum;
    uint16_t dir;
    uint16_t frameLength;
    uint32_t frameHandle; /* the error code in KTREthernetErrorEx_t */
    uint32_t reserved;
    uint8_t* frameData; /* raw */
} KTREthernetFrameEx_t;
TRAVIK_SIZE(KTREthernetFrameEx_t, 72);
TRAVIK_LAYOUT(KTREthernetFrameEx_t, structLength, 32);
TRAVIK_LAYOUT(KTREthernetFrameEx_t, frameDuration, 40);
TRAVIK_LAYOUT(KTREthernetFrameEx_t, frameLength, 54);
TRAVIK_LAYOUT(KTREthernetFrameEx_t, frameData, 64);

typedef KTREthernetFrameEx_t KTREthernetErrorEx_t;

/* The self-describing records below: set headerSize 32, header.clientIndex
 * to the length of the fixed part after the header (the number in each
 * comment), and objectSize = 32 + that length + the text lengths. */

/* Type 124, fixed part 16. */
typedef struct KTRCommunicationObject_t {
    KTRObjectHeader_t header;
    uint32_t communicationObjectType;
    uint32_t reserved;
    uint32_t nameLength;
    uint32_t dataLength;
    char* name; /* text */
    char* data; /* text */
} KTRCommunicationObject_t;
TRAVIK_SIZE(KTRCommunicationObject_t, 64);
TRAVIK_LAYOUT(KTRCommunicationObject_t, nameLength, 40);
TRAVIK_LAYOUT(KTRCommunicationObject_t, dataLength, 44);
TRAVIK_LAYOUT(KTRCommunicationObject_t, name, 48);
TRAVIK_LAYOUT(KTRCommunicationObject_t, data, 56);

/* Type 128, fixed part 12. */
typedef struct KTRTriggerCondition_t {
    KTRObjectHeader_t header;
    uint32_t state;
    uint32_t triggerBlockNameLength;
    uint32_t triggerConditionLength;
    uint32_t reserved;
    char* triggerBlockName; /* text */
    char* triggerCondition; /* text */
} KTRTriggerCondition_t;
TRAVIK_SIZE(KTRTriggerCondition_t, 64);
TRAVIK_LAYOUT(KTRTriggerCondition_t, triggerBlockNameLength, 36);
TRAVIK_LAYOUT(KTRTriggerCondition_t, triggerConditionLength, 40);
TRAVIK_LAYOUT(KTRTriggerCondition_t, triggerBlockName, 48);
TRAVIK_LAYOUT(KTRTriggerCondition_t, triggerCondition, 56);

/* Type 130, fixed part 16. */
typedef struct KTRDistributedObjectMember_t {
    KTRObjectHeader_t header;
    uint32_t memberType;
    uint32_t reserved;
    uint32_t pathLength;
    uint32_t dataLength;
    char* path; /* text */
    char* data; /* text */
} KTRDistributedObjectMember_t;
TRAVIK_SIZE(KTRDistributedObjectMember_t, 64);
TRAVIK_LAYOUT(KTRDistributedObjectMember_t, pathLength, 40);
TRAVIK_LAYOUT(KTRDistributedObjectMember_t, dataLength, 44);
TRAVIK_LAYOUT(KTRDistributedObjectMember_t, path, 48);
TRAVIK_LAYOUT(KTRDistributedObjectMember_t, data, 56);

/* Type 131, fixed part 16. text2 may be null when text2Length is 0. */
typedef struct KTRAttributeEvent_t {
    KTRObjectHeader_t header;
    uint32_t text1Length;
    uint32_t text2Length;
    uint32_t text3Length;
    uint32_t text4Length;
    char* text1; /* text */
    char* text2; /* text */
    char* text3; /* text */
    char* text4; /* text */
} KTRAttributeEvent_t;
TRAVIK_SIZE(KTRAttributeEvent_t, 80);
TRAVIK_LAYOUT(KTRAttributeEvent_t, text1Length, 32);
TRAVIK_LAYOUT(KTRAttributeEvent_t, text4Length, 44);
TRAVIK_LAYOUT(KTRAttributeEvent_t, text1, 48);
TRAVIK_LAYOUT(KTRAttributeEvent_t, text4, 72);

/* Type 132, fixed part 4. */
typedef struct KTRDistributedObjectChange_t {
    KTRObjectHeader_t header;
    uint32_t pathLength;
    uint32_t reserved;
    char* path; /* text */
} KTRDistributedObjectChange_t;
TRAVIK_SIZE(KTRDistributedObjectChange_t, 48);
TRAVIK_LAYOUT(KTRDistributedObjectChange_t, pathLength, 32);
TRAVIK_LAYOUT(KTRDistributedObjectChange_t, path, 40);

/* ------------------------------------------------------------------------ */
/* Fixed-size records                                                        */
/*                                                                           */
/* The library copies these byte for byte: it writes objectSize bytes and   */
/* reads objectSize bytes, whatever the type. Set objectSize to the size of  */
/* the record you fill.                                                      */
/* ------------------------------------------------------------------------ */

/* Type 115: the library's own index objects. Never counted as objects. */
typedef struct KTRMetaData_t {
    KTRObjectHeader_t header; /* header.objectVersion: 0 index, 1 metadata positions */
    uint8_t reserved[14];
    uint16_t dataLength;
    uint8_t data[2000];
} KTRMetaData_t;
TRAVIK_SIZE(KTRMetaData_t, 2048);
TRAVIK_LAYOUT(KTRMetaData_t, dataLength, 46);
TRAVIK_LAYOUT(KTRMetaData_t, data, 48);

/* TRAVIK_FIXED_RECORDS */

/* ------------------------------------------------------------------------ */
/* Functions                                                                 */
/* ------------------------------------------------------------------------ */

/* Progress callback of TRSeekTime: return non-zero to cancel the search. */
typedef int (*TRSeekTimeCallback)(void* userData, float progress);

/* Callback of TREnumMetadata: one complete record per call; data is valid
 * only during the call. Return non-zero for the next record, 0 to stop. */
typedef int (*TREnumMetadataCallback)(const char* data, uint32_t length, uint8_t type,
                                      void* userData);

/* Sessions. access is TRAVIK_ACCESS_READ, _WRITE or _MODIFY. extra1 must be
 * null or empty; extra2 is ignored. */
TRAVIK_API HANDLE TRCreateFile(const char* path, uint32_t access);
TRAVIK_API HANDLE TRCreateFileW(const wchar_t* path, uint32_t access);
TRAVIK_API HANDLE TRCreateFileEx(const char* path, uint32_t access, const char* extra1,
                                 const char* extra2);
TRAVIK_API HANDLE TRCreateFileExW(const wchar_t* path, uint32_t access, const wchar_t* extra1,
                                  const wchar_t* extra2);
TRAVIK_API HANDLE TRCreateFileEx2(const char* path, uint32_t access, const char* extra1,
                                  const char* extra2);
TRAVIK_API HANDLE TRCreateFileEx2W(const wchar_t* path, uint32_t access, const wchar_t* extra1,
                                   const wchar_t* extra2);
/* Completes a written file (index, comments, final header); always ends the
 * session. */
TRAVIK_API BOOL TRCloseHandle(HANDLE file);

/* Header and statistics. The setters work only on a session opened for
 * writing. compressionLevel 0 stores containers uncompressed; above 9 means 9.
 * Bit 0 of flags commits the file after every object. */
TRAVIK_API BOOL TRSetApplication(HANDLE file, uint8_t applicationId, uint8_t major, uint8_t minor,
                                 uint8_t build);
TRAVIK_API BOOL TRSetWriteOptions(HANDLE file, uint32_t compressionLevel, uint32_t flags);
TRAVIK_API BOOL TRSetMeasurementStartTime(HANDLE file, const SYSTEMTIME* time);
TRAVIK_API BOOL TRGetFileStatistics(HANDLE file, KTRFileStatistics_t* statistics);
TRAVIK_API BOOL TRGetFileStatisticsEx(HANDLE file, KTRFileStatisticsEx_t* statistics);

/* Writing. TRFlushFileBuffers: bit 0 closes the current container, bit 1
 * commits the file to the operating system. */
TRAVIK_API BOOL TRWriteObject(HANDLE file, KTRObjectHeaderBase_t* object);
TRAVIK_API BOOL TRFlushFileBuffers(HANDLE file, uint32_t flags);

/* Reading: peek the header, then read or skip, then (after a read) free. */
TRAVIK_API BOOL TRPeekObject(HANDLE file, KTRObjectHeaderBase_t* header);
TRAVIK_API BOOL TRReadObjectSecure(HANDLE file, KTRObjectHeaderBase_t* object, size_t size);
TRAVIK_API BOOL TRSkipObject(HANDLE file, KTRObjectHeaderBase_t* header);
TRAVIK_API BOOL TRFreeObject(HANDLE file, KTRObjectHeaderBase_t* object);

/* Navigation. targetTime is in nanoseconds. */
TRAVIK_API BOOL TRSeekTime(HANDLE file, uint64_t targetTime, void* userData,
                           TRSeekTimeCallback callback, uint16_t intervalMs);
TRAVIK_API BOOL TRPeekTimestamp(HANDLE file, const KTRObjectHeaderBase_t* header,
                                uint64_t* objectTime);
TRAVIK_API BOOL TRSetRestorePoint(HANDLE file, uint32_t* restorePoint);
TRAVIK_API BOOL TRMoveToRestorePoint(HANDLE file, uint32_t restorePoint);
TRAVIK_API BOOL TRClearAllRestorePoints(HANDLE file);

/* Comment attributes. size is in bytes, terminator included; on a buffer
 * that is too small the call fails and size tells the size needed. */
TRAVIK_API BOOL TRSetCommentAttributeString(HANDLE file, const wchar_t* name, const wchar_t* value);
TRAVIK_API BOOL TRGetNumCommentAttributes(HANDLE file, uint32_t* count);
TRAVIK_API BOOL TRGetCommentAttributeName(HANDLE file, uint32_t index, wchar_t* buffer,
                                          uint32_t* size);
TRAVIK_API BOOL TRGetCommentAttributeString(HANDLE file, const wchar_t* name, wchar_t* buffer,
                                            uint32_t* size);

/* Application metadata: opaque records of 1 to 16777215 bytes with a type
 * byte, written while recording and enumerated after reopening. */
TRAVIK_API BOOL TRWriteMetadata(HANDLE file, const char* data, uint32_t length, uint8_t type);
TRAVIK_API BOOL TREnumMetadata(HANDLE file, TREnumMetadataCallback callback, void* userData);

/* Kept for hosts that call them; they do nothing and always return 0. */
TRAVIK_API BOOL TRReadObject(HANDLE file, KTRObjectHeaderBase_t* object);
TRAVIK_API BOOL TRSetNotificationEvent(HANDLE file, void* event);
TRAVIK_API BOOL TRSetProviderOptionInt(HANDLE file, const char* name, int64_t value);
TRAVIK_API BOOL TRSetProviderOptionStr(HANDLE file, const char* name, const char* value);
TRAVIK_API BOOL TRGetProviderOptionInt(HANDLE file, const char* name, int64_t* value);
TRAVIK_API BOOL TRGetProviderOptionStr(HANDLE file, const char* name, char* buffer, uint32_t* size);

#ifdef __cplusplus
}
#endif

#endif /* TRAVIK_H */
