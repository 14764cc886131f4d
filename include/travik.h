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

/* The version of the library and of this header. The major version is the
 * version of the binary interface: libtravik.so.MAJOR. The build refuses to
 * configure when these differ from the project version. */
#define TRAVIK_VERSION_MAJOR 1
#define TRAVIK_VERSION_MINOR 0
#define TRAVIK_VERSION_PATCH 0
#define TRAVIK_VERSION_STRING "1.0.0"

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

/* In the records below, channels count from 1, dir is 0 for received and 1
 * for transmitted, and fields whose names end in NS are nanoseconds. */

/* Bits of the CAN FD flags of types 100 and 101. */
#define TRAVIK_CANFD_EDL 0x1u /* FD frame format */
#define TRAVIK_CANFD_BRS 0x2u /* data phase at the higher bit rate */
#define TRAVIK_CANFD_ESI 0x4u /* the sender was error passive */

/* Type 1: a CAN frame. flags: bit 0 transmitted, bit 5 wake-up, bit 6 not
 * acknowledged, bit 7 remote frame. */
typedef struct KTRCANMessage_t {
    KTRObjectHeader_t header;
    uint16_t channel;
    uint8_t flags;
    uint8_t dlc;
    uint32_t id; /* bit 31: extended identifier */
    uint8_t data[8];
} KTRCANMessage_t;
TRAVIK_SIZE(KTRCANMessage_t, 48);
TRAVIK_LAYOUT(KTRCANMessage_t, channel, 32);
TRAVIK_LAYOUT(KTRCANMessage_t, flags, 34);
TRAVIK_LAYOUT(KTRCANMessage_t, dlc, 35);
TRAVIK_LAYOUT(KTRCANMessage_t, id, 36);
TRAVIK_LAYOUT(KTRCANMessage_t, data, 40);

/* Type 2: an error frame seen on a CAN channel. */
typedef struct KTRCANErrorFrame_t {
    KTRObjectHeader_t header;
    uint16_t channel;
    uint16_t length; /* bytes of error information the controller gave */
    uint32_t reserved;
} KTRCANErrorFrame_t;
TRAVIK_SIZE(KTRCANErrorFrame_t, 40);
TRAVIK_LAYOUT(KTRCANErrorFrame_t, channel, 32);
TRAVIK_LAYOUT(KTRCANErrorFrame_t, length, 34);
TRAVIK_LAYOUT(KTRCANErrorFrame_t, reserved, 36);

/* Type 3: an overload frame seen on a CAN channel. */
typedef struct KTRCANOverloadFrame_t {
    KTRObjectHeader_t header;
    uint16_t channel;
    uint16_t reserved1;
    uint32_t reserved2;
} KTRCANOverloadFrame_t;
TRAVIK_SIZE(KTRCANOverloadFrame_t, 40);
TRAVIK_LAYOUT(KTRCANOverloadFrame_t, channel, 32);
TRAVIK_LAYOUT(KTRCANOverloadFrame_t, reserved2, 36);

/* Type 4: frame counts of a CAN channel over the last interval. */
typedef struct KTRCANDriverStatistic_t {
    KTRObjectHeader_t header;
    uint16_t channel;
    uint16_t busLoad; /* hundredths of a percent */
    uint32_t standardDataFrames;
    uint32_t extendedDataFrames;
    uint32_t standardRemoteFrames;
    uint32_t extendedRemoteFrames;
    uint32_t errorFrames;
    uint32_t overloadFrames;
    uint32_t reserved;
} KTRCANDriverStatistic_t;
TRAVIK_SIZE(KTRCANDriverStatistic_t, 64);
TRAVIK_LAYOUT(KTRCANDriverStatistic_t, busLoad, 34);
TRAVIK_LAYOUT(KTRCANDriverStatistic_t, standardDataFrames, 36);
TRAVIK_LAYOUT(KTRCANDriverStatistic_t, overloadFrames, 56);
TRAVIK_LAYOUT(KTRCANDriverStatistic_t, reserved, 60);

/* Type 5: a trigger raised by the recording application. */
typedef struct KTRAppTrigger_t {
    KTRObjectHeader_t header;
    uint64_t preTriggerTime;
    uint64_t postTriggerTime;
    uint16_t channel;
    uint16_t flags;
    uint32_t appSpecific;
} KTRAppTrigger_t;
TRAVIK_SIZE(KTRAppTrigger_t, 56);
TRAVIK_LAYOUT(KTRAppTrigger_t, preTriggerTime, 32);
TRAVIK_LAYOUT(KTRAppTrigger_t, postTriggerTime, 40);
TRAVIK_LAYOUT(KTRAppTrigger_t, channel, 48);
TRAVIK_LAYOUT(KTRAppTrigger_t, appSpecific, 52);

/* Type 11: a LIN frame. headerTime and fullTime count bit times; fsmId and
 * fsmState name the slave state machine that answered. */
typedef struct KTRLINMessage_t {
    KTRObjectHeader_t header;
    uint16_t channel;
    uint8_t id;
    uint8_t dlc;
    uint8_t data[8];
    uint8_t fsmId;
    uint8_t fsmState;
    uint8_t headerTime;
    uint8_t fullTime;
    uint16_t crc;
    uint8_t dir;
    uint8_t reserved1;
    uint32_t reserved2;
} KTRLINMessage_t;
TRAVIK_SIZE(KTRLINMessage_t, 56);
TRAVIK_LAYOUT(KTRLINMessage_t, id, 34);
TRAVIK_LAYOUT(KTRLINMessage_t, data, 36);
TRAVIK_LAYOUT(KTRLINMessage_t, headerTime, 46);
TRAVIK_LAYOUT(KTRLINMessage_t, crc, 48);
TRAVIK_LAYOUT(KTRLINMessage_t, dir, 50);
TRAVIK_LAYOUT(KTRLINMessage_t, reserved2, 52);

/* Type 12: a LIN frame with a wrong checksum. */
typedef struct KTRLINCRCError_t {
    KTRObjectHeader_t header;
    uint16_t channel;
    uint8_t id;
    uint8_t dlc;
    uint8_t data[8];
    uint8_t fsmId;
    uint8_t fsmState;
    uint8_t headerTime;
    uint8_t fullTime;
    uint16_t crc;
    uint8_t dir;
    uint8_t reserved1;
    uint32_t reserved2;
} KTRLINCRCError_t;
TRAVIK_SIZE(KTRLINCRCError_t, 56);
TRAVIK_LAYOUT(KTRLINCRCError_t, id, 34);
TRAVIK_LAYOUT(KTRLINCRCError_t, data, 36);
TRAVIK_LAYOUT(KTRLINCRCError_t, crc, 48);
TRAVIK_LAYOUT(KTRLINCRCError_t, reserved2, 52);

/* Type 13: the data length a LIN channel detected for an identifier. */
typedef struct KTRLINDLCInfo_t {
    KTRObjectHeader_t header;
    uint16_t channel;
    uint8_t id;
    uint8_t dlc;
    uint32_t reserved;
} KTRLINDLCInfo_t;
TRAVIK_SIZE(KTRLINDLCInfo_t, 40);
TRAVIK_LAYOUT(KTRLINDLCInfo_t, id, 34);
TRAVIK_LAYOUT(KTRLINDLCInfo_t, dlc, 35);
TRAVIK_LAYOUT(KTRLINDLCInfo_t, reserved, 36);

/* Type 14: a LIN frame that could not be received. */
typedef struct KTRLINReceiveError_t {
    KTRObjectHeader_t header;
    uint16_t channel;
    uint8_t id;
    uint8_t dlc;
    uint8_t fsmId;
    uint8_t fsmState;
    uint8_t headerTime;
    uint8_t fullTime;
    uint8_t stateReason;
    uint8_t offendingByte;
    uint8_t shortError;
    uint8_t timeoutDuringDlcDetection;
    uint32_t reserved;
} KTRLINReceiveError_t;
TRAVIK_SIZE(KTRLINReceiveError_t, 48);
TRAVIK_LAYOUT(KTRLINReceiveError_t, fsmId, 36);
TRAVIK_LAYOUT(KTRLINReceiveError_t, stateReason, 40);
TRAVIK_LAYOUT(KTRLINReceiveError_t, timeoutDuringDlcDetection, 43);
TRAVIK_LAYOUT(KTRLINReceiveError_t, reserved, 44);

/* Type 15: a LIN header that no slave answered. */
typedef struct KTRLINSendError_t {
    KTRObjectHeader_t header;
    uint16_t channel;
    uint8_t id;
    uint8_t dlc;
    uint8_t fsmId;
    uint8_t fsmState;
    uint8_t headerTime;
    uint8_t fullTime;
} KTRLINSendError_t;
TRAVIK_SIZE(KTRLINSendError_t, 40);
TRAVIK_LAYOUT(KTRLINSendError_t, id, 34);
TRAVIK_LAYOUT(KTRLINSendError_t, fsmId, 36);
TRAVIK_LAYOUT(KTRLINSendError_t, fullTime, 39);

/* Type 16: a slave state machine left a state by its timeout. */
typedef struct KTRLINSlaveTimeout_t {
    KTRObjectHeader_t header;
    uint16_t channel;
    uint8_t slaveId;
    uint8_t stateId;
    uint32_t followStateId;
} KTRLINSlaveTimeout_t;
TRAVIK_SIZE(KTRLINSlaveTimeout_t, 40);
TRAVIK_LAYOUT(KTRLINSlaveTimeout_t, slaveId, 34);
TRAVIK_LAYOUT(KTRLINSlaveTimeout_t, stateId, 35);
TRAVIK_LAYOUT(KTRLINSlaveTimeout_t, followStateId, 36);

/* Type 17: the master switched schedule tables. */
typedef struct KTRLINSchedulerModeChange_t {
    KTRObjectHeader_t header;
    uint16_t channel;
    uint8_t oldMode;
    uint8_t newMode;
    uint32_t reserved;
} KTRLINSchedulerModeChange_t;
TRAVIK_SIZE(KTRLINSchedulerModeChange_t, 40);
TRAVIK_LAYOUT(KTRLINSchedulerModeChange_t, oldMode, 34);
TRAVIK_LAYOUT(KTRLINSchedulerModeChange_t, newMode, 35);
TRAVIK_LAYOUT(KTRLINSchedulerModeChange_t, reserved, 36);

/* Type 18: a broken sync field; timeDiff holds the measured edge distances. */
typedef struct KTRLINSyncError_t {
    KTRObjectHeader_t header;
    uint16_t channel;
    uint16_t reserved1;
    uint16_t timeDiff[4];
    uint32_t reserved2;
} KTRLINSyncError_t;
TRAVIK_SIZE(KTRLINSyncError_t, 48);
TRAVIK_LAYOUT(KTRLINSyncError_t, timeDiff, 36);
TRAVIK_LAYOUT(KTRLINSyncError_t, reserved2, 44);

