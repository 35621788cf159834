// Paper geometry and font lists of the context's relocated model image: the
// printable areas and sizes of the paper feature's PickPage choices, custom
// paper extents, paper lookup by size, the DeviceFonts and FontCartridge
// lists and the font-substitution pairs of the first FontTbl feature.
//
// Reads the image in place; hands out zero-filled GlobalAlloc blocks
// (released with MdlFreeMemory). Writes dmPaperSize of the context for the
// length of one output-paper query and puts it back. No lock.

#include <iterator>
#include <utility>

#include "core_flavour.h"
#include "model/mdl_image.h"
#include "model/mdl_query.h"
#include "option/opt_checks.h"
#include "option/option.h"
#include "settings/stg_user_lists.h"
#include "winbase_mem.h"
#include "windows.h"
#include "winerror.h"

namespace {

const uint8_t* image_of(const DriverContext* ctx) {
    return ctx != nullptr && ctx->image != nullptr ? MdlImageBytes(ctx->image) : nullptr;
}

// The paper feature's node when its value data are PickPage choices, else null.
const ModelNode* paper_node(const DriverContext* ctx) {
    const ModelNode* node = MdlFindFeatureNode(MDL_PAPER_FEATURE_ID, ctx);
    if (node == nullptr || MdlFeatureValueShape(MdlReadU16(node, MDL_NODE_TYPE)) != MDL_SHAPE_PAGE) return nullptr;
    return node;
}

// The item of the paper feature (the item its symbol names), or null.
ItemRecord* paper_item(const DriverContext* ctx, const ModelNode* node) {
    return OptFindItemBySymbol(ctx, MdlReadU16(node, MDL_NODE_SYMBOL));
}

// The first paper choice whose value is code, or null.
const uint8_t* find_paper_choice(const ModelNode* node, uint32_t code) {
    for (const uint8_t* choice = MdlReadRef(node, MDL_NODE_VALUES); choice != nullptr; choice = MdlReadRef(choice, MDL_CHOICE_NEXT))
        if (MdlReadU16(choice, MDL_CHOICE_VALUE) == code) return choice;
    return nullptr;
}

uint32_t ui_value(const DriverContext* ctx, uint16_t itemId) {
    return static_cast<uint32_t>(OptGetItemUiValueById(ctx, itemId, nullptr));
}
int64_t stored_value(const DriverContext* ctx, uint16_t itemId) { return OptGetItemValue(ctx, itemId, nullptr); }
bool is_landscape(const DriverContext* ctx) { return stored_value(ctx, ITEM_dmOrientation) == DMORIENT_LANDSCAPE; }

// Sums of image numbers wrap as the 32-bit arithmetic of the platform does.
int32_t wrap_add(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// 1 when a PageArea has no condition or the item of its condition symbol
// holds the condition value as its UI value.
bool area_condition_holds(const DriverContext* ctx, const uint8_t* area) {
    uint16_t symbol = MdlReadU16(area, MDL_AREA_COND_SYMBOL);
    if (symbol == 0) return true;
    const ItemRecord* item = OptFindItemBySymbol(ctx, symbol);
    return item != nullptr && static_cast<uint32_t>(OptGetItemUiValue(ctx, item)) == MdlReadU16(area, MDL_AREA_COND_VALUE);
}

// The first area of the resolution (and of the orientation unless anyOrientation)
// whose condition holds, or null.
const uint8_t* find_area(const DriverContext* ctx, const uint8_t* choice, uint32_t resolution, uint32_t orientation,
                         bool anyOrientation) {
    for (const uint8_t* area = MdlReadRef(choice, MDL_PAGE_CHOICE_AREAS); area != nullptr; area = MdlReadRef(area, MDL_AREA_NEXT)) {
        if (MdlReadU16(area, MDL_AREA_RESOLUTION) != resolution) continue;
        if (!anyOrientation && MdlReadU16(area, MDL_AREA_ORIENTATION) != orientation) continue;
        if (area_condition_holds(ctx, area)) return area;
    }
    return nullptr;
}

void put_extent(PaperExtent* extent, int32_t width, int32_t length) {
    if (extent == nullptr) return;
    extent->width = width;
    extent->length = length;
}

// The custom print size's paper code (the cached entry, not a free size).
constexpr uint32_t kCustomPrintSizeCode = 448;

// A 1200-dpi dot count in 0.1 mm.
int32_t user_units(int64_t dots) {
    return static_cast<int32_t>(OptDotsToUserUnits(1, static_cast<uint32_t>(dots), 1200));
}

// Width and length of a cached custom paper entry, in 0.1 mm (0 without one).
void entry_size(DriverContext* ctx, uint32_t index, int32_t* width, int32_t* length) {
    const FreeSizeEntry* entry = StgGetFreeSizeEntry(ctx, index);
    *width = entry != nullptr ? user_units(entry->width) : 0;
    *length = entry != nullptr ? user_units(entry->length) : 0;
}

// 1 when a paper side of size side (and its tolerance) takes the request.
bool side_fits(int32_t side, int32_t request, int32_t tolerance) {
    return side <= request && static_cast<int64_t>(request) <= static_cast<int64_t>(side) + tolerance;
}

// ---------------------------------------------------------------- font lists

// A font array of the header (count word at countOffset, array word at
// arrayOffset) as FontListEntry records; the entries up to the first missing
// one are handed out.
FontListEntry* font_list(const DriverContext* ctx, uint32_t countOffset, uint32_t arrayOffset, uint32_t* count) {
    const uint8_t* image = image_of(ctx);
    if (image == nullptr) return nullptr;
    if (count != nullptr) *count = 0;
    int32_t n = MdlReadI32(image, countOffset);
    // The array word is valid only while the count is positive.
    const uint8_t* array = n > 0 ? MdlReadRef(image, arrayOffset) : nullptr;
    if (array == nullptr) return nullptr;
    uint32_t filled = 0;
    while (filled < static_cast<uint32_t>(n) && MdlReadU64(array, 8 * static_cast<size_t>(filled)) != 0) ++filled;
    if (filled == 0) return nullptr;
    auto* entries = static_cast<FontListEntry*>(GlobalAlloc(GPTR, sizeof(FontListEntry) * filled));
    if (entries == nullptr) return nullptr;
    for (uint32_t i = 0; i < filled; ++i) {
        const uint8_t* item = MdlReadRef(array, 8 * static_cast<size_t>(i));
        entries[i].fontId = MdlReadI32(item, MDL_FONT_ID);
        const auto* name = reinterpret_cast<const char*>(MdlReadRef(item, MDL_FONT_NAME));
        MdlAnsiToWide(entries[i].name, name != nullptr ? name : "", static_cast<int>(std::size(entries[i].name)));
    }
    if (count != nullptr) *count = filled;
    return entries;
}

// Name i of a FontTbl name array (may be null), converted into dest.
void put_font_name(WCHAR* dest, int cch, const uint8_t* names, uint32_t i) {
    const auto* name = names != nullptr ? reinterpret_cast<const char*>(MdlReadRef(names, 8 * static_cast<size_t>(i))) : nullptr;
    MdlAnsiToWide(dest, name != nullptr ? name : "", cch);
}

}  // namespace

// ---------------------------------------------------------------- paper codes and areas

int MdlIsCustomPaperCode(uint32_t code) { return code == 256 || code == 448 || (code >= 384 && code <= 393) ? 1 : 0; }

int MdlGetPrintableArea(DriverContext* ctx, RECT* rect, PaperExtent* extent, uint32_t paperCode) {
    const ModelNode* node = paper_node(ctx);
    if (node == nullptr) return 0;
    const uint8_t* choice = find_paper_choice(node, paperCode);
    if (choice == nullptr) return 0;
    uint32_t resolution = ui_value(ctx, ITEM_qdmDstResolutionW);
    auto orientation = static_cast<uint32_t>(stored_value(ctx, ITEM_dmOrientation));
    const uint8_t* area = find_area(ctx, choice, resolution, orientation, false);
    bool swapped = false;
    if (area == nullptr) {
        area = find_area(ctx, choice, resolution, orientation, true);
        swapped = true;
    }
    if (area == nullptr) return 0;
    int32_t x = MdlReadI32(area, MDL_AREA_X), y = MdlReadI32(area, MDL_AREA_Y);
    int32_t w = MdlReadI32(area, MDL_AREA_WIDTH), h = MdlReadI32(area, MDL_AREA_HEIGHT);
    int32_t a = MdlReadI32(area, MDL_AREA_EXTRA_A), b = MdlReadI32(area, MDL_AREA_EXTRA_B);
    if (swapped) {
        std::swap(x, y);
        std::swap(w, h);
        std::swap(a, b);
    }
    if (rect != nullptr) {
        rect->left = x;
        rect->top = y;
        rect->right = wrap_add(x, w);
        rect->bottom = wrap_add(y, h);
    }
    put_extent(extent, a, b);
    return 1;
}

// ---------------------------------------------------------------- paper extents

int MdlGetPaperExtentByItem(DriverContext* ctx, PaperExtent* extent, uint16_t itemId) {
    const ModelNode* node = paper_node(ctx);
    if (node == nullptr) return 0;
    uint32_t code = 0;
    if (itemId != 0) {
        code = ui_value(ctx, itemId);
    } else {
        const ItemRecord* item = paper_item(ctx, node);
        if (item == nullptr) return 0;
        code = static_cast<uint32_t>(OptGetItemUiValue(ctx, item));
    }
    const uint8_t* choice = find_paper_choice(node, code);
    if (choice == nullptr) return 0;
    int32_t width = MdlReadI32(choice, MDL_PAGE_CHOICE_WIDTH), length = MdlReadI32(choice, MDL_PAGE_CHOICE_LENGTH);
    if (is_landscape(ctx))
        put_extent(extent, length, width);
    else
        put_extent(extent, width, length);
    return 1;
}

int MdlGetPaperExtent(DriverContext* ctx, PaperExtent* extent) {
    const ModelNode* node = paper_node(ctx);
    if (node == nullptr) return 0;
    const ItemRecord* item = paper_item(ctx, node);
    auto code = static_cast<uint32_t>(item != nullptr ? OptReadItem(ctx, item) : 0);
    if (MdlIsCustomPaperCode(code)) return MdlGetSourceCustomExtent(ctx, extent, code);
    return MdlGetPaperExtentByItem(ctx, extent, 0);
}

int MdlGetOutputPaperExtent(DriverContext* ctx, PaperExtent* extent) {
    if (paper_node(ctx) == nullptr) return 0;
    auto code = static_cast<uint32_t>(stored_value(ctx, ITEM_qdmOutPaperSize));
    if (code == MDL_OUTPUT_PAPER_SAME_AS_SOURCE) return MdlGetPaperExtent(ctx, extent);
    if (MdlIsCustomPaperCode(code)) return MdlGetOutputCustomExtent(ctx, extent, code);
    int64_t saved = stored_value(ctx, ITEM_dmPaperSize);
    OptSetItemValue(ctx, ITEM_dmPaperSize, code);
    int result = MdlGetPaperExtent(ctx, extent);
    OptSetItemValue(ctx, ITEM_dmPaperSize, saved);
    return result;
}

int MdlGetCustomPaperExtent(DriverContext* ctx, PaperExtent* extent, uint32_t code, int isSource) {
    if (image_of(ctx) == nullptr) return 0;
    const auto paper = static_cast<int32_t>(code);
    const uint32_t index = StgIndexFromPaperCode(paper, ctx);
    const bool landscape = is_landscape(ctx);
    const CoreFlavour flavour = CoreGetFlavour();
    int32_t width = 0, length = 0;
    bool turn = false;
    if (isSource == 0) {
        if (code == kCustomPrintSizeCode) {
            StgCacheCustomPaper(ctx, paper, index);
            entry_size(ctx, index, &width, &length);
        } else {
            StgLoadFreeSize(ctx, index);
            width = user_units(stored_value(ctx, ITEM_wdmFreeSizeWidth));
            length = user_units(stored_value(ctx, ITEM_wdmFreeSizeLength));
        }
        // The renderer turns an output size whose own entry is landscape.
        const FreeSizeEntry* entry = StgGetFreeSizeEntry(ctx, index);
        turn = flavour == CoreFlavour::Renderer && entry != nullptr && entry->orientation == DMORIENT_LANDSCAPE;
    } else {
        const bool paperSizeField = (static_cast<uint32_t>(stored_value(ctx, ITEM_dmFields)) & DM_PAPERSIZE) != 0;
        if (paperSizeField && stored_value(ctx, ITEM_dmPaperSize) != DMPAPER_USER) {
            StgCacheCustomPaper(ctx, paper, index);
            StgLoadFreeSize(ctx, index);
            width = user_units(stored_value(ctx, ITEM_wdmFreeSizeWidth));
            length = user_units(stored_value(ctx, ITEM_wdmFreeSizeLength));
            turn = landscape;
        } else if (stored_value(ctx, ITEM_qdmFuncSelectFreeShortOver) == 1) {
            StgCacheCustomPaper(ctx, paper, index);
            entry_size(ctx, index, &width, &length);
            turn = landscape;
        } else {
            // The device mode's own size, turned for landscape only by the
            // interface library.
            width = static_cast<int32_t>(stored_value(ctx, ITEM_dmPaperWidth));
            length = static_cast<int32_t>(stored_value(ctx, ITEM_dmPaperLength));
        }
        if (flavour == CoreFlavour::Interface && landscape) turn = true;
    }
    if (turn)
        put_extent(extent, length, width);
    else
        put_extent(extent, width, length);
    return 1;
}

int MdlGetSourceCustomExtent(DriverContext* ctx, PaperExtent* extent, uint32_t code) {
    return MdlGetCustomPaperExtent(ctx, extent, code, 1);
}

int MdlGetOutputCustomExtent(DriverContext* ctx, PaperExtent* extent, uint32_t code) {
    return MdlGetCustomPaperExtent(ctx, extent, code, 0);
}

// ---------------------------------------------------------------- paper by size

uint32_t MdlNextPaperOfSize(DriverContext* ctx, int32_t width, int32_t length, int tolerant, uint32_t* position) {
    const ModelNode* node = paper_node(ctx);
    if (node == nullptr || position == nullptr) return 0;
    const ItemRecord* item = paper_item(ctx, node);
    if (item == nullptr) return 0;
    int32_t tolerance = tolerant != 0 ? MDL_PAPER_SIZE_TOLERANCE : 0;
    uint32_t index = 0;
    for (const uint8_t* choice = MdlReadRef(node, MDL_NODE_VALUES); choice != nullptr;
         choice = MdlReadRef(choice, MDL_CHOICE_NEXT), ++index) {
        if (index < *position) continue;
        int32_t w = MdlReadI32(choice, MDL_PAGE_CHOICE_WIDTH), l = MdlReadI32(choice, MDL_PAGE_CHOICE_LENGTH);
        bool matches = (side_fits(w, width, tolerance) && side_fits(l, length, tolerance)) ||
                       (side_fits(w, length, tolerance) && side_fits(l, width, tolerance));
        if (!matches) continue;
        auto stored = static_cast<uint32_t>(OptUiToStoredValue(ctx, item, MdlReadU16(choice, MDL_CHOICE_VALUE)));
        if (stored == 0 || MdlIsCustomPaperCode(stored)) continue;
        *position = index + 1;
        return stored;
    }
    *position = index;
    return 0;
}

uint32_t MdlFindPaperBySize(DriverContext* ctx, int32_t width, int32_t length, int tolerant) {
    uint32_t position = 0;
    // The first candidate that the option model allows as the output paper.
    for (uint32_t code; (code = MdlNextPaperOfSize(ctx, width, length, tolerant, &position)) != 0;)
        if (OptCheckItemValue(ITEM_qdmOutPaperSize, code, ctx) == ITEM_CHECK_PASSED) return code;
    return 0;
}

// ---------------------------------------------------------------- fonts

FontListEntry* MdlGetDeviceFontList(const DriverContext* ctx, uint32_t* count) {
    return font_list(ctx, MDL_HDR_DEVICE_FONT_COUNT, MDL_HDR_DEVICE_FONTS, count);
}

FontListEntry* MdlGetOptionFontList(const DriverContext* ctx, uint32_t* count) {
    return font_list(ctx, MDL_HDR_CARTRIDGE_FONT_COUNT, MDL_HDR_CARTRIDGE_FONTS, count);
}

FontSubstEntry* MdlGetFontSubstTable(const DriverContext* ctx, uint32_t* count) {
    const uint8_t* image = image_of(ctx);
    if (image == nullptr) return nullptr;
    const uint8_t* node = MdlReadRef(image, MDL_HDR_NODE_LIST);
    while (node != nullptr && MdlReadU16(node, MDL_NODE_TYPE) != MDL_TYPE_FONTTBL) node = MdlReadRef(node, MDL_NODE_NEXT);
    if (node == nullptr) return nullptr;
    const uint8_t* choice = MdlReadRef(node, MDL_NODE_VALUES);
    while (choice != nullptr && MdlReadI32(choice, MDL_FONT_CHOICE_COUNT) <= 0) choice = MdlReadRef(choice, MDL_CHOICE_NEXT);
    if (choice == nullptr) return nullptr;
    auto n = static_cast<uint32_t>(MdlReadI32(choice, MDL_FONT_CHOICE_COUNT));
    auto* pairs = static_cast<FontSubstEntry*>(GlobalAlloc(GPTR, sizeof(FontSubstEntry) * n));
    if (pairs == nullptr) return nullptr;
    const uint8_t* firsts = MdlReadRef(choice, MDL_FONT_CHOICE_FIRST);
    const uint8_t* seconds = MdlReadRef(choice, MDL_FONT_CHOICE_SECOND);
    for (uint32_t i = 0; i < n; ++i) {
        put_font_name(pairs[i].firstName, static_cast<int>(std::size(pairs[i].firstName)), firsts, i);
        put_font_name(pairs[i].secondName, static_cast<int>(std::size(pairs[i].secondName)), seconds, i);
    }
    if (count != nullptr) *count = n;
    return pairs;
}
