// The status records of the driver information interface as byte layouts.
//
// A caller hands QUMADrvSetStatus and QUMADrvGetStatus a record whose layout
// depends on the status id and on the record's structure version (the u32 at
// offset 0). Every field is named here by its offset and size; the records
// are read and written only through the byte accessors below (fields sit at
// odd offsets). Little-endian; u32 fields hold option values as unsigned
// numbers; texts are 8-bit in the ANSI code page and end with a NUL inside
// their field. Bytes no layout names are reserved: setters ignore them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "windows.h"

struct DriverContext;

// One field of a record: its offset and its size in bytes.
struct ApiRecField {
    uint32_t offset;
    uint32_t size;
};
constexpr uint32_t ApiRecEnd(ApiRecField f) { return f.offset + f.size; }

// ---------------------------------------------------------------- every record

constexpr ApiRecField REC_VERSION = {0, 4};   // u32 structure version, written by the caller
constexpr ApiRecField REC_VALUE = {4, 4};     // u32: the value of a one-value status
constexpr ApiRecField REC_WORD8 = {8, 4};     // u32 second, third and fourth values
constexpr ApiRecField REC_WORD12 = {12, 4};
constexpr ApiRecField REC_WORD16 = {16, 4};
constexpr ApiRecField REC_SWITCH = {28, 4};   // u32 function switch: 0 off, else the on/off item's value
constexpr uint32_t REC_PLAIN_BYTES = 32;      // a record no table below sizes
static_assert(ApiRecEnd(REC_VALUE) == REC_WORD8.offset && ApiRecEnd(REC_WORD16) <= REC_SWITCH.offset);
static_assert(ApiRecEnd(REC_SWITCH) == REC_PLAIN_BYTES);

// Colour record (statuses 39 to 42, 46, 267, 269): the value to set and,
// from the getter, the text, line and image variants of the item. Status 43
// keeps red, green and blue at 8, 10, 12 and the getter's nine variants
// (text, line, image; red, green, blue each) from 14 to 30.
constexpr ApiRecField REC_COLOUR_VALUE = {8, 2};   // i16
constexpr ApiRecField REC_COLOUR_TEXT = {10, 2};   // i16, getter
constexpr ApiRecField REC_COLOUR_LINE = {12, 2};   // i16, getter
constexpr ApiRecField REC_COLOUR_IMAGE = {14, 2};  // i16, getter
constexpr ApiRecField REC_BALANCE_RED = {8, 2};    // i16
constexpr ApiRecField REC_BALANCE_GREEN = {10, 2};
constexpr ApiRecField REC_BALANCE_BLUE = {12, 2};
constexpr ApiRecField REC_BALANCE_VARIANTS = {14, 18};  // nine i16, getter
static_assert(ApiRecEnd(REC_COLOUR_IMAGE) == 16 && ApiRecEnd(REC_BALANCE_VARIANTS) == REC_PLAIN_BYTES);

// ---------------------------------------------------------------- job record (status 10)

