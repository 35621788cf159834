// The application interfaces of qumaexc: a map of the library.
//
// Two interfaces share the library. The driver information interface keeps
// process-wide levels (atomic) and support bitmaps (under their own
// reader-writer lock) and a per-process table of sessions (under another),
// each an API context with its ApiSession and its own lock, held by every
// export for the length of its call on the session. The
// PJL command constraint interface keeps everything in its ExcHandle: a
// context, the slot table of the items its lines named, the agreed base text
// and the pending change text.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "option/option.h"
#include "option/opt_capabilities.h"
#include "option/opt_const_tables.h"
#include "qumaexc.h"
#include "windows.h"

struct ModelNode;

// ---------------------------------------------------------------- api_tables.cpp: command tables and support bitmaps

constexpr int API_LEVEL_MAX = 16;          // levels 0..16 index the per-level tables
constexpr int API_LEVEL_COUNT = API_LEVEL_MAX + 1;
constexpr int API_LEVEL_MISSING = 3;       // the level of a printer whose API INI has no (valid) level
constexpr uint32_t API_BITMAP_BYTES = 64;  // ids 1..512
constexpr uint32_t API_STATUS_ID_MAX = 269;  // the highest status id of any level: rows of the status state matrix
constexpr uint32_t API_CAPS_EXTRA_ID = 0x30000;
constexpr int API_WHICH_CAPS = 0;
constexpr int API_WHICH_STATUS = 1;
// The item slots of a status row (0-terminated when fewer): the header and
// footer status has thirteen items. The change matrix keeps one entry per slot.
constexpr uint32_t API_STATUS_ITEM_SLOTS = 16;

// A capability handler answers the count of a list and writes at most
// `capacity` entries of it (API_CAPS_UNBOUNDED for outside callers).
typedef int (*ApiCapsHandler)(DriverContext* ctx, uint32_t id, void* buf, int32_t capacity);
typedef int (*ApiStatusHandler)(DriverContext* ctx, uint32_t id, void* record, int32_t version);

// One command. Handlers of commands not built yet are null: the dispatchers
// answer such a command as an unsupported one.
struct ApiCommandRow {
    uint32_t id;
    uint32_t enabled;          // 0 = the row exists but the command is off
    uint32_t version;          // structure version of the caller's record (1..3; capability rows 1)
    uint16_t primaryItem;      // the item whose feature gates the command, 0 = none
    ApiCapsHandler caps;       // capability rows
    ApiStatusHandler set;      // status rows
    ApiStatusHandler confirm;  // status rows
    ApiStatusHandler get;      // status rows
    uint16_t items[API_STATUS_ITEM_SLOTS];  // status rows: the command's items, 0-terminated
};

struct ApiIdLimits {
    uint32_t low;   // ids 1..low
    uint32_t high;  // ids 257..high (empty below 257)
};

struct ApiOnOffRow {
    uint32_t statusId;
    uint16_t item;
    uint32_t flags;  // bit 0 and bit 1 steer the change report of the status core
};

struct ApiColourRow {
    uint8_t index, red, green, blue;
};

struct ApiRadioRow {
    uint32_t group;
    uint32_t choice;
    std::atomic<uint32_t> available;  // 0 at load; set once a session finds the choice not excluded, never cleared
};

// The handlers of a command family, kept in the family's own unit and laid
// into the command rows once, on the first lookup. An id the tables do not
// know, or one listed twice, is a programming error (checked by the tests).
struct ApiCapsEntry {
    uint32_t id;
    ApiCapsHandler handler;
};
struct ApiStatusEntry {
    uint32_t id;
    uint16_t primaryItem;  // 0 = none
    ApiStatusHandler set;
    ApiStatusHandler confirm;
    uint16_t items[API_STATUS_ITEM_SLOTS];  // 0-terminated
};
struct ApiStatusGetEntry {
    uint32_t id;
    ApiStatusHandler get;
};
// api_caps.cpp: capability handlers; api_status_sets.cpp: set and confirm
// handlers; api_status_gets.cpp: status queries. Each answers its table and its length.
const ApiCapsEntry* ApiCapsEntries(size_t* count);
const ApiStatusEntry* ApiStatusSetEntries(size_t* count);
const ApiStatusGetEntry* ApiStatusGetEntries(size_t* count);
// The special statuses keep their sets, confirmations and queries together:
// api_status_job.cpp (job type, user, authentication), api_status_paper.cpp
// (paper, settings file, copy protection, presets, chapters) and
// api_status_stamp.cpp (the API's stamp and the user macro).
const ApiStatusEntry* ApiJobStatusSetEntries(size_t* count);
const ApiStatusGetEntry* ApiJobStatusGetEntries(size_t* count);
const ApiStatusEntry* ApiPaperStatusSetEntries(size_t* count);
const ApiStatusGetEntry* ApiPaperStatusGetEntries(size_t* count);
const ApiStatusEntry* ApiStampStatusSetEntries(size_t* count);
const ApiStatusGetEntry* ApiStampStatusGetEntries(size_t* count);
// Every family's table, in the order the rows take them.
typedef const ApiStatusEntry* (*ApiStatusSetTable)(size_t* count);
typedef const ApiStatusGetEntry* (*ApiStatusGetTable)(size_t* count);
const ApiStatusSetTable* ApiStatusSetFamilies(size_t* count);
const ApiStatusGetTable* ApiStatusGetFamilies(size_t* count);

