// The public device-mode merge: takes the public fields an incoming device
// mode announces, each tested against the compiled model, into the
// context's device mode, and carries the merged fields into the option
// items that depend on them.
//
// The incoming device mode is checked for its size before any field is read.
// Writes the target's fields (through the items for the context's own
// block) and the context's items; raises extension-module events. The user
// sizes, the stamp and the quality lists are read through the settings
// store, which takes the settings mutex itself; nothing else here locks.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <utility>

#include "core_flavour.h"
#include "model/mdl_cond_lists.h"
#include "model/mdl_query.h"
#include "option/opt_capabilities.h"
#include "option/opt_checks.h"
#include "option/opt_devmode.h"
#include "option/opt_helpers.h"
#include "option/opt_modules.h"
#include "option/opt_public_devmode.h"
#include "option/opt_undo.h"
#include "settings/stg_user_lists.h"

namespace {

constexpr uint32_t kSideBits = DM_PAPERLENGTH | DM_PAPERWIDTH;
// Room for the paper list a form name is looked up in (the model offers fewer).
constexpr int32_t kMaxListedPapers = 512;

int32_t item_i32(const DriverContext* ctx, uint16_t item) { return OptValueAsI32(OptGetItemValue(ctx, item, nullptr)); }

// The end of each public field (offset + size), for cutting a short part.
struct FieldEnd {
    uint32_t bit;
    uint32_t end;
};
constexpr FieldEnd kFieldEnds[] = {
    {DM_ORIENTATION, offsetof(DEVMODEW, dmOrientation) + 2},
    {DM_PAPERSIZE, offsetof(DEVMODEW, dmPaperSize) + 2},
    {DM_PAPERLENGTH, offsetof(DEVMODEW, dmPaperLength) + 2},
    {DM_PAPERWIDTH, offsetof(DEVMODEW, dmPaperWidth) + 2},
    {DM_SCALE, offsetof(DEVMODEW, dmScale) + 2},
    {DM_COPIES, offsetof(DEVMODEW, dmCopies) + 2},
    {DM_DEFAULTSOURCE, offsetof(DEVMODEW, dmDefaultSource) + 2},
    {DM_PRINTQUALITY, offsetof(DEVMODEW, dmPrintQuality) + 2},
    {DM_COLOR, offsetof(DEVMODEW, dmColor) + 2},
    {DM_DUPLEX, offsetof(DEVMODEW, dmDuplex) + 2},
    {DM_YRESOLUTION, offsetof(DEVMODEW, dmYResolution) + 2},
    {DM_TTOPTION, offsetof(DEVMODEW, dmTTOption) + 2},
    {DM_COLLATE, offsetof(DEVMODEW, dmCollate) + 2},
    {DM_FORMNAME, offsetof(DEVMODEW, dmFormName) + sizeof(DEVMODEW::dmFormName)},
    {DM_ICMMETHOD, offsetof(DEVMODEW, dmICMMethod) + 4},
    {DM_ICMINTENT, offsetof(DEVMODEW, dmICMIntent) + 4},
    {DM_MEDIATYPE, offsetof(DEVMODEW, dmMediaType) + 4},
    {DM_DITHERTYPE, offsetof(DEVMODEW, dmDitherType) + 4},
};
// Bits of fields this merge never reads; they pass through F untouched.
constexpr uint32_t kMinimumPublic = offsetof(DEVMODEW, dmFields) + sizeof(DWORD);

// The incoming dmFields with the bits of fields past its dmSize dropped
// (*out), and the bits of the fields its dmSize holds, announced or not
// (*present: a step that adds a bit adds only one of these); false when the
// device mode is refused as a whole.
bool incoming_fields(const DEVMODEW* in, size_t cbIn, uint32_t* out, uint32_t* present = nullptr) {
    if (in == nullptr || cbIn < kMinimumPublic) return false;
    uint16_t size = 0;
    std::memcpy(&size, reinterpret_cast<const uint8_t*>(in) + offsetof(DEVMODEW, dmSize), sizeof size);
    if (size < kMinimumPublic || size > cbIn) return false;
    uint32_t fields = 0;
    std::memcpy(&fields, reinterpret_cast<const uint8_t*>(in) + offsetof(DEVMODEW, dmFields), sizeof fields);
    uint32_t held = 0;
    for (const FieldEnd& f : kFieldEnds) {
        if (f.end > size)
            fields &= ~f.bit;
        else
            held |= f.bit;
    }
    *out = fields;
    if (present != nullptr) *present = held;
    return true;
}

uint32_t target_fields(const DEVMODEW* dm) { return static_cast<uint32_t>(OptReadPublicField(dm, ITEM_dmFields)); }

// The field's feature default (OptResetItemToDefault) when the model has a
// feature for it, else the model description's default.
void reset_field(DriverContext* ctx, DEVMODEW* target, uint16_t item, uint32_t slot) {
    if (OptPublicFieldNode(ctx, item) == nullptr) {
        OptWritePublicField(ctx, target, item, OptPublicModelNumber(ctx, slot));
        return;
    }
    ItemRecord* record = OptFindItem(ctx, item);
    if (OptIsOwnDevmode(ctx, target)) {
        OptResetItemToDefault(ctx, record);
        return;
    }
    const int64_t ui = MdlGetFeatureDefault(item, ctx);
    OptWritePublicField(ctx, target, item, OptValueAsI32(OptUiToStoredValue(ctx, record, ui)));
}

// The paper a refused or missing paper falls back to: the locale's default
// paper (Letter where the locale class is 1, 2 or 5, else A4; A4 for a
// model of driver type 0), as the printer's set-up gave it, when the model
// offers it; else the field's default (reset_field).
void reset_paper(DriverContext* ctx, DEVMODEW* target) {
    const int32_t localeClass = item_i32(ctx, ITEM_qdmLocaleID);
    const bool letter = OptPublicModelNumber(ctx, MODEL_SLOT_DRIVER_TYPE) != 0 &&
                        (localeClass == 1 || localeClass == 2 || localeClass == 5);
    const int16_t paper = letter ? DMPAPER_LETTER : DMPAPER_A4;
    if (OptIsValidDmPaperSize(paper, ctx))
        OptWritePublicField(ctx, target, ITEM_dmPaperSize, paper);
    else
        reset_field(ctx, target, ITEM_dmPaperSize, MODEL_SLOT_DEFAULT_PAPER_SIZE);
}

// A short field taken when the validator accepts it, else the fall-back.
using ShortValidator = BOOL (*)(int16_t, DriverContext*);
using WordValidator = BOOL (*)(uint32_t, DriverContext*);

bool is_landscape(const DEVMODEW* dm) { return OptReadPublicField(dm, ITEM_dmOrientation) == DMORIENT_LANDSCAPE; }

bool describes_custom_size(const DEVMODEW* dm, bool customCodeCounts, const DriverContext* ctx) {
    const uint32_t f = target_fields(dm);
    if ((f & kSideBits) != kSideBits) return false;
    if (OptReadPublicField(dm, ITEM_dmPaperLength) < 1 || OptReadPublicField(dm, ITEM_dmPaperWidth) < 1) return false;
    if ((f & DM_PAPERSIZE) == 0) return true;
    return customCodeCounts && OptIsCustomPaperCode(OptReadPublicField(dm, ITEM_dmPaperSize), ctx);
}

void swap_sides(DriverContext* ctx, DEVMODEW* dm) {
    const int32_t length = OptReadPublicField(dm, ITEM_dmPaperLength);
    OptWritePublicField(ctx, dm, ITEM_dmPaperLength, OptReadPublicField(dm, ITEM_dmPaperWidth));
    OptWritePublicField(ctx, dm, ITEM_dmPaperWidth, length);
}

// qdmPaperFreeSizeLength / Width := the paper's sides in 1200-dpi dots;
// turned: the device mode holds them turned for a landscape page.
void store_free_size_items(DriverContext* ctx, const DEVMODEW* dm, bool turned = false) {
    int32_t length = OptReadPublicField(dm, ITEM_dmPaperLength);
    int32_t width = OptReadPublicField(dm, ITEM_dmPaperWidth);
    if (turned) std::swap(length, width);
    OptSetItemValue(ctx, ITEM_qdmPaperFreeSizeLength,
                    OptUserUnitsToDots(UNIT_TENTH_MM, static_cast<uint32_t>(length > 0 ? length : 0), 1200));
    OptSetItemValue(ctx, ITEM_qdmPaperFreeSizeWidth,
                    OptUserUnitsToDots(UNIT_TENTH_MM, static_cast<uint32_t>(width > 0 ? width : 0), 1200));
}

// The sides of the model's paper for the current orientation; false when
// the model does not know the paper.
bool set_sides_from_model(DriverContext* ctx, DEVMODEW* dm) {
    PaperExtent extent = {};
    if (!MdlGetPaperExtentByItem(ctx, &extent, 0)) return false;
    OptWritePublicField(ctx, dm, ITEM_dmPaperLength, extent.length);
    OptWritePublicField(ctx, dm, ITEM_dmPaperWidth, extent.width);
    return true;
}

// Branch 1 of the paper step: a custom size. Its paper code, announced or
// not, is tested as an announced one is: a user paper code or a paper of the
// model is taken, any other code gives the default paper.
void merge_custom_size(DriverContext* ctx, DEVMODEW* target, const DEVMODEW* in, bool renderer) {
    int32_t code = OptReadPublicField(in, ITEM_dmPaperSize);
    if (renderer && !OptIsCustomPaperCode(code, ctx)) code = DMPAPER_USER;
    if (OptIsUserSourcePaperCode(code, ctx) || OptIsValidDmPaperSize(static_cast<int16_t>(code), ctx))
        OptWritePublicField(ctx, target, ITEM_dmPaperSize, code);
    else
        reset_paper(ctx, target);
    int32_t length = OptReadPublicField(in, ITEM_dmPaperLength);
    int32_t width = OptReadPublicField(in, ITEM_dmPaperWidth);
    OptClampCustomPaperSides(ctx, &length, &width);
    OptWritePublicField(ctx, target, ITEM_dmPaperLength, length);
    OptWritePublicField(ctx, target, ITEM_dmPaperWidth, width);
    const bool keepCode = OptGetItemValue(ctx, ITEM_qdmHidden2Func24, nullptr) != 0;
    OptChangePublicBits(ctx, target, keepCode ? 0 : DM_PAPERSIZE, kSideBits | (keepCode ? DM_PAPERSIZE : 0));
    // The renderer turns the sides of a landscape page for its geometry; the
    // custom-size items name the paper itself, as the printer takes it.
    const bool turn = renderer && is_landscape(target);
    if (turn) swap_sides(ctx, target);
    ModuleEventDevmode event = {target, 0};
    OptBroadcastModuleEvent(ctx, OPT_EVENT_CUSTOM_SIZE_MERGED, &event);
    store_free_size_items(ctx, target, turn);
}

// A user paper code with its sides from the user-size entry; a missing
// entry, or sides the 16-bit fields cannot hold, take the code alone.
void merge_user_paper(DriverContext* ctx, DEVMODEW* target, int32_t code, bool renderer) {
    StgLoadAllFreeSizes(ctx);
    const uint32_t index = StgIndexFromPaperCode(code, ctx);
    StgCacheCustomPaper(ctx, code, index);
    const FreeSizeEntry* entry = StgGetFreeSizeEntry(ctx, index);
    const uint32_t lengthDots = entry != nullptr && entry->length > 0 ? static_cast<uint32_t>(entry->length) : 0;
    const uint32_t widthDots = entry != nullptr && entry->width > 0 ? static_cast<uint32_t>(entry->width) : 0;
    if (entry == nullptr || lengthDots > FREE_SIZE_SHORT_MAX_DOTS || widthDots > FREE_SIZE_SHORT_MAX_DOTS) {
        OptWritePublicField(ctx, target, ITEM_dmPaperSize, code);
        OptChangePublicBits(ctx, target, kSideBits, 0);
        return;
    }
    int32_t length = static_cast<int32_t>(OptDotsToUserUnits(UNIT_TENTH_MM, lengthDots, 1200));
    int32_t width = static_cast<int32_t>(OptDotsToUserUnits(UNIT_TENTH_MM, widthDots, 1200));
    if (renderer && is_landscape(target)) std::swap(length, width);
    OptWritePublicField(ctx, target, ITEM_dmPaperLength, length);
    OptWritePublicField(ctx, target, ITEM_dmPaperWidth, width);
    OptWritePublicField(ctx, target, ITEM_dmPaperSize, code);
    OptChangePublicBits(ctx, target, 0, kSideBits);
}

// Branch 2 of the paper step: the incoming paper code.
void merge_paper_code(DriverContext* ctx, DEVMODEW* target, const DEVMODEW* in, bool shortOver, bool renderer) {
    const int32_t code = OptReadPublicField(in, ITEM_dmPaperSize);
    // A user paper whose size is not defined has no size to print on, and
    // one the paper list does not hold (the print size's code) is no paper:
    // both fall back as an unknown paper does.
    const bool user = OptIsUserPaperCode(code, ctx) != FALSE;
    if (user && OptIsUserSourcePaperCode(code, ctx) && OptIsUserPaperSizeDefined(code, ctx)) {
        if (shortOver) {
            OptWritePublicField(ctx, target, ITEM_dmPaperSize, code);
            OptChangePublicBits(ctx, target, kSideBits, 0);
        } else {
            merge_user_paper(ctx, target, code, renderer);
        }
    } else if (!user && OptIsValidDmPaperSize(static_cast<int16_t>(code), ctx)) {
        OptWritePublicField(ctx, target, ITEM_dmPaperSize, code);
        OptChangePublicBits(ctx, target, kSideBits, 0);
        if (!shortOver) set_sides_from_model(ctx, target);
    } else {
        reset_paper(ctx, target);
        OptChangePublicBits(ctx, target, kSideBits, 0);
    }
    OptChangePublicBits(ctx, target, 0, DM_PAPERSIZE);
}

// Branch 3 of the paper step: only the orientation changed.
void follow_orientation(DriverContext* ctx, DEVMODEW* target, bool renderer) {
    if (renderer) {
        if (describes_custom_size(target, true, ctx)) {
            store_free_size_items(ctx, target);
            if (is_landscape(target)) swap_sides(ctx, target);
            return;
        }
    } else if (describes_custom_size(target, false, ctx)) {
        return;
    }
    if ((target_fields(target) & DM_PAPERSIZE) == 0) return;
    if (OptIsUserPaperCode(OptReadPublicField(target, ITEM_dmPaperSize), ctx)) {
        if (renderer && is_landscape(target)) swap_sides(ctx, target);
        return;
    }
    set_sides_from_model(ctx, target);
}

// The listed paper (DC_PAPERS, user sizes left out) a device mode names
// `name` by, case ignored; 0 for a name no listed paper has.
int32_t paper_of_form_name(DriverContext* ctx, const WCHAR* name) {
    uint16_t codes[kMaxListedPapers] = {};
    const int32_t count = OptEnumChoiceCodes(ctx, nullptr, CAP_FEATURE_PAPER);
    if (count <= 0 || count > kMaxListedPapers || OptEnumChoiceCodes(ctx, codes, CAP_FEATURE_PAPER) != count) return 0;
    for (int32_t i = 0; i < count; ++i) {
        if (OptIsUserPaperCode(codes[i], ctx)) continue;
        DEVMODEW named = {};
        named.dmSize = sizeof named;
        named.dmFields = DM_PAPERSIZE;
        named.dmPaperSize = static_cast<int16_t>(codes[i]);
        OptWritePaperFormName(ctx, &named);
        if (named.dmFormName[0] != 0 && lstrcmpiW(named.dmFormName, name) == 0) return codes[i];
    }
    return 0;
}

// Branch 4 of the paper step: the form name. A name marked without a paper
// code names the paper to print on: the listed paper it names is taken as
// its code would be, so that the device mode and the job agree; a name no
// listed paper has leaves the paper and its name as they were.
void merge_form_name(DriverContext* ctx, DEVMODEW* target, const DEVMODEW* in, bool shortOver, bool renderer) {
    WCHAR name[CCHFORMNAME] = {};
    std::memcpy(name, in->dmFormName, sizeof name);
    name[CCHFORMNAME - 1] = 0;  // an unterminated incoming name is cut
    if (name[0] == 0 || target->dmFormName[0] == 0) {
        OptWritePublicFormName(ctx, target, TEXT(""));
        OptChangePublicBits(ctx, target, DM_FORMNAME, 0);
        return;
    }
    const int32_t code = paper_of_form_name(ctx, name);
    if (code == 0) return;
    DEVMODEW pick = {};
    pick.dmSize = sizeof pick;
    pick.dmPaperSize = static_cast<int16_t>(code);
    merge_paper_code(ctx, target, &pick, shortOver, renderer);
    OptWritePaperFormName(ctx, target);
    OptChangePublicBits(ctx, target, 0, DM_FORMNAME);
}

// A custom size asked for without two sides of at least 1 (a DMPAPER_USER
// without sides, sides of 0 or below): the default paper.
void merge_default_paper(DriverContext* ctx, DEVMODEW* target) {
    reset_paper(ctx, target);
    OptChangePublicBits(ctx, target, kSideBits, DM_PAPERSIZE);
}

// A side the raw copy left below 0 becomes 0, its bit cleared.
void clear_negative_sides(DriverContext* ctx, DEVMODEW* target) {
    for (const auto& [item, bit] : {std::pair<uint16_t, uint32_t>{ITEM_dmPaperLength, DM_PAPERLENGTH},
                                    std::pair<uint16_t, uint32_t>{ITEM_dmPaperWidth, DM_PAPERWIDTH}}) {
        if (OptReadPublicField(target, item) >= 0) continue;
        OptWritePublicField(ctx, target, item, 0);
        OptChangePublicBits(ctx, target, bit, 0);
    }
}

// The paper step. `present` holds the bits of the fields the incoming
// dmSize covers: no bit is added for a field past it.
void merge_paper(DriverContext* ctx, DEVMODEW* target, const DEVMODEW* in, uint32_t* F, uint32_t present) {
    bool customAsked = false;
    if ((*F & DM_PAPERSIZE) != 0 && OptReadPublicField(in, ITEM_dmPaperSize) == DMPAPER_USER) {
        *F = (*F | (kSideBits & present)) & ~static_cast<uint32_t>(DM_PAPERSIZE);
        customAsked = true;
    }
    const bool shortOver = item_i32(ctx, ITEM_qdmFuncSelectFreeShortOver) == 1;
    if (shortOver) {
        *F = (*F & ~kSideBits) | (DM_PAPERSIZE & present);
        customAsked = false;
    }
    const bool renderer = CoreGetFlavour() == CoreFlavour::Renderer;
    const bool bothSides = (*F & kSideBits) == kSideBits;
    if (bothSides && (*F & DM_PAPERSIZE) == 0) customAsked = true;
    const bool sidesGiven = bothSides && OptReadPublicField(in, ITEM_dmPaperWidth) >= 1 &&
                            OptReadPublicField(in, ITEM_dmPaperLength) >= 1;
    const bool custom = sidesGiven && ((*F & DM_PAPERSIZE) == 0 ||
                                       (renderer && OptIsCustomPaperCode(OptReadPublicField(in, ITEM_dmPaperSize), ctx)));
    // The form name follows a paper taken here (the incoming one is not merged).
    if (custom) {
        merge_custom_size(ctx, target, in, renderer);
        OptWritePaperFormName(ctx, target);
    } else if (customAsked) {
        merge_default_paper(ctx, target);
        OptWritePaperFormName(ctx, target);
    } else if (*F & DM_PAPERSIZE) {
        merge_paper_code(ctx, target, in, shortOver, renderer);
        OptWritePaperFormName(ctx, target);
    } else if (*F & DM_ORIENTATION)
        follow_orientation(ctx, target, renderer);
    else if (*F & DM_FORMNAME)
        merge_form_name(ctx, target, in, shortOver, renderer);
    clear_negative_sides(ctx, target);
}

// Scale and copies: the feature's numeric range, else the model's.
void merge_ranged(DriverContext* ctx, DEVMODEW* target, const DEVMODEW* in, uint16_t item, uint32_t minSlot,
                  uint32_t maxSlot, uint32_t defaultSlot) {
    int32_t minimum = OptPublicModelNumber(ctx, minSlot);
    int32_t maximum = OptPublicModelNumber(ctx, maxSlot);
    const ModelNode* node = OptPublicFieldNode(ctx, item);
    if (const NumericRange* range = OptPublicNodeType(node) == MDL_TYPE_NUMERIC ? OptPublicNodeRange(node) : nullptr) {
        minimum = range->minimum;
        maximum = range->maximum;
    }
    const int32_t v = OptReadPublicField(in, item);
    OptWritePublicField(ctx, target, item, v < minimum || v > maximum ? OptPublicModelNumber(ctx, defaultSlot) : v);
}

// A field taken when accepted; otherwise the model description's default.
// setOnAccept / setAlways: when the field's bit is set.
struct ValidatedField {
    uint16_t item;
    uint32_t bit;
    uint32_t defaultSlot;
    ShortValidator shortCheck;  // 16-bit fields
    WordValidator wordCheck;    // 32-bit fields
    bool setAlways;             // the bit is set whether or not the value was accepted
};

void merge_validated(DriverContext* ctx, DEVMODEW* target, const DEVMODEW* in, const ValidatedField& f) {
    const int32_t v = OptReadPublicField(in, f.item);
    const bool ok = f.shortCheck != nullptr ? f.shortCheck(static_cast<int16_t>(v), ctx) != 0
                                            : f.wordCheck(static_cast<uint32_t>(v), ctx) != 0;
    OptWritePublicField(ctx, target, f.item, ok ? v : OptPublicModelNumber(ctx, f.defaultSlot));
    if (f.bit != 0 && (ok || f.setAlways)) OptChangePublicBits(ctx, target, 0, f.bit);
}

// Steps 12-14 and 16 of the merge, in this order. bit 0: the bit stays.
const ValidatedField kValidatedFields[] = {
    {ITEM_dmDuplex, DM_DUPLEX, MODEL_SLOT_DEFAULT_DUPLEX, OptIsValidDmDuplex, nullptr, true},
    {ITEM_dmColor, DM_COLOR, MODEL_SLOT_DEFAULT_COLOR, OptIsValidDmColor, nullptr, true},
    {ITEM_dmTTOption, DM_TTOPTION, MODEL_SLOT_DEFAULT_TT_OPTION, OptIsValidDmTTOption, nullptr, false},
};
const ValidatedField kIcmFields[] = {
    {ITEM_dmICMMethod, DM_ICMMETHOD, MODEL_SLOT_DEFAULT_ICM_METHOD, nullptr, OptIsValidDmICMMethod, false},
    {ITEM_dmICMIntent, DM_ICMINTENT, MODEL_SLOT_DEFAULT_ICM_INTENT, nullptr, OptIsValidDmICMIntent, false},
    {ITEM_dmDitherType, DM_DITHERTYPE, MODEL_SLOT_DEFAULT_DITHER_TYPE, nullptr, OptIsValidDmDitherType, false},
};

// Fields copied raw before the checks (step 1), with their bits.
constexpr uint16_t kRawItems[] = {
    ITEM_dmOrientation, ITEM_dmPaperSize,  ITEM_dmPaperLength, ITEM_dmPaperWidth, ITEM_dmScale,
    ITEM_dmCopies,      ITEM_dmDefaultSource, ITEM_dmPrintQuality, ITEM_dmColor, ITEM_dmDuplex,
    ITEM_dmYResolution, ITEM_dmTTOption,   ITEM_dmCollate,     ITEM_dmICMMethod, ITEM_dmICMIntent,
    ITEM_dmMediaType,   ITEM_dmDitherType,
};
constexpr uint32_t kRawBits[] = {
    DM_ORIENTATION, DM_PAPERSIZE, DM_PAPERLENGTH, DM_PAPERWIDTH, DM_SCALE,     DM_COPIES,
    DM_DEFAULTSOURCE, DM_PRINTQUALITY, DM_COLOR, DM_DUPLEX,      DM_YRESOLUTION, DM_TTOPTION,
    DM_COLLATE,     DM_ICMMETHOD, DM_ICMINTENT, DM_MEDIATYPE, DM_DITHERTYPE,
};
static_assert(std::size(kRawItems) == std::size(kRawBits));

// The resolution codes whose x dpi is the print quality: the first one
// (after 0), else the next one in table order; 0 when none (a quality that is
// no positive 16-bit dpi has none).
uint16_t next_resolution_by_dpi(int32_t dpi, uint16_t after) {
    if (dpi <= 0 || dpi > 0xFFFF) return 0;
    const uint16_t x = static_cast<uint16_t>(dpi);
    return after == 0 ? OptFindResolutionIdByDpi(x) : OptFindNextResolutionIdByDpi(x, after);
}

void propose_quality(DriverContext* ctx, DEVMODEW* target, ItemRecord* item, int32_t value, int32_t* out) {
    ModuleEventProposeQuality event = {target, item, value};
    OptBroadcastModuleEvent(ctx, OPT_EVENT_PROPOSE_PRINT_QUALITY, &event);
    *out = event.value;
}

// A print quality a module proposed: taken when it is a resolution the
// model accepts (a positive dpi the print-quality check passes), otherwise
// the default print quality. A module without an answer, or one that
// proposes 0, never leaves the device mode without a resolution.
void take_proposed_quality(DriverContext* ctx, DEVMODEW* target, int32_t proposed) {
    if (proposed > 0 && proposed <= INT16_MAX && OptIsValidDmPrintQuality(static_cast<int16_t>(proposed), ctx))
        OptWritePublicField(ctx, target, ITEM_dmPrintQuality, proposed);
    else
        reset_field(ctx, target, ITEM_dmPrintQuality, MODEL_SLOT_DEFAULT_PRINT_QUALITY);
}

}  // namespace

