// The paper geometry items: sizes, printable sizes and margins in device
// dots of the source paper (items 40..45) and of the output paper (47..52,
// with 596/597 in 0.1 mm), from the model's paper choices and printable
// areas or from the user paper sizes of the settings INI; and the public
// paper fields that go with the source paper.
//
// Reads the context's model image (printable areas, paper extents) and the
// context's free-size cache, which the first user paper fills from the
// settings INI through the restore-file engine (that engine takes the
// settings mutex). Writes items through the typed access; device-mode fields
// through OptWriteDmField. Raises extension event 45.

#include <cstdint>
#include <utility>

#include "core_flavour.h"
#include "model/mdl_query.h"
#include "option/opt_checks.h"
#include "option/opt_modules.h"
#include "settings/stg_user_lists.h"

namespace {

constexpr uint32_t kBaseDpi = 1200;
constexpr int32_t kCustomPaperCode = 256;

// The item ids of one set of geometry items, in the order length, width,
// printable length, printable width, left margin, top margin.
constexpr uint16_t kSourceItems[] = {ITEM_qdmSrcPaperLengthDot,    ITEM_qdmSrcPaperWidthDot, ITEM_qdmSrcPaperPrnLengthDot,
                                     ITEM_qdmSrcPaperPrnWidthDot, ITEM_qdmSrcXOffset,       ITEM_qdmSrcYOffset};
constexpr uint16_t kOutputItems[] = {ITEM_qdmDstPaperLengthDot,    ITEM_qdmDstPaperWidthDot, ITEM_qdmDstPaperPrnLengthDot,
                                     ITEM_qdmDstPaperPrnWidthDot, ITEM_qdmDstXOffset,       ITEM_qdmDstYOffset};
enum GeometrySlot { SLOT_LENGTH, SLOT_WIDTH, SLOT_PRN_LENGTH, SLOT_PRN_WIDTH, SLOT_LEFT, SLOT_TOP, SLOT_COUNT };
static_assert(sizeof kSourceItems / sizeof kSourceItems[0] == SLOT_COUNT);
static_assert(sizeof kOutputItems / sizeof kOutputItems[0] == SLOT_COUNT);

uint32_t u32_of(const DriverContext* ctx, uint16_t item) { return OptValueAsU32(OptGetItemValue(ctx, item, nullptr)); }

// A printable area query: rectangle R and extent S, zero when not found.
struct PrintableArea {
    RECT rect{};
    PaperExtent extent{};
    bool found = false;
};

PrintableArea query_area(DriverContext* ctx, int64_t uiCode) {
    PrintableArea area;
    // A failed query leaves both records zero: no margins.
    area.found = uiCode > 0 && uiCode <= UINT32_MAX &&
                 MdlGetPrintableArea(ctx, &area.rect, &area.extent, static_cast<uint32_t>(uiCode)) != 0;
    return area;
}

// A margin as the items hold it (negative margins count as 0).
uint32_t margin(LONG m) { return m > 0 ? static_cast<uint32_t>(m) : 0; }

// A side minus both margins; 0 when the margins take all of it.
uint32_t printable(uint32_t side, LONG m) {
    const uint64_t both = 2ull * margin(m);
    return both >= side ? 0 : static_cast<uint32_t>(side - both);
}

// A model-side difference as an item value (a reversed rectangle gives 0).
uint32_t span(LONG from, LONG to) { return to > from ? static_cast<uint32_t>(to - from) : 0; }

void write_items(DriverContext* ctx, const uint16_t (&items)[SLOT_COUNT], const uint32_t (&values)[SLOT_COUNT]) {
    for (int slot = 0; slot < SLOT_COUNT; ++slot) OptSetItemValue(ctx, items[slot], values[slot]);
}

// The source items of a paper whose sides (device dots) are known: the
// printable sides and margins come from the area's rectangle.
void write_source_sides(DriverContext* ctx, uint32_t length, uint32_t width, const PrintableArea& area) {
    const uint32_t values[SLOT_COUNT] = {length,
                                         width,
                                         printable(length, area.rect.top),
                                         printable(width, area.rect.left),
                                         margin(area.rect.left),
                                         margin(area.rect.top)};
    write_items(ctx, kSourceItems, values);
}

// A user size's width and length (1200-dpi dots) from the free-size cache,
// after the free sizes were loaded and the entry refreshed; false without
// cache.
struct UserSize {
    int32_t width = 0;
    int32_t length = 0;
    int16_t orientation = 0;
};
bool load_user_size(DriverContext* ctx, int32_t code, bool sourceItems, UserSize* size) {
    StgLoadAllFreeSizes(ctx);
    const uint32_t index = StgIndexFromPaperCode(code, ctx);
    StgCacheCustomPaper(ctx, code, index);
    if (sourceItems)
        StgSelectSrcFreeSize(ctx, index);
    else
        StgSelectFreeSize(ctx, index);
    const FreeSizeEntry* entry = StgGetFreeSizeEntry(ctx, index);
    if (entry == nullptr) return false;
    size->width = entry->width;
    size->length = entry->length;
    size->orientation = entry->orientation;
    return true;
}

// One side clamped to the custom-size limits of its item (display units,
// compared signed, rounded inward): a side outside them becomes the limit
// converted back to dots; a side inside them keeps its exact dots.
int32_t clamp_side(DriverContext* ctx, uint16_t limitItem, int32_t dots) {
    int32_t minimum = 0;
    int32_t maximum = 0;
    if (!OptGetFreeSizeLimits(ctx, limitItem, &minimum, &maximum)) return dots;
    const int32_t value = OptDotsToDisplayUnits(ctx, 0, dots);
    if (value < minimum) return OptDisplayUnitsToDots(ctx, 0, minimum);
    if (value > maximum) return OptDisplayUnitsToDots(ctx, 0, maximum);
    return dots;
}

uint32_t as_dots(int32_t side) { return side > 0 ? static_cast<uint32_t>(side) : 0; }

bool is_landscape(const DEVMODEW* dm) { return dm != nullptr && dm->dmOrientation == DMORIENT_LANDSCAPE; }

// The public paper fields of a user source size.
void set_user_paper_fields(DriverContext* ctx, DEVMODEW* dm, bool over, uint32_t length, uint32_t width) {
    if (dm == nullptr) return;
    if (over) {
        OptWriteDmField(ctx, dm, ITEM_dmPaperLength, 0);
        OptWriteDmField(ctx, dm, ITEM_dmPaperWidth, 0);
        OptUpdateDmFields(ctx, dm, DM_PAPERLENGTH | DM_PAPERWIDTH, 0);
    } else {
        ModuleEventDevmode event{dm, 0};
        OptBroadcastModuleEvent(ctx, OPT_EVENT_CUSTOM_SIZE_TO_DEVMODE, &event);
        if (event.handled == 0) {
            OptWriteDmField(ctx, dm, ITEM_dmPaperLength, OptDotsToUserUnits(UNIT_TENTH_MM, length, kBaseDpi));
            OptWriteDmField(ctx, dm, ITEM_dmPaperWidth, OptDotsToUserUnits(UNIT_TENTH_MM, width, kBaseDpi));
        }
        OptUpdateDmFields(ctx, dm, 0, DM_PAPERLENGTH | DM_PAPERWIDTH);
    }
    OptUpdateDmFields(ctx, dm, 0, DM_PAPERSIZE);
}

// The source items of a user paper from its user-size entry (1200-dpi dots
// scaled to the resolution), turned for a landscape page as the flavour
// turns it; false without entry. The entry's sides in dots come back in
// *widthDots and *lengthDots, turned as the items are.
bool user_source_sides(DriverContext* ctx, const DEVMODEW* dm, int32_t code, bool followOrientation,
                       const PrintableArea& area, uint32_t* widthDots, uint32_t* lengthDots, bool* turned) {
    UserSize size;
    if (!load_user_size(ctx, code, true, &size)) return false;
    const uint32_t dpi = u32_of(ctx, ITEM_qdmDstResolutionW);
    int32_t w = clamp_side(ctx, ITEM_wdmFreeSizeWidth, size.width);
    int32_t l = clamp_side(ctx, ITEM_wdmFreeSizeLength, size.length);
    const CoreFlavour flavour = CoreGetFlavour();
    // The renderer has one routine that always follows the orientation.
    const bool turn = is_landscape(dm) && (followOrientation || flavour == CoreFlavour::Renderer);
    if (turn) std::swap(w, l);
    *widthDots = as_dots(w);
    *lengthDots = as_dots(l);
    *turned = turn;
    write_source_sides(ctx, OptScaleDots(*lengthDots, dpi), OptScaleDots(*widthDots, dpi), area);
    return true;
}

void user_source_geometry(DriverContext* ctx, DEVMODEW* dm, int32_t code, bool followOrientation,
                          const PrintableArea& area) {
    uint32_t wd = 0;
    uint32_t ld = 0;
    bool turn = false;
    if (!user_source_sides(ctx, dm, code, followOrientation, area, &wd, &ld, &turn)) return;
    const bool over = ld > FREE_SIZE_SHORT_MAX_DOTS || wd > FREE_SIZE_SHORT_MAX_DOTS;
    OptSetItemValue(ctx, ITEM_qdmFuncSelectFreeShortOver, over ? 1 : 0);
    // The API library reports the entry's own sides; the other two keep them turned.
    const CoreFlavour flavour = CoreGetFlavour();
    const bool turnBack = turn && flavour != CoreFlavour::Interface && flavour != CoreFlavour::Renderer;
    set_user_paper_fields(ctx, dm, over, turnBack ? wd : ld, turnBack ? ld : wd);
}

void model_source_geometry(DriverContext* ctx, DEVMODEW* dm, const PrintableArea& area) {
    const uint32_t values[SLOT_COUNT] = {as_dots(area.extent.length),
                                         as_dots(area.extent.width),
                                         span(area.rect.top, area.rect.bottom),
                                         span(area.rect.left, area.rect.right),
                                         margin(area.rect.left),
                                         margin(area.rect.top)};
    write_items(ctx, kSourceItems, values);
    if (dm == nullptr) return;
    PaperExtent extent{};
    if (MdlGetPaperExtentByItem(ctx, &extent, 0) != 0) {
        OptWriteDmField(ctx, dm, ITEM_dmPaperLength, extent.length);
        OptWriteDmField(ctx, dm, ITEM_dmPaperWidth, extent.width);
    }
    OptUpdateDmFields(ctx, dm, DM_PAPERLENGTH | DM_PAPERWIDTH, DM_PAPERSIZE);
}

// Renderer, output "same as source" with a user source paper: the source
// size is selected into the free-size items before the copy.
void select_user_source_for_output(DriverContext* ctx, int32_t code) {
    UserSize size;
    load_user_size(ctx, code, false, &size);
}

void copy_source_to_output(DriverContext* ctx) {
    for (int slot = 0; slot < SLOT_COUNT; ++slot)
        OptSetItemValue(ctx, kOutputItems[slot], OptGetItemValue(ctx, kSourceItems[slot], nullptr));
}

}  // namespace

