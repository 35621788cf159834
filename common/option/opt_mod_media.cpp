// The shared halves of extension modules 4 (inserted-sheet media and the
// chapter events), 6 (font substitution) and 9 (job type and
// authentication), the separation-sheet conditions 1404-1419 and the two
// text items whose empty value counts. Modules 5 (check list) and 7
// (settings summary) have no shared behaviour: their rows carry the table's
// "not handled" handlers.
//
// Module 4 ties the chapter list (opt_mod_chapters.cpp) to the settings
// load and save, the restore files and the printer's chapter trays; module 9
// answers questions of the device-mode code, the device query and the pages,
// and puts back the colour-matching selection module 2 remembered. Item
// writes go through the typed setters; the settings store and the quality
// list export take the settings mutex themselves.
#include <iterator>

#include "core_flavour.h"
#include "model/mdl_query.h"
#include "model/mdl_features.h"
#include "option/opt_checks.h"
#include "option/opt_helpers.h"
#include "option/opt_mod_handlers.h"
#include "option/option.h"
#include "settings/settings.h"
#include "settings/stg_bidi_query.h"
#include "settings/stg_restore.h"
#include "settings/stg_user_lists.h"

namespace {

// Inserted-sheet media items; action OPT_ACTION_COPY_COVER_MEDIA + i copies
// row i to the others.
constexpr uint16_t kMediaItems[] = {
    ITEM_qdmCoverMediaType, ITEM_qdmBackCoverMediaType, ITEM_qdmMPInputMediaType,
    ITEM_qdmChapterMediaType, ITEM_qdmReverseCoverMediaType,
};
static_assert(std::size(kMediaItems) == OPT_ACTION_COPY_REVERSE_COVER_MEDIA - OPT_ACTION_COPY_COVER_MEDIA + 1);

constexpr uint16_t kUseTrayItems[] = {
    ITEM_wdmChapterUseTray1, ITEM_wdmChapterUseTray2, ITEM_wdmChapterUseTray3, ITEM_wdmChapterUseTray4,
    ITEM_wdmChapterUseTray5, ITEM_wdmChapterUseTray6, ITEM_wdmChapterUseTray7, ITEM_wdmChapterUseTray8,
};

// Chapter default-tray slots: the flag of the tray word, the item filled and
// the done-mask bit, in slot order.
struct ChapterTraySlot {
    uint32_t flag;
    uint16_t item;
    uint8_t doneBit;
};
constexpr ChapterTraySlot kChapterTraySlots[] = {
    {CHAPTER_TRAY_FLAG_SLOT1, ITEM_qdmChapterDefTray1, 0x04},
    {CHAPTER_TRAY_FLAG_SLOT2, ITEM_qdmChapterDefTray2, 0x08},
    {CHAPTER_TRAY_FLAG_SLOT3, ITEM_qdmChapterDefTray3, 0x10},
};

// The device tray code whose tray value resets the chapter default trays.
constexpr uint32_t kResetTrayCode = 3;

// Dialogs and controls named by modules 6 and 9.
constexpr uint16_t kDialogEdit = 1003;          // QPD_IDD_EDIT
constexpr uint16_t kDialogUserFont = 4004;      // QPD_IDD_DIALOG_USER_TTF
constexpr uint16_t kControlDeviceFont = 2384;   // QPD_IDC_TTF_CHOICE_DEVICEFONT
// Copy-guard controls of the edit page, ended by 0.
constexpr uint16_t kCopyGuardControls[] = {2928, 2929, 2974, 0};
// Stamp controls of the edit page, ended by 0.
constexpr uint16_t kStampControls[] = {2088, 2089, 2090, 2091, 2092, 2406, 2407, 0};

// Control state: bits 0-1 hidden, bits 2-3 greyed; a module sets a pair to 1.
constexpr uint16_t kStateHiddenMask = 0x3;
constexpr uint16_t kStateHidden = 0x1;
constexpr uint16_t kStateGreyMask = 0xC;
constexpr uint16_t kStateGrey = 0x4;
// Run-time flag of a combo box whose value changed.
constexpr uint32_t kRunFlagComboChanged = 0x2;

int64_t value_of(const DriverContext* ctx, uint16_t id) { return OptGetItemValue(ctx, id, nullptr); }

bool in_list(const uint16_t* list, uint16_t id) {
    for (; *list != 0; ++list)
        if (*list == id) return true;
    return false;
}

}  // namespace

