// The engine's start for a context (PgStartEngine) and the preparation of
// the context's copy of the dialog and control records
// (PgPrepareControlRecords): item UI flags, control flags by id, the preset
// value map, symbol overrides, shared item storage and the member copies.
//
// Writes only the context's records and items, except the two member
// copies, which are built once per process (std::call_once) and then only
// read: every context points its controls at the same copies. Reads the
// settings INI (preset name and comment) and loads cursors from the
// resource module.

#include <cstring>
#include <iterator>
#include <mutex>

#include "option/opt_mod_handlers.h"
#include "pg_engine.h"
#include "settings/stg_ui_strings.h"
#include "settings/stg_user_lists.h"

namespace {

// ---------------------------------------------------------------- fixed lists of the preparation

// Items whose writes ask for the re-initialisation of the paper, tray and
// output controls: single ids and inclusive ranges.
struct ItemRange {
    uint16_t first;
    uint16_t last;
};
constexpr ItemRange kReinitItems[] = {
    {7, 7},         {8, 8},         {13, 13},       {46, 46},       {54, 54},       {55, 55},       {56, 56},
    {58, 58},       {78, 78},       {91, 91},       {94, 94},       {209, 209},     {511, 511},     {10013, 10013},
    {10014, 10014}, {10018, 10018}, {10020, 10020}, {10021, 10021}, {10023, 10023}, {10047, 10049}, {10056, 10059},
    {10062, 10062}, {10066, 10070}, {10143, 10206}, {10290, 10290},
};
constexpr uint32_t kReinitItemBits = 0x1030000;
constexpr uint16_t kPrintTypeReinitItems[] = {10062, 10070};  // also 0x100000
constexpr uint32_t kPrintTypeReinitBit = 0x100000;
constexpr uint16_t kDisplayUnitItems[] = {96, 97, 98, 99, 691, 692};

// Control flags by control id, applied in row order to every control that
// matches: dialog 0 = any dialog; types first..last (0, 0 = any type);
// assign replaces the generated flags, otherwise the flags are added.
struct ControlFlagRow {
    uint16_t controlId;
    uint16_t dialogId;
    uint16_t firstType;
    uint16_t lastType;
    bool assign;
    uint32_t flags;
};
constexpr ControlFlagRow kControlFlagRows[] = {
    // print-type lists, staple, punch and fold lists: their re-initialisation bits
    {2032, 0, 0, 0, true, 0x100000},
    {2041, 0, 0, 0, true, 0x100000},
    {2100, 0, 0, 0, true, 0x10000},
    {2102, 0, 0, 0, true, 0x20000},
    {2895, 0, 0, 0, true, 0x1000000},
    // preset save buttons
    {2038, 0, 0, 0, false, CF_OK_BUTTON},
    {2080, 0, 0, 0, false, CF_OK_BUTTON},
    {2097, 0, 0, 0, false, CF_OK_BUTTON},
    {2115, 0, 0, 0, false, CF_OK_BUTTON},
    {2715, 0, 0, 0, false, CF_OK_BUTTON},
    {2923, 0, 0, 0, false, CF_OK_BUTTON},
    {3115, 0, 0, 0, false, CF_OK_BUTTON},
    // number edits that the arrow keys do not step
    {2263, 0, 0, 0, false, CF_NO_ARROW_STEP},
    {2266, 0, 0, 0, false, CF_NO_ARROW_STEP},
    {2269, 0, 0, 0, false, CF_NO_ARROW_STEP},
    {2272, 0, 0, 0, false, CF_NO_ARROW_STEP},
    {2274, 0, 0, 0, false, CF_NO_ARROW_STEP},
    {2276, 0, 0, 0, false, CF_NO_ARROW_STEP},
    {2322, 0, 0, 0, false, CF_NO_ARROW_STEP},
    {2325, 0, 0, 0, false, CF_NO_ARROW_STEP},
    {2328, 0, 0, 0, false, CF_NO_ARROW_STEP},
    {2344, 0, 0, 0, false, CF_NO_ARROW_STEP},
    {2419, 0, 0, 0, false, CF_NO_ARROW_STEP},
    {2421, 0, 0, 0, false, CF_NO_ARROW_STEP},
    {2470, 0, 0, 0, false, CF_NO_ARROW_STEP},
    {2602, 0, 0, 0, false, CF_NO_ARROW_STEP},
    {2649, 0, 0, 0, false, CF_NO_ARROW_STEP},
    {2935, 0, 0, 0, false, CF_NO_ARROW_STEP},
    {2953, 0, 0, 0, false, CF_NO_ARROW_STEP},
    {2956, 0, 0, 0, false, CF_NO_ARROW_STEP},
    {2965, 0, 0, 0, false, CF_NO_ARROW_STEP},
    {3031, 0, 0, 0, false, CF_NO_ARROW_STEP},
    {3034, 0, 0, 0, false, CF_NO_ARROW_STEP},
    {3037, 0, 0, 0, false, CF_NO_ARROW_STEP},
    // file path edits
    {2341, 0, 0, 0, false, CF_PATH_EDIT},
    {2586, 0, 0, 0, false, CF_PATH_EDIT},
    // edits that keep leading and trailing blanks
    {2243, 0, 0, 0, false, CF_KEEP_BLANKS},
    {2423, 0, 0, 0, false, CF_KEEP_BLANKS},
    {2532, 0, 0, 0, false, CF_KEEP_BLANKS},
    {2988, 0, 0, 0, false, CF_KEEP_BLANKS},
    {2996, 0, 0, 0, false, CF_KEEP_BLANKS},
    {2999, 0, 0, 0, false, CF_KEEP_BLANKS},
    {3003, 0, 0, 0, false, CF_KEEP_BLANKS},
    {3006, 0, 0, 0, false, CF_KEEP_BLANKS},
    {3058, 0, 0, 0, false, CF_KEEP_BLANKS},
    {3059, 0, 0, 0, false, CF_KEEP_BLANKS},
    {3107, 0, 0, 0, false, CF_KEEP_BLANKS},
    {2667, 1039, 0, 0, false, CF_KEEP_BLANKS},
    // picture lists that draw each entry as its choice's bitmap
    {2085, 0, CTL_PICTURE_LIST, CTL_PICTURE_LIST, false, CF_BITMAP_ENTRIES},
    {2087, 0, CTL_PICTURE_LIST, CTL_PICTURE_LIST, false, CF_BITMAP_ENTRIES},
    {2100, 0, CTL_PICTURE_LIST, CTL_PICTURE_LIST, false, CF_BITMAP_ENTRIES},
    {2102, 0, CTL_PICTURE_LIST, CTL_PICTURE_LIST, false, CF_BITMAP_ENTRIES},
    {2895, 0, CTL_PICTURE_LIST, CTL_PICTURE_LIST, false, CF_BITMAP_ENTRIES},
    {2941, 0, CTL_PICTURE_LIST, CTL_PICTURE_LIST, false, CF_BITMAP_ENTRIES},
    {2457, 0, CTL_PICTURE_LIST, CTL_PICTURE_LIST, false, CF_BITMAP_ENTRIES},
    // lists (types 42 to 49) that the refresh does not refill
    {2164, 0, CTL_LISTBOX, CTL_PICTURE_LIST_49, false, CF_NO_REFILL},
    {2036, 0, CTL_LISTBOX, CTL_PICTURE_LIST_49, false, CF_NO_REFILL},
    {2078, 0, CTL_LISTBOX, CTL_PICTURE_LIST_49, false, CF_NO_REFILL},
    {2095, 0, CTL_LISTBOX, CTL_PICTURE_LIST_49, false, CF_NO_REFILL},
    {2921, 0, CTL_LISTBOX, CTL_PICTURE_LIST_49, false, CF_NO_REFILL},
    {3112, 0, CTL_LISTBOX, CTL_PICTURE_LIST_49, false, CF_NO_REFILL},
    {2109, 0, CTL_LISTBOX, CTL_PICTURE_LIST_49, false, CF_NO_REFILL},
    {2713, 0, CTL_LISTBOX, CTL_PICTURE_LIST_49, false, CF_NO_REFILL},
    {2134, 0, CTL_LISTBOX, CTL_PICTURE_LIST_49, false, CF_NO_REFILL},
    {2384, 0, CTL_LISTBOX, CTL_PICTURE_LIST_49, false, CF_NO_REFILL},
};

// Controls that take the service gesture while qdmPropertyType is 0.
struct DialogControl {
    uint16_t dialogId;
    uint16_t controlId;
};
constexpr DialogControl kServiceTargets[] = {{1025, 2361}, {4027, 3085}};
// The setting-lock dialog whose controls with a lock string show it.
constexpr uint16_t kLockDialog = 4031;

// The preset map of qdmPresetNo and of the preset list of dialog 1007:
// stored -1 (no preset) is choice 118, stored n is choice 119 + n.
constexpr ValueMapEntry kPresetMap[] = {
    {0xFFFFFFFFu, 118}, {0, 119},  {1, 120},  {2, 121},  {3, 122},  {4, 123},  {5, 124},  {6, 125},  {7, 126},
    {8, 127},           {9, 128},  {10, 129}, {11, 130}, {12, 131}, {13, 132}, {14, 133}, {15, 134}, {0, 0},
};
constexpr DialogControl kPresetListControl = {1007, 2139};
constexpr int64_t PRESET_CHOICE_FIRST = 119;

// Symbol overrides: the target control takes the symbol of the source
// control (and so binds to its item and node).
struct SymbolOverride {
    DialogControl target;
    DialogControl source;
};
constexpr SymbolOverride kSymbolOverrides[] = {
    {{1003, 2078}, {1002, 2036}}, {{1004, 2095}, {1002, 2036}}, {{4016, 2921}, {1002, 2036}},
    {{4030, 3112}, {1002, 2036}}, {{1005, 2109}, {1002, 2036}}, {{1042, 2713}, {1002, 2036}},
    {{1001, 2408}, {1007, 2145}}, {{1032, 2452}, {1007, 2145}}, {{1032, 2453}, {1007, 2146}},
    {{1033, 2455}, {1021, 2281}}, {{4004, 2385}, {4004, 2289}}, {{1009, 2385}, {1009, 2380}},
    {{4004, 2384}, {4004, 2290}}, {{1009, 2384}, {1009, 2382}},
    // The pages' preset name edits have no item of their own in the sample's
    // symbols: they show and edit the preset name of 2145.
    {{1002, 2388}, {1007, 2145}}, {{1003, 2389}, {1007, 2145}}, {{1004, 2390}, {1007, 2145}},
    {{1005, 2391}, {1007, 2145}}, {{1042, 2733}, {1007, 2145}}, {{4016, 2924}, {1007, 2145}},
    {{4030, 3113}, {1007, 2145}},
};

// The preset name and comment edits of dialog 1007: saved with presets.
constexpr DialogControl kPresetTextControls[] = {{1007, 2145}, {1007, 2146}};

// Controls whose items take the storage offset of the preset name item.
constexpr DialogControl kPresetNameSharers[] = {
    {1002, 2388}, {1003, 2389}, {1004, 2390}, {4016, 2924}, {4030, 3113}, {1005, 2391}, {1042, 2733},
};
constexpr DialogControl kPresetNameControl = {1007, 2145};

// Dialog 1017: the inch controls share type and offset with the millimetre
// controls.
constexpr uint16_t kSizeDialog = 1017;
constexpr uint16_t kInchControls[] = {2392, 2393, 2394, 2395};
constexpr uint16_t kMillimetreControls[] = {2220, 2221, 2224, 2225};
static_assert(std::size(kInchControls) == std::size(kMillimetreControls));

// Working items that read and write the value of another item (type word
// and offset taken over).
struct ItemShare {
    uint16_t item;
    uint16_t from;
};
constexpr ItemShare kItemShares[] = {
    {954, 92},    {955, 94},    {956, 120},   {957, 121},   {1097, 511},  {1110, 522},
    {1163, 343},  {1164, 343},  {1165, 347},  {1166, 347},  {1167, 919},  {1168, 919},
};

// The member copies.
constexpr DialogControl kPictureItemsControl = {1038, 2249};  // kind 1
constexpr uint16_t kPictureDefaultItem = 138;                 // 138..143 by slot
constexpr DialogControl kPreviewSource = {1002, 2039};        // kind 8
constexpr uint16_t kPreviewControl = 2039;                    // in every dialog
constexpr DialogControl kPreviewAlsoOn[] = {{1001, 2001}, {1007, 2139}};
constexpr uint16_t MEMBER_KIND_ITEMS = 1;
constexpr uint16_t MEMBER_KIND_PREVIEW = 8;

// ---------------------------------------------------------------- helpers

ControlRecord* find_control(DriverContext* ctx, DialogControl at) {
    DialogRecord* dialog = OptFindDialog(ctx, at.dialogId);
    return dialog != nullptr ? OptFindControl(ctx, dialog, at.controlId) : nullptr;
}

// The item a control's symbol names (the binding of the start is not made
// yet while the records are prepared).
ItemRecord* item_of_symbol(DriverContext* ctx, int16_t symbol) {
    return symbol > 0 ? OptFindItemBySymbol(ctx, static_cast<uint16_t>(symbol)) : nullptr;
}

ItemRecord* item_of(DriverContext* ctx, DialogControl at) {
    const ControlRecord* control = find_control(ctx, at);
    return control != nullptr ? item_of_symbol(ctx, control->symbol) : nullptr;
}

template <typename Fn>
void for_each_control(DriverContext* ctx, Fn fn) {
    if (ctx->dialogs == nullptr || ctx->dialogs->rows == nullptr) return;
    for (uint16_t d = 0; d < ctx->dialogs->count; ++d) {
        DialogRecord& dialog = ctx->dialogs->rows[d];
        if (dialog.controls == nullptr) continue;
        for (int16_t c = 0; c < dialog.controlCount; ++c) fn(dialog, dialog.controls[c]);
    }
}

void share_storage(ItemRecord* item, const ItemRecord* from, bool withType) {
    if (item == nullptr || from == nullptr) return;
    item->offset = from->offset;
    if (withType) item->type = from->type;
}

// ---------------------------------------------------------------- member copies

// The process's copies of the two shared members; built once, read only
// afterwards.
struct PreparedMembers {
    ControlMemberItems pictureItems;
    bool havePictureItems;
    ControlMemberPreview preview;
    bool havePreview;
};
PreparedMembers g_members{};
std::once_flag g_membersOnce;

// The generated record of a control (the template's, shared and never
// written), or null.
const ControlRecord* template_control(DialogControl at) {
    const DialogRecord* dialog = OptFindDialog(nullptr, at.dialogId);
    return dialog != nullptr ? OptFindControl(nullptr, dialog, at.controlId) : nullptr;
}

// The item id a control id names in the generated dialog (or, when the
// dialog lacks it, in any dialog): the item of the control's symbol; 0
// when none.
uint16_t item_id_of_control(DriverContext* ctx, const DialogRecord* dialog, uint16_t controlId) {
    const ControlRecord* control = OptFindControl(nullptr, dialog, controlId);
    if (control == nullptr) control = OptFindControl(nullptr, nullptr, controlId);
    const ItemRecord* item = control != nullptr ? item_of_symbol(ctx, control->symbol) : nullptr;
    return item != nullptr ? static_cast<uint16_t>(item->id) : 0;
}

// Builds the copies from the generated records, so that they are the same
// whichever context comes first (the context only resolves item ids, which
// every context's item table gives alike).
void build_members(DriverContext* ctx) {
    // Kind 1 of 2249 (dialog 1038): control ids become item ids, empty
    // slots the default items. A control without a kind-1 member starts from
    // empty slots.
    if (const ControlRecord* control = template_control(kPictureItemsControl)) {
        ControlMemberItems copy{};
        copy.head.kind = MEMBER_KIND_ITEMS;
        if (control->member != nullptr && control->member->kind == MEMBER_KIND_ITEMS)
            std::memcpy(&copy, control->member, sizeof copy);
        const DialogRecord* dialog = OptFindDialog(nullptr, kPictureItemsControl.dialogId);
        for (size_t i = 0; i < std::size(copy.items); ++i)
            copy.items[i] = copy.items[i] != 0 ? item_id_of_control(ctx, dialog, copy.items[i])
                                               : static_cast<uint16_t>(kPictureDefaultItem + i);
        g_members.pictureItems = copy;
        g_members.havePictureItems = true;
    }
    // Kind 8 of 2039 (dialog 1002): symbol numbers become item ids (0 for a
    // symbol that names no item); a control without a kind-8 member gets
    // one with empty slots.
    if (const ControlRecord* control = template_control(kPreviewSource)) {
        ControlMemberPreview copy{};
        copy.head.kind = MEMBER_KIND_PREVIEW;
        if (control->member != nullptr && control->member->kind == MEMBER_KIND_PREVIEW)
            std::memcpy(&copy, control->member, sizeof copy);
        for (uint16_t& slot : copy.slots) {
            if (slot == 0) continue;
            const ItemRecord* item = item_of_symbol(ctx, static_cast<int16_t>(slot));
            slot = item != nullptr ? static_cast<uint16_t>(item->id) : 0;
        }
        g_members.preview = copy;
        g_members.havePreview = true;
    }
}

void prepare_members(DriverContext* ctx) {
    std::call_once(g_membersOnce, build_members, ctx);
    if (g_members.havePictureItems) {
        if (ControlRecord* control = find_control(ctx, kPictureItemsControl))
            control->member = &g_members.pictureItems.head;
    }
    if (g_members.havePreview) {
        for_each_control(ctx, [](DialogRecord&, ControlRecord& control) {
            if (control.controlId == kPreviewControl) control.member = &g_members.preview.head;
        });
        for (DialogControl at : kPreviewAlsoOn)
            if (ControlRecord* control = find_control(ctx, at)) control->member = &g_members.preview.head;
    }
}

// ---------------------------------------------------------------- start steps

// Step 8: cursors, fill colour and brushes (earlier brushes of a start that
// ran again are deleted first).
void load_cursors_and_brushes(DriverContext* ctx) {
    UiWorkArea* ui = PgGetUiWorkArea(ctx);
    if (ui == nullptr) return;
    HMODULE module = StgGetUiResourceModule(ctx);
    ui->cursors[0] = module != nullptr ? LoadCursorW(module, MAKEINTRESOURCEW(8000)) : nullptr;
    ui->cursors[1] = module != nullptr ? LoadCursorW(module, MAKEINTRESOURCEW(8001)) : nullptr;
    ui->savedCursor = nullptr;
    ui->fillColour = GetSysColor(COLOR_BTNFACE);
    if (ui->faceBrush != nullptr) DeleteObject(ui->faceBrush);
    if (ui->whiteBrush != nullptr) DeleteObject(ui->whiteBrush);
    ui->faceBrush = CreateSolidBrush(ui->fillColour);
    ui->whiteBrush = CreateSolidBrush(0xFFFFFF);
}

// Step 9: the current preset's name and comment from the settings INI.
void load_preset_texts(DriverContext* ctx) {
    const int64_t p = OptGetItemUiValueById(ctx, ITEM_qdmPresetNo, nullptr) - PRESET_CHOICE_FIRST;
    if (p < 0 || p >= static_cast<int64_t>(PRESET_SLOT_COUNT)) return;
    const WCHAR* section = OptGetPrinterName(ctx);
    const WCHAR* ini = OptGetSettingsIniPath(ctx);
    if (section == nullptr || ini == nullptr) return;
    const struct {
        int kind;
        uint16_t item;
    } texts[] = {{PRESET_KEY_NAME, ITEM_wdmPresetName}, {PRESET_KEY_COMMENT, ITEM_wdmPresetComment}};
    for (const auto& t : texts) {
        WCHAR key[64];
        StgFormatPresetKey(key, static_cast<DWORD>(std::size(key)), static_cast<uint32_t>(p), t.kind);
        if (key[0] == 0) continue;
        auto* text = static_cast<WCHAR*>(GlobalAlloc(GPTR, CONTEXT_TEXT_BUFFER_CCH * sizeof(WCHAR)));
        if (text == nullptr) continue;
        GetPrivateProfileStringW(section, key, TEXT(""), text, CONTEXT_TEXT_BUFFER_CCH, ini);
        if (ItemRecord* item = OptFindItem(ctx, t.item)) OptSetItemText(ctx, item, text);
        GlobalFree(text);
    }
}

// Step 10: the selected stamp loaded, or the stamp switched off when none
// is selected or its index is not a stored stamp.
void validate_stamp(DriverContext* ctx) {
    const int64_t w = OptGetItemValue(ctx, ITEM_qdmWmID, nullptr);
    if (OptGetItemValue(ctx, ITEM_qdmFuncSelectWaterMark, nullptr) != 0 && w >= 0 && w < StgGetStampCount(ctx)) {
        const int64_t kind = OptGetItemValue(ctx, ITEM_qdmWmKind, nullptr);
        if (kind >= 1 && kind <= 3) {
            StgLoadStamp(ctx, static_cast<uint32_t>(w));
            OptSetItemValue(ctx, ITEM_qdmWmID, w);
        }
        return;
    }
    OptSetItemValue(ctx, ITEM_qdmFuncSelectWaterMark, 0);
    OptSetItemValue(ctx, ITEM_qdmWmID, 0);
}

bool has_bound_control(const DialogRecord* dialog) {
    if (dialog == nullptr || dialog->controls == nullptr) return false;
    for (int16_t c = 0; c < dialog->controlCount; ++c)
        if (dialog->controls[c].node != nullptr) return true;
    return false;
}

// The engine binds every dialog of the context at once, so a bound control
// anywhere in the table means it has started. A dialog of its own without a
// bound control (a summary or a sub-dialog of buttons and texts) must not
// start it again: that would clear the pending updates and the change marks
// of the settings edited so far and push another undo level.
bool engine_started(const DriverContext* ctx, const DialogRecord* probe) {
    if (has_bound_control(probe)) return true;
    for (uint16_t d = 0; d < ctx->dialogs->count; ++d)
        if (has_bound_control(&ctx->dialogs->rows[d])) return true;
    return false;
}

}  // namespace

