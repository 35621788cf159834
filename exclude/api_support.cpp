// Small services of the interface commands: the printer-name conversion, the
// node that stands for an item (its page control's feature), choice lists of
// PickOne features, the caller's record version, the per-object colour items,
// the alert test, the colour-matching profiles of the settings, the
// environment items, the paper geometry, the writable-path probe and the
// action word written to the settings INI.
//
// Reads the settings INI (stamp 256, profile entries) and writes it (the
// action word); the path probe creates and removes only its own file and
// folder. No state, no locks.

#include <cstring>
#include <iterator>

#include "api.h"
#include "model/mdl_eval.h"
#include "model/mdl_image.h"
#include "model/mdl_query.h"
#include "option/opt_devmode.h"
#include "option/opt_helpers.h"
#include "option/opt_mod_handlers.h"
#include "settings/settings.h"
#include "settings/stg_ui_strings.h"
#include "settings/stg_user_lists.h"
#include "winnls.h"

BOOL ApiWidenPrinterName(const char* name, WCHAR* out, int cch) {
    if (out == nullptr || cch < 2) return FALSE;
    out[0] = 0;
    if (name == nullptr || name[0] == 0) return FALSE;
    // Names that do not fit are refused rather than cut: a cut name could open another printer.
    const int n = MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, name, -1, out, cch);
    if (n <= 0) {
        out[0] = 0;
        return FALSE;
    }
    return TRUE;
}

const ModelNode* ApiBindItemControlNode(uint16_t itemId, DriverContext* ctx) {
    const ItemControlEntry* row = OptFindItemDialogControl(itemId);
    if (ctx == nullptr || row == nullptr || row->dialog == 0 || row->control == 0) return nullptr;
    DialogRecord* dialog = OptFindDialog(ctx, row->dialog);
    ControlRecord* control = dialog != nullptr ? OptFindControl(ctx, dialog, row->control) : nullptr;
    if (control == nullptr) return nullptr;
    const ModelNode* node = MdlLookupFeatureNodeByIndex(static_cast<uint16_t>(control->symbol), ctx);
    control->node = const_cast<ModelNode*>(node);
    return node;
}

BOOL ApiHasApiStamp(DriverContext* ctx) {
    WCHAR section[64];
    WCHAR value[260];
    const WCHAR* key = OptGetItemName(ctx, ITEM_qdmWmKind);
    if (key == nullptr || StgFormatStampSection(section, 64, STAMP_WORKING_INDEX, ctx)[0] == 0) return FALSE;
    return StgIniReadString(section, key, TEXT(""), value, 260, OptGetSettingsIniPath(ctx)) != 0;
}

// ---------------------------------------------------------------- feature nodes and choice lists