// ---------------------------------------------------------------- module 4: media and chapter trays

void OptCopyMediaTypeToOthers(DriverContext* ctx, uint16_t itemId) {
    if (ctx == nullptr) return;
    const int64_t v = value_of(ctx, itemId);
    for (uint16_t other : kMediaItems)
        if (other != itemId) OptSetItemValue(ctx, other, v);
}

BOOL OptIsChapterWorkItem(const ItemRecord* item) {
    return item != nullptr && item->id >= ITEM_wdmChapterNum && item->id <= ITEM_wdmChapterUseTray8;
}

BOOL OptTrayFlagsAllowChapterTray(uint32_t trayFlags, uint32_t slot) {
    if (slot == 0) {
        uint32_t any = 0;
        for (const ChapterTraySlot& s : kChapterTraySlots) any |= s.flag;
        return (trayFlags & any) != 0;
    }
    if (slot > std::size(kChapterTraySlots)) return FALSE;
    return (trayFlags & kChapterTraySlots[slot - 1].flag) != 0;
}

void OptSetChapterDefaultTray(uint32_t trayFlags, uint32_t trayValue, uint8_t* doneMask, DriverContext* ctx) {
    for (const ChapterTraySlot& s : kChapterTraySlots) {
        if ((trayFlags & s.flag) == 0) continue;
        OptSetItemValue(ctx, s.item, static_cast<int32_t>(trayValue));
        if (doneMask != nullptr) *doneMask = static_cast<uint8_t>(*doneMask | s.doneBit);
        return;
    }
}

void OptResetChapterDefaultTrays(DriverContext* ctx) {
    const uint32_t value = StgMapDeviceTrayCode(kResetTrayCode);
    for (const ChapterTraySlot& s : kChapterTraySlots) OptSetItemValue(ctx, s.item, static_cast<int32_t>(value));
}

void OptRevalidateChapterTrays(DriverContext* ctx) {
    if (ctx == nullptr || ctx->work == nullptr) return;
    const int64_t savedTray = value_of(ctx, ITEM_wdmChapterTray);
    const int64_t savedPrint = value_of(ctx, ITEM_wdmChapterPrint);
    const auto max = static_cast<uint16_t>(value_of(ctx, ITEM_wdmChapterMax));
    const auto count = static_cast<uint16_t>(value_of(ctx, ITEM_wdmChapterNum));
    for (uint16_t i = 0; i < max && i < count; ++i) {
        ChapterEntry* e = OptGetChapterEntry(ctx, i);
        if (e == nullptr) break;
        const auto oldTray = static_cast<int16_t>(e->tray);
        OptSetItemValue(ctx, ITEM_wdmChapterTray, oldTray);
        OptRunItemTransacts(ctx, ITEM_wdmChapterTray);
        const auto newTray = static_cast<int16_t>(value_of(ctx, ITEM_wdmChapterTray));
        e->tray = static_cast<uint16_t>(newTray);
        if (newTray != oldTray) {
            for (uint16_t use : kUseTrayItems) {
                if (static_cast<int16_t>(value_of(ctx, use)) == oldTray) {
                    OptSetItemValue(ctx, use, newTray);
                    break;
                }
            }
        }
        OptSetItemValue(ctx, ITEM_wdmChapterPrint, e->print);
        OptRunItemTransacts(ctx, ITEM_wdmChapterPrint);
        e->print = static_cast<uint8_t>(value_of(ctx, ITEM_wdmChapterPrint));
    }
    OptSetItemValue(ctx, ITEM_wdmChapterTray, savedTray);
    OptSetItemValue(ctx, ITEM_wdmChapterPrint, savedPrint);
}

