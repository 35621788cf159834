// The installation INI's default restore file applied at set-up, the import
// helpers of a default restore file (values, user sizes, stamps), the preset
// refresh after a package installation, and the device set-up written back
// into the model's default restore file and the model settings text file.
//
// Reads the installation INI's printer section ("DefaultRst",
// "BatchInstallDone"), a default restore file's language section and its
// "FreeSize%d%s"/"Stamp%d%s" sections, the settings INI's printer section
// ("PackInstallDone", "PresetRefresh"); writes the printer's values, the
// installation INI's marks ("BatchInstallDone", "DefaultRstName",
// "DrvInstSet"; its time kept), the settings INI marks and printer data
// "PresetRefresh". The restore-file transfers take the settings mutex.

#include <cstring>

#include "model/mdl_build.h"
#include "prn_install_restore.h"
#include "settings/stg_default_restore.h"
#include "settings/stg_restore.h"
#include "settings/stg_user_lists.h"

namespace {

constexpr WCHAR kPresetRefresh[] = TEXT("PresetRefresh");
// The user code key of a default restore file is read up to 8 characters.
constexpr int kUserCodeCch = 9;

// Texts and user-interface values kept across the import of an installer's
// default restore file.
struct KeptIdentity {
    WCHAR userId[INI_VALUE_CCH];
    WCHAR owner[INI_VALUE_CCH];
    WCHAR networkKey[INI_VALUE_CCH];
    WCHAR userName[INI_VALUE_CCH];
    int64_t authMode;
    int64_t secureMode;
};

void get_text(DriverContext* ctx, uint16_t id, WCHAR* out) {
    out[0] = 0;
    ItemRecord* item = OptFindItem(ctx, id);
    if (item != nullptr) OptGetItemText(ctx, item, out);
}

void set_text(DriverContext* ctx, uint16_t id, const WCHAR* text) {
    ItemRecord* item = OptFindItem(ctx, id);
    if (item != nullptr) OptSetItemText(ctx, item, text);
}

void keep_identity(DriverContext* ctx, KeptIdentity* kept) {
    get_text(ctx, ITEM_qdmUserID, kept->userId);
    get_text(ctx, ITEM_qdmOwnerName, kept->owner);
    get_text(ctx, ITEM_wdmAuthenticationNetworkKey, kept->networkKey);
    get_text(ctx, ITEM_wdmAuthenticationUserName, kept->userName);
    kept->authMode = OptGetItemUiValueById(ctx, ITEM_qdmPrnFuncAuthenticationMode, nullptr);
    kept->secureMode = OptGetItemUiValueById(ctx, ITEM_qdmPrnFuncAuthenticationSecureMode, nullptr);
}

// The installer's texts after the import's values: a user ID and owner
// given stay; the network key and user name when the installer gave them.
void restore_identity_texts(DriverContext* ctx, const KeptIdentity& kept) {
    if (kept.userId[0] != 0) set_text(ctx, ITEM_qdmUserID, kept.userId);
    if (kept.owner[0] != 0) set_text(ctx, ITEM_qdmOwnerName, kept.owner);
    if ((ctx->work->installAuthFlags & 0x04) != 0) set_text(ctx, ITEM_wdmAuthenticationNetworkKey, kept.networkKey);
    if ((ctx->work->installAuthFlags & 0x10) != 0) set_text(ctx, ITEM_wdmAuthenticationUserName, kept.userName);
}

void restore_identity_modes(DriverContext* ctx, const KeptIdentity& kept) {
    if ((ctx->work->installAuthFlags & 0x01) != 0)
        OptSetItemUiValueById(ctx, ITEM_qdmPrnFuncAuthenticationMode, kept.authMode);
    if ((ctx->work->installAuthFlags & 0x02) != 0)
        OptSetItemUiValueById(ctx, ITEM_qdmPrnFuncAuthenticationSecureMode, kept.secureMode);
}

// The printer's section name (its name) into out (MAX_PATH); "" without one.
void printer_section(DriverContext* ctx, WCHAR* out) {
    out[0] = 0;
    const WCHAR* name = OptGetPrinterName(ctx);
    if (name != nullptr) lstrcpynW(out, name, MAX_PATH);
}

// The installer's user code of a default restore file: the key named like
// qdmUserCode in the language section, when all digits (8 at most).
bool read_installer_user_code(const WCHAR* file, DriverContext* ctx, WCHAR* code) {
    code[0] = 0;
    const WCHAR* key = OptGetItemName(ctx, ITEM_qdmUserCode);
    if (key == nullptr || key[0] == 0 || !StgHasDriveLetter(file)) return false;
    StgIniReadString(StgGetLanguageSectionName(ctx), key, TEXT(""), code, kUserCodeCch, file);
    if (code[0] == 0) return false;
    for (const WCHAR* p = code; *p != 0; ++p)
        if (*p < TEXT('0') || *p > TEXT('9')) return false;
    return true;
}

// The end of an applied default restore file: the job-control hand-over of
// the identity fields, "DrvInstSet", and the log code's printer data when
// the file's user code was taken.
void hand_over_identity(DriverContext* ctx, const WCHAR* installIni, const WCHAR* section) {
    uint32_t mask = JOB_MASK_IDENTITY;
    WCHAR stored[MAX_PATH] = {};
    if (ctx->work->installUserCodeSet == 0 &&
        StgIniReadString(section, TEXT("DefaultRst"), TEXT(""), stored, MAX_PATH, installIni) != 0) {
        PrnResolveDriverRelativePath(stored, MAX_PATH, ctx);
        WCHAR code[kUserCodeCch];
        if (read_installer_user_code(stored, ctx, code)) {
            set_text(ctx, ITEM_qdmUserCode, code);
            OptSetItemValue(ctx, ITEM_qdmPrintLog, 0);
            mask |= 0x0001;
        }
    }
    PrnSendJobItems(ctx, mask);
    PrnSaveJobItemsToPrinterData(ctx, mask);
    PrnClearReadOnly(installIni);
    PrnWriteDrvInstSet(installIni, section, 1);
    if ((mask & 0x0001) != 0) {
        for (uint16_t id : {ITEM_qdmLogCodeUse, ITEM_qdmLogCode}) {
            ItemRecord* item = OptFindItem(ctx, id);
            if (item != nullptr) PrnWriteItemNamedPrinterData(ctx->printer, ctx, item);
        }
    }
}

// The refresh and its marks in the settings INI and printer data.
void refresh_and_mark(DriverContext* ctx) {
    PrnRefreshPresetList(ctx, 0);
    const WCHAR* settings = OptGetSettingsIniPath(ctx);
    if (StgHasDriveLetter(settings)) StgIniWriteString(StgGetPrinterSectionName(ctx), kPresetRefresh, TEXT("1"), settings);
    const DWORD one = 1;
    StgWritePrinterDataBinary(ctx->printer, &one, sizeof one, kPresetRefresh);
}

}  // namespace

