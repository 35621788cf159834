// The engine-painted slider (type 84): where its end buttons, track and
// thumb lie, their painting (the track picture stretched over the track
// through an off-screen buffer, raised end buttons with a minus or plus
// sign, the thumb), and the pushed end-button popup of a press.
//
// Reads the slider's scroll range and position and its kind-3 member;
// draws into the control's device context (PgGetControlDc) and into the
// popup window. UI thread only; no lock.

#include <cstring>

#include "pg_controls.h"
#include "pg_draw.h"
#include "pg_value.h"

namespace {

constexpr uint16_t kMemberSliderKind = 3;
// Button faces: every caller of the face helper passes this style.
constexpr UINT kFaceStyle = 2;
// The signs on the end buttons: a bar 2 pixels thick; inset 3 left, 4
// right (painted buttons) or 4 each side (the pushed popup), and 4 from top
// and bottom for the plus sign's upright.
constexpr int kBar = 2;

uint16_t track_bitmap(const ControlRecord* c) {
    const ControlMember* m = PgGetControlMember(c, kMemberSliderKind);
    if (m == nullptr) return 0;
    uint16_t id = 0;
    std::memcpy(&id, reinterpret_cast<const uint8_t*>(m) + 6, sizeof id);
    return id;
}

// The minus bar of a button rectangle, inset left and right; the plus sign's upright.
RECT minus_bar(const RECT& b, int insetLeft, int insetRight) {
    const int mid = (b.top + b.bottom) / 2;
    return RECT{b.left + insetLeft, mid - kBar / 2, b.right - insetRight, mid - kBar / 2 + kBar};
}
RECT plus_upright(const RECT& b) {
    const int mid = (b.left + b.right) / 2;
    return RECT{mid - kBar / 2, b.top + 4, mid - kBar / 2 + kBar, b.bottom - 4};
}

void fill(HDC dc, const RECT& r, HBRUSH brush) {
    if (r.right > r.left && r.bottom > r.top) FillRect(dc, &r, brush);
}

}  // namespace

int PgGetScrollArrowWidth() { return GetSystemMetrics(SM_CXHSCROLL); }

int PgGetSlider84Layout(HWND window, int reversed, Slider84Layout* out) {
    if (window == nullptr || out == nullptr) return 0;
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_RANGE | SIF_POS;
    if (SendMessageW(window, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(&info)) == 0) return 0;
    if (info.nMin >= info.nMax) return 0;
    const int w = PgGetScrollArrowWidth();
    RECT client{};
    GetClientRect(window, &client);
    out->left = RECT{client.left, client.top, client.left + w, client.bottom};
    out->right = RECT{client.right - w, client.top, client.right, client.bottom};
    out->track = RECT{out->left.right, client.top, out->right.left, client.bottom};
    const int64_t trackWidth = out->track.right - out->track.left;
    int64_t pos = info.nPos;
    if (pos < info.nMin) pos = info.nMin;
    if (pos > info.nMax) pos = info.nMax;
    const int64_t start =
        out->track.left + (trackWidth - w) * (pos - info.nMin) / (static_cast<int64_t>(info.nMax) - info.nMin);
    out->thumb = RECT{static_cast<LONG>(start), client.top, static_cast<LONG>(start + w), client.bottom};
    out->plusOnLeft = reversed != 0 ? 1 : 0;
    return 1;
}

void PgPaintSlider84(DriverContext* ctx, DialogRecord* page, ControlRecord* control, int reversed) {
    if (control == nullptr || control->window == nullptr) return;
    Slider84Layout layout{};
    if (!PgGetSlider84Layout(control->window, reversed, &layout)) return;
    HDC dc = PgGetControlDc(ctx, control->window);
    if (dc == nullptr) return;
    const uint16_t bitmap = track_bitmap(control);
    if (bitmap != 0 && PgIsPaletteDisplay() == 0) {
        // Drawn at its own size into the buffer, stretched over the track at the end.
        PgBeginOffscreen(ctx);
        PgDrawBitmap(ctx, page, control, dc, &layout.track, 0, 0, MAKEINTRESOURCEW(bitmap), PG_DRAW_FILL, 0);
        PgEndOffscreen(ctx, control->window, &layout.track);
    }
    HBRUSH sign = GetSysColorBrush(COLOR_MENUTEXT);
    for (const RECT* end : {&layout.left, &layout.right}) {
        PgDrawButtonFace(ctx, page, control, nullptr, dc, end, kFaceStyle, 0, 0);
        fill(dc, minus_bar(*end, 3, 4), sign);
        const bool plus = (end == &layout.left) == (layout.plusOnLeft != 0);
        if (plus) fill(dc, plus_upright(*end), sign);
    }
    const int focused = GetFocus() == control->window ? 1 : 0;
    PgDrawButtonFace(ctx, page, control, nullptr, dc, &layout.thumb, kFaceStyle, focused, focused);
    PgReleaseControlDc(ctx, control->window, dc);
}

void PgPaintSlider84Normal(DriverContext* ctx, DialogRecord* page, ControlRecord* control) {
    PgPaintSlider84(ctx, page, control, 0);
}

void PgPaintSlider84Reversed(DriverContext* ctx, DialogRecord* page, ControlRecord* control) {
    PgPaintSlider84(ctx, page, control, 1);
}

int PgSlider84Press(DriverContext* ctx, ControlRecord* control, int x, HWND* holder) {
    if (holder != nullptr) *holder = nullptr;
    if (ctx == nullptr || control == nullptr || holder == nullptr || control->type != CTL_SLIDER_84 ||
        control->window == nullptr)
        return 0;
    const int w = PgGetScrollArrowWidth();
    RECT client{};
    GetClientRect(control->window, &client);
    const bool left = x <= client.left + w;
    if (!left && x < client.right - w) return 0;  // the track: nothing pushed

    // A borderless popup over the pressed end, owned by the active dialog.
    POINT at{left ? client.left : client.right - w, client.top};
    ClientToScreen(control->window, &at);
    const DialogRecord* active = OptFindDialog(ctx, static_cast<uint16_t>(ctx->activeDialog & 0xFFFF));
    HWND owner = active != nullptr && active->window != nullptr ? active->window : GetParent(control->window);
    const int height = client.bottom - client.top;
    HWND popup = CreateWindowExW(0, TEXT("STATIC"), nullptr, WS_POPUP, at.x, at.y, w, height, owner, nullptr,
                                 nullptr, nullptr);
    if (popup == nullptr) return 0;
    ShowWindow(popup, SW_SHOWNOACTIVATE);
    *holder = popup;

    const bool plus = left == (PgIsSliderReversed(ctx, control) != 0);
    if (HDC dc = GetDC(popup)) {
        RECT face{0, 0, w, height};
        PgDrawButtonFace(ctx, nullptr, control, nullptr, dc, &face, kFaceStyle, 1, 1);
        HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        fill(dc, minus_bar(face, 4, 4), black);
        if (plus) fill(dc, plus_upright(face), black);
        ReleaseDC(popup, dc);
    }
    ValidateRect(popup, nullptr);
    return 1;
}