uint32_t OptPrepareChapterItemsOnce(DriverContext* ctx) {
    if (ctx == nullptr || ctx->work == nullptr) return 0;
    if (ctx->work->chaptersPrepared != 0) return 1;
    // The limits first: the list is read up to wdmChapterMax while the
    // section loads, and the by-name load leaves the limits alone.
    OptLoadChapterLimits(ctx);
    const BOOL loaded = StgLoadSection(ctx->printer, ctx, VALUE_SECTION_WORK, STG_LOAD_BY_NAME);
    OptBroadcastModuleEvent(ctx, OPT_EVENT_REVALIDATE_CHAPTERS, nullptr);
    ctx->work->chaptersPrepared = 1;
    return loaded ? 1u : 0u;
}

void OptPrepareChaptersIfOn(DriverContext* ctx) {
    if (value_of(ctx, ITEM_qdmFuncSelectChapter) != 0) OptPrepareChapterData(ctx);
}

// The chapter keys of a restore file (event 24): read, write or neither.
static void transfer_restore_chapters(DriverContext* ctx, const ModuleEventRestoreFile* arg) {
    const ItemRecord* num = OptFindItem(ctx, ITEM_wdmChapterNum);
    if (num == nullptr) return;
    const DWORD f = arg->flags;
    const bool preset = (f & RST_CLASS_PRESET) != 0 && (num->flags & ITEM_IN_PRESET_MASK) != 0;
    const bool read = f == RST_IMPORT || (preset && (f & RST_IMPORT) != 0) ||
                      ((f & CHAPTER_READ_RSD_SECTION) != 0 && (f & RST_IMPORT) != 0);
    if (read) {
        OptLoadChapters(ctx, arg->file, f);
        return;
    }
    if (f == RST_EXPORT || (preset && (f & RST_EXPORT) != 0)) OptSaveChapters(ctx, arg->file);
}

int OptMediaModuleOnAction(DriverContext* ctx, uint16_t action, void*) {
    if (action < OPT_ACTION_COPY_COVER_MEDIA || action > OPT_ACTION_COPY_REVERSE_COVER_MEDIA) return 0;
    OptCopyMediaTypeToOthers(ctx, kMediaItems[action - OPT_ACTION_COPY_COVER_MEDIA]);
    return 1;
}

int OptChapterModuleOnEvent(DriverContext* ctx, uint32_t event, void* argument, void*) {
    switch (event) {
        case OPT_EVENT_SECTION_ITEM_WRITE:
        case OPT_EVENT_SECTION_ITEM_LOAD: {
            auto* arg = static_cast<ModuleEventSectionItem*>(argument);
            if (arg == nullptr || OptIsChapterWorkItem(arg->item)) return 0;
            arg->skip = 1;
            return 1;
        }
        case OPT_EVENT_CHAPTER_TRAY_ALLOWED: {
            auto* arg = static_cast<ModuleEventChapterTraySlot*>(argument);
            if (arg != nullptr) arg->answer = static_cast<uint16_t>(OptTrayFlagsAllowChapterTray(arg->trayFlags, arg->slot));
            return 1;
        }
        case OPT_EVENT_CHAPTER_TRAY_OFFER: {
            auto* arg = static_cast<ModuleEventChapterTrayOffer*>(argument);
            if (arg != nullptr) OptSetChapterDefaultTray(arg->trayFlags, arg->trayValue, arg->doneMask, ctx);
            return 1;
        }
        case OPT_EVENT_CHAPTER_TRAYS_RESET:
            OptResetChapterDefaultTrays(ctx);
            return 1;
        case OPT_EVENT_REVALIDATE_CHAPTERS:
            OptRevalidateChapterTrays(ctx);
            return 1;
        case OPT_EVENT_PREPARE_CHAPTERS: {
            const uint32_t result = OptPrepareChapterItemsOnce(ctx);
            if (auto* arg = static_cast<ModuleEventResult32*>(argument)) arg->result = result;
            return 1;
        }
        case OPT_EVENT_PREPARE_CHAPTERS_IF_ON:
            OptPrepareChaptersIfOn(ctx);
            return 1;
        case OPT_EVENT_SECTION_LOADED:
        case OPT_EVENT_SECTION_WRITTEN: {
            const auto* arg = static_cast<const ModuleEventSectionDone*>(argument);
            if (arg == nullptr || arg->section != VALUE_SECTION_WORK) return 0;
            if (event == OPT_EVENT_SECTION_LOADED && arg->mode == static_cast<uint32_t>(STG_LOAD_BY_NAME))
                OptLoadChapters(ctx, nullptr, 0);
            if (event == OPT_EVENT_SECTION_WRITTEN && arg->mode == STG_SAVE_BY_NAME) OptSaveChapters(ctx, nullptr);
            return 0;
        }
        case OPT_EVENT_RESTORE_CHAPTER_KEYS:
            if (argument != nullptr) transfer_restore_chapters(ctx, static_cast<const ModuleEventRestoreFile*>(argument));
            return 0;
        default:
            return 0;
    }
}

