// The window procedure installed on every engine control (pg_controls.h):
// the extension modules see each message first; then the engine adds what
// the standard controls lack: the hand cursor and clicks on the hot areas
// of pictures and lists (tray previews, picture-layout rectangles, links to
// other controls and radio groups), the painting of pictures and
// engine-painted sliders, the key, character and paste limits of number and
// text edits, arrow stepping of number edits, and the auto-repeat of
// stepping buttons. Everything else goes on to the procedure the control had
// before.
//
// Reads the control record (window user data) and the dialog's context
// (DWLP_USER of the parent); writes option items only through the controls'
// own operations (OnClick, the combo selection, PgStepLinkedValue) or, for
// arrow stepping, OptSetItemUiValue without the rules; keeps the hand cursor
// and externalDc in the context's UiWorkArea. The auto-repeat pumps the
// thread's queue itself while a stepping button is held: it waits for the
// next message or timer, never polls an empty queue, and ends on any
// release, on cancel or loss of the capture, or when the button is gone.
// UI thread only; no lock.

#include <algorithm>
#include <string>
#include <utility>

#include "model/mdl_eval.h"
#include "model/mdl_image.h"
#include "option/opt_devmode.h"
#include "option/opt_item_types.h"
#include "option/opt_mod_handlers.h"
#include "option/opt_modules.h"
#include "pg_controls.h"
#include "pg_draw.h"
#include "pg_value.h"
#include "prsht.h"
#include "settings/stg_secrets.h"

