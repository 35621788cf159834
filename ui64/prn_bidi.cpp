// The interface library's side of the bidirectional query: whether the
// document settings use the stored configuration or ask the printer, the
// live and short queries, the progress window and the warning, and the
// marker "BidiExFlag" that the device's default trays were applied once.
//
// Reads and writes printer data "BidiFlag", "BidiFunc", "BidiExFlag" and
// the printer's section of the flags INI (the flags INI counts for a
// printer that is no client connection when its section holds the key; the
// printer data otherwise); writes the tray items and "wdmChapterTray" of
// the settings INI. The module is driven by the shared core; contexts of
// this library carry no API session, so a failed query records no error
// code. No lock is taken.

#include <initializer_list>
#include <iterator>

#include "option/opt_modules.h"
#include "prn.h"
#include "settings/stg_bidi_flags.h"
#include "settings/stg_bidi_query.h"
#include "settings/stg_default_restore.h"

namespace {

constexpr uint16_t kProgressText = 7001;
constexpr uint16_t kRefreshWarning = 7002;
constexpr uint16_t kLateWarning = 7003;
constexpr INT kFlagsIniAbsent = 7;

bool is_client(const DriverContext* ctx) { return PrnGetEnvItem(ctx, ITEM_qdmServerClientMode) == 1; }

bool flags_ini_path(DriverContext* ctx, WCHAR* out) { return StgGetFlagsIniPath(out, MAX_PATH, ctx) && out[0] != 0; }

// The marker as stored (flags INI or printer data by the rule), without
// the writability test.
bool stored_marker(DriverContext* ctx) {
    if (!is_client(ctx) && PrnHasFlagsIniBidiExFlag(ctx)) return PrnGetFlagsIniBidiExFlag(ctx);
    return PrnIsBidiExFlagDataSet(ctx->printer);
}

void set_tray(DriverContext* ctx, uint16_t target, uint16_t source) {
    OptSetItemUiValueById(ctx, target, OptGetItemValue(ctx, source, nullptr) & 0xFFFF);
}

// The characters OptGetItemText writes for a text item: an 8-bit text
// one per byte of its width, a wide text one per two bytes.
size_t text_characters(const ItemRecord* item) {
    const uint32_t width = ItemTypeWidth(item->type);
    return ItemKindIsWideText(ItemTypeKind(item->type)) ? width / sizeof(WCHAR) : width;
}

}  // namespace

// ---------------------------------------------------------------- stored values

BOOL PrnReadBidiFuncData(HANDLE printer, DWORD* out) {
    if (out == nullptr) return FALSE;
    *out = 0;
    BYTE value = 0;
    if (!StgReadPrinterDataExact(printer, &value, 1, REG_BINARY, TEXT("BidiFunc"))) return FALSE;
    *out = value;
    return TRUE;
}

BOOL PrnReadBidiExFlagData(HANDLE printer, DWORD* out) {
    if (out == nullptr) return FALSE;
    *out = 0;
    return StgReadPrinterDataExact(printer, out, sizeof *out, REG_BINARY, TEXT("BidiExFlag"));
}

BOOL PrnIsBidiExFlagDataSet(HANDLE printer) {
    DWORD value = 0;
    return PrnReadBidiExFlagData(printer, &value) && (value & 1) != 0;
}

BOOL PrnWriteBidiExFlagData(HANDLE printer, DWORD value) {
    return StgWritePrinterDataBinary(printer, &value, sizeof value, TEXT("BidiExFlag"));
}

BOOL PrnHasFlagsIniBidiExFlag(DriverContext* ctx) {
    WCHAR file[MAX_PATH] = {};
    if (ctx == nullptr || !flags_ini_path(ctx, file)) return FALSE;
    return static_cast<INT>(StgIniReadInt(StgGetPrinterSectionName(ctx), TEXT("BidiExFlag"), kFlagsIniAbsent, file)) !=
           kFlagsIniAbsent;
}

BOOL PrnGetFlagsIniBidiExFlag(DriverContext* ctx) {
    WCHAR file[MAX_PATH] = {};
    if (ctx == nullptr || !flags_ini_path(ctx, file)) return FALSE;
    return StgIniReadInt(StgGetPrinterSectionName(ctx), TEXT("BidiExFlag"), 0, file) != 0;
}

BOOL PrnIsBidiExFlagSet(DriverContext* ctx) {
    if (ctx == nullptr || ctx->work == nullptr) return FALSE;
    if (stored_marker(ctx)) return TRUE;
    // Where printer data cannot be written the marker could never be kept:
    // count it as set, so the trays are not applied every time.
    return !StgCanWriteBidiFlagData(ctx);
}

BOOL PrnSetBidiExFlag(DriverContext* ctx) {
    if (ctx == nullptr || ctx->work == nullptr) return FALSE;
    if (!is_client(ctx) && PrnHasFlagsIniBidiExFlag(ctx)) return StgSetFlagsIniBidiExFlag(ctx, TRUE);
    return PrnWriteBidiExFlagData(ctx->printer, 1);
}