namespace {

// DialogRecord flags of the pages whose controls stand for their items.
constexpr uint16_t kDialogDocumentPage = 0x0001;
constexpr uint16_t kDialogNestedSheetPage = 0x0020;

// ObjectAdjustItemTable: dialog, control, item, then its text, line and image variants.
const ApiObjectAdjustRow kObjectAdjustItems[] = {
    {1021, 2258, ITEM_qdmDitherType, {967, 968, 969}},
    {1021, 2256, ITEM_qdmColorMatchingMode, {961, 962, 963}},
    {1021, 2260, ITEM_qdmColorMode, {964, 965, 966}},
    {1021, 2574, ITEM_qdmICMIntent, {958, 959, 960}},
    {1021, 2820, ITEM_qdmQualityFuncColorRevision, {1043, 1059, 1075}},
    {1038, 2264, ITEM_qdmBrightness, {970, 971, 972}},
    {1038, 2267, ITEM_qdmContrast, {973, 974, 975}},
    {1038, 2270, ITEM_qdmSaturation, {976, 977, 978}},
    {1038, 2273, ITEM_qdmColorBalanceR, {979, 980, 981}},
    {1038, 2275, ITEM_qdmColorBalanceG, {982, 983, 984}},
    {1038, 2277, ITEM_qdmColorBalanceB, {985, 986, 987}},
    {1038, 2263, ITEM_qdmBrightness, {970, 971, 972}},
    {1038, 2266, ITEM_qdmContrast, {973, 974, 975}},
    {1038, 2269, ITEM_qdmSaturation, {976, 977, 978}},
    {1038, 2272, ITEM_qdmColorBalanceR, {979, 980, 981}},
    {1038, 2274, ITEM_qdmColorBalanceG, {982, 983, 984}},
    {1038, 2276, ITEM_qdmColorBalanceB, {985, 986, 987}},
    {0, 0, 0, {0, 0, 0}},
};
static_assert(std::size(kObjectAdjustItems) == 18);

constexpr int64_t kAdjustPerObject = 1;
constexpr int64_t kOwnQualityList = 160;
constexpr int64_t kOsKindWindows2000 = 2;
constexpr uint32_t kCustomMediaCheck13 = 863;  // QPD_CustomMedia13QuotCheck
constexpr WCHAR kActionKey[] = TEXT("qdmAction");

int64_t value_of(const DriverContext* ctx, uint16_t itemId) { return OptGetItemValue(ctx, itemId, nullptr); }

// The first choice of the item's active node when it is a PickOne feature.
const uint8_t* pickone_choices(DriverContext* ctx, uint16_t itemId, const ModelNode** outNode) {
    const ModelNode* node = MdlGetActiveFeatureNode(itemId, ctx);
    *outNode = node;
    if (node == nullptr || MdlBaseFeatureType(MdlReadU16(node, MDL_NODE_TYPE)) != MDL_TYPE_PICKONE) return nullptr;
    return MdlReadRef(node, MDL_NODE_VALUES);
}

// The enumerator row of a choice when it is tied to the item (in use), or null.
const EnumeratorEntry* choice_enumerator(uint16_t itemId, uint16_t value) {
    const EnumeratorEntry* entry = OptFindEnumerator(itemId, value);
    return entry != nullptr && entry->tied != 0 ? entry : nullptr;
}

// The walk of the choice lists: calls take(value, enumerator) for each choice
// that counts; -1 when a choice has no enumerator row in use, there are no
// choices, or none counts.
template <class Take>
int32_t walk_choices(DriverContext* ctx, uint16_t itemId, uint32_t flags, Take take) {
    if (ctx == nullptr) return -1;
    const ModelNode* node = nullptr;
    const uint8_t* first = pickone_choices(ctx, itemId, &node);
    if (first == nullptr) return -1;
    for (const uint8_t* c = first; c != nullptr; c = MdlReadRef(c, MDL_CHOICE_NEXT))
        if (choice_enumerator(itemId, MdlReadU16(c, MDL_CHOICE_VALUE)) == nullptr) return -1;
    int32_t count = 0;
    for (const uint8_t* c = first; c != nullptr; c = MdlReadRef(c, MDL_CHOICE_NEXT)) {
        const uint16_t value = MdlReadU16(c, MDL_CHOICE_VALUE);
        if ((flags & API_LIST_USABLE_ONLY) != 0 &&
            (MdlIsChoiceExcluded(node, value, ctx) != 0 || MdlIsChoiceGreyed(node, value, ctx) != 0))
            continue;
        take(count, value, choice_enumerator(itemId, value));
        ++count;
    }
    return count > 0 ? count : -1;
}

}  // namespace

const ApiObjectAdjustRow* ApiGetObjectAdjustItemTable() { return kObjectAdjustItems; }

const ModelNode* ApiFindFeatureNode(uint16_t itemId, DriverContext* ctx) {
    if (ctx == nullptr) return nullptr;
    const ItemControlEntry* row = OptFindItemDialogControl(itemId);
    if (row != nullptr && row->dialog != 0 && row->control != 0) {
        const DialogRecord* dialog = OptFindDialog(ctx, row->dialog);
        const ControlRecord* control = dialog != nullptr ? OptFindControl(ctx, dialog, row->control) : nullptr;
        const ModelNode* candidate =
            control != nullptr ? MdlLookupFeatureNodeByIndex(static_cast<uint16_t>(control->symbol), ctx) : nullptr;
        if (candidate != nullptr && (dialog->flags & (kDialogDocumentPage | kDialogNestedSheetPage)) != 0 &&
            !OptIsFeatureDisabledBySymbol(ctx, static_cast<uint16_t>(dialog->symbol)))
            return candidate;
    }
    return MdlGetActiveFeatureNode(itemId, ctx);
}