// ---------------------------------------------------------------- the merge

void OptClampCustomPaperSides(DriverContext* ctx, int32_t* length, int32_t* width) {
    if (ctx == nullptr || length == nullptr || width == nullptr) return;
    int32_t minimum[2] = {};  // {width, length}, 0.1 mm
    int32_t maximum[2] = {};
    OptGetPaperExtentLong(ctx, minimum, 0);
    OptGetPaperExtentLong(ctx, maximum, 1);
    // A maximum of 0 is no limit (a model without custom-size limits): the
    // side is only kept at or above its minimum.
    const auto clamp_side = [](int32_t side, int32_t low, int32_t high) {
        if (high <= 0) return std::max(side, low);
        return std::clamp(side, low, std::max(low, high));
    };
    *width = clamp_side(*width, minimum[0], maximum[0]);
    *length = clamp_side(*length, minimum[1], maximum[1]);
}

void OptMergePrintQuality(DEVMODEW* target, const DEVMODEW* incoming, size_t cbIncoming, DriverContext* ctx) {
    uint32_t F = 0;
    if (target == nullptr || ctx == nullptr || !incoming_fields(incoming, cbIncoming, &F)) return;
    uint16_t cbPublic = 0;
    std::memcpy(&cbPublic, reinterpret_cast<const uint8_t*>(incoming) + offsetof(DEVMODEW, dmSize), sizeof cbPublic);
    if (cbPublic < offsetof(DEVMODEW, dmPrintQuality) + 2) return;
    const int32_t q = OptReadPublicField(incoming, ITEM_dmPrintQuality);

    if (OptIsDmResCode(q, ctx)) {
        reset_field(ctx, target, ITEM_dmPrintQuality, MODEL_SLOT_DEFAULT_PRINT_QUALITY);
    } else if (OptIsValidDmPrintQuality(static_cast<int16_t>(q), ctx)) {
        OptWritePublicField(ctx, target, ITEM_dmPrintQuality, q);
    } else if (ItemRecord* dst = OptFindItem(ctx, ITEM_qdmDstResolutionW)) {
        int32_t proposed = q;
        propose_quality(ctx, target, dst, q, &proposed);
        take_proposed_quality(ctx, target, proposed);
    } else {
        OptWritePublicField(ctx, target, ITEM_dmPrintQuality, OptPublicModelNumber(ctx, MODEL_SLOT_DEFAULT_PRINT_QUALITY));
    }

    // The resolution to confirm: a code of qdmDstResolutionBoth for a
    // Numeric qdmDstResolutionW, else the dpi itself in qdmDstResolutionW.
    const int32_t quality = OptReadPublicField(target, ITEM_dmPrintQuality);
    const bool useMacro = item_i32(ctx, ITEM_qdmUseUserMacro) == 1;
    uint16_t confirmItem = ITEM_qdmDstResolutionW;
    int32_t v = quality;
    if (OptPublicNodeType(OptPublicFieldNode(ctx, ITEM_qdmDstResolutionW)) == MDL_TYPE_NUMERIC) {
        confirmItem = ITEM_qdmDstResolutionBoth;
        ItemRecord* both = OptFindItem(ctx, ITEM_qdmDstResolutionBoth);
        const uint16_t current = static_cast<uint16_t>(item_i32(ctx, ITEM_qdmDstResolutionBoth));
        const ResolutionEntry* row = OptFindResolution(current);
        if (useMacro && row != nullptr && row->xDpi == quality) {
            v = current;
        } else {
            for (uint16_t code = next_resolution_by_dpi(quality, 0); code != 0;
                 code = next_resolution_by_dpi(quality, code)) {
                if (OptIsValueSelectable(both, ITEM_qdmDstResolutionBoth, code, ctx)) {
                    v = code;
                    break;
                }
            }
        }
    }
    if (ItemRecord* confirm = OptFindItem(ctx, confirmItem)) {
        if (!OptIsValueSelectable(confirm, confirmItem, static_cast<uint32_t>(v), ctx)) {
            int32_t proposed = v;
            propose_quality(ctx, target, confirm, v, &proposed);
            if (confirmItem == ITEM_qdmDstResolutionBoth) {
                if (const ResolutionEntry* row = OptFindResolution(static_cast<uint16_t>(proposed)))
                    take_proposed_quality(ctx, target, row->xDpi);
            } else {
                take_proposed_quality(ctx, target, proposed);
            }
        }
    }

    // A selected user quality list decides the resolution; its values are
    // looked at inside an undo level and all put back. Without an undo level
    // the list is not imported, so no value changes for good.
    const uint32_t flags = ctx->work != nullptr ? ctx->work->mergeFlags : 0;
    const int32_t macro = item_i32(ctx, ITEM_qdmUserPrintMacro);
    if (useMacro && (flags & MERGE_FLAG_ENABLE_ALT) && (flags & MERGE_FLAG_PROMPT) &&
        ((macro >= 32 && macro <= 39) || macro == 160)) {
        const int32_t remembered = OptReadPublicField(target, ITEM_dmPrintQuality);
        if (OptPushUndo(ctx)) {
            StgImportQualityByIndex(ctx, macro - 32);
            const int32_t listed = OptGetDstResolutionW(ctx);
            OptPopUndo(ctx, 1);
            if (listed != remembered) OptWritePublicField(ctx, target, ITEM_dmPrintQuality, listed);
        }
    }

    // A page too large for the raster at this resolution falls back to the
    // resolution the raster limit allows.
    if ((flags & MERGE_FLAG_NO_RESOLUTION) == 0) {
        const uint16_t fallback = MdlCheckResolutionOverExact(ctx, 0);
        if (fallback != 0) OptWritePublicField(ctx, target, ITEM_dmPrintQuality, fallback);
    }
    OptChangePublicBits(ctx, target, 0, DM_PRINTQUALITY);
}

