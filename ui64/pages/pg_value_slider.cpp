// The scrolling value controls of the page engine: the spin beside a
// number edit (types 23 and 81), the horizontal sliders (82, and 84 which
// the engine paints itself) and the standard trackbar (85): their ranges,
// positions, scrolling and the modules' reversal of a slider; the pressed
// end button of an engine-painted slider.
//
// Spins and trackbars write their item directly (the linked number edit's
// focus change runs the rules); sliders go through PgApplyControlChange and
// refresh the page at each step. UI thread only; no lock.

#include <cstring>

#include "model/mdl_image.h"
#include "option/opt_mod_handlers.h"
#include "option/opt_modules.h"
#include "pg_controls.h"
#include "pg_value.h"
#include "prsht.h"
// After the window headers, whose types it takes.
#include "commctrl.h"

namespace {

// Kind-3 member (8 bytes): u16 kind 3; i16 line step; i16 page step; u16
// track bitmap id (0 = none). The steps count only with a bitmap.
constexpr uint16_t kMemberSliderKind = 3;
struct SliderSteps {
    int line;
    int page;
    uint16_t bitmap;
};

uint16_t member_word(const ControlMember* member, size_t index) {
    uint16_t v = 0;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(member) + index * sizeof v, sizeof v);
    return v;
}

// The control's steps: the kind-3 member's when it has a track bitmap,
// else line 1 and the given page step.
SliderSteps steps_of(const ControlRecord* c, int defaultPage) {
    const ControlMember* m = PgGetControlMember(c, kMemberSliderKind);
    if (m != nullptr && member_word(m, 3) != 0)
        return SliderSteps{static_cast<int16_t>(member_word(m, 1)), static_cast<int16_t>(member_word(m, 2)),
                           member_word(m, 3)};
    return SliderSteps{1, defaultPage, 0};
}

// Without a number description the scrolling controls take these ranges.
constexpr int32_t kSpinDefaultMin = -100;
constexpr int32_t kSpinDefaultMax = 100;
constexpr int32_t kSliderDefaultMin = 0;
constexpr int32_t kSliderDefaultMax = 200;

bool numeric_range(const ControlRecord* c, int32_t* lo, int32_t* hi) {
    if (c->node == nullptr || MdlBaseFeatureType(MdlReadU16(c->node, MDL_NODE_TYPE)) != MDL_TYPE_NUMERIC) return false;
    const uint8_t* v = MdlReadRef(c->node, MDL_NODE_VALUES);
    if (v == nullptr) return false;
    *lo = MdlReadI32(v, MDL_NUM_MINIMUM);
    *hi = MdlReadI32(v, MDL_NUM_MAXIMUM);
    return true;
}

bool disabled(const ControlRecord* c) { return ((c->state >> 2) & 3) != 0; }

// A control in the disabled state loses its window's input.
void follow_disabled_state(const ControlRecord* c) {
    if (disabled(c) && IsWindowEnabled(c->window) != 0) EnableWindow(c->window, FALSE);
}

void scroll_range(HWND window, int32_t* lo, int32_t* hi) {
    INT a = 0;
    INT b = 0;
    SendMessageW(window, SBM_GETRANGE, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
    *lo = a;
    *hi = b;
}

int32_t clamp(int64_t v, int32_t lo, int32_t hi) {
    if (v < lo) return lo;
    if (v > hi) return hi;
    return static_cast<int32_t>(v);
}

// The spin's range: the description's (in display units under display
// units), -100 to 100 without one; a module may replace it.
void spin_range(DriverContext* ctx, ControlRecord* c, int32_t* lo, int32_t* hi) {
    *lo = kSpinDefaultMin;
    *hi = kSpinDefaultMax;
    if ((c->flags & CF_DISPLAY_UNITS) != 0) {
        int32_t a = 0;
        int32_t b = 0;
        if (OptGetNodeRangeInDisplayUnits(ctx, c, &a, &b)) {
            *lo = a;
            *hi = b;
        }
    } else {
        numeric_range(c, lo, hi);
    }
}

// The slider's position for a value, and the value for a position.
int32_t slider_position(HWND window, int64_t value, bool reversed) {
    int32_t lo = 0;
    int32_t hi = 0;
    scroll_range(window, &lo, &hi);
    return clamp(reversed ? static_cast<int64_t>(hi) - value : value, lo, hi);
}

}  // namespace

int PgIsSliderReversed(DriverContext* ctx, ControlRecord* control) {
    ModuleEventControlValue arg{control, 0};
    OptBroadcastModuleEvent(ctx, OPT_EVENT_SLIDER_REVERSED, &arg);
    return arg.value != 0 ? 1 : 0;
}

// ---------------------------------------------------------------- spin