void PgStartEngine(DriverContext* ctx, DialogRecord* page) {
    if (ctx == nullptr || ctx->items == nullptr || ctx->dialogs == nullptr) return;
    ContextWorkArea* work = ctx->work;

    // 1. Starting is no user change.
    ItemRecord* uiStart = OptFindItem(ctx, ITEM_wdmUIStart);
    if (uiStart != nullptr && OptGetItemUiValue(ctx, uiStart) == 0) {
        OptSetItemUiValue(ctx, uiStart, 1);
        uiStart->flags &= ~ITEM_CHANGED_MASK;
    }
    // 2. The chapter array (wdmChapterMax + 1 entries).
    if (work != nullptr && work->chapters == nullptr) {
        int64_t max = OptGetItemUiValueById(ctx, ITEM_wdmChapterMax, nullptr);
        if (max < 0) max = 0;
        auto* chapters =
            static_cast<ChapterEntry*>(GlobalAlloc(GPTR, sizeof(ChapterEntry) * static_cast<size_t>(max + 1)));
        if (chapters != nullptr) {
            work->chapters = chapters;
            OptPrepareChapterData(ctx);
        }
    }
    // 3. Started already when a control of the context's dialogs has its
    // node (the given dialog, or the table's first, is looked at first).
    const DialogRecord* probe = page != nullptr ? page : (ctx->dialogs->count > 0 ? &ctx->dialogs->rows[0] : nullptr);
    if (engine_started(ctx, probe)) return;
    // 4.
    PgPrepareControlRecords(ctx);
    // 5. Binding; a spin takes the node of the edit it steps.
    for_each_control(ctx, [ctx](DialogRecord& dialog, ControlRecord& control) {
        control.item = item_of_symbol(ctx, control.symbol);
        control.node = nullptr;
        if (ctx->image != nullptr) {
            int16_t symbol = control.symbol;
            if (control.type == CTL_SPIN && control.linkedId != 0) {
                const ControlRecord* linked = OptFindControl(ctx, &dialog, static_cast<uint16_t>(control.linkedId));
                if (linked != nullptr) symbol = linked->symbol;
            }
            if (symbol > 0)
                control.node = const_cast<ModelNode*>(OptFindNodeBySymbol(ctx, static_cast<uint16_t>(symbol)));
        }
        if (control.secondId == 0) control.secondId = control.controlId;
    });
    // 6. - 11.
    OptAddPendingUpdates(ctx, 0);
    StgLoadAllFreeSizes(ctx);
    load_cursors_and_brushes(ctx);
    load_preset_texts(ctx);
    validate_stamp(ctx);
    if (OptGetItemValue(ctx, ITEM_qdmUseUserMacro, nullptr) == 1)
        StgImportQualityByIndex(ctx, OptValueAsI32(OptGetItemValue(ctx, ITEM_qdmUserPrintMacro, nullptr)) - 32);
    // 12. No change is left over from the start.
    if (work != nullptr) work->dirty = 0;
    for (uint16_t i = 0; i < ctx->items->count; ++i) ctx->items->rows[i].flags &= ~ITEM_CHANGED_MASK;
    // 13.
    OptPushUndo(ctx);
}