/* Type 19: the baud rate a LIN channel measured. */
typedef struct KTRLINBaudrateEvent_t {
    KTRObjectHeader_t header;
    uint16_t channel;
    uint16_t reserved;
    uint32_t baudrate;
} KTRLINBaudrateEvent_t;
TRAVIK_SIZE(KTRLINBaudrateEvent_t, 40);
TRAVIK_LAYOUT(KTRLINBaudrateEvent_t, channel, 32);
TRAVIK_LAYOUT(KTRLINBaudrateEvent_t, baudrate, 36);

/* Type 20: a LIN channel went to sleep or woke up. */
typedef struct KTRLINSleepModeEvent_t {
    KTRObjectHeader_t header;
    uint16_t channel;
    uint8_t reason;
    uint8_t flags; /* bit 0: asleep now */
    uint32_t reserved;
} KTRLINSleepModeEvent_t;
TRAVIK_SIZE(KTRLINSleepModeEvent_t, 40);
TRAVIK_LAYOUT(KTRLINSleepModeEvent_t, reason, 34);
TRAVIK_LAYOUT(KTRLINSleepModeEvent_t, flags, 35);
TRAVIK_LAYOUT(KTRLINSleepModeEvent_t, reserved, 36);

/* Type 21: a wake-up signal on a LIN channel. */
typedef struct KTRLINWakeupEvent_t {
    KTRObjectHeader_t header;
    uint16_t channel;
    uint8_t signal;
    uint8_t external; /* sent by another node */
    uint32_t reserved;
} KTRLINWakeupEvent_t;
TRAVIK_SIZE(KTRLINWakeupEvent_t, 40);
TRAVIK_LAYOUT(KTRLINWakeupEvent_t, signal, 34);
TRAVIK_LAYOUT(KTRLINWakeupEvent_t, external, 35);
TRAVIK_LAYOUT(KTRLINWakeupEvent_t, reserved, 36);

/* Type 22: a MOST control message seen by the spy. */
typedef struct KTRMOSTSpy_t {
    KTRObjectHeader_t header;
    uint16_t channel;
    uint8_t dir;
    uint8_t reserved1;
    uint32_t sourceAdr;
    uint32_t destAdr;
    uint8_t msg[17];
    uint8_t reserved2;
    uint16_t rTyp;
    uint8_t rTypAdr;
    uint8_t state;
    uint8_t reserved3;
    uint8_t ackNack;
    uint32_t crc;
} KTRMOSTSpy_t;
TRAVIK_SIZE(KTRMOSTSpy_t, 72);
TRAVIK_LAYOUT(KTRMOSTSpy_t, sourceAdr, 36);
TRAVIK_LAYOUT(KTRMOSTSpy_t, msg, 44);
TRAVIK_LAYOUT(KTRMOSTSpy_t, rTyp, 62);
TRAVIK_LAYOUT(KTRMOSTSpy_t, ackNack, 67);
TRAVIK_LAYOUT(KTRMOSTSpy_t, crc, 68);

/* Type 23: a MOST control message sent or received by the node. */
typedef struct KTRMOSTCtrl_t {
    KTRObjectHeader_t header;
    uint16_t channel;
    uint8_t dir;
    uint8_t reserved1;
    uint32_t sourceAdr;
    uint32_t destAdr;
    uint8_t msg[17];
    uint8_t reserved2;
    uint16_t rTyp;
    uint8_t rTypAdr;
    uint8_t state;
    uint8_t reserved3;
    uint8_t ackNack;
    uint32_t reserved4;
} KTRMOSTCtrl_t;
TRAVIK_SIZE(KTRMOSTCtrl_t, 72);
TRAVIK_LAYOUT(KTRMOSTCtrl_t, sourceAdr, 36);
TRAVIK_LAYOUT(KTRMOSTCtrl_t, msg, 44);
TRAVIK_LAYOUT(KTRMOSTCtrl_t, rTyp, 62);
TRAVIK_LAYOUT(KTRMOSTCtrl_t, ackNack, 67);
TRAVIK_LAYOUT(KTRMOSTCtrl_t, reserved4, 68);

/* Type 24: light and lock state of a MOST ring. */
typedef struct KTRMOSTLightLock_t {
    KTRObjectHeader_t header;
    uint16_t channel;
    int16_t state;
    uint32_t reserved;
} KTRMOSTLightLock_t;
TRAVIK_SIZE(KTRMOSTLightLock_t, 40);
TRAVIK_LAYOUT(KTRMOSTLightLock_t, state, 34);
TRAVIK_LAYOUT(KTRMOSTLightLock_t, reserved, 36);

/* Type 25: traffic counts of a MOST channel. */
typedef struct KTRMOSTStatistic_t {
    KTRObjectHeader_t header;
    uint16_t channel;
    uint16_t pktCnt;
    int32_t frmCnt;
    int32_t lightCnt;
    int32_t bufferLevel;
} KTRMOSTStatistic_t;
TRAVIK_SIZE(KTRMOSTStatistic_t, 48);
TRAVIK_LAYOUT(KTRMOSTStatistic_t, pktCnt, 34);
TRAVIK_LAYOUT(KTRMOSTStatistic_t, frmCnt, 36);
TRAVIK_LAYOUT(KTRMOSTStatistic_t, bufferLevel, 44);

/* Type 26: a BEAN frame. */
typedef struct KTRBEANMessage_t {
    KTRObjectHeader_t header;
    uint16_t channel;
    uint8_t dir;
    uint8_t priority;
    uint8_t destAdr;
    uint8_t sourceAdr;
    uint8_t messageId;
    uint8_t dlc;
    uint8_t data[11];
    uint8_t crc;
    uint8_t ack;
    uint8_t reserved1[3];
    uint32_t frameLengthNS;
    uint32_t reserved2;
} KTRBEANMessage_t;
TRAVIK_SIZE(KTRBEANMessage_t, 64);
TRAVIK_LAYOUT(KTRBEANMessage_t, destAdr, 36);
TRAVIK_LAYOUT(KTRBEANMessage_t, dlc, 39);
TRAVIK_LAYOUT(KTRBEANMessage_t, data, 40);
TRAVIK_LAYOUT(KTRBEANMessage_t, crc, 51);
TRAVIK_LAYOUT(KTRBEANMessage_t, frameLengthNS, 56);
TRAVIK_LAYOUT(KTRBEANMessage_t, reserved2, 60);

/* Type 27: a damaged BEAN frame; data holds the bytes received up to the error. */
typedef struct KTRBEANError_t {
    KTRObjectHeader_t header;
    uint16_t channel;
    uint16_t errorCode;
    uint32_t bitPosition;
    uint8_t data[8];
} KTRBEANError_t;
TRAVIK_SIZE(KTRBEANError_t, 48);
TRAVIK_LAYOUT(KTRBEANError_t, errorCode, 34);
TRAVIK_LAYOUT(KTRBEANError_t, bitPosition, 36);
TRAVIK_LAYOUT(KTRBEANError_t, data, 40);

/* Type 28: traffic counts of a BEAN channel. */
typedef struct KTRBEANStatistic_t {
    KTRObjectHeader_t header;
    uint16_t channel;
    uint16_t busLoad; /* hundredths of a percent */
    uint32_t framesSent;
    uint32_t framesReceived;
    uint32_t errorFrames;
} KTRBEANStatistic_t;
TRAVIK_SIZE(KTRBEANStatistic_t, 48);
TRAVIK_LAYOUT(KTRBEANStatistic_t, busLoad, 34);
TRAVIK_LAYOUT(KTRBEANStatistic_t, framesSent, 36);
TRAVIK_LAYOUT(KTRBEANStatistic_t, errorFrames, 44);

/* Type 29: a FlexRay frame of the first interface generation (12 payload bytes). */
typedef struct KTRFLEXRAYData_t {
    KTRObjectHeader_t header;
    uint16_t channel;
    uint8_t mux;
    uint8_t length;
    uint16_t messageId;
    uint16_t crc;
    uint8_t dir;
    uint8_t reserved1;
    uint16_t reserved2;
    uint8_t dataBytes[12];
} KTRFLEXRAYData_t;
TRAVIK_SIZE(KTRFLEXRAYData_t, 56);
TRAVIK_LAYOUT(KTRFLEXRAYData_t, messageId, 36);
TRAVIK_LAYOUT(KTRFLEXRAYData_t, crc, 38);
TRAVIK_LAYOUT(KTRFLEXRAYData_t, dir, 40);
TRAVIK_LAYOUT(KTRFLEXRAYData_t, dataBytes, 44);

/* Type 30: a FlexRay sync frame of the first interface generation. */
typedef struct KTRFLEXRAYSync_t {
    KTRObjectHeader_t header;
    uint16_t channel;
    uint8_t mux;
    uint8_t length;
    uint16_t messageId;
    uint16_t crc;
    uint8_t dir;
    uint8_t reserved1;
    uint16_t reserved2;
    uint8_t dataBytes[11];
    uint8_t cycle;
} KTRFLEXRAYSync_t;
TRAVIK_SIZE(KTRFLEXRAYSync_t, 56);
TRAVIK_LAYOUT(KTRFLEXRAYSync_t, messageId, 36);
TRAVIK_LAYOUT(KTRFLEXRAYSync_t, dataBytes, 44);
TRAVIK_LAYOUT(KTRFLEXRAYSync_t, cycle, 55);

/* Type 31: error counters and error code of a CAN controller. */
typedef struct KTRCANDriverError_t {
    KTRObjectHeader_t header;
    uint16_t channel;
    uint8_t txErrors;
    uint8_t rxErrors;
    uint32_t errorCode;
} KTRCANDriverError_t;
TRAVIK_SIZE(KTRCANDriverError_t, 40);
TRAVIK_LAYOUT(KTRCANDriverError_t, txErrors, 34);
TRAVIK_LAYOUT(KTRCANDriverError_t, rxErrors, 35);
TRAVIK_LAYOUT(KTRCANDriverError_t, errorCode, 36);

/* Type 34: hardware mode bits of a MOST interface. */
typedef struct KTRMOSTHWMode_t {
    KTRObjectHeader_t header;
    uint16_t channel;
    uint16_t reserved;
    uint16_t hwMode;
    uint16_t hwModeMask;
} KTRMOSTHWMode_t;
TRAVIK_SIZE(KTRMOSTHWMode_t, 40);
TRAVIK_LAYOUT(KTRMOSTHWMode_t, hwMode, 36);
TRAVIK_LAYOUT(KTRMOSTHWMode_t, hwModeMask, 38);