uint16_t ApiFindChoiceByCode(DriverContext* ctx, uint16_t itemId, uint32_t code) {
    if (ctx == nullptr) return 0;
    const ModelNode* node = ApiFindFeatureNode(itemId, ctx);
    if (node == nullptr || MdlBaseFeatureType(MdlReadU16(node, MDL_NODE_TYPE)) != MDL_TYPE_PICKONE) return 0;
    const uint8_t* first = MdlReadRef(node, MDL_NODE_VALUES);
    if (first == nullptr) return 0;
    for (const uint8_t* c = first; c != nullptr; c = MdlReadRef(c, MDL_CHOICE_NEXT)) {
        const uint16_t value = MdlReadU16(c, MDL_CHOICE_VALUE);
        const EnumeratorEntry* entry = choice_enumerator(itemId, value);
        if (entry == nullptr) return 0;
        if (entry->publicValue == code) return value;
    }
    return 0;
}

int32_t ApiListChoiceValues(DriverContext* ctx, uint16_t* out, uint16_t itemId, uint32_t flags) {
    return walk_choices(ctx, itemId, flags, [&](int32_t i, uint16_t, const EnumeratorEntry* entry) {
        if (out != nullptr) out[i] = static_cast<uint16_t>(entry->publicValue);
    });
}

int32_t ApiListAllChoiceValues(DriverContext* ctx, uint16_t* out, uint16_t itemId) {
    return ApiListChoiceValues(ctx, out, itemId, 0);
}

int32_t ApiListChoiceTexts(DriverContext* ctx, WCHAR* out, int32_t slotChars, uint16_t itemId, uint32_t flags) {
    if (out != nullptr && slotChars < 1) return -1;
    return walk_choices(ctx, itemId, flags, [&](int32_t i, uint16_t value, const EnumeratorEntry*) {
        if (out != nullptr) StgLoadUiString(ctx, value, out + static_cast<size_t>(i) * slotChars, slotChars, TRUE);
    });
}

int32_t ApiListAllChoiceTexts(DriverContext* ctx, WCHAR* out, int32_t slotChars, uint16_t itemId) {
    return ApiListChoiceTexts(ctx, out, slotChars, itemId, 0);
}

// ---------------------------------------------------------------- records, margins, colour values

int ApiCheckRecordVersion(uint32_t statusId, const void* record, uint32_t rowVersion, int versionMode) {
    (void)statusId;
    if (record == nullptr) return API_VERSION_ASK;
    uint32_t version = 0;
    std::memcpy(&version, record, sizeof version);
    if (rowVersion >= version) return API_VERSION_OK;
    return versionMode == API_VERSION_ASK ? API_VERSION_ASK : API_VERSION_NEWER;
}

BOOL ApiIsMarginCommand(DriverContext* ctx, uint32_t statusId, const void* record) {
    (void)record;
    if (ctx == nullptr || (statusId != 14 && statusId != 15)) return FALSE;
    return value_of(ctx, ITEM_qdmFuncSelectMargin) != 0 ? TRUE : FALSE;
}

uint16_t ApiMapValueByTable(DriverContext* ctx, uint16_t itemId, int32_t object) {
    (void)ctx;
    if (object < 0 || object > 2) return itemId;
    for (const ApiObjectAdjustRow* row = kObjectAdjustItems; row->item != 0; ++row)
        if (row->item == itemId) return row->objectItem[object];
    return itemId;
}

