/* The application interfaces of qumaexc, as a caller sees them.
 *
 * Two interfaces, both with C linkage and exported by name:
 *  - the driver information interface (QUMADrv...): sessions on a printer by
 *    name, numbered capability and status commands, the resulting device
 *    mode; a failed command answers -1 and leaves a last error (from
 *    interface level 9 on);
 *  - the PJL command constraint interface (Exc...): "@PJL SET" lines applied
 *    to the printer's option model through an opaque handle; 0 success,
 *    1 buffer too small (the size needed, every NUL counted, in the last
 *    argument, nothing written), -1 error, -2 no valid base
 *    (ExcSetCommandBase only). A line whose value the printer's model
 *    refuses counts as a line with an unknown value: a base leaves it out
 *    (-2 when it is one of the lines a base needs), and an update changes
 *    nothing and answers 1 with the base's line as the change text.
 *
 * Printer names and every text are 8-bit, in the machine's ANSI code page.
 * Records that cross this boundary are given as byte layouts: offsets and
 * sizes below, checked by static assertions. Little-endian. Plain C. */
#ifndef QUMAEXC_H
#define QUMAEXC_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------ records */

/* The caller's record of QUMADrvInit. Offsets: reserved 0, level 4; size 8. */
typedef struct ApiInitRecord {
    uint32_t reserved; /* not read */
    int32_t level;     /* the interface level the caller was written for */
} ApiInitRecord;

/* The device mode in its 8-bit form, as ExcGetDriverDevmode writes it
 * (followed by the driver's private part of dmDriverExtra bytes). All
 * members sit at their natural alignment; size 156. */
typedef struct QumaDevmodeA {
    char dmDeviceName[32];        /*   0: 32 */
    uint16_t dmSpecVersion;       /*  32 */
    uint16_t dmDriverVersion;     /*  34 */
    uint16_t dmSize;              /*  36 */
    uint16_t dmDriverExtra;       /*  38 */
    uint32_t dmFields;            /*  40 */
    int16_t dmOrientation;        /*  44 */
    int16_t dmPaperSize;          /*  46 */
    int16_t dmPaperLength;        /*  48 */
    int16_t dmPaperWidth;         /*  50 */
    int16_t dmScale;              /*  52 */
    int16_t dmCopies;             /*  54 */
    int16_t dmDefaultSource;      /*  56 */
    int16_t dmPrintQuality;       /*  58 */
    int16_t dmColor;              /*  60 */
    int16_t dmDuplex;             /*  62 */
    int16_t dmYResolution;        /*  64 */
    int16_t dmTTOption;           /*  66 */
    int16_t dmCollate;            /*  68 */
    char dmFormName[32];          /*  70: 32 */
    uint16_t dmLogPixels;         /* 102 */
    uint32_t dmBitsPerPel;        /* 104 */
    uint32_t dmPelsWidth;         /* 108 */
    uint32_t dmPelsHeight;        /* 112 */
    uint32_t dmDisplayFlags;      /* 116 */
    uint32_t dmDisplayFrequency;  /* 120 */
    uint32_t dmICMMethod;         /* 124 */
    uint32_t dmICMIntent;         /* 128 */
    uint32_t dmMediaType;         /* 132 */
    uint32_t dmDitherType;        /* 136 */
    uint32_t dmReserved1;         /* 140 */
    uint32_t dmReserved2;         /* 144 */
    uint32_t dmPanningWidth;      /* 148 */
    uint32_t dmPanningHeight;     /* 152 */
} QumaDevmodeA;

#define QUMA_DEVMODEA_SIZE 156
#define QUMA_DEVMODEW_SIZE 220
#define QUMA_PRIVATE_DEVMODE_SIZE 1016
/* What ExcGetDriverDevmode needs: the 8-bit device mode and the private part. */
#define QUMA_DRIVER_DEVMODEA_SIZE (QUMA_DEVMODEA_SIZE + QUMA_PRIVATE_DEVMODE_SIZE)

/* Field bits of dmFields (the platform's published values). */
#define QUMA_DM_ORIENTATION 0x00000001u
#define QUMA_DM_PAPERSIZE 0x00000002u
#define QUMA_DM_PAPERLENGTH 0x00000004u
#define QUMA_DM_PAPERWIDTH 0x00000008u
#define QUMA_DM_SCALE 0x00000010u
#define QUMA_DM_COPIES 0x00000100u
#define QUMA_DM_DEFAULTSOURCE 0x00000200u
#define QUMA_DM_PRINTQUALITY 0x00000400u
#define QUMA_DM_COLOR 0x00000800u
#define QUMA_DM_DUPLEX 0x00001000u
#define QUMA_DM_YRESOLUTION 0x00002000u
#define QUMA_DM_TTOPTION 0x00004000u
#define QUMA_DM_COLLATE 0x00008000u
#define QUMA_DM_FORMNAME 0x00010000u
#define QUMA_DM_MEDIATYPE 0x02000000u
#define QUMA_DM_DITHERTYPE 0x04000000u

