// The driver package's default user lists carried from the model INI into
// a printer's settings INI: the full migration for a new settings file or
// one of another major version, the batch installation's version stamp and
// user sizes with the model INI's batch mark, and the repair of user-size
// and stamp lists that have entries with missing values.
//
// Values are copied as text, exactly as read. No lock is taken and no
// message is shown.

#include "prn_migrate.h"

#include <iterator>

#include "option/opt_item_types.h"
#include "option/opt_modules.h"
#include "prn_user_lists.h"
#include "settings/stg_user_lists.h"
#include "wcrt.h"

namespace {

constexpr DWORD kValueCch = MAX_PATH;
constexpr DWORD kKeyCch = 40;
constexpr WCHAR kBatchSection[] = TEXT("BatchInstallDone");

constexpr uint16_t kSizeItems[] = {ITEM_wdmFreeSizeName, ITEM_wdmFreeSizeWidth, ITEM_wdmFreeSizeLength,
                                   ITEM_wdmFreeSizeTray, ITEM_wdmFreeSizeOrient};
constexpr uint16_t kStampItems[] = {
    ITEM_qdmWmKind,        ITEM_wdmWmOpaque,  ITEM_wdmWmUnit,        ITEM_wdmWmDensity,
    ITEM_wdmWmEffect,      ITEM_wdmWmPosi,    ITEM_wdmWmPosiTile,    ITEM_wdmWmPage,
    ITEM_wdmWmStartPage,   ITEM_wdmWmEndPage, ITEM_wdmWmAngle,       ITEM_qdmWmID,
    ITEM_wdmWmFontName,    ITEM_wdmWmFontPoint, ITEM_wdmWmColor,     ITEM_wdmWmColorR,
    ITEM_wdmWmColorG,      ITEM_wdmWmColorB,  ITEM_wdmWmFontStyle,   ITEM_wdmWmFontScale,
    ITEM_wdmWmChar,        ITEM_wdmWmImage,   ITEM_wdmWmCharName,    ITEM_wdmWmImageName,
    ITEM_wdmWmFont,        ITEM_wdmWMPrinterStamp2PlanePrint, ITEM_wdmWMFuncSelectOrder,
};
static_assert(std::size(kStampItems) == 27);

const WCHAR* language_of(DriverContext* ctx, WCHAR (&dst)[16]) {
    lstrcpynW(dst, ctx != nullptr && ctx->work != nullptr ? StgGetLanguageSectionName(ctx) : TEXT(""), 16);
    return dst;
}

void read(const WCHAR* file, const WCHAR* section, const WCHAR* key, WCHAR (&dst)[kValueCch]) {
    dst[0] = 0;
    StgIniReadString(section, key, TEXT(""), dst, kValueCch, file);
}

// value written into key of section of target. A value the target holds
// already is not written again: the target may be the machine's shared
// settings INI, which a run for one user must not rewrite with what it
// holds. With onlyAbsent a key the target holds is never written, whatever
// its value (a user's entry fills what the shared file lacks and keeps
// what someone set there).
void put(const WCHAR* target, const WCHAR* section, const WCHAR* key, const WCHAR* value, bool onlyAbsent) {
    if (onlyAbsent)
        StgIniWriteAbsentString(section, key, value, target);
    else
        StgIniWriteChangedString(section, key, value, target);
}

// key of section copied from source to target as read (empty included,
// unless onlyFilled).
void copy_key(const WCHAR* source, const WCHAR* target, const WCHAR* section, const WCHAR* key, bool onlyFilled,
              bool onlyAbsent) {
    WCHAR value[kValueCch];
    read(source, section, key, value);
    if (!onlyFilled || value[0] != 0) put(target, section, key, value, onlyAbsent);
}

void copy_count(const WCHAR* source, const WCHAR* target, const WCHAR* language, const WCHAR* key, uint32_t limit,
                bool onlyAbsent, int32_t* count) {
    const int32_t n = StgBoundCount(static_cast<INT>(StgIniReadInt(language, key, 0, source)), limit);
    WCHAR text[16];
    swprintf_s(text, std::size(text), TEXT("%d"), n);
    put(target, language, key, text, onlyAbsent);
    // Filling, the list is as long as the target says: an entry someone
    // deleted from it is not brought back.
    const int32_t held = StgBoundCount(static_cast<INT>(StgIniReadInt(language, key, 0, target)), limit);
    *count = onlyAbsent && held < n ? held : n;
}

template <size_t N>
void copy_list(DriverContext* ctx, const WCHAR* source, const WCHAR* target, const WCHAR* language,
               const WCHAR* countKey, uint32_t limit, const WCHAR* sectionFormat, const uint16_t (&items)[N],
               bool onlyAbsent) {
    int32_t count = 0;
    copy_count(source, target, language, countKey, limit, onlyAbsent, &count);
    for (int32_t i = 0; i < count; ++i) {
        WCHAR section[kKeyCch];
        if (swprintf_s(section, kKeyCch, sectionFormat, i, language) < 0) continue;
        copy_key(source, target, section, TEXT("RstVersion"), true, onlyAbsent);
        // Only the keys the model INI fills: a built-in entry names a few
        // of its items (a stamp its kind and texts), and a key it leaves
        // out keeps the value the settings INI holds for it. Copied empty,
        // it would wipe that value in the machine's shared list at every
        // migration (a terminal-server user's entry runs one).
        for (uint16_t item : items) {
            const WCHAR* name = OptGetItemName(ctx, item);
            if (name != nullptr && name[0] != 0) copy_key(source, target, section, name, true, onlyAbsent);
        }
    }
}

void raise_list_copy(DriverContext* ctx, const WCHAR* source, const WCHAR* target, int32_t keepCount) {
    ModuleEventCopyLists record{source, target, keepCount};
    OptBroadcastModuleEvent(ctx, OPT_EVENT_COPY_LANGUAGE_LISTS, &record);
}

// An item's value in section of file is empty (absent included).
bool empty_value(DriverContext* ctx, const WCHAR* file, const WCHAR* section, uint16_t item) {
    const WCHAR* name = OptGetItemName(ctx, item);
    if (name == nullptr || name[0] == 0) return false;
    WCHAR value[kValueCch];
    read(file, section, name, value);
    return value[0] == 0;
}

bool sizes_incomplete(DriverContext* ctx, const WCHAR* ini) {
    for (uint32_t i = 0; i < StgGetFreeSizeCount(ctx); ++i) {
        WCHAR section[kKeyCch];
        StgFormatFreeSizeSection(section, kKeyCch, i, ctx);
        for (uint16_t item : kSizeItems)
            if (item != ITEM_wdmFreeSizeName && empty_value(ctx, ini, section, item)) return true;
    }
    return false;
}

bool stamp_incomplete(DriverContext* ctx, const WCHAR* ini, uint32_t index) {
    WCHAR section[kKeyCch];
    StgFormatStampSection(section, kKeyCch, index, ctx);
    WCHAR kindText[kValueCch];
    kindText[0] = 0;
    if (const WCHAR* name = OptGetItemName(ctx, ITEM_qdmWmKind)) read(ini, section, name, kindText);
    const int kind = _wtoi(kindText);
    for (uint16_t item : kStampItems) {
        // Only what a stamp section carries can be missing from one: an
        // item outside the stamp class is never written there.
        const ItemRecord* record = OptFindItem(ctx, item);
        if (record == nullptr || (record->flags & ITEM_IN_STAMP_MASK) == 0) continue;
        const bool textItem = item == ITEM_wdmWmChar || item == ITEM_wdmWmCharName;
        const bool imageItem = item == ITEM_wdmWmImage || item == ITEM_wdmWmImageName;
        if (textItem && kind != 1) continue;
        if (imageItem && kind != 2) continue;
        if (empty_value(ctx, ini, section, item)) return true;
    }
    return false;
}

// The settings INI's stamp index loaded over the model's values in the
// items: a key that is missing or empty leaves the model's value (numbers
// are left alone by the import; texts are put back here).
void overlay_stamp(DriverContext* ctx, const WCHAR* ini, uint32_t index) {
    static constexpr uint16_t kTextItems[] = {ITEM_wdmWmChar,      ITEM_wdmWmImage, ITEM_wdmWmCharName,
                                              ITEM_wdmWmImageName, ITEM_wdmWmFont,  ITEM_wdmWmFontName};
    WCHAR section[kKeyCch];
    StgFormatStampSection(section, kKeyCch, index, ctx);
    WCHAR kept[std::size(kTextItems)][kValueCch];
    bool keep[std::size(kTextItems)] = {};
    for (size_t t = 0; t < std::size(kTextItems); ++t) {
        const ItemRecord* item = OptFindItem(ctx, kTextItems[t]);
        if (item == nullptr || !empty_value(ctx, ini, section, kTextItems[t])) continue;
        WCHAR text[1024];
        text[0] = 0;
        OptGetItemText(ctx, item, text);
        lstrcpynW(kept[t], text, kValueCch);
        keep[t] = true;
    }
    StgLoadStamp(ctx, index);
    for (size_t t = 0; t < std::size(kTextItems); ++t)
        if (keep[t]) OptSetItemText(ctx, OptFindItem(ctx, kTextItems[t]), kept[t]);
}

BOOL migrate_user_lists(const WCHAR* target, const WCHAR* source, DriverContext* ctx, bool onlyAbsent) {
    if (ctx == nullptr || ctx->work == nullptr || target == nullptr || source == nullptr) return FALSE;
    BOOL missing = FALSE;
    const bool migrate = !StgFileExists(target) || PrnIsRstVersionMajorChanged(target, &missing, ctx);
    if (!migrate) {
        raise_list_copy(ctx, source, target, onlyAbsent ? OPT_COPY_LISTS_ONLY_ABSENT : 1);
        return TRUE;
    }
    WCHAR language[16];
    language_of(ctx, language);
    if (OptGetPrinterName(ctx)[0] == 0 || language[0] == 0) return FALSE;
    copy_list(ctx, source, target, language, TEXT("FreeSizeCount"), FREE_SIZE_COUNT, TEXT("FreeSize%d%s"), kSizeItems,
              onlyAbsent);
    copy_list(ctx, source, target, language, TEXT("StampCount"), STAMP_WORKING_INDEX, TEXT("Stamp%d%s"), kStampItems,
              onlyAbsent);
    raise_list_copy(ctx, source, target, onlyAbsent ? OPT_COPY_LISTS_ONLY_ABSENT : 0);
    for (const WCHAR* key :
         {TEXT("RstVersion"), TEXT("bIsBIDISupportForQUMAModel"), TEXT("bIsBIDISupportForQUMAFont"), TEXT("bIsBIDISupportForQUMA")})
        copy_key(source, target, language, key, false, onlyAbsent);
    return TRUE;
}

BOOL apply_batch_user_sizes(const WCHAR* target, const WCHAR* modelIni, DriverContext* ctx, bool onlyAbsent);

BOOL migrate_model_settings(HANDLE printer, uint16_t versionOnly, DriverContext* ctx, uint16_t intoContextIni,
                            bool onlyAbsent);

}  // namespace

