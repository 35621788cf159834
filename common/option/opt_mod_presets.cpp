// The shared halves of the stamp module (1) and the colour-matching profile
// module (2); the preset module (0) has none.
//
// Reads and writes the profile-list keys and entry sections of the settings
// INI (language section of qdmLanguageID) through the INI wrappers of the
// settings store, the stamp sections through StgSaveStamp, and the selected
// user quality file (read only, inside an undo bracket). Keeps the
// remembered colour-matching selection in a small block named by the work
// area's cmmSelection handle. Takes no lock of its own.

#include <array>
#include <cstring>
#include <iterator>

#include "option/opt_checks.h"
#include "option/opt_const_tables.h"
#include "option/opt_mod_handlers.h"
#include "option/opt_undo.h"
#include "option/option.h"
#include "settings/settings.h"
#include "settings/stg_user_lists.h"
#include "wcrt.h"
#include "windows.h"

const uint16_t g_cmmSelectionItems[CMM_SELECTION_SLOTS] = {
    ITEM_qdmColorMatchingMode,
    ITEM_wdmColorMatchingText,
    ITEM_wdmColorMatchingLine,
    ITEM_wdmColorMatchingImage,
};

namespace {

// Dialogs and controls of the profile list.
constexpr uint16_t kDialogAddProfile = 4011;     // QPD_IDD_CMMADDPROFILE
constexpr uint16_t kDialogUserCmmMode = 4010;    // QPD_IDD_DIALOG_USER_ICMMODE
constexpr uint16_t kControlCmmName = 2823;       // QPD_IDC_CMM_EDIT_NAME
constexpr uint16_t kControlCmmFile = 2825;       // QPD_IDC_CMM_EDIT_FILE
constexpr uint16_t kControlCmmChoice = 2256;     // QPD_IDC_USER_QUALITY_CHOICE_ICMMODE
constexpr uint16_t kControlDensitySample = 3039; // QPD_IDC_DENSITY_BMP_SAMPLE

// Keys of the list and of an entry.
constexpr const WCHAR* kKeyCount = TEXT("CmmCount");
constexpr const WCHAR* kKeyDefault = TEXT("CmmDefault");
constexpr const WCHAR* kKeyMax = TEXT("CmmMax");
constexpr const WCHAR* kKeyName = TEXT("qdmColorMatchingMode");
constexpr const WCHAR* kKeyFile = TEXT("wdmColorProfilePath");
constexpr int32_t kDefaultCount = 0;
constexpr int32_t kDefaultDefault = 4;
constexpr int32_t kDefaultMax = 16;

// Condition 1294 fetches the file text into a buffer of this many WCHARs.
constexpr uint32_t kFileTextCch = 521;

// String rows completed with an entry's name (row - first = entry index).
constexpr uint16_t kEntryStringFirst = 565;
constexpr uint16_t kEntryStringLast = 580;

// Event 56: picture id of control 3039 -> the density item it shows.
struct DensityPicture {
    uint16_t pictureId;
    uint16_t itemId;
};
const DensityPicture kDensityPictures[] = {
    {6982, ITEM_qdmTonerSaveDensityText},
    {7668, ITEM_qdmTonerSaveDensityLine},
    {6990, ITEM_qdmTonerSaveDensityImage},
};
// Drawing value of density UI values 0, 1, 2.
const uint64_t kDensityDrawValues[] = {25, 13, 0};

// Event 58: the density scroll bars that run reversed.
const uint16_t kReversedScrollBars[] = {3032, 3035, 3038};  // TEXT, LINE, PHOTO

// The remembered selection, in a GlobalAlloc block whose buffer handle the
// work area's cmmSelection holds (0 = nothing remembered). The block lives
// while a flag is set; clearing the flags and unloading the modules free it.
struct RememberedCmmSelection {
    uint8_t values[CMM_SELECTION_SLOTS];  // by slot
    uint8_t flags;                        // CMM_REMEMBERED_FLAG_FIRST << slot
};

// The settings INI path and the list section (the language code); false when
// either is missing.
bool list_location(DriverContext* ctx, const WCHAR** ini, const WCHAR** section)
{
    if (ctx == nullptr || ctx->work == nullptr) return false;
    *ini = OptGetSettingsIniPath(ctx);
    *section = StgGetLanguageCode(ctx);
    return *ini != nullptr && (*ini)[0] != 0 && *section != nullptr && (*section)[0] != 0;
}

int32_t read_list_key(DriverContext* ctx, const WCHAR* key, int32_t fallback)
{
    const WCHAR* ini = nullptr;
    const WCHAR* section = nullptr;
    if (!list_location(ctx, &ini, &section)) return fallback;
    return static_cast<int32_t>(StgIniReadInt(section, key, fallback, ini));
}

void write_int(const WCHAR* section, const WCHAR* key, int32_t value, const WCHAR* ini)
{
    WCHAR text[16];
    wsprintfW(text, TEXT("%d"), value);
    StgIniWriteString(section, key, text, ini);
}

// As write_int, but a number the file holds already is not written again
// (the list copy's target may be the machine's shared settings INI); with
// onlyAbsent no key the file holds is written at all.
void write_changed_int(const WCHAR* section, const WCHAR* key, int32_t value, const WCHAR* ini, bool onlyAbsent)
{
    WCHAR text[16];
    wsprintfW(text, TEXT("%d"), value);
    if (onlyAbsent)
        StgIniWriteAbsentString(section, key, text, ini);
    else
        StgIniWriteChangedString(section, key, text, ini);
}

ControlRecord* find_control(DriverContext* ctx, uint16_t dialogId, uint16_t controlId)
{
    DialogRecord* dialog = OptFindDialog(ctx, dialogId);
    return dialog != nullptr ? OptFindControl(ctx, dialog, controlId) : nullptr;
}

// The text of a text item into dst (cchDst WCHARs); false (dst "") when the
// item is missing, is no text item or needs more room.
bool fetch_item_text(const DriverContext* ctx, const ItemRecord* item, WCHAR* dst, uint32_t cchDst)
{
    dst[0] = 0;
    if (item == nullptr) return false;
    const uint32_t kind = ItemTypeKind(item->type);
    const uint32_t width = ItemTypeWidth(item->type);
    const bool ansi = ItemKindIsAnsiText(kind);
    if (!ansi && !ItemKindIsWideText(kind)) return false;
    if ((ansi ? width : width / sizeof(WCHAR)) > cchDst) return false;
    if (OptGetItemText(ctx, item, dst) == nullptr) {
        dst[0] = 0;
        return false;
    }
    dst[cchDst - 1] = 0;
    return true;
}

// Reads key of entry index into text ("" for a negative index or an absent key).
void read_entry_text(DriverContext* ctx, int32_t index, const WCHAR* key, WCHAR* text, uint32_t cchText)
{
    text[0] = 0;
    const WCHAR* ini = nullptr;
    const WCHAR* list = nullptr;
    if (index < 0 || !list_location(ctx, &ini, &list)) return;
    WCHAR section[64];
    OptFormatCmmSection(section, static_cast<uint32_t>(std::size(section)), index, ctx);
    StgIniReadString(section, key, TEXT(""), text, cchText, ini);
}

// A control of the add-profile dialog and the entry key it shows.
struct EntryControl {
    ControlRecord* control;  // null when the dialog lacks it
    const WCHAR* key;
};

// The name and file controls, in CMM_TEXT_NAME, CMM_TEXT_FILE order.
std::array<EntryControl, 2> entry_controls(DriverContext* ctx)
{
    return {{{OptGetCmmNameControl(ctx), kKeyName}, {OptGetCmmFileControl(ctx), kKeyFile}}};
}

// Module 2's state in the context's module list, or null when the library
// keeps none (no list, or a row without state of that size).
CmmModuleState* module_state(const DriverContext* ctx)
{
    const ModuleList* list = ctx->work->modules;
    if (list == nullptr || list->rows == nullptr || list->count <= static_cast<int32_t>(MODULE_CMM)) return nullptr;
    const ExtensionModule& row = list->rows[MODULE_CMM];
    return row.stateSize >= MODULE_CMM_STATE_SIZE ? static_cast<CmmModuleState*>(row.state) : nullptr;
}

// The edit's own text item, or null when it has none (the module's state
// then holds its text).
ItemRecord* entry_text_item(const ControlRecord* control)
{
    ItemRecord* item = control->item;
    if (item == nullptr) return nullptr;
    const uint32_t kind = ItemTypeKind(item->type);
    return ItemKindIsAnsiText(kind) || ItemKindIsWideText(kind) ? item : nullptr;
}

// Loads entry index: `bySymbol` into the item that answers each control's
// symbol (none: nothing), else into the edits' texts.
void load_entry(DriverContext* ctx, int32_t index, bool bySymbol)
{
    if (index >= OptGetCmmCount(ctx)) index = 0;
    const std::array<EntryControl, 2> controls = entry_controls(ctx);
    for (uint32_t which = 0; which < controls.size(); ++which) {
        const EntryControl& t = controls[which];
        if (t.control == nullptr) continue;
        WCHAR text[CMM_TEXT_MAX_CCH + 1];
        read_entry_text(ctx, index, t.key, text, static_cast<uint32_t>(std::size(text)));
        if (!bySymbol) {
            OptSetCmmEntryText(ctx, which, text);
        } else if (ItemRecord* item = OptFindItemBySymbol(ctx, static_cast<uint16_t>(t.control->symbol))) {
            OptSetItemText(ctx, item, text);
        }
    }
}

// The slot of the selection item the user is editing, or -1.
int32_t edited_slot(const DriverContext* ctx, bool anyObjectIsImage)
{
    if (OptGetItemValue(ctx, ITEM_qdmAdjustMode, nullptr) == 0) return 0;
    const int64_t object = OptGetItemValue(ctx, ITEM_qdmAdjustObject, nullptr);
    if (object == 0 || object == 1) return static_cast<int32_t>(object) + 1;
    if (object == 2 || anyObjectIsImage) return 3;
    return -1;
}

RememberedCmmSelection* remembered(const DriverContext* ctx)
{
    if (ctx == nullptr || ctx->work == nullptr || ctx->work->cmmSelection == 0) return nullptr;
    return static_cast<RememberedCmmSelection*>(OptBufferFromHandle(ctx->work->cmmSelection));
}

void forget_remembered(DriverContext* ctx)
{
    if (ctx == nullptr || ctx->work == nullptr || ctx->work->cmmSelection == 0) return;
    OptReleaseBuffer(ctx->work->cmmSelection);
    ctx->work->cmmSelection = 0;
}

// Event 15: the list keys of the language section copied between two files.
int copy_list_keys(DriverContext* ctx, const ModuleEventCopyLists* arg)
{
    const WCHAR* section = StgGetLanguageSectionName(ctx);
    if (section == nullptr || section[0] == 0) return 0;
    if (arg == nullptr || arg->sourceFile == nullptr || arg->targetFile == nullptr) return 1;
    const bool onlyAbsent = arg->keepCount == OPT_COPY_LISTS_ONLY_ABSENT;
    const int32_t max = static_cast<int32_t>(StgIniReadInt(section, kKeyMax, 0, arg->sourceFile));
    write_changed_int(section, kKeyMax, max, arg->targetFile, onlyAbsent);
    const int32_t predefined = static_cast<int32_t>(StgIniReadInt(section, kKeyDefault, 0, arg->sourceFile));
    write_changed_int(section, kKeyDefault, predefined, arg->targetFile, onlyAbsent);
    if (arg->keepCount == 0 || static_cast<int32_t>(StgIniReadInt(section, kKeyCount, -1, arg->targetFile)) == -1)
        write_changed_int(section, kKeyCount, predefined, arg->targetFile, onlyAbsent);
    return 1;
}

// Event 16: the name of entry (row - 565) into the caller's buffer.
int expand_entry_string(DriverContext* ctx, ModuleEventExpandString* arg)
{
    if (arg == nullptr || arg->stringId < kEntryStringFirst || arg->stringId > kEntryStringLast) return 0;
    ControlRecord* name = OptGetCmmNameControl(ctx);
    if (name == nullptr || arg->buffer == nullptr || arg->cchBuffer == 0) return 1;
    OptLoadCmmEntryToDialog(ctx, arg->stringId - kEntryStringFirst);
    WCHAR text[CONTEXT_TEXT_BUFFER_CCH];
    OptGetCmmEntryText(ctx, CMM_TEXT_NAME, text, static_cast<uint32_t>(std::size(text)));
    lstrcpynW(arg->buffer, text, static_cast<int>(arg->cchBuffer));
    return 1;
}

// Event 56: the drawing value of the density sample picture.
void pick_density_picture(DriverContext* ctx, ModuleEventPicture* arg)
{
    if (arg == nullptr || arg->control == nullptr || arg->control->controlId != kControlDensitySample) return;
    for (const DensityPicture& p : kDensityPictures) {
        if (p.pictureId != arg->pictureId) continue;
        const int64_t ui = OptGetItemUiValueById(ctx, p.itemId, nullptr);
        if (ui >= 0 && ui < static_cast<int64_t>(std::size(kDensityDrawValues))) arg->value = kDensityDrawValues[ui];
        return;
    }
}

// Event 58: the reversed density scroll bars.
void answer_reversed(ModuleEventControlValue* arg)
{
    if (arg == nullptr || arg->control == nullptr) return;
    for (uint16_t id : kReversedScrollBars)
        if (arg->control->controlId == id) arg->value = 1;
}

}  // namespace