// The level in force clamped into 0..16 (a level above 16 reads row 16).
int ApiClampLevel(int level);
const ApiIdLimits* ApiStatusIdLimits(int level);
const ApiIdLimits* ApiCapsIdLimits(int level);
uint32_t ApiGetStatusIdLimit(int which);  // N (which 0) or M (which 1) of the current level
uint32_t ApiGetCapsIdLimit(int which);    // the same; which 2: the number of extra rows (1)
const ApiCommandRow* ApiFindStatusRow(uint32_t id);
const ApiCommandRow* ApiFindCapsRow(uint32_t id);
const ApiCommandRow* ApiFindExtraCapsRow(uint32_t id);
// The default mask of which (0 capabilities, 1 status) into a 64-byte bitmap.
void ApiGetDefaultSupportMask(int which, uint8_t* mask);
// The support bitmaps of the commands enabled at level, published at once
// for every session (QUMADrvEnable); cleared by ApiClearSupportMasks.
void ApiBuildSupportMasks(int level);
void ApiClearSupportMasks();
BOOL ApiIsSupported(int which, uint32_t id);
// The answer of QUMADrvGetCaps id 0: 32 bytes below level 6, else 64; buf may be null.
int ApiGetStatusSupportBitmap(void* buf);
uint16_t ApiFindStatusOnOffItem(uint32_t statusId, const ApiOnOffRow** outRow);
const ApiColourRow* ApiFindColourByIndex(uint8_t index);
void ApiMarkCommandRadioChoices(DriverContext* ctx);
ApiRadioRow* ApiGetCommandRadioTable();        // 6 rows
const uint32_t* ApiGetTraySlotBinTable();       // 32 values
// Bit helpers of the MSB-first bitmaps.
inline void ApiSetBit(uint8_t* map, uint32_t id) { map[(id - 1) >> 3] |= static_cast<uint8_t>(0x80u >> ((id - 1) & 7)); }
inline BOOL ApiTestBit(const uint8_t* map, uint32_t id) { return (map[(id - 1) >> 3] & (0x80u >> ((id - 1) & 7))) != 0; }

// ---------------------------------------------------------------- api_session.cpp: levels, sessions, last error

struct ApiProcessState {
    uint8_t capsSupport[API_BITMAP_BYTES];    // read through ApiIsSupported, written by ApiBuildSupportMasks
    uint8_t statusSupport[API_BITMAP_BYTES];
    std::atomic<int> currentLevel;    // 3 at load
    std::atomic<int> requestedLevel;  // 16 at load
};
ApiProcessState* ApiGetProcessState();
int ApiGetCurrentLevel();
int ApiGetRequestedLevel();
void ApiSetCurrentLevel(int level);
// Back to the load state: levels 3 and 16, empty bitmaps, no radio marks
// (the session table is not touched). Process attach and tests.
void ApiResetProcessState();

// The level in the printer's API INI: -1 when missing.
int ApiReadLevelFromIni(const char* printerName);
// The API INI path of a printer (driver directory + the model's API INI name) into path (MAX_PATH).
BOOL ApiGetApiIniPath(HANDLE printer, WCHAR* path);
// The session's context for a handle, or null (0, unknown, or a session
// without ApiSession). Takes no session lock: for a thread that owns the
// session anyway (tests); exports use ApiSessionCall.
DriverContext* ApiFindSession(int handle);
// Any session of the handle, with or without ApiSession; null for 0 or unknown.
DriverContext* ApiFindSessionContext(int handle);
// One export's call on a session: from construction to destruction the
// session's lock is held and the session cannot be destroyed (a
// QUMADrvDisable meanwhile takes it out of the table; the call's end
// destroys it). context() is null for 0, an unknown handle or a session
// without ApiSession.
struct ApiSessionEntry;
class ApiSessionCall {
public:
    explicit ApiSessionCall(int handle);
    ~ApiSessionCall();
    ApiSessionCall(const ApiSessionCall&) = delete;
    ApiSessionCall& operator=(const ApiSessionCall&) = delete;
    DriverContext* context() const { return ctx_; }

private:
    ApiSessionEntry* entry_ = nullptr;
    DriverContext* ctx_ = nullptr;
};
BOOL ApiSetLastError(DriverContext* ctx, int32_t code);
BOOL ApiReopenPrinter(DriverContext* ctx, HANDLE* out, PRINTER_DEFAULTSW* defaults);
void ApiClosePrinter(DriverContext* ctx, HANDLE printer, HANDLE outer);

// ---------------------------------------------------------------- api_caps.cpp: capability commands
//
// Answer forms: a value; a pair of i16 (the answer MAKELONG(first, second),
// buf two i16); a pair of i32 (answer 1, buf two i32); a list (the count,
// buf u32 entries; capability 12: {i32 width, i32 length} pairs); a name
// list (the count, buf fixed ANSI slots). A caller asks with buf null for
// the count, then again with a buffer. The capacity of a call counts
// entries (pairs, slots): a handler never writes more, and when the list
// has grown beyond it since the first call the answer is the larger count,
// so the caller sees that its copy was cut. Outside callers pass
// API_CAPS_UNBOUNDED (the published contract: a buffer sized by the first
// call); internal callers pass what they allocated.

constexpr int32_t API_CAPS_UNBOUNDED = 0x7FFFFFFF;

enum ApiCapsForm : uint8_t {
    API_CAPS_FORM_NONE = 0,  // no such capability
    API_CAPS_FORM_VALUE,
    API_CAPS_FORM_PAIR16,
    API_CAPS_FORM_PAIR32,
    API_CAPS_FORM_LIST,
    API_CAPS_FORM_NAMES,
};
// The form of a capability and the bytes of one entry (4, 8 for the size
// pairs of capability 12, the slot size of a name list; 0 otherwise).
ApiCapsForm ApiGetCapsForm(uint32_t id, uint32_t* entryBytes);

// The dispatcher: row lookup, reopening the printer, the feature gate and
// the terminal-server refusal, the last-error discipline (100 while the
// handler runs, the old code back unless it answers -1), closing the
// printer and giving the context back the handle of an outer command.
int ApiGetOneCaps(DriverContext* ctx, uint32_t id, void* buf, int32_t capacity);
// What QUMADrvGetCaps answers for a capability id, for callers inside the
// library (other capabilities, the all-capabilities record, status
// handlers): an unsupported id answers 0.
int ApiAskCaps(DriverContext* ctx, uint32_t id, void* buf, int32_t capacity);
// TRUE when the capability answers neither -1 nor 0.
BOOL ApiCapsOffered(DriverContext* ctx, uint32_t id);
// 1 when value is an entry of a list capability's list, 0 when not or when
// the list is empty; -1 when either answer of the capability is -1 (its
// error stays stored: no list, or no memory to build one) or there is no
// memory for the list (error 100 stored).
int ApiCapsListHas(DriverContext* ctx, uint32_t id, uint32_t value);

