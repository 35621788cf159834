// Module 9's page messages: the job-type dialogs go to their own handler
// (fm_job_type.cpp); the other pages this module serves get small hooks,
// chosen by the page's dialog id:
//  - the version dialogs 1025 and 4027: the model INI's substitute version
//    ("common" / "DummyVersion") shown in place of wdmDriverVersion until
//    OK, and the version summary 3086;
//  - the initial-settings page 1010: the printer query before the options
//    dialog, the bidirectional refresh, the print-area warning, the
//    job-control language, the paper region's label, the user-ID paste
//    filter, the tray labels and their place on machine 140;
//  - the output tray names 1015: wdmPrintPostTrayNo follows the focused
//    name edit, the output-tray lists follow the names;
//  - the preset and basic pages 1001 and 1002: a tray or paper pick
//    refreshes the whole page;
//  - the finishing page 1004: the default button brings back the staple
//    and punch transactions while the default is locked.
//
// Reads the model INI, option items, the model's feature nodes and the
// clipboard (through the job-type paste filter); writes option items, the
// saved driver version of the engine's work area and the page's windows.
// Sheet thread only.

#include <algorithm>
#include <cstring>
#include <iterator>

#include "fm.h"
#include "model/mdl_eval.h"
#include "option/opt_devmode.h"
#include "option/opt_item_ids.h"
#include "option/opt_item_types.h"
#include "option/opt_public_devmode.h"
#include "option/opt_undo.h"
#include "option/option.h"
#include "pg_draw.h"
#include "prn.h"
#include "prn_sheets.h"
#include "prsht.h"
#include "settings/stg_bidi_query.h"
#include "settings/stg_job_control.h"
#include "settings/stg_ui_strings.h"

namespace {

// One message offered to a hook.
struct HookCall {
    DriverContext* ctx;
    DialogRecord* page;
    ControlRecord* control;  // null: a page-level message
    uint32_t message;
    uint64_t wParam;
    uint64_t lParam;