// ---------------------------------------------------------------- module 1

int OptStampModuleOnAction(DriverContext* ctx, uint16_t action, void* /*state*/)
{
    if (action != OPT_ACTION_SAVE_STAMP) return 0;
    const int64_t id = OptGetItemUiValueById(ctx, ITEM_qdmWmID, nullptr);
    if (OptGetItemValue(ctx, ITEM_qdmFuncSelectWaterMark, nullptr) != 0 && id >= 0 && id < StgGetStampCount(ctx))
        StgSaveStamp(ctx, static_cast<uint32_t>(id));
    return 1;
}

// ---------------------------------------------------------------- module 2: the list

int32_t OptGetCmmCount(DriverContext* ctx) {
    return StgBoundCount(read_list_key(ctx, kKeyCount, kDefaultCount), CMM_ENTRY_COUNT);
}
int32_t OptGetCmmDefault(DriverContext* ctx) { return read_list_key(ctx, kKeyDefault, kDefaultDefault); }
int32_t OptGetCmmMax(DriverContext* ctx) {
    return StgBoundCount(read_list_key(ctx, kKeyMax, kDefaultMax), CMM_ENTRY_COUNT);
}

void OptSetCmmCount(DriverContext* ctx, int32_t count)
{
    const WCHAR* ini = nullptr;
    const WCHAR* section = nullptr;
    if (list_location(ctx, &ini, &section)) write_int(section, kKeyCount, count, ini);
}

