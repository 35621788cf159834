// The statuses of the paper, the settings file, the copy protection, the
// presets and the chapters: their set and confirm handlers and their queries.
//
// Set handlers follow the ordinary ones (api_status_sets.cpp): every value
// of the caller's record is checked against the model before the items are
// written; the status core has preset error 7, reloaded the stored values,
// runs the rules afterwards and rolls the device mode, value section 3 and
// the chapter list back when a handler or its confirmation refuses. Files the
// handlers write (the stored sections after a settings file, the chapter
// keys) are not taken back. Two handlers write into the caller's record: the
// paper set swaps a user width and length so the width is the shorter.
//
// Queries write only the fields they name; texts go into their fixed ANSI
// fields cut on a character boundary of the ANSI code page and terminated
// inside the field. A query answers the record size of the caller's
// version, or -1 with the session's last error.

#include <cstring>
#include <iterator>
#include <utility>

#include "api.h"
#include "api_item_access.h"
#include "api_records.h"
#include "model/mdl_query.h"
#include "option/opt_checks.h"
#include "option/opt_devmode.h"
#include "option/opt_helpers.h"
#include "option/opt_mod_handlers.h"
#include "option/opt_undo.h"
#include "settings/settings.h"
#include "settings/stg_restore.h"
#include "settings/stg_user_lists.h"

