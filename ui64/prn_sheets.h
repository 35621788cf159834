// The printer interface library's property sheets: the control glue the
// page engine leans on, committing sheet changes and the write-back, the
// document and device sheet callbacks and the printer properties, and the
// page engine's seams that the sheets call. Shares prn.h's conventions.
#pragma once

#include <cstdint>

#include "model/mdl_eval.h"
#include "model/mdl_features.h"
#include "prn.h"

// ================================================================ prn_control_glue.cpp
//
// Small services between a page control and the option model. Nothing here
// reports an error: a missing node, rule, judge, table row or control gives
// 0, false or null. Runs on the sheet's thread inside one context.

// The built-in page handler (PgSetInitialPageTexts), then each extension
// module's OnUiMessage in table order; the first non-zero answer, else 0.
int PrnOfferModuleUiMessage(DriverContext* ctx, DialogRecord* page, ControlRecord* control, uint32_t message,
                            uint64_t wParam, uint64_t lParam);

// Pictures and tips of drop-list choices (control 2937 only); 0 without a
// row. The greyed picture while the control's greyed bits are set.
uint16_t PrnLookupChoicePictureId(const ControlRecord* control, uint16_t choiceStringId);
uint16_t PrnLookupChoiceTipStringId(const ControlRecord* control, uint16_t choiceStringId);
// The button-label slot of the work area (0 none, 0xFFFF the engine's own
// alternative label): the label of the control's row, else 0.
constexpr uint16_t PRN_BUTTON_LABEL_ALTERNATIVE = 0xFFFF;
// The info header both printer sheets answer: their flags, the printer's
// name as title, this library's module and the sheets' icon. -1 without a
// header, else 1.
LONG PrnFillSheetInfoHeader(LPARAM lParam, LPWSTR title);
void PrnSelectButtonLabelString(DriverContext* ctx, const ControlRecord* control);
void PrnClearButtonLabelString(DriverContext* ctx);
uint16_t PrnGetButtonLabelString(const DriverContext* ctx);

// The choice value of a choice record (list features: its value; String:
// the first u16 of the string record; else 0). *rulesOut (may be null) :=
// the feature's ChoiceRule list, null when the value is 0 or there is none.
uint16_t PrnResolveControlValueNode(const ModelNode* node, const void* record, const ChoiceRule** rulesOut);
// Excluded (hidden) state: 0 without a node; 1 for control 2478; the
// feature's exclude judge, then for list features the choice's.
int PrnGetNodeExcludedState(DriverContext* ctx, const ModelNode* node, uint16_t value);
// Greyed state: what a module decides through event 3, else the grey
// judges; the control's stored state word is left as it was.
int PrnGetControlGreyState(DriverContext* ctx, DialogRecord* page, ControlRecord* control);
// A pair {1, item} of the code names an item written since the last refresh.
BOOL PrnJudgeUsesChangedItem(DriverContext* ctx, const JudgeCode* code);
BOOL PrnControlNeedsGreyRefresh(DriverContext* ctx, DialogRecord* page, ControlRecord* control);
BOOL PrnControlNeedsExcludedRefresh(DriverContext* ctx, ControlRecord* control);

// Lookup by window: the first page / control whose window is the handle
// (page null: every page in table order).
DialogRecord* PrnFindPageByWindow(const DriverContext* ctx, HWND window);
ControlRecord* PrnFindControlByWindow(const DriverContext* ctx, const DialogRecord* page, HWND window);

// Values bound to controls.
int64_t PrnGetItemUiValueBySymbol(DriverContext* ctx, uint16_t symbol, ItemRecord** itemOut);
int64_t PrnGetControlItemValue(DriverContext* ctx, const ControlRecord* control);
void PrnSetControlItemValue(DriverContext* ctx, ControlRecord* control, int64_t value);
// The text of the item of the first control with that id in any dialog;
// FALSE (out untouched) without such a control. out has room for the
// item's width.
BOOL PrnGetControlIdItemText(DriverContext* ctx, uint16_t controlId, WCHAR* out);
void PrnSetControlIdItemText(DriverContext* ctx, uint16_t controlId, const WCHAR* text);
// The summary text of an item's value (at most size characters with the
// terminator): list choices by string (a summary label in place of some),
// Booleans 370/371, numbers (lengths in dots as mm "%ld.%01d" or inches
// "%ld.%02d", decimal comma for the language) with the unit text, strings,
// and the stamp texts of items 117 and 118. A symbol without a feature node
// shows "" (nothing is summarised for it).
void PrnFormatItemValueText(DriverContext* ctx, uint16_t symbol, WCHAR* out, int32_t size);
// The fixed summary text of a stamp kind (1 text stamp, 2 image stamp, 3
// overlay; half-width katakana as the printer's own texts have them), null
// for any other kind.
const WCHAR* PrnGetStampKindText(int64_t kind);
// Authentication fields present, of those asked in `which`: bit 1 user
// name, 2 password, 4 network key in secure mode; 0 while authentication
// is off.
constexpr uint32_t PRN_AUTH_USER = 1;
constexpr uint32_t PRN_AUTH_PASSWORD = 2;
constexpr uint32_t PRN_AUTH_NETWORK_KEY = 4;
uint32_t PrnGetAuthFieldsMask(DriverContext* ctx, uint32_t which);