constexpr ApiRecField JOB_TYPE = {4, 4};              // u32 qdmPrnMethod
constexpr ApiRecField JOB_FLAGS = {8, 4};             // u32 JOB_FLAG_* below
constexpr ApiRecField JOB_USER_ID = {12, 9};          // qdmUserID
constexpr ApiRecField JOB_PASSWORD4 = {21, 5};        // job password, 4 digits
constexpr ApiRecField JOB_STORED4 = {26, 5};          // stored password, 4 digits
constexpr ApiRecField JOB_OWNER = {31, 17};           // owner name
constexpr ApiRecField JOB_DOCUMENT = {48, 17};        // document name
constexpr ApiRecField JOB_MERGE_FILE = {65, 65};      // merge file name
constexpr ApiRecField JOB_OVERLAY_PATH = {130, 260};  // overlay file path
constexpr ApiRecField JOB_PASSWORD8 = {390, 9};       // job password, 4 to 8 digits (version 2)
constexpr ApiRecField JOB_STORED8 = {399, 9};         // stored password, 4 to 8 digits (version 2)
constexpr ApiRecField JOB_DOC_TYPE8 = {408, 17};      // version 3, getter
constexpr ApiRecField JOB_DOC_TYPE9 = {425, 17};      // version 3, getter
constexpr ApiRecField JOB_STORED_TYPE9 = {442, 9};    // version 3, getter
constexpr ApiRecField JOB_DOC_TYPE10 = {451, 17};     // version 3, getter
constexpr ApiRecField JOB_STORED_TYPE10 = {468, 9};   // version 3, getter
constexpr ApiRecField JOB_SHARED_DATA = {480, 4};     // u32 shared printer data (version 3)
static_assert(ApiRecEnd(JOB_FLAGS) == JOB_USER_ID.offset && ApiRecEnd(JOB_USER_ID) == JOB_PASSWORD4.offset &&
              ApiRecEnd(JOB_PASSWORD4) == JOB_STORED4.offset && ApiRecEnd(JOB_STORED4) == JOB_OWNER.offset &&
              ApiRecEnd(JOB_OWNER) == JOB_DOCUMENT.offset && ApiRecEnd(JOB_DOCUMENT) == JOB_MERGE_FILE.offset &&
              ApiRecEnd(JOB_MERGE_FILE) == JOB_OVERLAY_PATH.offset);
static_assert(ApiRecEnd(JOB_OVERLAY_PATH) == 390 && ApiRecEnd(JOB_OVERLAY_PATH) <= 392 && ApiRecEnd(JOB_PASSWORD8) == JOB_STORED8.offset &&
              ApiRecEnd(JOB_STORED8) == 408 && ApiRecEnd(JOB_DOC_TYPE8) == JOB_DOC_TYPE9.offset &&
              ApiRecEnd(JOB_DOC_TYPE9) == JOB_STORED_TYPE9.offset &&
              ApiRecEnd(JOB_STORED_TYPE9) == JOB_DOC_TYPE10.offset &&
              ApiRecEnd(JOB_DOC_TYPE10) == JOB_STORED_TYPE10.offset && ApiRecEnd(JOB_STORED_TYPE10) <= 480 &&
              ApiRecEnd(JOB_SHARED_DATA) == 484);
constexpr uint32_t JOB_FLAG_USER_ID = 0x1;
constexpr uint32_t JOB_FLAG_PASSWORD4 = 0x2;
constexpr uint32_t JOB_FLAG_STORED4 = 0x4;
constexpr uint32_t JOB_FLAG_OWNER = 0x8;
constexpr uint32_t JOB_FLAG_DOCUMENT = 0x10;
constexpr uint32_t JOB_FLAG_MERGE_FILE = 0x20;
constexpr uint32_t JOB_FLAG_OVERLAY = 0x40;
constexpr uint32_t JOB_FLAG_PASSWORD8 = 0x80;
constexpr uint32_t JOB_FLAG_STORED8 = 0x100;
constexpr uint32_t JOB_FLAG_DOC_TYPE8 = 0x200;
constexpr uint32_t JOB_FLAG_DOC_TYPE9 = 0x400;
constexpr uint32_t JOB_FLAG_STORED_TYPE9 = 0x800;
constexpr uint32_t JOB_FLAG_DOC_TYPE10 = 0x1000;
constexpr uint32_t JOB_FLAG_STORED_TYPE10 = 0x2000;
constexpr uint32_t JOB_FLAG_SHARED_DATA = 0x4000;

// ---------------------------------------------------------------- watermark record (status 16)