void OptMergePublicDevmode(DEVMODEW* target, const DEVMODEW* incoming, size_t cbIncoming, DriverContext* ctx) {
    uint32_t F = 0;
    uint32_t present = 0;
    if (target == nullptr || ctx == nullptr || !incoming_fields(incoming, cbIncoming, &F, &present)) return;
    const uint32_t announced = F;

    for (size_t i = 0; i < std::size(kRawItems); ++i)
        if (F & kRawBits[i]) OptWritePublicField(ctx, target, kRawItems[i], OptReadPublicField(incoming, kRawItems[i]));

    if (F & DM_DEFAULTSOURCE) {
        const int32_t v = OptReadPublicField(incoming, ITEM_dmDefaultSource);
        if (OptIsValidDmDefaultSource(static_cast<int16_t>(v), ctx))
            OptWritePublicField(ctx, target, ITEM_dmDefaultSource, v);
        else
            reset_field(ctx, target, ITEM_dmDefaultSource, MODEL_SLOT_DEFAULT_SOURCE);
        OptChangePublicBits(ctx, target, 0, DM_DEFAULTSOURCE);
    }
    if (F & DM_ORIENTATION) {
        const int32_t v = OptReadPublicField(incoming, ITEM_dmOrientation);
        if (OptIsValidDmOrientation(static_cast<int16_t>(v), ctx))
            OptWritePublicField(ctx, target, ITEM_dmOrientation, v);
        else
            reset_field(ctx, target, ITEM_dmOrientation, MODEL_SLOT_DEFAULT_ORIENTATION);
        OptChangePublicBits(ctx, target, 0, DM_ORIENTATION);
    }

    merge_paper(ctx, target, incoming, &F, present);

    if (F & DM_SCALE)
        merge_ranged(ctx, target, incoming, ITEM_dmScale, MODEL_SLOT_SCALE_MIN, MODEL_SLOT_SCALE_MAX,
                     MODEL_SLOT_DEFAULT_SCALE);
    OptChangePublicBits(ctx, target, DM_SCALE, 0);
    if (F & DM_COPIES) {
        merge_ranged(ctx, target, incoming, ITEM_dmCopies, MODEL_SLOT_COPIES_MIN, MODEL_SLOT_COPIES_MAX,
                     MODEL_SLOT_DEFAULT_COPIES);
        OptChangePublicBits(ctx, target, 0, DM_COPIES);
    }
    if (F & DM_MEDIATYPE) {
        // A media type taken marks the target as duplex and colour do, so
        // that the media item follows it; a refused one leaves the mark.
        const int32_t v = OptReadPublicField(incoming, ITEM_dmMediaType);
        if (OptIsValidDmMediaType(static_cast<uint32_t>(v), ctx)) {
            OptWritePublicField(ctx, target, ITEM_dmMediaType, v);
            OptChangePublicBits(ctx, target, 0, DM_MEDIATYPE);
        } else {
            OptWritePublicField(ctx, target, ITEM_dmMediaType, OptPublicModelNumber(ctx, MODEL_SLOT_DEFAULT_MEDIA_TYPE));
        }
    }
    if (F & DM_PRINTQUALITY) OptMergePrintQuality(target, incoming, cbIncoming, ctx);
    OptWritePublicField(ctx, target, ITEM_dmYResolution, OptReadPublicField(target, ITEM_dmPrintQuality));
    OptChangePublicBits(ctx, target, 0, DM_YRESOLUTION);

    for (const ValidatedField& f : kValidatedFields)
        if (F & f.bit) merge_validated(ctx, target, incoming, f);

    OptChangePublicBits(ctx, target, DM_COLLATE, 0);
    OptWritePublicField(ctx, target, ITEM_dmCollate, 0);
    if (OptCanCollate(ctx)) {
        OptChangePublicBits(ctx, target, 0, DM_COLLATE);
        const bool collate = (announced & DM_COLLATE) ? OptReadPublicField(incoming, ITEM_dmCollate) == 1
                                                      : OptGetItemValue(ctx, ITEM_qdmFuncSelectSort, nullptr) != 0;
        OptWritePublicField(ctx, target, ITEM_dmCollate, collate ? 1 : 0);
    }

    for (const ValidatedField& f : kIcmFields)
        if (F & f.bit) merge_validated(ctx, target, incoming, f);
}