// Whether the control shows its lock text in place of its help text.
BOOL PrnUseAlternateHelpId(DriverContext* ctx, const ControlRecord* control);
// Alerts: the first rule whose judge holds; the action entry of an answer
// (its transactions run, the focus moved to its control when its dialog is
// in the table); answers the transactions' dialog id or 0.
const AlertRule* PrnFindFirstTrueRule(const AlertRule* first, DriverContext* ctx);
uint16_t PrnRunRuleAlertEntry(const ModelNode* node, const AlertRule* rule, uint16_t answer, DriverContext* ctx);
uint16_t PrnRunAlertAnswer(const AlertRule* rule, uint16_t answer, DriverContext* ctx);
// Third judges: value 0 the feature's, else the ChoiceRule's; 0 without.
int PrnEvalControlThirdJudge(const ModelNode* node, uint16_t value, DriverContext* ctx);
int PrnEvalThirdJudge(const FeatureRules* rules, uint16_t value, DriverContext* ctx);
// While a window of class "LegacyDraw 8.0" or "LegacyDraw 9.0" exists,
// every child of the dialog gets its class's window procedure back.
void PrnRestoreHostWindowProcs(DriverContext* ctx, HWND dialog);
// The names the page engine and the feature pages use for three landed
// services: PrnSaveQualitySlot (the quality set of "QualityList<slot>" and
// its "Name" key), qdmPropertyType := 1 and the byte of qdmBiDirect.
BOOL PrnSaveQualitySetSlot(DriverContext* ctx, int32_t slot);
BOOL PrnSetPropertyType(DriverContext* ctx);
uint8_t PrnGetBiDirect(const DriverContext* ctx);

// ================================================================ prn_sheet_commit.cpp
//
// Committing sheet changes and writing the settings back. Each answers 1
// unless it says otherwise; nothing is reported to the user.

// sheetCommitted := 1; the job settings applied (the answer); the values
// become the context's initial values; the identity fields (0x389F) read
// back from the job-control component; qdmPresentUIMode put back. Then the
// host is told (CPSFUNC_SET_RESULT, 0, 1): the device sheet publishes the
// printer first (SetPrinterW level 7), the document sheet tells it only
// with DM_UPDATE or DM_COPY. 0 without a work area.
BOOL PrnCommitSheetChanges(DriverContext* ctx);
// Device sheet: the network key sent (or cleared and sent empty outside
// secure mode), the preset refresh (mode 1) and PrnSaveDeviceSheetValues.
// Document sheet: the identity fields sent (6302), the user code fetched
// back, the preferences' font table stored (PrnSavePreferencesFontTable),
// PrnWriteBackDevmode (4); 0 when the table could not be stored.
BOOL PrnApplySheetJobSettings(DriverContext* ctx);
// Duplex the printer cannot print (the model refuses the public duplex the
// switch and type give: no duplex unit, or a paper or media it cannot turn)
// is put off as the job prints it: the switch off, the type 0 with the
// type's model follow-ups (the booklet switch), dmDuplex DMDUP_SIMPLEX.
// So a device mode handed back, by a sheet or without one, says what the
// job prints, and the next session's page shows it. Otherwise only dmDuplex
// is written from the switch and type. Nothing without a value block.
void PrnPutBlockedDuplexOff(DriverContext* ctx);
// The device mode and the items brought in line (kind) with blocked duplex
// put off (PrnPutBlockedDuplexOff), then the device items and font lists
// saved to printer data.
BOOL PrnSaveDevmodeAndPrinterData(DriverContext* ctx, int32_t kind);
BOOL PrnSaveDeviceSheetValues(DriverContext* ctx);
// The device mode and the items brought in line (kind) with blocked duplex
// put off, then PrnWriteBackAndSaveSections: the caller's output device mode and the
// INI-stored items of sections 3 and 1.
BOOL PrnWriteBackDevmode(DriverContext* ctx, int32_t kind);
BOOL PrnWriteBackDocumentDevmode(DriverContext* ctx);
BOOL PrnWriteBackAndSaveSections(DriverContext* ctx);
// With the network-key bit of authMask (secure mode and a key) the key is
// sent; otherwise the item, the component's field, the context's text
// buffer and the window of control 2988 of dialog 4019 are emptied. Then
// secure mode := 0 while authentication is off. The component must be
// connected.
void PrnSendNetworkKeyIfSecure(DriverContext* ctx, uint32_t authMask);
// SetPrinterW level 7, no object GUID, DSPRINT_UPDATE; the answer is not used.
void PrnPublishPrinter(HANDLE printer);

// ================================================================ prn_document_sheet.cpp, prn_device_sheet.cpp
//
// The sheet callbacks (PrnDocumentPropertySheets with a PROPSHEETUI_INFO
// lands in PrnRunDocumentSheetReason) and the printer properties.