void PrnApplyDeviceDefaultTrays(DriverContext* ctx) {
    if (ctx == nullptr || ctx->work == nullptr || ctx->values == nullptr) return;
    if (PrnIsBidiExFlagSet(ctx) || StgHasBatchInstallRestore(ctx)) return;
    const struct {
        uint16_t target;
        uint16_t source;
    } trays[] = {{ITEM_qdmCoverInputTray, ITEM_qdmCoverDefTray},
                 {ITEM_qdmBackCoverInputTray, ITEM_qdmCoverDefTray},
                 {ITEM_qdmMPInputTray, ITEM_qdmMPDefTray},
                 {ITEM_qdmReverseCoverInputTray, ITEM_qdmReverseCoverDefTray}};
    for (const auto& t : trays)
        if (!stored_marker(ctx)) set_tray(ctx, t.target, t.source);
    const int64_t chapter = OptGetItemValue(ctx, ITEM_qdmChapterDefTray1, nullptr);
    OptSetItemValue(ctx, ITEM_wdmChapterTray, chapter);
    const WCHAR* key = OptGetItemName(ctx, ITEM_wdmChapterTray);
    if (key != nullptr && key[0] != 0) {
        WCHAR text[24];
        wsprintfW(text, TEXT("%d"), static_cast<int>(chapter));
        WCHAR settings[MAX_PATH];
        lstrcpynW(settings, OptGetSettingsIniPath(ctx), MAX_PATH);
        StgIniWriteString(StgGetPrinterSectionName(ctx), key, text, settings);
    }
}

// ---------------------------------------------------------------- queries

BOOL PrnRunBidiQuery(uint16_t options, DriverContext* ctx) { return StgRunBidiQuery(0, options, ctx); }

BOOL PrnQueryDeviceThroughModules(DriverContext* ctx, HWND window) {
    if (ctx == nullptr) return FALSE;
    ModuleEventDeviceQuery record = {window, 0};
    OptBroadcastModuleEvent(ctx, OPT_EVENT_QUERY_DEVICE_WITH_UI, &record);
    return static_cast<BOOL>(record.result & 0xFFFFFFFFu);
}

BOOL PrnQueryDeviceNoUi(DriverContext* ctx) { return StgQueryDeviceNoUi(ctx); }

BOOL PrnDecideBidiConfiguration(DriverContext* ctx, HWND window) {
    if (ctx == nullptr || ctx->work == nullptr) return FALSE;
    if (!StgIsBidiAllowedByModel(ctx)) return TRUE;
    if (!is_client(ctx) && StgHasFlagsIniBidiFlag(ctx)) {
        if (StgGetFlagsIniBidiFlag(ctx)) return StgSetBidiStateFromModel(ctx);
        return PrnQueryDeviceThroughModules(ctx, window);
    }
    DWORD flag = 0;
    if (!StgReadBidiFlagData(ctx->printer, &flag, ctx) || (flag & 1) == 0)
        return PrnQueryDeviceThroughModules(ctx, window);
    StgSetBidiStateFromModel(ctx);
    DWORD func = 0;
    PrnReadBidiFuncData(ctx->printer, &func);
    OptSetItemValue(ctx, ITEM_qdmBidiFunc, func & 0xFF);
    return TRUE;
}

HWND PrnShowBidiProgress(DriverContext* ctx, HWND page) {
    (void)page;
    return PgOpenWaitDialog(ctx, kProgressText);
}

void PrnHideBidiProgress(HWND page, HWND progress) {
    (void)page;
    if (progress != nullptr) PgCloseWaitDialog(progress);
}

void PrnShowBidiRefreshMessage(DriverContext* ctx, HWND owner, DWORD queryError) {
    PgShowWarning(ctx, owner, queryError == ERROR_TIMEOUT ? kLateWarning : kRefreshWarning);
}

BOOL PrnRefreshBidiWithProgress(DriverContext* ctx, HWND page) {
    if (ctx == nullptr || ctx->work == nullptr || ctx->values == nullptr) return FALSE;
    if (!StgIsBidiAllowedByModel(ctx)) return TRUE;
    BOOL result = FALSE;
    DWORD why = ERROR_SUCCESS;
    if (StgIsBidiEnabledPrinter(ctx) && StgIsBidiPortReachable(ctx, BIDI_RUN_SHORT)) {
        HWND progress = PrnShowBidiProgress(ctx, page);
        result = PrnRunBidiQuery(BIDI_RUN_SHORT, ctx);
        why = GetLastError();
        PrnHideBidiProgress(page, progress);
    }
    if (!result) {
        // Only a version text that is there is emptied: emptying an empty
        // one would mark it changed, and with it drop the preset mark.
        for (uint16_t id : {static_cast<uint16_t>(ITEM_qdmSystemVersion), static_cast<uint16_t>(ITEM_qdmEmulationVersion)}) {
            ItemRecord* item = OptFindItem(ctx, id);
            WCHAR text[64] = {};  // the items are 16-byte texts
            if (item != nullptr && text_characters(item) <= std::size(text) && OptGetItemText(ctx, item, text) != nullptr &&
                text[0] != 0)
                OptSetItemText(ctx, item, TEXT(""));
        }
        SetLastError(why);
    }
    return result;
}