// The list helpers of the handlers; each answers a count or -1 and writes
// at most capacity entries.
// The values of the item's PJL variable that the rules allow, in model
// order (item 53: a leading 0, then the non-zero values when at least two).
// An item without a PJL variable lists its enabled choices.
int ApiListAllowedValues(DriverContext* ctx, uint32_t* out, int32_t capacity, uint16_t itemId);
// The enabled choice values of the item's PickOne feature.
int ApiListChoiceValuesOfItem(DriverContext* ctx, uint32_t* out, int32_t capacity, uint16_t itemId);
// Their names in slots of slotBytes: mode 0 through the choice-text map,
// mode 1 the first value-map row's choice id; a slot without a text keeps
// the caller's bytes. A count of 0 answers -1.
int ApiListChoiceNamesOfItem(DriverContext* ctx, char* out, int32_t capacity, uint16_t itemId, uint32_t slotBytes,
                             int mode);
// The wide text into an ANSI slot of slotBytes, cut on a character boundary
// (double-byte code pages) and terminated. 0 when the conversion fails.
BOOL ApiWideToAnsiSlot(char* slot, uint32_t slotBytes, const WCHAR* text);

// ---------------------------------------------------------------- api_allcaps.cpp: the all-capabilities record

constexpr uint32_t API_ALLCAPS_BYTES = 1144;
// Gathers every capability the status bitmap asks for into a new record;
// its token, or 0 (error 100 stored, nothing kept).
uint32_t ApiGatherAllCaps(DriverContext* ctx);
// The fill call of a list field: a buffer of firstCount entries (the
// count call's answer) asked again with that capacity. 1 with *out (a
// GlobalAlloc block the caller owns) and *count the entries written (a list
// that grew after it was counted is cut to firstCount); 0 with both zeroed
// when the capability is no list or the answer is 0 or less.
BOOL ApiFillAllCapsList(DriverContext* ctx, uint32_t caps, int32_t firstCount, void** out, int32_t* count);
// Frees the record of a token and every buffer it points to; 1 in every
// case (0 and unknown tokens free nothing).
int ApiFreeAllCaps(uint32_t token);
// QUMA_CAPS_ALL_RECORD: the record's address of the token in the caller's
// QumaAllCapsRef at buf (any alignment); 1, or -1 with nothing written and
// error 6 (buf null, cbSize not the record's size) or 5 (unknown token).
int ApiReferAllCaps(DriverContext* ctx, void* buf);
// The record of a live token, or null.
const uint8_t* ApiFindAllCaps(uint32_t token);

// ---------------------------------------------------------------- api_support.cpp: small services of the commands

// Stores the feature node of the item's property-page control in its control record; answers it, or null.
const ModelNode* ApiBindItemControlNode(uint16_t itemId, DriverContext* ctx);
// 1 when the settings INI holds stamp number 256 (a kind under its section).
BOOL ApiHasApiStamp(DriverContext* ctx);
// ANSI name to wide (at most cch - 1 characters and the NUL); 0 for null, empty or too long.
BOOL ApiWidenPrinterName(const char* name, WCHAR* out, int cch);

// ---------------------------------------------------------------- api_support.cpp: feature nodes, choices, probes
//
// What the capability and status commands share on a session's context. No
// locks; nothing here opens the printer (callers hold it open).

// ObjectAdjustItemTable: {dialog, control, item, text, line, image} per row,
// ended by a row whose item is 0. The per-object item of a colour item for
// the object in qdmAdjustObject (0 text, 1 line, 2 image).
struct ApiObjectAdjustRow {
    uint16_t dialog;
    uint16_t control;
    uint16_t item;
    uint16_t objectItem[3];  // text, line, image
};
const ApiObjectAdjustRow* ApiGetObjectAdjustItemTable();  // 17 rows and the end row

// The node that stands for the item: the feature node of the control of its
// item-to-control row when that control lies on a document or nested-sheet
// page whose own feature is not disabled; else the item's active node. Null
// when neither exists.
const ModelNode* ApiFindFeatureNode(uint16_t itemId, DriverContext* ctx);
// The choice value of the item's PickOne choice whose in-use enumerator
// entry holds code; 0 when none (no node, not PickOne, no choices, a choice
// without enumerator entry, no match).
uint16_t ApiFindChoiceByCode(DriverContext* ctx, uint16_t itemId, uint32_t code);
// Choice lists of the item's active PickOne node, in model order. Flags bit 0
// (API_LIST_USABLE_ONLY) passes over choices the rules exclude or grey.
// Answers the count (codes written to out when given), or -1: no node, not
// PickOne, no choices, a choice without in-use enumerator entry, or nothing
// counted. The lists come from the read-only model, so a count asked first
// stays right for the fill that follows while the values are not changed.
constexpr uint32_t API_LIST_USABLE_ONLY = 0x1;
int32_t ApiListChoiceValues(DriverContext* ctx, uint16_t* out, uint16_t itemId, uint32_t flags);
int32_t ApiListAllChoiceValues(DriverContext* ctx, uint16_t* out, uint16_t itemId);  // flags 0
// The same walk; each counted choice's UI string (its value is the string id,
// completed with the current values) into the next slot of slotChars WCHARs.
int32_t ApiListChoiceTexts(DriverContext* ctx, WCHAR* out, int32_t slotChars, uint16_t itemId, uint32_t flags);
int32_t ApiListAllChoiceTexts(DriverContext* ctx, WCHAR* out, int32_t slotChars, uint16_t itemId);  // flags 0

