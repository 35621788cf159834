// The engine's hover tooltip and the help button beside disabled or locked
// controls. The tooltip is a hidden "STATIC" popup with the target
// control's tooltip text, made when the pointer comes to a control and
// shown by the page procedure when the dialog's 1-second timer fires; it
// is painted here. The help button is a bordered static picture whose
// click shows the explained control's lock or help string.
//
// The tooltip state (popup, timer, target control id, key and window), the
// hand cursors, the saved cursor and the focused help button are the
// context's UiWorkArea. The texts come from the resource module, a list
// entry's text or a preset's comment in the settings INI (read only).
// Sheet thread only.

#include <string>

#include "option/opt_undo.h"
#include "pg_choice.h"
#include "pg_controls.h"
#include "pg_draw.h"
#include "settings/stg_ui_strings.h"

namespace {

using WideString = std::basic_string<WCHAR>;

constexpr UINT_PTR kTooltipTimer = 1;
constexpr UINT kTooltipDelayMs = 1000;
constexpr int kMarginX = 16;   // kept inside the usable screen
constexpr int kMarginY = 12;
constexpr int kPaddingX = 8;   // the popup is the text's size plus these
constexpr int kPaddingY = 6;
constexpr int kTextInset = 2;  // the text's distance from the popup's edges
constexpr COLORREF kTooltipColour = 0xD8FFFF;  // light yellow
constexpr uint16_t kTrayPreview = 2067;
constexpr uint16_t kTrayPreviewRight = 3203;
constexpr uint16_t kHelpPicture = 7006;
constexpr uint32_t kHelpPictureFlags = 1;

bool is_list_type(uint16_t type) { return type == CTL_COMBOBOX || type == CTL_DROPLIST; }

// The text of a combo or drop list entry: its choice's tip string, else
// the entry's own text.
WideString choice_text(DriverContext* ctx, const ControlRecord* control, int32_t index) {
    if (control->window == nullptr || index < 0) return WideString();
    const auto choice =
        static_cast<uint16_t>(SendMessageW(control->window, CB_GETITEMDATA, static_cast<WPARAM>(index), 0));
    const uint16_t tip = PrnLookupChoiceTipStringId(control, choice);
    WCHAR text[CONTEXT_TEXT_BUFFER_CCH] = {};
    if (tip != 0) {
        StgLoadUiString(ctx, tip, text, static_cast<int32_t>(CONTEXT_TEXT_BUFFER_CCH), TRUE);
        return text;
    }
    const LRESULT length = SendMessageW(control->window, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
    if (length <= 0 || length >= static_cast<LRESULT>(CONTEXT_TEXT_BUFFER_CCH)) return WideString();
    SendMessageW(control->window, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
    return text;
}

// The icon list's entry under (x, y), dialog client coordinates: the
// column under the point plus the list's top index, when the point lies in
// the first row of cells (cell size from the control size table) and the
// entry exists; *centre := that cell's centre in dialog client
// coordinates. -1 for none.
int32_t icon_list_cell(const ControlRecord* control, HWND dialog, int x, int y, POINT* centre) {
    const ControlSizeRow* cell = PgFindControlSize(control->controlId);
    if (cell == nullptr || cell->width == 0 || cell->height == 0 || control->window == nullptr) return -1;
    POINT at{x, y};
    MapWindowPoints(dialog, control->window, &at, 1);
    RECT client{};
    GetClientRect(control->window, &client);
    if (at.x < 0 || at.x >= client.right || at.y < 0 || at.y >= cell->height) return -1;
    const int column = at.x / cell->width;
    LRESULT top = SendMessageW(control->window, LB_GETTOPINDEX, 0, 0);
    if (top < 0) top = 0;
    const LRESULT count = SendMessageW(control->window, LB_GETCOUNT, 0, 0);
    const LRESULT index = top + column;
    if (count <= 0 || index >= count) return -1;
    *centre = POINT{column * cell->width + cell->width / 2, cell->height / 2};
    MapWindowPoints(control->window, dialog, centre, 1);
    return static_cast<int32_t>(index);
}

// The comment of the preset that icon-list entry index names, every
// backslash-n pair turned into CR LF (the same length, so it stays in the
// buffer). Read inside an undo level that is restored afterwards.
WideString preset_comment(DriverContext* ctx, const ControlRecord* control, int32_t index) {
    WCHAR* buffer = ctx->work->textBuffer;
    const BOOL pushed = OptPushUndo(ctx);
    const int read = FmReadPresetEntryText(ctx, control, index, FM_PRESET_PART_COMMENT, buffer);
    if (pushed) OptPopUndo(ctx, 1);
    if (!read) return WideString();
    WideString text = buffer;
    for (size_t at = 0; at + 1 < text.size(); ++at)
        if (text[at] == TEXT('\\') && text[at + 1] == TEXT('n')) {
            text[at] = TEXT('\r');
            text[at + 1] = TEXT('\n');
            ++at;
        }
    return text;
}

// Width of the widest line (PgGetTextExtent) and height of all lines of
// text in dc's font; lines end at LF, a CR before it is no part of the line.
SIZE measure_lines(HDC dc, const WideString& text) {
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SIZE total{0, 0};
    size_t start = 0;
    int lines = 0;
    while (start <= text.size()) {
        size_t end = text.find(TEXT('\n'), start);
        if (end == WideString::npos) end = text.size();
        size_t last = end;
        if (last > start && text[last - 1] == TEXT('\r')) --last;
        SIZE line{};
        if (last > start) PgGetTextExtent(dc, text.substr(start, last - start).c_str(), &line);
        if (line.cx > total.cx) total.cx = line.cx;
        ++lines;
        start = end + 1;
    }
    total.cy = metrics.tmHeight * lines;
    return total;
}

// text's size in the dialog's font, measured in a memory DC (on the
// dialog's own DC when none can be made).
SIZE measure_in_dialog(HWND dialog, HFONT font, const WideString& text) {
    HDC memory = CreateCompatibleDC(nullptr);
    HDC dc = memory != nullptr ? memory : GetDC(dialog);
    SIZE size{0, 0};
    if (dc == nullptr) return size;
    HGDIOBJ oldFont = font != nullptr ? SelectObject(dc, font) : nullptr;
    size = measure_lines(dc, text);
    if (oldFont != nullptr) SelectObject(dc, oldFont);
    if (memory != nullptr)
        DeleteDC(memory);
    else
        ReleaseDC(dialog, dc);
    return size;
}

// The screen less the taskbar: a bar right of the screen's middle cuts the
// right side, one left of it the left side; likewise at top and bottom.
RECT usable_screen() {
    RECT screen{};
    HDC display = CreateDCW(TEXT("DISPLAY"), nullptr, nullptr, nullptr);
    if (display != nullptr) {
        screen = {0, 0, GetDeviceCaps(display, HORZRES), GetDeviceCaps(display, VERTRES)};
        DeleteDC(display);
    }
    if (screen.right <= 0 || screen.bottom <= 0) GetWindowRect(GetDesktopWindow(), &screen);
    RECT bar{};
    HWND taskbar = FindWindowW(TEXT("Shell_TrayWnd"), nullptr);
    if (taskbar == nullptr || !GetWindowRect(taskbar, &bar)) return screen;
    const int middleX = (screen.left + screen.right) / 2;
    const int middleY = (screen.top + screen.bottom) / 2;
    RECT usable = screen;
    if (bar.left > middleX) usable.right = bar.left;
    else if (bar.right < middleX) usable.left = bar.right;
    if (bar.top > middleY) usable.bottom = bar.top;
    else if (bar.bottom < middleY) usable.top = bar.bottom;
    return usable;
}

// Hides the current tooltip: a pending timer killed, a popup destroyed
// and the target forgotten; a popup that was showing repaints the dialog.
// The timer is killed on the dialog that owns the popup, which is the one
// it was set on, whichever page asks.
void hide_current(UiWorkArea* ui, HWND dialog) {
    const bool pending = ui->hoverTimer != 0;
    HWND popup = ui->tooltipWindow;
    HWND owner = popup != nullptr && IsWindow(popup) ? GetWindow(popup, GW_OWNER) : nullptr;
    if (pending) {
        KillTimer(owner != nullptr ? owner : dialog, ui->hoverTimer);
        ui->hoverTimer = 0;
    }
    if (popup != nullptr) {
        DestroyWindow(popup);
        ui->tooltipWindow = nullptr;
        ui->tooltipControlId = 0;
        ui->tooltipKey = 0;
        ui->hoverWindow = nullptr;
        if (!pending && dialog != nullptr) PostMessageW(dialog, WM_PAINT, 0, 0);
    }
}

// ---------------------------------------------------------------- help button

DriverContext* context_of_dialog(HWND dialog) {
    return dialog != nullptr ? reinterpret_cast<DriverContext*>(GetWindowLongPtrW(dialog, DWLP_USER)) : nullptr;
}

LRESULT call_class_proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const WNDPROC classProc = PgGetHelpButtonClassProc();
    if (classProc != nullptr) return CallWindowProcW(classProc, window, message, wParam, lParam);
    return DefWindowProcW(window, message, wParam, lParam);
}

// The hand replaces any other cursor, which is kept to come back.
void show_hand(UiWorkArea* ui) {
    const HCURSOR current = GetCursor();
    if (ui->cursors[0] == nullptr || current == ui->cursors[0] || current == ui->cursors[1]) return;
    ui->savedCursor = SetCursor(ui->cursors[0]);
}

void restore_cursor(UiWorkArea* ui) {
    if (ui->savedCursor == nullptr) return;
    SetCursor(ui->savedCursor);
    ui->savedCursor = nullptr;
}

// One hand cursor for the other: from (0 the hand, 1 the pressed hand).
void swap_hand(UiWorkArea* ui, int from) {
    if (ui->cursors[from] != nullptr && ui->cursors[1 - from] != nullptr && GetCursor() == ui->cursors[from])
        SetCursor(ui->cursors[1 - from]);
}

// The button's place in the dialog, repainted with its background, and
// the button over it (which a dialog that clips its children would leave).
void invalidate_in_dialog(HWND button, HWND dialog) {
    RECT r{};
    GetWindowRect(button, &r);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    InvalidateRect(dialog, &r, TRUE);
    InvalidateRect(button, nullptr, TRUE);
}

void paint_help_button(DriverContext* ctx, UiWorkArea* ui, ControlRecord* control, HWND button, HWND dialog) {
    PAINTSTRUCT paint{};
    HDC dc = BeginPaint(button, &paint);
    PgDrawPicture(ctx, PrnFindPageByWindow(ctx, dialog), control, button, nullptr, kHelpPicture, kHelpPictureFlags, 0);
    if (dc != nullptr && ui->focusedHelpButton == button && GetFocus() == button) {
        RECT client{};
        GetClientRect(button, &client);
        DrawFocusRect(dc, &client);
        ui->focusedHelpButton = nullptr;
    }
    EndPaint(button, &paint);
}

// The explanation of the control: its lock string when it carries a lock
// button or its alternate help applies, else its help string, in an
// information box captioned with the printer's name. Nothing for a control
// without the string.
void explain(DriverContext* ctx, const ControlRecord* control, HWND dialog) {
    const bool locked = (control->runFlags & CRF_LOCK_BUTTON) != 0 || PrnUseAlternateHelpId(ctx, control);
    const uint16_t stringId = locked ? control->lockStringId : control->helpStringId;
    if (stringId == 0) return;
    WCHAR text[CONTEXT_TEXT_BUFFER_CCH] = {};
    StgLoadUiString(ctx, stringId, text, static_cast<int32_t>(CONTEXT_TEXT_BUFFER_CCH), TRUE);
    if (text[0] == 0) return;
    const WCHAR* caption = OptGetPrinterName(ctx);
    MessageBoxW(control->window != nullptr ? control->window : dialog, text, caption, MB_ICONINFORMATION);
}

}  // namespace

void PgShowTooltip(DriverContext* ctx, ControlRecord* control, HWND dialog, int x, int y, int32_t choice) {
    UiWorkArea* ui = PgGetUiWorkArea(ctx);
    if (ui == nullptr) return;
    // 1-2. The target's key; nothing for the same target, or for no target
    // while a pending popup waits for its timer.
    int32_t key = x;
    int32_t listChoice = -1;
    if (control != nullptr) {
        if (control->controlId == kTrayPreview || control->controlId == kTrayPreviewRight) key = y;
        if (is_list_type(control->type)) {
            if (choice >= 0) {
                key = choice;
                listChoice = choice;
            } else if (control->window != nullptr) {
                listChoice = static_cast<int32_t>(SendMessageW(control->window, CB_GETCURSEL, 0, 0));
            }
        }
        if (ui->tooltipWindow != nullptr && ui->tooltipControlId == control->controlId && ui->tooltipKey == key) return;
    } else if (ui->tooltipWindow != nullptr && ui->hoverTimer != 0) {
        return;
    }
    // 3-4.
    hide_current(ui, dialog);
    if (control == nullptr || dialog == nullptr || ctx->work == nullptr) return;

    // 5. The text: a list's entry (the given one, else the current
    // selection) as one line, and a list without a tooltip string only for
    // a given entry; an icon list's preset comment under the point, anchored
    // at its cell's centre; any other control its tooltip string.
    WideString text;
    POINT anchor{x, y};
    if (is_list_type(control->type)) {
        if (control->tooltipId != 0 || choice >= 0) text = choice_text(ctx, control, listChoice);
        const size_t end = text.find_first_of(TEXT("\r\n"));
        if (end != WideString::npos) text.resize(end);
    } else if (control->type == CTL_ICON_LIST) {
        const int32_t index = icon_list_cell(control, dialog, x, y, &anchor);
        if (index >= 0) text = preset_comment(ctx, control, index);
    } else if (control->tooltipId != 0) {
        WCHAR* buffer = ctx->work->textBuffer;
        buffer[0] = 0;
        StgLoadUiString(ctx, control->tooltipId, buffer, static_cast<int32_t>(CONTEXT_TEXT_BUFFER_CCH), TRUE);
        text = buffer;
    }
    if (text.empty()) return;
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0));
    const SIZE size = measure_in_dialog(dialog, font, text);

    // 6. Placement inside the usable screen.
    const RECT limit = usable_screen();
    ClientToScreen(dialog, &anchor);
    if (anchor.x + size.cx + kMarginX > limit.right) {
        anchor.x = limit.right - size.cx - kMarginX;
        if (anchor.x < limit.left + kMarginX) anchor.x = limit.left + kMarginX;
    }
    if (anchor.y + size.cy + kMarginY > limit.bottom) {
        anchor.y = limit.bottom - size.cy - kMarginY;
        if (anchor.y < limit.top + kMarginY) anchor.y = limit.top + kMarginY;
    }

    // 7. The hidden popup, owned by the dialog; the timer shows it.
    HWND popup = CreateWindowExW(0, TEXT("STATIC"), text.c_str(), WS_POPUP | WS_BORDER, anchor.x, anchor.y,
                                 size.cx + kPaddingX, size.cy + kPaddingY, dialog, nullptr,
                                 StgGetUiResourceModule(ctx), nullptr);
    if (popup == nullptr) return;
    SendMessageW(popup, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
    ui->tooltipWindow = popup;
    ui->tooltipControlId = control->controlId;
    ui->tooltipKey = key;
    ui->hoverWindow = control->window;
    ui->hoverTimer = SetTimer(dialog, kTooltipTimer, kTooltipDelayMs, nullptr);
}