// qdmCallSrc and qdmOSKind as the document properties set them for fMode
// (the shell's own user defaults count on Windows 2000 SP4 only), and
// qdmNoPermission (prn_docprops.cpp).
void PrnSetDocumentCallEnvironment(DriverContext* ctx, DWORD fMode);
// The installer's hand-over in the user-code INI ("QM00T170.ini" of the
// common settings directory, the printer's section): "QumaInstDone" 1 sets
// qdmLanguageID from "DispLang"; 0 derives the locale defaults
// (PrnApplyInstallLocaleDefaults); anything else does nothing.
void PrnTakeInstallerHandOver(DriverContext* ctx);
// The bidirectional markers of the sheets: trays are pending while the
// bidi-on state holds and the ex flag is not set.
BOOL PrnAreDeviceTraysPending(DriverContext* ctx);

// ================================================================ prn_bidi.cpp, prn_install_restore.cpp
//
// Steps of the set-up and device-communication work that the sheets call.

// The device-default trays applied once already (printer data "BidiExFlag").
BOOL PrnIsBidiExFlagSet(DriverContext* ctx);
BOOL PrnSetBidiExFlag(DriverContext* ctx);
void PrnApplyDeviceDefaultTrays(DriverContext* ctx);
// The printer's installed options asked through the modules (owner window
// or null).
BOOL PrnQueryDeviceThroughModules(DriverContext* ctx, HWND owner);
// Presets refreshed after a package installation: mode 0 document sheets, 1
// after an applied device sheet or committed changes, 2 device sheets opening.
BOOL PrnRefreshPresetsAfterPackage(DriverContext* ctx, uint32_t mode);
BOOL PrnExportDeviceSetupToDefaultRst(DriverContext* ctx);

// ================================================================ prn_install_locale.cpp
//
// The install-time locale values of the user-code INI ("QM00T170.ini" of
// the common settings directory, the printer's section).

struct PrnInstallLocale {
    uint8_t userCodeOn;        // "UserCode" -> qdmLogCodeUse
    uint8_t userCodeFixed;     // "UserCodeFIX" -> qdmUserCodeFIX
    WCHAR userCode[9];         // "UserCodeString" -> qdmLogCode
    uint16_t displayLanguage;  // "DispLang": language row (0 "jp", 1 "us", ...)
    uint16_t defaultPaper;     // "DefPaper": 1 Letter, 9 A4
    uint16_t displayUnit;      // "DefUnit": 0 0.1 mm, 1 0.01 inch
    uint16_t localeClass;      // 1, 2 or 5 (the country code's first digit), else 0
};
// The installer's values into *out when "QumaInstDone" reads 0 and
// "DispLang" is present; then "QumaInstDone" := 1. FALSE (nothing changed)
// otherwise, also without the file.
BOOL PrnTakeInstallerLocaleValues(DriverContext* ctx, PrnInstallLocale* out);
// Paper, unit and class by the user's locale; the display language of the
// driver's help file. 1.
BOOL PrnDeriveLocaleDefaults(DriverContext* ctx, PrnInstallLocale* out);
// The installer's values taken over (user code items set), or derived and
// written back ("DispLang", "DefPaper", "DefUnit"); the driver's language
// overrides the display language (its Japanese row also A4 and 0.1 mm); a
// model of driver type 0 always has A4. Then qdmLanguageID,
// qdmDspLanguageID, qdmLocaleID, qdmDspUnit and dmPaperSize are set.
void PrnApplyInstallLocaleDefaults(DriverContext* ctx);
// The key is present (read with the default 0x7FFF) and not 0.
BOOL PrnIniKeyIsSet(const WCHAR* file, const WCHAR* section, const WCHAR* key);

// ================================================================ pages/pg_dispatch.cpp, pages/pg_sheet_pages.cpp
//
// The page engine's side of the sheets: its built-in page handler, which
// sets the first texts of pages 1003 and 1011 on their WM_INITDIALOG and
// always answers 0, and the sheet's pages.

int PgSetInitialPageTexts(DriverContext* ctx, DialogRecord* page, ControlRecord* control, uint32_t message,
                          uint64_t wParam, uint64_t lParam);
// Sheet flags of the page adder.
constexpr uint32_t PG_SHEET_DOCUMENT = 1;
constexpr uint32_t PG_SHEET_DEVICE = 2;
// Adds an engine page for every dialog of the sheet's kind (flags) whose
// feature is not switched off, in table order, through the host's function
// kept in the work area; acceptFlag := 0. Answers the pages the host took
// (0 when every page is off), -1 without a context, work area, host
// function or host handle. Tests may put their own page adder in place.
typedef int32_t (*PgAddSheetPagesFn)(DriverContext* ctx, PPROPSHEETUI_INFO info, uint32_t sheetFlags);
int32_t PgAddSheetPages(DriverContext* ctx, PPROPSHEETUI_INFO info, uint32_t sheetFlags);
void PgOverrideAddSheetPages(PgAddSheetPagesFn fn);