BOOL PrnApplyInstallDefaults(uint32_t flags, DriverContext* ctx, uint32_t batch) {
    if (ctx == nullptr || ctx->work == nullptr) return FALSE;
    WCHAR installIni[MAX_PATH], section[MAX_PATH];
    lstrcpynW(installIni, PrnGetInstallIniPath(ctx), MAX_PATH);
    printer_section(ctx, section);
    const BOOL keys = PrnContextInstallIniHasKeys(ctx);
    const BOOL terminalServer = StgQueryTerminalServer(ctx->printer);
    if (!keys && !(batch == 1 && terminalServer && installIni[0] != 0 &&
                   StgIniReadInt(section, TEXT("BatchInstallDone"), 0, installIni) != 0))
        return FALSE;

    WCHAR name[MAX_PATH] = {};
    auto* saved = static_cast<uint8_t*>(OptAllocZeroed(VALUE_BLOCK_SIZE));
    if (saved == nullptr) return FALSE;
    const BOOL found = terminalServer && !keys ? StgGetDefaultRestoreFile(name, ctx) : PrnGetInstallIniDefaultRst(name, ctx);
    if (!found || name[0] == 0) {
        PrnCopyPrinterSettingsKeys(ctx, 4, nullptr);
        GlobalFree(saved);
        return FALSE;
    }

    WCHAR file[MAX_PATH];
    lstrcpyW(file, name);
    PrnResolveDriverRelativePath(file, MAX_PATH, ctx);
    WCHAR language[MAX_PATH];
    lstrcpynW(language, StgGetLanguageSectionName(ctx), MAX_PATH);
    BOOL result = FALSE;
    if (language[0] != 0 && PrnIsRestoreFileUsable(file)) {
        std::memcpy(saved, ctx->values, VALUE_BLOCK_SIZE);
        KeptIdentity kept{};
        keep_identity(ctx, &kept);
        PrnImportDefaultRestoreValues(file, language, ctx);
        restore_identity_texts(ctx, kept);
        result = PrnImportDefaultRestoreLists(file, language, flags | 0x100, ctx);
        if (!result) {
            std::memcpy(ctx->values, saved, VALUE_BLOCK_SIZE);
        } else {
            restore_identity_modes(ctx, kept);
            PrnCopyPrinterSettingsKeys(ctx, 3, file);
        }
    } else {
        PrnCopyPrinterSettingsKeys(ctx, 4, nullptr);
    }
    GlobalFree(saved);

    if (result) {
        PrnImportFreeSizesFromRestore(file, language, ctx);
        PrnImportStampsFromRestore(file, language, ctx);
        if (installIni[0] != 0) hand_over_identity(ctx, installIni, section);
    }
    if (installIni[0] != 0 && StgFileExists(installIni)) {
        PrnClearReadOnly(installIni);
        PrnIniWriteKeepTime(section, TEXT("BatchInstallDone"), TEXT("1"), installIni);
        PrnMarkBatchInstallDone(OptGetSettingsIniPath(ctx), section, 1, TRUE, ctx);
        PrnIniWriteKeepTime(section, TEXT("DefaultRstName"), name, installIni);
        PrnIniWriteKeepTime(section, TEXT("DefaultRst"), nullptr, installIni);
    }
    return result;
}