/* Type 35: a register access on a MOST transceiver chip. */
typedef struct KTRMOSTReg_t {
    KTRObjectHeader_t header;
    uint16_t channel;
    uint8_t subType;
    uint8_t reserved;
    uint32_t handle;
    uint32_t offset;
    uint16_t chip;
    uint16_t regDataLength;
    uint8_t regData[16];
} KTRMOSTReg_t;
TRAVIK_SIZE(KTRMOSTReg_t, 64);
TRAVIK_LAYOUT(KTRMOSTReg_t, handle, 36);
TRAVIK_LAYOUT(KTRMOSTReg_t, offset, 40);
TRAVIK_LAYOUT(KTRMOSTReg_t, regDataLength, 46);
TRAVIK_LAYOUT(KTRMOSTReg_t, regData, 48);

/* Type 36: a general register of a MOST interface. */
typedef struct KTRMOSTGenReg_t {
    KTRObjectHeader_t header;
    uint16_t channel;
    uint8_t subType;
    uint8_t reserved1;
    uint32_t handle;
    uint16_t regId;
    uint16_t reserved2;
    uint32_t reserved3;
    uint64_t regValue;
} KTRMOSTGenReg_t;
TRAVIK_SIZE(KTRMOSTGenReg_t, 56);
TRAVIK_LAYOUT(KTRMOSTGenReg_t, handle, 36);
TRAVIK_LAYOUT(KTRMOSTGenReg_t, regId, 40);
TRAVIK_LAYOUT(KTRMOSTGenReg_t, regValue, 48);

/* Type 37: the network state of a MOST node changed. */
typedef struct KTRMOSTNetState_t {
    KTRObjectHeader_t header;
    uint16_t channel;
    uint16_t stateNew;
    uint16_t stateOld;
    uint16_t reserved;
} KTRMOSTNetState_t;
TRAVIK_SIZE(KTRMOSTNetState_t, 40);
TRAVIK_LAYOUT(KTRMOSTNetState_t, stateNew, 34);
TRAVIK_LAYOUT(KTRMOSTNetState_t, stateOld, 36);
TRAVIK_LAYOUT(KTRMOSTNetState_t, reserved, 38);

/* Type 38: MOST messages lost between two good ones. */
typedef struct KTRMOSTDataLost_t {
    KTRObjectHeader_t header;
    uint16_t channel;
    uint16_t reserved;
    uint32_t info;
    uint32_t lostMsgsCtrl;
    uint32_t lostMsgsAsync;
    uint64_t lastGoodTimeStamp;
    uint64_t nextGoodTimeStamp;
} KTRMOSTDataLost_t;
TRAVIK_SIZE(KTRMOSTDataLost_t, 64);
TRAVIK_LAYOUT(KTRMOSTDataLost_t, info, 36);
TRAVIK_LAYOUT(KTRMOSTDataLost_t, lostMsgsAsync, 44);
TRAVIK_LAYOUT(KTRMOSTDataLost_t, lastGoodTimeStamp, 48);
TRAVIK_LAYOUT(KTRMOSTDataLost_t, nextGoodTimeStamp, 56);

/* Type 39: a trigger line of a MOST interface changed. */
typedef struct KTRMOSTTrigger_t {
    KTRObjectHeader_t header;
    uint16_t channel;
    uint16_t reserved;
    uint16_t mode;
    uint16_t hw;
    uint32_t previousTriggerValue;
    uint32_t currentTriggerValue;
} KTRMOSTTrigger_t;
TRAVIK_SIZE(KTRMOSTTrigger_t, 48);
TRAVIK_LAYOUT(KTRMOSTTrigger_t, mode, 36);
TRAVIK_LAYOUT(KTRMOSTTrigger_t, previousTriggerValue, 40);
TRAVIK_LAYOUT(KTRMOSTTrigger_t, currentTriggerValue, 44);

/* Type 40: start of a FlexRay cycle, second interface generation. */
typedef struct KTRFLEXRAYV6StartCycleEvent_t {
    KTRObjectHeader_t header;
    uint16_t channel;
    uint8_t dir;
    uint8_t lowTime;
    uint32_t fpgaTick;
    uint32_t fpgaTickOverflow;
    uint32_t clusterTime;
    uint8_t dataBytes[2];
    uint16_t reserved1;
    uint32_t reserved2;
} KTRFLEXRAYV6StartCycleEvent_t;
TRAVIK_SIZE(KTRFLEXRAYV6StartCycleEvent_t, 56);
TRAVIK_LAYOUT(KTRFLEXRAYV6StartCycleEvent_t, fpgaTick, 36);
TRAVIK_LAYOUT(KTRFLEXRAYV6StartCycleEvent_t, clusterTime, 44);
TRAVIK_LAYOUT(KTRFLEXRAYV6StartCycleEvent_t, dataBytes, 48);
TRAVIK_LAYOUT(KTRFLEXRAYV6StartCycleEvent_t, reserved2, 52);

/* Type 41: a FlexRay frame, second interface generation (up to 64 payload bytes). */
typedef struct KTRFLEXRAYV6Message_t {
    KTRObjectHeader_t header;
    uint16_t channel;
    uint8_t dir;
    uint8_t lowTime;
    uint32_t fpgaTick;
    uint32_t fpgaTickOverflow;
    uint32_t clusterTime;
    uint16_t frameId;
    uint16_t headerCrc;
    uint16_t frameState;
    uint8_t length;
    uint8_t cycle;
    uint8_t headerBitMask;
    uint8_t reserved1;
    uint16_t reserved2;
    uint8_t dataBytes[64];
    uint32_t reserved3;
} KTRFLEXRAYV6Message_t;
TRAVIK_SIZE(KTRFLEXRAYV6Message_t, 128);
TRAVIK_LAYOUT(KTRFLEXRAYV6Message_t, frameId, 48);
TRAVIK_LAYOUT(KTRFLEXRAYV6Message_t, frameState, 52);
TRAVIK_LAYOUT(KTRFLEXRAYV6Message_t, cycle, 55);
TRAVIK_LAYOUT(KTRFLEXRAYV6Message_t, dataBytes, 60);
TRAVIK_LAYOUT(KTRFLEXRAYV6Message_t, reserved3, 124);

/* Type 42: the checksum model a LIN channel detected for an identifier. */
typedef struct KTRLINChecksumInfo_t {
    KTRObjectHeader_t header;
    uint16_t channel;
    uint8_t id;
    uint8_t checksumModel; /* 0 classic, 1 enhanced */
    uint32_t reserved;
} KTRLINChecksumInfo_t;
TRAVIK_SIZE(KTRLINChecksumInfo_t, 40);
TRAVIK_LAYOUT(KTRLINChecksumInfo_t, id, 34);
TRAVIK_LAYOUT(KTRLINChecksumInfo_t, checksumModel, 35);
TRAVIK_LAYOUT(KTRLINChecksumInfo_t, reserved, 36);

/* Type 43: a spike on a LIN channel. */
typedef struct KTRLINSpikeEvent_t {
    KTRObjectHeader_t header;
    uint16_t channel;
    uint16_t reserved;
    uint32_t width; /* microseconds */
} KTRLINSpikeEvent_t;
TRAVIK_SIZE(KTRLINSpikeEvent_t, 40);
TRAVIK_LAYOUT(KTRLINSpikeEvent_t, channel, 32);
TRAVIK_LAYOUT(KTRLINSpikeEvent_t, width, 36);

/* Type 44: a hardware synchronisation pulse seen by a CAN interface. */
typedef struct KTRCANDriverHwSync_t {
    KTRObjectHeader_t header;
    uint16_t channel;
    uint8_t flags;
    uint8_t reserved1;
    uint32_t reserved2;
} KTRCANDriverHwSync_t;
TRAVIK_SIZE(KTRCANDriverHwSync_t, 40);
TRAVIK_LAYOUT(KTRCANDriverHwSync_t, flags, 34);
TRAVIK_LAYOUT(KTRCANDriverHwSync_t, reserved2, 36);

/* Type 45: a status change of a FlexRay controller. */
typedef struct KTRFLEXRAYStatusEvent_t {
    KTRObjectHeader_t header;
    uint16_t channel;
    uint16_t version;
    uint16_t statusType;
    uint16_t infoMask1;
    uint16_t infoMask2;
    uint16_t infoMask3;
    uint16_t reserved[18];
} KTRFLEXRAYStatusEvent_t;
TRAVIK_SIZE(KTRFLEXRAYStatusEvent_t, 80);
TRAVIK_LAYOUT(KTRFLEXRAYStatusEvent_t, statusType, 36);
TRAVIK_LAYOUT(KTRFLEXRAYStatusEvent_t, infoMask3, 42);
TRAVIK_LAYOUT(KTRFLEXRAYStatusEvent_t, reserved, 44);

/* Type 46: a GPS fix. Latitude and longitude in degrees (north and east
 * positive), altitude in metres, speed in km/h, course in degrees from north. */
typedef struct KTRGPSEvent_t {
    KTRObjectHeader_t header;
    uint32_t flags;
    uint16_t channel;
    uint16_t reserved;
    double latitude;
    double longitude;
    double altitude;
    double speed;
    double course;
} KTRGPSEvent_t;
TRAVIK_SIZE(KTRGPSEvent_t, 80);
TRAVIK_LAYOUT(KTRGPSEvent_t, channel, 36);
TRAVIK_LAYOUT(KTRGPSEvent_t, latitude, 40);
TRAVIK_LAYOUT(KTRGPSEvent_t, longitude, 48);
TRAVIK_LAYOUT(KTRGPSEvent_t, altitude, 56);
TRAVIK_LAYOUT(KTRGPSEvent_t, speed, 64);
TRAVIK_LAYOUT(KTRGPSEvent_t, course, 72);

/* Type 47: an error reported by a FlexRay controller, third interface generation. */
typedef struct KTRFLEXRAYVFrError_t {
    KTRObjectHeader_t header;
    uint16_t channel;
    uint16_t version;
    uint16_t channelMask; /* 1 A, 2 B, 3 both */
    uint8_t cycle;
    uint8_t reserved1;
    uint32_t controllerIndex;
    uint32_t clusterNo;
    uint32_t tag;
    uint32_t data[4];
    uint32_t reserved2;
} KTRFLEXRAYVFrError_t;
TRAVIK_SIZE(KTRFLEXRAYVFrError_t, 72);
TRAVIK_LAYOUT(KTRFLEXRAYVFrError_t, channelMask, 36);
TRAVIK_LAYOUT(KTRFLEXRAYVFrError_t, cycle, 38);
TRAVIK_LAYOUT(KTRFLEXRAYVFrError_t, controllerIndex, 40);
TRAVIK_LAYOUT(KTRFLEXRAYVFrError_t, tag, 48);
TRAVIK_LAYOUT(KTRFLEXRAYVFrError_t, data, 52);
TRAVIK_LAYOUT(KTRFLEXRAYVFrError_t, reserved2, 68);