    // A WM_COMMAND from the control itself (the engine offers a page's
    // commands to every control of it).
    bool command_from_control() const {
        return control != nullptr && message == WM_COMMAND && LOWORD(wParam) == control->controlId;
    }
};

// ---------------------------------------------------------------- version dialogs 1025 and 4027

constexpr uint16_t kVersionSummary = 3086;
const WCHAR kVersionSection[] = TEXT("common");
const WCHAR kVersionKey[] = TEXT("DummyVersion");
constexpr DWORD kVersionCch = 9;  // 8 characters and the terminator

// The substitute in place of wdmDriverVersion; the real text kept in the
// work area (cleared first, so a cancelled earlier opening leaves nothing).
void show_substitute_version(DriverContext* ctx) {
    UiWorkArea* ui = PgGetUiWorkArea(ctx);
    if (ui == nullptr) return;
    std::memset(ui->savedDriverVersion, 0, sizeof ui->savedDriverVersion);
    WCHAR substitute[kVersionCch] = {};
    const WCHAR* ini = OptGetModelIniPath(ctx);
    if (ini != nullptr && ini[0] != 0)
        GetPrivateProfileStringW(kVersionSection, kVersionKey, TEXT(""), substitute, kVersionCch, ini);
    ItemRecord* item = OptFindItem(ctx, ITEM_wdmDriverVersion);
    const uint8_t* real = item != nullptr ? OptGetItemAddress(ctx, item) : nullptr;
    if (substitute[0] == 0 || real == nullptr) return;
    const size_t width = std::min<size_t>(ItemTypeWidth(item->type), sizeof ui->savedDriverVersion - 1);
    std::memcpy(ui->savedDriverVersion, real, width);
    OptSetItemText(ctx, item, substitute);
}

// OK: the real version back, the saved one cleared.
void restore_real_version(DriverContext* ctx) {
    UiWorkArea* ui = PgGetUiWorkArea(ctx);
    if (ui == nullptr || ui->savedDriverVersion[0] == 0) return;
    ItemRecord* item = OptFindItem(ctx, ITEM_wdmDriverVersion);
    uint8_t* value = item != nullptr ? OptGetItemAddress(ctx, item) : nullptr;
    if (value != nullptr) {
        const size_t width = ItemTypeWidth(item->type);
        std::memset(value, 0, width);
        std::memcpy(value, ui->savedDriverVersion, std::min(width, sizeof ui->savedDriverVersion - 1));
    }
    std::memset(ui->savedDriverVersion, 0, sizeof ui->savedDriverVersion);
}

int version_hook(const HookCall& h) {
    if (h.control == nullptr && h.message == WM_INITDIALOG) show_substitute_version(h.ctx);
    if (h.control == nullptr && h.message == WM_COMMAND && LOWORD(h.wParam) == IDOK) restore_real_version(h.ctx);
    if (h.control != nullptr && h.message == WM_PAINT && h.control->controlId == kVersionSummary)
        FmBuildSummaryText(h.ctx, h.page, h.control);
    return 0;
}

// ---------------------------------------------------------------- initial settings 1010

constexpr uint16_t kQueryButton = 2160;      // opens the printer options through its actions
constexpr uint16_t kRefreshButton = 2112;    // the printer's versions again, then the version summary
constexpr uint16_t kPrintAreaList = 2152;    // qdmExtPrintArea
constexpr uint16_t kUserCodeButton = 2570;
constexpr uint16_t kRegionCheckBox = 2877;   // qdmExtOutput2A4Fit, labelled by the paper region
constexpr uint16_t kUserIdEdit = 2241;       // qdmUserID
constexpr uint16_t kTrayGroup = 2159;        // the group box round the tray labels
constexpr uint16_t kTrayLabels[] = {2410, 2411, 2412, 2413, 2538, 2566, 2770, 2539, 2540};
constexpr uint16_t kMultiTrayLabel = 2411;
constexpr uint16_t kManualTrayLabel = 2540;
constexpr int32_t kMachineMultiTrayMoved = 140;  // the model whose multi-purpose label takes the manual tray's place
constexpr uint16_t kPrintAreaWarning = 10056;
constexpr uint16_t kMetricRegionLabel = 10100;
constexpr uint16_t kInchRegionLabel = 10101;
constexpr uint32_t kJobFieldUser = 1;        // StgReadJobFields: the user's fields
constexpr int32_t kLabelCch = 260;

// The options dialog opens only after the printer answered; a failed query
// keeps qdmBiDirect on, tells the user and consumes the click.
int query_before_options(const HookCall& h) {
    if (StgQueryDeviceWithUi(h.ctx, h.page->window)) return 0;
    const DWORD why = GetLastError();
    OptSetBiDirect(h.ctx);
    PrnShowBidiRefreshMessage(h.ctx, h.page->window, why);
    return 1;
}

// The printer's versions asked again; its answer is what the button's
// actions show, so a printer that does not answer is said so and the click
// consumed.
int refresh_versions(const HookCall& h) {
    const BOOL answered = PrnRefreshBidiWithProgress(h.ctx, h.page->window);
    const DWORD why = GetLastError();
    StgReadJobFields(h.ctx, kJobFieldUser);
    if (answered) return 0;
    PrnShowBidiRefreshMessage(h.ctx, h.page->window, why);
    return 1;
}

// A pick other than the bound value is warned of; the engine applies it.
int warn_print_area(const HookCall& h) {
    if (HIWORD(h.wParam) != CBN_SELCHANGE || h.control->window == nullptr) return 0;
    const LRESULT index = SendMessageW(h.control->window, CB_GETCURSEL, 0, 0);
    if (index < 0) return 0;
    const auto picked = static_cast<int64_t>(SendMessageW(h.control->window, CB_GETITEMDATA, static_cast<WPARAM>(index), 0));
    if (picked != PrnGetControlItemValue(h.ctx, h.control))
        PgShowMessage(h.ctx, h.page->window, kPrintAreaWarning, MB_ICONWARNING, MB_OK);
    return 0;
}

int send_job_language(const HookCall& h) {
    PrnJobControlConnect(h.ctx);
    PrnJobControlSetLanguage(h.ctx);
    PrnJobControlDisconnect(h.ctx);
    return 0;
}

void label_region(const HookCall& h) {
    if (h.control->window == nullptr || !IsWindowVisible(h.control->window)) return;
    WCHAR text[kLabelCch] = {};
    StgLoadUiString(h.ctx, OptIsInchPaperRegion(h.ctx) ? kInchRegionLabel : kMetricRegionLabel, text, kLabelCch, TRUE);
    SetWindowTextW(h.control->window, text);
}

void paint_tray_labels(const HookCall& h) {
    for (uint16_t id : kTrayLabels)
        if (ControlRecord* label = OptFindControl(h.ctx, h.page, id)) PgPaintTrayLabels(h.ctx, h.page, label, h.message);
}

// Machine 140: the multi-purpose tray's label goes where the manual tray's is.
void move_multi_tray_label(const HookCall& h) {
    if (OptPublicModelNumber(h.ctx, MODEL_SLOT_MACHINE_ID) != kMachineMultiTrayMoved || h.page->window == nullptr)
        return;
    HWND multi = GetDlgItem(h.page->window, kMultiTrayLabel);
    HWND manual = GetDlgItem(h.page->window, kManualTrayLabel);
    RECT place{};
    if (multi == nullptr || manual == nullptr || !GetWindowRect(manual, &place)) return;
    FmScreenToClientRect(h.page->window, &place);
    MoveWindow(multi, place.left, place.top, place.right - place.left, place.bottom - place.top, TRUE);
}

int init_settings_hook(const HookCall& h) {
    if (h.control == nullptr) {
        if (h.message == WM_INITDIALOG) move_multi_tray_label(h);
        return 0;
    }
    switch (h.control->controlId) {
    case kQueryButton: return h.command_from_control() ? query_before_options(h) : 0;
    case kRefreshButton: return h.command_from_control() ? refresh_versions(h) : 0;
    case kPrintAreaList: return h.command_from_control() ? warn_print_area(h) : 0;
    case kUserCodeButton: return h.command_from_control() ? send_job_language(h) : 0;
    case kRegionCheckBox:
        if (h.message == WM_PAINT) label_region(h);
        return 0;
    case kUserIdEdit: return h.message == WM_PASTE && !FmJobTypePasteAllowed(kUserIdEdit) ? 1 : 0;
    case kTrayGroup:
        paint_tray_labels(h);
        return 0;
    default: return PgPaintTrayLabels(h.ctx, h.page, h.control, h.message);
    }
}

// ---------------------------------------------------------------- output tray names 1015

constexpr uint16_t kFirstTrayName = 2193;  // the edits 2193 + 2k, k = 0..8
constexpr uint16_t kTrayNameCount = 9;

int tray_names_hook(const HookCall& h) {
    if (h.control == nullptr || h.control->controlId < kFirstTrayName) return 0;
    const uint16_t offset = static_cast<uint16_t>(h.control->controlId - kFirstTrayName);
    if (offset % 2 != 0 || offset / 2 >= kTrayNameCount) return 0;
    switch (h.message) {
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        OptSetItemValue(h.ctx, ITEM_wdmPrintPostTrayNo, h.message == WM_SETFOCUS ? offset / 2 + 1 : 0);
        PgRefreshPage(h.ctx, h.page, 0);
        return 0;
    case WM_COMMAND:
        if (!h.command_from_control() || HIWORD(h.wParam) != EN_CHANGE) return 0;
        PgDispatchControlCommand(h.ctx, h.page, h.control, static_cast<WPARAM>(h.wParam),
                                 static_cast<LPARAM>(h.lParam));
        PgReinitOutputTrayControls(h.ctx);
        return 1;
    default:
        return 0;
    }
}

// ---------------------------------------------------------------- preset and basic pages 1001 and 1002

// The drop lists whose pick refreshes the whole page, per page (0 ends a row).
struct RefreshLists {
    uint16_t dialogId;
    uint16_t controls[5];
};
constexpr RefreshLists kRefreshLists[] = {
    {1001, {2007, 2017, 2023, 0, 0}},     // source tray, paper, output paper
    {1002, {2007, 2017, 2053, 2070, 0}},  // source tray, paper, output paper, scale type
};

bool refreshes_page(uint16_t dialogId, uint16_t controlId) {
    for (const RefreshLists& row : kRefreshLists)
        if (row.dialogId == dialogId)
            return std::find(std::begin(row.controls), std::end(row.controls), controlId) != std::end(row.controls);
    return false;
}

int paper_pages_hook(const HookCall& h) {
    if (!h.command_from_control() || HIWORD(h.wParam) != CBN_SELCHANGE ||
        !refreshes_page(h.page->templateId, h.control->controlId))
        return 0;
    PgDispatchControlCommand(h.ctx, h.page, h.control, static_cast<WPARAM>(h.wParam), static_cast<LPARAM>(h.lParam));
    if (h.page->window != nullptr)
        SendMessageW(GetParent(h.page->window), PSM_CHANGED, reinterpret_cast<WPARAM>(h.page->window), 0);
    PgRefreshPage(h.ctx, h.page, 1);
    return 1;
}

// ---------------------------------------------------------------- finishing page 1004

// The finishing defaults follow the default lock, so the hook comes with the
// lock feature, as the lock dialogs do.
int finishing_hook(const HookCall& h) {
    if (!OptIsFeatureBuilt(h.ctx, FM_LOCK_BUILD_FEATURE, 0) || !h.command_from_control() ||
        h.control->controlId != FM_FINISH_DEFAULT_BUTTON)
        return 0;
    return FmRunFinishingDefaults(h.ctx, h.page, h.control, h.wParam, h.lParam);
}

// ---------------------------------------------------------------- dispatch

struct PageHook {
    uint16_t dialogId;
    int (*handler)(const HookCall& h);
};
constexpr PageHook kPageHooks[] = {
    {1025, version_hook},     {4027, version_hook},     {1010, init_settings_hook}, {1015, tray_names_hook},
    {1001, paper_pages_hook}, {1002, paper_pages_hook}, {1004, finishing_hook},
};

}  // namespace

