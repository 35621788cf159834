// The job's settings at each document start and across a device reset: the
// settings context is reloaded from the stored settings and the job's
// device mode while the user and job fields that applications set through
// escapes are kept; a custom output paper is replaced by the standard fit
// paper where the model asks for it, with the user's own values kept in the
// context's two paper keep slots for the preview copy of the device mode
// (BLOCK_DEVMODE); a device reset merges the old device mode into the
// new one and carries the user fields over; and the document's own values
// of its first job header are kept for the headers after a reset.
//
// Reads the stored settings (settings INI, printer data, flags INI) and the
// job passwords kept sealed in the user's own user-code INI through
// the core; writes the context's items and keep slots, the new device's
// device-mode copy, and the BLOCK_DEVMODE block to the output. No lock.

#include <cstring>
#include <iterator>

#include "gr_private.h"
#include "option/opt_checks.h"
#include "option/opt_devmode.h"
#include "option/opt_helpers.h"
#include "option/opt_private_devmode.h"
#include "settings/settings.h"
#include "settings/stg_bidi_flags.h"
#include "settings/stg_user_data.h"

namespace {

// qdmFrontFunc bits that select the custom-output-paper fix-ups.
constexpr uint32_t FRONT_FUNC_KEEP_A = 0x08;
constexpr uint32_t FRONT_FUNC_KEEP_B = 0x20;
constexpr uint32_t KEEP_SLOT_A = 0;
constexpr uint32_t KEEP_SLOT_B = 1;
// StgLoadSection: every section, and the working values.
constexpr int STORED_SECTIONS_ALL = -1;
constexpr int STORED_SECTION_WORK = 3;

// The user fields that survive the reload at DrvStartDoc: a text kept when
// it is shorter than its limit in bytes (each limit is the item's width);
// qdmTelLine (limit 0) is kept always, as its byte.
struct UserField {
    uint16_t item;
    uint16_t limit;
};
const UserField kSavedUserFields[] = {
    {ITEM_qdmUserID, 9},    {ITEM_qdmUserCode, 9},       {ITEM_qdmOwnerName, 17},   {ITEM_qdmDocumentName, 17},
    {ITEM_qdmJOBPassword, 9}, {ITEM_qdmStoredPassword, 9}, {ITEM_qdmTelNo, 65},       {ITEM_qdmTelLine, 0},
};
constexpr uint16_t USER_FIELD_MAX_LIMIT = 65;

// The user fields a reset carries from the old settings to the new, in
// copy order.
const uint16_t kCarriedUserFields[] = {
    ITEM_qdmUserCode,           ITEM_qdmOwnerName,
    ITEM_qdmJOBPassword,        ITEM_qdmUserID,
    ITEM_qdmDocumentName,       ITEM_qdmTelNo,
    ITEM_qdmTelLine,            ITEM_qdmStoredPassword,
    ITEM_wdmAuthenticationUserName, ITEM_wdmAuthenticationNetworkKey,
    ITEM_wdmAuthenticationPassword,
};

// The document's own values of its job header (GrTakeDocumentFields): the
// job type, the user and job fields, the job-control module's fields and
// the copy count.
const uint16_t kDocumentFields[] = {
    ITEM_qdmPrnMethod,      ITEM_qdmUserID,         ITEM_qdmUserCode,
    ITEM_qdmOwnerName,      ITEM_qdmDocumentName,   ITEM_qdmJOBPassword,
    ITEM_qdmStoredPassword, ITEM_qdmTelNo,          ITEM_qdmTelLine,
    ITEM_wdmAuthenticationUserName, ITEM_wdmAuthenticationPassword, ITEM_wdmAuthenticationNetworkKey,
    ITEM_dmCopies,
};
static_assert(std::size(kDocumentFields) == GR_DOCUMENT_FIELD_COUNT);

// The device-mode bytes a reset takes from the new device mode: offset from
// the start of the DEVMODEW (the private part begins at byte 220), size,
// and the bits of that little-endian word that belong to the field (all of
// them for a whole field). "paper" rows apply only when the old
// qdmOutPaperSize is 1024.
struct ResetField {
    uint16_t offset;
    uint8_t size;
    uint32_t mask;
    bool paper;
};
constexpr uint32_t ALL = 0xFFFFFFFF;
const ResetField kResetFields[] = {
    {76, 2, ALL, false},       // dmOrientation
    {78, 2, ALL, false},       // dmPaperSize
    {86, 2, ALL, false},       // dmCopies
    {442, 2, ALL, false},      // qdmScaleH
    {444, 2, ALL, false},      // qdmScaleV
    {400, 2, ALL, true},       // qdmOutPaperSize
    {88, 2, ALL, true},        // dmDefaultSource
    {196, 4, ALL, true},       // dmMediaType
    {432, 4, ALL, true},       // qdmMediaType
    {428, 2, ALL, true},       // qdmOutputTrayID
    {583, 1, ALL, false},      // qdmImagePrint
    {584, 1, ALL, false},      // qdmColorProcess
    {592, 2, 0x0400, false},   // qdmExtOutputEMFSpool (bit 10 of the output-switch word)
    {558, 1, ALL, false},      // qdmColorMatching
    {561, 1, ALL, false},      // qdmColorMatchingMode
    {559, 1, ALL, false},      // qdmICMType
    {560, 1, ALL, false},      // qdmICMIntent
    {556, 1, ALL, false},      // qdmAdjustMode
    {557, 1, ALL, false},      // qdmAdjustObject
    {562, 1, ALL, false},      // qdmColorMode
    {563, 1, ALL, false},      // the byte holding qdmCharBlack
    {564, 1, ALL, false},      // qdmAutoCorrectPhoto
    {566, 2, ALL, false},      // qdmDitherType
    {568, 1, ALL, false},      // qdmBrightness
    {569, 1, ALL, false},      // qdmContrast
    {570, 1, ALL, false},      // qdmSaturation
    {571, 1, ALL, false},      // qdmColorBalanceR
    {572, 1, ALL, false},      // qdmColorBalanceG
    {573, 1, ALL, false},      // qdmColorBalanceB
    {574, 1, ALL, false},      // the plane-use byte (qdmPlaneUseCMYKCyan .. qdmPlaneUseCMYK7)
    {575, 1, ALL, false},      // qdmDstResolutionBoth
    {576, 2, ALL, false},      // the quality word (qdmQualityFunc168Line .. qdmQualityFuncReducedToneLevel)
    {585, 1, ALL, false},      // the byte holding qdmUseUserMacro
    {586, 1, ALL, false},      // qdmPrintMacro
    {587, 1, ALL, false},      // qdmBalanceMacro
    {588, 1, ALL, false},      // qdmUserPrintMacro
    {589, 1, ALL, false},      // qdmTTFont
    {590, 1, ALL, false},      // qdmResBorder
    {591, 1, ALL, false},      // qdmSmoothing
    {592, 2, 0x2000, false},   // qdmExtOutputprinterSide (bit 13 of the output-switch word)
    {594, 1, ALL, false},      // qdmCosmeticLine
    {436, 4, 0x2000, false},   // qdmFuncSelectTonerSave (bit 13 of the function word)
    {595, 1, ALL, false},      // qdmTonerSave
    {1068, 2, ALL, false},     // qdmTonerSaveDensityType
    {1070, 1, ALL, false},     // qdmTonerSaveDensityText
    {1071, 1, ALL, false},     // qdmTonerSaveDensityLine
    {1072, 1, ALL, false},     // qdmTonerSaveDensityImage
};
static_assert(std::size(kResetFields) == GR_RESET_FIELD_COUNT);
constexpr uint16_t OUT_PAPER_SIZE_OFFSET = 400;
constexpr uint16_t FUNC_SELECT_OFFSET = 436;
constexpr uint32_t FUNC_SELECT_DUPLEX_BIT = 0x8;

int64_t value(const DriverContext* ctx, uint16_t id) { return OptGetItemValue(ctx, id, nullptr); }

uint32_t* keep_slot(DriverContext* ctx, uint32_t slot) {
    return ctx != nullptr && ctx->work != nullptr ? ctx->work->paperKeepSlots[slot] : nullptr;
}

void keep_paper_options(DriverContext* ctx, uint32_t slot, BOOL keep) {
    uint32_t* s = keep_slot(ctx, slot);
    if (s == nullptr) return;
    if (!keep) {
        s[0] = 0;
        return;
    }
    s[1] = static_cast<uint32_t>(OptGetItemUiValueById(ctx, ITEM_qdmOutPaperSize, nullptr));
    s[2] = static_cast<uint32_t>(OptGetItemUiValueById(ctx, ITEM_qdmFuncSelectScale, nullptr));
    s[3] = static_cast<uint32_t>(OptGetItemUiValueById(ctx, ITEM_qdmScaleType, nullptr));
    s[0] = 1;
}

// Puts a kept slot's options back; false when the slot holds nothing.
bool restore_paper_options(DriverContext* ctx, uint32_t slot) {
    const uint32_t* s = keep_slot(ctx, slot);
    if (s == nullptr || s[0] == 0) return false;
    OptSetItemUiValueById(ctx, ITEM_qdmOutPaperSize, static_cast<int32_t>(s[1]));
    OptSetItemUiValueById(ctx, ITEM_qdmFuncSelectScale, static_cast<int32_t>(s[2]));
    OptSetItemUiValueById(ctx, ITEM_qdmScaleType, static_cast<int32_t>(s[3]));
    return true;
}

bool is_custom_output_paper(const DriverContext* ctx) {
    const int32_t out = OptValueAsI32(value(ctx, ITEM_qdmOutPaperSize));
    return out >= OUT_PAPER_SAME && out <= OUT_PAPER_FIT_LAST;
}

// N-up, or duplex of a type outside 1..3: the scale is left alone.
bool layout_keeps_scale(const DriverContext* ctx) {
    if (value(ctx, ITEM_qdmFuncSelectNup) != 0) return true;
    const int64_t type = value(ctx, ITEM_qdmDuplexType);
    return value(ctx, ITEM_qdmFuncSelectDuplex) != 0 && (type < 1 || type > 3);
}

void use_standard_fit_paper(DriverContext* ctx) {
    const int32_t paper = OptGetStandardFitPaper(ctx);
    OptSetItemValue(ctx, ITEM_qdmOutPaperSize, paper);
    OptSetSourcePaperGeometry(static_cast<int16_t>(paper), ITEM_qdmOutPaperSize, ctx, nullptr);
}

uint16_t u16_at(const DEVMODEW* dm, size_t offset) {
    uint16_t v = 0;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(dm) + offset, sizeof v);
    return v;
}

