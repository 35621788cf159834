// Extension module 8's page half: the settings locks.
//
// - The lock dialog (4031): the captured values of the lockable settings as
//   texts, the resolution and all-N-up boxes, and the OK that asks first
//   (12034) and then marks the lock data changed for the device page's
//   apply (UiWorkArea::lockChangesFlag).
// - The lock summary (4032): its text 3164 built by the summary module.
// - Actions: the shared ones (312, and 10000-11976 while the document
//   default is locked), the stamp locks 318-322, the reload of the stored
//   settings 323 and the print-method lock of a document page's apply 326.
// - Events: the shared 59 and 60; 61 and 62 write and clear the stamps'
//   lock sections of the settings INI; 63 and 64 carry the locked values into
//   the files of a settings export package and drop their "Lock" markers.
//
// File and section names live in fixed MAX_PATH buffers; a name that does
// not fit is not handled (answers 0) rather than half done. The stamp lock
// sections are reached by pointing the printer-name slot at them for one
// transfer (StgTransferNamedSection puts the printer's name back on every
// path). Sheet thread only; the raisers of the apply events hold the
// settings mutex.

#include <cstdint>
#include <iterator>

#include "fm.h"
#include "model/mdl_eval.h"
#include "model/mdl_image.h"
#include "model/mdl_query.h"
#include "option/opt_devmode.h"
#include "option/opt_helpers.h"
#include "option/opt_mod_handlers.h"
#include "option/opt_park.h"
#include "option/opt_undo.h"
#include "option/option.h"
#include "pg_choice.h"
#include "pg_controls.h"
#include "pg_engine.h"
#include "prn.h"
#include "prn_sheets.h"
#include "settings/settings.h"
#include "settings/stg_restore.h"
#include "settings/stg_ui_strings.h"
#include "settings/stg_user_lists.h"
#include "winuser.h"