// ---------------------------------------------------------------- module 6: font substitution

int OptFontModuleOnEvent(DriverContext* ctx, uint32_t event, void* argument, void*) {
    if (event != OPT_EVENT_CONTROL_STATE || argument == nullptr) return 0;
    auto* arg = static_cast<ModuleEventControlState*>(argument);
    if (arg->control == nullptr || arg->control->controlId != kControlDeviceFont) return 0;
    const bool userFontDialog = arg->page != nullptr && arg->page->templateId == kDialogUserFont;
    if (value_of(ctx, ITEM_qdmCallSrc) == 0 || userFontDialog) {
        arg->control->state = static_cast<uint16_t>((arg->control->state & ~kStateGreyMask) | kStateGrey);
        arg->changed = 1;
    }
    return 1;
}

// ---------------------------------------------------------------- module 9: job type and authentication

void OptCopyCopiesToSeparationCycle(DriverContext* ctx) {
    const auto copies = static_cast<int16_t>(value_of(ctx, ITEM_dmCopies));
    if (copies > 0) OptSetItemValue(ctx, ITEM_qdmSeparationSheetCycle, copies);
}

int OptEvalSeparationCondition(DriverContext* ctx, uint16_t code) {
    if (code != MODULE_CONDITION_SEPARATION_FIRST) return 0;
    const auto copies = static_cast<int16_t>(value_of(ctx, ITEM_dmCopies));
    const auto cycle = static_cast<int16_t>(value_of(ctx, ITEM_qdmSeparationSheetCycle));
    return copies < cycle ? 1 : 0;
}

void OptClearCmmSelection(DriverContext* ctx, const DialogRecord* dialog) {
    if (dialog == nullptr || (dialog->flags & DLG_RESTORES_CMM_SELECTION) == 0) return;
    OptClearRememberedCmmFlags(ctx);
}

void OptRestoreCmmSelection(DriverContext* ctx, const DialogRecord* dialog) {
    if (ctx == nullptr || dialog == nullptr || (dialog->flags & DLG_RESTORES_CMM_SELECTION) == 0) return;
    for (uint32_t slot = 0; slot < CMM_SELECTION_SLOTS; ++slot) {
        uint8_t value = 0;
        if (OptGetRememberedCmmValue(ctx, slot, &value)) OptSetItemValue(ctx, g_cmmSelectionItems[slot], value);
    }
    OptBroadcastModuleEvent(ctx, OPT_EVENT_CMM_SELECTION_CHANGED, nullptr);
    const int32_t quality = OptGetSelectedUserMacroIndex(ctx);
    if (quality != -1) StgExportQualityByIndex(ctx, quality);
    ModuleEventDialog accepted{const_cast<DialogRecord*>(dialog)};
    OptBroadcastModuleEvent(ctx, OPT_EVENT_SUBDIALOG_ACCEPTED, &accepted);
}

BOOL OptTextItemMayBeEmpty(uint16_t itemId) {
    return itemId == ITEM_qdmCopyProtectChar || itemId == ITEM_wdmAuthenticationUserName;
}