uint32_t devmode_bytes(const DEVMODEW* dm) {
    return static_cast<uint32_t>(u16_at(dm, offsetof(DEVMODEW, dmSize))) + u16_at(dm, offsetof(DEVMODEW, dmDriverExtra));
}

// A whole driver device mode: the public part and a valid private part of
// this driver's sizes.
bool is_whole_driver_devmode(const DEVMODEW* dm) {
    return dm != nullptr && u16_at(dm, offsetof(DEVMODEW, dmSize)) == PUBLIC_DEVMODE_SIZE &&
           u16_at(dm, offsetof(DEVMODEW, dmDriverExtra)) == PRIVATE_DEVMODE_SIZE &&
           OptIsPrivateDevmodeValid(dm, devmode_bytes(dm), nullptr);
}

}  // namespace

// ---------------------------------------------------------------- document start

BOOL GrRefreshJobSettings(DriverContext* ctx, DEVMODEW* devmode, uint32_t flags, HANDLE printer, uint32_t jobId,
                          BOOL askJobControl) {
    if (ctx == nullptr) return TRUE;
    // 1. The user fields that applications set.
    char saved[std::size(kSavedUserFields)][USER_FIELD_MAX_LIMIT] = {};
    bool kept[std::size(kSavedUserFields)] = {};
    uint8_t telLine = 0;
    for (size_t i = 0; i < std::size(kSavedUserFields); ++i) {
        const UserField& f = kSavedUserFields[i];
        ItemRecord* item = nullptr;
        const int64_t v = OptGetItemValue(ctx, f.item, &item);
        if (item == nullptr) continue;
        if (f.limit == 0) {
            telLine = static_cast<uint8_t>(v);
            kept[i] = true;
            continue;
        }
        const uint8_t* text = OptValueAsBytes(v);
        const uint32_t width = ItemTypeWidth(item->type);
        if (text == nullptr || width > USER_FIELD_MAX_LIMIT) continue;
        const size_t length = strnlen(reinterpret_cast<const char*>(text), width);
        if (length >= f.limit) continue;
        std::memcpy(saved[i], text, length);
        kept[i] = true;
    }
    // 2. The stored settings and, when the printer's bidirectional results
    // are in the flags INI, those.
    StgLoadSection(printer, ctx, STORED_SECTIONS_ALL, 0);
    StgLoadSection(printer, ctx, STORED_SECTION_WORK, 2);
    if (StgGetFlagsIniBidiFlag(ctx)) StgLoadFlagsIni(ctx);
    // 3-5. The job's device mode, the paper, the bidirectional state.
    GrMergeIncomingDevmode(ctx, devmode, flags);
    GrFixJobPaperOptions(ctx);
    GrRefreshBiDirect(ctx);
    // 6. The saved user fields (non-empty texts) and the line.
    for (size_t i = 0; i < std::size(kSavedUserFields); ++i) {
        const UserField& f = kSavedUserFields[i];
        if (!kept[i]) continue;
        if (f.limit == 0) OptSetItemValue(ctx, f.item, telLine);
        else if (saved[i][0] != 0) OptSetItemValue(ctx, f.item, OptBytesAsValue(saved[i]));
    }
    SecureZeroMemory(saved, sizeof saved);
    // 7-8. The job-control module's fields, and the preview flag.
    if (askJobControl) GrPassJobItems(ctx, printer, jobId);
    // A locked or stored job whose device mode came as the spooler keeps it
    // (the printing preferences hold no password) takes the password its
    // user kept sealed for that user ID or that stored job, as the
    // interface library's merge does; an application's or the module's
    // password stands.
    StgRestoreJobPasswords(ctx);
    OptSetItemValue(ctx, ITEM_qdmFunc2SelectPreviewFlag, 1);
    return TRUE;
}