/* Type 48: the state of a FlexRay controller, third interface generation. */
typedef struct KTRFLEXRAYVFrStatus_t {
    KTRObjectHeader_t header;
    uint16_t channel;
    uint16_t version;
    uint16_t channelMask; /* 1 A, 2 B, 3 both */
    uint8_t cycle;
    uint8_t reserved1;
    uint32_t controllerIndex;
    uint32_t clusterNo;
    uint32_t wakeupStatus;
    uint32_t syncState;
    uint32_t tag;
    uint32_t data[2];
    uint16_t reserved2[18];
} KTRFLEXRAYVFrStatus_t;
TRAVIK_SIZE(KTRFLEXRAYVFrStatus_t, 104);
TRAVIK_LAYOUT(KTRFLEXRAYVFrStatus_t, controllerIndex, 40);
TRAVIK_LAYOUT(KTRFLEXRAYVFrStatus_t, wakeupStatus, 48);
TRAVIK_LAYOUT(KTRFLEXRAYVFrStatus_t, syncState, 52);
TRAVIK_LAYOUT(KTRFLEXRAYVFrStatus_t, data, 60);
TRAVIK_LAYOUT(KTRFLEXRAYVFrStatus_t, reserved2, 68);

/* Type 49: start of a FlexRay cycle with its network-management vector. */
typedef struct KTRFLEXRAYVFrStartCycle_t {
    KTRObjectHeader_t header;
    uint16_t channel;
    uint16_t version;
    uint16_t channelMask; /* 1 A, 2 B, 3 both */
    uint8_t dir;
    uint8_t cycle;
    uint32_t controllerIndex;
    uint32_t clusterNo;
    uint16_t nmSize;
    uint8_t nmVector[12];
    uint16_t reserved;
    uint32_t tag;
    uint32_t data[5];
} KTRFLEXRAYVFrStartCycle_t;
TRAVIK_SIZE(KTRFLEXRAYVFrStartCycle_t, 88);
TRAVIK_LAYOUT(KTRFLEXRAYVFrStartCycle_t, cycle, 39);
TRAVIK_LAYOUT(KTRFLEXRAYVFrStartCycle_t, controllerIndex, 40);
TRAVIK_LAYOUT(KTRFLEXRAYVFrStartCycle_t, nmSize, 48);
TRAVIK_LAYOUT(KTRFLEXRAYVFrStartCycle_t, nmVector, 50);
TRAVIK_LAYOUT(KTRFLEXRAYVFrStartCycle_t, tag, 64);
TRAVIK_LAYOUT(KTRFLEXRAYVFrStartCycle_t, data, 68);

/* Type 50: a FlexRay frame, third interface generation. */
typedef struct KTRFLEXRAYVFrReceiveMsg_t {
    KTRObjectHeader_t header;
    uint16_t channel;
    uint16_t version;
    uint16_t channelMask; /* 1 A, 2 B, 3 both */
    uint16_t dir;
    uint32_t controllerIndex;
    uint32_t clusterNo;
    uint16_t frameId;
    uint16_t headerCrc1;
    uint16_t headerCrc2;
    uint16_t byteCount; /* payload length the header states */
    uint16_t dataCount; /* payload bytes present in dataBytes */
    uint16_t cycle;
    uint32_t tag;
    uint32_t data;
    uint32_t frameFlags;
    uint32_t appParameter;
    uint8_t dataBytes[254];
    uint16_t reserved1;
    uint32_t reserved2;
} KTRFLEXRAYVFrReceiveMsg_t;
TRAVIK_SIZE(KTRFLEXRAYVFrReceiveMsg_t, 336);
TRAVIK_LAYOUT(KTRFLEXRAYVFrReceiveMsg_t, frameId, 48);
TRAVIK_LAYOUT(KTRFLEXRAYVFrReceiveMsg_t, byteCount, 54);
TRAVIK_LAYOUT(KTRFLEXRAYVFrReceiveMsg_t, cycle, 58);
TRAVIK_LAYOUT(KTRFLEXRAYVFrReceiveMsg_t, frameFlags, 68);
TRAVIK_LAYOUT(KTRFLEXRAYVFrReceiveMsg_t, dataBytes, 76);
TRAVIK_LAYOUT(KTRFLEXRAYVFrReceiveMsg_t, reserved2, 332);

/* Type 51: the wall-clock time at a point of the measurement. */
typedef struct KTRRealtimeClock_t {
    KTRObjectHeader_t header;
    uint64_t time;          /* nanoseconds since 1970-01-01 00:00 UTC */
    uint64_t loggingOffset; /* measurement time that corresponds to time */
} KTRRealtimeClock_t;
TRAVIK_SIZE(KTRRealtimeClock_t, 48);
TRAVIK_LAYOUT(KTRRealtimeClock_t, time, 32);
TRAVIK_LAYOUT(KTRRealtimeClock_t, loggingOffset, 40);

/* Type 54: traffic counts of a LIN channel. */
typedef struct KTRLINStatisticEvent_t {
    KTRObjectHeader_t header;
    uint16_t channel;
    uint16_t reserved1;
    uint32_t reserved2;
    double busLoad; /* percent */
    uint32_t burstsTotal;
    uint32_t burstsOverrun;
    uint32_t framesSent;
    uint32_t framesReceived;
    uint32_t framesUnanswered;
    uint32_t reserved3;
} KTRLINStatisticEvent_t;
TRAVIK_SIZE(KTRLINStatisticEvent_t, 72);
TRAVIK_LAYOUT(KTRLINStatisticEvent_t, busLoad, 40);
TRAVIK_LAYOUT(KTRLINStatisticEvent_t, burstsTotal, 48);
TRAVIK_LAYOUT(KTRLINStatisticEvent_t, framesUnanswered, 64);
TRAVIK_LAYOUT(KTRLINStatisticEvent_t, reserved3, 68);

/* Types 55 (J1708 message) and 56 (J1708 message from the virtual bus). */
typedef struct KTRJ1708Message_t {
    KTRObjectHeader_t header;
    uint16_t channel;
    uint8_t dir;
    uint8_t reserved1;
    uint16_t error;
    uint8_t size;
    uint8_t data[255];
    uint16_t reserved2;
} KTRJ1708Message_t;
TRAVIK_SIZE(KTRJ1708Message_t, 296);
TRAVIK_LAYOUT(KTRJ1708Message_t, dir, 34);
TRAVIK_LAYOUT(KTRJ1708Message_t, error, 36);
TRAVIK_LAYOUT(KTRJ1708Message_t, size, 38);
TRAVIK_LAYOUT(KTRJ1708Message_t, data, 39);
TRAVIK_LAYOUT(KTRJ1708Message_t, reserved2, 294);

/* Type 57: a LIN frame with its timing. The LIN records of types 57 to 63, 75,
 * 87, 88 and 105 begin alike: startOfFrame (measurement time in ns), the baud
 * rate and the channel. headerTime and responseTime are durations in ns. */
typedef struct KTRLINMessage2_t {
    KTRObjectHeader_t header;
    uint64_t startOfFrame;
    uint32_t baudrate;
    uint16_t channel;
    uint16_t reserved1;
    uint32_t breakLength;     /* ns */
    uint32_t delimiterLength; /* ns */
    uint8_t id;
    uint8_t dlc;
    uint8_t checksumModel;
    uint8_t dir;
    uint8_t data[8];
    uint16_t checksum;
    uint8_t fsmId;
    uint8_t fsmState;
    uint32_t headerTime;
    uint32_t responseTime;
    uint32_t responseBaudrate;
    uint32_t reserved2;
    double exactHeaderBaudrate;
} KTRLINMessage2_t;
TRAVIK_SIZE(KTRLINMessage2_t, 96);
TRAVIK_LAYOUT(KTRLINMessage2_t, startOfFrame, 32);
TRAVIK_LAYOUT(KTRLINMessage2_t, baudrate, 40);
TRAVIK_LAYOUT(KTRLINMessage2_t, channel, 44);
TRAVIK_LAYOUT(KTRLINMessage2_t, breakLength, 48);
TRAVIK_LAYOUT(KTRLINMessage2_t, id, 56);
TRAVIK_LAYOUT(KTRLINMessage2_t, data, 60);
TRAVIK_LAYOUT(KTRLINMessage2_t, checksum, 68);
TRAVIK_LAYOUT(KTRLINMessage2_t, headerTime, 72);
TRAVIK_LAYOUT(KTRLINMessage2_t, responseTime, 76);
TRAVIK_LAYOUT(KTRLINMessage2_t, exactHeaderBaudrate, 88);

/* Type 58: a LIN header that no slave answered, with its timing. */
typedef struct KTRLINSendError2_t {
    KTRObjectHeader_t header;
    uint64_t startOfFrame;
    uint32_t baudrate;
    uint16_t channel;
    uint16_t reserved1;
    uint32_t breakLength;     /* ns */
    uint32_t delimiterLength; /* ns */
    uint8_t id;
    uint8_t dlc;
    uint8_t checksumModel;
    uint8_t fsmId;
    uint8_t fsmState;
    uint8_t reserved2[3];
    uint32_t headerTime;
    uint32_t reserved3;
    double exactHeaderBaudrate;
} KTRLINSendError2_t;
TRAVIK_SIZE(KTRLINSendError2_t, 80);
TRAVIK_LAYOUT(KTRLINSendError2_t, channel, 44);
TRAVIK_LAYOUT(KTRLINSendError2_t, id, 56);
TRAVIK_LAYOUT(KTRLINSendError2_t, fsmId, 59);
TRAVIK_LAYOUT(KTRLINSendError2_t, headerTime, 64);
TRAVIK_LAYOUT(KTRLINSendError2_t, exactHeaderBaudrate, 72);

/* Type 59: a broken LIN sync field, with its timing. */
typedef struct KTRLINSyncError2_t {
    KTRObjectHeader_t header;
    uint64_t startOfFrame;
    uint32_t baudrate;
    uint16_t channel;
    uint16_t reserved1;
    uint32_t breakLength;     /* ns */
    uint32_t delimiterLength; /* ns */
    uint16_t timeDiff[4];
} KTRLINSyncError2_t;
TRAVIK_SIZE(KTRLINSyncError2_t, 64);
TRAVIK_LAYOUT(KTRLINSyncError2_t, channel, 44);
TRAVIK_LAYOUT(KTRLINSyncError2_t, breakLength, 48);
TRAVIK_LAYOUT(KTRLINSyncError2_t, timeDiff, 56);