namespace {

using api_item::get;
using api_item::is_on;
using api_item::ok;
using api_item::put;
using api_item::refuse;

// ---------------------------------------------------------------- item and record access

// The value check of the item's active feature (VALUE_CHECK_*); VALUE_CHECK_INVALID without item.
uint32_t value_check(DriverContext* ctx, uint16_t itemId, uint32_t value) {
    // The active item is looked up on each call, because the check depends on which feature of the
    // model now carries the id.
    ItemRecord* item = OptFindItem(ctx, itemId);
    return item != nullptr ? OptCheckValueForItem(item, itemId, value, ctx) : VALUE_CHECK_INVALID;
}
uint32_t u32(const void* rec, ApiRecField f) { return ApiRecGetU32(rec, f); }
void put_u32(void* rec, ApiRecField f, uint32_t v) { ApiRecPutU32(rec, f, v); }

constexpr int kTextChars = 264;
// OptGetItemText is handed no buffer length, so each buffer filled by item_text must have this
// size; a wider text item means raising it first.
constexpr uint32_t kItemTextChars = 1100;  // more than any text item's width

// Exact comparison, case included. When one text ends first, its NUL is compared with the other's
// character, so "ab" against "abc" returns false at the third position and neither pointer runs
// past its end.
bool texts_equal(const WCHAR* a, const WCHAR* b) {
    for (; *a != 0 || *b != 0; ++a, ++b)
        if (*a != *b) return false;
    return true;
}
// The item's text into out (kItemTextChars); empty for a missing item.
void item_text(DriverContext* ctx, uint16_t itemId, WCHAR* out) {
    // Terminated before anything can return, so a missing item and an item of a non-text type both
    // read as an empty text.
    out[0] = 0;
    const ItemRecord* item = OptFindItem(ctx, itemId);
    if (item == nullptr || !ItemKindIsText(ItemTypeKind(item->type))) return;
    OptGetItemText(ctx, item, out);
    out[kItemTextChars - 1] = 0;
}
bool item_text_empty(DriverContext* ctx, uint16_t itemId) {
    WCHAR text[kItemTextChars];
    item_text(ctx, itemId, text);
    return text[0] == 0;
}
// 1 when the item's text equals the record field's text.
bool item_text_is(DriverContext* ctx, uint16_t itemId, const void* rec, ApiRecField f) {
    WCHAR want[kTextChars];
    WCHAR have[kItemTextChars];
    // A record field that cannot be converted counts as unequal. The texts are compared whole, so
    // any shortening on the way into the item makes the confirmation fail.
    if (!ApiRecGetWideText(rec, f, want, kTextChars)) return false;
    item_text(ctx, itemId, have);
    return texts_equal(want, have);
}
// False means only that the active model has no such item; the outcome of the store itself is not
// reported.
bool put_wide(DriverContext* ctx, uint16_t itemId, const WCHAR* text) {
    ItemRecord* item = OptFindItem(ctx, itemId);
    if (item == nullptr) return false;
    OptSetItemText(ctx, item, text);
    return true;
}
// The item := the record field's text (cut to the item's width by the store).
bool put_text(DriverContext* ctx, uint16_t itemId, const void* rec, ApiRecField f) {
    WCHAR text[kTextChars];
    return ApiRecGetWideText(rec, f, text, kTextChars) && put_wide(ctx, itemId, text);
}
// The item's text into a record field (cut on a character boundary, terminated).
void get_text(DriverContext* ctx, uint16_t itemId, void* rec, ApiRecField f) {
    WCHAR text[kItemTextChars];
    item_text(ctx, itemId, text);
    ApiWideToAnsiSlot(static_cast<char*>(rec) + f.offset, f.size, text);
}

// ---------------------------------------------------------------- texts read from INI files

// Each backslash-"n" pair of text becomes CR LF, within cch characters (the NUL included).
void expand_line_breaks(const WCHAR* text, WCHAR* out, size_t cch) {
    // n counts the characters written, and the loop condition keeps one place free for the NUL. A
    // backslash at the very end of the text is copied as it is, because the character after it is
    // the NUL and not an "n".
    size_t n = 0;
    for (const WCHAR* p = text; *p != 0 && n + 1 < cch; ++p) {
        if (p[0] == TEXT('\\') && p[1] == TEXT('n')) {
            // The pair needs two places plus the NUL. With cch 10 and n 8 the copy stops here, so
            // a CR is not stored without its LF; with n 7 the pair fills places 7 and 8 and the
            // NUL goes to 9.
            if (n + 2 >= cch) break;
            out[n++] = TEXT('\r');
            out[n++] = TEXT('\n');
            // Steps over the "n"; the loop's own step takes the backslash.
            ++p;
        } else {
            out[n++] = *p;
        }
    }
    out[n] = 0;
}

// The name and comment keys of a section of an INI file into the preset
// fields of a settings record: at most 37 and 513 characters read, each
// field's bytes the limit of its converted text.
void put_preset_texts(void* rec, const WCHAR* file, const WCHAR* section, const WCHAR* nameKey,
                      const WCHAR* commentKey) {
    WCHAR name[SET_PRESET_NAME.size + 1] = {};
    WCHAR comment[SET_PRESET_COMMENT.size + 1] = {};
    // Two characters are replaced by two, so the expanded text is no longer than the comment read
    // and this buffer does not cut it.
    WCHAR expanded[2 * SET_PRESET_COMMENT.size + 1] = {};
    // A missing key or section yields the empty default, so the record's fields are overwritten
    // with empty texts and do not keep the caller's bytes. The length passed includes the NUL,
    // hence the extra character.
    GetPrivateProfileStringW(section, nameKey, TEXT(""), name, SET_PRESET_NAME.size + 1, file);
    GetPrivateProfileStringW(section, commentKey, TEXT(""), comment, SET_PRESET_COMMENT.size + 1, file);
    expand_line_breaks(comment, expanded, std::size(expanded));
    char* bytes = static_cast<char*>(rec);
    ApiWideToAnsiSlot(bytes + SET_PRESET_NAME.offset, SET_PRESET_NAME.size, name);
    ApiWideToAnsiSlot(bytes + SET_PRESET_COMMENT.offset, SET_PRESET_COMMENT.size, expanded);
}

// The settings-file path of the record as a full path of an existing file; 0 when not.
bool settings_file_path(const void* rec, WCHAR* path) {
    // The tests run in this order because path holds a text only after the conversion succeeded. A
    // full path is required since the INI functions look for a bare file name in the Windows
    // directory, not where the caller meant. The caller's buffer must hold MAX_PATH + 1
    // characters.
    return ApiRecGetWideText(rec, SET_FILE_PATH, path, MAX_PATH + 1) && path[0] != 0 && StgIsFullPath(path) &&
           StgFileExists(path);
}

// ---------------------------------------------------------------- status 1: settings file

// The section of a settings file that an import reads: the driver's when the
// file has a header there, else the printer's.
const WCHAR* import_section(DriverContext* ctx, const WCHAR* path) {
    // The default "*" tells a missing key from a present one. A file with RstVersion=2 under the
    // driver's name gives "2" and selects that section; without the key the probe reads "*" and
    // the printer's name is used. An empty value has length 0 and also falls through to the
    // printer.
    const WCHAR* driver = OptGetDriverName(ctx);
    WCHAR probe[16] = {};
    if (driver != nullptr && driver[0] != 0 &&
        GetPrivateProfileStringW(driver, TEXT("RstVersion"), TEXT("*"), probe, std::size(probe), path) > 0 &&
        lstrcmpW(probe, TEXT("*")) != 0)
        return driver;
    // This may be null; both callers then go on with an empty section name.
    return OptGetPrinterName(ctx);
}

// Each mask goes to ApiWriteJobFields in a call of its own, in this order. 0x1 is not among them:
// it is the mask that the import reads with ApiReadJobFields just before.
constexpr uint32_t kJobFieldsWritten[] = {0x2, 0x4, 0x8, 0x10, 0x80, 0x800};

int set_settings_file(DriverContext* ctx, uint32_t, void* rec, int32_t) {
    const uint32_t method = get(ctx, ITEM_qdmPrnMethod);
    // A bare -1 leaves the error the status core has preset; refuse is used where the caller
    // should get a more specific one.
    if (method == 3 || method == 5 || method == 7) return -1;
    WCHAR path[MAX_PATH + 1];
    if (!settings_file_path(rec, path)) return refuse(ctx, QUMA_ERR_FILE);
    // With a locked setting the file is compared with the locked items before anything is
    // imported, so a file that disagrees is turned away while the model is still untouched.
    if (OptIsAnySettingLocked(ctx)) {
        const WCHAR* section = import_section(ctx, path);
        const size_t cch = section != nullptr ? static_cast<size_t>(lstrlenW(section)) + 1 : 1;
        // GPTR memory is zeroed, so a null section becomes an empty string of one character. The
        // copy belongs to this block and is freed before the result is tested, which covers both
        // ways out.
        WCHAR* copy = static_cast<WCHAR*>(GlobalAlloc(GPTR, cch * sizeof(WCHAR)));
        if (copy == nullptr) return refuse(ctx, QUMA_ERR_PRINTER);
        if (section != nullptr) lstrcpynW(copy, section, static_cast<int>(cch));
        const BOOL match = StgCheckLockedItemsMatch(ctx, path, copy, 0);
        GlobalFree(copy);
        if (!match) return -1;
    }
    // Marks the chapter data as prepared before the import starts; prepare_chapters clears the
    // same flag when it wants the data loaded afresh.
    if (ctx->work != nullptr) ctx->work->chaptersPrepared = 1;
    StgImportRestoreFile(ctx->printer, path, 0, ctx);
    // The file may carry margin values although the margin function is off after the import, so
    // they are cleared before the job fields are exchanged.
    if (!is_on(ctx, ITEM_qdmFuncSelectMargin)) ApiClearMarginItems(ctx);
    ApiReadJobFields(ctx, 0x1);
    for (uint32_t bits : kJobFieldsWritten) ApiWriteJobFields(ctx, bits);
    // Tested before the save below, so a mismatched file does not get its values into the stored
    // sections through this handler. The model has been changed by now, and putting it back is
    // left to the status core.
    if (OptGetRestoreResult(ctx) == RST_VERSION_MISMATCH) return refuse(ctx, QUMA_ERR_IMPORT);
    StgSaveSections3And1(ctx->printer, ctx);
    return 1;
}

// For the settings file: its record holds a path and no item values, so there is nothing to
// compare with the model, and the set handler has already judged the import.
int confirm_always(DriverContext*, uint32_t, void*, int32_t) { return 1; }

int get_settings_file(DriverContext* ctx, uint32_t, void* rec, int32_t) {
    // A null record asks for the size alone, so it is answered before the path is read from it.
    if (rec == nullptr) return static_cast<int>(SET_RECORD_BYTES);
    WCHAR path[MAX_PATH + 1];
    if (!settings_file_path(rec, path)) return refuse(ctx, QUMA_ERR_FILE);
    // A trial import: the context's values are put back whatever it found.
    const BOOL pushed = OptPushUndo(ctx);
    StgImportRestoreFile(ctx->printer, path, RST_SILENT, ctx);
    // Taken before the undo step, so that it is the outcome of the trial whatever the step puts
    // back.
    const uint32_t result = OptGetRestoreResult(ctx);
    if (pushed) OptPopUndo(ctx, 1);
    if (result == RST_VERSION_MISMATCH) return refuse(ctx, QUMA_ERR_IMPORT);
    // The texts come straight from the file and not from the model, which is why they can still be
    // read after the trial values are gone.
    const WCHAR* section = import_section(ctx, path);
    put_preset_texts(rec, path, section != nullptr ? section : TEXT(""), TEXT("wdmPresetName"), TEXT("wdmPresetComment"));
    return static_cast<int>(SET_RECORD_BYTES);
}

// ---------------------------------------------------------------- status 7: paper

constexpr uint32_t kUserPaper = 256;
constexpr uint32_t kOutUserPaper = 448;
constexpr uint32_t kOutSameAsSource = 1024;
constexpr uint32_t kShortLimit = 32760;  // the largest user size the device mode's 16-bit fields carry
constexpr uint16_t kMessageLockedPaper = 10205;

// Ten codes. Their size and orientation live in the wdmFreeSize and wdmSrcFreeSizeOrient items,
// apart from the qdmPaperFreeSize items of code 256, so the queries must tell the two groups
// apart.
bool is_source_user_code(uint32_t code) { return code >= 384 && code <= 393; }

// A user size of the paper record in 1200-dpi dots. The record's sizes are
// tenths of a millimetre on every machine, as dmPaperWidth and the user size
// limits are, not the display unit (0.01 inch on an inch machine).
uint32_t record_size_dots(uint32_t tenthMm) { return OptUserUnitsToDots(UNIT_TENTH_MM, tenthMm, 1200); }

// dmFields says whether the paper code or the width and length count, so callers set one side and
// clear the other. Clearing comes last: a bit given in both masks ends up off. The other bits of
// the field are kept.
void set_dm_fields(DriverContext* ctx, uint32_t set, uint32_t clear) {
    const uint32_t fields = get(ctx, ITEM_dmFields);
    put(ctx, ITEM_dmFields, (fields | set) & ~clear);
}

int set_paper(DriverContext* ctx, uint32_t id, void* rec, int32_t) {
    // Version 0 means the record is not accepted. Later fields are read by version: the
    // orientation counts from version 2 on.
    const uint32_t version = ApiGetAcceptedRecordVersion(id, rec);
    if (version == 0) return -1;
    const uint32_t code = u32(rec, REC_VALUE);
    uint32_t width = u32(rec, REC_WORD8), length = u32(rec, REC_WORD12);
    const uint32_t orient = u32(rec, REC_WORD16);
    if (!ok(ctx, ITEM_dmPaperSize, code)) return -1;
    // With locked settings the paper change is also asked against the locked-paper message; if
    // that message applies, the set is refused before any item is written.
    if (OptIsAnySettingLocked(ctx) && ApiIsAlertMessage(ctx, ITEM_dmPaperSize, kMessageLockedPaper, code, TRUE))
        return -1;
    if (code == kUserPaper) {
        if (!ApiIsUserSizeInRange(ctx, width, length)) return -1;
        if (version >= 2 && !ok(ctx, ITEM_qdmPaperFreeSizeOrient, orient)) return -1;
    }
    // Read before the new code overwrites it, since a geometry failure further down has to put it
    // back.
    const uint32_t oldPaper = get(ctx, ITEM_dmPaperSize);
    put(ctx, ITEM_dmPaperSize, code);
    if (code == kUserPaper) {
        // A record of 2970 by 2100 becomes 2100 by 2970. The swap is written back because
        // confirm_paper later compares this same record with the items and would otherwise refuse
        // a set that worked.
        if (width > length) {
            std::swap(width, length);
            put_u32(rec, REC_WORD8, width);
            put_u32(rec, REC_WORD12, length);
        }
        // Together with oldPaper these are the items written before the geometry check. An item
        // added to the writes below must be added here and to the restore as well.
        const int64_t oldWidth = OptGetItemValue(ctx, ITEM_dmPaperWidth, nullptr);
        const int64_t oldLength = OptGetItemValue(ctx, ITEM_dmPaperLength, nullptr);
        const int64_t oldFields = OptGetItemValue(ctx, ITEM_dmFields, nullptr);
        const int64_t oldFreeWidth = OptGetItemValue(ctx, ITEM_qdmPaperFreeSizeWidth, nullptr);
        const int64_t oldFreeLength = OptGetItemValue(ctx, ITEM_qdmPaperFreeSizeLength, nullptr);
        const int64_t oldShortOver = OptGetItemValue(ctx, ITEM_qdmFuncSelectFreeShortOver, nullptr);
        // 32760 itself still fits. A size of 2100 by 40000 does not: the device-mode width and
        // length are then stored as 0, only the paper code is flagged valid, and the real size
        // lives in the free-size items alone.
        const bool over = width > kShortLimit || length > kShortLimit;
        put(ctx, ITEM_qdmFuncSelectFreeShortOver, over ? 1 : 0);
        if (over) {
            put(ctx, ITEM_dmPaperWidth, 0);
            put(ctx, ITEM_dmPaperLength, 0);
            set_dm_fields(ctx, DM_PAPERSIZE, DM_PAPERLENGTH | DM_PAPERWIDTH);
        } else {
            put(ctx, ITEM_dmPaperWidth, static_cast<int16_t>(width & 0xFFFF));
            put(ctx, ITEM_dmPaperLength, static_cast<int16_t>(length & 0xFFFF));
            // The measured size is to count here, so the width and length bits go on and the
            // paper-code bit goes off, the reverse of the oversize case.
            set_dm_fields(ctx, DM_PAPERLENGTH | DM_PAPERWIDTH, DM_PAPERSIZE);
        }
        // Stored for both cases, oversize or not, since confirm_paper compares these two items in
        // each. A width of 2100, which is 210 mm, gives about 9921 dots at 1200 dpi.
        OptSetItemUiValueById(ctx, ITEM_qdmPaperFreeSizeWidth, record_size_dots(width));
        OptSetItemUiValueById(ctx, ITEM_qdmPaperFreeSizeLength, record_size_dots(length));
        // A nonzero answer means the geometry cannot take the new paper. All old values go back
        // first and the geometry is computed again last, because it is derived from them.
        if (ApiSyncPaperGeometry(ctx)) {
            put(ctx, ITEM_dmPaperSize, oldPaper);
            put(ctx, ITEM_dmPaperWidth, oldWidth);
            put(ctx, ITEM_dmPaperLength, oldLength);
            put(ctx, ITEM_dmFields, oldFields);
            put(ctx, ITEM_qdmPaperFreeSizeWidth, oldFreeWidth);
            put(ctx, ITEM_qdmPaperFreeSizeLength, oldFreeLength);
            put(ctx, ITEM_qdmFuncSelectFreeShortOver, oldShortOver);
            ApiRefreshPaperGeometry(ctx);  // the geometry of the old paper again
            return refuse(ctx, QUMA_ERR_DEVICE_CHECK);
        }
        // Written only after the geometry is accepted, which is why the orientation does not
        // appear among the saved values.
        if (version >= 2) put(ctx, ITEM_qdmPaperFreeSizeOrient, orient);
    } else {
        // A standard paper is described by its code alone. The width and length items keep their
        // values but are flagged as not valid.
        set_dm_fields(ctx, DM_PAPERSIZE, DM_PAPERLENGTH | DM_PAPERWIDTH);
    }
    // Runs once the paper items are final, so that what follows from the paper is worked out from
    // the accepted size.
    ApiRunPaperStep(ctx, 1);
    return 1;
}

int confirm_paper(DriverContext* ctx, uint32_t id, void* rec, int32_t) {
    const uint32_t code = u32(rec, REC_VALUE);
    if (code != get(ctx, ITEM_dmPaperSize)) return -1;
    if (code != kUserPaper) return 1;
    const uint32_t width = u32(rec, REC_WORD8), length = u32(rec, REC_WORD12);
    // In the oversize case both device-mode fields are 0 by design and cannot match the record, so
    // this test is skipped and the comparison in dots below decides.
    if (!is_on(ctx, ITEM_qdmFuncSelectFreeShortOver) &&
        (static_cast<int16_t>(width) != static_cast<int16_t>(get(ctx, ITEM_dmPaperWidth)) ||
         static_cast<int16_t>(length) != static_cast<int16_t>(get(ctx, ITEM_dmPaperLength))))
        return -1;
    // The record goes through the same conversion as in set_paper, so rounding affects both sides
    // alike and cannot cause a mismatch by itself.
    if (record_size_dots(width) != get(ctx, ITEM_qdmPaperFreeSizeWidth) ||
        record_size_dots(length) != get(ctx, ITEM_qdmPaperFreeSizeLength))
        return -1;
    if (ApiGetAcceptedRecordVersion(id, rec) >= 2 && u32(rec, REC_WORD16) != get(ctx, ITEM_qdmPaperFreeSizeOrient))
        return -1;
    return 1;
}

// A user-interface value of a length item in display units.
uint32_t ui_length(DriverContext* ctx, uint16_t itemId) {
    return static_cast<uint32_t>(OptDotsToDisplayUnits(ctx, itemId, 0));
}

int get_paper(DriverContext* ctx, uint32_t id, void* rec, int32_t version) {
    const int32_t size = ApiQueryRecordSize(ctx, id, version);
    // A negative size is the core's refusal, and a null record asks for the size only; neither may
    // reach the writes below.
    if (size < 0 || rec == nullptr) return size;
    const uint32_t paper = get(ctx, ITEM_dmPaperSize);
    put_u32(rec, REC_VALUE, paper);
    // The device mode keeps these as signed 16-bit values, so they are cut to 16 bits and
    // sign-extended into the record's 32-bit fields.
    put_u32(rec, REC_WORD8, static_cast<uint32_t>(static_cast<int16_t>(get(ctx, ITEM_dmPaperWidth))));
    put_u32(rec, REC_WORD12, static_cast<uint32_t>(static_cast<int16_t>(get(ctx, ITEM_dmPaperLength))));
    put_u32(rec, REC_WORD16, 0);
    // The device-mode fields cannot hold an oversize paper and are 0 then, so the size is taken
    // from the free-size items of the group the code belongs to. For other papers the values
    // written above stay.
    if (is_on(ctx, ITEM_qdmFuncSelectFreeShortOver)) {
        if (paper == kUserPaper) {
            put_u32(rec, REC_WORD8, ui_length(ctx, ITEM_qdmPaperFreeSizeWidth));
            put_u32(rec, REC_WORD12, ui_length(ctx, ITEM_qdmPaperFreeSizeLength));
        } else if (is_source_user_code(paper)) {
            put_u32(rec, REC_WORD8, ui_length(ctx, ITEM_wdmFreeSizeWidth));
            put_u32(rec, REC_WORD12, ui_length(ctx, ITEM_wdmFreeSizeLength));
        }
    }
    // The 0 written earlier stays for a standard paper and for a version 1 record.
    if (ApiQueryFillVersion(version) >= 2) {
        if (paper == kUserPaper) put_u32(rec, REC_WORD16, get(ctx, ITEM_qdmPaperFreeSizeOrient));
        else if (is_source_user_code(paper)) put_u32(rec, REC_WORD16, get(ctx, ITEM_wdmSrcFreeSizeOrient));
    }
    return size;
}

// ---------------------------------------------------------------- status 8: output paper

int set_out_paper(DriverContext* ctx, uint32_t id, void* rec, int32_t) {
    const uint32_t version = ApiGetAcceptedRecordVersion(id, rec);
    if (version == 0) return -1;
    const uint32_t code = u32(rec, REC_VALUE), orient = u32(rec, REC_WORD16);
    if (!ok(ctx, ITEM_qdmOutPaperSize, code)) return -1;
    // The check against the active feature is skipped for the same-as-source code; that code has
    // to pass only the ordinary item check above.
    if (code != kOutSameAsSource && value_check(ctx, ITEM_qdmOutPaperSize, code) != VALUE_CHECK_OK) return -1;
    const bool user = code == kOutUserPaper;
    int32_t width = 0, length = 0;
    if (user) {
        // A version 1 record cannot carry a size, so the user code is refused there; get_out_paper
        // refuses the same combination.
        if (version < 2) return -1;
        // The items hold dots, so the sizes are converted first and the limits are checked on the
        // converted values, the very numbers stored later.
        width = OptDisplayUnitsToDots(ctx, 0, static_cast<int32_t>(u32(rec, REC_WORD8)));
        length = OptDisplayUnitsToDots(ctx, 0, static_cast<int32_t>(u32(rec, REC_WORD12)));
        if (value_check(ctx, ITEM_qdmPrintFreeSizeWidth, static_cast<uint32_t>(width)) != VALUE_CHECK_OK ||
            value_check(ctx, ITEM_qdmPrintFreeSizeLength, static_cast<uint32_t>(length)) != VALUE_CHECK_OK)
            return -1;
        if (version >= 3 && !ok(ctx, ITEM_qdmPrintFreeSizeOrient, orient)) return -1;
    }
    // Unlike set_paper this handler leaves the device-mode fields alone, so three values are
    // enough to undo it. They are put back even when the size was not written, which then changes
    // nothing.
    const int64_t oldCode = OptGetItemValue(ctx, ITEM_qdmOutPaperSize, nullptr);
    const int64_t oldWidth = OptGetItemValue(ctx, ITEM_qdmPrintFreeSizeWidth, nullptr);
    const int64_t oldLength = OptGetItemValue(ctx, ITEM_qdmPrintFreeSizeLength, nullptr);
    put(ctx, ITEM_qdmOutPaperSize, code);
    if (user) {
        put(ctx, ITEM_qdmPrintFreeSizeWidth, width);
        put(ctx, ITEM_qdmPrintFreeSizeLength, length);
    }
    if (ApiSyncPaperGeometry(ctx)) {
        put(ctx, ITEM_qdmOutPaperSize, oldCode);
        put(ctx, ITEM_qdmPrintFreeSizeWidth, oldWidth);
        put(ctx, ITEM_qdmPrintFreeSizeLength, oldLength);
        ApiRefreshPaperGeometry(ctx);  // the geometry of the old paper again
        return refuse(ctx, QUMA_ERR_DEVICE_CHECK);
    }
    // As for the source paper, the orientation is stored only after the geometry is accepted and
    // so needs no undoing.
    if (user && version >= 3) put(ctx, ITEM_qdmPrintFreeSizeOrient, orient);
    ApiRunPaperStep(ctx, 1);
    return 1;
}

int confirm_out_paper(DriverContext* ctx, uint32_t id, void* rec, int32_t) {
    const uint32_t code = u32(rec, REC_VALUE);
    if (code != get(ctx, ITEM_qdmOutPaperSize)) return -1;
    const uint32_t version = ApiGetAcceptedRecordVersion(id, rec);
    // For other codes, and for version 1, the set handler stored no size, so the matching code is
    // proof enough.
    if (code != kOutUserPaper || version < 2) return 1;
    // Compared in display units by converting the stored dots back, so the conversion there and
    // back must return the caller's number for the set to be confirmed.
    if (u32(rec, REC_WORD8) != ui_length(ctx, ITEM_qdmPrintFreeSizeWidth) ||
        u32(rec, REC_WORD12) != ui_length(ctx, ITEM_qdmPrintFreeSizeLength))
        return -1;
    // The condition groups as (version < 3 || orientations equal) ? 1 : -1, so older records are
    // confirmed without their orientation being looked at.
    return version < 3 || u32(rec, REC_WORD16) == get(ctx, ITEM_qdmPrintFreeSizeOrient) ? 1 : -1;
}

int get_out_paper(DriverContext* ctx, uint32_t id, void* rec, int32_t version) {
    const int32_t size = ApiQueryRecordSize(ctx, id, version);
    if (size < 0 || rec == nullptr) return size;
    const uint32_t code = get(ctx, ITEM_qdmOutPaperSize);
    const int32_t v = ApiQueryFillVersion(version);
    // Refused before the first write, so the caller's record is unchanged when its version has no
    // room for a user size.
    if (v == 1 && code == kOutUserPaper) return refuse(ctx, QUMA_ERR_VERSION);
    put_u32(rec, REC_VALUE, code);
    put_u32(rec, REC_WORD16, 0);
    if (v == 1) return size;
    uint32_t width = 0, length = 0;
    // The size is that of the source paper and follows the rules of get_paper: the device-mode
    // fields first, replaced by the free-size items when the paper is oversize.
    if (code == kOutSameAsSource) {
        const uint32_t source = get(ctx, ITEM_dmPaperSize);
        width = static_cast<uint32_t>(static_cast<int16_t>(get(ctx, ITEM_dmPaperWidth)));
        length = static_cast<uint32_t>(static_cast<int16_t>(get(ctx, ITEM_dmPaperLength)));
        if (is_on(ctx, ITEM_qdmFuncSelectFreeShortOver) && source == kUserPaper) {
            width = ui_length(ctx, ITEM_qdmPaperFreeSizeWidth);
            length = ui_length(ctx, ITEM_qdmPaperFreeSizeLength);
        } else if (is_on(ctx, ITEM_qdmFuncSelectFreeShortOver) && is_source_user_code(source)) {
            width = ui_length(ctx, ITEM_wdmFreeSizeWidth);
            length = ui_length(ctx, ITEM_wdmFreeSizeLength);
        }
    } else if (code == kOutUserPaper || OptIsUserPaperCode(static_cast<int32_t>(code), ctx)) {
        // Code 448 has its own size items; the remaining user paper codes share the wdmFreeSize
        // items with the source side. One flag selects width, length and orientation, so the three
        // come from the same group.
        const bool own = code == kOutUserPaper;
        width = ui_length(ctx, own ? ITEM_qdmPrintFreeSizeWidth : ITEM_wdmFreeSizeWidth);
        length = ui_length(ctx, own ? ITEM_qdmPrintFreeSizeLength : ITEM_wdmFreeSizeLength);
        if (v >= 3) put_u32(rec, REC_WORD16, get(ctx, own ? ITEM_qdmPrintFreeSizeOrient : ITEM_wdmFreeSizeOrient));
    } else {
        // A standard paper's size comes from the model. If the model has no extent for it, width
        // and length are reported as 0.
        PaperExtent extent = {};
        if (MdlGetPaperExtentByItem(ctx, &extent, ITEM_qdmOutPaperSize)) {
            width = static_cast<uint32_t>(extent.width);
            length = static_cast<uint32_t>(extent.length);
        }
    }
    put_u32(rec, REC_WORD8, width);
    put_u32(rec, REC_WORD12, length);
    return size;
}

// ---------------------------------------------------------------- status 55: copy protect

constexpr uint32_t kRepeat = 64;  // the position that repeats the pattern over the page
// One record field stands for two switches that exclude each other: 3 means outline on, 255 white
// background on, 0 both off.
constexpr uint32_t kOutlineNone = 0, kOutline = 3, kWhiteBackground = 255;
constexpr uint32_t kCopyProtectTextBytes = 64;

int set_copy_protect(DriverContext* ctx, uint32_t, void* rec, int32_t) {
    // Mode 0 is off, 1 is copy guard without text, 2 is a text pattern and 3 is copy guard with
    // text. The mode itself is not stored: get_copy_protect works it out again from the function
    // switch, the guard switch and whether the text is empty.
    const uint32_t mode = u32(rec, CP_MODE);
    if (mode == 0) {
        put(ctx, ITEM_qdmFuncSelectCopyProtect, 0);
        return 1;
    }
    // Written ahead of the checks below, unlike the other items of modes 2 and 3, so a refusal
    // further down relies on the core to take it back.
    put(ctx, ITEM_qdmFuncSelectCopyProtect, 1);
    if (mode == 1) {
        put(ctx, ITEM_qdmCopyProtectFuncSelectCopyGuard, 1);
        // The empty text is what tells mode 1 from mode 3, so a text left from an earlier set has
        // to go.
        put_wide(ctx, ITEM_qdmCopyProtectChar, TEXT(""));
        return 1;
    }
    if (mode != 2 && mode != 3) return -1;
    const uint32_t colour = u32(rec, CP_COLOUR), density = u32(rec, CP_DENSITY), mask = u32(rec, CP_TILE_MASK);
    const uint32_t switchPattern = u32(rec, CP_SWITCH_PATTERN);
    // Colour, density, mask and switch pattern belong to mode 2 only; in mode 3 these fields are
    // neither checked nor stored. A mask of 0 means no mask pattern, so it skips the check of the
    // tile item.
    if (mode == 2 && (!ok(ctx, ITEM_qdmCopyProtectColor, colour) || !ok(ctx, ITEM_qdmCopyProtectDensity, density) ||
                      (mask != 0 && !ok(ctx, ITEM_qdmCopyProtectTileMask, mask)) || switchPattern > 1))
        return -1;
    // An empty text passes here, but confirm_copy_protect refuses modes 2 and 3 when the stored
    // text is empty.
    const int32_t textLength = ApiRecTextLength(rec, CP_TEXT);
    if (textLength < 0 || static_cast<uint32_t>(textLength) > kCopyProtectTextBytes) return -1;
    // Must come before the font lookup, which gets a bare pointer into the record and no field
    // size.
    if (ApiRecTextLength(rec, CP_FONT_NAME) <= 0) return -1;
    if (!ApiIsFontInstalled(ctx, reinterpret_cast<const char*>(rec) + CP_FONT_NAME.offset))
        return refuse(ctx, QUMA_ERR_FONT);
    const uint32_t size = u32(rec, CP_FONT_SIZE), style = u32(rec, CP_FONT_STYLE), angle = u32(rec, CP_ANGLE);
    const uint32_t position = u32(rec, CP_POSITION), pitch = u32(rec, CP_LINE_PITCH), reverse = u32(rec, CP_REVERSE);
    const uint32_t outline = u32(rec, CP_OUTLINE);
    // 64 is not an ordinary position: it is accepted even if the position item refuses it, and is
    // stored as the repeat switch. Line pitch and reverse are checked only in that case.
    const bool repeat = position == kRepeat;
    if (!ok(ctx, ITEM_qdmCopyProtectFontPoint, size) || !ok(ctx, ITEM_qdmCopyProtectFontStyle, style)) return -1;
    if (!ok(ctx, ITEM_qdmCopyProtectPosi, position) && !repeat) return -1;
    if (repeat && (!ok(ctx, ITEM_qdmCopyProtectLinePitch, pitch) || reverse > 1)) return -1;
    // The angle counts only for the repeated pattern and for position 0. For other positions it
    // goes unchecked, and 0 is stored in its place.
    if ((repeat || position == 0) && !ok(ctx, ITEM_qdmCopyProtectAngle, angle)) return -1;
    if (outline != kOutlineNone && outline != kOutline && outline != kWhiteBackground) return -1;

    // The checks are over, and nothing below refuses. What follows only spreads the record over
    // the items.
    put(ctx, ITEM_qdmCopyProtectFuncSelectCopyGuard, mode == 3 ? 1 : 0);
    put_text(ctx, ITEM_qdmCopyProtectChar, rec, CP_TEXT);
    if (mode == 2) {
        put(ctx, ITEM_qdmCopyProtectColor, colour);
        put(ctx, ITEM_qdmCopyProtectDensity, density);
        // With mask 0 only the switch goes off. The tile item keeps its last value, so readers
        // must ask the switch first.
        put(ctx, ITEM_qdmCopyProtectFuncSelectMaskPattern, mask != 0 ? 1 : 0);
        if (mask != 0) put(ctx, ITEM_qdmCopyProtectTileMask, mask);
        put(ctx, ITEM_qdmCopyProtectFuncSelectSwitchPattern, switchPattern);
        if (outline == kWhiteBackground) {
            put(ctx, ITEM_qdmCopyProtectFuncSelectWhiteBackground, 1);
            put(ctx, ITEM_qdmCopyProtectFuncSelectOutline, 0);
        }
    }
    if (repeat) {
        // The position item is left as it was, because the repeat switch overrides it in the query
        // and in the confirmation.
        put(ctx, ITEM_qdmCopyProtectFuncSelectRepeat, 1);
        put(ctx, ITEM_qdmCopyProtectFuncSelectReverse, reverse);
        put(ctx, ITEM_qdmCopyProtectLinePitch, pitch);
    } else {
        put(ctx, ITEM_qdmCopyProtectPosi, position);
        put(ctx, ITEM_qdmCopyProtectFuncSelectRepeat, 0);
    }
    // Position 3 with angle 45 stores angle 0, while position 0 or 64 stores 45.
    put(ctx, ITEM_qdmCopyProtectAngle, repeat || position == 0 ? angle : 0);
    // Each branch writes both switches, so they are not left on together. The white background
    // value is handled in the mode 2 block above; in mode 3 it changes neither switch.
    if (outline == kOutline) {
        put(ctx, ITEM_qdmCopyProtectFuncSelectOutline, 1);
        put(ctx, ITEM_qdmCopyProtectFuncSelectWhiteBackground, 0);
    } else if (outline == kOutlineNone) {
        put(ctx, ITEM_qdmCopyProtectFuncSelectOutline, 0);
        put(ctx, ITEM_qdmCopyProtectFuncSelectWhiteBackground, 0);
    }
    put_text(ctx, ITEM_qdmCopyProtectChar, rec, CP_TEXT);
    put_text(ctx, ITEM_qdmCopyProtectFontName, rec, CP_FONT_NAME);
    put(ctx, ITEM_qdmCopyProtectFontPoint, size);
    put(ctx, ITEM_qdmCopyProtectFontStyle, style);
    return 1;
}

int confirm_copy_protect(DriverContext* ctx, uint32_t id, void* rec, int32_t) {
    if (ApiFindStatusOnOffItem(id, nullptr) == 0) return -1;
    const uint32_t mode = u32(rec, CP_MODE);
    if (mode == 0) return 1;
    if (!is_on(ctx, ITEM_qdmFuncSelectCopyProtect)) return -1;
    const bool guard = is_on(ctx, ITEM_qdmCopyProtectFuncSelectCopyGuard);
    const bool textEmpty = item_text_empty(ctx, ITEM_qdmCopyProtectChar);
    if (mode == 1) return guard && textEmpty ? 1 : -1;
    // Other modes do not get this far, since set_copy_protect has already refused them.
    if (mode != 2 && mode != 3) return 1;
    if ((mode == 3 && !guard) || textEmpty) return -1;
    const uint32_t outline = u32(rec, CP_OUTLINE), position = u32(rec, CP_POSITION);
    if (mode == 2) {
        const uint32_t mask = u32(rec, CP_TILE_MASK);
        if (u32(rec, CP_COLOUR) != get(ctx, ITEM_qdmCopyProtectColor) ||
            u32(rec, CP_DENSITY) != get(ctx, ITEM_qdmCopyProtectDensity))
            return -1;
        // With a mask the tile item must hold it; with mask 0 the tile item may hold anything, but
        // the pattern switch must be off.
        if (mask != 0 ? mask != get(ctx, ITEM_qdmCopyProtectTileMask)
                      : is_on(ctx, ITEM_qdmCopyProtectFuncSelectMaskPattern))
            return -1;
        if (u32(rec, CP_SWITCH_PATTERN) != get(ctx, ITEM_qdmCopyProtectFuncSelectSwitchPattern)) return -1;
        if (outline == kWhiteBackground && !is_on(ctx, ITEM_qdmCopyProtectFuncSelectWhiteBackground)) return -1;
    }
    if (position == kRepeat) {
        if (!is_on(ctx, ITEM_qdmCopyProtectFuncSelectRepeat) ||
            is_on(ctx, ITEM_qdmCopyProtectFuncSelectReverse) != (u32(rec, CP_REVERSE) != 0) ||
            u32(rec, CP_LINE_PITCH) != get(ctx, ITEM_qdmCopyProtectLinePitch))
            return -1;
    } else if (position != get(ctx, ITEM_qdmCopyProtectPosi)) {
        return -1;
    }
    // For the remaining positions the set handler replaced the caller's angle with 0, so comparing
    // it would refuse a correct set.
    if ((position == kRepeat || position == 0) && u32(rec, CP_ANGLE) != get(ctx, ITEM_qdmCopyProtectAngle)) return -1;
    const bool outlineOn = is_on(ctx, ITEM_qdmCopyProtectFuncSelectOutline);
    const bool whiteOn = is_on(ctx, ITEM_qdmCopyProtectFuncSelectWhiteBackground);
    // Outline 3 needs outline on and white background off, and 0 needs both off. The value 255 is
    // tested further up, in mode 2 only.
    if (outline == kOutline && (whiteOn || !outlineOn)) return -1;
    if (outline == kOutlineNone && (whiteOn || outlineOn)) return -1;
    return item_text_is(ctx, ITEM_qdmCopyProtectChar, rec, CP_TEXT) &&
                   item_text_is(ctx, ITEM_qdmCopyProtectFontName, rec, CP_FONT_NAME) &&
                   u32(rec, CP_FONT_SIZE) == get(ctx, ITEM_qdmCopyProtectFontPoint) &&
                   u32(rec, CP_FONT_STYLE) == get(ctx, ITEM_qdmCopyProtectFontStyle)
               ? 1
               : -1;
}

int get_copy_protect(DriverContext* ctx, uint32_t, void* rec, int32_t) {
    if (!ApiCapsOffered(ctx, 84)) return -1;  // the core's error 100 stands
    if (rec == nullptr) return static_cast<int>(CP_RECORD_BYTES);
    uint32_t mode = 0;
    if (is_on(ctx, ITEM_qdmFuncSelectCopyProtect)) {
        const bool guard = is_on(ctx, ITEM_qdmCopyProtectFuncSelectCopyGuard);
        const bool text = !item_text_empty(ctx, ITEM_qdmCopyProtectChar);
        // The function can be on with neither guard nor text; that is reported as mode 0, like a
        // function that is off.
        mode = guard ? (text ? 3 : 1) : (text ? 2 : 0);
    }
    put_u32(rec, CP_MODE, mode);
    // The details are filled in for mode 0 too, so a caller sees the stored settings even while
    // the function is off.
    put_u32(rec, CP_COLOUR, get(ctx, ITEM_qdmCopyProtectColor));
    put_u32(rec, CP_DENSITY, get(ctx, ITEM_qdmCopyProtectDensity));
    put_u32(rec, CP_TILE_MASK,
            is_on(ctx, ITEM_qdmCopyProtectFuncSelectMaskPattern) ? get(ctx, ITEM_qdmCopyProtectTileMask) : 0);
    put_u32(rec, CP_SWITCH_PATTERN, get(ctx, ITEM_qdmCopyProtectFuncSelectSwitchPattern));
    // The repeat switch turns back into position 64 here, so a record read from this query can be
    // handed to set_copy_protect again.
    put_u32(rec, CP_POSITION,
            is_on(ctx, ITEM_qdmCopyProtectFuncSelectRepeat) ? kRepeat : get(ctx, ITEM_qdmCopyProtectPosi));
    put_u32(rec, CP_REVERSE, get(ctx, ITEM_qdmCopyProtectFuncSelectReverse));
    put_u32(rec, CP_LINE_PITCH, get(ctx, ITEM_qdmCopyProtectLinePitch));
    // Should both switches be on, outline wins.
    put_u32(rec, CP_OUTLINE, is_on(ctx, ITEM_qdmCopyProtectFuncSelectOutline)           ? kOutline
                             : is_on(ctx, ITEM_qdmCopyProtectFuncSelectWhiteBackground) ? kWhiteBackground
                                                                                        : kOutlineNone);
    get_text(ctx, ITEM_qdmCopyProtectChar, rec, CP_TEXT);
    get_text(ctx, ITEM_qdmCopyProtectFontName, rec, CP_FONT_NAME);
    put_u32(rec, CP_FONT_SIZE, get(ctx, ITEM_qdmCopyProtectFontPoint));
    put_u32(rec, CP_FONT_STYLE, get(ctx, ITEM_qdmCopyProtectFontStyle));
    put_u32(rec, CP_ANGLE, get(ctx, ITEM_qdmCopyProtectAngle));
    return static_cast<int>(CP_RECORD_BYTES);
}

// ---------------------------------------------------------------- status 56: presets

constexpr uint32_t kNoPreset = 255;

// qdmPresetNo: the stored byte (255 = no preset).
uint32_t preset_number(DriverContext* ctx) { return get(ctx, ITEM_qdmPresetNo) & 0xFF; }

int set_preset(DriverContext* ctx, uint32_t id, void* rec, int32_t) {
    if (ApiGetAcceptedRecordVersion(id, rec) == 0) return -1;
    const uint32_t number = u32(rec, SET_PRESET_NUMBER);
    const int32_t count = StgGetPresetCount(ctx);
    // The caller counts from 1 and the model from 0: preset 3 is stored as 2. The count is tested
    // for being positive before the cast, since a negative count would turn into a huge unsigned
    // limit and let every number through.
    if (number < 1 || count < 1 || number > static_cast<uint32_t>(count)) return -1;
    // The number is stored before the preset is loaded, and confirm_preset checks afterwards that
    // it is still there.
    put(ctx, ITEM_qdmPresetNo, number - 1);
    StgLoadPresetByIndex(ctx, static_cast<int32_t>(number - 1));
    // Loading a preset may change the chapter items, so the list is stored again afterwards.
    OptSaveChapterItems(ctx);
    return 1;
}

int confirm_preset(DriverContext* ctx, uint32_t, void* rec, int32_t) {
    // The subtraction is unsigned: a record number of 0 becomes 4294967295, which no stored byte
    // equals, so it cannot be confirmed by accident.
    return u32(rec, SET_PRESET_NUMBER) - 1 == preset_number(ctx) ? 1 : -1;
}

int get_preset(DriverContext* ctx, uint32_t id, void* rec, int32_t version) {
    if (!ApiCapsOffered(ctx, 85)) return -1;  // the core's error 100 stands
    const int32_t size = ApiQueryRecordSize(ctx, id, version);
    if (size < 0 || rec == nullptr) return size;
    // The number is an input here: 0 asks for the current preset, which is possible from level 14
    // on, and 1 up to the count asks for that stored preset.
    uint32_t number = u32(rec, SET_PRESET_NUMBER);
    const int32_t count = StgGetPresetCount(ctx);
    if (number == 0 && ApiGetCurrentLevel() < 14) return refuse(ctx, QUMA_ERR_NOT_NOW);
    if (number != 0 && (count < 1 || number > static_cast<uint32_t>(count))) return refuse(ctx, QUMA_ERR_NOT_NOW);
    if (number == 0) {
        // The current preset; none (the values no longer match a stored one) fills nothing.
        const uint32_t current = preset_number(ctx);
        if (current == kNoPreset) return size;
        // Used for the lookup only. The record's own number field is not written, so a caller who
        // asked with 0 finds 0 there afterwards.
        number = current + 1;
    }
    if (number == kNoPreset) return size;
    WCHAR nameKey[40], commentKey[40];
    // The keys in the INI file count from 0, so preset 1 is looked up with index 0.
    StgFormatPresetKey(nameKey, std::size(nameKey), number - 1, PRESET_KEY_NAME);
    StgFormatPresetKey(commentKey, std::size(commentKey), number - 1, PRESET_KEY_COMMENT);
    const WCHAR* section = StgGetPrinterSectionName(ctx);
    const WCHAR* ini = OptGetSettingsIniPath(ctx);
    if (ini == nullptr) return refuse(ctx, QUMA_ERR_PRINTER);
    put_preset_texts(rec, ini, section != nullptr ? section : TEXT(""), nameKey, commentKey);
    return size;
}

// ---------------------------------------------------------------- status 67: chapters

constexpr uint32_t kLastPageMax = 30000;
constexpr ApiRecField kChapterCount = {12, 4};  // the query's chapter count in the reserved word

// The chapter data again from the settings INI; answers wdmChapterNum.
uint32_t prepare_chapters(DriverContext* ctx) {
    // With the flag cleared the data is loaded again even if it was prepared before, so the count
    // and the list operations that follow start from the stored list.
    if (ctx->work != nullptr) ctx->work->chaptersPrepared = 0;
    OptPrepareChapterData(ctx);
    return get(ctx, ITEM_wdmChapterNum);
}

bool page_in_range(uint32_t page) { return page >= 1 && page <= kLastPageMax; }

int add_chapter(DriverContext* ctx, const void* rec, uint32_t version, uint32_t function) {
    const uint32_t first = u32(rec, CH_FIRST_PAGE), kind = u32(rec, CH_KIND), tray = u32(rec, CH_TRAY);
    // A version 1 record has no last-page field, so it is not read there and 0 is used.
    const uint32_t print = u32(rec, CH_PRINT), last = version >= 2 ? u32(rec, CH_LAST_PAGE) : 0;
    if (!page_in_range(first)) return -1;
    // Kind 1 uses neither tray nor print value. The page range kind is known only from level 15 on
    // and is refused below it.
    if (kind != CHAPTER_KIND_TRAY && kind != 1 && !(kind == CHAPTER_KIND_RANGE && ApiGetCurrentLevel() >= 15))
        return -1;
    if (kind == CHAPTER_KIND_TRAY) {
        if (!ok(ctx, ITEM_wdmChapterTray, tray) || print > 2) return -1;
        if (print == 2 && !is_on(ctx, ITEM_qdmFuncSelectDuplex)) return refuse(ctx, QUMA_ERR_DEVICE_CHECK);
        // Stored ahead of the other items so that the exclusion check of the print value runs
        // against the new tray and not the one set before.
        put(ctx, ITEM_wdmChapterTray, tray);
        if (value_check(ctx, ITEM_wdmChapterPrint, print) == VALUE_CHECK_EXCLUDED)
            return refuse(ctx, QUMA_ERR_DEVICE_CHECK);
    } else if (kind == CHAPTER_KIND_RANGE) {
        if (!ok(ctx, ITEM_wdmChapterTray, tray)) return -1;
        // A range of a single page, with first equal to last, is allowed. A version 1 range skips
        // this test and passes 0 as its last page.
        if (version >= 2 && (!page_in_range(last) || last < first)) return -1;
    }
    // Replaces the 1 that set_chapter wrote, so a chapter can be added while the function stays
    // off.
    put(ctx, ITEM_qdmFuncSelectChapter, function);
    put(ctx, ITEM_wdmChapterKind, kind);
    WCHAR page[12];
    // The page item is a text item, so the number is stored as decimal digits; chapter_page_item
    // turns them back for the confirmation.
    wsprintfW(page, TEXT("%d"), static_cast<int>(first));
    put_wide(ctx, ITEM_wdmChapterPage, page);
    if (kind == CHAPTER_KIND_TRAY || kind == CHAPTER_KIND_RANGE) put(ctx, ITEM_wdmChapterTray, tray);
    if (kind == CHAPTER_KIND_TRAY) put(ctx, ITEM_wdmChapterPrint, print);
    // Word 0 carries the first page and word 2 the last page in; word 3 comes back nonzero when
    // the new chapter is turned down. A failed operation and a turned-down chapter give different
    // errors.
    ApiListArgs args = {};
    args.words[0] = first;
    // Only a page range carries its last page; another kind's field is not read.
    args.words[2] = kind == CHAPTER_KIND_RANGE ? last : 0;
    if (!ApiListOperation(ctx, API_LIST_CHAPTER_MERGE, &args)) return refuse(ctx, QUMA_ERR_PRINTER);
    if (args.words[3] != 0) return refuse(ctx, QUMA_ERR_DEVICE_CHECK);
    return 1;
}

int change_chapters(DriverContext* ctx, const void* rec, uint32_t version, uint32_t function, uint32_t operation,
                    uint32_t count);

int set_chapter(DriverContext* ctx, uint32_t id, void* rec, int32_t) {
    const uint32_t version = ApiGetAcceptedRecordVersion(id, rec);
    if (version == 0) return -1;
    const uint32_t function = u32(rec, CH_FUNCTION), operation = u32(rec, CH_OPERATION);
    if (function > 1) return -1;
    // The list is loaded before any operation, so the count is that of the stored list and the
    // caller's chapter number is checked against it.
    const uint32_t count = prepare_chapters(ctx);
    if (operation == 0) {
        // The function cannot be on without chapters: function 1 with a count of 0 stores 0.
        // confirm_chapter applies the same rule.
        put(ctx, ITEM_qdmFuncSelectChapter, function == 1 && count == 0 ? 0 : function);
        return 1;
    }
    // On for the operation itself. Adding then writes the caller's value, and clearing the list or
    // deleting its last chapter turns it off again.
    put(ctx, ITEM_qdmFuncSelectChapter, 1);
    const int rc = change_chapters(ctx, rec, version, function, operation, count);
    // The list is stored now: the status core stores it only while it builds
    // a change bitmap, and a caller may pass none. A refused set is put back
    // and stored again by the core.
    if (rc == 1) OptSaveChapterItems(ctx);
    return rc;
}

int change_chapters(DriverContext* ctx, const void* rec, uint32_t version, uint32_t function, uint32_t operation,
                    uint32_t count) {
    switch (operation) {
    case 1:
        return add_chapter(ctx, rec, version, function);
    case 2: {
        const uint32_t number = u32(rec, CH_NUMBER);
        // Chapters count from 1 for the caller and from 0 in the list. With a count of 0 every
        // number is refused here.
        if (number < 1 || number > count) return -1;
        ApiListArgs args = {};
        args.words[0] = number - 1;
        // Deleting reports its outcome in word 1, because word 0 carries the index; clearing takes
        // no index and reports in word 0.
        if (!ApiListOperation(ctx, API_LIST_CHAPTER_DELETE, &args) || args.words[1] != CHAPTER_DONE)
            return refuse(ctx, QUMA_ERR_PRINTER);
        // The count was taken before the deletion, so 1 means the list is empty now.
        if (count == 1) put(ctx, ITEM_qdmFuncSelectChapter, 0);
        return 1;
    }
    case 3: {
        ApiListArgs args = {};
        if (!ApiListOperation(ctx, API_LIST_CHAPTER_CLEAR, &args) || args.words[0] != CHAPTER_DONE)
            return refuse(ctx, QUMA_ERR_PRINTER);
        put(ctx, ITEM_qdmFuncSelectChapter, 0);
        return 1;
    }
    default:
        return -1;
    }
}

// The decimal text of wdmChapterPage as a number (0 when it is none).
uint32_t chapter_page_item(DriverContext* ctx) {
    WCHAR text[kItemTextChars];
    item_text(ctx, ITEM_wdmChapterPage, text);
    uint32_t v = 0;
    // Stops at the first character that is not a digit, so "12-20" gives 12. The limit on v keeps
    // a long text from overflowing: the last multiplication starts from 30000 at most, and the
    // result is then above any page that add_chapter accepts.
    for (const WCHAR* p = text; *p >= TEXT('0') && *p <= TEXT('9') && v <= kLastPageMax; ++p)
        v = v * 10 + static_cast<uint32_t>(*p - TEXT('0'));
    return v;
}

int confirm_chapter(DriverContext* ctx, uint32_t, void* rec, int32_t) {
    const uint32_t count = get(ctx, ITEM_wdmChapterNum), function = get(ctx, ITEM_qdmFuncSelectChapter);
    switch (u32(rec, CH_OPERATION)) {
    case 0:
        // Without chapters the function must be off whatever the caller asked for, as set_chapter
        // stored it.
        return function == (count != 0 ? u32(rec, CH_FUNCTION) : 0) ? 1 : -1;
    case 1: {
        const uint32_t kind = u32(rec, CH_KIND);
        // Adding must leave at least one chapter, and the items must still hold the new chapter's
        // values.
        if (count == 0 || u32(rec, CH_FUNCTION) != function || kind != get(ctx, ITEM_wdmChapterKind) ||
            u32(rec, CH_FIRST_PAGE) != chapter_page_item(ctx))
            return -1;
        if ((kind == CHAPTER_KIND_TRAY || kind == CHAPTER_KIND_RANGE) && u32(rec, CH_TRAY) != get(ctx, ITEM_wdmChapterTray))
            return -1;
        if (kind == CHAPTER_KIND_TRAY && u32(rec, CH_PRINT) != get(ctx, ITEM_wdmChapterPrint)) return -1;
        return 1;
    }
    case 2:
        // While chapters remain, the switch may have either value; once the last one is gone it
        // must be off.
        return count != 0 || function == 0 ? 1 : -1;
    case 3:
        return count == 0 && function == 0 ? 1 : -1;
    default:
        // Unknown operations have been refused by change_chapters before a confirmation can run.
        return 1;
    }
}

int get_chapter(DriverContext* ctx, uint32_t id, void* rec, int32_t version) {
    const int32_t size = ApiQueryRecordSize(ctx, id, version);
    if (size < 0 || rec == nullptr) return size;
    const uint32_t count = prepare_chapters(ctx);
    // An input: 0 asks only for the function switch and the count, and other numbers pick a
    // chapter counted from 1.
    const uint32_t number = u32(rec, CH_NUMBER);
    if (number > count) return refuse(ctx, QUMA_ERR_NOT_NOW);
    OptRaiseExtEvent11(ctx);
    // This query also writes: the freshly loaded list is stored again before the record is filled.
    OptSaveChapterItems(ctx);
    put_u32(rec, CH_FUNCTION, get(ctx, ITEM_qdmFuncSelectChapter));
    put_u32(rec, kChapterCount, count);
    if (number != 0) {
        ApiListArgs args = {};
        args.words[0] = number - 1;
        // Word 0 is the index going in and words 1 to 5 are the chapter coming back. The words
        // start as 0, so whatever the operation does not fill is reported as 0.
        ApiListOperation(ctx, API_LIST_CHAPTER_READ, &args);
        put_u32(rec, CH_FIRST_PAGE, args.words[1]);
        put_u32(rec, CH_KIND, args.words[2]);
        put_u32(rec, CH_TRAY, args.words[3]);
        put_u32(rec, CH_PRINT, args.words[4]);
        if (ApiQueryFillVersion(version) >= 2) put_u32(rec, CH_LAST_PAGE, args.words[5]);
    }
    return size;
}

// ---------------------------------------------------------------- the rows

const ApiStatusEntry kSetEntries[] = {
    {1, 0, set_settings_file, confirm_always, {}},
    {7, ITEM_dmPaperSize, set_paper, confirm_paper, {ITEM_dmPaperSize, ITEM_dmPaperWidth, ITEM_dmPaperLength}},
    {8, ITEM_qdmOutPaperSize, set_out_paper, confirm_out_paper, {ITEM_qdmOutPaperSize}},
    {55, ITEM_qdmFuncSelectCopyProtect, set_copy_protect, confirm_copy_protect,
     {ITEM_qdmFuncSelectCopyProtect, ITEM_qdmCopyProtectColor, ITEM_qdmCopyProtectDensity,
      ITEM_qdmCopyProtectFuncSelectSwitchPattern, ITEM_qdmCopyProtectFuncSelectCopyGuard,
      ITEM_qdmCopyProtectFuncSelectMaskPattern, ITEM_qdmCopyProtectFuncSelectOutline,
      ITEM_qdmCopyProtectFuncSelectWhiteBackground, ITEM_qdmCopyProtectFuncSelectRepeat,
      ITEM_qdmCopyProtectFuncSelectReverse, ITEM_qdmCopyProtectTileMask, ITEM_qdmCopyProtectPosi,
      ITEM_qdmCopyProtectChar, ITEM_qdmCopyProtectFontName, ITEM_qdmCopyProtectFontStyle,
      ITEM_qdmCopyProtectFontPoint}},
    {56, ITEM_qdmPresetNo, set_preset, confirm_preset, {ITEM_qdmPresetNo}},
    {67, ITEM_qdmFuncSelectChapter, set_chapter, confirm_chapter,
     {ITEM_qdmFuncSelectChapter, ITEM_wdmChapterUseTray1, ITEM_wdmChapterUseTray2, ITEM_wdmChapterUseTray3,
      ITEM_wdmChapterUseTray4, ITEM_wdmChapterUseTray5, ITEM_wdmChapterUseTray6, ITEM_wdmChapterUseTray7}},
};

// Covers the same six statuses as the set table. A new status needs a row in each of the two to be
// both settable and readable.
const ApiStatusGetEntry kGetEntries[] = {
    {1, get_settings_file}, {7, get_paper}, {8, get_out_paper}, {55, get_copy_protect}, {56, get_preset},
    {67, get_chapter},
};

// A width and length pair capability, 16- or 32-bit fields by the level.
template <typename Field>
void ask_size_pair(DriverContext* ctx, uint32_t caps, int64_t out[2]) {
    // Field must match the width the capability answers in, since the answer is written straight
    // into this array. A capability that writes nothing leaves 0 and 0.
    Field pair[2] = {};
    ApiAskCaps(ctx, caps, pair, 1);
    out[0] = pair[0];
    out[1] = pair[1];
}

}  // namespace