namespace {

// ---------------------------------------------------------------- fixed ids and timings

constexpr uint16_t kSourceTrayPicture = 2067;  // hot regions of the first preview table, drop list 2007
constexpr uint16_t kOutputTrayPicture = 3203;  // the second table, drop list 2066; measured from the right
constexpr uint16_t kSourceTrayList = 2007;
constexpr uint16_t kOutputTrayList = 2066;
constexpr uint16_t kCheckList = 2164;          // a picture list that is never hot
constexpr uint16_t kBasicPreview = 2039;       // never hot through its choices
constexpr uint32_t kAnyModel = 0;              // the preview tables answer every model alike

constexpr UINT_PTR kRepeatTimer = 2;           // on the button window
constexpr UINT kRepeatMs = 100;
constexpr int kRepeatSkips = 3;                // ticks before the first repeated step
constexpr int kTooltipDrop = 4;                // a tooltip's anchor below the control's lower-left corner

constexpr WCHAR kBackspace = 8;

// The control and where it sits: filled for every message the engine
// handles (the context and the page found).
struct Site {
    DriverContext* ctx;
    DialogRecord* page;
    ControlRecord* control;
    HWND window;
    HWND dialog;
    UiWorkArea* ui;  // may be null when memory is short
};

bool hidden(const ControlRecord* c) { return (c->state & 0x3) != 0; }
bool greyed(const ControlRecord* c) { return ((c->state >> 2) & 0x3) != 0; }

LRESULT pass_on(const ControlRecord* control, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (control != nullptr && control->savedWindowProc != nullptr)
        return CallWindowProcW(reinterpret_cast<WNDPROC>(control->savedWindowProc), window, message, wParam, lParam);
    return DefWindowProcW(window, message, wParam, lParam);
}
LRESULT pass_on(const Site& s, UINT message, WPARAM wParam, LPARAM lParam) {
    return pass_on(s.control, s.window, message, wParam, lParam);
}

POINT point_of(LPARAM lParam) {
    return POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
}
bool contains(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

const NumericRange* numeric_range(const ControlRecord* c) {
    if (c->node == nullptr || MdlBaseFeatureType(MdlReadU16(c->node, MDL_NODE_TYPE)) != MDL_TYPE_NUMERIC) return nullptr;
    return reinterpret_cast<const NumericRange*>(MdlReadRef(c->node, MDL_NODE_VALUES));
}
const uint8_t* string_spec(const ControlRecord* c) {
    if (c->node == nullptr || MdlBaseFeatureType(MdlReadU16(c->node, MDL_NODE_TYPE)) != MDL_TYPE_STRING) return nullptr;
    return MdlReadRef(c->node, MDL_NODE_VALUES);
}
const ChoiceRecord* first_choice(const ModelNode* node) {
    if (node == nullptr || !MdlIsChoiceType(MdlReadU16(node, MDL_NODE_TYPE))) return nullptr;
    return reinterpret_cast<const ChoiceRecord*>(MdlReadRef(node, MDL_NODE_VALUES));
}

bool is_stepping_button(const ControlRecord* c) {
    return c->type == CTL_BUTTON && PgGetControlMember(c, MEMBER_KIND_STEPS) != nullptr;
}

// The dialog record of the context that holds control (null for none).
DialogRecord* dialog_of(const DriverContext* ctx, const ControlRecord* control) {
    const DialogTable* table = ctx->dialogs;
    for (uint16_t d = 0; table != nullptr && d < table->count; ++d) {
        DialogRecord& row = table->rows[d];
        if (row.controls != nullptr && control >= row.controls && control < row.controls + row.controlCount)
            return &row;
    }
    return nullptr;
}

// ---------------------------------------------------------------- the hand cursor

bool is_hand(const UiWorkArea* ui, HCURSOR cursor) {
    return ui != nullptr && cursor != nullptr && (cursor == ui->cursors[0] || cursor == ui->cursors[1]);
}

// The hand over a hot area, the cursor it replaced when it leaves. A
// replaced cursor of none is remembered as the arrow, so that leaving
// always shows a cursor again.
void follow_hot(UiWorkArea* ui, bool hot) {
    if (ui == nullptr) return;
    if (hot) {
        if (ui->cursors[0] == nullptr || is_hand(ui, GetCursor())) return;
        HCURSOR before = SetCursor(ui->cursors[0]);
        ui->savedCursor = before != nullptr ? before : LoadCursorW(nullptr, IDC_ARROW);
    } else if (ui->savedCursor != nullptr) {
        SetCursor(ui->savedCursor);
        ui->savedCursor = nullptr;
    }
}

void press_hand(const UiWorkArea* ui) {
    if (ui != nullptr && ui->cursors[0] != nullptr && GetCursor() == ui->cursors[0] && ui->cursors[1] != nullptr)
        SetCursor(ui->cursors[1]);
}
void release_hand(const UiWorkArea* ui) {
    if (ui != nullptr && ui->cursors[1] != nullptr && GetCursor() == ui->cursors[1]) SetCursor(ui->cursors[0]);
}

// ---------------------------------------------------------------- hot areas

// A tray region under a screen point of a tray preview picture.
struct TrayHit {
    const PreviewRegion* region = nullptr;
    RECT rect{};           // the region after its shifts, relative to the picture
    uint16_t listId = 0;   // the drop list the region's value is selected in
};

bool tray_list_usable(const Site& s, uint16_t listId) {
    const ControlRecord* list = OptFindControl(s.ctx, s.page, listId);
    return list != nullptr && list->window != nullptr && !greyed(list);
}

// The source tray regions (with drop list 2007 usable), else the output
// tray regions (drop list 2066); the point relative to the picture, for
// 3203 measured from its right edge.
TrayHit hit_tray(const Site& s, POINT screen) {
    TrayHit hit;
    RECT frame{};
    if (!GetWindowRect(s.window, &frame)) return hit;
    POINT p{screen.x - (s.control->controlId == kOutputTrayPicture ? frame.right : frame.left), screen.y - frame.top};
    const struct {
        uint16_t listId;
        const PreviewRegion* table;
    } tables[] = {{kSourceTrayList, PgGetPreviewRegionTable(kAnyModel)},
                  {kOutputTrayList, PgGetPreviewRegionTable2(kAnyModel)}};
    for (const auto& t : tables) {
        if (t.table == nullptr || !tray_list_usable(s, t.listId)) continue;
        RECT r{};
        if (const PreviewRegion* region = PgHitTestPreview(s.ctx, &r, &p, t.table)) {
            hit.region = region;
            hit.rect = r;
            hit.listId = t.listId;
            return hit;
        }
    }
    return hit;
}

bool is_tray_picture(const ControlRecord* c) {
    return c->controlId == kSourceTrayPicture || c->controlId == kOutputTrayPicture;
}

// A picture with choices and a link is hot over the layout rectangle of a
// choice that is neither greyed nor excluded (client coordinates).
bool over_layout_choice(const Site& s, POINT client) {
    const ControlRecord* c = s.control;
    if (c->linkedId == 0 || c->controlId == kBasicPreview) return false;
    for (const ChoiceRecord* ch = first_choice(c->node); ch != nullptr; ch = OptGetNextChoice(c->node, ch)) {
        const uint16_t value = MdlReadU16(ch, MDL_CHOICE_VALUE);
        if (value == 0) break;
        if (MdlIsChoiceGreyed(c->node, value, s.ctx) != 0 || MdlIsChoiceExcluded(c->node, value, s.ctx) != 0) continue;
        const PictureLayoutRow* row = PgFindPictureLayout(value);
        if (row == nullptr) continue;
        const RECT r{row->offsetX, row->offsetY, row->offsetX + row->width, row->offsetY + row->height};
        if (contains(r, client)) return true;
    }
    return false;
}

// An engine-painted slider's end at client point whose direction is at its
// limit: the left end while the position is at or below the minimum, the
// right end while it is at or above the maximum (the position mirrored
// when the slider runs reversed). The ends are one arrow width wide, as
// the pushed end shows them.
bool at_limit_end(const Site& s, POINT client) {
    const ControlRecord* c = s.control;
    const NumericRange* range = numeric_range(c);
    if (c->type != CTL_SLIDER_84 || c->item == nullptr || range == nullptr) return false;
    const int32_t lo = MdlReadI32(range, MDL_NUM_MINIMUM);
    const int32_t hi = MdlReadI32(range, MDL_NUM_MAXIMUM);
    const int64_t value = OptGetItemUiValue(s.ctx, c->item);
    const int64_t position = PgIsSliderReversed(s.ctx, s.control) != 0 ? hi - value : value;
    RECT r{};
    GetClientRect(s.window, &r);
    if (!contains(r, client)) return false;
    const int w = PgGetScrollArrowWidth();
    if (client.x <= r.left + w) return position <= lo;
    if (client.x >= r.right - w) return position >= hi;
    return false;
}

// A group box only frames the controls inside it: like the system's own
// hit test, the point goes through it to what lies inside.
bool is_group_frame(HWND window) {
    WCHAR className[16] = {};
    if (GetClassNameW(window, className, 16) == 0 || lstrcmpiW(className, TEXT("Button")) != 0) return false;
    return (GetWindowLongPtrW(window, GWL_STYLE) & BS_TYPEMASK) == BS_GROUPBOX;
}

// Another window covers the point: a child of the dialog that is no engine
// control (a group box frames, it does not cover), or an engine control
// later in the dialog's list.
bool covered(const Site& s, POINT screen) {
    for (HWND child = GetWindow(s.dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        RECT r{};
        if (child == s.window || !IsWindowVisible(child) || !GetWindowRect(child, &r) || !contains(r, screen)) continue;
        if (is_group_frame(child)) continue;
        if (PrnFindControlByWindow(s.ctx, s.page, child) == nullptr) return true;
    }
    bool later = false;
    for (int16_t i = 0; i < s.page->controlCount; ++i) {
        const ControlRecord& c = s.page->controls[i];
        if (&c == s.control) {
            later = true;
            continue;
        }
        RECT r{};
        if (later && c.type != CTL_TAB && !hidden(&c) && c.window != nullptr && GetWindowRect(c.window, &r) &&
            contains(r, screen))
            return true;
    }
    return false;
}

LRESULT on_hit_test(const Site& s, WPARAM wParam, LPARAM lParam) {
    const POINT screen = point_of(lParam);
    if (covered(s, screen)) return pass_on(s, WM_NCHITTEST, wParam, lParam);
    ControlRecord* c = s.control;
    RECT frame{};
    GetWindowRect(s.window, &frame);
    POINT client = screen;
    ScreenToClient(s.window, &client);
    POINT anchor{frame.left, frame.bottom + kTooltipDrop};

    bool hot = false;
    if (is_tray_picture(c)) c->tooltipId = 0;
    if (!hidden(c) && !greyed(c)) {
        if ((c->type == CTL_PICTURE_LIST && c->controlId != kCheckList) || c->type == CTL_ICON_LIST) {
            hot = true;
        } else if (is_tray_picture(c)) {
            const TrayHit hit = hit_tray(s, screen);
            if (hit.region != nullptr) {
                hot = true;
                c->tooltipId = hit.region->value;  // the tray choice is also its name's string id
                anchor = c->controlId == kOutputTrayPicture ? POINT{frame.right + hit.rect.left, frame.top + hit.rect.top}
                                                            : POINT{frame.left + hit.rect.right, frame.top + hit.rect.top};
            }
        } else if (c->type == CTL_PICTURE || c->type == CTL_VALUE_BITMAP) {
            hot = over_layout_choice(s, client);
        }
    }
    // A picture whose linked control is hidden or greyed leads nowhere.
    if (hot && c->type == CTL_PICTURE && c->linkedId != 0) {
        const ControlRecord* link = OptFindControl(s.ctx, nullptr, static_cast<uint16_t>(c->linkedId));
        if (link != nullptr && ((link->state & 0x3) == 1 || ((link->state >> 2) & 0x3) == 1)) hot = false;
    }
    follow_hot(s.ui, hot);

    if (c->type == CTL_ICON_LIST) {
        anchor = screen;
        const ControlSizeRow* cell = PgFindControlSize(c->controlId);
        if (cell != nullptr && cell->width > 0 && cell->height > 0 && client.y >= 0 && client.y < cell->height &&
            client.x >= 0)
            anchor.x = frame.left + (client.x / cell->width) * cell->width + cell->width / 2;
    }
    ScreenToClient(s.dialog, &anchor);
    PgSetTooltipTarget(s.ctx, c, s.dialog, anchor.x, anchor.y);

    switch (c->type) {
    case CTL_TEXT:
    case CTL_GROUP:
    case CTL_PICTURE:
    case CTL_VALUE_BITMAP:
        return HTCLIENT;  // these statics take the mouse
    case CTL_SLIDER_84:
        if (at_limit_end(s, client)) return HTERROR;  // a press there only beeps
        break;
    default:
        break;
    }
    return pass_on(s, WM_NCHITTEST, wParam, lParam);
}

// ---------------------------------------------------------------- painting

// Pictures and engine-painted sliders paint through BeginPaint, with every
// visible window above them that does not wholly cover them left out.
LRESULT on_paint(const Site& s) {
    PAINTSTRUCT ps{};
    HDC dc = BeginPaint(s.window, &ps);
    if (dc == nullptr) return 0;
    RECT mine{};
    GetWindowRect(s.window, &mine);
    for (HWND above = GetWindow(s.window, GW_HWNDPREV); above != nullptr; above = GetWindow(above, GW_HWNDPREV)) {
        RECT r{};
        if (!IsWindowVisible(above) || !GetWindowRect(above, &r)) continue;
        if (r.left <= mine.left && r.top <= mine.top && r.right >= mine.right && r.bottom >= mine.bottom) continue;
        ExcludeClipRect(dc, r.left - mine.left, r.top - mine.top, r.right - mine.left, r.bottom - mine.top);
    }
    if (s.ui != nullptr) {
        if (s.control->type == CTL_PICTURE) {
            s.ui->externalDc = dc;
            PgPaintPicture(s.ctx, s.page, s.control, nullptr, nullptr);
        } else {
            s.ui->externalDc = nullptr;
            PgPaintSlider84(s.ctx, s.page, s.control, PgIsSliderReversed(s.ctx, s.control));
        }
        s.ui->externalDc = nullptr;
    }
    EndPaint(s.window, &ps);
    return 0;
}

LRESULT on_erase(const Site& s, WPARAM wParam) {
    RECT r{};
    GetClientRect(s.window, &r);
    HBRUSH brush;
    if (greyed(s.control) || !IsWindowEnabled(s.window))
        brush = s.ui != nullptr ? s.ui->faceBrush : nullptr;
    else if (s.control->type == CTL_PICTURE_LIST)
        brush = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    else
        brush = s.ui != nullptr ? s.ui->whiteBrush : nullptr;
    if (brush == nullptr) brush = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    FillRect(reinterpret_cast<HDC>(wParam), &r, brush);
    return 1;
}

bool erases_itself(const ControlRecord* c) {
    return c->type == CTL_ICON_LIST || c->type == CTL_PICTURE_LIST ||
           (c->type == CTL_PICTURE && (c->controlId == kBasicPreview || c->controlId == 0));
}

// ---------------------------------------------------------------- keys, characters, paste

// Up or down on a number edit: one unit (a display unit in dots under
// display units) within the range; 1 when the item changed.
int step_number(const Site& s, bool up) {
    ControlRecord* c = s.control;
    const NumericRange* range = numeric_range(c);
    if (c->item == nullptr || range == nullptr || (c->flags & CF_NO_ARROW_STEP) != 0) return 0;
    int32_t lo = MdlReadI32(range, MDL_NUM_MINIMUM);
    int32_t hi = MdlReadI32(range, MDL_NUM_MAXIMUM);
    int32_t freeMax = 0;
    int32_t freeMin = 0;
    if (OptGetFreeSizeRangeForControl(s.ctx, c, &freeMax, &freeMin)) {
        lo = freeMin;
        hi = freeMax;
    }
    const int64_t step = (c->flags & CF_DISPLAY_UNITS) != 0 ? OptDisplayUnitsToDots(s.ctx, 0, 1) : 1;
    const int64_t current = OptGetItemUiValue(s.ctx, c->item);
    int64_t next = up ? current + step : current - step;
    if (next > hi) next = hi;
    if (next < lo) next = lo;
    if (next == current) return 0;
    ModuleEventControlValue event{c, static_cast<uint64_t>(next)};
    OptBroadcastModuleEvent(s.ctx, OPT_EVENT_NUMBER_EDIT_STEPPED, &event);
    OptSetItemUiValue(s.ctx, c->item, next);
    PostMessageW(s.window, WM_PAINT, 0, 0);
    PostMessageW(s.dialog, WM_PAINT, 0, 0);
    return 1;
}

int ansi_bytes(const WCHAR* text, int cch) {
    if (cch <= 0) return 0;
    return WideCharToMultiByte(CP_ACP, 0, text, cch, nullptr, 0, nullptr, nullptr);
}

std::basic_string<WCHAR> window_text(HWND window) {
    const int length = GetWindowTextLengthW(window);
    std::basic_string<WCHAR> text(static_cast<size_t>(length > 0 ? length : 0) + 1, 0);
    const int got = GetWindowTextW(window, &text[0], static_cast<int>(text.size()));
    text.resize(static_cast<size_t>(got > 0 ? got : 0));
    return text;
}

// The byte budget of a text edit: its 8-bit item's width less the
// terminator; -1 when the edit has none (no item, no string feature, or an
// item that does not hold 8-bit text).
int32_t byte_budget(const ControlRecord* c) {
    if (c->type != CTL_EDIT || c->item == nullptr || string_spec(c) == nullptr) return -1;
    if (!ItemKindIsAnsiText(ItemTypeKind(c->item->type))) return -1;
    return static_cast<int32_t>(ItemTypeWidth(c->item->type)) - 1;
}

bool is_ascii_alnum(WCHAR ch) {
    return (ch >= TEXT('0') && ch <= TEXT('9')) || (ch >= TEXT('A') && ch <= TEXT('Z')) ||
           (ch >= TEXT('a') && ch <= TEXT('z'));
}

// An edit of a user code, password or key: the job header sends these as
// PJL strings, which cannot carry a double quote, and a secret is sent as
// typed, so no such edit takes one.
bool is_secret_edit(const ControlRecord* c) {
    return c->item != nullptr && StgIsSecretItem(static_cast<uint16_t>(c->item->id)) != FALSE;
}

// Whether the clipboard's text holds a double quote.
bool clipboard_has_quote(HWND window) {
    if (!OpenClipboard(window)) return false;
    bool quote = false;
    if (HANDLE block = GetClipboardData(CF_UNICODETEXT)) {
        const size_t cch = GlobalSize(block) / sizeof(WCHAR);
        if (const auto* p = static_cast<const WCHAR*>(GlobalLock(block))) {
            for (size_t i = 0; i < cch && p[i] != 0 && !quote; ++i) quote = p[i] == TEXT('"');
            GlobalUnlock(block);
        }
    } else if (HANDLE bytes = GetClipboardData(CF_TEXT)) {
        const size_t cb = GlobalSize(bytes);
        if (const auto* p = static_cast<const char*>(GlobalLock(bytes))) {
            for (size_t i = 0; i < cb && p[i] != 0 && !quote; ++i) quote = p[i] == '"';
            GlobalUnlock(bytes);
        }
    }
    CloseClipboard();
    return quote;
}

// Whether a typed character may reach a text edit with a string feature.
// Control characters insert nothing and always pass (backspace, the
// clipboard keys).
bool edit_takes_char(const Site& s, WCHAR ch) {
    const ControlRecord* c = s.control;
    if (ch == TEXT('"') && is_secret_edit(c)) return false;
    const uint8_t* spec = string_spec(c);
    if (c->item == nullptr || spec == nullptr || ch == kBackspace || ch < 0x20) return true;
    if ((MdlReadU16(spec, MDL_STR_CLASS) & MDL_STRING_ASCII) != 0 && !is_ascii_alnum(ch)) return false;
    const int32_t budget = byte_budget(c);
    if (budget < 0) return true;
    std::basic_string<WCHAR> text = window_text(s.window);
    DWORD start = 0;
    DWORD end = 0;
    SendMessageW(s.window, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    if (start > end) std::swap(start, end);
    if (start < text.size()) text.erase(start, std::min<size_t>(end, text.size()) - start);
    const int n = ansi_bytes(text.data(), static_cast<int>(text.size()));
    return n + ansi_bytes(&ch, 1) <= budget;
}

// Whether a typed character may reach a number edit: the number keys
// (PgIsNumberKey), and a minus sign as the first character on an edit whose
// item's range goes below zero, where the text left beside the selection
// holds no minus yet. An edit in display units shows lengths from zero up
// and keeps refusing it.
bool number_edit_takes_char(const Site& s, WCHAR ch) {
    if (PgIsNumberKey(s.ctx, ch) != 0) return true;
    const NumericRange* range = numeric_range(s.control);
    if (ch != TEXT('-') || range == nullptr || (s.control->flags & CF_DISPLAY_UNITS) != 0 ||
        MdlReadI32(range, MDL_NUM_MINIMUM) >= 0)
        return false;
    DWORD start = 0;
    DWORD end = 0;
    SendMessageW(s.window, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    if (start > end) std::swap(start, end);
    if (start != 0) return false;
    const std::basic_string<WCHAR> text = window_text(s.window);
    return end >= text.size() || text[end] != TEXT('-');
}

// A paste into a text edit without a selection is refused once the text
// fills the item.
bool edit_takes_paste(const Site& s) {
    if (is_secret_edit(s.control) && clipboard_has_quote(s.window)) return false;
    const int32_t budget = byte_budget(s.control);
    if (budget < 0) return true;
    DWORD start = 0;
    DWORD end = 0;
    SendMessageW(s.window, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    if (start != end) return true;
    const std::basic_string<WCHAR> text = window_text(s.window);
    return ansi_bytes(text.data(), static_cast<int>(text.size())) < budget;
}

// ---------------------------------------------------------------- auto-repeat

// One step of a held stepping button and the dialog's repaint.
void repeat_step(const Site& s) {
    PgStepLinkedValue(s.ctx, s.page, s.control);
    PostMessageW(s.dialog, WM_PAINT, 0, 0);
}

// Runs while a stepping button is held: one step at once, then after
// kRepeatSkips ticks of timer 2 one step per tick while the pointer is on
// the button (a press by key ignores the pointer). The thread's other
// messages are dispatched. Ends on the button's own end message (not
// dispatched), on any button or key release of the thread (dispatched
// first, so the window it is for sees it), on WM_CANCELMODE, when the
// button loses a capture it held, when it is gone, or when nothing more
// can come (WaitMessage fails). Timer 2 is killed on every way out.
void auto_repeat(const Site& s, WPARAM pressMessage) {
    const bool byKey = pressMessage == WM_KEYDOWN;
    HWND button = s.window;
    repeat_step(s);
    if (SetTimer(button, kRepeatTimer, kRepeatMs, nullptr) == 0) return;
    const bool captured = GetCapture() == button;
    int skip = kRepeatSkips;
    bool inside = true;
    for (;;) {
        if (!IsWindow(button) || (captured && GetCapture() != button)) break;
        MSG m{};
        if (!PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            if (!WaitMessage()) break;
            continue;
        }
        if (m.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(m.wParam));
            break;
        }
        if (m.message == PG_WM_AUTO_REPEAT && m.hwnd == button) break;
        if (m.message == WM_TIMER && m.hwnd == button && m.wParam == kRepeatTimer) {
            if (skip > 0)
                --skip;
            else if (inside)
                repeat_step(s);
            continue;
        }
        if (m.message == WM_MOUSEMOVE && !byKey) {
            const ControlRecord* under = PgHitTestControl(s.page, m.pt.x, m.pt.y);
            inside = under == s.control;
        }
        TranslateMessage(&m);
        DispatchMessageW(&m);
        if (m.message == WM_LBUTTONUP || m.message == WM_KEYUP || m.message == WM_CANCELMODE) break;
    }
    if (IsWindow(button)) KillTimer(button, kRepeatTimer);
}

// ---------------------------------------------------------------- press and release

LRESULT on_press(const Site& s, UINT message, WPARAM wParam, LPARAM lParam) {
    ControlRecord* c = s.control;
    if (is_stepping_button(c)) {
        // A key held down repeats its WM_KEYDOWN: not a new press.
        if (!(message == WM_KEYDOWN && (lParam & 0x40000000) != 0))
            PostMessageW(s.window, PG_WM_AUTO_REPEAT, message, 0);
        return pass_on(s, message, wParam, lParam);
    }
    if (c->type != CTL_SLIDER_84) return pass_on(s, message, wParam, lParam);
    if (hidden(c) || greyed(c)) return 0;
    const POINT client = point_of(lParam);
    if (at_limit_end(s, client)) return 0;
    PgSetTooltipTarget(s.ctx, nullptr, s.dialog, 0, 0);
    HWND pushed = nullptr;
    PgSlider84Press(s.ctx, c, client.x, &pushed);
    const LRESULT r = pass_on(s, message, wParam, lParam);  // the scroll bar tracks until the release
    if (pushed != nullptr) DestroyWindow(pushed);
    return r;
}

// The locked tray's choice while the tray setting is locked, else -1.
int64_t locked_tray(const Site& s) {
    if (OptGetItemValue(s.ctx, ITEM_qdmLock000InfoBitTray, nullptr) == 0) return -1;
    const ItemRecord* source = OptFindItem(s.ctx, ITEM_dmDefaultSource);
    if (source == nullptr) return -1;
    return OptStoredToUiValue(s.ctx, source, OptGetItemValue(s.ctx, ITEM_wdmLock001Info, nullptr));
}

// A click on a tray preview selects the tray under it in its drop list;
// under a tray lock only the locked tray. 0 when handled.
LRESULT on_tray_release(const Site& s, UINT message, WPARAM wParam, LPARAM lParam) {
    POINT screen = point_of(lParam);
    ClientToScreen(s.window, &screen);
    const TrayHit hit = hit_tray(s, screen);
    if (hit.region == nullptr) return 0;
    const int64_t value = hit.region->value;
    if (hit.listId == kSourceTrayList) {
        const int64_t locked = locked_tray(s);
        if (locked >= 0 && locked != value) return pass_on(s, message, wParam, lParam);
    }
    PgSelectComboByValue(s.ctx, s.page, hit.listId, value);
    PostMessageW(s.dialog, WM_PAINT, 0, 0);
    SendMessageW(GetParent(s.dialog), PSM_CHANGED, reinterpret_cast<WPARAM>(s.dialog), 0);
    return 0;
}

// The control a click on c acts on: the linked control, else the next
// radio button of the linked group after the checked one (wrapping to the
// first that is not checked); c itself without a link. Null for none.
ControlRecord* click_target(const Site& s, DialogRecord** targetPage) {
    ControlRecord* c = s.control;
    *targetPage = s.page;
    if (c->linkedId == 0) return c;
    if (ControlRecord* linked = OptFindControl(s.ctx, nullptr, static_cast<uint16_t>(c->linkedId))) {
        *targetPage = dialog_of(s.ctx, linked);
        return linked;
    }
    const auto symbol = static_cast<int16_t>(c->linkedId);
    const DialogTable* table = s.ctx->dialogs;
    for (uint16_t d = 0; table != nullptr && d < table->count; ++d) {
        DialogRecord& dialog = table->rows[d];
        if (dialog.controls == nullptr) continue;
        int16_t checked = -1;
        for (int16_t i = 0; i < dialog.controlCount && checked < 0; ++i) {
            const ControlRecord& r = dialog.controls[i];
            if (r.symbol == symbol && PrnGetControlItemValue(s.ctx, &r) == r.controlId) checked = i;
        }
        if (checked < 0) continue;
        *targetPage = &dialog;
        for (int16_t i = static_cast<int16_t>(checked + 1); i < dialog.controlCount; ++i) {
            ControlRecord& r = dialog.controls[i];
            if (r.symbol == symbol && !hidden(&r) && !greyed(&r)) return &r;
        }
        for (int16_t i = 0; i < dialog.controlCount; ++i) {
            ControlRecord& r = dialog.controls[i];
            if (r.symbol == symbol && !hidden(&r) && !greyed(&r) && PrnGetControlItemValue(s.ctx, &r) != r.controlId)
                return &r;
        }
        return nullptr;
    }
    return nullptr;
}

LRESULT on_release(const Site& s, UINT message, WPARAM wParam, LPARAM lParam) {
    ControlRecord* c = s.control;
    PostMessageW(s.window, PG_WM_AUTO_REPEAT, 0, 0);
    release_hand(s.ui);
    if (c->type == CTL_PICTURE_LIST_49) {
        PgDispatchControlMessage(s.ctx, s.page, c, message, wParam, lParam);
        return pass_on(s, message, wParam, lParam);
    }
    if (c->type == CTL_SLIDER_84 && (hidden(c) || greyed(c))) return 0;
    const bool clickable = c->type == CTL_PICTURE || c->type == CTL_VALUE_BITMAP || is_hand(s.ui, GetCursor());
    RECT client{};
    GetClientRect(s.window, &client);
    if (message != WM_LBUTTONUP || !clickable || !contains(client, point_of(lParam)))
        return pass_on(s, message, wParam, lParam);
    if (is_tray_picture(c)) return on_tray_release(s, message, wParam, lParam);

    DialogRecord* targetPage = nullptr;
    ControlRecord* target = click_target(s, &targetPage);
    if (target == nullptr || hidden(target) || greyed(target)) return pass_on(s, message, wParam, lParam);
    const ControlTypeRow* row = PgFindControlType(target->type);
    if (row == nullptr || row->onClick == nullptr ||
        row->onClick(s.ctx, targetPage, target, message, wParam, lParam) == 0)
        return pass_on(s, message, wParam, lParam);
    if (target->window != nullptr) SetFocus(target->window);
    PostMessageW(s.dialog, WM_PAINT, 0, 0);
    return 0;
}

// ---------------------------------------------------------------- messages

LRESULT on_message(const Site& s, UINT message, WPARAM wParam, LPARAM lParam) {
    ControlRecord* c = s.control;
    switch (message) {
    case WM_SETFOCUS:
        // The value a refused number puts back.
        if (c->type == CTL_NUMBER_EDIT) PgNoteNumberEditFocus(s.ctx, c);
        break;
    case WM_KILLFOCUS:
        if (c->type == CTL_NUMBER_EDIT)
            PgDispatchControlMessage(s.ctx, s.page, c, message, wParam, lParam);  // takes the number over
        else if (c->type == CTL_SLIDER_84)
            InvalidateRect(s.window, nullptr, TRUE);
        break;
    case WM_PAINT:
        if (c->type == CTL_PICTURE || c->type == CTL_SLIDER_84) return on_paint(s);
        break;
    case WM_ERASEBKGND:
        if (erases_itself(c)) return on_erase(s, wParam);
        break;
    case WM_SETCURSOR:
        if (is_hand(s.ui, GetCursor())) return 1;
        break;
    case WM_NCHITTEST:
        return on_hit_test(s, wParam, lParam);
    case WM_KEYDOWN:
        if (wParam == VK_SPACE && is_stepping_button(c)) return on_press(s, message, wParam, lParam);
        if ((wParam == VK_UP || wParam == VK_DOWN) && c->type == CTL_NUMBER_EDIT && numeric_range(c) != nullptr &&
            (c->flags & CF_NO_ARROW_STEP) == 0) {
            step_number(s, wParam == VK_UP);
            return 0;
        }
        break;
    case WM_KEYUP:
        if (wParam == VK_SPACE && is_stepping_button(c)) return on_release(s, message, wParam, lParam);
        break;
    case WM_CHAR:
        if (c->type == CTL_PICTURE_LIST_49) PgDispatchControlMessage(s.ctx, s.page, c, message, wParam, lParam);
        if (c->type == CTL_NUMBER_EDIT && !number_edit_takes_char(s, static_cast<WCHAR>(wParam))) return 0;
        if (c->type == CTL_EDIT && !edit_takes_char(s, static_cast<WCHAR>(wParam))) return 0;
        break;
    case WM_PASTE:
        if (!edit_takes_paste(s)) return 0;
        break;
    case WM_MOUSEMOVE:
        if ((wParam & MK_LBUTTON) != 0) press_hand(s.ui);
        break;
    case WM_RBUTTONDOWN:
        if ((wParam & MK_LBUTTON) != 0) PostMessageW(s.window, WM_LBUTTONUP, wParam, lParam);
        break;
    case WM_LBUTTONDOWN:
        press_hand(s.ui);
        return on_press(s, message, wParam, lParam);
    case WM_LBUTTONDBLCLK:
        return on_press(s, message, wParam, lParam);
    case WM_LBUTTONUP:
        return on_release(s, message, wParam, lParam);
    case PG_WM_AUTO_REPEAT:
        if (wParam != 0 && is_stepping_button(c)) {
            auto_repeat(s, wParam);
            return 0;
        }
        break;
    default:
        break;
    }
    return pass_on(s, message, wParam, lParam);
}

}  // namespace

LRESULT CALLBACK PgControlWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* control = reinterpret_cast<ControlRecord*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (control == nullptr) return 0;
    HWND dialog = GetParent(window);
    auto* ctx = reinterpret_cast<DriverContext*>(dialog != nullptr ? GetWindowLongPtrW(dialog, DWLP_USER) : 0);
    DialogRecord* page = ctx != nullptr && ctx->work != nullptr ? PrnFindPageByWindow(ctx, dialog) : nullptr;
    if (page == nullptr) return pass_on(control, window, message, wParam, lParam);
    // The extension modules look first; one that takes the message ends it.
    if (PrnOfferModuleUiMessage(ctx, page, control, message, wParam, static_cast<uint64_t>(lParam)) == 1) return 0;
    const Site site{ctx, page, control, window, dialog, PgGetUiWorkArea(ctx)};
    return on_message(site, message, wParam, lParam);
}

int PgIsNumberKey(DriverContext* ctx, WCHAR character) {
    if (character >= TEXT('0') && character <= TEXT('9')) return 1;
    if (character == kBackspace) return 1;
    const WCHAR separator = ctx != nullptr && OptUsesDecimalComma(ctx) ? TEXT(',') : TEXT('.');
    return character == separator ? 1 : 0;
}