// The caller's record against the row's structure version: 0 when the record
// is not newer, else 2 for version mode 2 and 1 for any other; 2 for null.
constexpr int API_VERSION_OK = 0;
constexpr int API_VERSION_NEWER = 1;
constexpr int API_VERSION_ASK = 2;
int ApiCheckRecordVersion(uint32_t statusId, const void* record, uint32_t rowVersion, int versionMode);
// 1 for status ids 14 and 15 while qdmFuncSelectMargin is on.
BOOL ApiIsMarginCommand(DriverContext* ctx, uint32_t statusId, const void* record);
// The per-object item of the first ObjectAdjustItemTable row of the item for
// object (0..2); the item itself when no row has it or object is out of range.
uint16_t ApiMapValueByTable(DriverContext* ctx, uint16_t itemId, int32_t object);
// ApiMapValueByTable for qdmAdjustObject while qdmAdjustMode is 1, else itemId.
uint16_t ApiMapAdjustValue(DriverContext* ctx, uint16_t itemId);
// 1 while qdmUseUserMacro is on and qdmUserPrintMacro is 160 (the interface's own list).
BOOL ApiIsOwnQualityListSelected(DriverContext* ctx);
// 1 when the first holding alert of the item's active feature shows the
// message whose text is string messageId. With trial the item takes value
// (a stored value) for the test and gets its former value back in every case.
BOOL ApiIsAlertMessage(DriverContext* ctx, uint16_t itemId, uint16_t messageId, int64_t value, BOOL trial);

// Colour-matching profiles of the settings: their number (0 when none or no
// context), and the name of entry index into out (cchOut WCHARs, cut to fit;
// the entry is loaded into its items on the way). 1, or 0 with out emptied
// when the name control or its item is missing.
int32_t ApiGetCmmEntryCount(DriverContext* ctx);
BOOL ApiGetCmmEntryName(DriverContext* ctx, int32_t index, WCHAR* out, int32_t cchOut);

// 1 while qdmTSE is set; the user test adds qdmAdmin 0.
BOOL ApiIsTerminalServerSession(DriverContext* ctx);
BOOL ApiIsTerminalServerUser(DriverContext* ctx);
void ApiSetOsKindItem(DriverContext* ctx);  // qdmOSKind := 2

// OptRecomputePaper with step (every caller passes 1).
BOOL ApiRunPaperStep(DriverContext* ctx, uint32_t step);
// Re-derives resolution, source and output paper geometry from the device
// mode; 1 when device condition 863 then holds (the change must be refused).
BOOL ApiSyncPaperGeometry(DriverContext* ctx);

// 1 when path names a file that exists or can be created: a missing file is
// made with create-new and removed again, a missing last folder is made and
// removed again; a create-new that finds the file already there counts as
// good. A file the probe did not create is never opened for writing. For a
// good path the full path goes to fullPath (cbFullPath bytes, ANSI, cut on a
// character boundary) when fullPath is given. 0 otherwise (fullPath emptied).
BOOL ApiProbeWritablePath(const char* path, char* fullPath, size_t cbFullPath);
// Stores the item's current value under "qdmAction" of the item's section of
// iniPath as a 16-bit unsigned value, then gives the record back its own key
// and kind. Answers what StgWriteItem answered.
BOOL ApiWriteItemAsAction(DriverContext* ctx, ItemRecord* item, const WCHAR* iniPath);

// ---------------------------------------------------------------- api_availability.cpp: rules, API INI switches, job fields, paper

// Flags of the usability tests.
constexpr uint32_t API_USABLE_NOT_EXCLUDED = 0x1;
constexpr uint32_t API_USABLE_NOT_GREYED = 0x2;
// Bits of "QUMAAPIFunc1".
constexpr uint32_t API_FUNC1_STAMP_KIND_128 = 0x1;    // capability 30 offers stamp kind 128, status 16 takes it
constexpr uint32_t API_FUNC1_COLOUR_MODE_255 = 0x2;   // capability 61 appends 255
constexpr uint32_t API_FUNC1_CAPS57 = 0x4;            // the answer of capability 57
constexpr uint32_t API_FUNC1_PAGE_SEPARATION = 0x200; // capability 118, status 73

// 1 when the model has the feature, ApiFindFeatureNode finds its node and,
// as flags ask, the rules neither exclude (0x1) nor grey (0x2) value (0: the
// feature as a whole).
BOOL ApiIsChoiceUsable(DriverContext* ctx, uint16_t featureId, uint32_t value, uint32_t flags);
// 1 when the feature's active node exists, some dialog has a control for its
// symbol and the rules do not exclude the feature as a whole.
BOOL ApiIsFeatureUsable(DriverContext* ctx, uint16_t featureId);
// The same with the control looked for in dialogId only.
BOOL ApiIsFeatureOnDialog(DriverContext* ctx, uint16_t featureId, uint16_t dialogId);
// 1 when the dialog has the control, the control a symbol, and the rules of
// that symbol neither exclude (flags 0x1) nor grey (0x2) it; a symbol without
// rules entry counts as both.
BOOL ApiIsControlUsable(DriverContext* ctx, uint16_t dialogId, uint16_t controlId, uint32_t flags);
// The integer of key in section of the printer's API INI, read now; 0 when
// absent or when the file cannot be named.
int32_t ApiReadApiIniFlags(HANDLE printer, const WCHAR* section, const WCHAR* key);
// Bits of "QUMAAPIFunc1" read through the context's printer: 0 or 1.
BOOL ApiTestFunc1Bit0(DriverContext* ctx);
BOOL ApiTestFunc1Bit1(DriverContext* ctx);
BOOL ApiTestFunc1Bit2(DriverContext* ctx);
BOOL ApiTestFunc1Mask(DriverContext* ctx, uint32_t mask);
// Job-control fields between the module and their items (StgReadJobFields /
// StgWriteJobFields with the same mask); their answers.
constexpr uint32_t API_JOB_FIELDS_DEVMODE = 0x389F;  // every field but the telephone ones
DWORD ApiReadJobFields(DriverContext* ctx, uint32_t fieldBits);
DWORD ApiWriteJobFields(DriverContext* ctx, uint32_t fieldBits);
// A stamp file for a stamp kind: kind 2 a full path of a bitmap file whose
// header size at byte 14 is 40; kind 3 an existing full path with the
// extension "qpo"; any other kind 0.
BOOL ApiCheckStampFile(DriverContext* ctx, uint32_t kind, const char* path);
// Duplex types 1, 2 and 3: the binding edges without booklet.
BOOL ApiIsPlainBindingType(int32_t duplexType);
// Refreshes the paper geometry from the device mode (it stays refreshed); 1
// at 600 dpi, or when the destination and the scaled source paper both fit
// the small limit.
BOOL ApiPaperFitsAtResolution(DriverContext* ctx);
// Re-derives the paper geometry items from the device mode at the start of
// the value block: the resolution from qdmDstResolutionW, the source paper
// from dmPaperWidth/Length when dmFields names both, else from dmPaperSize,
// the output paper from qdmOutPaperSize.
void ApiRefreshPaperGeometry(DriverContext* ctx);
// 1 when the settings must be lowered to 600 dpi (machine id 130 only).
BOOL ApiNeedsLowResolution(DriverContext* ctx);
// Status 7's custom paper: dmPaperSize := the u32 at 4, dmPaperWidth and
// dmPaperLength := the low 16 bits of the u32 at 8 and 12; dmFields gains
// DM_PAPERWIDTH | DM_PAPERLENGTH and loses DM_PAPERSIZE.
void ApiSetCustomPaperFields(DriverContext* ctx, const void* record);