// ---------------------------------------------------------------- a stored device mode's public fields

namespace {

// A wide name field of 32 characters without its terminator is cut to 31.
void terminate_name(DriverContext* ctx, DEVMODEW* dm, uint16_t item, const WCHAR* field) {
    WCHAR name[CCHFORMNAME] = {};
    static_assert(sizeof name == sizeof DEVMODEW::dmFormName && sizeof name == sizeof DEVMODEW::dmDeviceName);
    std::memcpy(name, field, sizeof name);
    for (const WCHAR c : name)
        if (c == 0) return;
    name[CCHFORMNAME - 1] = 0;
    if (item == ITEM_dmFormName) {
        OptWritePublicFormName(ctx, dm, name);
    } else if (ItemRecord* record = OptFindItem(ctx, item)) {
        OptSetItemText(ctx, record, name);
    }
}

// A field the stored-value test refuses takes the repair of the public
// merge; bit: its dmFields bit, set with the repair (0: unchanged).
struct StoredField {
    uint16_t item;
    uint32_t bit;
    uint32_t slot;      // the model description's default
    bool featureReset;  // the feature's default first (reset_field), as the merge resets it
};
const StoredField kStoredFields[] = {
    {ITEM_dmOrientation, DM_ORIENTATION, MODEL_SLOT_DEFAULT_ORIENTATION, true},
    {ITEM_dmDefaultSource, DM_DEFAULTSOURCE, MODEL_SLOT_DEFAULT_SOURCE, true},
    {ITEM_dmDuplex, DM_DUPLEX, MODEL_SLOT_DEFAULT_DUPLEX, false},
    {ITEM_dmColor, DM_COLOR, MODEL_SLOT_DEFAULT_COLOR, false},
    {ITEM_dmTTOption, 0, MODEL_SLOT_DEFAULT_TT_OPTION, false},
    {ITEM_dmICMMethod, 0, MODEL_SLOT_DEFAULT_ICM_METHOD, false},
    {ITEM_dmICMIntent, 0, MODEL_SLOT_DEFAULT_ICM_INTENT, false},
    {ITEM_dmMediaType, 0, MODEL_SLOT_DEFAULT_MEDIA_TYPE, false},
    {ITEM_dmDitherType, 0, MODEL_SLOT_DEFAULT_DITHER_TYPE, false},
};

bool stored_field_valid(DriverContext* ctx, const DEVMODEW* dm, uint16_t item) {
    return OptIsValidStoredDmField(item, OptReadPublicField(dm, item), ctx) != 0;
}

// The paper of a stored device mode, whatever dmFields announces: a custom
// size (DMPAPER_USER, or both side bits without DM_PAPERSIZE) needs two
// sides of at least 1 and keeps them; otherwise a user paper code or a
// paper of the model stays. Anything else is the default paper with the
// geometry derived from it, as the merge leaves it. True when repaired.
bool repair_stored_paper(DriverContext* ctx, DEVMODEW* dm) {
    const uint32_t f = target_fields(dm);
    const int32_t code = OptReadPublicField(dm, ITEM_dmPaperSize);
    const bool custom = code == DMPAPER_USER || ((f & kSideBits) == kSideBits && (f & DM_PAPERSIZE) == 0);
    // A user paper counts only with its size defined (or sides of its own).
    const bool codeValid = OptIsUserPaperCode(code, ctx)
                               ? OptIsUserSourcePaperCode(code, ctx) &&
                                     (custom || OptIsUserPaperSizeDefined(code, ctx) != FALSE)
                               : stored_field_valid(ctx, dm, ITEM_dmPaperSize);
    if (custom && OptReadPublicField(dm, ITEM_dmPaperLength) >= 1 && OptReadPublicField(dm, ITEM_dmPaperWidth) >= 1) {
        if (codeValid) return false;
        reset_paper(ctx, dm);
        OptWritePaperFormName(ctx, dm);
        return true;
    }
    if (!custom && codeValid) return false;
    merge_default_paper(ctx, dm);
    OptSetSourcePaperGeometry(static_cast<int16_t>(OptReadPublicField(dm, ITEM_dmPaperSize)), ITEM_dmPaperSize, ctx,
                              dm);
    OptWritePaperFormName(ctx, dm);
    return true;
}

}  // namespace

