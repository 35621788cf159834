// The layout of a resource module of the platform stand-in.
//
// On Windows a module's string resources live in its resource section. Here a
// resource module is a shared library whose export is one C-linkage
// table, PLAT_RESOURCE_TABLE_SYMBOL, of (string id, UTF-16 text) rows; a
// generator writes its source from a readable data file. LoadStringW
// (winuser.h) finds the table with GetProcAddress and checks it before use.
#pragma once

#include <cstddef>
#include <cstdint>

#include "windef.h"

// The export every resource module carries.
#define PLAT_RESOURCE_TABLE_SYMBOL "PlatResourceStringTable"
// A module may also export its resource script (dialog templates, bitmaps,
// cursors, menus): a NUL-terminated UTF-8 text in the language of
// PlatRegisterResourceScript (plat_user_test.h). The window system uses it
// when no script was registered for the module's file name.
#define PLAT_RESOURCE_SCRIPT_SYMBOL "PlatResourceScript"
// First field of the table: "PLRS" in little-endian byte order.
#define PLAT_RESOURCE_MAGIC 0x53524C50u
// Largest row count and longest text LoadStringW accepts from a module.
#define PLAT_RESOURCE_MAX_ROWS 65536u
#define PLAT_RESOURCE_MAX_CCH 65535u

// Marks the table as exported from a library built with hidden visibility.
#define PLAT_RESOURCE_EXPORT extern "C" __attribute__((visibility("default")))

// One string: offsets id 0, cch 4, text 8; size 16.
struct PlatResourceString {
    uint32_t id;         // 0..65535, unique within the table
    uint32_t cch;        // characters of text, without the terminator; 1..PLAT_RESOURCE_MAX_CCH
    const WCHAR* text;   // cch characters followed by a terminator
};
static_assert(sizeof(PlatResourceString) == 16 && offsetof(PlatResourceString, text) == 8);

// The table: offsets magic 0, count 4, rows 8; size 16.
struct PlatResourceTable {
    uint32_t magic;                    // PLAT_RESOURCE_MAGIC
    uint32_t count;                    // rows, at most PLAT_RESOURCE_MAX_ROWS
    const PlatResourceString* rows;    // count rows, in ascending id order
};
static_assert(sizeof(PlatResourceTable) == 16 && offsetof(PlatResourceTable, rows) == 8);