// ---------------------------------------------------------------- api_text_checks.cpp: texts from callers, font test

// The characters no file name may hold: \ / : ; , * ? " < > | (double-byte
// characters of the ANSI code page are passed over whole).
// 1 when no character of text is forbidden ("\" allowed when allowBackslash); 0 for null.
BOOL ApiCheckNameChars(const char* text, BOOL allowBackslash);
// ApiCheckNameChars without "\": 1 for an empty name, 0 for null.
BOOL ApiIsValidFileName(const char* name);
// ApiCheckNameChars of the path without its drive ("X:"), "\" allowed.
BOOL ApiCheckPathChars(const char* path);
// The text behind the last "\", or the path itself; null for null.
const char* ApiGetLeafName(const char* path);
// The text behind the last "." of the leaf and its length; the path itself
// and 0 when the path has no "\" or the leaf no dot.
const char* ApiGetExtension(const char* path, size_t* length);
// 1 for a path with a "\", a valid leaf and the extension "qpo" in any case.
BOOL ApiIsOptionFilePath(const char* path);
// 1 when a single-byte character of text equals byte (trail bytes never match).
BOOL ApiTextHasByte(const char* text, char byte);
// 1 when a TrueType family of that name (case-sensitive; vertical "@" faces
// passed over) is installed on the machine.
BOOL ApiIsFontInstalled(DriverContext* ctx, const char* faceName);

// ---------------------------------------------------------------- api_status_core.cpp: the status setting core
//
// QUMADrvSetStatus hands every supported id to ApiSetStatusCore. A set is
// all or nothing for the device-mode part of the value block (its first
// 1,236 bytes), value section 3 and the chapter array; section 2, files,
// printer data and job-control fields that a handler wrote stay. Set and
// confirm handlers are called as handler(ctx, id, record, versionMode) and
// answer 1 (done) or anything else (refused, the reason in the last error).

// Bytes of the change bitmap at the current level: 32 below level 6, else 64.
uint32_t ApiChangeBitmapBytes();

// The core: 0 = set; the row's structure version = set although the record is
// newer than the row (any versionMode but 2), or nothing set (versionMode 2
// with a newer record); -1 = refused or failed, the reason in the session's
// last error (2, 5, 7, 100, 1000, 1002 or the handler's own), every value
// rolled back and the change bitmap (may be null) zeroed.
int32_t ApiSetStatusCore(DriverContext* ctx, uint32_t id, void* record, uint8_t* changeBits, int32_t versionMode);
// The same with a given row in place of the status table's (tests, and ids
// whose row the caller already holds). row must not be null.
int32_t ApiSetStatusCoreRow(DriverContext* ctx, const ApiCommandRow* row, void* record, uint8_t* changeBits,
                            int32_t versionMode);

// Where the core finds the status rows (the ids it sets, and the rows of the
// change matrix and bitmap): ApiFindStatusRow unless a test names its own
// table; null goes back to ApiFindStatusRow.
typedef const ApiCommandRow* (*ApiStatusRowLookup)(uint32_t id);
void ApiSetStatusRowLookup(ApiStatusRowLookup lookup);

// With an initial-values snapshot in the work area: the snapshot takes the
// current values (font copies renewed) and the change matrix is refreshed.
void ApiPrepareStatusChange(DriverContext* ctx);
// Refills the session's change matrix from the rules as they stand: rows of
// the enabled status rows of the current level (never more rows than the
// matrix holds). Answers the highest status id of the current level, 0
// without work area or matrix.
uint32_t ApiRefreshStatusChangeMatrix(DriverContext* ctx);
// The rules after a set (primary item, rules by id), the stored print
// method, the user paper, the merge of dependent items and the change
// bitmap against the initial snapshot. 1, or 0 when the chapter copy cannot
// be had (nothing further done, qdmUIModeChange put back); without an
// initial snapshot it does nothing and answers 1.
BOOL ApiApplyStatusChange(DriverContext* ctx, const ApiCommandRow* row, const void* record, uint8_t* changeBits);
// The user-paper step of ApiApplyStatusChange: brings the public device mode
// up to date from the items and keeps the user paper size (for status 7 with
// paper 256, the record's size at 8 and 12). A size beyond 32760, or one the
// set marked with qdmFuncSelectFreeShortOver, leaves dmPaperWidth and
// dmPaperLength 0 with DM_PAPERSIZE alone in dmFields and the flag on: the
// 16-bit fields never get a cut size.
void ApiApplyUserPaper(DriverContext* ctx, uint32_t id, const void* record);