BOOL ApiIsUserSizeInRange(DriverContext* ctx, uint32_t width, uint32_t length) {
    // A zero size is refused before the device is asked.
    if (ctx == nullptr || width == 0 || length == 0) return FALSE;
    int64_t largest[2] = {}, smallest[2] = {};
    // Below level 16 the limits come as 16-bit pairs, from that level on as 32-bit pairs under
    // capability numbers of their own. Each pair is width first, then length.
    if (ApiGetCurrentLevel() < 16) {
        ask_size_pair<int16_t>(ctx, 13, largest);
        ask_size_pair<int16_t>(ctx, 14, smallest);
    } else {
        ask_size_pair<int32_t>(ctx, 124, largest);
        ask_size_pair<int32_t>(ctx, 125, smallest);
    }
    // Widened to 64 bits so that 4294967295 stays a huge size and does not compare as -1. Both
    // limits belong to the allowed range.
    const int64_t w = width, l = length;
    return w >= smallest[0] && w <= largest[0] && l >= smallest[1] && l <= largest[1] ? TRUE : FALSE;
}

// The table is constant and lives as long as the module, so the caller must not free it. The count
// pointer is written without a test and must not be null.
const ApiStatusEntry* ApiPaperStatusSetEntries(size_t* count) {
    *count = std::size(kSetEntries);
    return kSetEntries;
}

// The same terms hold as for the set table: constant storage, and a count pointer that must be
// valid.
const ApiStatusGetEntry* ApiPaperStatusGetEntries(size_t* count) {
    *count = std::size(kGetEntries);
    return kGetEntries;
}