WCHAR* OptFormatCmmSection(WCHAR* dst, uint32_t cchDst, int32_t index, DriverContext* ctx)
{
    if (dst == nullptr || cchDst == 0) return dst;
    const WCHAR* code = StgGetLanguageCode(ctx);
    WCHAR text[64];
    wsprintfW(text, TEXT("ColorMatching%d%s"), index, code != nullptr ? code : TEXT(""));
    lstrcpynW(dst, text, static_cast<int>(cchDst));
    return dst;
}

ControlRecord* OptGetCmmNameControl(DriverContext* ctx) { return find_control(ctx, kDialogAddProfile, kControlCmmName); }
ControlRecord* OptGetCmmFileControl(DriverContext* ctx) { return find_control(ctx, kDialogAddProfile, kControlCmmFile); }
ControlRecord* OptGetCmmChoiceControl(DriverContext* ctx)
{
    return find_control(ctx, kDialogUserCmmMode, kControlCmmChoice);
}

BOOL OptGetCmmEntryText(DriverContext* ctx, uint32_t which, WCHAR* dst, uint32_t cchDst)
{
    if (dst == nullptr || cchDst == 0) return 0;
    dst[0] = 0;
    if (ctx == nullptr || ctx->work == nullptr || which > CMM_TEXT_FILE) return 0;
    const ControlRecord* control = entry_controls(ctx)[which].control;
    if (control == nullptr) return 0;
    if (const ItemRecord* item = entry_text_item(control)) return fetch_item_text(ctx, item, dst, cchDst) ? 1 : 0;
    const CmmModuleState* state = module_state(ctx);
    if (state == nullptr) return 0;
    lstrcpynW(dst, state->texts[which], static_cast<int>(cchDst));
    return 1;
}