int PgSpinInit(DriverContext* ctx, DialogRecord* page, ControlRecord* control) {
    if (control == nullptr || control->item == nullptr || control->window == nullptr) return 0;
    int32_t lo = 0;
    int32_t hi = 0;
    spin_range(ctx, control, &lo, &hi);
    ModuleEventControlRange arg{control, 0, 0, 0};
    OptBroadcastModuleEvent(ctx, OPT_EVENT_SPIN_INIT, &arg);
    if (arg.found == 1) {
        hi = static_cast<int32_t>(arg.maximum);
        lo = static_cast<int32_t>(arg.minimum);
    }
    SendMessageW(control->window, SBM_SETRANGE, static_cast<WPARAM>(lo), static_cast<LPARAM>(hi));
    PgUpdateControl(ctx, page, control);
    return 1;
}

int PgSpinUpdate(DriverContext* ctx, DialogRecord* page, ControlRecord* control) {
    (void)page;
    if (control == nullptr || control->item == nullptr || control->window == nullptr) return 0;
    int64_t position = OptGetItemUiValue(ctx, control->item);
    if ((control->flags & CF_DISPLAY_UNITS) != 0) {
        // The unit may have changed since the range was set.
        int32_t lo = 0;
        int32_t hi = 0;
        int32_t oldLo = 0;
        int32_t oldHi = 0;
        if (OptGetNodeRangeInDisplayUnits(ctx, control, &lo, &hi)) {
            scroll_range(control->window, &oldLo, &oldHi);
            if (lo != oldLo || hi != oldHi)
                SendMessageW(control->window, SBM_SETRANGE, static_cast<WPARAM>(lo), static_cast<LPARAM>(hi));
        }
        position = OptDotsToDisplayUnits(ctx, 0, static_cast<int32_t>(position));
    }
    SendMessageW(control->window, SBM_SETPOS, static_cast<WPARAM>(position), TRUE);
    follow_disabled_state(control);
    return 1;
}

int PgSpinMessage(DriverContext* ctx, DialogRecord* page, ControlRecord* control, UINT message, WPARAM wParam,
                  LPARAM lParam) {
    if (message != WM_VSCROLL || control == nullptr || control->item == nullptr || control->window == nullptr ||
        reinterpret_cast<HWND>(lParam) != control->window || disabled(control))
        return 0;
    const SliderSteps steps = steps_of(control, 0);
    int64_t position = SendMessageW(control->window, SBM_GETPOS, 0, 0);
    switch (LOWORD(wParam)) {
    case SB_LINEUP: position += steps.line; break;
    case SB_LINEDOWN: position -= steps.line; break;
    case SB_PAGEUP: position += steps.page; break;
    case SB_PAGEDOWN: position -= steps.page; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: position = static_cast<int16_t>(HIWORD(wParam)); break;
    default: break;
    }
    int32_t lo = 0;
    int32_t hi = 0;
    scroll_range(control->window, &lo, &hi);
    int64_t value = clamp(position, lo, hi);
    if ((control->flags & CF_DISPLAY_UNITS) != 0) {
        ModuleEventControlValue arg{control, static_cast<uint64_t>(value)};
        OptBroadcastModuleEvent(ctx, OPT_EVENT_SPIN_MOVED, &arg);
        value = OptDisplayUnitsToDots(ctx, 0, static_cast<int32_t>(value));
    }
    OptSetItemUiValue(ctx, control->item, value);
    if (page != nullptr) {
        const ControlRecord* edit = OptFindControl(ctx, page, static_cast<uint16_t>(control->linkedId));
        if (edit != nullptr && edit->window != nullptr) PostMessageW(edit->window, WM_PAINT, 0, 0);
        if (page->window != nullptr)
            SendMessageW(GetParent(page->window), PSM_CHANGED, reinterpret_cast<WPARAM>(page->window), 0);
    }
    return 1;
}

// ---------------------------------------------------------------- sliders

int PgSliderInit(DriverContext* ctx, DialogRecord* page, ControlRecord* control) {
    (void)ctx;
    (void)page;
    if (control == nullptr || control->item == nullptr || control->window == nullptr) return 0;
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_RANGE;
    info.nMin = kSliderDefaultMin;
    info.nMax = kSliderDefaultMax;
    int32_t lo = 0;
    int32_t hi = 0;
    if (numeric_range(control, &lo, &hi)) {
        info.nMin = lo;
        info.nMax = hi;
    }
    SendMessageW(control->window, SBM_SETSCROLLINFO, TRUE, reinterpret_cast<LPARAM>(&info));
    SendMessageW(control->window, SBM_ENABLE_ARROWS, ESB_ENABLE_BOTH, 0);
    if (control->type == CTL_SLIDER_84) {
        // The engine paints this slider: no visual style under it.
        if (HMODULE theme = LoadLibraryW(TEXT("UxTheme.DLL"))) {
            typedef HRESULT(WINAPI * SetThemeFn)(HWND, LPCWSTR, LPCWSTR);
            auto setTheme =
                reinterpret_cast<SetThemeFn>(reinterpret_cast<void*>(GetProcAddress(theme, "SetWindowTheme")));
            if (setTheme != nullptr) setTheme(control->window, TEXT(" "), TEXT(" "));
            FreeLibrary(theme);
        }
    }
    return 1;
}

