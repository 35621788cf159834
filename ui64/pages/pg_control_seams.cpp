// The later controls' entries (pg_controls.h): each answers 0 and changes
// nothing until its control lands, so a control of that type shows what its
// window shows by itself. The window procedures pass every message on.

#include "pg_controls.h"
#include "pg_draw.h"

// ==== window procedure (keys, clicks, hot areas, auto-repeat)
int PgIsNumberKey(DriverContext*, WCHAR character) { return character >= TEXT('0') && character <= TEXT('9'); }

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
int PgFileExists(const WCHAR*) { return 0; }

// ==== preview pictures (2)
void PgShowContextHelp(HWND, HWND, UINT) {}

// ==== later (tree, tab, presets)
int PgTabInit(DriverContext*, DialogRecord*, ControlRecord*) { return 0; }
int PgTreeInit(DriverContext*, DialogRecord*, ControlRecord*) { return 0; }
int PgTabMessage(DriverContext*, DialogRecord*, ControlRecord*, UINT, WPARAM, LPARAM) { return 0; }
int PgTreeMessage(DriverContext*, DialogRecord*, ControlRecord*, UINT, WPARAM, LPARAM) { return 0; }
int32_t FmSelectPresetSlotByName(DriverContext*, HWND, int32_t) { return -1; }