void PgSetTooltipTarget(DriverContext* ctx, ControlRecord* control, HWND dialog, int x, int y) {
    PgShowTooltip(ctx, control, dialog, x, y, -1);
}

void PgPaintTooltip(DriverContext* ctx) {
    UiWorkArea* ui = PgGetUiWorkArea(ctx);
    if (ui == nullptr || ui->tooltipWindow == nullptr || !IsWindow(ui->tooltipWindow)) return;
    HWND popup = ui->tooltipWindow;
    WCHAR text[CONTEXT_TEXT_BUFFER_CCH] = {};
    GetWindowTextW(popup, text, static_cast<int>(CONTEXT_TEXT_BUFFER_CCH));
    HDC dc = GetDC(popup);
    if (dc == nullptr) return;
    RECT area{};
    GetClientRect(popup, &area);
    PgFillSolidRect(dc, &area, kTooltipColour);

    // A copy of the popup's font, its height as the tooltip wants it.
    HFONT copy = nullptr;
    LOGFONTW logFont{};
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(popup, WM_GETFONT, 0, 0));
    if (font != nullptr && GetObjectW(font, sizeof logFont, &logFont) == static_cast<int>(sizeof logFont)) {
        logFont.lfHeight = PgTooltipFontHeight(dc, logFont.lfHeight);
        copy = CreateFontIndirectW(&logFont);
    }
    HGDIOBJ oldFont = copy != nullptr ? SelectObject(dc, copy) : nullptr;
    const COLORREF oldColour = SetTextColor(dc, RGB(0, 0, 0));
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    InflateRect(&area, -kTextInset, -kTextInset);
    DrawTextW(dc, text, -1, &area, DT_NOPREFIX | DT_NOCLIP | DT_EXPANDTABS);
    SetBkMode(dc, oldMode);
    SetTextColor(dc, oldColour);
    if (oldFont != nullptr) SelectObject(dc, oldFont);
    if (copy != nullptr) DeleteObject(copy);
    ReleaseDC(popup, dc);
    ValidateRect(popup, nullptr);
}