void OptRepairStoredPublicFields(DriverContext* ctx) {
    if (ctx == nullptr || ctx->values == nullptr) return;
    auto* dm = reinterpret_cast<DEVMODEW*>(ctx->values);
    terminate_name(ctx, dm, ITEM_dmDeviceName, dm->dmDeviceName);
    terminate_name(ctx, dm, ITEM_dmFormName, dm->dmFormName);
    for (const StoredField& f : kStoredFields) {
        if (stored_field_valid(ctx, dm, f.item)) continue;
        if (f.featureReset)
            reset_field(ctx, dm, f.item, f.slot);
        else
            OptWritePublicField(ctx, dm, f.item, OptPublicModelNumber(ctx, f.slot));
        if (f.bit != 0) OptChangePublicBits(ctx, dm, 0, f.bit);
    }
    repair_stored_paper(ctx, dm);
    // A device-independent resolution names no resolution of the printer:
    // the merge takes the feature default for it, as for a refused one.
    const int32_t quality = OptReadPublicField(dm, ITEM_dmPrintQuality);
    if (OptIsDmResCode(quality, ctx) || !stored_field_valid(ctx, dm, ITEM_dmPrintQuality)) {
        reset_field(ctx, dm, ITEM_dmPrintQuality, MODEL_SLOT_DEFAULT_PRINT_QUALITY);
        OptChangePublicBits(ctx, dm, 0, DM_PRINTQUALITY);
    }
    const int32_t repaired = OptReadPublicField(dm, ITEM_dmPrintQuality);
    if (OptReadPublicField(dm, ITEM_dmYResolution) != repaired) {
        OptWritePublicField(ctx, dm, ITEM_dmYResolution, repaired);
        OptChangePublicBits(ctx, dm, 0, DM_YRESOLUTION);
    }
}

