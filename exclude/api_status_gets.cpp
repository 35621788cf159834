// The status queries of the driver information interface: the query core
// and the getters of the ordinary statuses.
//
// The core reopens the printer for the call and closes it again; getters
// read the session context's option items (a few re-read the settings INI
// through the settings store, which takes its own lock) and write only the
// fields of the caller's record they name. No lock of its own: the export
// holds the session's lock for the call.

#include <cstring>

#include "api.h"
#include "api_item_access.h"
#include "api_records.h"
#include "model/mdl_eval.h"
#include "option/opt_mod_handlers.h"
#include "settings/settings.h"

// ---------------------------------------------------------------- the core

int ApiCompareStructVersion(uint32_t id, uint32_t rowVersion, uint32_t callerVersion) {
    (void)id;
    // Version 0, the size query, compares as equal here, so the core's test for 2 never refuses
    // it.
    if (callerVersion == 0 || callerVersion == rowVersion) return 0;
    // 1 marks an older caller and 2 a newer one: with row version 2, caller version 1 gives 1 and
    // caller version 3 gives 2. The core refuses only 2.
    return callerVersion < rowVersion ? 1 : 2;
}

// Used by getters whose record grew between versions: it refuses a version that has no record
// entry or lies above the current level, and otherwise returns that version's byte count. The
// error is already set when it returns -1, so callers just pass the result on.
int32_t ApiQueryRecordSize(DriverContext* ctx, uint32_t statusId, int32_t version) {
    if (version == 0) version = 1;  // a size query: version 1's size and level
    // A negative version must not reach the cast, where it would turn into a huge unsigned number;
    // it takes the null path and ends as a version error.
    const ApiRecordVersion* v = version > 0 ? ApiFindRecordVersion(statusId, static_cast<uint32_t>(version)) : nullptr;
    // Status 56 refuses a version-1 record for a set but answers it for a query.
    const int32_t level = v == nullptr ? 0 : (statusId == 56 && version == 1) ? 0 : v->level;
    // The null test comes first because a missing entry was given level 0, which the level
    // comparison alone could let through.
    if (v == nullptr || level > ApiGetCurrentLevel()) {
        ApiSetLastError(ctx, QUMA_ERR_VERSION);
        return -1;
    }
    return static_cast<int32_t>(v->bytes);
}

// Looks the row up by id and leaves the rest to ApiGetStatusCoreRow; an id without a row is
// reported as a printer error, not as unsupported.
int32_t ApiGetStatusCore(DriverContext* ctx, uint32_t id, void* record, uint32_t callerVersion) {
    const ApiCommandRow* row = ApiFindStatusRow(id);
    if (row == nullptr) {
        ApiSetLastError(ctx, QUMA_ERR_PRINTER);
        return -1;
    }
    return ApiGetStatusCoreRow(ctx, row, record, callerVersion);
}

// Runs one query from start to end: refusals that need no printer, reopen, version check, getter,
// version stamp, error restore, close. The result is the getter's record size, or -1. The row must
// not be null, since it is read without a test.
int32_t ApiGetStatusCoreRow(DriverContext* ctx, const ApiCommandRow* row, void* record, uint32_t callerVersion) {
    // Has to come first, because ctx->printer is read further down.
    if (ctx == nullptr) return -1;
    if (!row->enabled) {
        ApiSetLastError(ctx, QUMA_ERR_UNSUPPORTED);
        return -1;
    }
    if (row->get == nullptr) return -1;  // statuses without query: no error of their own
    // Taken before ApiReopenPrinter gets the context, so that ApiClosePrinter at the end receives
    // the handle that stood there on entry.
    const HANDLE outer = ctx->printer;
    HANDLE printer = nullptr;
    if (!ApiReopenPrinter(ctx, &printer, nullptr)) {
        ApiSetLastError(ctx, QUMA_ERR_PRINTER);
        return -1;
    }
    const ApiSession* session = OptGetApiSession(ctx);
    // The error from before the call, put back on success so that a successful query leaves the
    // last error as it was. Without a session it counts as 0.
    const int32_t before = session != nullptr ? session->lastError : 0;
    // Preset for the getters: one that returns a bare -1 leaves this code standing, and one with a
    // more exact reason overwrites it through fail() or ApiQueryRecordSize.
    ApiSetLastError(ctx, QUMA_ERR_PRINTER);
    int32_t result = -1;
    // Only a record newer than the row is refused. An older one goes on to the getter, which
    // receives the caller's version and leaves out later fields.
    if (ApiCompareStructVersion(row->id, row->version, callerVersion) == 2) {
        ApiSetLastError(ctx, QUMA_ERR_VERSION);
    } else {
        // Version 0 asks for the size of a version-1 record: the handler runs
        // its level and capability tests for version 1 without a record, and
        // the caller's bytes (sized by nobody yet) are never written.
        if (callerVersion == 0) record = nullptr;
        const uint32_t asked = callerVersion == 0 ? 1 : callerVersion;
        result = row->get(ctx, row->id, record, static_cast<int32_t>(asked));
        // Written whether or not the getter succeeded, but not for a size query, whose record was
        // set to null above. As newer versions were refused, the smaller of the two is the
        // caller's own version: row 3 and caller 2 stamp 2.
        if (record != nullptr) {
            const uint32_t stamp = callerVersion < row->version ? callerVersion : row->version;
            ApiRecPutU32(record, REC_VERSION, stamp);
        }
        // On -1 the preset code or the getter's own code has to stay, so the old error comes back
        // only for other results.
        if (result != -1) ApiSetLastError(ctx, before);
    }
    // The version refusal and all getter results meet here; a return placed between the reopen and
    // this line would skip the close.
    ApiClosePrinter(ctx, printer, outer);
    return result;
}

