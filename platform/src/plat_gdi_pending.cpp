// GDI calls declared but not built yet: each answers failure (null, FALSE,
// 0, CLR_INVALID or GDI_ERROR as its kind) with ERROR_CALL_NOT_IMPLEMENTED.
// A line goes when its real body lands in its own file.

#include "errhandlingapi.h"
#include "plat_gdi_internal.h"
#include "winerror.h"

namespace {
// Serves as the single exit for the unbuilt calls: it records the reason as the thread's last
// error, then hands the given answer back unchanged. T is either named by the caller or deduced
// from the argument, so the one helper covers handles, BOOL, counts, colours and C++ bool alike.
template <class T>
T pending(T answer) {
    // Overwrites whatever last error an earlier call left, so a caller that reads GetLastError
    // straight after the failure sees this reason.
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return answer;
}
}  // namespace

// ==== gdi
extern "C" HDC CreateCompatibleDC(HDC) { return pending<HDC>(nullptr); }
// Real save levels start at 1, so 0 can't be mistaken for a level to hand to RestoreDC.
extern "C" int SaveDC(HDC) { return pending(0); }
// FALSE is a plain 0, so T is deduced as int, which is what BOOL is.
extern "C" BOOL RestoreDC(HDC, int) { return pending(FALSE); }
// Callers that scale by a capability such as the dots per inch must test for 0 before dividing by
// it.
extern "C" int GetDeviceCaps(HDC, int) { return pending(0); }
extern "C" BOOL SetViewportOrgEx(HDC, int, int, LPPOINT) { return pending(FALSE); }
// The POINT is not written, so a caller that ignores the FALSE reads whatever its variable held
// before.
extern "C" BOOL GetViewportOrgEx(HDC, LPPOINT) { return pending(FALSE); }
extern "C" BOOL OffsetViewportOrgEx(HDC, int, int, LPPOINT) { return pending(FALSE); }
extern "C" BOOL SetWindowOrgEx(HDC, int, int, LPPOINT) { return pending(FALSE); }
extern "C" BOOL GetWindowOrgEx(HDC, LPPOINT) { return pending(FALSE); }
extern "C" BOOL GetCurrentPositionEx(HDC, LPPOINT) { return pending(FALSE); }
// The type is named because a bare nullptr would make T std::nullptr_t instead of the handle type.
extern "C" HGDIOBJ GetStockObject(int) { return pending<HGDIOBJ>(nullptr); }
extern "C" HGDIOBJ GetCurrentObject(HDC, UINT) { return pending<HGDIOBJ>(nullptr); }
extern "C" int GetObjectW(HANDLE, int, LPVOID) { return pending(0); }
// A bare 0 would deduce int; naming DWORD keeps the answer in the function's own unsigned type.
extern "C" DWORD GetObjectType(HGDIOBJ) { return pending<DWORD>(0); }
extern "C" HBRUSH CreateHatchBrush(int, COLORREF) { return pending<HBRUSH>(nullptr); }
extern "C" HBRUSH CreatePatternBrush(HBITMAP) { return pending<HBRUSH>(nullptr); }
extern "C" HBRUSH CreateBrushIndirect(const LOGBRUSH*) { return pending<HBRUSH>(nullptr); }
extern "C" HPEN CreatePenIndirect(const LOGPEN*) { return pending<HPEN>(nullptr); }
extern "C" HFONT CreateFontIndirectW(const LOGFONTW*) { return pending<HFONT>(nullptr); }
extern "C" HFONT CreateFontW(int, int, int, int, int, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, LPCWSTR) {
    return pending<HFONT>(nullptr);
}
extern "C" HBITMAP CreateBitmap(int, int, UINT, UINT, const void*) { return pending<HBITMAP>(nullptr); }
extern "C" HBITMAP CreateCompatibleBitmap(HDC, int, int) { return pending<HBITMAP>(nullptr); }
extern "C" HBITMAP CreateDIBitmap(HDC, const BITMAPINFOHEADER*, DWORD, const void*, const BITMAPINFO*, UINT) {
    return pending<HBITMAP>(nullptr);
}
extern "C" HBITMAP CreateDIBSection(HDC, const BITMAPINFO*, UINT, void** ppvBits, HANDLE, DWORD) {
    // Clears the caller's pointer as well, so code that tests the bits rather than the bitmap
    // handle doesn't go on to write through a stale address. The out pointer itself may be null.
    if (ppvBits != nullptr) *ppvBits = nullptr;
    return pending<HBITMAP>(nullptr);
}
extern "C" int SetDIBits(HDC, HBITMAP, UINT, UINT, const void*, const BITMAPINFO*, UINT) { return pending(0); }
// Neither the bits nor the header is filled in, so a call made only to ask for the format learns
// nothing from the BITMAPINFO.
extern "C" int GetDIBits(HDC, HBITMAP, UINT, UINT, LPVOID, LPBITMAPINFO, UINT) { return pending(0); }
extern "C" int SetDIBitsToDevice(HDC, int, int, DWORD, DWORD, int, int, UINT, UINT, const void*, const BITMAPINFO*,
                                 UINT) {
    return pending(0);
}
extern "C" int StretchDIBits(HDC, int, int, int, int, int, int, int, int, const void*, const BITMAPINFO*, UINT, DWORD) {
    // GDI_ERROR is the unsigned value 0xFFFFFFFF, so the cast yields -1. A test for 0 alone misses
    // this failure, unlike that of SetDIBitsToDevice above.
    return pending(static_cast<int>(GDI_ERROR));
}
extern "C" UINT SetDIBColorTable(HDC, UINT, UINT, const RGBQUAD*) { return pending(0u); }
extern "C" UINT GetDIBColorTable(HDC, UINT, UINT, RGBQUAD*) { return pending(0u); }
extern "C" HPALETTE CreatePalette(const LOGPALETTE*) { return pending<HPALETTE>(nullptr); }
extern "C" HPALETTE SelectPalette(HDC, HPALETTE, BOOL) { return pending<HPALETTE>(nullptr); }
// Zero would be a valid count of remapped palette entries, so failure needs GDI_ERROR; the cast
// makes T a UINT.
extern "C" UINT RealizePalette(HDC) { return pending(static_cast<UINT>(GDI_ERROR)); }
// CLR_INVALID is 0xFFFFFFFF. An RGB colour keeps its high byte 0 and black is 0, so neither black
// nor white (0x00FFFFFF) collides with it.
extern "C" COLORREF GetNearestColor(HDC, COLORREF) { return pending<COLORREF>(CLR_INVALID); }
extern "C" COLORREF SetPixel(HDC, int, int, COLORREF) { return pending<COLORREF>(CLR_INVALID); }
extern "C" COLORREF GetPixel(HDC, int, int) { return pending<COLORREF>(CLR_INVALID); }
extern "C" BOOL BitBlt(HDC, int, int, int, int, HDC, int, int, DWORD) { return pending(FALSE); }
extern "C" BOOL StretchBlt(HDC, int, int, int, int, HDC, int, int, int, int, DWORD) { return pending(FALSE); }
extern "C" BOOL PatBlt(HDC, int, int, int, int, DWORD) { return pending(FALSE); }
extern "C" int SetStretchBltMode(HDC, int) { return pending(0); }
extern "C" int GetStretchBltMode(HDC) { return pending(0); }
// ERROR here is the region code 0, below NULLREGION (1), so a failed call stays distinct from a
// clip that has become empty.
extern "C" int IntersectClipRect(HDC, int, int, int, int) { return pending(ERROR); }
extern "C" int ExcludeClipRect(HDC, int, int, int, int) { return pending(ERROR); }
extern "C" HRGN CreateRectRgn(int, int, int, int) { return pending<HRGN>(nullptr); }
extern "C" HRGN CreateRectRgnIndirect(const RECT*) { return pending<HRGN>(nullptr); }
extern "C" int SelectClipRgn(HDC, HRGN) { return pending(ERROR); }
// The rectangle keeps its old contents; only the returned code tells that no box was delivered.
extern "C" int GetClipBox(HDC, LPRECT) { return pending(ERROR); }
extern "C" int CombineRgn(HRGN, HRGN, HRGN, int) { return pending(ERROR); }
extern "C" int GetRgnBox(HRGN, LPRECT) { return pending(ERROR); }
extern "C" BOOL PtInRegion(HRGN, int, int) { return pending(FALSE); }
// The drawing modes start at R2_BLACK (1), so 0 is not a mode that could be saved and set again.
extern "C" int SetROP2(HDC, int) { return pending(0); }
extern "C" int GetROP2(HDC) { return pending(0); }
// The result stands where the previous colour would be, so code that saves it to restore later
// must check for CLR_INVALID first.
extern "C" COLORREF SetTextColor(HDC, COLORREF) { return pending<COLORREF>(CLR_INVALID); }
extern "C" COLORREF GetTextColor(HDC) { return pending<COLORREF>(CLR_INVALID); }
extern "C" COLORREF SetBkColor(HDC, COLORREF) { return pending<COLORREF>(CLR_INVALID); }
extern "C" COLORREF GetBkColor(HDC) { return pending<COLORREF>(CLR_INVALID); }
// TRANSPARENT is 1 and OPAQUE is 2, which leaves 0 free to mean failure.
extern "C" int SetBkMode(HDC, int) { return pending(0); }
extern "C" int GetBkMode(HDC) { return pending(0); }
// Zero is a real alignment (TA_LEFT with TA_TOP and TA_NOUPDATECP), so it can't signal failure
// here.
extern "C" UINT SetTextAlign(HDC, UINT) { return pending(static_cast<UINT>(GDI_ERROR)); }
extern "C" UINT GetTextAlign(HDC) { return pending(static_cast<UINT>(GDI_ERROR)); }
extern "C" BOOL SetBrushOrgEx(HDC, int, int, LPPOINT) { return pending(FALSE); }
extern "C" int SetPolyFillMode(HDC, int) { return pending(0); }
extern "C" int GetPolyFillMode(HDC) { return pending(0); }
extern "C" HDC GetWindowDC(HWND) { return pending<HDC>(nullptr); }
extern "C" int FillRect(HDC, const RECT*, HBRUSH) { return pending(0); }
extern "C" int FrameRect(HDC, const RECT*, HBRUSH) { return pending(0); }
extern "C" BOOL InvertRect(HDC, const RECT*) { return pending(FALSE); }
extern "C" BOOL DrawFocusRect(HDC, const RECT*) { return pending(FALSE); }
extern "C" BOOL DrawEdge(HDC, RECT*, UINT, UINT) { return pending(FALSE); }
extern "C" BOOL DrawIcon(HDC, int, int, HICON) { return pending(FALSE); }
extern "C" BOOL DrawIconEx(HDC, int, int, HICON, int, int, UINT, HBRUSH, UINT) { return pending(FALSE); }
extern "C" HBRUSH GetSysColorBrush(int) { return pending<HBRUSH>(nullptr); }
// Reports a 0 by 0 surface through whichever size pointers are given, so a caller that sizes a
// buffer from them gets defined values. The pixel buffer is left untouched.
extern "C" DWORD PlatGdiCopyWindowSurface(HWND, LONG* width, LONG* height, DWORD*, DWORD) {
    if (width != nullptr) *width = 0;
    if (height != nullptr) *height = 0;
    return pending<DWORD>(0);
}
// Keeps the same contract as PlatGdiCopyWindowSurface, for a device context: sizes zeroed, either
// pointer optional, buffer untouched.
extern "C" DWORD PlatGdiCopyDcSurface(HDC, LONG* width, LONG* height, DWORD*, DWORD) {
    if (width != nullptr) *width = 0;
    if (height != nullptr) *height = 0;
    return pending<DWORD>(0);
}
// All bits set rather than 0, because 0 would read as a black pixel.
extern "C" DWORD PlatGdiGetWindowPixel(HWND, int, int) { return pending<DWORD>(0xFFFFFFFF); }
extern "C" DWORD PlatGdiGetDcPixel(HDC, int, int) { return pending<DWORD>(0xFFFFFFFF); }
// Two failed calls return equal hashes, so equality alone doesn't show that two windows look the
// same; the last error has to be checked too.
extern "C" ULONGLONG PlatGdiWindowSurfaceHash(HWND) { return pending<ULONGLONG>(0); }
extern "C" BOOL PlatSnapshotWindow(HWND, LPCWSTR) { return pending(FALSE); }
// The state structure is not filled in, so its fields must not be used after false.
bool GdiGetDcState(HDC, GdiDcState*) { return pending(false); }
bool GdiSetCurrentPosition(HDC, POINT) { return pending(false); }
// A null slot makes GdiRecordingPath answer null, which the shape code takes as no path being
// recorded.
GdiPathSlot* GdiGetPath(HDC) { return pending<GdiPathSlot*>(nullptr); }
// The slot is taken by value, so ownership has already left the caller and the path is destroyed
// even though the answer is false.
bool GdiSetPath(HDC, std::unique_ptr<GdiPathSlot>) { return pending(false); }
// The shape code passes this false on through its fill and stroke steps, so the drawing call ends
// in FALSE.
bool GdiPaintMask(HDC, const GdiMask&, GdiInk, const RECTL*) { return pending(false); }