uint32_t OptScaleDots(uint32_t x, uint32_t dpi) { return (x / kBaseDpi) * dpi + (x % kBaseDpi) * dpi / kBaseDpi; }

void OptSetSourcePaperGeometryEx(int16_t code, uint16_t itemId, DriverContext* ctx, DEVMODEW* dm,
                                 bool followOrientation) {
    if (ctx == nullptr) return;
    dm = OptResolveDevmode(ctx, dm);
    const ItemRecord* item = OptFindItem(ctx, itemId);
    const PrintableArea area = query_area(ctx, OptStoredToUiValue(ctx, item, code));
    OptSetItemValue(ctx, ITEM_qdmFuncSelectFreeShortOver, 0);
    if (OptIsUserPaperCode(code, ctx)) {
        user_source_geometry(ctx, dm, code, followOrientation, area);
        return;
    }
    if (area.found && OptIsValidDmPaperSize(code, ctx)) model_source_geometry(ctx, dm, area);
}

void OptSetSourcePaperGeometryOriented(int16_t code, uint16_t itemId, DriverContext* ctx, DEVMODEW* dm) {
    OptSetSourcePaperGeometryEx(code, itemId, ctx, dm, true);
}

void OptSetSourcePaperGeometry(int16_t code, uint16_t itemId, DriverContext* ctx, DEVMODEW* dm) {
    OptSetSourcePaperGeometryEx(code, itemId, ctx, dm, false);
}