// ---------------------------------------------------------------- the getters

namespace {

using api_item::get;
using api_item::is_on;

// The answer of getters whose record size does not change with the version. Signed, because the
// same return value carries -1 for failure.
constexpr int32_t kPlain = static_cast<int32_t>(REC_PLAIN_BYTES);

// Takes a raw byte offset from the start of the record, so the getters can write the literal
// offsets of the record layout.
void put(void* rec, uint32_t offset, uint32_t value) { ApiRecPutU32(rec, ApiRecField{offset, 4}, value); }
// Keeps only the low 16 bits: -20 is stored as -20, while a value outside the i16 range loses its
// upper part.
void put_i16(void* rec, uint32_t offset, int64_t value) {
    ApiRecPutI16(rec, ApiRecField{offset, 2}, static_cast<int16_t>(value));
}
// Replaces the error preset by the core and hands back -1, so a getter can refuse in one return
// statement.
int fail(DriverContext* ctx, int32_t code) {
    ApiSetLastError(ctx, code);
    return -1;
}
// A length item in dots as 0.1 mm (1200 dpi).
uint32_t tenth_mm(DriverContext* ctx, uint16_t item) { return OptDotsToUserUnits(1, get(ctx, item), 1200); }

// The item's text into the record's ANSI field, cut on a character boundary
// and terminated inside the field; an item without text gives an empty text.
void put_text(DriverContext* ctx, uint16_t itemId, void* rec, ApiRecField f) {
    WCHAR text[1100] = {};
    const ItemRecord* item = OptFindItem(ctx, itemId);
    // A missing item and a failed text read both end as an empty string, so the conversion below
    // has defined input in either case.
    if (item == nullptr || OptGetItemText(ctx, item, text) == nullptr) text[0] = 0;
    // Guarantees a terminator inside the buffer even if the text filled it to the end.
    text[1099] = 0;
    char* slot = reinterpret_cast<char*>(static_cast<uint8_t*>(rec) + f.offset);
    // A failed conversion clears the whole slot, so neither half a text nor the caller's old bytes
    // remain in the field.
    if (!ApiWideToAnsiSlot(slot, f.size, text)) std::memset(slot, 0, f.size);
}

// ---------------------------------------------------------------- families

// Value family: 4 := the item; a capability that answers -1 or 0 refuses
// (error left at 100).
struct ValueRow {
    uint32_t id;
    // The option item whose current value the getter copies into the record.
    uint16_t item;
    uint32_t capsGate;  // 0 = none
};
// get_value finds its item here by status id, so a status that kEntries sends to get_value needs a
// row in this table; without one the query ends in -1.
const ValueRow kValues[] = {
    {2, ITEM_dmDefaultSource, 0},
    {3, ITEM_qdmMediaType, 0},
    {4, ITEM_qdmOutputTrayID, 0},
    {5, ITEM_dmColor, 0},
    {6, ITEM_dmOrientation, 0},
    {9, ITEM_dmCopies, 0},
    {22, ITEM_qdmExtOutputDirection, 0},
    {23, ITEM_qdmExtOutputOrderly, 0},
    {24, ITEM_qdmExtOutputWhitePaper, 0},
    {25, ITEM_qdmEmulation, 0},
    {27, ITEM_qdmExtPrintArea, 0},
    {29, ITEM_qdmActionMarge, 0},
    {30, ITEM_qdmActionProof, 0},
    {31, ITEM_qdmActionSecurity, 0},
    {32, ITEM_qdmActionStored, 0},
    {33, ITEM_qdmActionOverlay, 0},
    {38, ITEM_qdmAdjustMode, 0},
    {45, ITEM_qdmExtOutput2A4Fit, 0},
    {48, ITEM_qdmExtOutputEMFSpool, 0},
    {49, ITEM_qdmImagePrint, 0},
    {52, ITEM_qdmFunc2SelectJobComplete, 80},
    {53, ITEM_qdmFunc2SelectJobErr, 81},
    {66, ITEM_qdmMPInputMediaType, 0},
    {69, ITEM_qdmFuncSelectMarginOverlap, 0},
    {72, ITEM_qdmExtOutput2PaperFace, 0},
    {74, ITEM_qdmExtOutput2NearStandard, 0},
    {75, ITEM_qdmPrnFuncReduceFont, 0},
    {76, ITEM_qdmActionPause, 0},
    {77, ITEM_qdmActionSave, 0},
    {78, ITEM_qdmActionPrintAndSave, 0},
    {257, ITEM_qdmAdjustObject, 0},
    {263, ITEM_qdmQualityFuncEcoColor, 0},
    {265, ITEM_qdmColorMatching, 276},
    {266, ITEM_qdmICMType, 277},
    {268, ITEM_qdmExtOutputprinterSide, 280},
};

// Linear search shared by the family tables; Row can be any type with an id member. The first
// match wins, so an id should appear once per table.
template <typename Row, size_t N>
const Row* row_of(const Row (&rows)[N], uint32_t id) {
    for (const Row& r : rows)
        if (r.id == id) return &r;
    return nullptr;
}

// One getter for all single-value statuses; the id picks the row, and the row names the item and
// its gate.
int get_value(DriverContext* ctx, uint32_t id, void* rec, int32_t) {
    const ValueRow* r = row_of(kValues, id);
    if (r == nullptr) return -1;
    // Tested before the null check, so a size query is refused as well when the capability is
    // missing: status 52 without capability 80 answers -1 even for version 0.
    if (r->capsGate != 0 && !ApiCapsOffered(ctx, r->capsGate)) return -1;
    if (rec != nullptr) put(rec, 4, get(ctx, r->item));
    return kPlain;
}

// Value and switch (4, 8 where given, 28 the on/off item) and two values (4 and 8).
struct PairRow {
    uint32_t id;
    uint16_t first;
    uint16_t second;  // 0 = none
    uint16_t onOff;   // 0 = none
};
// Status 12 fills 4 with the cover type, 8 with its tray and 28 with its switch. Status 20 has no
// second item and status 58 no switch; those fields are not written.
const PairRow kPairs[] = {
    {12, ITEM_qdmCoverType, ITEM_qdmCoverInputTray, ITEM_qdmFuncSelectCover},
    {13, ITEM_qdmMarkPaperType, ITEM_qdmMPInputTray, ITEM_qdmFuncSelectMark},
    {20, ITEM_qdmStapleType, 0, ITEM_qdmFuncSelectStaple},
    {21, ITEM_qdmPunchType, 0, ITEM_qdmFuncSelectPunch},
    {51, ITEM_qdmFoldType, 0, ITEM_qdmFuncSelectFold},
    {68, ITEM_qdmCornerPosi, 0, ITEM_qdmFunc2SelectEdgeCorner},
    {264, ITEM_qdmTonerSave, 0, ITEM_qdmFuncSelectTonerSave},
    {58, ITEM_qdmExtOutput2OrientationManualTray, ITEM_qdmOrientationManualTray, 0},
    {70, ITEM_qdmFuncSelectCrops, ITEM_qdmFuncSelectCropsFirst, 0},
};

int get_pair(DriverContext* ctx, uint32_t id, void* rec, int32_t) {
    const PairRow* r = row_of(kPairs, id);
    if (r == nullptr) return -1;
    if (rec == nullptr) return kPlain;
    put(rec, 4, get(ctx, r->first));
    // A zero entry means the field is skipped, not cleared: the caller's bytes at that offset stay
    // as they were.
    if (r->second != 0) put(rec, 8, get(ctx, r->second));
    if (r->onOff != 0) put(rec, 28, get(ctx, r->onOff));
    return kPlain;
}

// Colour family: i16 at 8 the item, at 10, 12, 14 its text, line and image variants.
const ValueRow kColourValues[] = {
    {39, ITEM_qdmColorMode, 0},
    {40, ITEM_qdmBrightness, 0},
    {41, ITEM_qdmContrast, 0},
    {42, ITEM_qdmSaturation, 0},
    {46, ITEM_qdmQualityFuncColorRevision, 0},
    {267, ITEM_qdmICMIntent, 278},
    {269, ITEM_qdmColorMatchingMode, 281},
};

// ApiMapValueByTable turns the base item and an object number (0 text, 1 line, 2 image) into the
// id of the item to read.
int64_t variant(DriverContext* ctx, uint16_t item, int32_t object) {
    return OptGetItemValue(ctx, ApiMapValueByTable(ctx, item, object), nullptr);
}

int get_colour(DriverContext* ctx, uint32_t id, void* rec, int32_t) {
    const ValueRow* r = row_of(kColourValues, id);
    if (r == nullptr) return -1;
    // As in get_value, the gate comes before the null check, so statuses 267 and 269 refuse their
    // size query too without the capability.
    if (r->capsGate != 0 && !ApiCapsOffered(ctx, r->capsGate)) return -1;
    if (rec == nullptr) return kPlain;
    // The colour fields are 16 bits wide, so they go through put_i16; the 4-byte put would
    // overwrite the neighbouring field.
    put_i16(rec, REC_COLOUR_VALUE.offset, OptGetItemValue(ctx, r->item, nullptr));
    put_i16(rec, REC_COLOUR_TEXT.offset, variant(ctx, r->item, 0));
    put_i16(rec, REC_COLOUR_LINE.offset, variant(ctx, r->item, 1));
    put_i16(rec, REC_COLOUR_IMAGE.offset, variant(ctx, r->item, 2));
    return kPlain;
}

// Status 43: red, green, blue at 8, 10, 12; then their text, line and image variants.
int get_balance(DriverContext* ctx, uint32_t, void* rec, int32_t) {
    if (rec == nullptr) return kPlain;
    const uint16_t items[3] = {ITEM_qdmColorBalanceR, ITEM_qdmColorBalanceG, ITEM_qdmColorBalanceB};
    // c walks red, green, blue in steps of 2 bytes, object walks text, line, image in steps of 6.
    // The variants are thus grouped by object: blue for lines (c = 2, object = 1) lies 6 + 4 = 10
    // bytes after the start of the variants.
    for (uint32_t c = 0; c < 3; ++c) {
        put_i16(rec, REC_BALANCE_RED.offset + 2 * c, OptGetItemValue(ctx, items[c], nullptr));
        for (int32_t object = 0; object < 3; ++object)
            put_i16(rec, REC_BALANCE_VARIANTS.offset + 6 * static_cast<uint32_t>(object) + 2 * c,
                    variant(ctx, items[c], object));
    }
    return kPlain;
}

// Authentication mode (statuses 54, 59, 60): 0, 1 with the authentication, 2 secure.
// Statuses 59 and 60 answer the mode alone: user name, password and network
// key are never read back.
int get_auth_mode(DriverContext* ctx, uint32_t id, void* rec, int32_t) {
    int32_t size = kPlain;
    // Only status 54 depends on the capability; 59 and 60 answer without it.
    if (id == 54 && !ApiCapsOffered(ctx, 82)) return -1;
    // These two statuses have larger records of their own, and the size query must report those
    // sizes although only the mode is filled in.
    if (id == 59) size = static_cast<int32_t>(AUTH_RECORD_BYTES);
    if (id == 60) size = static_cast<int32_t>(KEY_RECORD_BYTES);
    if (rec == nullptr) return size;
    uint32_t mode = 0;
    // The secure item counts only while authentication itself is on: with authentication off and
    // secure on, the mode is still 0.
    if (is_on(ctx, ITEM_qdmPrnFuncAuthenticationMode))
        mode = is_on(ctx, ITEM_qdmPrnFuncAuthenticationSecureMode) ? 2 : 1;
    put(rec, AUTH_MODE.offset, mode);
    return size;
}

// ---------------------------------------------------------------- getters of their own

int get_scale(DriverContext* ctx, uint32_t, void* rec, int32_t version) {
    if (rec == nullptr) return kPlain;
    const uint32_t type = get(ctx, ITEM_qdmScaleType);
    // Run before the scale items below are read, so the record shows the values as they stand
    // after the paper step.
    if (type == 2) ApiRunPaperStep(ctx, 1);
    put(rec, 4, type);
    put(rec, 8, get(ctx, ITEM_qdmScaleH));
    put(rec, 12, get(ctx, ITEM_qdmScaleV));
    // Version 1 callers do not get this field; their bytes at 16 stay untouched.
    if (version >= 2) put(rec, 16, get(ctx, ITEM_qdmScaleCentering));
    put(rec, 28, get(ctx, ITEM_qdmFuncSelectScale));
    return kPlain;
}

// The size comes from the version table instead of kPlain, which also makes this getter refuse a
// version the table does not know.
int get_nup(DriverContext* ctx, uint32_t id, void* rec, int32_t version) {
    const int32_t size = ApiQueryRecordSize(ctx, id, version);
    // Covers two cases at once: a refused version passes its -1 on, and a size query without a
    // record gets the size.
    if (size < 0 || rec == nullptr) return size;
    put(rec, 4, get(ctx, ITEM_qdmNUPType));
    put(rec, 28, get(ctx, ITEM_qdmFuncSelectNup));
    if (version >= 2) put(rec, 8, get(ctx, ITEM_qdmNUPLine));
    return size;
}

int get_duplex(DriverContext* ctx, uint32_t, void* rec, int32_t) {
    if (rec == nullptr) return kPlain;
    const bool margin = is_on(ctx, ITEM_qdmFuncSelectMargin);
    put(rec, 4, get(ctx, ITEM_qdmDuplexType));
    // The stored margins are reported as 0 while the margin function is off. When it is on they
    // are converted from dots; one inch, 1200 dots, is 254 tenths of a millimetre.
    put(rec, 8, margin ? tenth_mm(ctx, ITEM_qdmMarginOdd) : 0);
    put(rec, 12, margin ? tenth_mm(ctx, ITEM_qdmMarginEven) : 0);
    put(rec, 28, get(ctx, ITEM_qdmFuncSelectDuplex));
    return kPlain;
}

int get_shift(DriverContext* ctx, uint32_t, void* rec, int32_t) {
    if (rec == nullptr) return kPlain;
    const bool margin = is_on(ctx, ITEM_qdmFuncSelectMargin);
    // The direction is reported even with the margin function off; only the two distances below
    // fall to 0.
    put(rec, 4, get(ctx, ITEM_qdmShiftDir));
    put(rec, 8, margin ? tenth_mm(ctx, ITEM_qdmShiftMarginX) : 0);
    put(rec, 12, margin ? tenth_mm(ctx, ITEM_qdmShiftMarginY) : 0);
    return kPlain;
}

int get_sort(DriverContext* ctx, uint32_t id, void* rec, int32_t version) {
    const int32_t size = ApiQueryRecordSize(ctx, id, version);
    if (size < 0 || rec == nullptr) return size;
    put(rec, 4, get(ctx, ITEM_qdmSortType));
    if (version >= 2) {
        // Version 2 fields exist for the caller in any case, so without capability 76 they are set
        // to 0 instead of showing the items' stored values.
        const bool offered = ApiCapsOffered(ctx, 76);
        put(rec, 8, offered ? get(ctx, ITEM_qdmExtOutput2SeparationSheet) : 0);
        put(rec, 12, offered ? get(ctx, ITEM_qdmSeparationSheetCycle) : 0);
    }
    put(rec, 28, get(ctx, ITEM_qdmFuncSelectSort));
    return size;
}

int get_rotation(DriverContext* ctx, uint32_t id, void* rec, int32_t version) {
    const int32_t size = ApiQueryRecordSize(ctx, id, version);
    if (size < 0 || rec == nullptr) return size;
    put(rec, 4, get(ctx, ITEM_qdmExtOutputPaperRotation));
    // The versions build on each other: version 1 gets the field at 4, version 2 also the one at
    // 8, version 3 also those at 12 and 16.
    if (version >= 2) put(rec, 8, get(ctx, ITEM_qdmRotationMode));
    if (version >= 3) {
        // A layout that is excluded at the moment is not written, so its field keeps what the
        // caller had there. The two layouts are tested separately.
        if (ApiIsChoiceUsable(ctx, ITEM_qdmNupLayout, 0, API_USABLE_NOT_EXCLUDED))
            put(rec, 12, get(ctx, ITEM_qdmNupLayout));
        if (ApiIsChoiceUsable(ctx, ITEM_qdmBookLayout, 0, API_USABLE_NOT_EXCLUDED))
            put(rec, 16, get(ctx, ITEM_qdmBookLayout));
    }
    return size;
}

int get_resolution(DriverContext* ctx, uint32_t, void* rec, int32_t) {
    if (rec == nullptr) return kPlain;
    // The kind decides where the answer comes from: -1 is an error, 1 reads the resolution item
    // directly, and anything else derives an id from the dpi.
    const int kind = ApiGetResolutionKind(ctx);
    if (kind == -1) return fail(ctx, QUMA_ERR_PRINTER);
    if (kind == 1) {
        put(rec, 4, get(ctx, ITEM_qdmDstResolutionBoth));
        return kPlain;
    }
    const uint16_t dpi = static_cast<uint16_t>(get(ctx, ITEM_qdmDstResolutionW));
    // The width's dpi stands for both axes here. If no id belongs to that pair the result is 0,
    // and the query fails with the error preset by the core.
    const uint16_t resolutionId = OptFindResolutionId(dpi, dpi);
    if (resolutionId == 0) return -1;
    put(rec, 4, resolutionId);
    return kPlain;
}

int get_planes(DriverContext* ctx, uint32_t, void* rec, int32_t) {
    if (rec == nullptr) return kPlain;
    const uint16_t items[4] = {ITEM_qdmPlaneUseCMYKCyan, ITEM_qdmPlaneUseCMYKMagenta, ITEM_qdmPlaneUseCMYKYellow,
                               ITEM_qdmPlaneUseCMYKBlack};
    // Cyan, magenta, yellow and black land at 4, 8, 12 and 16; the order of the array is the order
    // in the record.
    for (uint32_t i = 0; i < 4; ++i) put(rec, 4 + 4 * i, get(ctx, items[i]));
    return kPlain;
}

int get_header(DriverContext* ctx, uint32_t id, void* rec, int32_t version) {
    const int32_t size = ApiQueryRecordSize(ctx, id, version);
    if (size < 0 || rec == nullptr) return size;
    // Collected in a local first, so the flags field is written once and bits left by the caller
    // do not survive.
    uint32_t flags = 0;
    if (is_on(ctx, ITEM_qdmHFFuncSelectDate)) flags |= HF_FLAG_DATE;
    if (is_on(ctx, ITEM_qdmHFFuncSelectPage)) flags |= HF_FLAG_PAGE;
    if (is_on(ctx, ITEM_qdmHFFuncSelectString)) flags |= HF_FLAG_STRING;
    put(rec, HF_FLAGS.offset, flags);
    // The order must match six consecutive 4-byte fields that begin at HF_DATE_POSITION: the page
    // form is entry 3 and goes 12 bytes after the date position.
    const uint16_t forms[6] = {ITEM_qdmHFDatePosi, ITEM_qdmHFDateForm, ITEM_qdmHFPagePosi,
                               ITEM_qdmHFPageForm, ITEM_qdmHFStrPosi,  ITEM_qdmHFStrForm};
    for (uint32_t i = 0; i < 6; ++i) put(rec, HF_DATE_POSITION.offset + 4 * i, get(ctx, forms[i]));
    put_text(ctx, ITEM_qdmHFString, rec, HF_STRING);
    put_text(ctx, ITEM_qdmHFFontName, rec, HF_FONT_NAME);
    put(rec, HF_FONT_SIZE.offset, get(ctx, ITEM_qdmHFFontPoint));
    // Written from version 2 on; without capability 79 the order is reported as 0 whatever the
    // item holds.
    if (version >= 2) put(rec, HF_ORDER.offset, ApiCapsOffered(ctx, 79) ? get(ctx, ITEM_qdmHFFuncSelectOrder) : 0);
    return size;
}

int get_preview(DriverContext* ctx, uint32_t, void* rec, int32_t) {
    // Placed before the null check, so the size query is refused too when the capability is
    // missing.
    if (!ApiCapsOffered(ctx, 87)) return -1;
    if (rec == nullptr) return kPlain;
    ItemRecord* item = OptFindItem(ctx, ITEM_qdmPreviewPrint);
    // Refreshes the item from the settings INI before it is read below; in the opposite order the
    // record would show the value from before the refresh.
    if (item != nullptr) StgReadItemIni(ctx, item, OptGetSettingsIniPath(ctx), nullptr, nullptr);
    put(rec, 4, get(ctx, ITEM_qdmPreviewPrint));
    return kPlain;
}

// Status 61: the API value of the last enabled load-share row with the item's value.
int get_load_share(DriverContext* ctx, uint32_t, void* rec, int32_t) {
    if (rec == nullptr) return kPlain;
    const uint32_t value = get(ctx, ITEM_qdmLoadShare);
    const ApiRadioRow* rows = ApiGetCommandRadioTable();
    // There is no break, which is why a later matching row replaces an earlier one. If none of the
    // six rows matches, the field at 4 is not written.
    for (size_t i = 0; i < 6; ++i)
        if (rows[i].available != 0 && rows[i].choice == value) put(rec, 4, rows[i].group);
    return kPlain;
}

int get_index_rotation(DriverContext* ctx, uint32_t, void* rec, int32_t) {
    if (rec == nullptr) return kPlain;
    uint32_t mode = 0;
    // Shift print matters only while index rotation is on: both on give 2, rotation alone gives 1,
    // and shift print alone gives 0.
    if (is_on(ctx, ITEM_qdmExtOutputIndexRotation)) mode = is_on(ctx, ITEM_qdmExtOutputShiftPrint) ? 2 : 1;
    put(rec, 4, mode);
    return kPlain;
}

// Status 63: the paper, orientation, media and lock of a tray and its user-size limits.
constexpr uint16_t kTrayPaperItem = 10175;   // slot 0's paper; slot i is 10175 + i
// Together with the paper, media and lock bases this forms adjoining blocks of 32 ids, one id per
// slot. Slot 27 has orientation 10170, paper 10202, media 10234 and lock 10266.
constexpr uint16_t kTrayOrientItem = 10143;
constexpr uint16_t kTrayMediaItem = 10207;
constexpr uint16_t kTrayLockItem = 10239;
// Ties the literal bases to the named items, so a renumbering of the items stops the build instead
// of making get_tray read other items.
static_assert(kTrayPaperItem == ITEM_qdmTray1Paper && kTrayOrientItem == ITEM_qdmTrayOrient0 &&
              kTrayMediaItem == ITEM_qdmTray1Media && kTrayLockItem == ITEM_qdmTrayLock0);
constexpr uint32_t kTraySlots = 32;
constexpr uint32_t kSlotAlone = 27;  // the one slot of tray code 4 while choice 8 of the tray is unavailable

// 1 when the tray is in capability 2's list; 0 when not; -1 (error 100) without memory.
int tray_listed(DriverContext* ctx, uint32_t tray) {
    // Capability 2 is asked twice: without a buffer for the number of entries, then with a buffer
    // of that size for the tray codes themselves.
    const int count = ApiAskCaps(ctx, 2, nullptr, 0);
    if (count <= 0) return 0;
    uint32_t* list = static_cast<uint32_t*>(GlobalAlloc(GPTR, static_cast<SIZE_T>(count) * sizeof(uint32_t)));
    if (list == nullptr) return fail(ctx, QUMA_ERR_PRINTER);
    const int written = ApiAskCaps(ctx, 2, list, count);
    int found = 0;
    // Bounded by both counts, since the second call may report a number other than the first; a
    // negative one runs no iteration and leaves the tray unlisted.
    for (int i = 0; i < written && i < count && !found; ++i) found = list[i] == tray;
    GlobalFree(list);
    return found;
}

// The record works in both directions here: the caller puts the tray code in, and the getter fills
// the rest. Without a record there is no tray to check, so a size query gets the size at once.
int get_tray(DriverContext* ctx, uint32_t, void* rec, int32_t) {
    if (rec == nullptr) return static_cast<int32_t>(TRAY_RECORD_BYTES);
    const uint32_t tray = ApiRecGetU32(rec, REC_VALUE);
    const int listed = tray_listed(ctx, tray);
    if (listed < 0) return -1;
    if (listed == 0) return fail(ctx, QUMA_ERR_NOT_NOW);
    // Starts at byte 8 so that the first 8 bytes stay as the caller sent them. The rest must be
    // zero because a tray without a matching slot or range row leaves those fields unwritten.
    std::memset(static_cast<uint8_t*>(rec) + 8, 0, TRAY_RECORD_BYTES - 8);
    const uint32_t* bins = ApiGetTraySlotBinTable();
    const bool aloneSlot = tray == 4 && MdlIsChoiceUnavailable(ITEM_dmDefaultSource, 8, ctx) != 0;
    // Several slots may belong to the same tray code; the loop does not stop at the first, so the
    // highest matching slot determines the four values.
    for (uint32_t i = 0; i < kTraySlots; ++i) {
        if (bins[i] != tray || (aloneSlot && i != kSlotAlone)) continue;
        const uint16_t slot = static_cast<uint16_t>(i);
        put(rec, 8, get(ctx, static_cast<uint16_t>(kTrayPaperItem + slot)));
        put(rec, 12, get(ctx, static_cast<uint16_t>(kTrayOrientItem + slot)));
        put(rec, 16, get(ctx, static_cast<uint16_t>(kTrayMediaItem + slot)));
        put(rec, 20, get(ctx, static_cast<uint16_t>(kTrayLockItem + slot)));
    }
    const FreeSizeRange* table = OptGetModelFreeSizeTable(ctx);
    // The model's own ranges take precedence; the default table is used only when the model has
    // none.
    if (table == nullptr) table = OptGetDefaultFreeSizeRanges();
    const bool metric = OptIsMetricUnit(ctx) != 0;
    bool portrait = false;
    bool landscape = false;
    // A row with tray code 0 ends the table. The loop also ends early once both orientations have
    // been filled.
    for (const FreeSizeRange* r = table; r->trayCode != 0 && !(portrait && landscape); ++r) {
        if (r->trayCode != tray || (r->platform != FREE_SIZE_PLATFORM_NT && r->platform != FREE_SIZE_PLATFORM_BOTH))
            continue;
        // Selects the marker for the row's orientation, 1 portrait or 2 landscape; other values
        // are skipped. The marker makes the first fitting row win, and later rows of the same
        // orientation are ignored.
        bool* filled = r->orientation == 1 ? &portrait : r->orientation == 2 ? &landscape : nullptr;
        if (filled == nullptr || *filled) continue;
        const int32_t limits[4] = {metric ? r->metricLengthMax : r->inchLengthMax,
                                   metric ? r->metricLengthMin : r->inchLengthMin,
                                   metric ? r->metricWidthMax : r->inchWidthMax,
                                   metric ? r->metricWidthMin : r->inchWidthMin};
        // Each orientation takes 16 bytes, in the order length maximum, length minimum, width
        // maximum, width minimum. Portrait fills 24 to 39 and landscape 40 to 55, so the portrait
        // width maximum (k = 2) is at 32.
        const uint32_t base = r->orientation == 1 ? 24 : 40;
        for (uint32_t k = 0; k < 4; ++k)
            put(rec, base + 4 * k, static_cast<uint32_t>(OptDotsToDisplayUnits(ctx, 0, limits[k])));
        *filled = true;
    }
    return static_cast<int32_t>(TRAY_RECORD_BYTES);
}

// Statuses 64 and 65: the mode from the cover type, the tray, the outside item.
int get_back_cover(DriverContext* ctx, uint32_t id, void* rec, int32_t) {
    if (rec == nullptr) return kPlain;
    // One function serves both statuses: 64 reads the back cover items, 65 the reverse cover
    // items.
    const bool back = id == 64;
    if (!is_on(ctx, back ? ITEM_qdmFuncSelectBack : ITEM_qdmFuncSelectReverseCover)) {
        put(rec, 4, 0);
    } else {
        const uint32_t type = get(ctx, back ? ITEM_qdmBackCoverType : ITEM_qdmReverseCoverType);
        // 0 already means switched off in the record, so cover type 0 is reported as 1, while 2
        // and 3 pass unchanged. For another type the field is not written.
        if (back && (type == 0 || type == 2 || type == 3)) put(rec, 4, type == 0 ? 1 : type);
        if (!back && (type == 1 || type == 2)) put(rec, 4, type);
    }
    // The tray and the outside item are reported even when the cover is switched off and the mode
    // is 0.
    put(rec, 8, get(ctx, back ? ITEM_qdmBackCoverInputTray : ITEM_qdmReverseCoverInputTray));
    put(rec, 12, get(ctx, ITEM_qdmExtOutput2ReverseCoverOutside));
    return kPlain;
}

int get_creep(DriverContext* ctx, uint32_t, void* rec, int32_t) {
    if (rec == nullptr) return kPlain;
    // Same rule as for duplex and shift: with the margin function off both creep distances read 0.
    const bool margin = is_on(ctx, ITEM_qdmFuncSelectMargin);
    put(rec, 4, margin ? tenth_mm(ctx, ITEM_qdmCreepMarginInside) : 0);
    put(rec, 8, margin ? tenth_mm(ctx, ITEM_qdmCreepMarginOutside) : 0);
    return kPlain;
}

int get_page_separation(DriverContext* ctx, uint32_t, void* rec, int32_t) {
    // The function mask is tested before the record, so a size query fails as well on a printer
    // without page separation.
    if (!ApiTestFunc1Mask(ctx, API_FUNC1_PAGE_SEPARATION)) return -1;
    if (rec != nullptr) put(rec, 4, get(ctx, ITEM_qdmFunc2SelectPageSeparation));
    return kPlain;
}

int get_folding(DriverContext* ctx, uint32_t, void* rec, int32_t) {
    if (rec == nullptr) return kPlain;
    // 255 stands for folding switched off. It matches none of the types tested below, so the
    // subtype at 8 is then 0 as well.
    const uint32_t type = is_on(ctx, ITEM_qdmFunc2SelectFolding) ? get(ctx, ITEM_qdmFoldingType) : 255;
    put(rec, 4, type);
    // Only types 5, 6 and 7 have a subtype, each in its own item; 0 here means there is nothing to
    // read.
    const uint16_t sub = type == 5   ? ITEM_qdmFoldingLongFanType
                         : type == 6 ? ITEM_qdmFoldingCustomType
                         : type == 7 ? ITEM_qdmFoldingProgramType
                                     : 0;
    put(rec, 8, sub != 0 ? get(ctx, sub) : 0);
    uint32_t flags = 0;
    // Only the exact value 1 sets a bit, not any nonzero value. Punch and corner both at 1 give 3.
    if (get(ctx, ITEM_qdmFunc2SelectFoldingPunch) == 1) flags |= 0x1;
    if (get(ctx, ITEM_qdmFunc2SelectFoldingCorner) == 1) flags |= 0x2;
    put(rec, 12, flags);
    return kPlain;
}

// Takes the array by reference, so the count comes from its type and follows the table when
// entries are added; a plain pointer would not compile.
template <size_t N>
constexpr size_t entry_count(const ApiStatusGetEntry (&)[N]) {
    return N;
}

// Connects each status id to its getter. An id given to get_value, get_pair or get_colour also
// needs a row in that family's table, because the getter looks the id up there again.
const ApiStatusGetEntry kEntries[] = {
    {2, get_value},   {3, get_value},   {4, get_value},   {5, get_value},   {6, get_value},   {9, get_value},
    {22, get_value},  {23, get_value},  {24, get_value},  {25, get_value},  {27, get_value},  {29, get_value},
    {30, get_value},  {31, get_value},  {32, get_value},  {33, get_value},  {38, get_value},  {45, get_value},
    {48, get_value},  {49, get_value},  {52, get_value},  {53, get_value},  {66, get_value},  {69, get_value},
    {72, get_value},  {74, get_value},  {75, get_value},  {76, get_value},  {77, get_value},  {78, get_value},
    {257, get_value}, {263, get_value}, {265, get_value}, {266, get_value}, {268, get_value},
    {12, get_pair},   {13, get_pair},   {20, get_pair},   {21, get_pair},   {51, get_pair},   {68, get_pair},
    {264, get_pair},  {58, get_pair},   {70, get_pair},
    {39, get_colour}, {40, get_colour}, {41, get_colour}, {42, get_colour}, {46, get_colour}, {267, get_colour},
    {269, get_colour}, {43, get_balance},
    {54, get_auth_mode}, {59, get_auth_mode}, {60, get_auth_mode},
    {11, get_scale},  {14, get_nup},    {15, get_duplex}, {18, get_shift},  {19, get_sort},   {28, get_rotation},
    {34, get_resolution}, {35, get_planes}, {47, get_header}, {57, get_preview}, {61, get_load_share},
    {62, get_index_rotation}, {63, get_tray}, {64, get_back_cover}, {65, get_back_cover}, {71, get_creep},
    {73, get_page_separation}, {79, get_folding},
};

}  // namespace

// Hands out the static table itself, not a copy: it stays valid for the life of the module and
// must not be freed. count is written without a test, so it must not be null.
const ApiStatusGetEntry* ApiStatusGetEntries(size_t* count) {
    *count = entry_count(kEntries);
    return kEntries;
}