/* Type 60: a LIN frame with a wrong checksum, with its timing. */
typedef struct KTRLINCRCError2_t {
    KTRObjectHeader_t header;
    uint64_t startOfFrame;
    uint32_t baudrate;
    uint16_t channel;
    uint16_t reserved1;
    uint32_t breakLength;     /* ns */
    uint32_t delimiterLength; /* ns */
    uint8_t id;
    uint8_t dlc;
    uint8_t checksumModel;
    uint8_t dir;
    uint8_t data[8];
    uint16_t checksum;
    uint8_t fsmId;
    uint8_t fsmState;
    uint32_t headerTime;
    uint32_t responseTime;
    uint32_t responseBaudrate;
    uint16_t expectedChecksum;
    uint16_t reserved2;
    double exactHeaderBaudrate;
} KTRLINCRCError2_t;
TRAVIK_SIZE(KTRLINCRCError2_t, 96);
TRAVIK_LAYOUT(KTRLINCRCError2_t, channel, 44);
TRAVIK_LAYOUT(KTRLINCRCError2_t, id, 56);
TRAVIK_LAYOUT(KTRLINCRCError2_t, data, 60);
TRAVIK_LAYOUT(KTRLINCRCError2_t, checksum, 68);
TRAVIK_LAYOUT(KTRLINCRCError2_t, expectedChecksum, 84);
TRAVIK_LAYOUT(KTRLINCRCError2_t, exactHeaderBaudrate, 88);

/* Type 61: a LIN frame that could not be received, with its timing. */
typedef struct KTRLINReceiveError2_t {
    KTRObjectHeader_t header;
    uint64_t startOfFrame;
    uint32_t baudrate;
    uint16_t channel;
    uint16_t reserved1;
    uint32_t breakLength;     /* ns */
    uint32_t delimiterLength; /* ns */
    uint8_t id;
    uint8_t dlc;
    uint8_t checksumModel;
    uint8_t dir;
    uint8_t data[8];
    uint8_t fsmId;
    uint8_t fsmState;
    uint8_t stateReason;
    uint8_t offendingByte;
    uint8_t shortError;
    uint8_t timeoutDuringDlcDetection;
    uint8_t hasDataBytes;
    uint8_t reserved2;
    uint32_t headerTime;
    uint32_t responseBaudrate;
    uint32_t reserved3;
    double exactHeaderBaudrate;
} KTRLINReceiveError2_t;
TRAVIK_SIZE(KTRLINReceiveError2_t, 96);
TRAVIK_LAYOUT(KTRLINReceiveError2_t, channel, 44);
TRAVIK_LAYOUT(KTRLINReceiveError2_t, data, 60);
TRAVIK_LAYOUT(KTRLINReceiveError2_t, stateReason, 70);
TRAVIK_LAYOUT(KTRLINReceiveError2_t, hasDataBytes, 74);
TRAVIK_LAYOUT(KTRLINReceiveError2_t, headerTime, 76);
TRAVIK_LAYOUT(KTRLINReceiveError2_t, exactHeaderBaudrate, 88);

/* Type 62: a LIN wake-up signal, with its timing. */
typedef struct KTRLINWakeupEvent2_t {
    KTRObjectHeader_t header;
    uint64_t startOfFrame;
    uint32_t baudrate;
    uint16_t channel;
    uint16_t reserved1;
    uint8_t lengthInfo;
    uint8_t signal;
    uint8_t external;
    uint8_t reserved2;
    uint32_t reserved3;
} KTRLINWakeupEvent2_t;
TRAVIK_SIZE(KTRLINWakeupEvent2_t, 56);
TRAVIK_LAYOUT(KTRLINWakeupEvent2_t, channel, 44);
TRAVIK_LAYOUT(KTRLINWakeupEvent2_t, lengthInfo, 48);
TRAVIK_LAYOUT(KTRLINWakeupEvent2_t, external, 50);
TRAVIK_LAYOUT(KTRLINWakeupEvent2_t, reserved3, 52);

/* Type 63: a spike on a LIN channel, with its timing. */
typedef struct KTRLINSpikeEvent2_t {
    KTRObjectHeader_t header;
    uint64_t startOfFrame;
    uint32_t baudrate;
    uint16_t channel;
    uint16_t reserved1;
    uint32_t width; /* microseconds */
    uint8_t internal;
    uint8_t reserved2[3];
} KTRLINSpikeEvent2_t;
TRAVIK_SIZE(KTRLINSpikeEvent2_t, 56);
TRAVIK_LAYOUT(KTRLINSpikeEvent2_t, channel, 44);
TRAVIK_LAYOUT(KTRLINSpikeEvent2_t, width, 48);
TRAVIK_LAYOUT(KTRLINSpikeEvent2_t, internal, 52);
TRAVIK_LAYOUT(KTRLINSpikeEvent2_t, reserved2, 53);

/* Type 64: a LIN channel held dominant for too long. */
typedef struct KTRLINLongDomSignalEvent_t {
    KTRObjectHeader_t header;
    uint16_t channel;
    uint8_t state; /* 0 detected, 1 continuing, 2 ended */
    uint8_t reserved1;
    uint32_t reserved2;
} KTRLINLongDomSignalEvent_t;
TRAVIK_SIZE(KTRLINLongDomSignalEvent_t, 40);
TRAVIK_LAYOUT(KTRLINLongDomSignalEvent_t, state, 34);
TRAVIK_LAYOUT(KTRLINLongDomSignalEvent_t, reserved2, 36);

/* Type 66: a FlexRay frame or PDU with its frame checksum and duration. */
typedef struct KTRFLEXRAYVFrReceiveMsgEx_t {
    KTRObjectHeader_t header;
    uint16_t channel;
    uint16_t version;
    uint16_t channelMask; /* 1 A, 2 B, 3 both */
    uint16_t dir;
    uint32_t controllerIndex;
    uint32_t clusterNo;
    uint16_t frameId;
    uint16_t headerCrc1;
    uint16_t headerCrc2;
    uint16_t byteCount; /* payload length the header states */
    uint16_t dataCount; /* payload bytes present in dataBytes */
    uint16_t cycle;
    uint32_t tag;
    uint32_t data;
    uint32_t frameFlags;
    uint32_t appParameter;
    uint32_t frameCrc;
    uint32_t frameLengthNS;
    uint16_t frameId1;
    uint16_t pduOffset;
    uint16_t logMask;
    uint16_t reserved1;
    uint32_t reserved2[6];
    uint8_t dataBytes[254];
    uint16_t reserved3;
    uint32_t reserved4;
} KTRFLEXRAYVFrReceiveMsgEx_t;
TRAVIK_SIZE(KTRFLEXRAYVFrReceiveMsgEx_t, 376);
TRAVIK_LAYOUT(KTRFLEXRAYVFrReceiveMsgEx_t, frameId, 48);
TRAVIK_LAYOUT(KTRFLEXRAYVFrReceiveMsgEx_t, appParameter, 72);
TRAVIK_LAYOUT(KTRFLEXRAYVFrReceiveMsgEx_t, frameCrc, 76);
TRAVIK_LAYOUT(KTRFLEXRAYVFrReceiveMsgEx_t, pduOffset, 86);
TRAVIK_LAYOUT(KTRFLEXRAYVFrReceiveMsgEx_t, dataBytes, 116);
TRAVIK_LAYOUT(KTRFLEXRAYVFrReceiveMsgEx_t, reserved4, 372);

/* Type 67: coding errors and frame count of a MOST channel. */
typedef struct KTRMOSTStatisticEx_t {
    KTRObjectHeader_t header;
    uint16_t channel;
    uint16_t reserved1;
    uint32_t codingErrors;
    uint32_t frameCounter;
    uint32_t reserved2;
} KTRMOSTStatisticEx_t;
TRAVIK_SIZE(KTRMOSTStatisticEx_t, 48);
TRAVIK_LAYOUT(KTRMOSTStatisticEx_t, codingErrors, 36);
TRAVIK_LAYOUT(KTRMOSTStatisticEx_t, frameCounter, 40);
TRAVIK_LAYOUT(KTRMOSTStatisticEx_t, reserved2, 44);

/* Type 68: the transmit light of a MOST interface switched. */
typedef struct KTRMOSTTxLight_t {
    KTRObjectHeader_t header;
    uint16_t channel;
    uint16_t state;
    uint32_t reserved;
} KTRMOSTTxLight_t;
TRAVIK_SIZE(KTRMOSTTxLight_t, 40);
TRAVIK_LAYOUT(KTRMOSTTxLight_t, state, 34);
TRAVIK_LAYOUT(KTRMOSTTxLight_t, reserved, 36);

/* Type 70: a MOST stress test started or stopped. */
typedef struct KTRMOSTStress_t {
    KTRObjectHeader_t header;
    uint16_t channel;
    uint16_t state;
    uint16_t mode;
    uint16_t reserved;
} KTRMOSTStress_t;
TRAVIK_SIZE(KTRMOSTStress_t, 40);
TRAVIK_LAYOUT(KTRMOSTStress_t, state, 34);
TRAVIK_LAYOUT(KTRMOSTStress_t, mode, 36);
TRAVIK_LAYOUT(KTRMOSTStress_t, reserved, 38);

/* Type 73: a CAN error frame with what the controller knew about it: the
 * error code capture (ecc), the bit position and the frame it destroyed. */
typedef struct KTRCANErrorFrameExt_t {
    KTRObjectHeader_t header;
    uint16_t channel;
    uint16_t length;
    uint32_t flags;
    uint8_t ecc;
    uint8_t position;
    uint8_t dlc;
    uint8_t reserved1;
    uint32_t frameLengthNS;
    uint32_t id;
    uint16_t flagsExt;
    uint16_t reserved2;
    uint8_t data[8];
} KTRCANErrorFrameExt_t;
TRAVIK_SIZE(KTRCANErrorFrameExt_t, 64);
TRAVIK_LAYOUT(KTRCANErrorFrameExt_t, flags, 36);
TRAVIK_LAYOUT(KTRCANErrorFrameExt_t, ecc, 40);
TRAVIK_LAYOUT(KTRCANErrorFrameExt_t, frameLengthNS, 44);
TRAVIK_LAYOUT(KTRCANErrorFrameExt_t, id, 48);
TRAVIK_LAYOUT(KTRCANErrorFrameExt_t, flagsExt, 52);
TRAVIK_LAYOUT(KTRCANErrorFrameExt_t, data, 56);

/* Type 74: error counters and state of a CAN controller, extended. */
typedef struct KTRCANDriverErrorExt_t {
    KTRObjectHeader_t header;
    uint16_t channel;
    uint8_t txErrors;
    uint8_t rxErrors;
    uint32_t errorCode;
    uint32_t flags;
    uint8_t state;
    uint8_t reserved1;
    uint16_t reserved2;
    uint32_t reserved3[4];
} KTRCANDriverErrorExt_t;
TRAVIK_SIZE(KTRCANDriverErrorExt_t, 64);
TRAVIK_LAYOUT(KTRCANDriverErrorExt_t, errorCode, 36);
TRAVIK_LAYOUT(KTRCANDriverErrorExt_t, flags, 40);
TRAVIK_LAYOUT(KTRCANDriverErrorExt_t, state, 44);
TRAVIK_LAYOUT(KTRCANDriverErrorExt_t, reserved3, 48);

