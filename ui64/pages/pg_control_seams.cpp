// The later controls' entries (pg_controls.h): each answers 0 and changes
// nothing until its control lands, so a control of that type shows what its
// window shows by itself. The window procedures pass every message on.

#include "pg_controls.h"
#include "pg_draw.h"
#include "pg_file_dialog.h"

// ==== window procedure (keys, clicks, hot areas, auto-repeat)
int PgIsNumberKey(DriverContext*, WCHAR character) { return character >= TEXT('0') && character <= TEXT('9'); }

// ==== tooltips and help button
int PgTooltipFontHeight(HDC, int height) { return height; }

// ==== display helpers
COLORREF PgAdjustColour(DriverContext*, COLORREF colour, int32_t) { return colour; }
void PgDrawAdjustedPicture(DriverContext*, HDC, const RECT*, int32_t, int32_t, uint16_t, uint32_t) {}
HBITMAP PgLoadBitmapFile(LPCWSTR, int32_t*, int32_t*) { return nullptr; }
int32_t PgGetCommonControlsVersion() { return 0; }

// ==== preview pictures
namespace {
constexpr PictureLayoutRow kNoLayout[1] = {};
constexpr PreviewRegion kNoRegions[1] = {};
}  // namespace
const PictureLayoutRow* PgGetPictureLayoutTable() { return kNoLayout; }
const PictureLayoutRow* PgFindPictureLayout(uint16_t) { return nullptr; }
const PreviewRegion* PgGetPreviewRegionTable(uint32_t) { return kNoRegions; }
const PreviewRegion* PgGetPreviewRegionTable2(uint32_t) { return kNoRegions; }
const PreviewRegion* PgHitTestPreview(DriverContext*, RECT*, const POINT*, const PreviewRegion*) { return nullptr; }
int PgIsPortraitPagePicture(uint16_t) { return 0; }
int PgIsLandscapePagePicture(uint16_t) { return 0; }
void PgGetTextExtent(HDC dc, const WCHAR* text, SIZE* out) {
    *out = SIZE{};
    if (text != nullptr) GetTextExtentPoint32W(dc, text, static_cast<int>(lstrlenW(text)), out);
}
UINT PgCommandNotifyCode(WPARAM wParam, LPARAM) { return HIWORD(wParam); }
int PgIsCommandFrom(WPARAM, LPARAM lParam, HWND window) { return reinterpret_cast<HWND>(lParam) == window; }

// ==== file dialogs and nested sheets
// The colour-profile pages' file-dialog hook: the engine's own until those
// pages bring theirs.
UINT_PTR CALLBACK PgColourProfileFileDialogHook(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return PgFileDialogHook(dialog, message, wParam, lParam);
}

// ==== tooltips and help button (2)
LRESULT CALLBACK PgHelpButtonWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const WNDPROC classProc = PgGetHelpButtonClassProc();
    if (classProc != nullptr) return CallWindowProcW(classProc, window, message, wParam, lParam);
    return DefWindowProcW(window, message, wParam, lParam);
}
void PgSetTooltipTarget(DriverContext*, ControlRecord*, HWND, int, int) {}
void PgPaintTooltip(DriverContext*) {}

// ==== preview pictures (2)
void PgShowContextHelp(HWND, HWND, UINT) {}

// ==== later (tree, tab, presets)
int PgTabInit(DriverContext*, DialogRecord*, ControlRecord*) { return 0; }
int PgTreeInit(DriverContext*, DialogRecord*, ControlRecord*) { return 0; }
int PgTabMessage(DriverContext*, DialogRecord*, ControlRecord*, UINT, WPARAM, LPARAM) { return 0; }
int PgTreeMessage(DriverContext*, DialogRecord*, ControlRecord*, UINT, WPARAM, LPARAM) { return 0; }
int32_t FmSelectPresetSlotByName(DriverContext*, HWND, int32_t) { return -1; }