// The list operation's arguments: numeric words in and out, and the typed
// references (op 1 the text buffer, op 6 the two chapter arrays).
struct ApiListArgs {
    uint32_t words[6];
    WCHAR* text;                  // op 1: the name, cut to textCch - 1 characters
    uint32_t textCch;
    const ChapterEntry* chaptersA;  // op 6, with the entries each array holds
    const ChapterEntry* chaptersB;
    uint32_t countA;
    uint32_t countB;
};
// Operations on the colour-matching profiles and the chapter list:
constexpr uint32_t API_LIST_CMM_COUNT = 0;       // out w0 = profile count
constexpr uint32_t API_LIST_CMM_NAME = 1;        // in w0 = index, text; out text
constexpr uint32_t API_LIST_CHAPTER_MERGE = 2;   // in w0 first page, w2 last page or 0; out w3 0 merged, 1 refused
constexpr uint32_t API_LIST_CHAPTER_DELETE = 3;  // in w0 index; out w1 0 done, 1 failed
constexpr uint32_t API_LIST_CHAPTER_CLEAR = 4;   // out w0
constexpr uint32_t API_LIST_CHAPTER_READ = 5;    // in w0 index; out w1 page, w2 kind, w3 tray, w4 print, w5 last page
// in chaptersA, chaptersB and their counts; out w2 = 1 when their first
// wdmChapterNum entries differ, or when either holds fewer entries than that
constexpr uint32_t API_LIST_CHAPTER_DIFFER = 6;
// 1 when done, 0 for an unknown operation or a missing target.
BOOL ApiListOperation(DriverContext* ctx, uint32_t op, ApiListArgs* args);

// Snapshots: zeroed GlobalAlloc copies, or null when memory runs out. A
// restore copies back when restore is not 0 and frees the copy in every case.
uint8_t* ApiSnapshotDevmode(DriverContext* ctx);        // the first OptGetDevmodeSize bytes
void ApiRestoreDevmodeSnapshot(DriverContext* ctx, uint8_t* copy, BOOL restore);
uint8_t* ApiSnapshotWorkValues(DriverContext* ctx);     // value section 3
void ApiRestoreWorkValues(DriverContext* ctx, uint8_t* copy, BOOL restore);
// The whole chapter array (*count entries, at least wdmChapterMax + 1);
// null without work area or memory. A context without array gets an empty
// copy of wdmChapterMax + 1 entries.
ChapterEntry* ApiSnapshotChapters(DriverContext* ctx, uint32_t* count);
// Copies count entries back (entries the array grew by since are emptied)
// when restore is not 0; frees the copy.
void ApiRestoreChapters(DriverContext* ctx, ChapterEntry* copy, uint32_t count, BOOL restore);


// ---------------------------------------------------------------- api_devmode_steps.cpp: device-mode steps of the commands

// The full merge of the option model: of devmode (flags 0x2220000A), or of a
// zeroed copy of the context's own device mode (flags 0x2260000A); a user
// paper of the merged device mode (both length and width fields and values)
// is kept; then the transacts of the media-type feature run. 0 when the copy
// cannot be had (nothing merged), else 1.
BOOL ApiMergeDevmodeKeepPaper(DriverContext* ctx, const DEVMODEW* devmode);
// A user paper in dm: both length and width fields announced and non-zero,
// read only from a device mode whose dmSize covers them. Null: FALSE.
BOOL ApiHasUserPaper(const DEVMODEW* dm);
// Puts a user paper back into the context's device mode after a merge or
// reset derived the paper from its code: the sides as the merge takes them
// (within the custom-size limits, OptClampCustomPaperSides), the length and
// width fields set and the paper-size field cleared. The paper geometry is
// the caller's to refresh. Null context or value block: nothing.
void ApiPutBackUserPaper(DriverContext* ctx, short length, short width);
// ApiMergeDevmodeKeepPaper with qdmAdjustMode off for the merge, the detail
// values of greyed finishing features (duplex, staple, punch, fold) kept,
// and dmCollate following qdmFuncSelectSort. Answers as the merge.
BOOL ApiMergeKeepingFinishing(DriverContext* ctx, const DEVMODEW* devmode);
// qdmShiftDir to its model default; the margin, header-footer, edge-corner,
// crop and creep items to 0.
void ApiClearMarginItems(DriverContext* ctx);
// The transacts of qdmDstResolutionBoth's feature with wdmCtrlWorkPrompt on.
void ApiRunResolutionTransacts(DriverContext* ctx);
// ApiClearMarginItems while qdmFuncSelectMargin is off.
void ApiEnsureMarginItems(DriverContext* ctx);

// ---------------------------------------------------------------- pjl_*.cpp: the PJL command base

constexpr int32_t PJL_SLOT_COUNT = 724;
constexpr uint16_t PJL_MIRRORED_ITEM_MAX = 722;  // items above live only in the slot table
constexpr size_t PJL_TOKEN_BYTES = 272;           // name and value buffers, NUL included
constexpr int32_t PJL_TEXT_STEP = 4096;

struct ExcHandle {
    DriverContext* context;  // mode 0x100000, no printer name
    HANDLE printer;
    int32_t slotCount;       // 724
    uint8_t* slotFlags;      // 1 = named by a base or update line
    int32_t* slotValues;
    int32_t baseLength;      // with the NUL; 0 = no base
    char* baseText;
    int32_t changeLength;    // with the NUL; 0 = none
    char* changeText;
};

// A growing 8-bit text; length counts no NUL, the text stays terminated.
struct PjlTextBuffer {
    int32_t capacity;
    int32_t length;
    char* text;
    int32_t failed;  // an append ran out of memory
};
BOOL PjlTextInit(PjlTextBuffer* buf);
void PjlTextFree(PjlTextBuffer* buf);
int PjlTextAppend(PjlTextBuffer* buf, const char* text);          // 0, or -1 (no memory)
int PjlTextAppendBytes(PjlTextBuffer* buf, const char* p, size_t n);
int PjlTextAppendByte(PjlTextBuffer* buf, char c);
// "@PJL SET " name " = " value " \r\n"
int PjlTextAppendLine(PjlTextBuffer* buf, const char* name, const char* value);