BOOL OptSetCmmEntryText(DriverContext* ctx, uint32_t which, const WCHAR* text)
{
    if (ctx == nullptr || ctx->work == nullptr || which > CMM_TEXT_FILE) return 0;
    const ControlRecord* control = entry_controls(ctx)[which].control;
    if (control == nullptr) return 0;
    WCHAR cut[CMM_TEXT_CCH];
    lstrcpynW(cut, text != nullptr ? text : TEXT(""), static_cast<int>(std::size(cut)));
    if (ItemRecord* item = entry_text_item(control)) return OptSetItemText(ctx, item, cut) ? 1 : 0;
    CmmModuleState* state = module_state(ctx);
    if (state == nullptr) return 0;
    lstrcpynW(state->texts[which], cut, static_cast<int>(CMM_TEXT_CCH));
    return 1;
}

BOOL OptIsCmmEntryComplete(DriverContext* ctx)
{
    WCHAR text[CONTEXT_TEXT_BUFFER_CCH];
    for (uint32_t which : {CMM_TEXT_NAME, CMM_TEXT_FILE})
        if (!OptGetCmmEntryText(ctx, which, text, static_cast<uint32_t>(std::size(text))) || text[0] == 0) return 0;
    return 1;
}

void OptLoadCmmEntryToDialog(DriverContext* ctx, int32_t index) { load_entry(ctx, index, false); }
void OptLoadCmmEntry(DriverContext* ctx, int32_t index) { load_entry(ctx, index, true); }