/* Type 75: a LIN channel held dominant for too long, with its duration. */
typedef struct KTRLINLongDomSignalEvent2_t {
    KTRObjectHeader_t header;
    uint64_t startOfFrame;
    uint32_t baudrate;
    uint16_t channel;
    uint16_t reserved1;
    uint8_t state;
    uint8_t reserved2[3];
    uint32_t reserved3;
    uint64_t length; /* ns */
} KTRLINLongDomSignalEvent2_t;
TRAVIK_SIZE(KTRLINLongDomSignalEvent2_t, 64);
TRAVIK_LAYOUT(KTRLINLongDomSignalEvent2_t, channel, 44);
TRAVIK_LAYOUT(KTRLINLongDomSignalEvent2_t, state, 48);
TRAVIK_LAYOUT(KTRLINLongDomSignalEvent2_t, length, 56);

/* Type 82: a system event of a MOST150 or MOST50 interface. */
typedef struct KTRMOSTSystemEvent_t {
    KTRObjectHeader_t header;
    uint16_t channel;
    uint16_t id;
    uint32_t value;
    uint32_t valueOld;
    uint32_t reserved;
} KTRMOSTSystemEvent_t;
TRAVIK_SIZE(KTRMOSTSystemEvent_t, 48);
TRAVIK_LAYOUT(KTRMOSTSystemEvent_t, id, 34);
TRAVIK_LAYOUT(KTRMOSTSystemEvent_t, value, 36);
TRAVIK_LAYOUT(KTRMOSTSystemEvent_t, valueOld, 40);
TRAVIK_LAYOUT(KTRMOSTSystemEvent_t, reserved, 44);

/* Type 86: a CAN frame with its duration and bit count; flags as in type 1. */
typedef struct KTRCANMessage2_t {
    KTRObjectHeader_t header;
    uint16_t channel;
    uint8_t flags;
    uint8_t dlc;
    uint32_t id;
    uint8_t data[8];
    uint32_t frameLengthNS;
    uint8_t bitCount;
    uint8_t reserved1;
    uint16_t reserved2;
} KTRCANMessage2_t;
TRAVIK_SIZE(KTRCANMessage2_t, 56);
TRAVIK_LAYOUT(KTRCANMessage2_t, id, 36);
TRAVIK_LAYOUT(KTRCANMessage2_t, data, 40);
TRAVIK_LAYOUT(KTRCANMessage2_t, frameLengthNS, 48);
TRAVIK_LAYOUT(KTRCANMessage2_t, bitCount, 52);
TRAVIK_LAYOUT(KTRCANMessage2_t, reserved2, 54);

/* Type 87: a wake-up pulse on a LIN channel that was not asleep. */
typedef struct KTRLINUnexpectedWakeup_t {
    KTRObjectHeader_t header;
    uint64_t startOfFrame;
    uint32_t baudrate;
    uint16_t channel;
    uint16_t reserved1;
    uint64_t width; /* ns */
    uint8_t signal;
    uint8_t reserved2[7];
} KTRLINUnexpectedWakeup_t;
TRAVIK_SIZE(KTRLINUnexpectedWakeup_t, 64);
TRAVIK_LAYOUT(KTRLINUnexpectedWakeup_t, channel, 44);
TRAVIK_LAYOUT(KTRLINUnexpectedWakeup_t, width, 48);
TRAVIK_LAYOUT(KTRLINUnexpectedWakeup_t, signal, 56);
TRAVIK_LAYOUT(KTRLINUnexpectedWakeup_t, reserved2, 57);

/* Type 88: a LIN response that was too short or too slow. */
typedef struct KTRLINShortOrSlowResponse_t {
    KTRObjectHeader_t header;
    uint64_t startOfFrame;
    uint32_t baudrate;
    uint16_t channel;
    uint16_t reserved1;
    uint32_t numberOfRespBytes;
    uint8_t respBytes[9];
    uint8_t slowResponse;
    uint8_t interruptedByBreak;
    uint8_t reserved2;
} KTRLINShortOrSlowResponse_t;
TRAVIK_SIZE(KTRLINShortOrSlowResponse_t, 64);
TRAVIK_LAYOUT(KTRLINShortOrSlowResponse_t, channel, 44);
TRAVIK_LAYOUT(KTRLINShortOrSlowResponse_t, numberOfRespBytes, 48);
TRAVIK_LAYOUT(KTRLINShortOrSlowResponse_t, respBytes, 52);
TRAVIK_LAYOUT(KTRLINShortOrSlowResponse_t, slowResponse, 61);
TRAVIK_LAYOUT(KTRLINShortOrSlowResponse_t, reserved2, 63);

/* Type 89: a LIN frame disturbed on purpose by the interface. */
typedef struct KTRLINDisturbanceEvent_t {
    KTRObjectHeader_t header;
    uint16_t channel;
    uint8_t id;
    uint8_t disturbingFrameId;
    uint32_t disturbanceType;
    uint32_t byteIndex;
    uint32_t bitIndex;
    uint32_t bitOffsetInSixteenthBits;
    uint32_t disturbanceLengthInSixteenthBits;
} KTRLINDisturbanceEvent_t;
TRAVIK_SIZE(KTRLINDisturbanceEvent_t, 56);
TRAVIK_LAYOUT(KTRLINDisturbanceEvent_t, id, 34);
TRAVIK_LAYOUT(KTRLINDisturbanceEvent_t, disturbanceType, 36);
TRAVIK_LAYOUT(KTRLINDisturbanceEvent_t, bitIndex, 44);
TRAVIK_LAYOUT(KTRLINDisturbanceEvent_t, disturbanceLengthInSixteenthBits, 52);

/* Type 91: the driver of a bus interface dropped events. */
typedef struct KTRDriverOverrun_t {
    KTRObjectHeader_t header;
    uint32_t busType;
    uint16_t channel;
    uint16_t reserved;
} KTRDriverOverrun_t;
TRAVIK_SIZE(KTRDriverOverrun_t, 40);
TRAVIK_LAYOUT(KTRDriverOverrun_t, busType, 32);
TRAVIK_LAYOUT(KTRDriverOverrun_t, channel, 36);
TRAVIK_LAYOUT(KTRDriverOverrun_t, reserved, 38);

/* Type 94: traffic counts of a WLAN channel. */
typedef struct KTRWlanStatistic_t {
    KTRObjectHeader_t header;
    uint16_t channel;
    uint16_t flags;
    uint32_t rxPacketCount;
    uint32_t rxByteCount;
    uint32_t txPacketCount;
    uint32_t txByteCount;
    uint32_t collisionCount;
    uint32_t errorCount;
    uint32_t reserved;
} KTRWlanStatistic_t;
TRAVIK_SIZE(KTRWlanStatistic_t, 64);
TRAVIK_LAYOUT(KTRWlanStatistic_t, flags, 34);
TRAVIK_LAYOUT(KTRWlanStatistic_t, rxPacketCount, 36);
TRAVIK_LAYOUT(KTRWlanStatistic_t, txByteCount, 48);
TRAVIK_LAYOUT(KTRWlanStatistic_t, errorCount, 56);
TRAVIK_LAYOUT(KTRWlanStatistic_t, reserved, 60);

/* Type 95: the electrical control line of a MOST ring changed. */
typedef struct KTRMOSTEcl_t {
    KTRObjectHeader_t header;
    uint16_t channel;
    uint16_t mode;
    uint16_t eclState;
    uint16_t reserved;
} KTRMOSTEcl_t;
TRAVIK_SIZE(KTRMOSTEcl_t, 40);
TRAVIK_LAYOUT(KTRMOSTEcl_t, mode, 34);
TRAVIK_LAYOUT(KTRMOSTEcl_t, eclState, 36);
TRAVIK_LAYOUT(KTRMOSTEcl_t, reserved, 38);

/* Type 98: traffic counts of an AFDX channel or virtual link. */
typedef struct KTRAfdxStatistic_t {
    KTRObjectHeader_t header;
    uint16_t channel;
    uint16_t flags;
    uint32_t rxPacketCount;
    uint32_t rxByteCount;
    uint32_t txPacketCount;
    uint32_t txByteCount;
    uint32_t collisionCount;
    uint32_t errorCount;
    uint32_t droppedRedundantPacketCount;
    uint32_t redundantErrorPacketCount;
    uint32_t integrityErrorCount;
    uint32_t averagePeriodMs;
    uint32_t averageJitterUs;
    uint32_t virtualLinkId;
    uint32_t duration; /* ms covered by these counts */
} KTRAfdxStatistic_t;
TRAVIK_SIZE(KTRAfdxStatistic_t, 88);
TRAVIK_LAYOUT(KTRAfdxStatistic_t, flags, 34);
TRAVIK_LAYOUT(KTRAfdxStatistic_t, rxPacketCount, 36);
TRAVIK_LAYOUT(KTRAfdxStatistic_t, droppedRedundantPacketCount, 60);
TRAVIK_LAYOUT(KTRAfdxStatistic_t, virtualLinkId, 80);
TRAVIK_LAYOUT(KTRAfdxStatistic_t, duration, 84);

/* Type 99: a status event of a K-Line channel; data holds dataLength bytes. */
typedef struct KTRKLineStatusEvent_t {
    KTRObjectHeader_t header;
    uint16_t type;
    uint16_t dataLength;
    uint32_t port;
    uint64_t data[3];
} KTRKLineStatusEvent_t;
TRAVIK_SIZE(KTRKLineStatusEvent_t, 64);
TRAVIK_LAYOUT(KTRKLineStatusEvent_t, type, 32);
TRAVIK_LAYOUT(KTRKLineStatusEvent_t, dataLength, 34);
TRAVIK_LAYOUT(KTRKLineStatusEvent_t, port, 36);
TRAVIK_LAYOUT(KTRKLineStatusEvent_t, data, 40);

/* Type 100: a CAN FD frame. flags as in type 1; canFdFlags takes
 * TRAVIK_CANFD_EDL, _BRS and _ESI. arbBitCount counts the bits of the
 * arbitration phase. */