namespace {

constexpr DWORD kNameCch = MAX_PATH;          // file, section and key names
constexpr int32_t kTextCch = 1025;            // the info texts (the work area's text buffer)
constexpr int32_t kPresetTextCch = 1024;      // a preset's name or comment read from the settings INI
constexpr WCHAR kLineBreak[] = TEXT("\r\n");
constexpr WCHAR kMarkerSuffix[] = TEXT("Lock");

// The N-up kinds the model offers: the choices of this control's feature.
constexpr uint16_t kNupDialog = 1003;
constexpr uint16_t kNupKindControl = 2083;  // QPD_IDC_EDIT_CHOICE_NUP_KIND

// qdmPresetNo's user-interface values of the sixteen preset slots.
constexpr int64_t kPresetSlots = 16;

// Stamps the actions 318-322 load: 0-4.
constexpr uint16_t kActionLoadStampFirst = 318;
constexpr uint16_t kActionLoadStampLast = 322;
constexpr uint16_t kActionReloadStored = 323;

// The merge after a reload: the stored settings taken as the printer's.
constexpr uint32_t kReloadMergeFlags = 0x0408000C;
constexpr int64_t kPropertyTypeDevice = 1;

// Print methods that keep the print-method lock as it is.
constexpr int64_t kKeptPrintMethods[] = {2, 5, 7};

// The lock information texts of dialog 4031: the edit, the captured item and
// the item whose value map names the text.
struct InfoRow {
    uint16_t controlId;
    uint16_t infoItem;
    uint16_t sourceItem;
};
constexpr InfoRow kInfoRows[] = {
    {FM_LOCK_INFO_TRAY, ITEM_wdmLock001Info, ITEM_dmDefaultSource},
    {FM_LOCK_INFO_MEDIA, ITEM_wdmLock002Info, ITEM_qdmMediaType},
    {FM_LOCK_INFO_PRINT_TYPE, ITEM_wdmLock006Info, ITEM_qdmPrnMethod},
    {FM_LOCK_INFO_COLOR, ITEM_wdmLock008Info, ITEM_dmColor},
};

// The lock groups whose items a package file carries, in order: the lock
// bit and the items it governs (0 ends a group).
struct LockGroup {
    uint16_t lockBit;
    uint16_t items[4];
};
constexpr LockGroup kPresetGroups[] = {
    {ITEM_qdmLock000InfoBitTray, {ITEM_dmDefaultSource, 0, 0, 0}},
    {ITEM_qdmLock000InfoBitMedia, {ITEM_qdmMediaType, 0, 0, 0}},
    {ITEM_qdmLock000InfoBitNupKind, {ITEM_qdmFuncSelectNup, ITEM_qdmNUPPOSTKind, ITEM_qdmNUPType, 0}},
    {ITEM_qdmLock000InfoBitDuplex, {ITEM_qdmFuncSelectDuplex, ITEM_qdmDuplexType, 0, 0}},
    {ITEM_qdmLock000InfoBitPrintType, {ITEM_qdmPrnMethod, 0, 0, 0}},
    {ITEM_qdmLock001InfoBitColor, {ITEM_dmColor, 0, 0, 0}},
};
constexpr LockGroup kQualityGroup = {
    ITEM_qdmLock000InfoBitResolution, {ITEM_qdmDstResolutionBoth, ITEM_qdmDstResolutionW, ITEM_qdmDstResolutionH, 0}};

// A package file name: the index character sits five places from the end,
// the extension is the last three characters, and the six base-36 count
// characters precede the index character.
constexpr int kIndexFromEnd = 5;
constexpr int kExtensionCch = 3;
constexpr int kCountCch = 6;

int64_t stored(const DriverContext* ctx, uint16_t itemId) { return OptGetItemValue(ctx, itemId, nullptr); }

HWND window_of(DriverContext* ctx, DialogRecord* page, uint16_t controlId) {
    if (page == nullptr) return nullptr;
    if (const ControlRecord* c = OptFindControl(ctx, page, controlId); c != nullptr && c->window != nullptr)
        return c->window;
    return page->window != nullptr ? GetDlgItem(page->window, controlId) : nullptr;
}

// The text of a work item through the value map of its source item, into
// the work area's text buffer; null when the map has no string for it.
const WCHAR* info_text(DriverContext* ctx, uint16_t infoItem, uint16_t sourceItem) {
    WCHAR* text = ctx->work->textBuffer;
    text[0] = 0;
    const ItemRecord* source = OptFindItem(ctx, sourceItem);
    if (source == nullptr) return text;
    const int64_t id = OptStoredToUiValue(ctx, source, stored(ctx, infoItem));
    if (id > 0 && id <= 0xFFFF) PgLoadChoiceLabel(ctx, static_cast<uint32_t>(id), text, kTextCch);
    return text;
}

// The N-up kinds the model allows, one a line, into text (at most
// kTextCch - 1 characters); false without the N-up kind control, its item
// or its feature.
bool allowed_nup_kinds(DriverContext* ctx, WCHAR* text) {
    const ControlRecord* control = OptFindControl(ctx, OptFindDialog(ctx, kNupDialog), kNupKindControl);
    if (control == nullptr || control->item == nullptr) return false;
    // The kinds are qdmNUPPOSTKind's choices: a model that binds the control
    // to the per-orientation layouts (qdmNUPType) would list each twice.
    const ModelNode* node = control->item->id == ITEM_qdmNUPPOSTKind && control->node != nullptr
                                ? control->node
                                : MdlGetActiveFeatureNode(ITEM_qdmNUPPOSTKind, ctx);
    if (node == nullptr || !MdlIsChoiceType(MdlReadU16(node, MDL_NODE_TYPE))) return false;
    text[0] = 0;
    int32_t used = 0;
    WCHAR label[kTextCch];
    for (const auto* c = reinterpret_cast<const ChoiceRecord*>(MdlReadRef(node, MDL_NODE_VALUES)); c != nullptr;
         c = OptGetNextChoice(node, c)) {
        const ChoiceRule* rules = nullptr;
        const uint16_t value = PrnResolveControlValueNode(node, c, &rules);
        if (value == 0) break;
        if (MdlIsChoiceExcluded(node, value, ctx) != 0) continue;
        PgLoadChoiceLabel(ctx, value, label, kTextCch);
        const int32_t gap = used == 0 ? 0 : lstrlenW(kLineBreak);
        const int32_t n = lstrlenW(label);
        if (used + gap + n >= kTextCch) break;
        if (gap != 0) lstrcpyW(text + used, kLineBreak);
        lstrcpyW(text + used + gap, label);
        used += gap + n;
    }
    return true;
}

// ---------------------------------------------------------------- dialog 4031

int lock_dialog_message(DriverContext* ctx, DialogRecord* page, ControlRecord* control, uint32_t message,
                        uint64_t wParam, uint64_t lParam) {
    if (control == nullptr) {
        if (message == WM_INITDIALOG) {
            FmShowLockInfo(ctx, page);
            FmLoadPresetNameComment(ctx);
            return 0;
        }
        if (message != WM_COMMAND || LOWORD(wParam) != IDOK) return 0;
        WCHAR text[kTextCch] = {};
        StgLoadUiString(ctx, FM_MSG_LOCK_CONFIRM, text, kTextCch, TRUE);
        const WCHAR* caption = OptGetPrinterName(ctx);
        if (MessageBoxW(page->window, text, caption != nullptr ? caption : TEXT(""), MB_OKCANCEL | MB_ICONWARNING) != IDOK)
            return 1;  // the dialog stays open, nothing marked
        OptSetItemValue(ctx, ITEM_wdmLock007Info, stored(ctx, ITEM_qdmLockDstResolutionBoth));
        if (UiWorkArea* ui = PgGetUiWorkArea(ctx)) ui->lockChangesFlag = 1;
        return 0;
    }
    if (message != WM_COMMAND || LOWORD(wParam) != control->controlId) return 0;
    const WPARAM wp = static_cast<WPARAM>(wParam);
    const LPARAM lp = static_cast<LPARAM>(lParam);
    switch (control->controlId) {
    case FM_LOCK_RESOLUTION_BOX: {
        HWND box = window_of(ctx, page, control->controlId);
        const bool checked = box != nullptr && SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED;
        PgDispatchControlCommand(ctx, page, control, wp, lp);
        OptSetItemValue(ctx, ITEM_qdmLock000InfoBitResolution, checked ? 1 : 0);
        return 1;
    }
    case FM_LOCK_NUP_ALL_BOX: {
        HWND box = window_of(ctx, page, control->controlId);
        const LRESULT state = box != nullptr ? SendMessageW(box, BM_GETCHECK, 0, 0) : BST_INDETERMINATE;
        const int64_t old = stored(ctx, ITEM_qdmLock000InfoBitNupKindAll);
        if (!((state == BST_CHECKED && old == 0) || (state == BST_UNCHECKED && old == 1))) return 0;
        PgDispatchControlCommand(ctx, page, control, wp, lp);
        OptSetItemValue(ctx, ITEM_qdmLock000InfoBitNupKindAll, old == 0 ? 1 : 0);
        FmShowNupLockInfo(ctx, page);
        PgRefreshPage(ctx, page, 0);
        return 1;
    }
    case FM_LOCK_DEFAULT_BUTTON:
        PgDispatchControlCommand(ctx, page, control, wp, lp);
        FmShowNupLockInfo(ctx, page);
        PgRefreshPage(ctx, page, 0);
        return 1;
    default:
        return 0;
    }
}

// ---------------------------------------------------------------- stamp lock sections

// The lock section of stamp index: its own section followed by "Lock".
bool stamp_lock_section(DriverContext* ctx, uint32_t index, WCHAR (&section)[kNameCch]) {
    section[0] = 0;
    if (StgFormatStampSection(section, kNameCch, index, ctx) == nullptr || section[0] == 0) return false;
    const int used = lstrlenW(section);
    if (used + lstrlenW(kMarkerSuffix) >= static_cast<int>(kNameCch)) return false;
    lstrcpyW(section + used, kMarkerSuffix);
    return true;
}

bool settings_ini(DriverContext* ctx, WCHAR (&path)[kNameCch]) {
    const WCHAR* ini = OptGetSettingsIniPath(ctx);
    if (ini == nullptr || ini[0] == 0 || lstrlenW(ini) >= static_cast<int>(kNameCch)) return false;
    lstrcpynW(path, ini, kNameCch);
    return true;
}

// ---------------------------------------------------------------- package files

// The name's item text into key (with suffix); false when it has no name or
// the key does not fit.
bool item_key(DriverContext* ctx, uint16_t itemId, const WCHAR* suffix, WCHAR (&key)[kNameCch]) {
    const WCHAR* name = OptGetItemName(ctx, itemId);
    if (name == nullptr || name[0] == 0) return false;
    if (lstrlenW(name) + lstrlenW(suffix) >= static_cast<int>(kNameCch)) return false;
    lstrcpyW(key, name);
    lstrcatW(key, suffix);
    return true;
}

// The group's items: their current values written into the section of the
// file, then their markers deleted.
void carry_group(DriverContext* ctx, const LockGroup& group, const WCHAR* file, const WCHAR* section) {
    for (uint16_t itemId : group.items) {
        if (itemId == 0) break;
        WCHAR key[kNameCch];
        if (!item_key(ctx, itemId, TEXT(""), key)) continue;
        WCHAR value[32];
        wsprintfW(value, TEXT("%d"), static_cast<int>(stored(ctx, itemId)));
        StgIniWriteString(section, key, value, file);
        FmDeleteLockKey(ctx, file, section, itemId);
    }
}

// The package file name of the event's record copied; false when there is
// none or it is not shaped as a package file name ("...<count><i>.xxx").
bool package_name(const void* argument, WCHAR (&path)[kNameCch], int* indexAt) {
    const auto* target = static_cast<const ModuleEventExportTarget*>(argument);
    if (target == nullptr || target->targetPath == nullptr) return false;
    const int n = lstrlenW(target->targetPath);
    if (n < kIndexFromEnd + kCountCch || n >= static_cast<int>(kNameCch)) return false;
    lstrcpynW(path, target->targetPath, kNameCch);
    *indexAt = n - kIndexFromEnd;
    if (path[n - kExtensionCch - 1] != TEXT('.')) return false;
    for (int i = *indexAt - kCountCch; i < *indexAt; ++i)
        if (path[i] == TEXT('\\') || path[i] == TEXT('/') || path[i] == TEXT(':')) return false;
    return true;
}

WCHAR index_char(int32_t i) { return static_cast<WCHAR>(i < 10 ? TEXT('0') + i : TEXT('A') + (i - 10)); }

void set_extension(WCHAR (&path)[kNameCch], const WCHAR* ext) {
    lstrcpyW(path + lstrlenW(path) - kExtensionCch, ext);
}

// Index characters 0-9 and A-Z: 36 files at most.
constexpr int32_t kPackageFilesMax = 36;

// ---------------------------------------------------------------- actions and events

int run_action(DriverContext* ctx, uint16_t action) {
    if (action >= kActionLoadStampFirst && action <= kActionLoadStampLast) {
        if (!OptIsDefaultLocked(ctx)) return 0;
        return FmLoadStampLock(ctx, static_cast<uint32_t>(action - kActionLoadStampFirst));
    }
    switch (action) {
    case kActionReloadStored:
        FmReloadStoredSettings(ctx);
        return 1;
    case OPT_ACTION_DOCUMENT_PAGE_APPLY:
        FmCopyPrintMethodLock(ctx);
        return 1;
    default:
        return OptLockModuleOnAction(ctx, action, nullptr);
    }
}

}  // namespace