void PgPrepareControlRecords(DriverContext* ctx) {
    if (ctx == nullptr || ctx->items == nullptr || ctx->items->rows == nullptr) return;

    // 1. Item UI flags.
    for (uint16_t i = 0; i < ctx->items->count; ++i) ctx->items->rows[i].updateBits = 0;
    for (ItemRange r : kReinitItems)
        for (uint32_t id = r.first; id <= r.last; ++id)
            if (ItemRecord* item = OptFindItem(ctx, static_cast<uint16_t>(id))) item->updateBits |= kReinitItemBits;
    for (uint16_t id : kPrintTypeReinitItems)
        if (ItemRecord* item = OptFindItem(ctx, id)) item->updateBits |= kPrintTypeReinitBit;
    for (uint16_t id : kDisplayUnitItems)
        if (ItemRecord* item = OptFindItem(ctx, id)) item->updateBits |= ITEM_UI_DISPLAY_UNITS;

    // 2. Control flags.
    const bool servicePages = OptGetItemValue(ctx, ITEM_qdmPropertyType, nullptr) == 0;
    for_each_control(ctx, [servicePages](DialogRecord& dialog, ControlRecord& control) {
        for (const ControlFlagRow& row : kControlFlagRows) {
            if (row.controlId != control.controlId) continue;
            if (row.dialogId != 0 && row.dialogId != dialog.templateId) continue;
            if (row.firstType != 0 && (control.type < row.firstType || control.type > row.lastType)) continue;
            control.flags = row.assign ? row.flags : control.flags | row.flags;
        }
        if (servicePages)
            for (DialogControl at : kServiceTargets)
                if (at.dialogId == dialog.templateId && at.controlId == control.controlId)
                    control.flags |= CF_SERVICE_TARGET;
        if (dialog.templateId == kLockDialog && control.lockStringId != 0) control.runFlags |= CRF_LOCK_BUTTON;
    });

    // 3. The preset map.
    ItemRecord* presetItems[] = {OptFindItem(ctx, ITEM_qdmPresetNo), item_of(ctx, kPresetListControl)};
    for (ItemRecord* item : presetItems)
        if (item != nullptr && item->extra != nullptr) item->extra->valueMap = kPresetMap;

    // 4. Symbol overrides (source read before the target is written, so a
    // chain never depends on the row order).
    for (const SymbolOverride& o : kSymbolOverrides) {
        ControlRecord* target = find_control(ctx, o.target);
        const ControlRecord* source = find_control(ctx, o.source);
        if (target != nullptr && source != nullptr) target->symbol = source->symbol;
    }

    // 5. The preset name and comment are saved with presets.
    for (DialogControl at : kPresetTextControls)
        if (ItemRecord* item = item_of(ctx, at)) item->flags = (item->flags & ~ITEM_IN_PRESET_MASK) | ITEM_IN_PRESET;

    // 6. Shared storage.
    const ItemRecord* presetName = item_of(ctx, kPresetNameControl);
    for (DialogControl at : kPresetNameSharers) share_storage(item_of(ctx, at), presetName, false);
    for (size_t i = 0; i < std::size(kInchControls); ++i)
        share_storage(item_of(ctx, {kSizeDialog, kInchControls[i]}), item_of(ctx, {kSizeDialog, kMillimetreControls[i]}),
                      true);
    for (ItemShare s : kItemShares) share_storage(OptFindItem(ctx, s.item), OptFindItem(ctx, s.from), true);

    // 7. Member copies.
    prepare_members(ctx);
}