int PgTooltipFontHeight(HDC, int height) { return height; }

LRESULT CALLBACK PgHelpButtonWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    HWND dialog = GetParent(window);
    auto* control = reinterpret_cast<ControlRecord*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    DriverContext* ctx = context_of_dialog(dialog);
    UiWorkArea* ui = control != nullptr ? PgGetUiWorkArea(ctx) : nullptr;
    if (ui == nullptr) return call_class_proc(window, message, wParam, lParam);
    switch (message) {
    case WM_NCPAINT:
        return 0;
    case WM_SETFOCUS:
        ui->focusedHelpButton = window;
        invalidate_in_dialog(window, dialog);
        break;
    case WM_KILLFOCUS:
        invalidate_in_dialog(window, dialog);
        break;
    case WM_PAINT:
        paint_help_button(ctx, ui, control, window, dialog);
        return 0;
    case WM_SETCURSOR:
        // The hand stays, as on the engine's controls; the class would set its arrow.
        if (GetCursor() != nullptr && (GetCursor() == ui->cursors[0] || GetCursor() == ui->cursors[1])) return TRUE;
        break;
    case WM_NCHITTEST: {
        const POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        RECT r{};
        GetWindowRect(window, &r);
        if (at.x < r.left || at.x >= r.right || at.y < r.top || at.y >= r.bottom) break;
        show_hand(ui);
        SetCapture(window);
        return HTCLIENT;
    }
    case WM_MOUSEMOVE: {
        const POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        RECT client{};
        GetClientRect(window, &client);
        if (at.x >= client.left && at.x < client.right && at.y >= client.top && at.y < client.bottom) return 1;
        // Left: the capture goes, and the hand with it.
        if (GetCapture() == window) ReleaseCapture();
        restore_cursor(ui);
        break;
    }
    case WM_LBUTTONDOWN:
        swap_hand(ui, 0);
        break;
    case WM_KEYUP:
        if (wParam != VK_SPACE) break;
        [[fallthrough]];
    case WM_LBUTTONUP:
        swap_hand(ui, 1);
        // The box's own loop takes the mouse: the button lets it go first.
        if (GetCapture() == window) ReleaseCapture();
        explain(ctx, control, dialog);
        break;
    default:
        break;
    }
    return call_class_proc(window, message, wParam, lParam);
}