typedef struct KTRCANFDMessage_t {
    KTRObjectHeader_t header;
    uint16_t channel;
    uint8_t flags;
    uint8_t dlc;
    uint32_t id;
    uint32_t frameLengthNS;
    uint8_t arbBitCount;
    uint8_t canFdFlags;
    uint8_t validDataBytes;
    uint8_t reserved1;
    uint32_t reserved2;
    uint8_t data[64];
    uint32_t reserved3;
} KTRCANFDMessage_t;
TRAVIK_SIZE(KTRCANFDMessage_t, 120);
TRAVIK_LAYOUT(KTRCANFDMessage_t, id, 36);
TRAVIK_LAYOUT(KTRCANFDMessage_t, frameLengthNS, 40);
TRAVIK_LAYOUT(KTRCANFDMessage_t, arbBitCount, 44);
TRAVIK_LAYOUT(KTRCANFDMessage_t, canFdFlags, 45);
TRAVIK_LAYOUT(KTRCANFDMessage_t, validDataBytes, 46);
TRAVIK_LAYOUT(KTRCANFDMessage_t, data, 52);
TRAVIK_LAYOUT(KTRCANFDMessage_t, reserved3, 116);

/* Type 101: a CAN or CAN FD frame with its bit timing. flags takes
 * TRAVIK_CANFD_EDL, _BRS and _ESI; btrCfgArb and btrCfgData are the bit-timing
 * registers of the arbitration and data phase; the time offsets are ns from
 * the start of the frame. */
typedef struct KTRCANFDMessage64_t {
    KTRObjectHeader_t header;
    uint8_t channel;
    uint8_t dlc;
    uint8_t validDataBytes;
    uint8_t txCount;
    uint32_t id;
    uint32_t frameLengthNS;
    uint32_t flags;
    uint32_t btrCfgArb;
    uint32_t btrCfgData;
    uint32_t timeOffsetBrsNS;
    uint32_t timeOffsetCrcDelNS;
    uint16_t bitCount;
    uint8_t dir;
    uint8_t arbBitCount;
    uint32_t crc;
    uint8_t data[64];
} KTRCANFDMessage64_t;
TRAVIK_SIZE(KTRCANFDMessage64_t, 136);
TRAVIK_LAYOUT(KTRCANFDMessage64_t, validDataBytes, 34);
TRAVIK_LAYOUT(KTRCANFDMessage64_t, id, 36);
TRAVIK_LAYOUT(KTRCANFDMessage64_t, frameLengthNS, 40);
TRAVIK_LAYOUT(KTRCANFDMessage64_t, flags, 44);
TRAVIK_LAYOUT(KTRCANFDMessage64_t, btrCfgArb, 48);
TRAVIK_LAYOUT(KTRCANFDMessage64_t, timeOffsetCrcDelNS, 60);
TRAVIK_LAYOUT(KTRCANFDMessage64_t, bitCount, 64);
TRAVIK_LAYOUT(KTRCANFDMessage64_t, crc, 68);
TRAVIK_LAYOUT(KTRCANFDMessage64_t, data, 72);

/* Type 103: link state of an Ethernet port. bitrate in kbit/s. */
typedef struct KTREthernetStatus_t {
    KTRObjectHeader_t header;
    uint16_t channel;
    uint16_t flags;
    uint8_t linkStatus;
    uint8_t ethernetPhy;
    uint8_t duplex;
    uint8_t mdi;
    uint8_t connector;
    uint8_t clockMode;
    uint8_t pairs;
    uint8_t hardwareChannel;
    uint32_t bitrate;
} KTREthernetStatus_t;
TRAVIK_SIZE(KTREthernetStatus_t, 48);
TRAVIK_LAYOUT(KTREthernetStatus_t, flags, 34);
TRAVIK_LAYOUT(KTREthernetStatus_t, linkStatus, 36);
TRAVIK_LAYOUT(KTREthernetStatus_t, hardwareChannel, 43);
TRAVIK_LAYOUT(KTREthernetStatus_t, bitrate, 44);

/* Type 104: a CAN or CAN FD error frame with the frame it destroyed. */
typedef struct KTRCANFDErrorFrame64_t {
    KTRObjectHeader_t header;
    uint8_t channel;
    uint8_t dlc;
    uint8_t validDataBytes;
    uint8_t ecc;
    uint16_t flags;
    uint16_t errorCodeExt;
    uint16_t extFlags;
    uint8_t reserved1;
    uint8_t arbBitCount;
    uint32_t id;
    uint32_t frameLengthNS;
    uint32_t btrCfgArb;
    uint32_t btrCfgData;
    uint32_t timeOffsetBrsNS;
    uint32_t timeOffsetCrcDelNS;
    uint32_t crc;
    uint16_t errorPosition;
    uint16_t reserved2;
    uint8_t data[64];
    uint32_t reserved3;
} KTRCANFDErrorFrame64_t;
TRAVIK_SIZE(KTRCANFDErrorFrame64_t, 144);
TRAVIK_LAYOUT(KTRCANFDErrorFrame64_t, ecc, 35);
TRAVIK_LAYOUT(KTRCANFDErrorFrame64_t, errorCodeExt, 38);
TRAVIK_LAYOUT(KTRCANFDErrorFrame64_t, id, 44);
TRAVIK_LAYOUT(KTRCANFDErrorFrame64_t, btrCfgData, 56);
TRAVIK_LAYOUT(KTRCANFDErrorFrame64_t, crc, 68);
TRAVIK_LAYOUT(KTRCANFDErrorFrame64_t, errorPosition, 72);
TRAVIK_LAYOUT(KTRCANFDErrorFrame64_t, data, 76);
TRAVIK_LAYOUT(KTRCANFDErrorFrame64_t, reserved3, 140);

/* Type 105: a LIN response that was too short or too slow, with its baud rate. */
typedef struct KTRLINShortOrSlowResponse2_t {
    KTRObjectHeader_t header;
    uint64_t startOfFrame;
    uint32_t baudrate;
    uint16_t channel;
    uint16_t reserved1;
    uint32_t numberOfRespBytes;
    uint8_t respBytes[9];
    uint8_t slowResponse;
    uint8_t interruptedByBreak;
    uint8_t reserved2;
    double exactBaudrate;
} KTRLINShortOrSlowResponse2_t;
TRAVIK_SIZE(KTRLINShortOrSlowResponse2_t, 72);
TRAVIK_LAYOUT(KTRLINShortOrSlowResponse2_t, channel, 44);
TRAVIK_LAYOUT(KTRLINShortOrSlowResponse2_t, numberOfRespBytes, 48);
TRAVIK_LAYOUT(KTRLINShortOrSlowResponse2_t, respBytes, 52);
TRAVIK_LAYOUT(KTRLINShortOrSlowResponse2_t, exactBaudrate, 64);

/* The state of one of the two redundant lines of an AFDX port; bitrate in
 * kbit/s. */
typedef struct KTRAfdxLineStatus_t {
    uint16_t flags;
    uint8_t linkStatus;
    uint8_t ethernetPhy;
    uint8_t duplex;
    uint8_t mdi;
    uint8_t connector;
    uint8_t clockMode;
    uint8_t pairs;
    uint8_t hardwareChannel;
    uint16_t reserved;
    uint32_t bitrate;
} KTRAfdxLineStatus_t;
TRAVIK_SIZE(KTRAfdxLineStatus_t, 16);
TRAVIK_LAYOUT(KTRAfdxLineStatus_t, linkStatus, 2);
TRAVIK_LAYOUT(KTRAfdxLineStatus_t, hardwareChannel, 9);
TRAVIK_LAYOUT(KTRAfdxLineStatus_t, bitrate, 12);

/* Type 106: link state of both lines of an AFDX port. */
typedef struct KTRAfdxStatus_t {
    KTRObjectHeader_t header;
    uint16_t channel;
    uint16_t reserved1;
    uint32_t reserved2;
    KTRAfdxLineStatus_t lineA;
    KTRAfdxLineStatus_t lineB;
} KTRAfdxStatus_t;
TRAVIK_SIZE(KTRAfdxStatus_t, 72);
TRAVIK_LAYOUT(KTRAfdxStatus_t, channel, 32);
TRAVIK_LAYOUT(KTRAfdxStatus_t, lineA, 40);
TRAVIK_LAYOUT(KTRAfdxStatus_t, lineB, 56);

/* Type 107: counts of one line of an AFDX port, from the hardware and from the
 * redundancy management. linkSpeed in Mbit/s. */
typedef struct KTRAfdxBusStatistic_t {
    KTRObjectHeader_t header;
    uint16_t channel;
    uint16_t flags;
    uint32_t duration; /* ms */
    uint32_t hwRxPacketCount;
    uint32_t hwTxPacketCount;
    uint32_t hwRxErrorCount;
    uint32_t hwTxErrorCount;
    uint32_t hwRxByteCount;
    uint32_t hwTxByteCount;
    uint32_t rxPacketCount;
    uint32_t txPacketCount;
    uint32_t droppedPacketCount;
    uint32_t invalidPacketCount;
    uint32_t lostPacketCount;
    uint8_t line;
    uint8_t linkStatus;
    uint16_t linkSpeed;
    uint16_t linkLost;
    uint16_t reserved1;
    uint32_t reserved2;
} KTRAfdxBusStatistic_t;
TRAVIK_SIZE(KTRAfdxBusStatistic_t, 96);
TRAVIK_LAYOUT(KTRAfdxBusStatistic_t, duration, 36);
TRAVIK_LAYOUT(KTRAfdxBusStatistic_t, hwRxPacketCount, 40);
TRAVIK_LAYOUT(KTRAfdxBusStatistic_t, lostPacketCount, 80);
TRAVIK_LAYOUT(KTRAfdxBusStatistic_t, line, 84);
TRAVIK_LAYOUT(KTRAfdxBusStatistic_t, linkLost, 88);
TRAVIK_LAYOUT(KTRAfdxBusStatistic_t, reserved2, 92);

/* Type 108: ties a video frame to the measurement time. */
typedef struct KTRVideoSync_t {
    KTRObjectHeader_t header;
    uint16_t channel;
    uint16_t flags;
    uint32_t syncId;
    uint64_t frameNumber;
} KTRVideoSync_t;
TRAVIK_SIZE(KTRVideoSync_t, 48);
TRAVIK_LAYOUT(KTRVideoSync_t, flags, 34);
TRAVIK_LAYOUT(KTRVideoSync_t, syncId, 36);
TRAVIK_LAYOUT(KTRVideoSync_t, frameNumber, 40);

/* Type 109: an error on an AFDX port; the texts are zero-terminated UTF-8. */
typedef struct KTRAfdxErrorEvent_t {
    KTRObjectHeader_t header;
    uint16_t channel;
    uint16_t errorLevel;
    uint32_t sourceIdentifier;
    char errorText[512];
    char errorAttributes[512];
} KTRAfdxErrorEvent_t;
TRAVIK_SIZE(KTRAfdxErrorEvent_t, 1064);
TRAVIK_LAYOUT(KTRAfdxErrorEvent_t, errorLevel, 34);
TRAVIK_LAYOUT(KTRAfdxErrorEvent_t, sourceIdentifier, 36);
TRAVIK_LAYOUT(KTRAfdxErrorEvent_t, errorText, 40);
TRAVIK_LAYOUT(KTRAfdxErrorEvent_t, errorAttributes, 552);