void OptSetOutputPaperGeometryEx(int16_t code, uint16_t itemId, DriverContext* ctx, DEVMODEW* dm,
                                 bool followOrientation) {
    if (ctx == nullptr) return;
    dm = OptResolveDevmode(ctx, dm);
    const bool renderer = CoreGetFlavour() == CoreFlavour::Renderer;
    PaperExtent extent{};
    if (MdlGetOutputPaperExtent(ctx, &extent) != 0) {
        OptSetItemValue(ctx, ITEM_qdmDstPaperLengthMM, extent.length);
        OptSetItemValue(ctx, ITEM_qdmDstPaperWidthMM, extent.width);
    }
    int32_t paper = code;
    if (OptIsOutputPaperSameAsSource(paper, ctx)) {
        if (dm == nullptr) return;
        paper = dm->dmPaperSize;
        const bool userSource = OptIsUserPaperCode(paper, ctx) != 0;
        if (renderer && userSource) select_user_source_for_output(ctx, paper);
        if (renderer || userSource) {
            copy_source_to_output(ctx);
            return;
        }
    }
    const ItemRecord* item = OptFindItem(ctx, itemId);
    if (!OptIsValueInValueMap(ctx, item, paper)) item = OptFindItem(ctx, ITEM_dmPaperSize);
    const PrintableArea area = query_area(ctx, OptStoredToUiValue(ctx, item, paper));
    if (OptIsUserPaperCode(paper, ctx)) {
        UserSize size;
        if (!load_user_size(ctx, paper, false, &size)) return;
        const bool turn = renderer ? size.orientation == DMORIENT_LANDSCAPE : followOrientation && is_landscape(dm);
        uint32_t w = as_dots(size.width);
        uint32_t l = as_dots(size.length);
        if (turn) std::swap(w, l);
        const uint32_t length = OptScaleDots(l, u32_of(ctx, ITEM_qdmDstResolutionH));
        const uint32_t width = OptScaleDots(w, u32_of(ctx, ITEM_qdmDstResolutionW));
        OptSetItemValue(ctx, ITEM_qdmDstPaperLengthDot, length);
        OptSetItemValue(ctx, ITEM_qdmDstPaperWidthDot, width);
        OptSetItemValue(ctx, ITEM_qdmDstPaperPrnLengthDot, printable(length, area.rect.top));
        OptSetItemValue(ctx, ITEM_qdmDstPaperPrnWidthDot, printable(width, area.rect.left));
    } else if (area.found && OptIsValidDmPaperSize(static_cast<int16_t>(paper), ctx)) {
        OptSetItemValue(ctx, ITEM_qdmDstPaperLengthDot, as_dots(area.extent.length));
        OptSetItemValue(ctx, ITEM_qdmDstPaperWidthDot, as_dots(area.extent.width));
        OptSetItemValue(ctx, ITEM_qdmDstPaperPrnLengthDot, span(area.rect.top, area.rect.bottom));
        OptSetItemValue(ctx, ITEM_qdmDstPaperPrnWidthDot, span(area.rect.left, area.rect.right));
    } else {
        return;
    }
    OptSetItemValue(ctx, ITEM_qdmDstXOffset, margin(area.rect.left));
    OptSetItemValue(ctx, ITEM_qdmDstYOffset, margin(area.rect.top));
}