const WCHAR* PrnGetBatchInstallSection() { return kBatchSection; }

BOOL PrnMigrateUserLists(const WCHAR* target, const WCHAR* source, DriverContext* ctx) {
    return migrate_user_lists(target, source, ctx, false);
}

BOOL PrnCopyRestoreVersion(const WCHAR* target, const WCHAR* source, DriverContext* ctx) {
    WCHAR language[16];
    if (target == nullptr || source == nullptr || language_of(ctx, language)[0] == 0) return FALSE;
    copy_key(source, target, language, TEXT("RstVersion"), false, false);
    return TRUE;
}

BOOL PrnCopyPrinterInformation(const WCHAR* target, const WCHAR* source) {
    if (target != nullptr && source != nullptr)
        copy_key(source, target, TEXT("PrinterInformation"), TEXT("VORNEINFO"), false, false);
    return TRUE;
}

BOOL PrnApplyBatchUserSizes(const WCHAR* target, const WCHAR* modelIni, DriverContext* ctx) {
    return apply_batch_user_sizes(target, modelIni, ctx, false);
}

namespace {

BOOL apply_batch_user_sizes(const WCHAR* target, const WCHAR* modelIni, DriverContext* ctx, bool onlyAbsent) {
    WCHAR language[16];
    if (target == nullptr || modelIni == nullptr || language_of(ctx, language)[0] == 0) return FALSE;
    WCHAR rst[kValueCch];
    read(modelIni, language, TEXT("DefaultRst"), rst);
    if (rst[0] != 0 && rst[1] != TEXT(':')) PrnResolveDriverRelativePath(rst, MAX_PATH, ctx);
    if (rst[0] == 0) return FALSE;
    auto count = static_cast<int32_t>(StgIniReadInt(language, TEXT("FreeSizeCount"), 0, modelIni));
    for (int32_t i = 0; i < count && i < static_cast<int32_t>(FREE_SIZE_COUNT); ++i) {
        WCHAR section[kKeyCch];
        swprintf_s(section, kKeyCch, TEXT("FreeSize%d%s"), i, language);
        for (uint16_t item : kSizeItems) {
            const WCHAR* name = OptGetItemName(ctx, item);
            if (name == nullptr || name[0] == 0) continue;
            WCHAR value[kValueCch];
            read(rst, section, name, value);
            if (value[0] == 0) continue;
            if (onlyAbsent)
                StgIniWriteAbsentString(section, name, value, target);
            else
                StgIniWriteString(section, name, value, target);
        }
    }
    // The batch mark leaves the model INI's time as it was.
    FILETIME written{};
    bool haveTime = false;
    HANDLE file = CreateFileW(modelIni, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        haveTime = GetFileTime(file, nullptr, nullptr, &written) != FALSE;
        CloseHandle(file);
    }
    StgIniWriteString(kBatchSection, kBatchSection, TEXT("1"), modelIni);
    if (haveTime) {
        file = CreateFileW(modelIni, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            SetFileTime(file, nullptr, nullptr, &written);
            CloseHandle(file);
        }
    }
    return TRUE;
}

BOOL migrate_model_settings(HANDLE printer, uint16_t versionOnly, DriverContext* ctx, uint16_t intoContextIni,
                            bool onlyAbsent) {
    if (ctx == nullptr || ctx->work == nullptr) return TRUE;
    WCHAR source[MAX_PATH];
    source[0] = 0;
    PrnBuildModelIniPath(printer != nullptr ? printer : ctx->printer, source, nullptr);
    WCHAR target[MAX_PATH];
    target[0] = 0;
    if (intoContextIni == 1) {
        lstrcpynW(target, OptGetSettingsIniPath(ctx), MAX_PATH);
    } else if (ctx->model != nullptr && ctx->model->slots[MODEL_SLOT_SETTINGS_INI].text != nullptr) {
        StgBuildCommonSettingsPath(target, MAX_PATH, ctx->model->slots[MODEL_SLOT_SETTINGS_INI].text, ctx);
    }
    if (source[0] == 0 || target[0] == 0) return TRUE;
    if (versionOnly) {
        WCHAR mark[33];
        mark[0] = 0;
        StgIniReadString(kBatchSection, kBatchSection, TEXT(""), mark, 33, source);
        if (mark[0] != 0) return TRUE;  // a batch installation of this driver has run already
        PrnCopyRestoreVersion(target, source, ctx);
    } else {
        migrate_user_lists(target, source, ctx, onlyAbsent);
    }
    copy_key(source, target, TEXT("PrinterInformation"), TEXT("VORNEINFO"), false, onlyAbsent);
    apply_batch_user_sizes(target, source, ctx, onlyAbsent);
    return TRUE;
}

}  // namespace