// pjl_lines.cpp: grammar, finding values
int ApiParsePjlLine(const char* text, char* name, char* value);
void ApiFindPjlValue(const char* text, const char* name, char* value);
// The value of the first line naming name into value (emptied otherwise); 1 when there is such a line.
int pjl_find_line(const char* text, const char* name, char* value);

// pjl_base.cpp: variables, slots, applying lines
const PjlVarRow* ApiFindPjlRow(ExcHandle* h, const char* name, uint64_t ops);
const PjlVarRow* ApiFindPjlRowByItem(uint32_t itemId, uint64_t ops, DriverContext* ctx);
int ApiSetPjlSlot(ExcHandle* h, uint32_t itemId, int32_t value);
int ApiPjlSlotDiffers(ExcHandle* h, uint32_t itemId, int32_t value);
BOOL ApiPjlSlotFlagged(const ExcHandle* h, uint32_t itemId);
int32_t ApiPjlSlotValue(const ExcHandle* h, uint32_t itemId);
int ApiRefreshPjlSlots(ExcHandle* h);
int ApiCheckPjlRequired(ExcHandle* h);
BOOL ApiIsPjlUpdateAllowed(ExcHandle* h, const PjlVarRow* row);
void ApiSetPjlItem(ExcHandle* h, uint32_t itemId, int32_t value, int mode);
void ApiApplyPjlValue(ExcHandle* h, const PjlVarRow* row, const char* name, const char* value, int mode);
int32_t ApiBindingToDuplexType(ExcHandle* h, int32_t value);
const ModelNode* ApiFindModelNodeForItem(DriverContext* ctx, uint32_t itemId, uint32_t variant);
BOOL ApiIsPjlValueOffered(DriverContext* ctx, const PjlVarRow* row, const PjlValueRow* value);
const PjlValueRow* ApiPjlRows(const PjlVarRow* row, int32_t* count);

// pjl_values.cpp: value texts
int32_t ApiFormatListValue(ExcHandle* h, const PjlVarRow* row, int32_t value, int32_t size, char* buffer);
int32_t ApiFormatNodeValue(DriverContext* ctx, const ModelNode* node, int64_t value, uint64_t type, int32_t size,
                           char* buffer);
BOOL ApiParseNodeValue(DriverContext* ctx, const ModelNode* node, uint64_t type, const char* text, int64_t* value);
int ApiGetPjlPrinterValue(DriverContext* ctx, const PjlVarRow* row, int32_t size, char* buffer, int32_t* needed);

// pjl_state.cpp: current state, diff, merge, change
int ApiWritePjlState(PjlTextBuffer* buf, ExcHandle* h);
int ApiDiffPjlLines(PjlTextBuffer* buf, const char* base, const char* current, const char* update);
int ApiMergePjlBase(PjlTextBuffer* buf, ExcHandle* h, const char* base, const char* current, const char* update);
int ApiAppendForceFeed(PjlTextBuffer* buf, ExcHandle* h, const char* update, int emit);
int ApiBuildPjlChange(ExcHandle* h, const char* update);
int ApiListPjlValues(ExcHandle* h, const PjlVarRow* row, const char* name, int32_t checkAllowed, PjlTextBuffer* buf);
int ApiTrialPjlValue(ExcHandle* h, const PjlVarRow* row, const PjlValueRow* value, const char* text);
// 1 when the model takes the value row of a value-list variable: with the
// items the row and the value row link, and the variable's own item (not
// for a default row or a special variable), written into the context as
// they stand, each of those values passes OptCheckItemValue (a choice of
// its feature that the rules do not exclude; an item without feature
// passes); a Boolean feature the rules exclude as a whole holds only 0.
// The context is put back before the answer. Used by applying a
// line and by the trial of a filtered list alike.
BOOL ApiIsPjlValueTaken(ExcHandle* h, const PjlVarRow* row, const PjlValueRow* value);
int64_t ApiClampPjlNumber(DriverContext* ctx, const PjlVarRow* row, int64_t value);

// exc_exports.cpp
int ApiResetExcContext(ExcHandle* h, int bidiQuery);
int ApiResetExcCommands(ExcHandle* h, int recreate);
void ApiClearExcChange(ExcHandle* h);

// ---------------------------------------------------------------- api_status_sets.cpp: the ordinary status commands
//
// Set and confirm handlers of the statuses whose records api_records.h lays
// out. A set handler answers 1 when the values were set, -1 when refused,
// with the last error it stored (the core presets 7); a confirm handler
// answers 1 when the record's values took effect after the rules ran, -1
// otherwise, and changes nothing. Handlers read the record by its accepted
// version (ApiGetAcceptedRecordVersion) and each text only within its field
// (no NUL inside the field: refused). One handler writes back into the
// caller's record: the header and footer set clears the flag bits above 2.

// The resolution kind of qdmDstResolutionW's feature: 1 a numeric feature
// without choices; 0 a list feature with choices; -1 otherwise (no node, a
// list without choices, a numeric feature whose item holds 0, another type).
int ApiGetResolutionKind(DriverContext* ctx);
// The trial of a function value: 1 when the status's on/off item is already
// on, or when with the on/off item := 1 and item := value (duplex
// synchronised, the on/off feature's transacts run, the values merged again)
// the on/off item stays on and the value still passes its check; 0 when not.
// The device-mode part is put back in every case. -1 (error 100 stored)
// when its copy cannot be made; 0 for a status without on/off item.
int ApiTrySetWithFunctionOn(DriverContext* ctx, uint32_t statusId, uint16_t itemId, uint32_t value);