// ---------------------------------------------------------------- merged fields to items

namespace {

// Duplex kinds that bind on the long edge for the orientation (1, 17, 20)
// and on the short edge (2, 3, 18, 19, 21, 22); the rest map to the kind of
// the other group or to the plain one.
int32_t duplex_kind_for(bool longEdgeGroup, int32_t k) {
    if (longEdgeGroup) {
        if (k == 1 || k == 17 || k == 20) return k;
        if (k == 18 || k == 19) return 17;
        if (k == 21 || k == 22) return 20;
        return 1;
    }
    if (k == 2 || k == 3 || k == 18 || k == 19 || k == 21 || k == 22) return k;
    if (k == 17) return 19;
    if (k == 20) return 22;
    return 3;
}

void apply_duplex(DriverContext* ctx, const DEVMODEW* target) {
    const int32_t d = OptReadPublicField(target, ITEM_dmDuplex);
    const bool landscape = is_landscape(target);
    if (d == DMDUP_VERTICAL || d == DMDUP_HORIZONTAL) {
        const bool firstGroup = (d == DMDUP_VERTICAL && landscape) || (d == DMDUP_HORIZONTAL && !landscape);
        if (OptGetItemValue(ctx, ITEM_qdmFuncSelectDuplex, nullptr) == 0) {
            OptSetItemValue(ctx, ITEM_qdmFuncSelectDuplex, 1);
            OptSetItemValue(ctx, ITEM_qdmDuplexType, firstGroup ? 1 : 3);
        } else {
            OptSetItemValue(ctx, ITEM_qdmDuplexType, duplex_kind_for(firstGroup, item_i32(ctx, ITEM_qdmDuplexType)));
        }
        return;
    }
    if (OptGetCustomFuncBit(ctx, ITEM_wdmCustomFunc0) == 0) OptSetItemValue(ctx, ITEM_qdmFuncSelectDuplex, 0);
}

// A program's scale (dmScale with DM_SCALE) is the scale function's ratio,
// so that the job carries it: full size turns a ratio scale off; any other
// percentage turns the ratio scale on with both ratios at that percentage,
// held within the ratio's range, and the device mode handed back says the
// percentage that prints.
void apply_scale(DriverContext* ctx, DEVMODEW* target) {
    constexpr int32_t kScaleFull = 100;
    constexpr int32_t kScaleTypeRatio = 1;
    const int32_t percent = OptReadPublicField(target, ITEM_dmScale);
    if (percent == kScaleFull) {
        if (item_i32(ctx, ITEM_qdmFuncSelectScale) != 0 && item_i32(ctx, ITEM_qdmScaleType) == kScaleTypeRatio)
            OptSetItemValue(ctx, ITEM_qdmFuncSelectScale, 0);
        return;
    }
    int32_t ratio = percent;
    int16_t low[2] = {};
    int16_t high[2] = {};
    if (OptGetScaleRanges(ctx, low, high) && low[0] <= high[0])
        ratio = std::clamp<int32_t>(ratio, low[0], high[0]);
    if (ratio != percent) OptWritePublicField(ctx, target, ITEM_dmScale, ratio);
    OptSetItemValue(ctx, ITEM_qdmFuncSelectScale, 1);
    OptSetItemValue(ctx, ITEM_qdmScaleType, kScaleTypeRatio);
    OptSetItemValue(ctx, ITEM_qdmScaleH, ratio);
}

}  // namespace