int PgSliderUpdate(DriverContext* ctx, DialogRecord* page, ControlRecord* control) {
    (void)page;
    if (control == nullptr || control->item == nullptr || control->window == nullptr) return 0;
    const bool reversed = PgIsSliderReversed(ctx, control) != 0;
    const int32_t position = slider_position(control->window, OptGetItemUiValue(ctx, control->item), reversed);
    SendMessageW(control->window, SBM_SETPOS, static_cast<WPARAM>(position), TRUE);
    follow_disabled_state(control);
    return 1;
}

int PgSlider84Update(DriverContext* ctx, DialogRecord* page, ControlRecord* control) {
    if (PgSliderUpdate(ctx, page, control) == 0) return 0;
    PgPaintSlider84(ctx, page, control, PgIsSliderReversed(ctx, control));
    return 1;
}

int PgSliderMessage(DriverContext* ctx, DialogRecord* page, ControlRecord* control, UINT message, WPARAM wParam,
                    LPARAM lParam) {
    if (control == nullptr || control->window == nullptr) return 0;
    const bool own = reinterpret_cast<HWND>(lParam) == control->window;
    if (message == WM_HSCROLL && own && !disabled(control) && control->item != nullptr) {
        const SliderSteps steps = steps_of(control, 10);
        int64_t position = SendMessageW(control->window, SBM_GETPOS, 0, 0);
        switch (LOWORD(wParam)) {
        case SB_LINELEFT: position -= steps.line; break;
        case SB_LINERIGHT: position += steps.line; break;
        case SB_PAGELEFT: position -= steps.page; break;
        case SB_PAGERIGHT: position += steps.page; break;
        case SB_LEFT: position -= 1; break;
        case SB_RIGHT: position += 1; break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK: position = static_cast<int16_t>(HIWORD(wParam)); break;
        default: break;
        }
        int32_t lo = 0;
        int32_t hi = 0;
        scroll_range(control->window, &lo, &hi);
        const int32_t p = clamp(position, lo, hi);
        const int64_t value = PgIsSliderReversed(ctx, control) != 0 ? static_cast<int64_t>(hi) - p : p;
        PgApplyControlChange(ctx, page, control, value);
        PgRefreshPage(ctx, page, 0);
        return 1;
    }
    if (message == WM_CTLCOLORSCROLLBAR && own && control->type == CTL_SLIDER_84 && steps_of(control, 10).bitmap != 0 &&
        page != nullptr && page->window != nullptr) {
        // The engine paints the control: no background from the dialog.
        SetWindowLongPtrW(page->window, DWLP_MSGRESULT, reinterpret_cast<LONG_PTR>(GetStockObject(NULL_BRUSH)));
        return 1;
    }
    return 0;
}

// ---------------------------------------------------------------- trackbar

int PgTrackbarInit(DriverContext* ctx, DialogRecord* page, ControlRecord* control) {
    (void)page;
    if (control == nullptr || control->item == nullptr || control->window == nullptr) return 0;
    int32_t lo = kSliderDefaultMin;
    int32_t hi = kSliderDefaultMax;
    numeric_range(control, &lo, &hi);
    // One message carries the range: the minimum as 16 bits unsigned, the maximum signed.
    const LPARAM range = MAKELPARAM(static_cast<uint16_t>(lo), static_cast<uint16_t>(static_cast<int16_t>(hi)));
    SendMessageW(control->window, TBM_SETRANGE, FALSE, range);
    SendMessageW(control->window, TBM_SETPOS, TRUE, static_cast<LPARAM>(OptGetItemUiValue(ctx, control->item)));
    return 1;
}

int PgTrackbarUpdate(DriverContext* ctx, DialogRecord* page, ControlRecord* control) {
    (void)page;
    if (control == nullptr || control->item == nullptr || control->window == nullptr) return 0;
    SendMessageW(control->window, TBM_SETPOS, TRUE, static_cast<LPARAM>(OptGetItemUiValue(ctx, control->item)));
    return 1;
}

int PgTrackbarMessage(DriverContext* ctx, DialogRecord* page, ControlRecord* control, UINT message, WPARAM wParam,
                      LPARAM lParam) {
    (void)page;
    (void)wParam;
    if (message != WM_HSCROLL || control == nullptr || control->item == nullptr || control->window == nullptr ||
        reinterpret_cast<HWND>(lParam) != control->window)
        return 0;
    OptSetItemUiValue(ctx, control->item, SendMessageW(control->window, TBM_GETPOS, 0, 0));
    return 1;
}