#if defined(__cplusplus)
#define QUMA_STATIC_ASSERT(c, m) static_assert(c, m)
#else
#define QUMA_STATIC_ASSERT(c, m) _Static_assert(c, m)
#endif
QUMA_STATIC_ASSERT(sizeof(ApiInitRecord) == 8 && offsetof(ApiInitRecord, level) == 4, "ApiInitRecord");
QUMA_STATIC_ASSERT(sizeof(QumaDevmodeA) == QUMA_DEVMODEA_SIZE, "DEVMODEA is 156 bytes");
QUMA_STATIC_ASSERT(offsetof(QumaDevmodeA, dmSpecVersion) == 32 && offsetof(QumaDevmodeA, dmSize) == 36 &&
                       offsetof(QumaDevmodeA, dmDriverExtra) == 38 && offsetof(QumaDevmodeA, dmFields) == 40 &&
                       offsetof(QumaDevmodeA, dmOrientation) == 44 && offsetof(QumaDevmodeA, dmCopies) == 54 &&
                       offsetof(QumaDevmodeA, dmCollate) == 68 && offsetof(QumaDevmodeA, dmFormName) == 70 &&
                       offsetof(QumaDevmodeA, dmLogPixels) == 102 && offsetof(QumaDevmodeA, dmBitsPerPel) == 104 &&
                       offsetof(QumaDevmodeA, dmMediaType) == 132 && offsetof(QumaDevmodeA, dmPanningHeight) == 152,
                   "DEVMODEA offsets");

/* Identifiers of QUMADrvGetCaps besides the capability ids. */
#define QUMA_CAPS_STATUS_BITMAP 0           /* the status support bitmap (32 or 64 bytes) */
#define QUMA_CAPS_ALL 0x80000001u           /* gather every capability; answers a token, buf not read */
#define QUMA_CAPS_ALL_FREE 0x80000002u      /* frees the record of a token */
#define QUMA_CAPS_ALL_RECORD 0x80000003u    /* the address of a token's record, into a QumaAllCapsRef */

/* What QUMA_CAPS_ALL_RECORD reads and writes at buf. The caller sets cbSize
 * to sizeof(QumaAllCapsRef) and token to a live token; the call answers 1
 * and writes record, or answers -1 and writes nothing: buf null or cbSize
 * other than sizeof(QumaAllCapsRef) (last error 6), an unknown token (last
 * error 5). Offsets: cbSize 0, token 4, record 8; 16 bytes in the 64-bit
 * processes the library runs in. */
typedef struct QumaAllCapsRef {
    uint32_t cbSize;    /* in */
    uint32_t token;     /* in */
    const void* record; /* out: valid until the token is freed */
} QumaAllCapsRef;
QUMA_STATIC_ASSERT(offsetof(QumaAllCapsRef, token) == 4 && offsetof(QumaAllCapsRef, record) == 8,
                   "QumaAllCapsRef offsets");

/* The all-capabilities record: QUMA_ALLCAPS_SIZE bytes, zero where a
 * condition did not hold. QUMA_CAPS_ALL answers its token (0 on failure)
 * and neither reads nor writes buf, so a caller that passes a buffer of any
 * size keeps it as it was; QUMA_CAPS_ALL_RECORD hands out the record's
 * address through a QumaAllCapsRef; the token, passed in place of buf to
 * QUMA_CAPS_ALL_FREE, frees the record with every buffer it points to.
 * Tokens are per process. At offset 0 the pointer to a copy of the status support bitmap;
 * then each capability's answer: a value as i32, a pair of i16 or of i32 as
 * two fields, a list as an i32 count and, at the next multiple of 8, a
 * pointer to count entries (u32, {i32, i32} size pairs, or fixed ANSI
 * slots). Offsets of some fields: */
#define QUMA_ALLCAPS_SIZE 1144
#define QUMA_ALLCAPS_BITMAP 0        /* pointer */
#define QUMA_ALLCAPS_TRAY_COUNT 12   /* capability 2: count, pointer at 16 */
#define QUMA_ALLCAPS_PAPER_COUNT 112 /* capability 10: count, pointer at 120 */
#define QUMA_ALLCAPS_LARGEST_PAPER 160 /* capability 13: two i16 */
#define QUMA_ALLCAPS_EMULATION_COUNT 380 /* capability 45: count, pointer at 384 */
/* Offsets of every pointer of the record (the bitmap and each list's
 * buffer), ascending; every other 4 bytes are an i32 but those of the i16
 * pairs below. */