// ---------------------------------------------------------------- the module's row

int FmLockAction(DriverContext* ctx, uint16_t action, void*) {
    if (ctx == nullptr || ctx->work == nullptr) return 0;
    return run_action(ctx, action);
}

int FmLockUiHandler(DriverContext* ctx, DialogRecord* page, ControlRecord* control, uint32_t message,
                    uint64_t wParam, uint64_t lParam, void*) {
    if (ctx == nullptr || ctx->work == nullptr || page == nullptr) return 0;
    if (!OptIsFeatureBuilt(ctx, FM_LOCK_BUILD_FEATURE, 0)) return 0;
    if (page->templateId == FM_LOCK_DIALOG) return FmLockPageMessage(ctx, page, control, message, wParam, lParam);
    if (page->templateId == FM_LOCK_SUMMARY_DIALOG && message == WM_PAINT && control != nullptr &&
        control->controlId == FM_LOCK_SUMMARY_TEXT)
        FmBuildSummaryText(ctx, page, control);
    return 0;
}

int FmLockNotify(DriverContext* ctx, uint32_t event, void* argument, void*) {
    if (ctx == nullptr || ctx->work == nullptr) return 0;
    switch (event) {
    case OPT_EVENT_APPLY_LOCKS:
    case OPT_EVENT_APPLY_RESOLUTION_LOCK:
        return OptLockModuleOnEvent(ctx, event, argument, nullptr);
    case OPT_EVENT_LOCK_DEFAULTS_WRITTEN:
        return FmSaveStampLocks(ctx);
    case OPT_EVENT_LOCK_DEFAULTS_KEPT:
        return FmClearStampLocks(ctx);
    case OPT_EVENT_EXPORT_PRESETS:
        return FmClearPresetFileLocks(ctx, argument);
    case OPT_EVENT_EXPORT_QUALITY:
        return FmClearQualityFileLocks(ctx, argument);
    default:
        return 0;
    }
}