constexpr ApiRecField WM_KIND = {4, 4};            // 1 text, 2 image, 3 image file, 128 text pattern
constexpr ApiRecField WM_POSITION = {8, 4};
constexpr ApiRecField WM_OPAQUE = {12, 4};         // 0 or 1
constexpr ApiRecField WM_PAGES = {16, 4};          // 0 or 1
constexpr ApiRecField WM_FONT_STYLE = {20, 4};
constexpr ApiRecField WM_EFFECT = {24, 4};
constexpr ApiRecField WM_COLOUR = {28, 4};
constexpr ApiRecField WM_DENSITY = {32, 4};        // 0 to 100
constexpr ApiRecField WM_FONT_SIZE = {36, 4};      // points (text) or scale (image)
constexpr ApiRecField WM_ANGLE = {40, 4};          // 0 to 359
constexpr ApiRecField WM_TEXT = {44, 33};
constexpr ApiRecField WM_FONT_NAME = {77, 32};
constexpr ApiRecField WM_IMAGE_PATH = {109, 263};
constexpr ApiRecField WM_LINE_PITCH = {372, 4};    // below 1000 (version 2)
constexpr ApiRecField WM_TEXT_PATTERN = {376, 4};  // version 2
constexpr ApiRecField WM_TILE_PATTERN = {380, 4};
constexpr ApiRecField WM_TILE_COLOUR = {384, 4};
constexpr ApiRecField WM_TILE_DENSITY = {388, 4};  // 0 to 100
constexpr ApiRecField WM_TILE_MASK = {392, 4};
constexpr ApiRecField WM_FLAGS = {396, 4};         // bit 0: rotate tiles
constexpr ApiRecField WM_SECRET_PATTERN = {400, 4};
constexpr ApiRecField WM_RESERVED = {404, 8};
constexpr ApiRecField WM_PRINTER_STAMP = {412, 4};  // version 3
constexpr ApiRecField WM_FUNC_ORDER = {416, 4};     // version 3
static_assert(ApiRecEnd(WM_ANGLE) == WM_TEXT.offset && ApiRecEnd(WM_TEXT) == WM_FONT_NAME.offset &&
              ApiRecEnd(WM_FONT_NAME) == WM_IMAGE_PATH.offset && ApiRecEnd(WM_IMAGE_PATH) == 372 &&
              ApiRecEnd(WM_SECRET_PATTERN) == WM_RESERVED.offset && ApiRecEnd(WM_RESERVED) == 412 &&
              ApiRecEnd(WM_FUNC_ORDER) == 420);

// ---------------------------------------------------------------- header record (status 47)

constexpr ApiRecField HF_FLAGS = {4, 4};  // bit 0 date, bit 1 page number, bit 2 string
constexpr ApiRecField HF_FONT_NAME = {8, 32};
constexpr ApiRecField HF_FONT_SIZE = {40, 4};
constexpr ApiRecField HF_DATE_POSITION = {44, 4};
constexpr ApiRecField HF_DATE_FORM = {48, 4};
constexpr ApiRecField HF_PAGE_POSITION = {52, 4};
constexpr ApiRecField HF_PAGE_FORM = {56, 4};
constexpr ApiRecField HF_STRING_POSITION = {60, 4};
constexpr ApiRecField HF_STRING_FORM = {64, 4};
constexpr ApiRecField HF_STRING = {68, 36};
constexpr ApiRecField HF_ORDER = {104, 4};  // version 2
constexpr uint32_t HF_FLAG_DATE = 0x1, HF_FLAG_PAGE = 0x2, HF_FLAG_STRING = 0x4;
static_assert(ApiRecEnd(HF_FONT_NAME) == HF_FONT_SIZE.offset && ApiRecEnd(HF_STRING_FORM) == HF_STRING.offset &&
              ApiRecEnd(HF_STRING) == 104 && ApiRecEnd(HF_ORDER) == 108);

// ---------------------------------------------------------------- copy-protect record (status 55)