uint16_t ApiMapAdjustValue(DriverContext* ctx, uint16_t itemId) {
    if (ctx == nullptr || value_of(ctx, ITEM_qdmAdjustMode) != kAdjustPerObject) return itemId;
    return ApiMapValueByTable(ctx, itemId, static_cast<int32_t>(value_of(ctx, ITEM_qdmAdjustObject)));
}

BOOL ApiIsOwnQualityListSelected(DriverContext* ctx) {
    if (ctx == nullptr) return FALSE;
    return value_of(ctx, ITEM_qdmUseUserMacro) != 0 && value_of(ctx, ITEM_qdmUserPrintMacro) == kOwnQualityList
               ? TRUE
               : FALSE;
}

// ---------------------------------------------------------------- alerts

BOOL ApiIsAlertMessage(DriverContext* ctx, uint16_t itemId, uint16_t messageId, int64_t value, BOOL trial) {
    if (ctx == nullptr) return FALSE;
    ItemRecord* item = OptFindItem(ctx, itemId);
    if (item == nullptr) return FALSE;
    const int64_t former = OptReadItem(ctx, item);
    if (trial) OptWriteItem(ctx, item, value);
    BOOL shown = FALSE;
    const ModelNode* node = MdlGetActiveFeatureNode(itemId, ctx);
    const int32_t alert = node != nullptr ? MdlGetFeatureAlert(node, ctx) : 0;
    const uint16_t symbol = static_cast<uint16_t>(alert & 0xFFFF);
    if (symbol != 0) {
        const MessageEntry* message = OptFindMessage(ctx, symbol);
        shown = message != nullptr && message->textId == messageId ? TRUE : FALSE;
    }
    if (trial) OptWriteItem(ctx, item, former);
    return shown;
}

// ---------------------------------------------------------------- colour-matching profiles

int32_t ApiGetCmmEntryCount(DriverContext* ctx) {
    if (ctx == nullptr) return 0;
    const int32_t count = OptGetCmmCount(ctx);
    return count > 0 ? count : 0;
}

BOOL ApiGetCmmEntryName(DriverContext* ctx, int32_t index, WCHAR* out, int32_t cchOut) {
    if (out == nullptr || cchOut < 1) return FALSE;
    out[0] = 0;
    // The entry loader takes entry 0 for an index past the list: such an index names no profile.
    if (ctx == nullptr || index < 0 || index >= ApiGetCmmEntryCount(ctx)) return FALSE;
    OptLoadCmmEntry(ctx, index);
    const ControlRecord* control = OptGetCmmNameControl(ctx);
    ItemRecord* item = control != nullptr ? OptFindItemBySymbol(ctx, static_cast<uint16_t>(control->symbol)) : nullptr;
    if (item == nullptr || !ItemKindIsText(ItemTypeKind(item->type))) return FALSE;
    // Room for the widest form: width characters of an 8-bit item, width bytes of a wide one.
    const size_t cch = ItemTypeWidth(item->type) + 1;
    WCHAR* text = static_cast<WCHAR*>(GlobalAlloc(GPTR, cch * sizeof(WCHAR)));
    if (text == nullptr) return FALSE;
    const BOOL got = OptGetItemText(ctx, item, text) != nullptr ? TRUE : FALSE;
    if (got) lstrcpynW(out, text, cchOut);
    GlobalFree(text);
    return got;
}

// ---------------------------------------------------------------- environment and paper

BOOL ApiIsTerminalServerSession(DriverContext* ctx) {
    return ctx != nullptr && value_of(ctx, ITEM_qdmTSE) != 0 ? TRUE : FALSE;
}

BOOL ApiIsTerminalServerUser(DriverContext* ctx) {
    return ApiIsTerminalServerSession(ctx) && value_of(ctx, ITEM_qdmAdmin) == 0 ? TRUE : FALSE;
}

void ApiSetOsKindItem(DriverContext* ctx) { OptSetItemValue(ctx, ITEM_qdmOSKind, kOsKindWindows2000); }

BOOL ApiRunPaperStep(DriverContext* ctx, uint32_t step) { return OptRecomputePaper(ctx, step); }