void GrFixJobPaperOptions(DriverContext* ctx) {
    if (ctx == nullptr || OptGetValueBlock(ctx) == nullptr) return;
    // A document starts with empty keep slots: a slot left from an earlier
    // document never reaches this one's preview device mode.
    keep_paper_options(ctx, KEEP_SLOT_A, FALSE);
    keep_paper_options(ctx, KEEP_SLOT_B, FALSE);
    if ((OptValueAsU32(value(ctx, ITEM_dmFields)) & DM_COLLATE) == 0)
        OptSetItemValue(ctx, ITEM_qdmFuncSelectSort, 0);
    else if (value(ctx, ITEM_dmCollate) == 1)
        OptSetItemValue(ctx, ITEM_qdmFuncSelectSort, 1);
    const uint32_t front = OptValueAsU32(value(ctx, ITEM_qdmFrontFunc));
    if (front & FRONT_FUNC_KEEP_A) GrFixCustomOutputPaperA(ctx);
    if (front & FRONT_FUNC_KEEP_B) GrFixCustomOutputPaperB(ctx);
}

void GrFixCustomOutputPaperA(DriverContext* ctx) {
    if (!is_custom_output_paper(ctx)) return;
    if (!OptIsFitToStandardPaper(ctx)) {
        GrKeepPaperOptionsA(ctx, FALSE);
        return;
    }
    GrKeepPaperOptionsA(ctx, TRUE);
    use_standard_fit_paper(ctx);
    if (layout_keeps_scale(ctx)) return;
    OptSetItemValue(ctx, ITEM_qdmFuncSelectScale, 1);
    OptSetItemValue(ctx, ITEM_qdmScaleType, 2);
}