void OptSaveCmmEntry(DriverContext* ctx, int32_t index)
{
    const WCHAR* ini = nullptr;
    const WCHAR* list = nullptr;
    if (index < 0 || index >= OptGetCmmCount(ctx) || !list_location(ctx, &ini, &list)) return;
    WCHAR section[64];
    OptFormatCmmSection(section, static_cast<uint32_t>(std::size(section)), index, ctx);
    const std::array<EntryControl, 2> controls = entry_controls(ctx);
    for (uint32_t which = 0; which < controls.size(); ++which) {
        if (controls[which].control == nullptr) continue;
        WCHAR text[CONTEXT_TEXT_BUFFER_CCH];
        OptGetCmmEntryText(ctx, which, text, static_cast<uint32_t>(std::size(text)));
        StgIniWriteString(section, controls[which].key, text, ini);
    }
}

int32_t OptDeleteCmmEntry(DriverContext* ctx, int32_t index)
{
    const int32_t count = OptGetCmmCount(ctx);
    const WCHAR* ini = nullptr;
    const WCHAR* list = nullptr;
    if (index < 0 || index >= count || !list_location(ctx, &ini, &list)) return count;
    // Section to section: the dialog's texts are not a go-between, so an
    // entry whose keys the dialog lacks still moves whole.
    for (int32_t j = index + 1; j < count; ++j) {
        WCHAR to[64];
        OptFormatCmmSection(to, static_cast<uint32_t>(std::size(to)), j - 1, ctx);
        for (const WCHAR* key : {kKeyName, kKeyFile}) {
            WCHAR text[CMM_TEXT_MAX_CCH + 1];
            read_entry_text(ctx, j, key, text, static_cast<uint32_t>(std::size(text)));
            StgIniWriteString(to, key, text, ini);
        }
    }
    WCHAR last[64];
    OptFormatCmmSection(last, static_cast<uint32_t>(std::size(last)), count - 1, ctx);
    StgIniWriteString(last, nullptr, nullptr, ini);
    OptSetCmmCount(ctx, count - 1);
    return count - 1;
}

// ---------------------------------------------------------------- module 2: selections

int32_t OptGetCmmIndexOfValue(DriverContext* ctx, int64_t value)
{
    const int64_t index = value - CMM_ENTRY_VALUE_BASE;
    return index >= 0 && index < OptGetCmmCount(ctx) ? static_cast<int32_t>(index) : -1;
}

int32_t OptGetCmmIndexOfItem(DriverContext* ctx, uint16_t itemId)
{
    return OptGetCmmIndexOfValue(ctx, OptGetItemValue(ctx, itemId, nullptr));
}

int32_t OptGetSelectedCmmIndex(DriverContext* ctx)
{
    ControlRecord* choice = OptGetCmmChoiceControl(ctx);
    if (choice == nullptr || choice->item == nullptr) return -1;
    return OptGetCmmIndexOfValue(ctx, OptReadItem(ctx, choice->item));
}