constexpr ApiRecField CP_MODE = {4, 4};  // 0 off, 1 copy guard, 2 pattern, 3 pattern with copy guard
constexpr ApiRecField CP_COLOUR = {8, 4};
constexpr ApiRecField CP_DENSITY = {12, 4};
constexpr ApiRecField CP_TILE_MASK = {16, 4};  // 0 = no mask
constexpr ApiRecField CP_SWITCH_PATTERN = {20, 4};
constexpr ApiRecField CP_TEXT = {24, 65};
constexpr ApiRecField CP_FONT_NAME = {89, 35};
constexpr ApiRecField CP_FONT_SIZE = {124, 4};
constexpr ApiRecField CP_FONT_STYLE = {128, 4};
constexpr ApiRecField CP_ANGLE = {132, 4};
constexpr ApiRecField CP_POSITION = {136, 4};  // 64 = repeat
constexpr ApiRecField CP_LINE_PITCH = {140, 4};
constexpr ApiRecField CP_REVERSE = {144, 4};
constexpr ApiRecField CP_OUTLINE = {148, 4};   // 0 none, 3 outline, 255 white background
constexpr uint32_t CP_RECORD_BYTES = 172;
static_assert(ApiRecEnd(CP_SWITCH_PATTERN) == CP_TEXT.offset && ApiRecEnd(CP_TEXT) == CP_FONT_NAME.offset &&
              ApiRecEnd(CP_FONT_NAME) == CP_FONT_SIZE.offset && ApiRecEnd(CP_OUTLINE) <= CP_RECORD_BYTES);

// ---------------------------------------------------------------- chapter record (status 67)

constexpr ApiRecField CH_FUNCTION = {4, 4};    // 0 off, 1 on
constexpr ApiRecField CH_OPERATION = {8, 4};   // 0 none, 1 add, 2 delete, 3 delete all
constexpr ApiRecField CH_NUMBER = {16, 4};     // 1 upward
constexpr ApiRecField CH_FIRST_PAGE = {20, 4};  // 1 to 30000
constexpr ApiRecField CH_KIND = {24, 4};       // 0, 1, 3 page range
constexpr ApiRecField CH_TRAY = {28, 4};
constexpr ApiRecField CH_PRINT = {32, 4};      // 0, 1, 2
constexpr ApiRecField CH_LAST_PAGE = {36, 4};  // version 2
static_assert(ApiRecEnd(CH_PRINT) == 36 && ApiRecEnd(CH_LAST_PAGE) == 40);

// ---------------------------------------------------------------- the other sized records

// Status 1 and 56: settings file and preset.
constexpr ApiRecField SET_FILE_PATH = {4, 260};
constexpr ApiRecField SET_PRESET_NAME = {264, 37};      // getter
constexpr ApiRecField SET_PRESET_COMMENT = {301, 513};  // getter
constexpr ApiRecField SET_PRESET_NUMBER = {816, 4};     // status 56: 1 upward
constexpr uint32_t SET_RECORD_BYTES = 824;
static_assert(ApiRecEnd(SET_FILE_PATH) == SET_PRESET_NAME.offset &&
              ApiRecEnd(SET_PRESET_NAME) == SET_PRESET_COMMENT.offset &&
              ApiRecEnd(SET_PRESET_COMMENT) <= SET_PRESET_NUMBER.offset &&
              ApiRecEnd(SET_PRESET_NUMBER) <= SET_RECORD_BYTES);
// Status 26: user id.
constexpr ApiRecField USER_FLAGS = {8, 4};  // getter bit 0: a user id is stored
constexpr ApiRecField USER_ID = {12, 9};
constexpr uint32_t USER_RECORD_BYTES = 392;
// Status 59: authentication.
constexpr ApiRecField AUTH_MODE = {4, 4};
constexpr ApiRecField AUTH_USER_NAME = {8, 257};
constexpr ApiRecField AUTH_PASSWORD = {265, 259};
constexpr uint32_t AUTH_RECORD_BYTES = 524;
static_assert(ApiRecEnd(AUTH_USER_NAME) == AUTH_PASSWORD.offset && ApiRecEnd(AUTH_PASSWORD) == AUTH_RECORD_BYTES);
// Status 60: network key.
constexpr ApiRecField KEY_MODE = {4, 4};
constexpr ApiRecField KEY_TEXT = {8, 33};
constexpr uint32_t KEY_RECORD_BYTES = 44;
static_assert(ApiRecEnd(KEY_TEXT) <= KEY_RECORD_BYTES);
constexpr uint32_t PRINTER_DATA_RECORD_BYTES = 300;  // status 50
constexpr uint32_t TRAY_RECORD_BYTES = 56;           // status 63 (getter only)