int FmLockPageMessage(DriverContext* ctx, DialogRecord* page, ControlRecord* control, uint32_t message,
                      uint64_t wParam, uint64_t lParam) {
    if (ctx == nullptr || ctx->work == nullptr || page == nullptr) return 0;
    return lock_dialog_message(ctx, page, control, message, wParam, lParam);
}

// ---------------------------------------------------------------- texts

void FmShowLockInfo(DriverContext* ctx, DialogRecord* page) {
    if (ctx == nullptr || ctx->work == nullptr || page == nullptr) return;
    for (const InfoRow& row : kInfoRows)
        if (HWND w = window_of(ctx, page, row.controlId)) SetWindowTextW(w, info_text(ctx, row.infoItem, row.sourceItem));
    FmShowNupLockInfo(ctx, page);
}

void FmShowNupLockInfo(DriverContext* ctx, DialogRecord* page) {
    if (ctx == nullptr || ctx->work == nullptr || page == nullptr) return;
    HWND w = window_of(ctx, page, FM_LOCK_INFO_NUP);
    if (w == nullptr) return;
    if (stored(ctx, ITEM_qdmLock000InfoBitNupKindAll) == 0) {
        SetWindowTextW(w, info_text(ctx, ITEM_wdmLock003Info, ITEM_qdmNUPPOSTKind));
        return;
    }
    if (allowed_nup_kinds(ctx, ctx->work->textBuffer)) SetWindowTextW(w, ctx->work->textBuffer);
}