void OptSaveCmmSelection(DriverContext* ctx)
{
    // Only module 9 puts a remembered value back, through the module list;
    // without one nothing could restore or free it.
    if (ctx == nullptr || ctx->work == nullptr || ctx->work->modules == nullptr) return;
    const int32_t slot = edited_slot(ctx, false);
    if (slot < 0) return;
    RememberedCmmSelection* record = remembered(ctx);
    if (record == nullptr) {
        record = static_cast<RememberedCmmSelection*>(OptAllocZeroed(sizeof(RememberedCmmSelection)));
        if (record == nullptr) return;
        const uint32_t handle = OptRegisterBuffer(record);
        if (handle == 0) {
            GlobalFree(record);
            return;
        }
        ctx->work->cmmSelection = handle;
    }
    record->values[slot] = static_cast<uint8_t>(OptGetItemValue(ctx, g_cmmSelectionItems[slot], nullptr));
    record->flags = static_cast<uint8_t>(record->flags | (CMM_REMEMBERED_FLAG_FIRST << slot));
}

uint32_t OptGetRememberedCmmFlags(const DriverContext* ctx)
{
    const RememberedCmmSelection* record = remembered(ctx);
    return record != nullptr ? record->flags & CMM_REMEMBERED_FLAG_MASK : 0;
}

BOOL OptGetRememberedCmmValue(const DriverContext* ctx, uint32_t slot, uint8_t* outValue)
{
    const RememberedCmmSelection* record = remembered(ctx);
    if (record == nullptr || outValue == nullptr || slot >= CMM_SELECTION_SLOTS ||
        (record->flags & (CMM_REMEMBERED_FLAG_FIRST << slot)) == 0)
        return 0;
    *outValue = record->values[slot];
    return 1;
}

void OptClearRememberedCmmFlags(DriverContext* ctx) { forget_remembered(ctx); }

void OptRevalidateCmmSelections(DriverContext* ctx)
{
    const int32_t macro = OptGetSelectedUserMacroIndex(ctx);
    if (macro == -1) return;
    int64_t current[CMM_SELECTION_SLOTS];
    int64_t fromFile[CMM_SELECTION_SLOTS];
    for (uint32_t i = 0; i < CMM_SELECTION_SLOTS; ++i) current[i] = OptGetItemValue(ctx, g_cmmSelectionItems[i], nullptr);
    // The quality file is read by importing it inside an undo level that is
    // then restored: without the level the import would stand.
    if (!OptPushUndo(ctx)) return;
    ItemTableSnapshot* snapshot = OptSnapshotItemTable(ctx);
    // An item the file does not carry reads back as its current value.
    StgImportUserQualityByIndex(ctx, macro);
    for (uint32_t i = 0; i < CMM_SELECTION_SLOTS; ++i) fromFile[i] = OptGetItemValue(ctx, g_cmmSelectionItems[i], nullptr);
    OptPopUndo(ctx, 1);
    OptRestoreItemTable(ctx, snapshot);
    const int32_t count = OptGetCmmCount(ctx);
    for (uint32_t i = 0; i < CMM_SELECTION_SLOTS; ++i) {
        if (current[i] >= CMM_ENTRY_VALUE_BASE && current[i] - CMM_ENTRY_VALUE_BASE >= count)
            OptSetItemValue(ctx, g_cmmSelectionItems[i], fromFile[i]);
    }
}

int OptEvalCmmCondition(DriverContext* ctx, uint16_t code)
{
    switch (code) {
    case MODULE_CONDITION_CMM_FIRST:  // 1292: a predefined entry, or none, is selected
        return OptGetSelectedCmmIndex(ctx) < OptGetCmmDefault(ctx) ? 1 : 0;
    case MODULE_CONDITION_CMM_FIRST + 1:  // 1293: the list is full
        return OptGetCmmCount(ctx) >= OptGetCmmMax(ctx) ? 1 : 0;
    case MODULE_CONDITION_CMM_FIRST + 2: {  // 1294: the file text can be fetched
        auto* text = static_cast<WCHAR*>(OptAllocZeroed(kFileTextCch * sizeof(WCHAR)));
        if (text == nullptr) return 0;
        const bool fetched = OptGetCmmEntryText(ctx, CMM_TEXT_FILE, text, kFileTextCch) != 0;
        GlobalFree(text);
        return fetched ? 1 : 0;
    }
    default:
        return 0;
    }
}

