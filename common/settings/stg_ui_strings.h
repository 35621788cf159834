// Resource strings of the user interface and the labels completed from them.
//
// Every text the driver shows or reports comes from the UI resource module,
// a language-specific module in the driver directory. A context loads it
// once (ctx->uiModule); strings are loaded from it by id, and some labels are
// completed with the current values of the options they stand for: a custom
// paper size gets its size and unit, an output tray its name, a custom media
// its user-given name, a size-range text its limits. Numbers are shown with
// the decimal comma of the user's language where it writes one.
//
// Texts from the module and from items are outside input here: every
// completion is bounded by the caller's buffer size, and a label used as a
// format only ever has its "%s" fields filled by this unit (no format string
// from the module reaches a printf-style formatter).
#pragma once

#include <cstdint>

#include "option/opt_context.h"
#include "windef.h"
#include "winbase.h"

// Kinds of completion of the label table.
enum UiLabelKind : uint32_t {
    UI_LABEL_NONE = 0,
    UI_LABEL_OUTPUT_TRAY = 1,   // ":" and the output tray's name (items 1453-1461)
    UI_LABEL_CUSTOM_SIZE = 2,   // "(w x l" with the unit name and ")"
    UI_LABEL_UNIT_NAME = 3,     // the name of the current display unit
    UI_LABEL_CMM_ENTRY = 4,     // the colour-matching module writes its entry's name (event 16)
    UI_LABEL_SIZE_RANGE = 5,    // a format whose two "%s" receive the minimum and maximum
    UI_LABEL_CUSTOM_MEDIA = 6,  // the user's name of a custom media (items 1512-1527)
};

// String ids the completions use.
constexpr uint32_t UI_STRING_USER_SIZE_FIRST = 109;   // 109-118: the ten user sizes
constexpr uint32_t UI_STRING_CUSTOM_PAPER = 752;      // the custom paper size (also 13379)
constexpr uint32_t UI_STRING_CUSTOM_PRINT = 753;      // the custom print size (also 13383)
constexpr uint32_t UI_STRING_UNIT_MM = 153;
constexpr uint32_t UI_STRING_UNIT_INCH = 154;
// Longest unit name, in characters without the terminator.
constexpr int32_t UI_UNIT_NAME_CCH = 16;

// The kind of a string id's row of the label table (UI_LABEL_NONE without a
// row) and, for the kinds that have one, the row's item (else 0).
UiLabelKind StgGetUiLabelKind(uint32_t stringId, uint16_t* outItem);

// The context's UI resource module: loads OptGetResourceModulePath with
// LoadLibraryW the first time and keeps the handle in ctx->uiModule. Answers
// the handle, or null (no context, no path, or the load failed; the next call
// tries again).
HMODULE StgGetUiResourceModule(DriverContext* ctx);

// FreeLibrary of each module handle the context holds (uiModule, uiModule2),
// then both are cleared, so a second call frees nothing. Answers ctx.
DriverContext* StgFreeContextModules(DriverContext* ctx);

// dst := "" then, when the resource module is available, the string (cut to
// size - 1 characters); with decorate, the library's completion registered
// with StgSetUiStringExpander completes it, or StgDecorateUiString when none
// is registered. Nothing is written for a null dst or a size below 1.
void StgLoadUiString(DriverContext* ctx, uint32_t stringId, WCHAR* dst, int32_t size, BOOL decorate);

// A library's own completion of decorated strings (the interface library's
// page engine): completes text (size characters with the terminator) in
// place, never past size.
typedef void (*StgUiStringExpander)(DriverContext* ctx, int32_t stringId, WCHAR* text, int32_t size);
// Sets the process-wide completion (null: the label table below). Answers
// the previous one.
StgUiStringExpander StgSetUiStringExpander(StgUiStringExpander expander);

// Whether StgLoadUiString with decorate gives the resource module's string
// alone, whatever the context: no completion is registered and the label
// table has no row for the string id.
BOOL StgIsPlainUiString(uint32_t stringId);

// A control's caption shown as a name (in a list, a summary or a report)
// without its mnemonic markers, in place: "&&" becomes "&", a lone "&" is
// taken out and the letter it marks stays. Nothing for a null text.
void StgStripMnemonic(WCHAR* text);

// Completes the label in buffer (size characters with the terminator) by its
// row in the label table; a string id without a row stays as it is. The
// completed label is cut to size - 1 characters.
void StgDecorateUiString(DriverContext* ctx, uint32_t stringId, WCHAR* buffer, int32_t size);

// Labels the custom paper cache entry index (0-11) with string stringId,
// completed: a user-size string (109-118) goes into the entry's label and
// default name as ANSI text (at most 63 bytes, never splitting a double-byte
// character); any other string into the label as wide text of at most 31
// characters and a terminator. Nothing happens without the entry.
void StgLabelFreeSizeEntry(DriverContext* ctx, uint32_t index, uint32_t stringId);

// value / scale with as many decimals as scale has factors of ten (0 to 4;
// any other count: the plain value), then the decimal comma of the user's
// language (ctx may be null: a point). dst holds at least
// UI_SCALED_NUMBER_CCH characters. A negative value is shown with its sign in
// front of the whole number ("-0.7").
constexpr int32_t UI_SCALED_NUMBER_CCH = 16;
void StgFormatScaledNumber(WCHAR* dst, int32_t scale, int32_t value, DriverContext* ctx);

// Every "." from the end of text back to the last "(" (or the whole text
// without one) becomes ",". A null text is ignored.
void StgUseDecimalComma(WCHAR* text);

// Opens a bitmap file for reading (the path in ANSI, at most 259 bytes) and
// checks its information header size (the four bytes at offset 14). Answers 1
// with the file open in *out, positioned after those bytes, when they hold 40;
// else 0 with the file closed and *out = HFILE_ERROR.
int StgOpenBitmapFile(const WCHAR* path, HFILE* out);