BOOL PrnImportDefaultRestoreValues(const WCHAR* file, const WCHAR* section, DriverContext* ctx) {
    (void)section;
    if (file == nullptr || ctx == nullptr || ctx->work == nullptr) return TRUE;
    StgImportRestoreFile(ctx->printer, file, RST_CLASS_MODEL_TEXT, ctx);
    PrnImportModelTextItems(file, RST_CLASS_MODEL_TEXT, ctx);
    OptSetItemValue(ctx, ITEM_qdmPresentUIMode, OptGetItemValue(ctx, ITEM_qdmUIModeChange, nullptr) != 0 ? 1 : 0);
    return TRUE;
}

BOOL PrnImportFreeSizesFromRestore(const WCHAR* file, const WCHAR* section, DriverContext* ctx) {
    if (file == nullptr || section == nullptr || ctx == nullptr || ctx->work == nullptr) return TRUE;
    // The option model has FREE_SIZE_COUNT user sizes; a larger count in
    // the file names sections nothing reads.
    const int32_t n = static_cast<int32_t>(StgIniReadInt(section, TEXT("FreeSizeCount"), 0, file));
    for (int32_t i = 0; i < n && i < static_cast<int32_t>(FREE_SIZE_COUNT); ++i) {
        WCHAR sizeSection[MAX_PATH];
        StgFormatFreeSizeSection(sizeSection, MAX_PATH, static_cast<uint32_t>(i), ctx);
        if (sizeSection[0] == 0) continue;
        set_text(ctx, ITEM_wdmFreeSizeName, TEXT(""));
        for (uint16_t id : {ITEM_wdmFreeSizeWidth, ITEM_wdmFreeSizeLength, ITEM_wdmFreeSizeTray, ITEM_wdmFreeSizeOrient})
            OptSetItemValue(ctx, id, 0);
        if (StgTransferNamedSection(ctx, file, sizeSection, RST_CLASS_SIZE, TRUE))
            StgSaveFreeSize(ctx, static_cast<uint32_t>(i));
    }
    return TRUE;
}

BOOL PrnImportStampsFromRestore(const WCHAR* file, const WCHAR* section, DriverContext* ctx) {
    if (file == nullptr || section == nullptr || ctx == nullptr || ctx->work == nullptr) return TRUE;
    // Stamps lie below the working stamp's own section.
    int32_t n = static_cast<int32_t>(StgIniReadInt(section, TEXT("StampCount"), 0, file));
    if (n <= 0) return TRUE;
    if (n > static_cast<int32_t>(STAMP_WORKING_INDEX)) n = static_cast<int32_t>(STAMP_WORKING_INDEX);
    if (StgGetStampCount(ctx) < n) StgSetStampCount(ctx, n);
    const int64_t current = OptGetItemValue(ctx, ITEM_qdmWmID, nullptr);
    for (int32_t i = 0; i < n; ++i) {
        WCHAR stampSection[MAX_PATH];
        StgFormatStampSection(stampSection, MAX_PATH, static_cast<uint32_t>(i), ctx);
        if (stampSection[0] == 0) continue;
        StgTransferNamedSection(ctx, file, stampSection, RST_CLASS_STAMP, TRUE);
        StgSaveStamp(ctx, static_cast<uint32_t>(i));
    }
    OptSetItemValue(ctx, ITEM_qdmWmID, current);
    return TRUE;
}

BOOL PrnRefreshPresetList(DriverContext* ctx, uint32_t ask) {
    if (ctx == nullptr || ctx->work == nullptr) return FALSE;
    if ((ask & 0xFF) != 0) {
        // Asked with no lock held: the settings mutex is never kept while a
        // message waits for the user.
        uint32_t drops = 0;
        if (StgCountPresetsToDrop(ctx, &drops) && drops != 0 &&
            PgAskOkCancel(ctx, nullptr, PRN_MSG_PRESETS_DROPPED) != IDOK)
            return FALSE;
    }
    return StgRefreshPresetList(ctx, nullptr);
}