// ---------------------------------------------------------------- module 2: handlers

int OptCmmModuleOnAction(DriverContext* ctx, uint16_t action, void* /*state*/)
{
    switch (action) {
    case OPT_ACTION_CMM_ADD: {
        const int32_t count = OptGetCmmCount(ctx);
        if (count < OptGetCmmMax(ctx) && OptIsCmmEntryComplete(ctx)) {
            OptSetCmmCount(ctx, count + 1);
            OptSaveCmmEntry(ctx, count);
        }
        return 1;
    }
    case OPT_ACTION_CMM_DELETE:
        OptDeleteCmmEntry(ctx, OptGetSelectedCmmIndex(ctx));
        OptSaveCmmSelection(ctx);
        OptBroadcastModuleEvent(ctx, OPT_EVENT_CMM_SELECTION_CHANGED, nullptr);
        return 1;
    case OPT_ACTION_CMM_SAVE_SELECTED:
        OptSaveCmmEntry(ctx, OptGetSelectedCmmIndex(ctx));
        return 1;
    case OPT_ACTION_CMM_OFFER_SAVE:
        OptOfferModuleAction(ctx, OPT_ACTION_CMM_SAVE_SELECTED);
        return 1;
    case OPT_ACTION_CMM_OFFER_ADD:
        OptOfferModuleAction(ctx, OPT_ACTION_CMM_ADD);
        return 1;
    case OPT_ACTION_CMM_LOAD_CURRENT: {
        if (!OptIsAllowedValue(ITEM_qdmAdjustMode,
                               static_cast<int32_t>(OptGetItemValue(ctx, ITEM_qdmAdjustMode, nullptr))))
            return 1;
        const int32_t index = OptGetCmmIndexOfItem(ctx, g_cmmSelectionItems[edited_slot(ctx, true)]);
        if (index >= 0) OptLoadCmmEntry(ctx, index);
        return 1;
    }
    default:
        break;
    }
    if (action >= OPT_ACTION_CMM_LOAD_FIRST && action < OPT_ACTION_CMM_LOAD_FIRST + CMM_SELECTION_SLOTS) {
        OptLoadCmmEntry(ctx, OptGetCmmIndexOfItem(ctx, g_cmmSelectionItems[action - OPT_ACTION_CMM_LOAD_FIRST]));
        return 1;
    }
    if (action >= OPT_ACTION_CMM_SAVE_FIRST && action < OPT_ACTION_CMM_SAVE_FIRST + CMM_SELECTION_SLOTS) {
        OptSaveCmmEntry(ctx, OptGetCmmIndexOfItem(ctx, g_cmmSelectionItems[action - OPT_ACTION_CMM_SAVE_FIRST]));
        return 1;
    }
    return 0;
}

int OptCmmModuleOnEvent(DriverContext* ctx, uint32_t event, void* argument, void* /*state*/)
{
    switch (event) {
    case OPT_EVENT_MODULES_UNLOADING:
        // The remembered selection goes with the module list; module 4 of the
        // interface library still needs this event, so it is not claimed.
        forget_remembered(ctx);
        return 0;
    case OPT_EVENT_COPY_LANGUAGE_LISTS:
        return copy_list_keys(ctx, static_cast<const ModuleEventCopyLists*>(argument));
    case OPT_EVENT_EXPAND_UI_STRING:
        return expand_entry_string(ctx, static_cast<ModuleEventExpandString*>(argument));
    case OPT_EVENT_CMM_SELECTION_CHANGED:
        OptRevalidateCmmSelections(ctx);
        return 1;
    case OPT_EVENT_PICTURE_BRIGHTNESS:
        pick_density_picture(ctx, static_cast<ModuleEventPicture*>(argument));
        return 1;
    case OPT_EVENT_SLIDER_REVERSED:
        answer_reversed(static_cast<ModuleEventControlValue*>(argument));
        return 1;
    default:
        return 0;
    }
}

int OptCmmModuleOnCondition(DriverContext* ctx, uint16_t code, void* /*state*/)
{
    return OptEvalCmmCondition(ctx, code);
}