BOOL ApiSyncPaperGeometry(DriverContext* ctx) {
    if (ctx == nullptr || ctx->values == nullptr) return FALSE;
    ApiRefreshPaperGeometry(ctx);
    return MdlEvalDeviceCondition(ctx, kCustomMediaCheck13) != 0 ? TRUE : FALSE;
}

// ---------------------------------------------------------------- files

namespace {

// The ANSI form of a wide text into out (cbOut bytes) whole, or 0 (emptied)
// when it does not fit: a cut path would name another file.
BOOL narrow_whole(const WCHAR* text, char* out, size_t cbOut) {
    if (out == nullptr || cbOut == 0) return FALSE;
    out[0] = 0;
    const int cb = cbOut > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(cbOut);
    if (WideCharToMultiByte(CP_ACP, 0, text, -1, out, cb, nullptr, nullptr) <= 0) {
        out[0] = 0;
        return FALSE;
    }
    return TRUE;
}

HANDLE create_new(const WCHAR* path) {
    return CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

// A file made by the probe is closed and removed again.
void drop_probe(HANDLE file, const WCHAR* path) {
    CloseHandle(file);
    DeleteFileW(path);
}

bool exists_error(DWORD error) { return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS; }

// 1 when the file exists or can be made (in a new last folder, which is
// removed again); the file system is left as it was found.
BOOL probe_path(const WCHAR* path) {
    if (StgFileExists(path)) return TRUE;
    HANDLE file = create_new(path);
    if (file != INVALID_HANDLE_VALUE) {
        drop_probe(file, path);
        return TRUE;
    }
    const DWORD error = GetLastError();
    if (exists_error(error)) return TRUE;  // there after all, and not ours to touch
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) return FALSE;
    const WCHAR* slash = nullptr;
    for (const WCHAR* p = path; *p != 0; ++p)
        if (*p == TEXT('\\')) slash = p;
    if (slash == nullptr || slash == path) return FALSE;
    WCHAR folder[MAX_PATH + 1];
    const size_t length = static_cast<size_t>(slash - path);
    std::memcpy(folder, path, length * sizeof(WCHAR));
    folder[length] = 0;
    if (!CreateDirectoryW(folder, nullptr)) return FALSE;
    file = create_new(path);
    if (file != INVALID_HANDLE_VALUE) drop_probe(file, path);
    RemoveDirectoryW(folder);
    return file != INVALID_HANDLE_VALUE ? TRUE : FALSE;
}

}  // namespace

BOOL ApiProbeWritablePath(const char* path, char* fullPath, size_t cbFullPath) {
    if (fullPath != nullptr && cbFullPath > 0) fullPath[0] = 0;
    if (path == nullptr || path[0] == 0) return FALSE;
    WCHAR wide[MAX_PATH + 1];
    if (MultiByteToWideChar(CP_ACP, 0, path, -1, wide, MAX_PATH + 1) <= 0) return FALSE;
    if (!probe_path(wide)) return FALSE;
    if (fullPath == nullptr) return TRUE;
    WCHAR full[MAX_PATH];
    const DWORD n = GetFullPathNameW(wide, MAX_PATH, full, nullptr);
    if (n == 0 || n >= MAX_PATH) return FALSE;
    return narrow_whole(full, fullPath, cbFullPath);
}

BOOL ApiWriteItemAsAction(DriverContext* ctx, ItemRecord* item, const WCHAR* iniPath) {
    if (ctx == nullptr || item == nullptr) return FALSE;
    const ItemType type = item->type;
    const WCHAR* key = item->key;
    const uint64_t store = item->store;
    // The whole action word as one 16-bit value, in the settings INI whatever
    // the member item's own storage.
    item->type = MakeItemType(ITEM_KIND_U16, ItemTypeWidth(type), ItemTypeSection(type));
    item->key = kActionKey;
    item->store = ITEM_STORE_INI;
    const BOOL written = StgWriteItem(ctx->printer, ctx, item, iniPath);
    item->type = type;
    item->key = key;
    item->store = store;
    return written;
}