void OptSetOutputPaperGeometryOriented(int16_t code, uint16_t itemId, DriverContext* ctx, DEVMODEW* dm) {
    OptSetOutputPaperGeometryEx(code, itemId, ctx, dm, true);
}

void OptSetOutputPaperGeometry(int16_t code, uint16_t itemId, DriverContext* ctx, DEVMODEW* dm) {
    OptSetOutputPaperGeometryEx(code, itemId, ctx, dm, false);
}

void OptSetSourceGeometryFromDm(DEVMODEW* dm, DriverContext* ctx) {
    if (ctx == nullptr) return;
    dm = OptResolveDevmode(ctx, dm);
    if (dm == nullptr || dm->dmPrintQuality <= 0) return;
    const auto dpi = static_cast<uint32_t>(dm->dmPrintQuality);
    const ItemRecord* paperItem = OptFindItem(ctx, ITEM_dmPaperSize);
    // A user size's sides are its entry's dots: the sides in tenths of a
    // millimetre the device mode carries round them down (to even dots),
    // and the page would be a dot smaller than the paper the job names. A
    // program's own size (256) is the device mode's sides.
    const int32_t code = dm->dmPaperSize;
    if (code != DMPAPER_USER && OptIsUserPaperCode(code, ctx) && OptIsUserPaperSizeDefined(code, ctx)) {
        const PrintableArea area = query_area(ctx, OptStoredToUiValue(ctx, paperItem, code));
        uint32_t wd = 0;
        uint32_t ld = 0;
        bool turned = false;
        if (user_source_sides(ctx, dm, code, false, area, &wd, &ld, &turned)) return;
    }
    const PrintableArea area = query_area(ctx, OptStoredToUiValue(ctx, paperItem, kCustomPaperCode));
    const uint32_t length = OptUserUnitsToDots(UNIT_TENTH_MM, as_dots(dm->dmPaperLength), dpi);
    const uint32_t width = OptUserUnitsToDots(UNIT_TENTH_MM, as_dots(dm->dmPaperWidth), dpi);
    write_source_sides(ctx, length, width, area);
}