#define QUMA_ALLCAPS_POINTERS                                                                                        \
    {0,   16,  32,  48,  64,  80,  96,  120, 136, 152, 176, 192, 208, 264, 280, 296, 328,  344,  360,  384,  400, 440, \
     456, 472, 488, 512, 576, 592, 608, 624, 640, 656, 680, 712, 728, 768, 784, 800, 816,  832,  848,  864,  904, 920, \
     968, 984, 1000, 1016, 1032, 1048, 1136}
/* Offsets of the fields that hold two i16 (first at the offset, second 2 bytes on). */
#define QUMA_ALLCAPS_PAIRS16 {160, 164, 220, 224}
/* A command id k is bit 0x80 >> ((k - 1) & 7) of byte (k - 1) >> 3 of a
 * support or change bitmap. */
#define QUMA_ID_BYTE(k) (((k) - 1u) >> 3)
#define QUMA_ID_BIT(k) (0x80u >> (((k) - 1u) & 7u))

/* Last-error codes of the driver information interface. */
#define QUMA_ERR_NONE 0
#define QUMA_ERR_NO_OPERATION 1
#define QUMA_ERR_UNSUPPORTED 2
#define QUMA_ERR_DRIVER_TYPE 3
#define QUMA_ERR_NO_RECORD 5
#define QUMA_ERR_VERSION 6
#define QUMA_ERR_NOT_NOW 7
#define QUMA_ERR_FONT 8
#define QUMA_ERR_NO_STAMP 9
#define QUMA_ERR_FILE 10
#define QUMA_ERR_CHARACTERS 11
#define QUMA_ERR_SUBCODE 12
#define QUMA_ERR_QUERY_SUBCODE 13
#define QUMA_ERR_ADMIN 14
#define QUMA_ERR_DEVICE_CHECK 15
#define QUMA_ERR_PRINTER 100
#define QUMA_ERR_BIDI 200
#define QUMA_ERR_BIDI_NO_ANSWER 201
#define QUMA_ERR_BIDI_UNREACHABLE 202
#define QUMA_ERR_QUALITY_LIST 1000
#define QUMA_ERR_IMPORT 1001
#define QUMA_ERR_TERMINAL_SERVER 1002

/* ------------------------------------------------------------ driver information interface */

int QUMADrvCheckAPIVer(const char* printerName);
int QUMADrvInit(int enable, const ApiInitRecord* rec);
int QUMADrvEnable(const char* printerName);
int QUMADrvDisable(int handle);
int QUMADrvGetDevmode(int handle, int flags, void* devmodeOut);
int QUMADrvGetDevmodeEx(int handle, int flags, void* devmodeOut, const void* devmodeIn);
int QUMADrvGetCaps(int handle, int id, void* buf);
int QUMADrvSetStatus(int handle, int id, void* record, unsigned char* changeBits, int versionMode);
int QUMADrvGetStatus(int handle, int id, void* out, int callerVersion);
int QUMADrvSaveQualityData(int handle);
int QUMADrvRestoreQualityData(int handle);
int QUMADrvGetLastError(int handle);

/* ------------------------------------------------------------ PJL command constraint interface */

typedef struct ExcHandle ExcHandle; /* opaque */

ExcHandle* ExcGetExclusive(const char* printerName);
void ExcFreeExclusive(ExcHandle* handle);
int ExcSetCommandBase(ExcHandle* handle, const char* text, int32_t* changeLength);
int ExcUpdateCommand(ExcHandle* handle, const char* line, int32_t* changeLength);
int ExcGetCommandChange(ExcHandle* handle, int32_t bufferSize, char* buffer, int32_t* needed);
int ExcGetCommandBase(ExcHandle* handle, int32_t bufferSize, char* buffer, int32_t* needed);
int ExcGetCommandValue(ExcHandle* handle, const char* name, int32_t checkAllowed, int32_t bufferSize, char* buffer,
                       int32_t* needed);
int ExcGetPrinterOption(ExcHandle* handle, const char* name, int32_t bufferSize, char* buffer, int32_t* needed);
int ExcGetPrinterValue(ExcHandle* handle, const char* name, int32_t bufferSize, char* buffer, int32_t* needed);
int ExcGetWaterMarkList(ExcHandle* handle, int32_t kind, int32_t bufferSize, char* buffer, int32_t* needed);
int ExcGetIniFileName(const char* printerName, int32_t bufferSize, char* buffer, int32_t* needed);
int ExcGetDriverDevmode(const char* printerName, int32_t flags, int32_t bufferSize, QumaDevmodeA* buffer,
                        int32_t* needed);

#ifdef __cplusplus
}
#endif

#endif /* QUMAEXC_H */