void FmLoadPresetNameComment(DriverContext* ctx) {
    if (ctx == nullptr || ctx->work == nullptr) return;
    ItemRecord* name = OptFindItem(ctx, ITEM_wdmPresetName);
    ItemRecord* comment = OptFindItem(ctx, ITEM_wdmPresetComment);
    const int64_t slot = OptGetItemUiValueById(ctx, ITEM_qdmPresetNo, nullptr) - FM_PRESET_VALUE_FIRST;
    WCHAR nameText[kPresetTextCch] = {};
    WCHAR commentText[kPresetTextCch] = {};
    WCHAR ini[kNameCch];
    if (slot >= 0 && slot < kPresetSlots && settings_ini(ctx, ini)) {
        const WCHAR* section = StgGetPrinterSectionName(ctx);
        WCHAR key[kNameCch];
        if (section != nullptr && StgFormatPresetKey(key, kNameCch, static_cast<uint32_t>(slot), PRESET_KEY_NAME))
            StgIniReadString(section, key, TEXT(""), nameText, kPresetTextCch, ini);
        if (section != nullptr && StgFormatPresetKey(key, kNameCch, static_cast<uint32_t>(slot), PRESET_KEY_COMMENT))
            StgIniReadString(section, key, TEXT(""), commentText, kPresetTextCch, ini);
    }
    if (name != nullptr) OptSetItemText(ctx, name, nameText);
    if (comment != nullptr) OptSetItemText(ctx, comment, commentText);
}

// ---------------------------------------------------------------- stored settings and print method

void FmReloadStoredSettings(DriverContext* ctx) {
    if (ctx == nullptr || ctx->work == nullptr) return;
    const int64_t biDirect = stored(ctx, ITEM_qdmBiDirect);
    const int64_t bidiFunc = stored(ctx, ITEM_qdmBidiFunc);
    StgLoadPrinterDevmode(ctx);
    OptSetItemValue(ctx, ITEM_qdmBiDirect, biDirect);
    OptSetItemValue(ctx, ITEM_qdmBidiFunc, bidiFunc);
    StgLoadSettings(ctx->printer, 1, ctx);
    OptSetItemValue(ctx, ITEM_qdmPropertyType, kPropertyTypeDevice);
    PrnMergeIncomingDevmode(ctx, nullptr, kReloadMergeFlags);
}

void FmCopyPrintMethodLock(DriverContext* ctx) {
    if (ctx == nullptr) return;
    const int64_t method = stored(ctx, ITEM_qdmPrnMethod);
    for (int64_t kept : kKeptPrintMethods)
        if (method == kept) return;
    OptSetItemValue(ctx, ITEM_qdmLockPrnMethod, method);
}