void GrFixCustomOutputPaperB(DriverContext* ctx) {
    if (!is_custom_output_paper(ctx)) return;
    if (OptIsFitToStandardPaper(ctx)) {
        GrKeepPaperOptionsB(ctx, FALSE);
        return;
    }
    GrKeepPaperOptionsB(ctx, TRUE);
    if (!OptIsPaperInFitList(ctx, OptValueAsI32(value(ctx, ITEM_dmPaperSize)))) return;
    use_standard_fit_paper(ctx);
    if (layout_keeps_scale(ctx)) return;
    if (value(ctx, ITEM_qdmFuncSelectScale) != 0 && value(ctx, ITEM_qdmScaleType) != 2) return;
    OptSetItemValue(ctx, ITEM_qdmFuncSelectScale, 1);
    OptSetItemValue(ctx, ITEM_qdmScaleType, 1);
}

void GrKeepPaperOptionsA(DriverContext* ctx, BOOL keep) { keep_paper_options(ctx, KEEP_SLOT_A, keep); }

void GrKeepPaperOptionsB(DriverContext* ctx, BOOL keep) { keep_paper_options(ctx, KEEP_SLOT_B, keep); }

BOOL GrWriteDevmodeBlock(RenderDevice* d) {
    DriverContext* ctx = d->settings;
    const uint8_t* dm = OptGetValueBlock(ctx);
    if (dm == nullptr) return FALSE;
    uint16_t size = 0, extra = 0;
    std::memcpy(&size, dm + offsetof(DEVMODEW, dmSize), sizeof size);
    std::memcpy(&extra, dm + offsetof(DEVMODEW, dmDriverExtra), sizeof extra);
    uint32_t length = static_cast<uint32_t>(size) + extra;
    if (length < OptGetDevmodeSize()) length = OptGetDevmodeSize();
    if (length > VALUE_BLOCK_SIZE) length = VALUE_BLOCK_SIZE;
    uint8_t header[BLOCK_HEADER_SIZE];
    GrPutBlockHeader(header, BLOCK_DEVMODE, length);
    if (!GrWriteOutput(&d->writer, header, sizeof header)) return FALSE;
    // The preview copy carries the user's own paper values; the job goes on
    // with the standard paper.
    const uint32_t front = OptValueAsU32(value(ctx, ITEM_qdmFrontFunc));
    const bool restoredA = (front & FRONT_FUNC_KEEP_A) != 0 && restore_paper_options(ctx, KEEP_SLOT_A);
    const bool restoredB = (front & FRONT_FUNC_KEEP_B) != 0 && restore_paper_options(ctx, KEEP_SLOT_B);
    const BOOL ok = GrWriteOutput(&d->writer, dm, length);
    if (restoredA) {
        GrFixCustomOutputPaperA(ctx);
        GrKeepPaperOptionsA(ctx, FALSE);
    }
    if (restoredB) {
        GrFixCustomOutputPaperB(ctx);
        GrKeepPaperOptionsB(ctx, FALSE);
    }
    return ok;
}