// ---------------------------------------------------------------- printer-data record (status 50)

// The fields lie over each other by sub-command: sub-command 0 (getter)
// fills the driver version from 8 to 39 and the core version from 40; the
// others use the value at 24 and the text at 40.
constexpr ApiRecField PD_SUBCOMMAND = {4, 4};     // u32 sub-command
constexpr ApiRecField PD_VERSION_TEXT = {8, 32};  // getter of sub-command 0: the driver version
constexpr ApiRecField PD_VALUE = {24, 4};         // u32 value (set and get)
// u32 of the getter of sub-command 248: a caller's buffer reference (request
// 1) or the bytes needed (request 0). A 32-bit field cannot hold an address
// of a 64-bit caller: it is never followed.
constexpr ApiRecField PD_BUFFER_REF = {28, 4};
constexpr ApiRecField PD_TEXT = {40, 260};        // text (set and get)
static_assert(ApiRecEnd(PD_SUBCOMMAND) <= PD_VERSION_TEXT.offset && ApiRecEnd(PD_VERSION_TEXT) == PD_TEXT.offset &&
              ApiRecEnd(PD_VALUE) == PD_BUFFER_REF.offset && ApiRecEnd(PD_BUFFER_REF) <= PD_TEXT.offset &&
              ApiRecEnd(PD_TEXT) == PRINTER_DATA_RECORD_BYTES);

// ---------------------------------------------------------------- byte accessors

inline uint32_t ApiRecGetU32(const void* rec, ApiRecField f) {
    uint32_t v;
    std::memcpy(&v, static_cast<const uint8_t*>(rec) + f.offset, sizeof v);
    return v;
}
inline void ApiRecPutU32(void* rec, ApiRecField f, uint32_t v) {
    std::memcpy(static_cast<uint8_t*>(rec) + f.offset, &v, sizeof v);
}
inline int16_t ApiRecGetI16(const void* rec, ApiRecField f) {
    int16_t v;
    std::memcpy(&v, static_cast<const uint8_t*>(rec) + f.offset, sizeof v);
    return v;
}
inline void ApiRecPutI16(void* rec, ApiRecField f, int16_t v) {
    std::memcpy(static_cast<uint8_t*>(rec) + f.offset, &v, sizeof v);
}
// The text of a field: its length before the NUL, or -1 when no NUL lies
// inside the field (such a text is never read past its field).
int32_t ApiRecTextLength(const void* rec, ApiRecField f);
// The text of a field as UTF-16 (ANSI code page) into out of cch characters;
// 1, or 0 (out emptied) when the field has no NUL or the text does not fit.
BOOL ApiRecGetWideText(const void* rec, ApiRecField f, WCHAR* out, int cch);

// ---------------------------------------------------------------- structure versions (api_records.cpp)

// One structure version of a status record: its size and the lowest
// interface level that accepts it (0: never accepted).
struct ApiRecordVersion {
    uint32_t bytes;
    int32_t level;
};
// The version's row for the status (versions 1..3); null for a version the
// status does not have. A status without a version table has version 1:
// its record size (32 unless sized above) from level 1.
const ApiRecordVersion* ApiFindRecordVersion(uint32_t statusId, uint32_t version);
// The highest structure version of the status (1..3).
uint32_t ApiGetRecordVersionCount(uint32_t statusId);
// The version by which a handler reads the record: the caller's version, a
// version above the status's highest read as the highest, 0 read as 1.
// 0 when that version is not accepted at the current interface level.
uint32_t ApiGetAcceptedRecordVersion(uint32_t statusId, const void* record);