// The print-quality proposal of event 32: the description-file default of
// the item's feature, through the item's value map for a PickOne feature.
static void propose_print_quality(DriverContext* ctx, ModuleEventProposeQuality* arg) {
    if (arg->item == nullptr) return;
    const auto id = static_cast<uint32_t>(arg->item->id);
    int64_t value = MdlGetFeatureDefault(id, ctx);
    const bool mapped = arg->item->extra != nullptr && arg->item->extra->valueMap != nullptr;
    if (mapped && (MdlGetFeatureType(id, ctx) & MDL_TYPE_PICKONE) != 0) value = OptUiToStoredValue(ctx, arg->item, value);
    arg->value = static_cast<int32_t>(value);
}

// Event 66 on the edit page: the copy-guard controls hide while their
// switch is on, the stamp controls while theirs is.
static void hide_switched_controls(DriverContext* ctx, const ModuleEventDialogControl* arg) {
    if (arg->dialog == nullptr || arg->control == nullptr || arg->dialog->templateId != kDialogEdit) return;
    const uint16_t id = arg->control->controlId;
    const bool hide = (value_of(ctx, ITEM_qdmFunc2SelectUICtrlCopyGuard) != 0 && in_list(kCopyGuardControls, id)) ||
                      (value_of(ctx, ITEM_qdmFunc2SelectUICtrlWaterMark) != 0 && in_list(kStampControls, id));
    if (hide) arg->control->state = static_cast<uint16_t>((arg->control->state & ~kStateHiddenMask) | kStateHidden);
}

int OptJobModuleOnAction(DriverContext* ctx, uint16_t action, void*) {
    if (action != OPT_ACTION_COPIES_TO_SEPARATION) return 0;
    OptCopyCopiesToSeparationCycle(ctx);
    return 1;
}

int OptJobModuleOnEvent(DriverContext* ctx, uint32_t event, void* argument, void*) {
    // The renderer raises neither the device query with UI nor the
    // installed-option update: its module leaves both unanswered.
    const bool renderer = CoreGetFlavour() == CoreFlavour::Renderer;
    switch (event) {
        case OPT_EVENT_QUERY_DEVICE_WITH_UI:
            if (renderer) return 0;
            if (auto* arg = static_cast<ModuleEventDeviceQuery*>(argument))
                arg->result = static_cast<uint64_t>(StgQueryDeviceWithUi(ctx, arg->owner));
            return 1;
        case OPT_EVENT_WANT_TRAY_PROPERTIES:
            if (renderer) return 0;
            if (auto* arg = static_cast<ModuleEventAnswer64*>(argument)) arg->answer = 1;
            return 1;
        case OPT_EVENT_LIST_EXCLUDED_RESOLUTIONS:
            if (auto* arg = static_cast<ModuleEventAnswer64*>(argument)) arg->answer = 0;
            return 1;
        case OPT_EVENT_PROPOSE_PRINT_QUALITY:
            if (argument != nullptr) propose_print_quality(ctx, static_cast<ModuleEventProposeQuality*>(argument));
            return 1;
        case OPT_EVENT_SUBDIALOG_CANCELLED:
            if (const auto* arg = static_cast<const ModuleEventDialog*>(argument)) OptRestoreCmmSelection(ctx, arg->dialog);
            return 1;
        case OPT_EVENT_SUBDIALOG_ACCEPTED:
            if (const auto* arg = static_cast<const ModuleEventDialog*>(argument)) OptClearCmmSelection(ctx, arg->dialog);
            return 1;
        case OPT_EVENT_FIT_PAPER_CLASS:
            if (auto* arg = static_cast<ModuleEventAnswer64*>(argument)) arg->answer = OPT_FIT_PAPER_CLASS_SMALL;
            return 1;
        case OPT_EVENT_CONTROL_REFRESHED:
            if (argument != nullptr) hide_switched_controls(ctx, static_cast<const ModuleEventDialogControl*>(argument));
            return 1;
        case OPT_EVENT_COMBO_CHANGED:
            if (const auto* arg = static_cast<const ModuleEventControl*>(argument); arg != nullptr && arg->control != nullptr)
                arg->control->runFlags |= kRunFlagComboChanged;
            return 1;
        default:
            return 0;
    }
}

int OptJobModuleOnCondition(DriverContext* ctx, uint16_t code, void*) { return OptEvalSeparationCondition(ctx, code); }