/* Type 110: an error on an ARINC 429 channel; the texts are zero-terminated
 * UTF-8. */
typedef struct KTRA429Error_t {
    KTRObjectHeader_t header;
    uint16_t channel;
    uint16_t errorType;
    uint32_t sourceIdentifier;
    uint32_t errorReason;
    char errorText[512];
    char errorAttributes[512];
    uint32_t reserved;
} KTRA429Error_t;
TRAVIK_SIZE(KTRA429Error_t, 1072);
TRAVIK_LAYOUT(KTRA429Error_t, errorType, 34);
TRAVIK_LAYOUT(KTRA429Error_t, errorReason, 40);
TRAVIK_LAYOUT(KTRA429Error_t, errorText, 44);
TRAVIK_LAYOUT(KTRA429Error_t, errorAttributes, 556);
TRAVIK_LAYOUT(KTRA429Error_t, reserved, 1068);

/* Type 111: the line settings of an ARINC 429 channel; bit rates in bit/s,
 * minGap in bit times. */
typedef struct KTRA429Status_t {
    KTRObjectHeader_t header;
    uint16_t channel;
    uint8_t dir;
    uint8_t reserved1;
    uint16_t parity;
    uint16_t reserved2;
    uint32_t minGap;
    uint32_t bitrate;
    uint32_t minBitrate;
    uint32_t maxBitrate;
} KTRA429Status_t;
TRAVIK_SIZE(KTRA429Status_t, 56);
TRAVIK_LAYOUT(KTRA429Status_t, parity, 36);
TRAVIK_LAYOUT(KTRA429Status_t, minGap, 40);
TRAVIK_LAYOUT(KTRA429Status_t, bitrate, 44);
TRAVIK_LAYOUT(KTRA429Status_t, maxBitrate, 52);

/* Type 112: traffic and error counts of an ARINC 429 channel; labelCount
 * counts the words per label. */
typedef struct KTRA429BusStatistic_t {
    KTRObjectHeader_t header;
    uint16_t channel;
    uint8_t dir;
    uint8_t reserved;
    uint32_t busLoad; /* hundredths of a percent */
    uint32_t dataTotal;
    uint32_t errorTotal;
    uint32_t bitrate;
    uint16_t parityErrors;
    uint16_t bitrateErrors;
    uint16_t gapErrors;
    uint16_t lineErrors;
    uint16_t formatErrors;
    uint16_t dutyFactorErrors;
    uint16_t wordLengthErrors;
    uint16_t codingErrors;
    uint16_t idleErrors;
    uint16_t levelErrors;
    uint16_t labelCount[256];
} KTRA429BusStatistic_t;
TRAVIK_SIZE(KTRA429BusStatistic_t, 584);
TRAVIK_LAYOUT(KTRA429BusStatistic_t, busLoad, 36);
TRAVIK_LAYOUT(KTRA429BusStatistic_t, bitrate, 48);
TRAVIK_LAYOUT(KTRA429BusStatistic_t, parityErrors, 52);
TRAVIK_LAYOUT(KTRA429BusStatistic_t, levelErrors, 70);
TRAVIK_LAYOUT(KTRA429BusStatistic_t, labelCount, 72);

/* Type 113: an ARINC 429 word. frameGap and frameLength in ns. */
typedef struct KTRA429Message_t {
    KTRObjectHeader_t header;
    uint8_t a429Data[4];
    uint16_t channel;
    uint8_t dir;
    uint8_t reserved1;
    uint32_t bitrate;
    int32_t errorReason;
    uint16_t errorPosition;
    uint16_t reserved2;
    uint32_t reserved3;
    uint64_t frameGap;
    uint32_t frameLength;
    uint16_t msgCtrl;
    uint16_t reserved4;
    uint32_t cycleTime;
    uint32_t error;
    uint32_t bitLenOfLastBit;
    uint32_t reserved5;
} KTRA429Message_t;
TRAVIK_SIZE(KTRA429Message_t, 88);
TRAVIK_LAYOUT(KTRA429Message_t, a429Data, 32);
TRAVIK_LAYOUT(KTRA429Message_t, channel, 36);
TRAVIK_LAYOUT(KTRA429Message_t, errorReason, 44);
TRAVIK_LAYOUT(KTRA429Message_t, frameGap, 56);
TRAVIK_LAYOUT(KTRA429Message_t, msgCtrl, 68);
TRAVIK_LAYOUT(KTRA429Message_t, bitLenOfLastBit, 80);
TRAVIK_LAYOUT(KTRA429Message_t, reserved5, 84);

/* Type 114: counts kept by the hardware of an Ethernet port, and the signal
 * quality of its PHY. */
typedef struct KTREthernetStatistic_t {
    KTRObjectHeader_t header;
    uint16_t channel;
    uint16_t reserved1;
    uint32_t reserved2;
    uint64_t rxOkHw;
    uint64_t txOkHw;
    uint64_t rxErrorHw;
    uint64_t txErrorHw;
    uint64_t rxBytesHw;
    uint64_t txBytesHw;
    uint64_t rxNoBufferHw;
    int16_t signalQuality;
    uint16_t hardwareChannel;
    uint32_t reserved3;
} KTREthernetStatistic_t;
TRAVIK_SIZE(KTREthernetStatistic_t, 104);
TRAVIK_LAYOUT(KTREthernetStatistic_t, rxOkHw, 40);
TRAVIK_LAYOUT(KTREthernetStatistic_t, txBytesHw, 80);
TRAVIK_LAYOUT(KTREthernetStatistic_t, rxNoBufferHw, 88);
TRAVIK_LAYOUT(KTREthernetStatistic_t, signalQuality, 96);
TRAVIK_LAYOUT(KTREthernetStatistic_t, reserved3, 100);

/* Type 116: a reading of an external clock (PTP, GPS time) taken at the
 * object's timestamp. */
typedef struct KTRClockEvent_t {
    KTRObjectHeader_t header;
    uint64_t time;  /* ns since the clock's epoch */
    int64_t offset; /* ns the logging clock is ahead of it */
    uint16_t clockId;
    uint16_t flags; /* bit 0: clock synchronised */
    uint32_t reserved;
} KTRClockEvent_t;
TRAVIK_SIZE(KTRClockEvent_t, 56);
TRAVIK_LAYOUT(KTRClockEvent_t, time, 32);
TRAVIK_LAYOUT(KTRClockEvent_t, offset, 40);
TRAVIK_LAYOUT(KTRClockEvent_t, clockId, 48);
TRAVIK_LAYOUT(KTRClockEvent_t, reserved, 52);

/* Type 125: from here on, events of a queue were lost. */
typedef struct KTRDataLostBegin_t {
    KTRObjectHeader_t header;
    uint32_t queueIdentifier;
    uint32_t reserved;
} KTRDataLostBegin_t;
TRAVIK_SIZE(KTRDataLostBegin_t, 40);
TRAVIK_LAYOUT(KTRDataLostBegin_t, queueIdentifier, 32);
TRAVIK_LAYOUT(KTRDataLostBegin_t, reserved, 36);

/* Type 126: the end of a loss that a type 125 object began. */
typedef struct KTRDataLostEnd_t {
    KTRObjectHeader_t header;
    uint32_t queueIdentifier;
    uint32_t reserved1;
    uint64_t firstObjectLostTimeStamp;
    uint32_t numberOfLostEvents;
    uint32_t reserved2;
} KTRDataLostEnd_t;
TRAVIK_SIZE(KTRDataLostEnd_t, 56);
TRAVIK_LAYOUT(KTRDataLostEnd_t, queueIdentifier, 32);
TRAVIK_LAYOUT(KTRDataLostEnd_t, firstObjectLostTimeStamp, 40);
TRAVIK_LAYOUT(KTRDataLostEnd_t, numberOfLostEvents, 48);
TRAVIK_LAYOUT(KTRDataLostEnd_t, reserved2, 52);

/* Type 127: the fill level of a queue crossed a mark. */
typedef struct KTRWaterMarkEvent_t {
    KTRObjectHeader_t header;
    uint32_t queueState; /* 0 normal, 1 above the warning mark, 2 full */
    uint32_t fillLevel;  /* percent */
} KTRWaterMarkEvent_t;
TRAVIK_SIZE(KTRWaterMarkEvent_t, 40);
TRAVIK_LAYOUT(KTRWaterMarkEvent_t, queueState, 32);
TRAVIK_LAYOUT(KTRWaterMarkEvent_t, fillLevel, 36);

/* Type 129: new bit-timing settings of a CAN channel; bit rates in bit/s. */
typedef struct KTRCANSettingsChanged_t {
    KTRObjectHeader_t header;
    uint16_t channel;
    uint8_t changedType;
    uint8_t fdMode;
    uint32_t arbitrationBitrate;
    uint32_t dataBitrate;
    uint8_t arbitrationTseg1;
    uint8_t arbitrationTseg2;
    uint8_t arbitrationSjw;
    uint8_t dataTseg1;
    uint8_t dataTseg2;
    uint8_t dataSjw;
    uint16_t reserved1;
    uint32_t reserved2;
} KTRCANSettingsChanged_t;
TRAVIK_SIZE(KTRCANSettingsChanged_t, 56);
TRAVIK_LAYOUT(KTRCANSettingsChanged_t, changedType, 34);
TRAVIK_LAYOUT(KTRCANSettingsChanged_t, arbitrationBitrate, 36);
TRAVIK_LAYOUT(KTRCANSettingsChanged_t, dataBitrate, 40);
TRAVIK_LAYOUT(KTRCANSettingsChanged_t, arbitrationTseg1, 44);
TRAVIK_LAYOUT(KTRCANSettingsChanged_t, dataSjw, 49);
TRAVIK_LAYOUT(KTRCANSettingsChanged_t, reserved2, 52);

/* Type 133: a state change of an Ethernet PHY. */
typedef struct KTREthernetPhyState_t {
    KTRObjectHeader_t header;
    uint16_t channel;
    uint16_t flags;
    uint8_t phyState;
    uint8_t phyEvent;
    uint8_t hardwareChannel;
    uint8_t reserved;
} KTREthernetPhyState_t;
TRAVIK_SIZE(KTREthernetPhyState_t, 40);
TRAVIK_LAYOUT(KTREthernetPhyState_t, flags, 34);
TRAVIK_LAYOUT(KTREthernetPhyState_t, phyState, 36);
TRAVIK_LAYOUT(KTREthernetPhyState_t, phyEvent, 37);
TRAVIK_LAYOUT(KTREthernetPhyState_t, reserved, 39);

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