int FmJobTypePageMessage(DriverContext* ctx, DialogRecord* page, ControlRecord* control, uint32_t message,
                         uint64_t wParam, uint64_t lParam) {
    if (page == nullptr) return 0;
    if (FmIsJobTypeDialog(page->templateId)) return FmJobTypeDialogMessage(ctx, page, control, message, wParam, lParam);
    if (ctx == nullptr) return 0;
    const HookCall call{ctx, page, control, message, wParam, lParam};
    for (const PageHook& hook : kPageHooks)
        if (hook.dialogId == page->templateId) return hook.handler(call);
    return 0;
}

int FmRunFinishingDefaults(DriverContext* ctx, DialogRecord* page, ControlRecord* button, uint64_t wParam,
                           uint64_t lParam) {
    if (ctx == nullptr || page == nullptr || button == nullptr) return 1;
    PgDispatchControlCommand(ctx, page, button, static_cast<WPARAM>(wParam), static_cast<LPARAM>(lParam));
    if (!OptIsDefaultLocked(ctx)) return 1;
    const struct {
        uint16_t switchItem;
        uint16_t listId;
    } kFinishings[] = {{ITEM_qdmFuncSelectStaple, FM_FINISH_STAPLE_LIST}, {ITEM_qdmFuncSelectPunch, FM_FINISH_PUNCH_LIST}};
    for (const auto& f : kFinishings) {
        if (OptGetItemValue(ctx, f.switchItem, nullptr) == 0) continue;
        const ControlRecord* list = OptFindControl(ctx, page, f.listId);
        if (list != nullptr && list->node != nullptr) MdlRunFeatureTransacts(list->node, ctx);
    }
    return 1;
}