void OptApplyPublicDevmodeToItems(DEVMODEW* target, const DEVMODEW* incoming, size_t cbIncoming,
                                  DriverContext* ctx) {
    uint32_t in = 0;
    if (target == nullptr || ctx == nullptr || !incoming_fields(incoming, cbIncoming, &in)) return;
    const uint32_t B = in & target_fields(target);
    const uint32_t flags = ctx->work != nullptr ? ctx->work->mergeFlags : 0;

    if (B & DM_DUPLEX) apply_duplex(ctx, target);
    if (B & DM_MEDIATYPE)
        OptSetItemValue(ctx, ITEM_qdmMediaType, static_cast<int16_t>(OptReadPublicField(target, ITEM_dmMediaType)));
    // The target never keeps DM_SCALE: the incoming device mode's bit decides.
    if (in & DM_SCALE) apply_scale(ctx, target);

    StgApplyCurrentStamp(ctx);
    OptApplySelectedUserQuality(ctx);
    OptBroadcastModuleEvent(ctx, OPT_EVENT_CMM_SELECTION_CHANGED, nullptr);
    OptRaiseExtEvent13(ctx);
    OptOfferModuleAction(ctx, OPT_ACTION_CMM_LOAD_CURRENT);

    if ((flags & MERGE_FLAG_NO_RESOLUTION) == 0) OptSyncResolutionFromQuality(target, ctx);

    // Source geometry from the bits both device modes have; without a paper
    // among them, from the target's own bits: the geometry an incoming
    // private part carries belongs to the paper and resolution of its own
    // public fields, which it did not mark.
    uint32_t geometryBits = B;
    if ((B & (kSideBits | DM_PAPERSIZE)) == 0) geometryBits = target_fields(target);
    const bool custom = (geometryBits & kSideBits) == kSideBits && (geometryBits & DM_PAPERSIZE) == 0 &&
                        OptReadPublicField(target, ITEM_dmPaperLength) > 0 &&
                        OptReadPublicField(target, ITEM_dmPaperWidth) > 0;
    if (custom)
        OptSetSourceGeometryFromDm(target, ctx);
    else if (geometryBits & DM_PAPERSIZE)
        OptSetSourcePaperGeometry(static_cast<int16_t>(OptReadPublicField(target, ITEM_dmPaperSize)), ITEM_dmPaperSize,
                                  ctx, target);

    OptSetOutputPaperGeometry(static_cast<int16_t>(item_i32(ctx, ITEM_qdmOutPaperSize)), ITEM_qdmOutPaperSize, ctx,
                              target);
    OptRecomputeEnvironmentBytes(ctx);
    ItemRecord* other = OptFindItem(ctx, ITEM_qdmOther);
    const uint8_t* otherText = other != nullptr ? OptGetItemAddress(ctx, other) : nullptr;
    if (otherText != nullptr && otherText[0] == 0) OptSetDriverIdentifier(ctx);
    OptSetItemValue(ctx, ITEM_wdmUIStart, 0);
    OptValidateDevmodeItems(target, ctx, ITEM_VALIDATE_KEEP_LEGAL);
}