// ==== draw
extern "C" BOOL MoveToEx(HDC, int, int, LPPOINT) { return pending(FALSE); }
extern "C" BOOL LineTo(HDC, int, int) { return pending(FALSE); }
extern "C" BOOL Polyline(HDC, const POINT*, int) { return pending(FALSE); }
extern "C" BOOL PolylineTo(HDC, const POINT*, DWORD) { return pending(FALSE); }
extern "C" BOOL Polygon(HDC, const POINT*, int) { return pending(FALSE); }
extern "C" BOOL PolyPolygon(HDC, const POINT*, const INT*, int) { return pending(FALSE); }
// Records the call (PlatGetGdiRectangle) and draws nothing yet.
extern "C" BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom) {
    // A null handle is refused before anything is recorded, and with its own error code instead of
    // the not-implemented one.
    if (hdc == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // The corners go in as passed, neither ordered nor converted to device coordinates: (10, 5, 2,
    // 1) is recorded as left 10, top 5, right 2, bottom 1.
    GdiRecordRectangle(hdc, RECT{left, top, right, bottom});
    return TRUE;
}
extern "C" BOOL Ellipse(HDC, int, int, int, int) { return pending(FALSE); }
extern "C" BOOL RoundRect(HDC, int, int, int, int, int, int) { return pending(FALSE); }
extern "C" BOOL Arc(HDC, int, int, int, int, int, int, int, int) { return pending(FALSE); }
extern "C" BOOL Pie(HDC, int, int, int, int, int, int, int, int) { return pending(FALSE); }
extern "C" BOOL Chord(HDC, int, int, int, int, int, int, int, int) { return pending(FALSE); }
extern "C" BOOL BeginPath(HDC) { return pending(FALSE); }
extern "C" BOOL EndPath(HDC) { return pending(FALSE); }
extern "C" BOOL AbortPath(HDC) { return pending(FALSE); }
extern "C" BOOL StrokePath(HDC) { return pending(FALSE); }
extern "C" BOOL FillPath(HDC) { return pending(FALSE); }
extern "C" BOOL StrokeAndFillPath(HDC) { return pending(FALSE); }
extern "C" BOOL ExtTextOutW(HDC, int, int, UINT, const RECT*, LPCWSTR, UINT, const INT*) { return pending(FALSE); }
extern "C" BOOL TextOutW(HDC, int, int, LPCWSTR, int) { return pending(FALSE); }
// The rectangle is not updated either, so a DT_CALCRECT measurement leaves the caller's own values
// in it.
extern "C" int DrawTextW(HDC, LPCWSTR, int, LPRECT, UINT) { return pending(0); }
extern "C" BOOL GetTextExtentPoint32W(HDC, LPCWSTR, int, LPSIZE) { return pending(FALSE); }
extern "C" BOOL GetTextExtentPointW(HDC, LPCWSTR, int, LPSIZE) { return pending(FALSE); }
extern "C" BOOL GetTextMetricsW(HDC, LPTEXTMETRICW) { return pending(FALSE); }
extern "C" BOOL GetCharABCWidthsW(HDC, UINT, UINT, LPABC) { return pending(FALSE); }
extern "C" BOOL GetCharWidth32W(HDC, UINT, UINT, LPINT) { return pending(FALSE); }
// The buffer gets no terminator, so it must not be read as a string after a 0.
extern "C" int GetTextFaceW(HDC, int, LPWSTR) { return pending(0); }