// ---------------------------------------------------------------- device reset

BOOL GrSameColorResolutionDuplex(const DEVMODEW* a, const DEVMODEW* b) {
    if (a == nullptr || b == nullptr) return FALSE;
    if (u16_at(a, offsetof(DEVMODEW, dmColor)) != u16_at(b, offsetof(DEVMODEW, dmColor))) return FALSE;
    if (u16_at(a, offsetof(DEVMODEW, dmPrintQuality)) != u16_at(b, offsetof(DEVMODEW, dmPrintQuality))) return FALSE;
    uint32_t fa = 0, fb = 0;
    std::memcpy(&fa, reinterpret_cast<const uint8_t*>(a) + FUNC_SELECT_OFFSET, sizeof fa);
    std::memcpy(&fb, reinterpret_cast<const uint8_t*>(b) + FUNC_SELECT_OFFSET, sizeof fb);
    return (fa & FUNC_SELECT_DUPLEX_BIT) == (fb & FUNC_SELECT_DUPLEX_BIT);
}

void GrCopyResetDevmodeFields(DEVMODEW* target, const DEVMODEW* source, BOOL withPaper, uint32_t cb) {
    auto* to = reinterpret_cast<uint8_t*>(target);
    const auto* from = reinterpret_cast<const uint8_t*>(source);
    for (const ResetField& f : kResetFields) {
        if ((f.paper && !withPaper) || f.offset + f.size > cb) continue;
        uint32_t t = 0, s = 0;
        std::memcpy(&t, to + f.offset, f.size);
        std::memcpy(&s, from + f.offset, f.size);
        t = (t & ~f.mask) | (s & f.mask);
        std::memcpy(to + f.offset, &t, f.size);
    }
}