BOOL PrnRefreshPresetsAfterPackage(DriverContext* ctx, uint32_t mode) {
    if (ctx == nullptr || ctx->work == nullptr) return TRUE;
    WCHAR settings[MAX_PATH], section[MAX_PATH];
    lstrcpynW(settings, OptGetSettingsIniPath(ctx), MAX_PATH);
    lstrcpynW(section, StgGetPrinterSectionName(ctx), MAX_PATH);
    if (!StgHasDriveLetter(settings)) return TRUE;
    const uint32_t packDone = StgIniReadInt(section, TEXT("PackInstallDone"), 0, settings) & 0xFF;
    if (mode == PRN_PRESET_REFRESH_DEVICE_OPEN && packDone == 1) return TRUE;
    if (mode == PRN_PRESET_REFRESH_DOCUMENT && (OptGetItemValue(ctx, ITEM_qdmBiDirect, nullptr) == 1 || packDone == 1))
        mode = PRN_PRESET_REFRESH_COMMITTED;
    if (StgIniReadInt(section, kPresetRefresh, 0, settings) != 0) return TRUE;
    const BOOL terminalServer = StgQueryTerminalServer(ctx->printer);
    switch (mode) {
        case PRN_PRESET_REFRESH_DOCUMENT:
            if (terminalServer) break;
            ctx->work->presetRefreshRunning = 1;
            PgShowMessage(ctx, nullptr, PRN_MSG_PRESET_REFRESH, MB_ICONINFORMATION, MB_OK);
            ctx->work->acceptFlag = 0;
            PgRunSubDialog(ctx, 4, PRN_PRESET_REFRESH_DIALOG, nullptr);
            ctx->work->presetRefreshRunning = 0;
            if (ctx->work->acceptFlag == 1) {
                StgSaveItems(ctx->printer, ctx, 2, 0);
                refresh_and_mark(ctx);
            }
            break;
        case PRN_PRESET_REFRESH_COMMITTED:
            refresh_and_mark(ctx);
            break;
        case PRN_PRESET_REFRESH_DEVICE_OPEN:
            if (terminalServer) break;
            PgShowMessage(ctx, nullptr, PRN_MSG_PRESET_REFRESH, MB_ICONINFORMATION, MB_OK);
            refresh_and_mark(ctx);
            break;
        default:
            break;
    }
    return TRUE;
}

BOOL PrnExportDeviceSetupToDefaultRst(DriverContext* ctx) {
    if (ctx == nullptr || ctx->work == nullptr) return FALSE;
    WCHAR file[MAX_PATH] = {};
    if (!PrnGetModelDefaultRst(file, ctx)) return TRUE;
    PrnResolveDriverRelativePath(file, MAX_PATH, ctx);
    if (!StgHasDriveLetter(file)) return TRUE;
    WCHAR language[MAX_PATH];
    lstrcpynW(language, StgGetLanguageSectionName(ctx), MAX_PATH);
    StgWriteRestoreHeader(file, nullptr, ctx, language, nullptr, FALSE);
    StgTransferItemRange(file, RST_EXPORT | RST_CLASS_MODEL_TEXT, ctx, language, 10001, 10434);
    StgTransferItemRange(file, RST_EXPORT | RST_CLASS_MODEL_TEXT, ctx, language, 1453, 1543);
    return TRUE;
}

BOOL PrnTransferModelSettingsFile(HANDLE printer, const WCHAR* file, DWORD flags, DriverContext* ctx) {
    (void)file;
    if (ctx == nullptr || ctx->work == nullptr) return FALSE;
    WCHAR target[MAX_PATH] = {};
    StgBuildCommonSettingsPath(target, MAX_PATH, RST_MODEL_TEXT_FILE_NAME, ctx);
    if (target[0] == 0) return FALSE;
    // Only the driver-wide kinds write under the driver's name.
    const bool driverSection = (flags & ~static_cast<DWORD>(RST_EXPORT | RST_SILENT)) == 0;
    WCHAR printerName[MAX_PATH];
    lstrcpynW(printerName, ctx->work->printerName, MAX_PATH);
    if (driverSection) lstrcpynW(ctx->work->printerName, OptGetDriverName(ctx), MAX_PATH);
    const BOOL result = StgExportRestoreFile(printer != nullptr ? printer : ctx->printer, target,
                                             flags | RST_FIXED_SECTION | RST_EXPORT, ctx);
    if (driverSection) lstrcpynW(ctx->work->printerName, printerName, MAX_PATH);
    return result;
}