// ---------------------------------------------------------------- api_devmode_exports.cpp: device-mode retrieval and quality data
//
// The flags of QUMADrvGetDevmode are values, not bit numbers: one operation,
// the first present of 1, 2 and 4 winning (flags 3 runs only the printer's
// defaults), plus optional steps. QUMADrvGetDevmodeEx passes flags holding
// 1, 2 or 4 on; otherwise only the value 8 is an operation.
constexpr int32_t API_DEVMODE_PRINTER_DEFAULTS = 0x1;
constexpr int32_t API_DEVMODE_DRIVER_DEFAULTS = 0x2;
constexpr int32_t API_DEVMODE_CURRENT = 0x4;
constexpr int32_t API_DEVMODE_MERGE = 0x8;                 // the Ex form: merge the caller's device mode
constexpr int32_t API_DEVMODE_DEVICE_QUERY = 0x10;         // operations 1 and 2: flags INI and printer query
constexpr int32_t API_DEVMODE_PRINT_NOTIFICATION = 0x20;   // from level 10
constexpr int32_t API_DEVMODE_PRESET_REFRESH = 0x40;       // from level 11

// qdmUIModeChange and the present UI mode to 0, the pending-update bit
// 0x4000000 cleared; unless flags holds 4: with 1 the user quality list is
// deselected (items 176, 179 := 0), else with 2 below level 6 the user
// quality colours are reloaded; then paper step 1.
void ApiResetDevmodeState(DriverContext* ctx, int32_t flags);
// While user quality list 0-7 is selected (qdmUseUserMacro 1, qdmUserPrintMacro
// 32-39): the list's four plane items, imported inside an undo level that is
// taken back, are written into the current values; nothing else changes.
void ApiReloadUserQualityColours(DriverContext* ctx);
// qdmOSKind := 2.
void ApiRefreshDevmodeEnvironment(DriverContext* ctx);
// api_session.cpp: items 95 and 96 take their model defaults when the model
// has no shift-margin ranges.
void ApiResetShiftItemsIfUnsupported(DriverContext* ctx);
// The operation of flags on a context whose printer is open (the caller
// reopens and closes it): the device mode (OptGetDevmodeSize bytes) copied
// to out when given, and its size; -1 with error 1 for no operation, error
// 100 when the driver defaults' new value block cannot be had (the values
// stay). A failed device query of flag 0x10 leaves error 200, 201 or 202 and
// the call succeeds.
int32_t ApiFillDevmode(DriverContext* ctx, int32_t flags, void* out);
// Flags 8 of the Ex form on an open context: devmodeIn merged (greyed
// finishing details and a user paper kept), the reset steps, the job-control
// fields read, the values merged once more; the size and the device mode to
// out when given. -1 with error 5 without devmodeIn.
int32_t ApiMergeCallerDevmode(DriverContext* ctx, const DEVMODEW* devmodeIn, void* out);
// exc_exports.cpp: the 8-bit layout ExcGetDriverDevmode hands out
// (QUMA_DRIVER_DEVMODEA_SIZE bytes at out): dmDeviceName the caller's printer
// name cut to 31 bytes and zero-filled, the fields from dmSpecVersion to
// dmFormName as they stand (dmSize 156), the form name converted to the ANSI
// code page on a character boundary, dmLogPixels to the end of the private
// part as they stand. 0 (nothing written) unless wide is a 220-byte
// DEVMODEW with a 1016-byte private part.
BOOL ApiWideToAnsiDevmode(const DEVMODEW* wide, const char* printerName, QumaDevmodeA* out);

// ---------------------------------------------------------------- api_status_gets.cpp: the status queries
//
// QUMADrvGetStatus hands every supported id to ApiGetStatusCore. A get
// handler is called as handler(ctx, id, record or null, callerVersion) and
// answers the bytes of the record for that version (0 to 824), or -1 with
// the session's last error set (the core presets 100). With a null record a
// handler answers only its size, after its level and capability tests. A
// handler writes only the fields of its record that it names; every other
// byte stays as the caller gave it.

// The caller's structure version against the row's: 0 when the caller's is 0
// or equal, 1 when lower, 2 when higher.
int ApiCompareStructVersion(uint32_t id, uint32_t rowVersion, uint32_t callerVersion);
// The query core: row lookup (none: error 100; disabled: error 2; no get
// handler: -1 with no error stored), the printer reopened for the call
// (error 100 when it cannot be), the last error saved and 100 stored, a
// caller version above the row's refused (error 6), the handler run, the
// record's version word stamped (the caller's version when it is lower than
// the row's, else the row's), the saved last error put back unless the
// handler answered -1, the printer closed. Answers the handler's result or
// -1. Caller version 0 is a size query: the handler runs as for version 1
// without a record, so the answer is version 1's size (or its refusal) and
// nothing of the caller's record is written.
int32_t ApiGetStatusCore(DriverContext* ctx, uint32_t id, void* record, uint32_t callerVersion);
// The same with a given row (tests). row must not be null.
int32_t ApiGetStatusCoreRow(DriverContext* ctx, const ApiCommandRow* row, void* record, uint32_t callerVersion);
// The record size of a query of a status with a version table (7, 8, 10, 14,
// 16, 19, 28, 47, 56, 67) for the caller's version (0 read as 1): the
// version's size; -1 with error 6
// when the status lacks the version or its lowest level lies above the
// current level. Version 1 of status 56 is answered at every level.
int32_t ApiQueryRecordSize(DriverContext* ctx, uint32_t statusId, int32_t version);
// The version a getter fills: the caller's, 0 read as 1.
inline int32_t ApiQueryFillVersion(int32_t version) { return version == 0 ? 1 : version; }

// ---------------------------------------------------------------- api_status_paper.cpp: paper, settings file, copy protection, presets, chapters

// 1 when a user paper of width and length (display units) lies within the
// smallest and largest user size, both ends included: capabilities 14 and 13
// below interface level 16, 125 and 124 from it. 0 for a width or length of 0.
BOOL ApiIsUserSizeInRange(DriverContext* ctx, uint32_t width, uint32_t length);