BOOL GrMergeResetDevmode(const DEVMODEW* oldDm, DEVMODEW* newDm) {
    if (!is_whole_driver_devmode(oldDm) || !is_whole_driver_devmode(newDm) || !GrSameColorResolutionDuplex(oldDm, newDm))
        return FALSE;
    const uint32_t cb = devmode_bytes(oldDm);
    auto* fresh = static_cast<DEVMODEW*>(GlobalAlloc(GMEM_FIXED, cb));
    if (fresh == nullptr) return FALSE;
    std::memcpy(fresh, newDm, cb);
    std::memcpy(newDm, oldDm, cb);
    const bool withPaper = u16_at(oldDm, OUT_PAPER_SIZE_OFFSET) == OUT_PAPER_SAME;
    GrCopyResetDevmodeFields(newDm, fresh, withPaper ? TRUE : FALSE, cb);
    GlobalFree(fresh);
    return TRUE;
}

void GrCopyUserFields(DriverContext* newCtx, DriverContext* oldCtx) {
    if (newCtx == nullptr || oldCtx == nullptr || newCtx == oldCtx) return;
    for (uint16_t id : kCarriedUserFields) {
        ItemRecord* to = OptFindItem(newCtx, id);
        ItemRecord* from = OptFindItem(oldCtx, id);
        if (to == nullptr || from == nullptr) continue;
        OptWriteItem(newCtx, to, OptReadItem(oldCtx, from));
    }
}

// ---------------------------------------------------------------- the document's header values

void GrTakeDocumentFields(DriverContext* ctx, DocumentFields* out) {
    std::memset(out, 0, sizeof *out);
    for (size_t i = 0; i < std::size(kDocumentFields); ++i) {
        DocumentField& f = out->fields[i];
        ItemRecord* item = nullptr;
        const int64_t v = OptGetItemValue(ctx, kDocumentFields[i], &item);
        if (item == nullptr) continue;
        f.item = kDocumentFields[i];
        if (!ItemKindIsAnsiText(ItemTypeKind(item->type))) {
            f.number = v;
            continue;
        }
        const uint8_t* text = OptValueAsBytes(v);
        const uint32_t width = ItemTypeWidth(item->type);
        if (width >= GR_DOCUMENT_TEXT_BYTES) {
            f.item = 0;  // wider than the record holds: the later header keeps its own value
            continue;
        }
        f.isText = 1;
        if (text == nullptr) continue;
        std::memcpy(f.text, text, strnlen(reinterpret_cast<const char*>(text), width));
    }
}

void GrPutDocumentFields(DriverContext* ctx, const DocumentFields* fields) {
    if (ctx == nullptr || fields == nullptr) return;
    for (const DocumentField& f : fields->fields) {
        if (f.item == 0 || OptFindItem(ctx, f.item) == nullptr) continue;
        OptSetItemValue(ctx, f.item, f.isText ? OptBytesAsValue(f.text) : f.number);
    }
}
