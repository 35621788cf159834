// The install-time locale values: what the installer left for a printer in
// the user-code INI ("QM00T170.ini" of the common settings directory, the
// printer's section), taken over once, or else derived from the user's
// locale and the driver's language and written back there; then applied to
// the option items.
//
// The user code ("UserCodeString") is read through the secrets pair: the
// installer may leave it in clear, the core keeps it sealed for the machine
// (a clear one is sealed where it is found). No lock, no messages; the
// results of the INI writes are not looked at.

#include <cstring>

#include "option/opt_checks.h"
#include "option/opt_public_devmode.h"
#include "prn_sheets.h"
#include "settings/stg_user_data.h"

namespace {

constexpr INT kAbsent = 0x7FFF;
constexpr uint16_t kJapaneseLanguageRow = 0;
constexpr uint16_t kLetter = 1;
constexpr uint16_t kA4 = 9;

bool user_code_ini(DriverContext* ctx, WCHAR* path) {
    path[0] = 0;
    StgBuildUserCodeIniPath(path, ctx);
    return path[0] != 0;
}

const WCHAR* section_of(DriverContext* ctx) {
    const WCHAR* name = OptGetPrinterName(ctx);
    return name != nullptr && name[0] != 0 ? name : nullptr;
}

void write_number(const WCHAR* section, const WCHAR* key, uint32_t value, const WCHAR* file) {
    WCHAR text[16];
    wsprintfW(text, TEXT("%u"), value);
    StgIniWriteString(section, key, text, file);
}

// The locale rule: the first digit of the user's country code 1, 2 or 5
// gives Letter and 0.01 inch, anything else A4 and 0.1 mm.
void apply_locale_rule(DriverContext* ctx, PrnInstallLocale* r, bool paperAndUnit) {
    r->localeClass = static_cast<uint16_t>(StgGetLocaleCountryDigit(ctx));
    if (!paperAndUnit) return;
    r->defaultPaper = r->localeClass != 0 ? kLetter : kA4;
    r->displayUnit = r->localeClass != 0 ? 1 : 0;
}

// The device mode's form name and paper geometry follow the paper the
// locale gave it.
void paper_follows(DriverContext* ctx, int16_t paper) {
    auto* dm = reinterpret_cast<DEVMODEW*>(OptGetValueBlock(ctx));
    if (dm == nullptr) return;
    OptSetSourcePaperGeometry(paper, ITEM_dmPaperSize, ctx, dm);
    OptSetOutputPaperGeometry(static_cast<int16_t>(OptGetItemValue(ctx, ITEM_qdmOutPaperSize, nullptr)),
                              ITEM_qdmOutPaperSize, ctx, dm);
    OptWritePaperFormName(ctx, dm);
}

}  // namespace

BOOL PrnIniKeyIsSet(const WCHAR* file, const WCHAR* section, const WCHAR* key) {
    const UINT v = StgIniReadInt(section, key, kAbsent, file);
    return v != static_cast<UINT>(kAbsent) && v != 0 ? TRUE : FALSE;
}

BOOL PrnTakeInstallerLocaleValues(DriverContext* ctx, PrnInstallLocale* out) {
    WCHAR path[MAX_PATH];
    const WCHAR* section = section_of(ctx);
    if (out == nullptr || section == nullptr || !user_code_ini(ctx, path) || !StgFileExists(path)) return FALSE;
    if (StgIniReadInt(section, TEXT("QumaInstDone"), kAbsent, path) != 0) return FALSE;
    if (StgIniReadInt(section, TEXT("DispLang"), kAbsent, path) == static_cast<UINT>(kAbsent)) return FALSE;
    PrnInstallLocale r{};
    r.userCodeOn = static_cast<uint8_t>(StgIniReadInt(section, TEXT("UserCode"), 0, path));
    r.userCodeFixed = static_cast<uint8_t>(StgIniReadInt(section, TEXT("UserCodeFIX"), 0, path));
    StgReadSecretIni(section, TEXT("UserCodeString"), r.userCode, 9, STG_SECRET_MACHINE, path);
    r.displayLanguage = static_cast<uint16_t>(StgIniReadInt(section, TEXT("DispLang"), 0, path));
    r.defaultPaper = static_cast<uint16_t>(StgIniReadInt(section, TEXT("DefPaper"), 0, path));
    r.displayUnit = static_cast<uint16_t>(StgIniReadInt(section, TEXT("DefUnit"), 0, path));
    *out = r;
    StgIniWriteString(section, TEXT("QumaInstDone"), TEXT("1"), path);
    return TRUE;
}

BOOL PrnDeriveLocaleDefaults(DriverContext* ctx, PrnInstallLocale* out) {
    if (out == nullptr) return TRUE;
    apply_locale_rule(ctx, out, true);
    out->displayLanguage = PrnGetHelpLanguageIndex(ctx);
    return TRUE;
}

void PrnApplyInstallLocaleDefaults(DriverContext* ctx) {
    if (ctx == nullptr || ctx->work == nullptr) return;
    WCHAR path[MAX_PATH];
    const WCHAR* section = section_of(ctx);
    const bool haveIni = section != nullptr && user_code_ini(ctx, path);
    PrnInstallLocale r{};
    if (PrnTakeInstallerLocaleValues(ctx, &r)) {
        OptSetItemValue(ctx, ITEM_qdmLogCodeUse, r.userCodeOn);
        OptSetItemText(ctx, OptFindItem(ctx, ITEM_qdmLogCode), r.userCode);
        OptSetEnvUserCodeFIX(ctx, r.userCodeFixed);
        apply_locale_rule(ctx, &r, false);
    } else {
        PrnDeriveLocaleDefaults(ctx, &r);
        if (haveIni) {
            write_number(section, TEXT("DispLang"), r.displayLanguage, path);
            write_number(section, TEXT("DefPaper"), r.defaultPaper, path);
            write_number(section, TEXT("DefUnit"), r.displayUnit, path);
        }
    }
    // The driver's own language wins; its Japanese row also means A4 and mm.
    const uint16_t driverLanguage = PrnGetHelpLanguageIndex(ctx);
    if (driverLanguage != r.displayLanguage) {
        r.displayLanguage = driverLanguage;
        if (driverLanguage == kJapaneseLanguageRow) {
            r.defaultPaper = kA4;
            r.displayUnit = 0;
        }
        if (haveIni) {
            write_number(section, TEXT("DispLang"), r.displayLanguage, path);
            if (driverLanguage == kJapaneseLanguageRow) {
                write_number(section, TEXT("DefPaper"), r.defaultPaper, path);
                write_number(section, TEXT("DefUnit"), r.displayUnit, path);
            }
        }
    }
    if (OptPublicModelNumber(ctx, MODEL_SLOT_DRIVER_TYPE) == 0) {
        r.defaultPaper = kA4;
        if (haveIni) write_number(section, TEXT("DefPaper"), r.defaultPaper, path);
    }
    OptSetItemValue(ctx, ITEM_qdmLanguageID, r.displayLanguage);
    OptSetItemValue(ctx, ITEM_qdmDspLanguageID, r.displayLanguage);
    OptSetItemValue(ctx, ITEM_qdmLocaleID, r.localeClass);
    OptSetItemValue(ctx, ITEM_qdmDspUnit, r.displayUnit);
    OptSetItemValue(ctx, ITEM_dmPaperSize, r.defaultPaper);
    paper_follows(ctx, static_cast<int16_t>(r.defaultPaper));
}