BOOL PrnMigrateModelSettingsEx(HANDLE printer, uint16_t versionOnly, DriverContext* ctx, uint16_t intoContextIni) {
    return migrate_model_settings(printer, versionOnly, ctx, intoContextIni, false);
}

BOOL PrnFillCommonModelSettings(HANDLE printer, DriverContext* ctx) {
    return migrate_model_settings(printer, 0, ctx, 0, true);
}

BOOL PrnMigrateModelSettings(HANDLE printer, uint16_t versionOnly, DriverContext* ctx) {
    return PrnMigrateModelSettingsEx(printer, versionOnly, ctx, 0);
}

BOOL PrnRepairUserLists(DriverContext* ctx) {
    if (ctx == nullptr || ctx->work == nullptr) return FALSE;
    WCHAR ini[MAX_PATH];
    WCHAR model[MAX_PATH];
    WCHAR language[16];
    lstrcpynW(ini, OptGetSettingsIniPath(ctx), MAX_PATH);
    lstrcpynW(model, OptGetModelIniPath(ctx), MAX_PATH);
    if (ini[0] == 0 || model[0] == 0 || OptGetPrinterName(ctx)[0] == 0 || language_of(ctx, language)[0] == 0)
        return FALSE;

    if (sizes_incomplete(ctx, ini) && OptPushUndo(ctx)) {
        const int32_t modelCount = PrnGetModelFreeSizeCount(ctx);
        PrnSetFreeSizeCount(ctx, modelCount);
        for (int32_t i = 0; i < modelCount; ++i) {
            PrnApplyFreeSizeEntryBySlot(ctx, i);
            StgSaveFreeSize(ctx, static_cast<uint32_t>(i));
        }
        OptPopUndo(ctx, 1);
    }

    const int32_t count = StgGetStampCount(ctx) < 0 ? 0 : StgGetStampCount(ctx);
    const int32_t modelCount = PrnGetModelStampCount(ctx);
    bool incomplete = count < 1;
    for (int32_t i = 0; !incomplete && i < count; ++i) incomplete = stamp_incomplete(ctx, ini, static_cast<uint32_t>(i));
    if (incomplete && OptPushUndo(ctx)) {
        int32_t n = count;
        if (count < modelCount) {
            StgSetStampCount(ctx, modelCount);
            n = modelCount;
        }
        for (int32_t i = 0; i < n; ++i) {
            PrnLoadModelStamp(ctx, i < modelCount ? i : 0);
            overlay_stamp(ctx, ini, static_cast<uint32_t>(i));
            StgSaveStamp(ctx, static_cast<uint32_t>(i));
        }
        OptPopUndo(ctx, 1);
    }
    return TRUE;
}
