// The driver context, its work area and the per-context item records.
//
// Every operation on a printer's settings runs in a DriverContext: one printer,
// a private copy of the option model (item records, dialog records, model
// description), the value block, the compiled model and the work area. A
// context belongs to the thread that created or acquired it; nothing in these
// records is locked.
#pragma once

#include <cstdint>

#include "option/opt_item_types.h"
#include "option/opt_model_tables.h"
#include "windef.h"
#include "wingdi.h"

struct ModelImage;      // the compiled description file (model subsystem)
struct ModuleList;      // the context's extension modules
struct FreeSizeEntry;   // a cached custom paper entry (settings subsystem)
struct ApiSession;      // the driver information API's per-handle state
struct ChapterEntry;    // a chapter of the chapter module
struct JudgeStack;      // the judge evaluator's stack (model subsystem)
struct DriverContext;

// Per-record extra data: the item's value map and name (one allocation per record).
struct ItemExtra {
    const ValueMapEntry* valueMap;  // null when the item has none
    const WCHAR* name;              // null for items without a name
};

// The per-context row of an option item, made from its ItemDefinition.
struct ItemRecord {
    uint64_t id;
    uint64_t symbol;
    ItemType type;
    uint64_t offset;
    uint64_t store;
    const WCHAR* iniSection;
    const WCHAR* key;
    uint64_t specialCode;
    uint64_t flags;       // ItemFlags; bits 0-9 copied from the template
    ItemExtra* extra;
    uint64_t updateBits;  // bits added to the pending-update word by a write (mask 0x011F0000)
};

struct ItemTable {
    uint16_t count;
    ItemRecord* rows;  // ids 1..1555, then 10001..10434, in id order
};

// Size of the scratch text buffer of the work area, in WCHARs.
constexpr size_t CONTEXT_TEXT_BUFFER_CCH = 1025;
// Number of undo levels.
constexpr size_t CONTEXT_UNDO_LEVELS = 3;
// Index of the current pending-update word in ContextWorkArea::pendingWords.
constexpr size_t PENDING_WORD_CURRENT = 3;

// The per-context state block; zero-initialised at creation.
struct ContextWorkArea {
    WCHAR settingsIniPath[MAX_PATH];
    uint8_t* undoCopies[CONTEXT_UNDO_LEVELS];  // value-block copies of the undo levels
    uint32_t dirty;                            // 1 after any item write
    uint16_t kind;                             // creation flags & 0xFF
    uint8_t settingsStarted;                   // 1 when creation loaded the stored settings and font lists
    WCHAR languageCode[3];
    WCHAR driverName[MAX_PATH];
    WCHAR textBuffer[CONTEXT_TEXT_BUFFER_CCH];
    WCHAR printerName[MAX_PATH];
    WCHAR savedPrinterName[MAX_PATH];
    WCHAR deviceModelName[33];  // the model name of the model INI
    uint32_t localeClass;
    uint32_t localePaperDefault;
    FreeSizeEntry* customPaperNames;
    uint32_t customPaperCount;
    uint32_t pendingWords[4];  // undo levels 0-2, then the current word
    uint32_t savedFontTable;  // buffer handle of the font table that substitution replaced (kept for undo)
    uint32_t savedFontTableCount;
    uint32_t restoreResult;
    // The installation INI's path and what its application handed to the
    // default restore of the same set-up: 1 when the user code was set or
    // cleared; the authentication values given (0x01 mode, 0x02 secure
    // mode, 0x04 network key, 0x08 key cleared, 0x10 user name, 0x20 name
    // cleared).
    WCHAR installIniPath[MAX_PATH];
    uint32_t installUserCodeSet;
    uint8_t installAuthFlags;
    uint32_t mergeFlags;
    void* presetSnapshots[16];
    uint8_t* initialValues;  // the initial snapshot (a value block)
    ApiSession* apiSession;
    ChapterEntry* chapters;
    uint32_t chaptersPrepared;
    uint32_t previousChapterCount;
    uint32_t useMutex;
    uint32_t adminTest;
    uint32_t mode;
    ModuleList* modules;
    uint8_t itemBuffer[1044];
    uint32_t sheetFlags;
    // 1 when the user's last confirmation was accepted (a page applied, a
    // sub-dialog's OK), 0 when it was cancelled or refused; cleared when a
    // sheet's pages are added. A sheet's end reads it: 1 keeps the settings.
    int32_t acceptFlag;
    uint32_t presetRefreshRunning;  // 1 while the preset refresh after a package runs its sub-dialog
    uint32_t cmmSelection;
    uint8_t* lockDefaults;  // the lock-default values (a value block)
    const ItemRecord** conditionCache;
    uint32_t modelFlags;
    uint32_t clientState;  // 0 unknown, 1 connection to a server, 2 local
    uint32_t attributesKnown;
    uint32_t attributes;
    HANDLE pageBrushes[2];
    WCHAR driverDirectory[MAX_PATH];
    WCHAR modelIniPath[MAX_PATH];
    WCHAR filePath[MAX_PATH];
    WCHAR resourceModulePath[MAX_PATH];
    JudgeStack* judgeStack;
    // The document-property state of the interface library: the caller's
    // device modes and fMode, the property-sheet host's callback and handle,
    // whether a commit ran, the sheet kind (1 document, 2 device) and the
    // value block saved before device-default trays were applied (or null);
    // whether the user confirmed the sheet is acceptFlag.
    DEVMODEW* sheetInputDevmode;
    DEVMODEW* sheetOutputDevmode;
    uint32_t sheetModeFlags;
    void* sheetHostCallback;
    HANDLE sheetHostHandle;
    uint32_t sheetCommitted;
    uint16_t sheetKind;
    uint8_t* sheetSavedValues;
    // The device sheet: 1 when the caller may change the printer.
    uint32_t sheetMayChange;
    // The label string chosen for the button being set up or drawn (0 none).
    uint16_t buttonLabelString;
    // The renderer's paper keep slots A and B, each {kept flag,
    // qdmOutPaperSize, qdmFuncSelectScale, qdmScaleType} as UI values.
    uint32_t paperKeepSlots[2][4];
    // The interface library's page-engine state and the routine that frees
    // it, both set by that library when it makes the state; the context's
    // release calls the routine once (before the resource modules go).
    void* uiState;
    void (*pfnReleaseUiState)(DriverContext* ctx, void* state);
};

struct DriverContext {
    HANDLE printer;
    HANDLE printer2;
    uint64_t activeDialog;  // low 16 bits: the active page or sub-dialog
    ItemTable* items;
    DialogTable* dialogs;
    const SymbolTable* symbols;
    const EnumeratorTable* enumerators;
    const EnumeratorTable* resourceIds;
    const MessageTable* messages;
    ModelDescription* model;
    uint8_t* values;  // the value block
    ModelImage* image;
    ContextWorkArea* work;
    HMODULE uiModule;
    HMODULE uiModule2;
};