// ---------------------------------------------------------------- stamp locks

int FmLoadStampLock(DriverContext* ctx, uint32_t index) {
    if (ctx == nullptr || ctx->work == nullptr) return 0;
    WCHAR ini[kNameCch];
    WCHAR section[kNameCch];
    if (!settings_ini(ctx, ini) || !stamp_lock_section(ctx, index, section)) return 0;
    StgTransferNamedSection(ctx, ini, section, RST_CLASS_STAMP, TRUE);
    OptSetItemValue(ctx, ITEM_qdmWmID, index);
    return 1;
}

int FmSaveStampLocks(DriverContext* ctx) {
    if (ctx == nullptr || ctx->work == nullptr) return 0;
    WCHAR ini[kNameCch];
    if (!settings_ini(ctx, ini)) return 0;
    const int32_t count = StgGetStampCount(ctx);
    OptPushUndo(ctx);
    int done = 1;
    for (int32_t i = 0; i < count; ++i) {
        WCHAR section[kNameCch];
        if (!stamp_lock_section(ctx, static_cast<uint32_t>(i), section)) {
            done = 0;
            continue;
        }
        StgLoadStamp(ctx, static_cast<uint32_t>(i));
        OptSetItemValue(ctx, ITEM_qdmWmID, i);
        StgTransferNamedSection(ctx, ini, section, RST_CLASS_STAMP, FALSE);
    }
    OptPopUndo(ctx, 1);
    return done;
}

int FmClearStampLocks(DriverContext* ctx) {
    if (ctx == nullptr || ctx->work == nullptr) return 0;
    WCHAR ini[kNameCch];
    if (!settings_ini(ctx, ini)) return 0;
    const int32_t count = StgGetStampCount(ctx);
    int done = 1;
    for (int32_t i = 0; i < count; ++i) {
        WCHAR section[kNameCch];
        if (!stamp_lock_section(ctx, static_cast<uint32_t>(i), section)) {
            done = 0;
            continue;
        }
        WritePrivateProfileSectionW(section, nullptr, ini);
        OptNoteSettingsStored();
    }
    return done;
}

// ---------------------------------------------------------------- package files

int FmClearPresetFileLocks(DriverContext* ctx, const void* argument) {
    if (ctx == nullptr || ctx->work == nullptr) return 0;
    WCHAR path[kNameCch];
    int indexAt = 0;
    if (!package_name(argument, path, &indexAt)) return 0;
    const WCHAR* section = OptCacheLanguageCode(ctx);
    if (section == nullptr || section[0] == 0) return 0;
    const int32_t count = StgGetPresetCount(ctx);
    if (count > kPackageFilesMax) return 0;
    set_extension(path, TEXT("rsd"));
    for (int32_t i = 0; i < count; ++i) {
        path[indexAt] = index_char(i);
        for (const LockGroup& group : kPresetGroups)
            if (stored(ctx, group.lockBit) != 0) carry_group(ctx, group, path, section);
    }
    return 1;
}

int FmClearQualityFileLocks(DriverContext* ctx, const void* argument) {
    if (ctx == nullptr || ctx->work == nullptr) return 0;
    WCHAR path[kNameCch];
    int indexAt = 0;
    if (!package_name(argument, path, &indexAt)) return 0;
    const WCHAR* section = OptCacheLanguageCode(ctx);
    if (section == nullptr || section[0] == 0) return 0;
    const int32_t count = StgGetQualityCount(ctx);
    if (count > kPackageFilesMax) return 0;
    PrnNextPackageName(path + indexAt - kCountCch);
    set_extension(path, TEXT("rsq"));
    if (stored(ctx, kQualityGroup.lockBit) == 0) return 1;
    for (int32_t i = 0; i < count; ++i) {
        path[indexAt] = index_char(i);
        carry_group(ctx, kQualityGroup, path, section);
    }
    return 1;
}

BOOL FmDeleteLockKey(DriverContext* ctx, const WCHAR* file, const WCHAR* section, uint16_t itemId) {
    if (ctx == nullptr || file == nullptr || section == nullptr) return FALSE;
    WCHAR key[kNameCch];
    if (!item_key(ctx, itemId, kMarkerSuffix, key)) return FALSE;
    return StgIniWriteString(section, key, nullptr, file);
}
