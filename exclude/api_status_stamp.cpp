// The statuses of the interface's own stamp and of the user macro: status 16
// defines stamp 256, status 17 selects a stamp, status 262 switches the user
// quality lists; their set, confirm and query handlers and their rows.
//
// Status 16 writes the caller's watermark record into the stamp items inside
// an undo level and stores them as stamp 256 in the settings INI
// (StgSaveStamp); the undo level then gives the context its own watermark
// values back, so the set changes the stored stamp and empties the stamp's
// text and image items, nothing else. Its query loads stamp 256 inside an
// undo level in the same way. Status 262 imports a stored quality list into
// the context, or exports the context's quality values as the interface's
// own list (the list files the settings INI names). Texts of the caller's
// record are read only within their fields; texts written into the record
// are cut to their field on a character boundary of the ANSI code page and
// always terminated. No lock of its own: the settings store takes the
// settings mutex for the INI and list files.

#include <iterator>

#include "api.h"
#include "api_item_access.h"
#include "api_records.h"
#include "model/mdl_eval.h"
#include "model/mdl_image.h"
#include "option/opt_checks.h"
#include "option/opt_undo.h"
#include "settings/settings.h"

namespace {

using api_item::get;
using api_item::ok;
using api_item::put;
using api_item::refuse;

// Stamp kinds of the watermark record.
constexpr uint32_t kKindText = 1;
constexpr uint32_t kKindImage = 2;
constexpr uint32_t kKindFile = 3;
constexpr uint32_t kKindPattern = 128;

constexpr uint32_t kApiStamp = STAMP_WORKING_INDEX;  // the stamp the interface defines (256)
constexpr uint32_t kPositionRepeat = 64;              // a tiled stamp
constexpr int32_t kPatternPathBytes = 32;              // the text a pattern stamp keeps at 109
constexpr uint32_t kTileRotated = 2;                   // wdmWmTileRotate of rotated tiles
constexpr uint32_t kTwoPlaneCaps = 77;                 // the kinds offered in two planes
constexpr uint32_t kOrderCaps = 78;                    // the stamp's function order is offered

constexpr uint32_t kPrintMacroCaps = 266;    // the print-macro list exists
constexpr uint32_t kBalanceMacroCaps = 268;  // the balance-macro list exists
constexpr uint32_t kApiQualityValue = 160;   // qdmUserPrintMacro of the interface's own list
constexpr int32_t kApiQualityIndex = 128;    // the quality-list index that list is stored under
constexpr uint32_t kQualityListBase = 32;    // qdmUserPrintMacro of stored list 0
constexpr uint32_t kBalanceFromList = 32;    // the balance macro that takes the list's own balance

// ---------------------------------------------------------------- item and record access

// 1 when value is in the item's allowed-value list.
bool allowed(uint16_t item, uint32_t value) {
    return value <= 0x7FFFFFFFu && OptIsAllowedValue(item, static_cast<int32_t>(value));
}
uint32_t u32(const void* rec, ApiRecField f) { return ApiRecGetU32(rec, f); }
void put_u32(void* rec, ApiRecField f, uint32_t v) { ApiRecPutU32(rec, f, v); }
const char* field_ansi(const void* rec, ApiRecField f) {
    return reinterpret_cast<const char*>(static_cast<const uint8_t*>(rec) + f.offset);
}

// A record text as UTF-16: the longest field (263 bytes) with its terminator fits.
constexpr int kFieldCch = 264;

// The item := text, cut to the item's width by the store.
void put_text(DriverContext* ctx, uint16_t itemId, const WCHAR* text) {
    if (ItemRecord* item = OptFindItem(ctx, itemId)) OptSetItemText(ctx, item, text);
}
// The item := the record field's text; false when the field holds no terminator.
bool put_field_text(DriverContext* ctx, uint16_t itemId, const void* rec, ApiRecField f) {
    WCHAR text[kFieldCch];
    if (!ApiRecGetWideText(rec, f, text, kFieldCch)) return false;
    put_text(ctx, itemId, text);
    return true;
}
// The item's text into the record field (empty for a missing item).
void get_field_text(DriverContext* ctx, uint16_t itemId, void* rec, ApiRecField f) {
    WCHAR text[CONTEXT_TEXT_BUFFER_CCH] = {};
    if (const ItemRecord* item = OptFindItem(ctx, itemId)) OptGetItemText(ctx, item, text);
    text[CONTEXT_TEXT_BUFFER_CCH - 1] = 0;
    ApiWideToAnsiSlot(reinterpret_cast<char*>(rec) + f.offset, f.size, text);
}
void clear_field_text(void* rec, ApiRecField f) { ApiWideToAnsiSlot(reinterpret_cast<char*>(rec) + f.offset, f.size, TEXT("")); }

// Red, green and blue of a colour index into three items (left alone for an unknown index).
void put_rgb(DriverContext* ctx, uint32_t colour, uint16_t red, uint16_t green, uint16_t blue) {
    const ApiColourRow* row = colour <= 0xFF ? ApiFindColourByIndex(static_cast<uint8_t>(colour)) : nullptr;
    if (row == nullptr) return;
    put(ctx, red, row->red);
    put(ctx, green, row->green);
    put(ctx, blue, row->blue);
}

// The transacts of every node of the compiled model whose item id is itemId.
void run_item_transacts(DriverContext* ctx, uint16_t itemId) {
    if (ctx == nullptr || ctx->image == nullptr) return;
    for (const uint8_t* n = MdlReadRef(ctx->image, MDL_HDR_NODE_LIST); n != nullptr; n = MdlReadRef(n, MDL_NODE_NEXT))
        if (MdlReadU16(n, MDL_NODE_FEATURE_ID) == itemId) MdlRunFeatureTransacts(reinterpret_cast<const ModelNode*>(n), ctx);
}

int confirm_always(DriverContext*, uint32_t, void*, int32_t) { return 1; }

// ---------------------------------------------------------------- status 16: the interface's stamp

// Which fields a watermark record of a kind carries.
struct StampShape {
    uint32_t kind;
    bool text;     // kind 1, or kind 128 with a text at 44
    bool placed;   // a position: kinds 1, 2 and text
    bool opaque;   // an opaque word: kinds 1 to 3 and text
};
StampShape shape_of(uint32_t kind, bool patternHasText) {
    StampShape s{};
    s.kind = kind;
    s.text = kind == kKindText || (kind == kKindPattern && patternHasText);
    s.placed = kind == kKindText || kind == kKindImage || s.text;
    s.opaque = (kind >= kKindText && kind <= kKindFile) || s.text;
    return s;
}

// The checks of a version-2 pattern stamp with a text.
bool pattern_fields_pass(const void* rec) {
    return u32(rec, WM_LINE_PITCH) < 1000 && allowed(ITEM_wdmWmTextPattern, u32(rec, WM_TEXT_PATTERN)) &&
           allowed(ITEM_wdmWmTilePattern, u32(rec, WM_TILE_PATTERN)) &&
           allowed(ITEM_wdmWmTileColor, u32(rec, WM_TILE_COLOUR)) && u32(rec, WM_TILE_DENSITY) <= 100 &&
           allowed(ITEM_wdmWmTileMask, u32(rec, WM_TILE_MASK));
}

// Every check of the record; -1 refuses (with error 8 or 10 where the font or
// the file is at fault), 1 passes. A text kind 1 whose colour the printer
// prints in two planes gets colour 0 in the caller's record.
int check_stamp(DriverContext* ctx, const StampShape& s, void* rec, uint32_t version, bool twoPlane, bool order) {
    const uint32_t kind = s.kind;
    const uint32_t position = u32(rec, WM_POSITION), angle = u32(rec, WM_ANGLE), size = u32(rec, WM_FONT_SIZE);
    if (s.placed && !allowed(ITEM_wdmWmPosi, position)) return -1;
    if (s.opaque && u32(rec, WM_OPAQUE) > 1) return -1;
    if (u32(rec, WM_PAGES) > 1) return -1;
    if (s.text && (!allowed(ITEM_wdmWmFontStyle, u32(rec, WM_FONT_STYLE)) ||
                   !allowed(ITEM_wdmWmEffect, u32(rec, WM_EFFECT))))
        return -1;
    if (kind == kKindText) {
        if (twoPlane) put_u32(rec, WM_COLOUR, 0);
        else if (!allowed(ITEM_wdmWmColor, u32(rec, WM_COLOUR))) return -1;
    }
    if (s.text && kind == kKindPattern) {
        const uint32_t colour = u32(rec, WM_COLOUR);
        if (colour != 0 && colour != 4 && colour != 5) return -1;
    }
    if (s.text && u32(rec, WM_DENSITY) > 100) return -1;
    if (s.text && (size < 6 || size > 999)) return -1;
    if (kind == kKindImage && (size < 30 || size > 999)) return -1;
    if (s.text) {
        if (angle >= 360) return -1;
        if (kind == kKindText && ApiRecTextLength(rec, WM_TEXT) <= 0) return -1;
        const int32_t faceLength = ApiRecTextLength(rec, WM_FONT_NAME);
        if (faceLength < 0) return -1;
        if (faceLength == 0 || !ApiIsFontInstalled(ctx, field_ansi(rec, WM_FONT_NAME))) return refuse(ctx, QUMA_ERR_FONT);
    }
    const int32_t pathLength = ApiRecTextLength(rec, WM_IMAGE_PATH);
    if (kind == kKindImage || kind == kKindFile) {
        if (pathLength < 0) return -1;
        if (pathLength == 0 || !ApiCheckStampFile(ctx, kind, field_ansi(rec, WM_IMAGE_PATH)))
            return refuse(ctx, QUMA_ERR_FILE);
    }
    if (kind == kKindPattern && (pathLength < 0 || pathLength > kPatternPathBytes)) return -1;
    if (s.text && angle != 0 && position != 0 && position != kPositionRepeat) return -1;
    if (kind == kKindPattern && s.text && !pattern_fields_pass(rec)) return -1;
    if (kind == kKindPattern && !allowed(ITEM_wdmWmSecretPattern, u32(rec, WM_SECRET_PATTERN))) return -1;
    if (version >= 3 && (kind == kKindText || kind == kKindImage)) {
        if (twoPlane && u32(rec, WM_PRINTER_STAMP) > 1) return -1;
        if (order && u32(rec, WM_FUNC_ORDER) > 1) return -1;
    }
    return 1;
}

// The record into the stamp items (the checks have passed).
void write_stamp(DriverContext* ctx, const StampShape& s, const void* rec, uint32_t version, bool twoPlane, bool order) {
    const uint32_t kind = s.kind;
    put(ctx, ITEM_qdmWmKind, kind);
    if (s.text) put(ctx, ITEM_wdmWmUnit, 0);
    if (s.placed) put(ctx, ITEM_wdmWmPosi, u32(rec, WM_POSITION));
    if (s.opaque) put(ctx, ITEM_wdmWmOpaque, u32(rec, WM_OPAQUE));
    put(ctx, ITEM_wdmWmPage, u32(rec, WM_PAGES));
    put(ctx, ITEM_wdmWmStartPage, 1);
    put(ctx, ITEM_wdmWmEndPage, 1);
    if (s.text) {
        const uint32_t colour = u32(rec, WM_COLOUR);
        put(ctx, ITEM_wdmWmFontStyle, u32(rec, WM_FONT_STYLE));
        put(ctx, ITEM_wdmWmEffect, u32(rec, WM_EFFECT));
        put(ctx, ITEM_wdmWmColor, colour);
        put_rgb(ctx, colour, ITEM_wdmWmColorR, ITEM_wdmWmColorG, ITEM_wdmWmColorB);
        put(ctx, ITEM_wdmWmDensity, u32(rec, WM_DENSITY));
        put(ctx, ITEM_wdmWmFontPoint, u32(rec, WM_FONT_SIZE));
        put(ctx, ITEM_wdmWmAngle, u32(rec, WM_ANGLE));
        put_field_text(ctx, ITEM_wdmWmChar, rec, WM_TEXT);
        put_field_text(ctx, ITEM_wdmWmFontName, rec, WM_FONT_NAME);
    }
    if (kind == kKindImage) put(ctx, ITEM_wdmWmFontScale, u32(rec, WM_FONT_SIZE));
    if (kind == kKindImage || kind == kKindFile || kind == kKindPattern)
        put_field_text(ctx, ITEM_wdmWmImage, rec, WM_IMAGE_PATH);
    if (kind == kKindPattern && s.text) {
        const uint32_t tileColour = u32(rec, WM_TILE_COLOUR);
        put(ctx, ITEM_wdmWmLinePitch, u32(rec, WM_LINE_PITCH));
        put(ctx, ITEM_wdmWmTextPattern, u32(rec, WM_TEXT_PATTERN));
        put(ctx, ITEM_wdmWmTilePattern, u32(rec, WM_TILE_PATTERN));
        put(ctx, ITEM_wdmWmTileColor, tileColour);
        put_rgb(ctx, tileColour, ITEM_wdmWmTileColorR, ITEM_wdmWmTileColorG, ITEM_wdmWmTileColorB);
        put(ctx, ITEM_wdmWmTileDensity, u32(rec, WM_TILE_DENSITY));
        put(ctx, ITEM_wdmWmTileMask, u32(rec, WM_TILE_MASK));
        put(ctx, ITEM_wdmWmTileRotate, (u32(rec, WM_FLAGS) & 1) != 0 ? kTileRotated : 0);
    }
    if (kind == kKindPattern) {
        put_field_text(ctx, ITEM_wdmWmChar, rec, WM_TEXT);
        put(ctx, ITEM_wdmWmSecretPattern, u32(rec, WM_SECRET_PATTERN));
    }
    if (version >= 3 && (kind == kKindText || kind == kKindImage)) {
        if (twoPlane) put(ctx, ITEM_wdmWMPrinterStamp2PlanePrint, u32(rec, WM_PRINTER_STAMP));
        if (order) put(ctx, ITEM_wdmWMFuncSelectOrder, u32(rec, WM_FUNC_ORDER));
    }
}

int set_stamp(DriverContext* ctx, uint32_t id, void* rec, int32_t) {
    const uint32_t version = ApiGetAcceptedRecordVersion(id, rec);
    if (version == 0) return -1;
    const uint32_t kind = u32(rec, WM_KIND);
    const bool planesAsked = version >= 3 && (kind == kKindText || kind == kKindImage);
    const int planes = planesAsked ? ApiCapsListHas(ctx, kTwoPlaneCaps, kind) : 0;
    if (planes < 0) return -1;
    if (!allowed(ITEM_qdmWmKind, kind)) return -1;
    if (kind == kKindPattern && (ApiGetCurrentLevel() < 3 || version < 2 || !ApiTestFunc1Bit0(ctx))) return -1;
    put_text(ctx, ITEM_wdmWmChar, TEXT(""));
    put_text(ctx, ITEM_wdmWmImage, TEXT(""));

    const int32_t textLength = ApiRecTextLength(rec, WM_TEXT);
    if (kind == kKindPattern && textLength < 0) return -1;
    const StampShape s = shape_of(kind, textLength > 0);
    const bool twoPlane = planes == 1;
    const bool order = planesAsked && ApiCapsOffered(ctx, kOrderCaps);
    if (check_stamp(ctx, s, rec, version, twoPlane, order) != 1) return -1;

    // Written only as stamp 256; the context gets its own values back.
    if (!OptPushUndo(ctx)) return refuse(ctx, QUMA_ERR_PRINTER);
    write_stamp(ctx, s, rec, version, twoPlane, order);
    const BOOL saved = StgSaveStamp(ctx, kApiStamp);
    OptPopUndo(ctx, 1);
    return saved ? 1 : refuse(ctx, QUMA_ERR_PRINTER);
}

// The loaded stamp 256 into the record; answers bytes, or -1 (error 6) for
// a pattern stamp asked with a version-1 record.
int fill_stamp(DriverContext* ctx, void* rec, uint32_t version, int32_t bytes) {
    const uint32_t kind = get(ctx, ITEM_qdmWmKind);
    put_u32(rec, WM_KIND, kind);
    if (kind == kKindPattern && version < 2) return refuse(ctx, QUMA_ERR_VERSION);
    WCHAR text[CONTEXT_TEXT_BUFFER_CCH] = {};
    if (const ItemRecord* item = OptFindItem(ctx, ITEM_wdmWmChar)) OptGetItemText(ctx, item, text);
    const StampShape s = shape_of(kind, text[0] != 0);

    put_u32(rec, WM_POSITION, s.placed ? get(ctx, ITEM_wdmWmPosi) : 0);
    put_u32(rec, WM_OPAQUE, s.opaque ? get(ctx, ITEM_wdmWmOpaque) : 0);
    put_u32(rec, WM_PAGES, get(ctx, ITEM_wdmWmPage));
    put_u32(rec, WM_FONT_STYLE, s.text ? get(ctx, ITEM_wdmWmFontStyle) : 0);
    put_u32(rec, WM_EFFECT, s.text ? get(ctx, ITEM_wdmWmEffect) : 0);
    put_u32(rec, WM_COLOUR, s.text ? get(ctx, ITEM_wdmWmColor) : 0);
    put_u32(rec, WM_DENSITY, s.text ? get(ctx, ITEM_wdmWmDensity) : 0);
    put_u32(rec, WM_FONT_SIZE, s.text ? get(ctx, ITEM_wdmWmFontPoint) : kind == kKindImage ? get(ctx, ITEM_wdmWmFontScale) : 0);
    put_u32(rec, WM_ANGLE, s.text ? get(ctx, ITEM_wdmWmAngle) : 0);
    if (s.text) {
        get_field_text(ctx, ITEM_wdmWmChar, rec, WM_TEXT);
        get_field_text(ctx, ITEM_wdmWmFontName, rec, WM_FONT_NAME);
    } else {
        clear_field_text(rec, WM_TEXT);
        clear_field_text(rec, WM_FONT_NAME);
    }
    if (kind == kKindImage || kind == kKindFile) get_field_text(ctx, ITEM_wdmWmImage, rec, WM_IMAGE_PATH);
    else clear_field_text(rec, WM_IMAGE_PATH);

    if (version >= 2) {
        const bool pattern = kind == kKindPattern && s.text;
        put_u32(rec, WM_LINE_PITCH, pattern ? get(ctx, ITEM_wdmWmLinePitch) : 0);
        put_u32(rec, WM_TEXT_PATTERN, pattern ? get(ctx, ITEM_wdmWmTextPattern) : 0);
        put_u32(rec, WM_TILE_PATTERN, pattern ? get(ctx, ITEM_wdmWmTilePattern) : 0);
        put_u32(rec, WM_TILE_COLOUR, pattern ? get(ctx, ITEM_wdmWmTileColor) : 0);
        put_u32(rec, WM_TILE_DENSITY, pattern ? get(ctx, ITEM_wdmWmTileDensity) : 0);
        put_u32(rec, WM_TILE_MASK, pattern ? get(ctx, ITEM_wdmWmTileMask) : 0);
        put_u32(rec, WM_FLAGS, pattern && get(ctx, ITEM_wdmWmTileRotate) == kTileRotated ? 1 : 0);
        put_u32(rec, WM_SECRET_PATTERN, 0);
        put_u32(rec, {WM_RESERVED.offset, 4}, 0);
        put_u32(rec, {WM_RESERVED.offset + 4, 4}, 0);
        if (kind == kKindPattern) {
            get_field_text(ctx, ITEM_wdmWmImage, rec, WM_IMAGE_PATH);
            put_u32(rec, WM_SECRET_PATTERN, get(ctx, ITEM_wdmWmSecretPattern));
        }
    }
    if (version >= 3) {
        put_u32(rec, WM_PRINTER_STAMP, 0);
        put_u32(rec, WM_FUNC_ORDER, 0);
        if (kind == kKindText || kind == kKindImage) {
            const int planes = ApiCapsListHas(ctx, kTwoPlaneCaps, kind);
            if (planes < 0) return bytes;  // no memory for the list: the fields stay 0
            if (planes == 1) put_u32(rec, WM_PRINTER_STAMP, get(ctx, ITEM_wdmWMPrinterStamp2PlanePrint));
            if (ApiCapsOffered(ctx, kOrderCaps)) put_u32(rec, WM_FUNC_ORDER, get(ctx, ITEM_wdmWMFuncSelectOrder));
        }
    }
    return bytes;
}

int get_stamp(DriverContext* ctx, uint32_t id, void* rec, int32_t callerVersion) {
    const int32_t bytes = ApiQueryRecordSize(ctx, id, callerVersion);
    if (bytes < 0 || rec == nullptr) return bytes;
    if (!ApiHasApiStamp(ctx)) return refuse(ctx, QUMA_ERR_NO_STAMP);
    if (!OptPushUndo(ctx)) return refuse(ctx, QUMA_ERR_PRINTER);
    put_text(ctx, ITEM_wdmWmChar, TEXT(""));
    put_text(ctx, ITEM_wdmWmImage, TEXT(""));
    // A stamp that could not be read whole (no memory) is not reported as
    // the stored one.
    const int rc = StgLoadStamp(ctx, kApiStamp)
                       ? fill_stamp(ctx, rec, static_cast<uint32_t>(ApiQueryFillVersion(callerVersion)), bytes)
                       : refuse(ctx, QUMA_ERR_PRINTER);
    OptPopUndo(ctx, 1);
    return rc;
}

// ---------------------------------------------------------------- status 17: stamp selection

int set_select_stamp(DriverContext* ctx, uint32_t id, void* rec, int32_t) {
    const uint16_t onOff = ApiFindStatusOnOffItem(id, nullptr);
    const uint32_t number = u32(rec, REC_VALUE), on = u32(rec, REC_SWITCH);
    if (onOff == 0) return -1;
    if (on == 0) {
        put(ctx, onOff, 0);
        return 1;
    }
    if (number == kApiStamp) {
        if (!ApiHasApiStamp(ctx)) return -1;
    } else if (ApiCapsListHas(ctx, 32, number) != 1) {
        return -1;
    }
    put(ctx, ITEM_qdmWmID, number == kApiStamp ? kApiStamp : number - 1);
    put(ctx, onOff, on);
    return 1;
}

int get_select_stamp(DriverContext* ctx, uint32_t, void* rec, int32_t) {
    if (rec == nullptr) return static_cast<int>(REC_PLAIN_BYTES);
    const uint32_t stamp = get(ctx, ITEM_qdmWmID);
    put_u32(rec, REC_VALUE, stamp == kApiStamp ? kApiStamp : stamp + 1);
    put_u32(rec, REC_SWITCH, get(ctx, ITEM_qdmFuncSelectWaterMark));
    return static_cast<int>(REC_PLAIN_BYTES);
}

// ---------------------------------------------------------------- status 262: user macro

// A quality list into the context; a list that cannot be read refuses the set (error 10).
bool import_list(DriverContext* ctx, int64_t index) {
    if (index < 0 || index > 0x7FFFFFFF) return false;
    return StgImportQualityByIndex(ctx, static_cast<int32_t>(index)) != 0;
}

int set_user_macro(DriverContext* ctx, uint32_t id, void* rec, int32_t) {
    if (ApiFindStatusOnOffItem(id, nullptr) == 0) return -1;
    const uint32_t use = u32(rec, REC_SWITCH);
    const bool printListed = ApiCapsOffered(ctx, kPrintMacroCaps);
    const bool balanceListed = ApiCapsOffered(ctx, kBalanceMacroCaps);
    if (use == 0) {
        const uint32_t print = u32(rec, REC_VALUE), balance = u32(rec, REC_WORD8);
        if (printListed && !ok(ctx, ITEM_qdmPrintMacro, print)) return -1;
        if (balanceListed && !ok(ctx, ITEM_qdmBalanceMacro, balance)) return -1;
        put(ctx, ITEM_qdmUseUserMacro, 0);
        if (printListed) put(ctx, ITEM_qdmPrintMacro, print);
        if (!balanceListed) return 1;
        put(ctx, ITEM_wdmUIStart, 1);
        put(ctx, ITEM_qdmUserPrintMacro, kQualityListBase);
        run_item_transacts(ctx, ITEM_qdmMediaType);
        put(ctx, ITEM_wdmUIStart, 0);
        put(ctx, ITEM_qdmBalanceMacro, balance);
        if (balance == kBalanceFromList &&
            !import_list(ctx, static_cast<int64_t>(get(ctx, ITEM_qdmUserPrintMacro)) - kQualityListBase))
            return refuse(ctx, QUMA_ERR_FILE);
        return 1;
    }
    const uint32_t list = u32(rec, REC_WORD12);
    if (!ok(ctx, ITEM_qdmUserPrintMacro, list)) return -1;
    if (list == kApiQualityValue) {
        if (!StgExportQualityByIndex(ctx, kApiQualityIndex)) return refuse(ctx, QUMA_ERR_FILE);
    } else {
        if (!ApiIsFeatureUsable(ctx, ITEM_qdmUserPrintMacro)) return -1;
        if (!import_list(ctx, static_cast<int64_t>(list) - kQualityListBase)) return refuse(ctx, QUMA_ERR_FILE);
    }
    put(ctx, ITEM_qdmUseUserMacro, use);
    put(ctx, ITEM_qdmUserPrintMacro, list);
    if (!printListed && balanceListed) put(ctx, ITEM_qdmBalanceMacro, kBalanceFromList);
    return 1;
}

int confirm_user_macro(DriverContext* ctx, uint32_t, void* rec, int32_t) {
    const uint32_t use = u32(rec, REC_SWITCH);
    if (use != 0) {
        if (u32(rec, REC_WORD12) != get(ctx, ITEM_qdmUserPrintMacro)) return -1;
    } else {
        if (ApiCapsOffered(ctx, kPrintMacroCaps) && u32(rec, REC_VALUE) != get(ctx, ITEM_qdmPrintMacro)) return -1;
        if (ApiCapsOffered(ctx, kBalanceMacroCaps)) {
            const uint32_t balance = u32(rec, REC_WORD8);
            if (balance == kBalanceFromList) return 1;
            if (balance != get(ctx, ITEM_qdmBalanceMacro)) return -1;
        }
    }
    return use == get(ctx, ITEM_qdmUseUserMacro) ? 1 : -1;
}

int get_user_macro(DriverContext* ctx, uint32_t, void* rec, int32_t) {
    if (rec == nullptr) return static_cast<int>(REC_PLAIN_BYTES);
    const uint32_t list = get(ctx, ITEM_qdmUserPrintMacro);
    put_u32(rec, REC_VALUE, get(ctx, ITEM_qdmPrintMacro));
    put_u32(rec, REC_WORD8, get(ctx, ITEM_qdmBalanceMacro));
    put_u32(rec, REC_WORD12, list);
    // Where only the balance list exists, a stored list other than the
    // interface's own is not reported as in use.
    const bool balanceOnly = !ApiCapsOffered(ctx, kPrintMacroCaps) && ApiCapsOffered(ctx, kBalanceMacroCaps);
    put_u32(rec, REC_SWITCH, balanceOnly && list != kApiQualityValue ? 0 : get(ctx, ITEM_qdmUseUserMacro));
    return static_cast<int>(REC_PLAIN_BYTES);
}

// ---------------------------------------------------------------- the rows

// id, primary item, set, confirm, items (primary first).
const ApiStatusEntry kSetEntries[] = {
    {16, ITEM_qdmWmKind, set_stamp, confirm_always, {ITEM_qdmWmKind}},
    {17, ITEM_qdmFuncSelectWaterMark, set_select_stamp, confirm_always, {ITEM_qdmFuncSelectWaterMark, ITEM_qdmWmID}},
    {262, ITEM_qdmUseUserMacro, set_user_macro, confirm_user_macro,
     {ITEM_qdmUseUserMacro, ITEM_qdmPrintMacro, ITEM_qdmBalanceMacro, ITEM_qdmUserPrintMacro}},
};

const ApiStatusGetEntry kGetEntries[] = {
    {16, get_stamp},
    {17, get_select_stamp},
    {262, get_user_macro},
};

}  // namespace

const ApiStatusEntry* ApiStampStatusSetEntries(size_t* count) {
    *count = std::size(kSetEntries);
    return kSetEntries;
}

const ApiStatusGetEntry* ApiStampStatusGetEntries(size_t* count) {
    *count = std::size(kGetEntries);
    return kGetEntries;
}
